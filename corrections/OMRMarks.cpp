/*
 * OMRMarks.cpp - OMR registration-mark detection.
 *
 * The scanned page becomes a gray working image at full or half resolution
 * with one global threshold (iterated class means, at least 128); only the
 * cores of dark areas of at least 9 x 9 pixels are kept; the cores are
 * labelled (8-connected, one pass with merges), cores touching the left or
 * top edge or too small are dropped, and each remaining core becomes one
 * mark box with its centre in source pixels.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/CORLib.h"

// Turns a page into a list of dark mark boxes through a shared working image and component table.
// OMRPrepareGray fills the image and picks the threshold, and OMRDetectMarks then reduces it to
// cores, labels them with OMRLabelComponents, thins them with OMRFilterComponents and appends the
// survivors to the collector. A record with count 0 is empty at every stage, so records are
// cleared rather than removed. The half flag must be the same in preparation and detection, since
// labelling uses it to scale boxes back to source pixels. OMRErodeDarkCores offers the core
// reduction separately for a chosen window size.
static constexpr const char kLogSource[] = "OMRCorrect";

namespace {

void Log(const char *fmt, int line) { WriteDebugLog(1, "", "", fmt, 0, kLogSource, line); }

}  // namespace

int32_t OMRPrepareGray(const uint8_t *src, int32_t pixel, int32_t line, int32_t bytesPerLine, int32_t bytesPerPixel,
                       int32_t direction, int32_t half, uint8_t *work, int32_t *pW2, int32_t *pH2, int32_t *pThreshold) {
    WriteDebugLog(1, "", "", "%d:[%s:%d] In - pixel=%d, line=%d, bytes=%d, sampleperpixel=%d, direction=%d, scale=%d\n", 0,
                  kLogSource, __LINE__, pixel, line, bytesPerLine, bytesPerPixel, direction, half);
    const int32_t w2 = half > 0 ? pixel >> 1 : pixel, h2 = half > 0 ? line >> 1 : line;
    int64_t hist[256] = {};
    double sum = 0;
    // With direction 1 rows are read backwards through memory, so src must then point at the row
    // that is read first.
    const ptrdiff_t step = (direction == 1 ? -1 : 1) * static_cast<ptrdiff_t>(bytesPerLine);
    for (int32_t y = 0; y < h2; ++y) {
        const uint8_t *row = src + (half > 0 ? 2 * y : y) * step;
        uint8_t *out = work + static_cast<size_t>(y) * static_cast<size_t>(w2);
        for (int32_t x = 0; x < w2; ++x) {
            int32_t g;
            if (half > 0) {
                const uint8_t *p = row + static_cast<ptrdiff_t>(2 * x) * bytesPerPixel;
                // At half size every second row is read and two horizontal neighbours are
                // averaged. The weights 3, 6 and 1 sum to 10 per pixel, so two white pixels give
                // 5100 / 20 = 255 and the histogram index stays in range.
                g = bytesPerPixel == 3 ? (3 * p[0] + 6 * p[1] + p[2] + 3 * p[3] + 6 * p[4] + p[5]) / 20 : (p[0] + p[1]) >> 1;
            } else {
                const uint8_t *p = row + static_cast<ptrdiff_t>(x) * bytesPerPixel;
                g = bytesPerPixel == 3 ? (3 * p[0] + 6 * p[1] + p[2]) / 10 : p[0];
            }
            out[x] = static_cast<uint8_t>(g);
            ++hist[g];
            sum += g;
        }
    }
    const double n = static_cast<double>(pixel) * line;
    int32_t T = static_cast<int32_t>(sum / (n > 0 ? n : 1.0)), Tn = T;
    for (int it = 0; it < 5; ++it) {
        // The dark count starts at 1, so its division is defined even with no dark pixels; an
        // empty bright class is handled by the c2 test below.
        double s1 = 0, c1 = 1, s2 = 0, c2 = 0;
        for (int i = 0; i < std::min(T, 256); ++i) s1 += static_cast<double>(i) * static_cast<double>(hist[i]), c1 += static_cast<double>(hist[i]);
        for (int i = std::max(T, 0); i < 255; ++i) s2 += static_cast<double>(i) * static_cast<double>(hist[i]), c2 += static_cast<double>(hist[i]);
        const double m1 = T <= 0 ? 0 : std::trunc(s1 / c1);
        const double m2 = T >= 255 || c2 == 0 ? 0 : s2 / c2;
        Tn = static_cast<int32_t>((m1 + m2) * 0.5);
        // The threshold moves to the midpoint of the two class means until it shifts by 4 or less,
        // for at most five rounds. At full size, 100 pixels of 20 and 900 of 220 start at 200; the
        // means 19 and 220 give 119, the next round gives 119 again, and the floor then raises it
        // to 128.
        if (std::abs(T - Tn) <= 4) break;
        T = Tn;
    }
    *pThreshold = Tn >= 128 ? std::min(Tn, 255) : 128;
    *pW2 = w2;
    *pH2 = h2;
    WriteDebugLog(1, "", "", "%d:[%s:%d] out - des_pixel=%d, des_line=%d\n", 0, kLogSource, __LINE__, w2, h2);
    return 0;
}

// The caller supplies w + 2 entries in rowBuffer and at least max(1, w * h / 8) component records.
// Label 0 is background and record 0 is not written here. The result is one past the last label
// used, not the number of separate components.
int32_t OMRLabelComponents(const uint8_t *image, OMRComponent *components, int32_t *rowBuffer, int32_t h, int32_t w,
                           int32_t half, int32_t threshold, OMRPickPoint *probe) {
    Log("%d:[%s:%d] In\n", __LINE__);
    const int64_t capacity = std::max<int64_t>(1, static_cast<int64_t>(w) * h / 8);
    int32_t next = 1;
    int32_t probeLabel = 0;
    int32_t px = -1, py = -1;
    if (probe) {
        // The probe arrives in source pixels and is brought to working resolution. Without a probe
        // px and py stay -1 and match no pixel.
        px = probe->x >> (half > 0 ? 1 : 0);
        py = probe->y >> (half > 0 ? 1 : 0);
    }
    // Follows parent links to the representative label. Merging always hangs the larger root under
    // the smaller, so links only lead downwards and the walk ends.
    auto root = [&](int32_t l) {
        while (components[l].parent != l) l = components[l].parent;
        return l;
    };
    // rowBuffer[x + 1]: the label at column x of the previous row (at and
    // right of the current column) or of this row (left of it).
    for (int32_t i = 0; i < w + 2; ++i) rowBuffer[i] = 0;
    for (int32_t y = 0; y < h; ++y) {
        int32_t upLeft = 0;   // previous row's label at x - 1, before it is overwritten
        for (int32_t x = 0; x < w; ++x) {
            // Entries 0 and w + 1 are never written after clearing, so the first and last columns
            // see background beyond the edge without a bounds test.
            const int32_t up = rowBuffer[x + 1], upRight = rowBuffer[x + 2], left = rowBuffer[x];
            const int32_t prevUpLeft = upLeft;
            upLeft = up;
            if (image[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] >= threshold) {
                rowBuffer[x + 1] = 0;
                continue;
            }
            int32_t l = 0;
            // The pixel takes the smallest label among the four neighbours already visited, which
            // together with the later pixels covers all eight directions.
            for (int32_t c : {left, prevUpLeft, up, upRight})
                if (c > 0 && (l == 0 || c < l)) l = c;
            if (l == 0) {
                if (next >= capacity) {   // more labels than the table holds: the pixel is left out
                    rowBuffer[x + 1] = 0;
                    continue;
                }
                l = next++;
                components[l] = {l, 0, x, y, x, y};
            } else {
                for (int32_t c : {left, prevUpLeft, up, upRight})
                    if (c > 0 && c != l) {
                        // Two arms of a U carry labels 1 and 2 until the pixel that joins them
                        // sets the parent of 2 to 1. Pixels already counted stay in their own
                        // records until the final pass.
                        const int32_t a = root(c), b = root(l);
                        if (a != b) components[std::max(a, b)].parent = std::min(a, b);
                    }
            }
            OMRComponent &cp = components[l];
            ++cp.count;
            cp.minX = std::min<int64_t>(cp.minX, x);
            cp.minY = std::min<int64_t>(cp.minY, y);
            cp.maxX = std::max<int64_t>(cp.maxX, x);
            cp.maxY = std::max<int64_t>(cp.maxY, y);
            rowBuffer[x + 1] = l;
            if (x == px && y == py) probeLabel = l;
        }
    }
    for (int32_t l = 1; l < next; ++l) {
        OMRComponent &c = components[l];
        if (half > 0) c.minX <<= 1, c.minY <<= 1, c.maxX <<= 1, c.maxY <<= 1;
        // A root has a smaller label than its members, so its box was already scaled to source
        // pixels when a member is folded into it. Going through labels in ascending order is what
        // keeps the units equal. Counts stay in working pixels.
        const int32_t r = root(l);
        if (r != l) {
            OMRComponent &R = components[r];
            R.count += c.count;
            R.minX = std::min(R.minX, c.minX), R.minY = std::min(R.minY, c.minY);
            R.maxX = std::max(R.maxX, c.maxX), R.maxY = std::max(R.maxY, c.maxY);
            c.count = 0;
        } else if (c.minX == 0 || c.minY == 0) {
            c.count = 0;
        }
    }
    if (probe) {
        probe->label = probeLabel;
        if (probeLabel > 0) {
            const OMRComponent &c = components[probeLabel];
            // The component box is added to the values already in the probe, which therefore act
            // as an origin.
            probe->x0 += static_cast<int32_t>(c.minX) - 7;
            probe->y0 += static_cast<int32_t>(c.minY) - 9;
            probe->x1 += static_cast<int32_t>(c.maxX) + 9;
            probe->y1 += static_cast<int32_t>(c.maxY) + 6;
            // Stores 53/64 of the pixel count: 100 pixels give 5300 >> 6 = 82. OMRDetectMarks
            // reads this field of its pick list as a minimum size, so somewhat smaller cores still
            // pass.
            probe->number = (c.count * 53) >> 6;
        }
    }
    Log("%d:[%s:%d] out\n", __LINE__);
    return next;
}

int32_t OMRFilterComponents(OMRComponent *components, int32_t count, int32_t minSize) {
    int32_t dropped = 0;
    if (minSize != 0) {
        for (int32_t i = 0; i < count; ++i)
            if (components[i].count > 0 && components[i].count < minSize) components[i].count = 0, ++dropped;
    } else {
        // Sorting by falling count moves empty records to the end. Afterwards an index is no
        // longer a label and parent links are meaningless, so anything needing labels must be done
        // before this.
        for (int32_t i = 0; i < count; ++i)
            for (int32_t j = i + 1; j < count; ++j)
                if (components[j].count > components[i].count) std::swap(components[i], components[j]);
        int32_t P = 0;
        for (int32_t i = 0; i < count; ++i) P += components[i].count > 0;
        // The limit is half the mean of the middle third, which keeps a few huge or tiny areas
        // from deciding it. Counts 900, 120, 110, 100, 90, 10 give q = 2, mean 105 and limit 52,
        // so only 10 is dropped. With fewer than three components nothing is dropped.
        const int32_t q = P / 3;
        if (q > 0) {
            int64_t sum = 0;
            for (int32_t i = q; i < 2 * q; ++i) sum += components[i].count;
            const int64_t limit = (sum / q) >> 1;
            for (int32_t i = 0; i < count; ++i)
                if (components[i].count > 0 && components[i].count < limit) components[i].count = 0, ++dropped;
        }
    }
    // Records that were already empty are still counted, so this is an upper bound on the
    // surviving components.
    const int32_t result = std::max(0, count - dropped);
    WriteDebugLog(1, "", "", "%d:[%s:%d] out - return:%d\n", 0, kLogSource, __LINE__, result);
    return result;
}

int32_t OMRDetectMarks(uint8_t *work, int32_t *rowBuffer, OMRComponent *components, int32_t w2, int32_t h2,
                       int32_t threshold, int32_t half, OMRMark *collector, const OMRPickPoint *pickList,
                       OMRPickPoint **ppProbe, int32_t minNumber) {
    Log("%d:[%s:%d] In\n", __LINE__);
    // The test needs unchanged gray values while work is overwritten, hence the copy. The image
    // sits 4 pixels in from the top and left, so the window starting at (x, y) in the copy is
    // centred on that pixel of work.
    QXBlock copy(qxMulSize(static_cast<size_t>(w2) + 9, static_cast<size_t>(h2) + 9));
    if (copy.ok()) {
        const size_t cw = static_cast<size_t>(w2) + 9;
        uint8_t *c = copy.get();
        for (int32_t y = 0; y < h2; ++y)
            memcpy(c + (static_cast<size_t>(y) + 4) * cw + 4, work + static_cast<size_t>(y) * static_cast<size_t>(w2),
                   static_cast<size_t>(w2));
        // A pixel is core (0) when its whole 9 x 9 window is dark; columns of
        // the window are tested as running dark counts per row.
        for (int32_t y = 0; y < h2; ++y)
            for (int32_t x = 0; x < w2; ++x) {
                bool dark = true;
                for (int32_t dy = 0; dy < 9 && dark; ++dy) {
                    const uint8_t *r = c + (static_cast<size_t>(y) + static_cast<size_t>(dy)) * cw + static_cast<size_t>(x);
                    for (int32_t dx = 0; dx < 9; ++dx)
                        if (r[dx] >= threshold) {
                            dark = false;
                            break;
                        }
                }
                work[static_cast<size_t>(y) * static_cast<size_t>(w2) + static_cast<size_t>(x)] = dark ? 0 : 255;
            }
    }
    const int64_t records = std::max<int64_t>(1, static_cast<int64_t>(w2) * h2 / 8);
    // The filter also reads record 0, which labelling leaves alone; clearing makes it count as
    // empty.
    memset(components, 0, static_cast<size_t>(records) * sizeof(OMRComponent));
    const int32_t labels =
        OMRLabelComponents(work, components, rowBuffer, h2, w2, half, copy.ok() ? 128 : threshold, ppProbe ? *ppProbe : nullptr);
    int32_t minSize = minNumber;
    if (pickList) {
        // The smallest positive number in the list wins. A first number of 0 stays 0 and so
        // selects the automatic limit in the filter.
        minSize = pickList->number;
        for (const OMRPickPoint *p = pickList->next; p; p = p->next)
            if (p->number >= 1 && p->number < minSize) minSize = p->number;
    }
    const int32_t kept = OMRFilterComponents(components, labels, minSize);
    // New boxes go after the existing ones, so repeated calls with one collector extend its list.
    OMRMarkPos *last = collector->pos;
    while (last && last->next) last = last->next;
    for (int32_t i = 0; i < labels; ++i) {
        const OMRComponent &c = components[i];
        if (c.count == 0) continue;
        auto *m = static_cast<OMRMarkPos *>(calloc(1, sizeof(OMRMarkPos)));
        // On allocation failure the list simply ends early. The nodes belong to the collector's
        // owner, who releases them with free.
        if (m == nullptr) break;
        // The margin makes up for the border lost to the 9 x 9 test. At full size a mark over
        // columns 100 to 119 has its core at 104 to 115, giving a box from 97 to 122 and a centre
        // at 109.
        m->x0 = collector->x0 + static_cast<int32_t>(c.minX) - 7;
        m->y0 = collector->y0 + static_cast<int32_t>(c.minY) - 7;
        m->x1 = collector->x0 + static_cast<int32_t>(c.maxX) + 7;
        m->y1 = collector->y0 + static_cast<int32_t>(c.maxY) + 7;
        m->cx = collector->x0 + static_cast<int32_t>((c.minX + c.maxX) / 2);
        m->cy = collector->y0 + static_cast<int32_t>((c.minY + c.maxY) / 2);
        (last ? last->next : collector->pos) = m;
        last = m;
    }
    Log("%d:[%s:%d] out\n", __LINE__);
    return kept;
}

// Sets a pixel to 0 when its whole window is below the threshold and to 255 otherwise. Size 3
// works through the caller's scratch buffer of w * h bytes; other sizes allocate a padded copy and
// ignore scratch. Every path returns 0.
int32_t OMRErodeDarkCores(uint8_t *image, uint8_t *scratch, int32_t w, int32_t h, int32_t k, int32_t threshold) {
    if (image == nullptr || w < 1 || h < 1) return 0;
    if (k == 3) {
        if (scratch == nullptr) return 0;
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x) {
                bool dark = true;
                for (int32_t dy = -1; dy <= 1 && dark; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        if (image[static_cast<size_t>(y + dy) * static_cast<size_t>(w) + static_cast<size_t>(x + dx)] >=
                            threshold)
                            dark = false;
                scratch[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = dark ? 0 : 255;
            }
        // The outermost rows and columns of scratch are not computed above but are copied as well,
        // so the border of the result is whatever the caller had placed there.
        memcpy(image, scratch, static_cast<size_t>(w) * static_cast<size_t>(h));
        return 0;
    }
    // The window is 2r + 1 wide, so an even size grows by one: 4 gives r = 2 and a 5 x 5 window.
    // Sizes of 1 or less give a plain threshold, and 9 gives the window used by OMRDetectMarks.
    const int32_t r = std::max(k, 0) >> 1;
    const size_t cw = static_cast<size_t>(w) + static_cast<size_t>(std::max(k, 0));
    QXBlock copy(qxMulSize(cw, static_cast<size_t>(h) + static_cast<size_t>(std::max(k, 0))));
    // Without the copy the image stays as it was, and the return value does not tell the caller.
    if (!copy.ok()) return 0;
    uint8_t *c = copy.get();
    for (int32_t y = 0; y < h; ++y)
        memcpy(c + (static_cast<size_t>(y) + static_cast<size_t>(r)) * cw + static_cast<size_t>(r),
               image + static_cast<size_t>(y) * static_cast<size_t>(w), static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            bool dark = true;
            for (int32_t dy = 0; dy <= 2 * r && dark; ++dy)
                for (int32_t dx = 0; dx <= 2 * r; ++dx)
                    if (c[(static_cast<size_t>(y) + static_cast<size_t>(dy)) * cw + static_cast<size_t>(x + dx)] >= threshold)
                        dark = false;
            image[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = dark ? 0 : 255;
        }
    return 0;
}
