/*
 * KTimageProcess.cpp - bit-depth conversions and flood fills of the toolkit.
 *
 * Form-line removal works on an 8-bit copy of its 1-bit page (KTBWTo2ValueGray:
 * a 1 bit becomes 128, a 0 bit 0) so that it can mark pixels with several
 * values, and turns the marked page back into 1 bit with KTGrayToBW_V2. It
 * finds and marks connected objects with the two 8-connected flood fills
 * (KTFloodFill by value, KTFloodFillBits by mask), which are driven by two
 * seed lists that take turns, and measures them with KTFindPixelInRect.
 * KTFloodFillBuffer is the same fill on a plain buffer.
 */
#include <cstring>

#include "toolkit/KTLib.h"

static constexpr const char kLogSource[] = "KTimageProcess";

/* ---- Conversions -------------------------------------------------------------- */

namespace {

// Expands 1-bit pixels to 128 or 0, repeated over kBytesPerPixel bytes. It fills in the header of
// dst and provides its data block; bpl is the destination row length and may include a gap, which
// is left zero.
template <int kBytesPerPixel>
int32_t BWTo2Value(int32_t slot, KTImage *src, KTImageEx *dst, int32_t bpl, int32_t keep, bool log) {
    if (src == nullptr || dst == nullptr || src->data == nullptr || src->width < 0 || src->height < 0 ||
        bpl < int64_t{src->width} * kBytesPerPixel || src->bytesPerLine < (int64_t{src->width} + 7) / 8)
        return KT_PARAERROR;
    dst->bpp = kBytesPerPixel * 8;
    dst->width = src->width;
    dst->height = src->height;
    dst->xres = src->xres;
    dst->yres = src->yres;
    dst->bytesPerLine = bpl;
    const auto size = qxMulSize(static_cast<size_t>(bpl), static_cast<size_t>(src->height));
    void *p = dst->data;
    // allocMode selects who resizes the block: 1 KTAlloc under the record's key, 2 AllocateMemory.
    // With another mode the existing block is used as it is and must already hold bpl * height
    // bytes. A null block or an oversized image ends as KT_LOWMEMORY.
    if (!size || *size > QX_MAX_BLOCK)
        p = nullptr;
    else if (dst->allocMode == 1)
        p = KTAlloc(slot, dst->data, static_cast<int64_t>(*size), 0, dst->scopeKey);
    else if (dst->allocMode == 2)
        p = AllocateMemory(dst->data, *size, 0);
    if (p == nullptr) {
        if (log) {
            KTLOG("Return ERROR (KT_LOWMEMORY)!\n");
            KTLOG("KTBWTo2ValueGray <== Out\n");
        }
        return KT_LOWMEMORY;
    }
    dst->data = static_cast<uint8_t *>(p);
    memset(dst->data, 0, *size);
    const int32_t rowBytes = (src->width + 7) / 8;
    for (int32_t y = 0; y < src->height; ++y) {
        uint8_t *s = src->data + int64_t{y} * src->bytesPerLine;
        // With keep 0 the inversion is done in the source rows themselves, so the caller's page is
        // inverted after the call and 0 bits are the ones that become 128. Whole bytes are
        // flipped, including the padding bits after the last pixel.
        if (keep == 0)
            for (int32_t i = 0; i < rowBytes; ++i) s[i] = static_cast<uint8_t>(~s[i]);
        uint8_t *d = dst->data + int64_t{y} * bpl;
        for (int32_t x = 0; x < src->width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 is byte 1 with the mask 0x80 >> 2 =
            // 0x20.
            const uint8_t v = (s[x >> 3] & (0x80 >> (x & 7))) ? 128 : 0;
            for (int k = 0; k < kBytesPerPixel; ++k) d[x * kBytesPerPixel + k] = v;
        }
    }
    return KT_SUCCESS;
}

}  // namespace

int32_t KTBWTo2ValueGray(int32_t slot, KTImage *src, KTImageEx *dst, int32_t bytesPerLine, int32_t keep) {
    KTLOG("KTBWTo2ValueGray ==> In\n");
    const int32_t r = BWTo2Value<1>(slot, src, dst, bytesPerLine, keep, true);
    // The helper has already logged the low-memory exit, so just the other two results are logged
    // here.
    if (r == KT_SUCCESS) KTLOG("KTBWTo2ValueGray <== Out(Success)\n");
    if (r == KT_PARAERROR) KTLOG("KTBWTo2ValueGray <== Out\n");
    return r;
}

// Writes three equal bytes per pixel, so bytesPerLine must be at least 3 * width.
int32_t KTBWTo2ValueColor(int32_t slot, KTImage *src, KTImageEx *dst, int32_t bytesPerLine, int32_t keep) {
    return BWTo2Value<3>(slot, src, dst, bytesPerLine, keep, false);
}

// Pixels within low..high become 0 bits and the rest 1 bits, so low = high = 0 turns the 128 and 0
// of KTBWTo2ValueGray back into 1 and 0. In mode 1 out is the address of a pointer, in modes 2 and
// 4 the buffer itself.
int32_t KTGrayToBW_V2(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint16_t srcBpl,
                      uint16_t dstBpl, uint8_t low, uint8_t high, void *out, int64_t capacity, int32_t mode,
                      uint64_t key) {
    KTLOG("KTGrayToBW_V2 ==> In\n");
    // The row length is a 16-bit number, so testing it against width first also keeps width + 7
    // from overflowing.
    if (src == nullptr || out == nullptr || width < 0 || height < 0 || srcBpl < width ||
        dstBpl < (width + 7) / 8)
        return KT_PARAERROR;
    const int64_t need = int64_t{dstBpl} * height;
    uint8_t *o;
    if (mode == 1) {
        auto **pp = static_cast<uint8_t **>(out);
        // A block that is already there is taken over without a size check; capacity matters just
        // in modes 2 and 4.
        if (*pp == nullptr) {
            *pp = static_cast<uint8_t *>(key == KT_KEY_PLAIN ? AllocateMemory(nullptr, static_cast<size_t>(need), 0)
                                                             : KTAlloc(slot, nullptr, need, 0, key));
            if (*pp == nullptr) return KT_LOWMEMORY;
        }
        o = *pp;
    } else if (mode == 2 || mode == 4) {
        if (capacity < need) return KT_BUFFERTOOSMALL;
        o = static_cast<uint8_t *>(out);
    } else {
        return KT_PARAERROR;
    }
    // Starting from ones leaves the padding bits and row gaps at 1, so the loop has to clear bits
    // only for matching pixels.
    memset(o, 0xFF, static_cast<size_t>(need));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + int64_t{y} * srcBpl;
        uint8_t *d = o + int64_t{y} * dstBpl;
        for (int32_t x = 0; x < width; ++x)
            if (s[x] >= low && s[x] <= high) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] & ~(0x80 >> (x & 7)));
    }
    KTLOG("KTGrayToBW_V2 <== Out\n");
    return KT_SUCCESS;
}

// Forms the weighted mean of three packed bytes per pixel; rows have no gaps. The weights need not
// add up to a fixed total, since their sum is the divisor, but that sum must not be zero.
int32_t KTRGBToGray(int32_t slot, const uint8_t *src, void *out, int32_t *capacity, int32_t mode, int32_t width,
                    int32_t height, int32_t w0, int32_t w1, int32_t w2, uint64_t key) {
    if (w0 < 0 || w1 < 0 || w2 < 0) return KT_PARAERROR;
    if (src == nullptr || out == nullptr) return KT_PARAERROR;
    if (width < 0 || height < 0) return KT_PARAERROR;
    const int64_t s = int64_t{w0} + w1 + w2;
    if (s == 0) return KT_INVALIDDATA;
    const int64_t n = int64_t{width} * height;
    // The size is reported and compared through a 32-bit capacity, so larger images are refused.
    if (n > INT32_MAX) return KT_LOWMEMORY;
    uint8_t *o;
    if (mode == 1) {
        // In mode 1 capacity is optional and receives the needed size, even if the allocation then
        // fails. In modes 2 and 4 it is required and is an input.
        if (capacity) *capacity = static_cast<int32_t>(n);
        auto **pp = static_cast<uint8_t **>(out);
        void *p = key == KT_KEY_PLAIN ? AllocateMemory(*pp, static_cast<size_t>(n), KT_ZERO)
                                      : KTAlloc(slot, *pp, n, KT_ZERO, key);
        if (p == nullptr) return KT_LOWMEMORY;
        *pp = static_cast<uint8_t *>(p);
        o = *pp;
    } else if (mode == 2 || mode == 4) {
        if (capacity == nullptr) return KT_PARAERROR;
        if (*capacity < n) return KT_BUFFERTOOSMALL;
        o = static_cast<uint8_t *>(out);
        memset(o, 0, static_cast<size_t>(n));
    } else {
        return KT_PARAERROR;
    }
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t *p = src + 3 * i;
        // Adding half the divisor rounds to nearest: weights 30, 59, 11 and the pixel 100, 200, 50
        // give (15350 + 50) / 100 = 154. The products are added in int, so the weights may total
        // at most 8421504.
        o[i] = static_cast<uint8_t>((w0 * p[0] + w1 * p[1] + w2 * p[2] + s / 2) / s);
    }
    return KT_SUCCESS;
}

// Sets a 1 bit for a pixel within low..high, the opposite polarity to KTGrayToBW_V2. Source rows
// are width bytes without gaps; a buffer passed in must hold *outBpl * height bytes, where width
// 10 gives 2 bytes per row.
int32_t KTPackValueToBits(int32_t slot, uint8_t **out, uint32_t *outBpl, const uint8_t *src, int32_t width,
                          int32_t height, uint8_t low, uint8_t high, uint64_t key) {
    if (width < 0 || height < 0) return KT_PARAERROR;
    const uint32_t bpl = static_cast<uint32_t>(width + 7) / 8;
    // Stored ahead of the pointer tests, so the row length is reported even when out or src is
    // null and the call fails.
    if (outBpl) *outBpl = bpl;
    if (out == nullptr || outBpl == nullptr || src == nullptr) return KT_PARAERROR;
    const int64_t size = int64_t{bpl} * height;
    if (*out == nullptr) {
        *out = static_cast<uint8_t *>(KTAlloc(slot, nullptr, size, KT_ZERO, key));
        if (*out == nullptr) return KT_LOWMEMORY;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + int64_t{y} * width;
        uint8_t *d = *out + int64_t{y} * bpl;
        // Clearing row by row makes the result independent of what a caller's buffer held, and
        // leaves the padding bits 0.
        memset(d, 0, bpl);
        for (int32_t x = 0; x < width; ++x) {
            const bool hit = low == high ? s[x] == low : (s[x] >= low && s[x] <= high);
            if (hit) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
        }
    }
    return KT_SUCCESS;
}

/* ---- Flood fills ---------------------------------------------------------------- */

namespace {

// One list of points still to be visited. capBytes is in bytes but count is in points of 8 bytes,
// so the two must not be compared directly.
struct FillList {
    void *buf;
    int32_t capBytes;
    int32_t count;
};

// The fill shared by the record and the plain-buffer forms: runs along rows,
// the neighbours above and below each filled pixel and the two diagonal
// pixels beyond each end of a run go to the other list. `grow` enlarges a
// list to the given byte size keeping its points.
template <class Member, class Grow>
int32_t FillCore(uint8_t *data, int64_t stride, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t fill,
                 KTFillBox *box, FillList lists[2], int32_t &cur, Member member, Grow grow) {
    box->iLeft = box->iRight = x;
    box->iTop = box->iBottom = y;
    box->iPixelNumber = 0;
    // Two points per column, 16 bytes, are what one run across the full width can queue above and
    // below itself. For width 100 a list grows by 1600 bytes, or 200 points.
    const int64_t step = int64_t{w} * 16;
    auto push = [&](FillList &l, int32_t px, int32_t py) -> bool {
        // Tested before the write, so a point is never stored past the end. A failed growth leaves
        // the list as it was.
        if ((int64_t{l.count} + 1) * 8 > l.capBytes) {
            if (!grow(l, l.capBytes + step)) return false;
        }
        static_cast<QXPoint *>(l.buf)[l.count++] = QXPoint{px, py};
        return true;
    };
    // Queues the pixels above and below column px of row py that belong to
    // the region; true when one was queued.
    auto queueVertical = [&](FillList &next, int32_t px, int32_t py, bool &ok) -> bool {
        bool added = false;
        if (py > 0 && member(data[(py - 1) * stride + px])) {
            if (!push(next, px, py - 1)) ok = false;
            // The box is widened when a pixel is queued, not when it is painted. That is correct
            // since a queued pixel belongs to the region and is painted in the next round.
            if (py - 1 < box->iTop) box->iTop = py - 1;
            added = true;
        }
        if (py < h - 1 && member(data[(py + 1) * stride + px])) {
            if (!push(next, px, py + 1)) ok = false;
            if (py + 1 > box->iBottom) box->iBottom = py + 1;
            added = true;
        }
        return added;
    };

    lists[cur].count = 0;
    lists[1 - cur].count = 0;
    if (!push(lists[cur], x, y)) return KT_LOWMEMORY;
    for (;;) {
        // One list is read while the other collects the next round. Growth can move the block of
        // next, but now is not appended to during the round, so its points stay valid.
        FillList &now = lists[cur];
        FillList &next = lists[1 - cur];
        next.count = 0;
        for (int32_t k = 0; k < now.count; ++k) {
            const QXPoint pt = static_cast<QXPoint *>(now.buf)[k];
            uint8_t *row = data + pt.y * stride;
            // The same pixel can be queued from several neighbours; once painted it no longer
            // passes member and is dropped here. This, and the end of the whole loop, depends on
            // fill not being a member value, which the public functions check before calling.
            if (!member(row[pt.x])) continue;
            bool ok = true;
            int32_t l = pt.x;
            // The first step is the queued pixel itself, which has just passed the test, so at
            // least one pixel is painted and l can be moved back by one afterwards.
            while (l >= 0 && member(row[l])) {
                row[l] = fill;
                ++box->iPixelNumber;
                queueVertical(next, l, pt.y, ok);
                if (!ok) return KT_LOWMEMORY;
                --l;
            }
            ++l;   // leftmost filled
            if (l == 0) {
                box->iLeft = 0;
            } else {
                // Column e is not in the run, but the pixels above and below it touch the run's
                // end diagonally, which makes the fill 8-connected. If one is queued the box
                // reaches to e. With region pixels at (0, 0) and (1, 1) of a 2 x 2 image, the
                // right-hand counterpart queues (1, 1) from the seed (0, 0), and the box becomes 2
                // x 2 with 2 pixels.
                const int32_t e = l - 1;
                const int32_t v = queueVertical(next, e, pt.y, ok) ? e : l;
                if (!ok) return KT_LOWMEMORY;
                if (v < box->iLeft) box->iLeft = v;
            }
            int32_t r = pt.x + 1;
            while (r < w && member(row[r])) {
                row[r] = fill;
                ++box->iPixelNumber;
                queueVertical(next, r, pt.y, ok);
                if (!ok) return KT_LOWMEMORY;
                ++r;
            }
            --r;   // rightmost filled
            if (r == w - 1) {
                box->iRight = w - 1;
            } else {
                const int32_t e = r + 1;
                const int32_t v = queueVertical(next, e, pt.y, ok) ? e : r;
                if (!ok) return KT_LOWMEMORY;
                if (v > box->iRight) box->iRight = v;
            }
        }
        now.count = 0;
        // cur is a reference, so the caller learns which list is current when the fill ends. Both
        // lists are empty after a complete fill.
        cur = 1 - cur;
        if (lists[cur].count == 0) break;
    }
    // Reached just by a complete fill. After KT_LOWMEMORY the pixels painted so far stay painted
    // and these two fields are not set.
    box->iWidth = box->iRight - box->iLeft + 1;
    box->iHeight = box->iBottom - box->iTop + 1;
    return KT_SUCCESS;
}

// Resizes through the allocator named by the record, but updates just the working copy l;
// FillImage carries pointer and capacity back to the record. On failure l keeps its old block.
bool GrowVectorList(int32_t slot, KTVector *v, FillList &l, int64_t bytes) {
    if (bytes > INT32_MAX) return false;
    void *p = v->allocMode == 1 ? KTAlloc(slot, l.buf, bytes, 0, v->scopeKey)
                                : AllocateMemory(l.buf, static_cast<size_t>(bytes), 0);
    if (p == nullptr) return false;
    l.buf = p;
    l.capBytes = static_cast<int32_t>(bytes);
    return true;
}

// Runs FillCore on the buffers of two records, which stay with the records for reuse by the next
// fill. a and b must be different records, since each one backs one of the two lists.
template <class Member>
int32_t FillImage(int32_t slot, KTImage *img, int32_t x, int32_t y, uint8_t fill, KTFillBox *box, KTVector *a,
                  KTVector *b, Member member) {
    KTVector *recs[2] = {a, b};
    FillList lists[2];
    const int64_t minBytes = int64_t{img->width} * 16;
    for (int i = 0; i < 2; ++i) {
        lists[i] = {recs[i]->cpBuf, recs[i]->capacity, 0};
        if (recs[i]->capacity < minBytes || recs[i]->cpBuf == nullptr) {
            // The capacity counts as zero until the growth succeeds, so a recorded size without a
            // block is not believed.
            lists[i].capBytes = 0;
            if (!GrowVectorList(slot, recs[i], lists[i], minBytes)) {
                recs[i]->cpBuf = lists[i].buf;
                return KT_LOWMEMORY;
            }
            recs[i]->cpBuf = lists[i].buf;
            recs[i]->capacity = lists[i].capBytes;
        }
    }
    int32_t cur = 0;
    const int32_t r = FillCore(img->data, img->bytesPerLine, img->width, img->height, x, y, fill, box, lists, cur,
                               member, [&](FillList &l, int64_t bytes) {
                                   // The record is found from the position of l in lists, so
                                   // FillCore must hand over the array element itself and not a
                                   // copy.
                                   return GrowVectorList(slot, recs[&l - lists], l, bytes);
                               });
    // Done after failures as well, because growth may have moved a block and the old pointer in
    // the record would then be stale.
    for (int i = 0; i < 2; ++i) {
        recs[i]->cpBuf = lists[i].buf;
        recs[i]->capacity = lists[i].capBytes;
        recs[i]->iDataNumber = lists[i].count;
    }
    return r;
}

// Besides the pointers this ensures that the seed lies inside the image, so the callers can read
// its value at once.
bool FillArgsOk(const KTImage *img, int32_t x, int32_t y, const KTFillBox *box, const KTVector *a,
                const KTVector *b) {
    return img && img->data && box && a && b && img->width > 0 && img->height > 0 && x >= 0 && y >= 0 &&
           x < img->width && y < img->height && img->bytesPerLine >= img->width;
}

}  // namespace

// The region is made of pixels equal to the seed's value. If that value already is fill, painting
// would not take pixels out of the region, so the call stops with KT_SEEDFILLED and leaves box
// alone.
int32_t KTFloodFill(int32_t slot, KTImage *image, int32_t x, int32_t y, uint8_t fill, KTFillBox *box,
                    KTVector *listA, KTVector *listB) {
    if (!FillArgsOk(image, x, y, box, listA, listB)) return KT_PARAERROR;
    const uint8_t s = image->data[int64_t{y} * image->bytesPerLine + x];
    if (s == fill) return KT_SEEDFILLED;
    if (listA->allocMode != 1 && listA->allocMode != 2) return KT_INVALIDDATA;
    if (listB->allocMode != 1 && listB->allocMode != 2) return KT_INVALIDDATA;
    return FillImage(slot, image, x, y, fill, box, listA, listB, [s](uint8_t v) { return v == s; });
}

int32_t KTFloodFillBits(int32_t slot, KTImage *image, int32_t x, int32_t y, uint8_t mask, uint8_t fill,
                        KTFillBox *box, KTVector *listA, KTVector *listB) {
    if (!FillArgsOk(image, x, y, box, listA, listB)) return KT_PARAERROR;
    // A fill value sharing a bit with mask would leave painted pixels in the region. With mask
    // 0x80 and fill 0x40, pixels of 128 and 192 belong to one region and both become 64.
    if (fill & mask) return KT_INVALIDDATA;
    if ((image->data[int64_t{y} * image->bytesPerLine + x] & mask) == 0) return KT_SEEDFILLED;
    if (listA->allocMode != 1 && listA->allocMode != 2) return KT_INVALIDDATA;
    if (listB->allocMode != 1 && listB->allocMode != 2) return KT_INVALIDDATA;
    return FillImage(slot, image, x, y, fill, box, listA, listB, [mask](uint8_t v) { return (v & mask) != 0; });
}

// rect and box are ordered left, right, top, bottom, with inclusive ends. Mode 1 looks for pixels
// equal to value, mode 2 for pixels that differ from it. box is written just on success; without a
// match, or with an empty rectangle, the result is KT_NOACTION.
int32_t KTFindPixelInRect(const KTImage *image, const int32_t rect[4], int32_t box[4], uint8_t value,
                          int32_t mode) {
    if (image == nullptr || rect == nullptr || box == nullptr || image->data == nullptr) return KT_PARAERROR;
    if (image->bpp != 8 || (mode != 1 && mode != 2)) return KT_PARAERROR;
    const int32_t left = rect[0], right = rect[1], top = rect[2], bottom = rect[3];
    if (left < 0 || top < 0 || right >= image->width || bottom >= image->height) return KT_PARAERROR;
    auto match = [&](int32_t x, int32_t y) {
        const uint8_t p = image->data[int64_t{y} * image->bytesPerLine + x];
        return mode == 1 ? p == value : p != value;
    };
    int32_t x0 = -1, y0 = -1;
    for (int32_t y = top; y <= bottom && x0 < 0; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (match(x, y)) {
                x0 = x;
                y0 = y;
                break;
            }
    if (x0 < 0) return KT_NOACTION;
    int32_t bl = x0, br = x0, bt = y0, bb = y0;
    // Looks upwards for the last matching row; if there is none below y0, the box stays one row
    // high. Just the first match of that row is used, as the column scans below find the outer
    // limits.
    for (int32_t y = bottom; y > y0; --y) {
        int32_t hit = -1;
        for (int32_t x = left; x <= right; ++x)
            if (match(x, y)) {
                hit = x;
                break;
            }
        if (hit < 0) continue;
        bb = y;
        if (hit < bl) bl = hit;
        if (hit > br) br = hit;
        break;
    }
    // Only columns outside the range known so far need testing, from the edge inwards. With
    // matches at (5, 2), (9, 3) and (3, 4), the row scans give columns 3 to 5 and rows 2 to 4; the
    // scan from the right then finds 9, so box is 3, 9, 2, 4.
    for (int32_t x = left; x < bl; ++x) {
        bool any = false;
        for (int32_t y = bt; y <= bb && !any; ++y) any = match(x, y);
        if (any) {
            bl = x;
            break;
        }
    }
    for (int32_t x = right; x > br; --x) {
        bool any = false;
        for (int32_t y = bt; y <= bb && !any; ++y) any = match(x, y);
        if (any) {
            br = x;
            break;
        }
    }
    box[0] = bl;
    box[1] = br;
    box[2] = bt;
    box[3] = bb;
    return KT_SUCCESS;
}

// Rows are width bytes without gaps. In mode 1 the caller supplies both lists with their
// capacities in bytes and gets them back, possibly enlarged; in mode 8 the list arguments are
// ignored and the lists stay internal.
int32_t KTFloodFillBuffer(int32_t slot, uint8_t *data, int32_t width, int32_t height, int32_t seedX,
                          int32_t seedY, uint8_t value, KTFillBox *box, QXPoint **listA, int32_t *capA,
                          QXPoint **listB, int32_t *capB, int32_t mode, uint64_t key) {
    if (data == nullptr || box == nullptr || width <= 0 || height <= 0 || seedX < 0 || seedY < 0 ||
        seedX >= width || seedY >= height)
        return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(slot, own);
    const uint8_t old = data[int64_t{seedY} * width + seedX];
    // The same condition yields KT_SEEDFILLED in KTFloodFill. It is tested before mode, so a
    // filled seed gives KT_NOACTION even with an unknown mode.
    if (old == value) return KT_NOACTION;
    if (mode != 1 && mode != 8) return KT_PARAERROR;
    if (mode == 1 && (!listA || !capA || !listB || !capB)) return KT_PARAERROR;
    // Lists handed back in mode 1 must live under the caller's key; those of mode 8 use the key
    // that scope was made with.
    const uint64_t growKey = mode == 1 ? key : own;
    const int64_t minBytes = int64_t{width} * 16;
    FillList lists[2] = {{nullptr, 0, 0}, {nullptr, 0, 0}};
    if (mode == 1) {
        lists[0] = {*listA, *capA, 0};
        lists[1] = {*listB, *capB, 0};
    }
    auto grow = [&](FillList &l, int64_t bytes) {
        if (bytes > INT32_MAX) return false;
        void *p = KTAlloc(slot, l.buf, bytes, mode == 1 ? KT_ZERO : 0, growKey);
        if (p == nullptr) return false;
        l.buf = p;
        l.capBytes = static_cast<int32_t>(bytes);
        return true;
    };
    int32_t cur = 0;
    // The lists swap roles after each round, so the caller's two pointers may come back exchanged.
    // Pointer and capacity travel together, and the caller has to reread all four values after the
    // call.
    auto writeBack = [&]() {
        if (mode != 1) return;
        // The caller's list A always names the current list.
        *listA = static_cast<QXPoint *>(lists[cur].buf);
        *capA = lists[cur].capBytes;
        *listB = static_cast<QXPoint *>(lists[1 - cur].buf);
        *capB = lists[1 - cur].capBytes;
    };
    for (auto &l : lists) {
        if (l.capBytes < minBytes || l.buf == nullptr) {
            // A capacity given with a null pointer describes no memory and is discarded before the
            // first allocation.
            if (l.buf == nullptr) l.capBytes = 0;
            if (!grow(l, minBytes)) {
                writeBack();
                return KT_LOWMEMORY;
            }
        }
    }
    const int32_t r = FillCore(data, width, width, height, seedX, seedY, value, box, lists, cur,
                               [old](uint8_t v) { return v == old; },
                               [&](FillList &l, int64_t bytes) {
                                   // Growth during the fill keeps no zero fill.
                                   if (bytes > INT32_MAX) return false;
                                   void *p = KTAlloc(slot, l.buf, bytes, 0, growKey);
                                   if (p == nullptr) return false;
                                   l.buf = p;
                                   l.capBytes = static_cast<int32_t>(bytes);
                                   return true;
                               });
    // Runs after a failed fill too, since blocks may have moved before the failure.
    writeBack();
    return r;
}
