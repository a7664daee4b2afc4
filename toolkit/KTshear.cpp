/*
 * KTshear.cpp - operations on lines that cross an 8-bit image at an angle
 * (1/1000 degree, from the x axis towards the y axis, reduced into
 * [0, 180000)): the shear that makes such lines exactly horizontal (flat
 * angles) or vertical (steep angles, 45000 <= a < 135000) by moving whole
 * columns or rows by integer offsets, the projections along both
 * directions built straight from the source with the shift table as index
 * map, their plain-buffer forms, and the end point of a segment.
 *
 * The shift table comes from one integer accumulator in 1/100000 pixel:
 * entry m is m x step / 100000 rounded half up, counted from the far side
 * for positive tangents, so that every entry lies in [0, extra].
 */
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "toolkit/KTLib.h"

// Turns an angle into a table of whole-pixel shifts and uses it either to move pixels or to count
// them. The operations call KTShiftTable first without a table, to learn how far the output
// extends past the source, and again to fill the table once memory for it exists. ShearPixels
// applies the shifts while copying, whereas ProjectCore applies them as index offsets and builds
// no image. The record forms and the plain-buffer forms share these cores and differ mainly in how
// they obtain memory. KTSegmentEndPoint stands apart and uses no table.
int32_t KTNormaliseAngle(int32_t angle) {
    if (angle >= 180000) return angle % 180000;
    if (angle < 0) return angle % 180000 + 180000;
    return angle;
}

namespace {

// Steep angles shift whole rows sideways, flat ones shift whole columns down. The split at 45
// degrees keeps the step between neighbouring entries at one pixel or less, which the accumulator
// in KTShiftTable relies on.
bool Steep(int32_t a) { return a >= 45000 && a < 135000; }

}  // namespace

int32_t KTShiftTable(int32_t angle, int32_t n, int32_t *shifts) {
    const int32_t a = KTNormaliseAngle(angle);
    // These angles need no shift, and leaving early also keeps 90000 away from the tangent, which
    // has no finite value there.
    if (a == 0 || a == 90000 || n <= 0) {
        if (shifts)
            for (int32_t m = 0; m < n; ++m) shifts[m] = 0;
        return 0;
    }
    const double t = TanDeg(a / 1000.0), at = std::fabs(t);
    int64_t extra, step;
    if (Steep(a)) {
        extra = static_cast<int64_t>(n / at + 0.5);
        step = static_cast<int64_t>(100000 / at);
    } else {
        extra = static_cast<int64_t>(n * at + 0.5);
        step = static_cast<int64_t>(100000 * at);
    }
    if (shifts) {
        // Starting at -step makes entry 0 come out as 0. step is at most 100000, so one
        // subtraction per entry is enough for the carry.
        int64_t acc = -step, k = 0;
        for (int32_t m = 0; m < n; ++m) {
            acc += step;
            if (acc >= 100000) {
                acc -= 100000;
                ++k;
            }
            const int64_t d = acc >= 50000 ? k + 1 : k;
            // With a tangent of 0.5 and n = 4, step is 50000 and extra is 2; d runs 0, 1, 1, 2,
            // and the positive tangent stores 2, 1, 1, 0. Counting down from extra keeps the
            // entries from going negative.
            shifts[m] = static_cast<int32_t>(t > 0 ? extra - d : d);
        }
    }
    return static_cast<int32_t>(extra);
}

namespace {

// Grows a record's block to `bytes` by its allocMode (1 KTAlloc, 2
// AllocateMemory, zero-filled); other modes are refused.
int32_t GrowRecord(int32_t slot, KTVector *v, int64_t bytes) {
    // A block that is large enough is accepted before the mode is looked at, so fixed memory with
    // another mode works until it would have to grow. Unlike in KTVectorGrow, a failure leaves
    // cpBuf and capacity unchanged.
    if (v->capacity >= bytes && v->cpBuf) return KT_SUCCESS;
    if (v->allocMode != 1 && v->allocMode != 2) return KT_PARAERROR;
    if (bytes > INT32_MAX) return KT_LOWMEMORY;
    void *p = v->allocMode == 1 ? KTAlloc(slot, v->cpBuf, bytes, KT_ZERO, v->scopeKey)
                                : AllocateMemory(v->cpBuf, static_cast<size_t>(bytes), KT_ZERO);
    if (p == nullptr) return KT_LOWMEMORY;
    v->cpBuf = p;
    v->capacity = static_cast<int32_t>(bytes);
    return KT_SUCCESS;
}

bool RegionInside(const int32_t region[4], int64_t width, int64_t height) {
    // region holds first x, last x, first y, last y, with both ends inclusive, so the whole image
    // is {0, width - 1, 0, height - 1}.
    return region[0] >= 0 && region[2] >= 0 && region[0] <= region[1] && region[2] <= region[3] &&
           region[1] < width && region[3] < height;
}

// The pixel move of the shears: region rows of w bytes from `src` (stride
// bytes apart) into `dst` (outW bytes per row).
void ShearPixels(const uint8_t *src, int64_t stride, int32_t w, int32_t h, int32_t a, const int32_t *shifts,
                 uint8_t *dst, int64_t outW) {
    // dst must already hold the fill value, since the corners that the shear uncovers are not
    // written here.
    if (a == 0 || a == 90000) {
        for (int32_t i = 0; i < h; ++i) memcpy(dst + i * outW, src + i * stride, static_cast<size_t>(w));
    } else if (Steep(a)) {
        for (int32_t i = 0; i < h; ++i) memcpy(dst + i * outW + shifts[i], src + i * stride, static_cast<size_t>(w));
    } else {
        for (int32_t i = 0; i < h; ++i) {
            const uint8_t *s = src + i * stride;
            for (int32_t j = 0; j < w; ++j) dst[(i + shifts[j]) * outW + j] = s[j];
        }
    }
}

}  // namespace

int32_t KTShearImage(int32_t slot, const KTImage *src, const int32_t region[4], int32_t angle,
                     KTBufferedImage *out, KTVector *shifts, uint8_t fill) {
    if (out == nullptr || src == nullptr || region == nullptr) return KT_PARAERROR;
    if (src->bpp != 8) return KT_NOTREADY;
    if (src->data == nullptr || !RegionInside(region, src->width, src->height) || src->bytesPerLine < src->width)
        return KT_PARAERROR;
    const int32_t a = KTNormaliseAngle(angle);
    const int32_t w = region[1] - region[0] + 1, h = region[3] - region[2] + 1;
    const bool steep = Steep(a);
    const int32_t n = steep ? h : w;
    // This call just sizes the output. A region 100 wide and 50 high at 45000 counts as steep, so
    // n = 50, extra = 50, and the output is 150 by 50.
    const int32_t extra = KTShiftTable(a, n, nullptr);
    const int64_t outW = steep ? int64_t{w} + extra : w, outH = steep ? h : int64_t{h} + extra;
    if (outW > INT32_MAX || outH > INT32_MAX || outW * outH > INT32_MAX) return KT_LOWMEMORY;
    out->width = static_cast<int32_t>(outW);
    out->height = static_cast<int32_t>(outH);
    out->bytesPerLine = static_cast<int32_t>(outW);
    KTScope scope(slot, KT_OWN_KEY());
    int32_t *table;
    if (shifts == nullptr) {
        table = static_cast<int32_t *>(scope.alloc(int64_t{n} * 4));
        if (table == nullptr) return KT_LOWMEMORY;
    } else {
        const int32_t r = GrowRecord(slot, shifts, int64_t{n} * 4);
        if (r != KT_SUCCESS) return r;
        memset(shifts->cpBuf, 0, static_cast<size_t>(n) * 4);
        shifts->iDataNumber = shifts->capacity / 4;
        table = shifts->as<int32_t>();
    }
    KTShiftTable(a, n, table);
    const int64_t need = outW * outH;
    const int32_t r = GrowRecord(slot, &out->pixels, need);
    if (r != KT_SUCCESS) return r;
    out->pixels.iDataNumber = static_cast<int32_t>(need);
    // The fill has to come before ShearPixels, which would otherwise be overwritten. data is taken
    // from the record after the growth because growing may move the block.
    memset(out->pixels.cpBuf, fill, static_cast<size_t>(need));
    out->data = out->pixels.as<uint8_t>();
    out->bpp = 8;
    out->xres = src->xres;
    out->yres = src->yres;
    const uint8_t *origin = src->data + int64_t{region[2]} * src->bytesPerLine + region[0];
    ShearPixels(origin, src->bytesPerLine, w, h, a, table, out->data, outW);
    return KT_SUCCESS;
}

namespace {

// A plain buffer of the buffer forms: mode 1 the address of the caller's
// pointer, 2 or 4 the block, 8 a scratch block of the operation.
int32_t ResolvePlain(int32_t slot, void *arg, int32_t *capacity, int32_t mode, int64_t need, uint64_t key,
                     const KTScope &scope, int32_t shortResult, void **out) {
    *out = nullptr;
    if (need > INT32_MAX) return KT_LOWMEMORY;
    switch (mode) {
    case 1: {
        auto **pp = static_cast<void **>(arg);
        if (pp == nullptr) return KT_PARAERROR;
        void *p = KTAlloc(slot, *pp, need, KT_ZERO, key);
        if (p == nullptr) return KT_LOWMEMORY;
        *pp = p;
        if (capacity) *capacity = static_cast<int32_t>(need);
        *out = p;
        return KT_SUCCESS;
    }
    // The caller's block is never resized. Its capacity is in bytes and must cover need, otherwise
    // the code chosen by the calling operation comes back.
    case 2:
    case 4:
        if (arg == nullptr || capacity == nullptr) return KT_PARAERROR;
        if (*capacity < need) return shortResult;
        *out = arg;
        return KT_SUCCESS;
    // The block comes from the operation's own scope, so the caller can learn its size but gets no
    // pointer to it.
    case 8:
        *out = scope.alloc(need);
        if (*out == nullptr) return KT_LOWMEMORY;
        if (capacity) *capacity = static_cast<int32_t>(need);
        return KT_SUCCESS;
    default:
        return KT_PARAERROR;
    }
}

}  // namespace

int32_t KTShearBuffer(int32_t slot, const uint8_t *src, int32_t width, int32_t height, int32_t angle, void *dst,
                      int32_t *dstCapacity, int32_t dstMode, int32_t *outWidth, int32_t *outHeight, void *shifts,
                      int32_t *shiftsCapacity, int32_t shiftsMode, uint8_t fill, uint64_t key) {
    if (src == nullptr || width < 1 || height < 1 || outWidth == nullptr || outHeight == nullptr)
        return KT_PARAERROR;
    const int32_t a = KTNormaliseAngle(angle);
    const bool steep = Steep(a);
    const int32_t n = steep ? height : width;
    const int32_t extra = KTShiftTable(a, n, nullptr);
    const int64_t outW = steep ? int64_t{width} + extra : width, outH = steep ? height : int64_t{height} + extra;
    // The product of the two sides is left to ResolvePlain, which refuses a need above INT32_MAX.
    // The sizes are stored before the buffers are resolved, so a caller whose block was too small
    // can read what is needed.
    if (outW > INT32_MAX || outH > INT32_MAX) return KT_LOWMEMORY;
    *outWidth = static_cast<int32_t>(outW);
    *outHeight = static_cast<int32_t>(outH);
    KTScope scope(slot, KT_OWN_KEY());
    void *t = nullptr, *d = nullptr;
    int32_t r = ResolvePlain(slot, shifts, shiftsCapacity, shiftsMode, int64_t{n} * 4, key, scope, KT_LOWMEMORY, &t);
    if (r != KT_SUCCESS) return r;
    r = ResolvePlain(slot, dst, dstCapacity, dstMode, outW * outH, key, scope, KT_LOWMEMORY, &d);
    if (r != KT_SUCCESS) return r;
    if (shiftsMode == 2 || shiftsMode == 4)
        memset(t, 0, static_cast<size_t>(*shiftsCapacity));
    auto *table = static_cast<int32_t *>(t);
    KTShiftTable(a, n, table);
    // Blocks supplied by the caller are filled to their full capacity, past the image if they are
    // larger; the others get exactly the output size.
    memset(d, fill, static_cast<size_t>((dstMode == 2 || dstMode == 4) ? *dstCapacity : outW * outH));
    ShearPixels(src, width, width, height, a, table, static_cast<uint8_t *>(d), outW);
    return KT_SUCCESS;
}

namespace {

// The projections of both shear forms. Prepare(which, entries) gives the
// zeroed buffer of the profile (0, 2) or shift table (1, 3) or null on
// failure with the code in `err`.
template <class Match, class Prepare>
int32_t ProjectCore(const uint8_t *data, int64_t stride, const int32_t region[4], int32_t angle, int32_t flags,
                    Match match, Prepare prepare) {
    const int32_t a = KTNormaliseAngle(angle);
    const int32_t b = (a + 90000) % 180000;
    // An angle and its perpendicular fall on opposite sides of the steep test: 30000 pairs with
    // 120000, so as = 120000 and af = 30000. Entering 120000 gives the same pair and therefore the
    // same profiles.
    const int32_t as = Steep(a) ? a : b, af = Steep(a) ? b : a;
    const int32_t w = region[1] - region[0] + 1, h = region[3] - region[2] + 1;
    const uint8_t *origin = data + int64_t{region[2]} * stride + region[0];
    if (flags & 1) {
        const int32_t extra = KTShiftTable(as, h, nullptr);
        int32_t err = 0;
        // prepare has to return zeroed memory: the profile is only incremented, and at 90000 the
        // shift table is left as it came.
        int32_t *prof = prepare(0, int64_t{w} + extra, err);
        if (prof == nullptr) return err;
        int32_t *sh = prepare(1, h, err);
        if (sh == nullptr) return err;
        if (as != 90000) KTShiftTable(as, h, sh);
        for (int32_t i = 0; i < h; ++i) {
            const uint8_t *row = origin + i * stride;
            // A match is counted in the output column the pixel would have after the shear, so the
            // profile equals the column counts of the sheared region. j + off stays below w +
            // extra, the size requested above.
            const int32_t off = as == 90000 ? 0 : sh[i];
            for (int32_t j = 0; j < w; ++j)
                if (match(row[j])) ++prof[j + off];
        }
    }
    if (flags & 2) {
        const int32_t extra = KTShiftTable(af, w, nullptr);
        int32_t err = 0;
        int32_t *prof = prepare(2, int64_t{h} + extra, err);
        if (prof == nullptr) return err;
        int32_t *sh = prepare(3, w, err);
        if (sh == nullptr) return err;
        if (af != 0) KTShiftTable(af, w, sh);
        for (int32_t i = 0; i < h; ++i) {
            const uint8_t *row = origin + i * stride;
            for (int32_t j = 0; j < w; ++j)
                if (match(row[j])) ++prof[i + (af == 0 ? 0 : sh[j])];
        }
    }
    return KT_SUCCESS;
}

}  // namespace

int32_t KTShearProjection(int32_t slot, const KTImage *image, const int32_t region[4], int32_t angle, uint8_t mask,
                          int32_t test, KTVector *colProfile, KTVector *rowShifts, KTVector *rowProfile,
                          KTVector *colShifts, int32_t flags) {
    if (image == nullptr || region == nullptr || image->data == nullptr) return KT_PARAERROR;
    if (!RegionInside(region, image->width, image->height) || image->bytesPerLine < image->width)
        return KT_PARAERROR;
    if (((flags & 1) && (!colProfile || !rowShifts)) || ((flags & 2) && (!rowProfile || !colShifts)))
        return KT_PARAERROR;
    // The order is fixed by the numbers ProjectCore passes to prepare: profile and table for flag
    // 1, then for flag 2.
    KTVector *recs[4] = {colProfile, rowShifts, rowProfile, colShifts};
    auto prepare = [&](int which, int64_t entries, int32_t &err) -> int32_t * {
        KTVector *v = recs[which];
        const int64_t bytes = entries * 4;
        err = GrowRecord(slot, v, bytes);
        if (err != KT_SUCCESS) return nullptr;
        memset(v->cpBuf, 0, static_cast<size_t>(v->capacity));
        v->iDataNumber = static_cast<int32_t>(entries);
        return v->as<int32_t>();
    };
    auto match = [&](uint8_t p) {
        // Test 1 matches if any masked bit is set, test 2 if none is: with mask 0x81 the byte 0x01
        // passes test 1. Other tests match nothing and leave the profiles at zero.
        return test == 1 ? (p & mask) != 0 : test == 2 ? (p & mask) == 0 : false;
    };
    return ProjectCore(image->data, image->bytesPerLine, region, angle, flags, match, prepare);
}

int32_t KTShearProjectionBuffer(int32_t slot, const uint8_t *data, int32_t stride, int32_t height,
                                const int32_t region[4], int32_t angle, uint8_t value, int32_t test,
                                const KTPlainBuffer &colProfile, const KTPlainBuffer &rowShifts,
                                const KTPlainBuffer &rowProfile, const KTPlainBuffer &colShifts, int32_t flags,
                                uint64_t key) {
    if (data == nullptr || region == nullptr || stride < 1 || !RegionInside(region, stride, height))
        return KT_PARAERROR;
    const KTPlainBuffer *bufs[4] = {&colProfile, &rowShifts, &rowProfile, &colShifts};
    for (int i = 0; i < 4; ++i) {
        // Mode 0 marks a buffer as left out and is accepted where the matching flag is off.
        const int32_t m = bufs[i]->mode;
        if (m != 0 && m != 1 && m != 2 && m != 4 && m != 8) return KT_PARAERROR;
        // A buffer the flags need cannot be left out.
        if (m == 0 && (flags & (i < 2 ? 1 : 2))) return KT_PARAERROR;
    }
    KTScope scope(slot, KT_OWN_KEY());
    auto prepare = [&](int which, int64_t entries, int32_t &err) -> int32_t * {
        const KTPlainBuffer &b = *bufs[which];
        const int64_t bytes = entries * 4;
        void *p = nullptr;
        if (b.mode == 1) {
            auto **pp = static_cast<void **>(b.buffer);
            if (pp == nullptr || b.capacity == nullptr) {
                err = KT_PARAERROR;
                return nullptr;
            }
            // Unlike mode 1 in ResolvePlain, an existing block of sufficient capacity is kept and
            // cleared, so both the pointer and the capacity must be correct on entry.
            if (*b.capacity < bytes || *pp == nullptr) {
                if (bytes > INT32_MAX) {
                    err = KT_LOWMEMORY;
                    return nullptr;
                }
                p = KTAlloc(slot, *pp, bytes, KT_ZERO, key);
                if (p == nullptr) {
                    err = KT_LOWMEMORY;
                    return nullptr;
                }
                *pp = p;
                *b.capacity = static_cast<int32_t>(bytes);
            } else {
                p = *pp;
                memset(p, 0, static_cast<size_t>(*b.capacity));
            }
        } else if (b.mode == 8) {
            err = ResolvePlain(slot, nullptr, nullptr, 8, bytes, key, scope, KT_BUFFERTOOSMALL, &p);
            if (err != KT_SUCCESS) return nullptr;
        } else {
            // A short caller block is reported as KT_BUFFERTOOSMALL here, while KTShearBuffer
            // reports KT_LOWMEMORY for it.
            err = ResolvePlain(slot, b.buffer, b.capacity, b.mode, bytes, key, scope, KT_BUFFERTOOSMALL, &p);
            if (err != KT_SUCCESS) return nullptr;
            memset(p, 0, static_cast<size_t>(*b.capacity));
        }
        if (b.count) *b.count = static_cast<int32_t>(entries);
        return static_cast<int32_t *>(p);
    };
    // value is compared with the whole byte, not bit by bit like the mask of the record form.
    auto match = [&](uint8_t p) { return test == 1 ? p == value : test == 2 ? p != value : false; };
    return ProjectCore(data, stride, region, angle, flags, match, prepare);
}

int32_t KTSegmentEndPoint(const int32_t start[2], int32_t end[2], int32_t length, int32_t angle,
                          int32_t resolution) {
    // Multiplying in 64 bits before the division keeps precision: length 254 at resolution 300
    // gives 3000.
    const double L = static_cast<double>((int64_t{length} * resolution * 10) / 254);
    const auto dx = static_cast<int64_t>(L * CosDeg(angle / 1000.0) + 0.5);
    const auto dy = static_cast<int64_t>(L * SinDeg(angle / 1000.0) + 0.5);
    if (start == nullptr || end == nullptr) return KT_PARAERROR;
    const int32_t r = static_cast<int32_t>(std::llabs(int64_t{angle}) % 180000);
    int64_t ex, ey;
    if (std::llabs(dx) >= std::llabs(dy)) {
        const double T = r == 0 ? 0.0 : std::fabs(TanDeg(r / 1000.0));
        const auto ti = static_cast<int64_t>(T), tf = static_cast<int64_t>((T - static_cast<double>(ti)) * 10000);
        ex = start[0] + dx;
        // The tangent is split into a whole part and ten-thousandths so that the offset is
        // computed in integers. For L = 1000 at 30000, dx = 866 and tf = 5773, and the y offset is
        // 5773 * 866 / 10000 = 499, where the rounded sine gives 500.
        ey = start[1] + ti * dx + (tf * dx) / 10000;
    } else {
        // The test for 90000 avoids the tangent where it has no finite value; x then stays at the
        // start.
        const double C = r == 90000 ? 0.0 : std::fabs(1.0 / TanDeg(r / 1000.0));
        const auto ci = static_cast<int64_t>(C), cf = static_cast<int64_t>((C - static_cast<double>(ci)) * 10000);
        ex = start[0] + ci * dy + (cf * dy) / 10000;
        ey = start[1] + dy;
    }
    end[0] = static_cast<int32_t>(ex);
    end[1] = static_cast<int32_t>(ey);
    return KT_SUCCESS;
}
