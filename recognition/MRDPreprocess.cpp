/*
 * MRDPreprocess.cpp - finding the zone on a 200-dpi page.
 *
 * The page is turned gray, binarised by its local mean and opened; its
 * 8-connected objects are labelled, and character-sized objects within an
 * inch of each edge are scored by how many of them pair up along a line or
 * stand above one another. The best edge decides how the page is turned so
 * that the zone comes to the bottom, the angle histogram of its line pairs
 * gives the skew, and after turning and deskewing the lowest 200 rows are
 * cut out as the zone strip and handed to segmentation.
 */
#include <cmath>
#include <cstring>

#include "core/QXBlock.h"

#include "recognition/MRDLib.h"

// Turns a page into a deskewed strip with character boxes, driven by MRDPreprocessImage. It works
// on two parallel images, a binary one where 255 is ink and 0 is background, and a gray one; each
// turn and rotation is applied to both, so a position means the same in either. The band number
// ties the steps together: 0 is the top edge, 1 the left, 2 the bottom and 3 the right, and it
// selects the geometry helpers, the statistics and the final turn. On success the strips, the
// deskewed gray page and the box arrays pass to the caller; on failure they are released here.
static constexpr const char kLogSource[] = "MRDMain";

namespace {

constexpr int32_t kBands = 4;

// Evidence for one edge band. Angles fall into 180 one-degree bins, and the sum kept beside each
// count lets the mean recover the fraction of a degree. The histograms are indexed directly by
// size in pixels, so they rely on the filter that admits sizes of 99 at most.
struct BandStats {
    int32_t members = 0;
    int32_t angleCount[180] = {};
    double angleSum[180] = {};
    int32_t widthHist[100] = {};
    int32_t heightHist[100] = {};
    int32_t score = 0;
};

// The memory is requested without QXMEM_ZERO, so whoever takes a page must write each byte before
// reading it.
uint8_t *Page(size_t bytes) { return static_cast<uint8_t *>(AllocateMemory(nullptr, bytes, 0)); }

double Cx(const MRDOBJECT &o) { return (o.left + o.right) * 0.5; }
double Cy(const MRDOBJECT &o) { return (o.top + o.bottom) * 0.5; }

// Two objects of one zone line: bands 0 and 2 hold upright lines, 1 and 3
// lines running down the page.
bool OneLine(int32_t band, const MRDOBJECT &a, const MRDOBJECT &b) {
    // It is enough that the centre of one box lies strictly inside the extent of the other, so a
    // small character beside a tall one still counts. With rows 10 to 30 against 18 to 34, the
    // second centre, 26, falls within the first.
    if (band == 0 || band == 2)
        return (a.top < Cy(b) && Cy(b) < a.bottom) || (b.top < Cy(a) && Cy(a) < b.bottom);
    return (a.left < Cx(b) && Cx(b) < a.right) || (b.left < Cx(a) && Cx(a) < b.right);
}
bool Stacked(int32_t band, const MRDOBJECT &a, const MRDOBJECT &b) {
    // The same test as OneLine with the axes exchanged. Scoring asks it after OneLine has said no,
    // so a pair is counted once.
    if (band == 0 || band == 2)
        return (b.left < Cx(a) && Cx(a) < b.right) || (a.left < Cx(b) && Cx(b) < a.right);
    return (b.top < Cy(a) && Cy(a) < b.bottom) || (a.top < Cy(b) && Cy(b) < a.bottom);
}
double Gap(int32_t band, const MRDOBJECT &a, const MRDOBJECT &b) {
    // The centres decide which box comes first, so argument order does not matter. Edges are
    // inclusive: right edge 20 and left edge 23 give 4 with two blank columns between them, and
    // overlapping boxes can give a negative value.
    if (band == 0 || band == 2) return Cx(a) < Cx(b) ? b.left - a.right + 1 : a.left - b.right + 1;
    return Cy(a) < Cy(b) ? b.top - a.bottom + 1 : a.top - b.bottom + 1;
}

// Finds the commonest size by summing three neighbouring bins, so that a size spread over adjacent
// pixels still wins: counts 3, 5, 4 at 17, 18, 19 return 18. Ties keep the smaller size, so a lone
// peak at 17 returns 16, the first window that reaches it. An empty histogram returns 0.
int32_t Estimate(const int32_t *hist) {
    int32_t best = 0, at = 0;
    // The range keeps k - 1 and k + 1 inside the 100 bins.
    for (int32_t k = 1; k <= 98; ++k) {
        const int32_t s = hist[k - 1] + hist[k] + hist[k + 1];
        if (s > best) best = s, at = k;
    }
    return at;
}

}  // namespace

int32_t MRDBWPreprocess(const uint8_t *gray, uint8_t *binary, int32_t width, int32_t height) {
    if (gray == nullptr || binary == nullptr || width < 1 || height < 1) return MRD_ERR_MEMORY;
    const size_t w1 = static_cast<size_t>(width) + 1;
    // The table has one extra row and column that must be zero, since the loops write from index 1
    // and windows at the page edge read index 0. A size that overflows becomes SIZE_MAX, a request
    // that cannot be met, and ends in the error branch.
    auto *sum = static_cast<uint32_t *>(
        AllocateMemory(nullptr, qxMulSize(w1, static_cast<size_t>(height) + 1, sizeof(uint32_t)).value_or(SIZE_MAX),
                       QXMEM_ZERO));
    if (sum == nullptr) {
        MRDLOG("Error! Allocate memory fail.\n");
        return MRD_ERR_MEMORY;
    }
    // Sums wrap in 32 bits; a window's difference stays exact.
    for (int32_t y = 0; y < height; ++y) {
        uint32_t row = 0;
        for (int32_t x = 0; x < width; ++x) {
            row += gray[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            sum[(static_cast<size_t>(y) + 1) * w1 + static_cast<size_t>(x) + 1] = sum[static_cast<size_t>(y) * w1 + static_cast<size_t>(x) + 1] + row;
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        // The window covers 50 rows before the pixel and 49 after it, with y1 exclusive, and is
        // cut at the page edges.
        const size_t y0 = static_cast<size_t>(y > 50 ? y - 50 : 0), y1 = static_cast<size_t>(y + 50 < height ? y + 50 : height);
        for (int32_t x = 0; x < width; ++x) {
            const size_t x0 = static_cast<size_t>(x > 50 ? x - 50 : 0), x1 = static_cast<size_t>(x + 50 < width ? x + 50 : width);
            // The four-corner difference gives the window sum without visiting its pixels. A full
            // window holds at most 100 * 100 * 255 = 2550000, which fits in 32 bits, so wrapped
            // table entries cancel out.
            const uint32_t total = sum[y1 * w1 + x1] - sum[y0 * w1 + x1] - sum[y1 * w1 + x0] + sum[y0 * w1 + x0];
            // Dividing by the real area keeps edge pixels comparable: in the corner of a large
            // page the mean covers 50 x 50 pixels.
            const double mean = static_cast<double>(total) / static_cast<double>((y1 - y0) * (x1 - x0));
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            // Ink must be darker than its surroundings by more than 25: around a mean of 200, a
            // value of 174 is ink and 175 is not.
            binary[at] = gray[at] < mean - 25.0 ? 255 : 0;
        }
    }
    FreeMemory(sum);
    return 0;
}

int32_t MRDRotateImage(const uint8_t *src, uint8_t **pDst, int32_t width, int32_t height, int32_t *pW, int32_t *pH,
                       double angle) {
    if (src == nullptr || pDst == nullptr || pW == nullptr || pH == nullptr || width < 1 || height < 1)
        return MRD_ERR_MEMORY;
    // The angle is negated as 360 - angle, so one step right in the output moves by (cos angle,
    // sin angle) in the source. A line that falls by 2 degrees to the right therefore comes out
    // level.
    const double theta = (360 - angle) * 0.01745329252;
    const double s = std::sin(theta), c = std::cos(theta);
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    const double px[4] = {1, static_cast<double>(width), 1, static_cast<double>(width)};
    const double py[4] = {1, 1, static_cast<double>(height), static_cast<double>(height)};
    for (int32_t k = 0; k < 4; ++k) {
        // The turned corners give the bounding box that sizes the output; a 100 x 50 source at
        // angle 90 needs 50 x 100.
        const auto x = static_cast<int64_t>(c * px[k] - s * py[k]), y = static_cast<int64_t>(s * px[k] + c * py[k]);
        minX = x < minX ? x : minX, maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY, maxY = y > maxY ? y : maxY;
    }
    const int64_t ow = maxX - minX + 1, oh = maxY - minY + 1;
    const auto bytes = qxMulSize(static_cast<size_t>(ow), static_cast<size_t>(oh));
    uint8_t *out = ow <= INT32_MAX && oh <= INT32_MAX && bytes ? Page(*bytes) : nullptr;
    if (out == nullptr) {
        MRDLOG("Error! Allocate %d bytes memory fail!\n", static_cast<int32_t>(bytes.value_or(0) & 0x7FFFFFFF));
        return MRD_ERR_MEMORY;
    }
    const auto OW = static_cast<int32_t>(ow), OH = static_cast<int32_t>(oh);
    const int32_t hx = (OW - 1) / 2, hy = (OH - 1) / 2, mx = (width - 1) / 2, my = (height - 1) / 2;
    // These offsets map the centre of the output to the centre of the source, to within the pixel
    // lost by cutting them to integers.
    const auto kx = static_cast<int32_t>(mx - hx * c - hy * s), ky = static_cast<int32_t>(my + hx * s - hy * c);
    for (int32_t Y = 0; Y < OH; ++Y)
        for (int32_t X = 0; X < OW; ++X) {
            const double sx = c * X + s * Y + kx, sy = c * Y - s * X + ky;
            uint8_t &o = out[static_cast<size_t>(Y) * static_cast<size_t>(OW) + static_cast<size_t>(X)];
            // Each output pixel looks up its source position, so no holes arise. Positions outside
            // the source become 0, which is background in the binary image.
            if (sx < 0 || sx >= width || sy < 0 || sy >= height) {
                o = 0;
                continue;
            }
            const auto x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
            const double fx = sx - x0, fy = sy - y0;
            // In the last column or row the pixel serves as its own neighbour, so nothing beyond
            // the image is read.
            const int32_t x1 = x0 == width - 1 ? x0 : x0 + 1, y1 = y0 == height - 1 ? y0 : y0 + 1;
            auto p = [&](int32_t x, int32_t y) {
                return static_cast<double>(src[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
            };
            const double v = p(x0, y0) * (1 - fx) * (1 - fy) + p(x1, y0) * fx * (1 - fy) + p(x0, y1) * (1 - fx) * fy +
                             p(x1, y1) * fx * fy;
            o = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    *pDst = out;
    *pW = OW;
    *pH = OH;
    MRDLOG("MRD rotate image finish.\n");
    return 0;
}

int32_t MRDPreprocessImage(const uint8_t *image, int32_t width, int32_t height, int32_t resolution, int32_t mode,
                           uint8_t **pBinary, uint8_t **pGray, int32_t *pStripW, int32_t *pStripH, MRDINFO *info,
                           uint8_t **pDeskewed, int32_t *pDeskewedW, int32_t *pDeskewedH, int32_t *lineValues,
                           uint8_t cardSize) {
    (void)resolution;
    // Expects a packed image as MRDScaleImage writes it, and an info whose lines hold no boxes
    // yet, because their pointers are overwritten below. A return of 0 does not prove that a zone
    // was found: a page without objects also ends that way, so the lines have to be checked.
    MRDLOG("MRD preprocess image start.\n");
    if (image == nullptr || width < 1 || height < 1 || pBinary == nullptr || pGray == nullptr || pStripW == nullptr ||
        pStripH == nullptr || info == nullptr || pDeskewed == nullptr || pDeskewedW == nullptr || pDeskewedH == nullptr) {
        // Nothing to look at (a failed scaling): the lines stay not found.
        MRDLOG("MRD preprocess image fail.\n");
        MRDLOG("MRD preprocess image end.\n");
        return MRD_ERR_NOTFOUND;
    }
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), n = w * h;
    uint8_t *grayPage = Page(n), *binPage = Page(n), *scratchA = Page(n), *scratchB = Page(n);
    // The record is placed in raw memory and its member initialisers do not run, so the zero flag
    // supplies the starting values.
    auto *stats = static_cast<BandStats *>(AllocateMemory(nullptr, kBands * sizeof(BandStats), QXMEM_ZERO));
    uint8_t *deskBin = nullptr, *deskGray = nullptr, *stripBin = nullptr, *stripGray = nullptr;
    int32_t *members = nullptr;
    uint8_t *flags = nullptr;
    MRDFLOODFILL ctx;
    memset(&ctx, 0, sizeof ctx);
    // Tells the failure path whether the flood fill buffers were created and have to be released.
    bool haveCtx = false;
    // These are declared before the first goto, because C++ forbids jumping past an initialised
    // variable into its scope. The bare blocks further down keep their own variables out of the
    // way for the same reason.
    int32_t rc = 0, count = 0, chosen = 0, charW = 0, charH = 0, pw = width, ph = height, dw = 0, dh = 0;
    double angle = 0;

    if (!grayPage || !binPage || !scratchA || !scratchB || !stats) {
        MRDLOG("Error! Allocate memory fail.\n");
        rc = MRD_ERR_MEMORY;
        goto fail;
    }
    if (mode == 2) {
        memcpy(grayPage, image, n);
    } else if (mode == 4) {
        // The weights add up to 1, so the result fits a byte: 100, 150, 200 gives 10 + 90 + 60 =
        // 160.
        for (size_t i = 0; i < n; ++i)
            grayPage[i] = static_cast<uint8_t>(0.1 * image[3 * i] + 0.6 * image[3 * i + 1] + 0.3 * image[3 * i + 2]);
    } else {
        MRDLOG("MRD Not support image mode.\n");
        rc = MRD_ERR_NOTFOUND;
        goto fail;
    }
    rc = MRDBWPreprocess(grayPage, binPage, width, height);
    if (rc != 0) {
        MRDLOG("MRD BW preprocess fail.\n");
        goto fail;
    }
    // Away from a card, only a frame one inch wide along the edges can hold
    // the zone.
    if (cardSize == 0 && height > 400 && width > 400)
        for (int32_t y = 200; y <= height - 201; ++y) memset(binPage + static_cast<size_t>(y) * w + 200, 0, w - 400);
    if (height >= 3 && width >= 3) {
        // Removes thin marks: a stroke two pixels wide vanishes in the first pass, while one three
        // pixels wide shrinks to its centre and grows back in the second.
        for (int32_t pass = 0; pass < 2; ++pass) {
            const uint8_t want = pass == 0 ? 255 : 0;   // erode ink, then dilate it
            // Each pass reads a snapshot, otherwise a pixel changed a moment ago would affect its
            // neighbours and the change would run on across the page.
            memcpy(scratchA, binPage, n);
            for (int32_t y = 1; y <= height - 2; ++y)
                for (int32_t x = 1; x <= width - 2; ++x) {
                    const size_t at = static_cast<size_t>(y) * w + static_cast<size_t>(x);
                    if (scratchA[at] != want) continue;
                    const uint8_t other = static_cast<uint8_t>(255 - want);
                    if (scratchA[at - 1] == other || scratchA[at + 1] == other || scratchA[at - w] == other ||
                        scratchA[at + w] == other)
                        binPage[at] = other;
                }
        }
    }
    rc = MRDFloodFillCreate(&ctx, width, height);
    if (rc != 0) {
        MRDLOG("MRD Flood fill create buffer fail.\n");
        goto fail;
    }
    haveCtx = true;
    MRDFloodFill(&ctx, binPage, width, height, 255);
    count = ctx.count;
    // An empty page is not an error: the output pointers keep the caller's values and the lines
    // stay at -1. Members and flags do not exist yet, so this exit releases a shorter list.
    if (count == 0) {
        MRDLOG("MRD Flood fill detect object fail.\n");
        FreeMemory(grayPage), FreeMemory(binPage), FreeMemory(scratchA), FreeMemory(scratchB), FreeMemory(stats);
        MRDFloodFillFree(&ctx);
        MRDLOG("MRD preprocess image end.\n");
        return 0;
    }
    // Both arrays hold four runs of count entries, band g starting at g * count; with 500 objects
    // band 2 starts at 1000. An object joins one band at most, so a run cannot overflow.
    members = static_cast<int32_t *>(AllocateMemory(nullptr, static_cast<size_t>(count) * kBands * sizeof(int32_t), 0));
    flags = static_cast<uint8_t *>(AllocateMemory(nullptr, static_cast<size_t>(count) * kBands, 0));
    if (!members || !flags) {
        MRDLOG("Error! Allocate memory fail.\n");
        rc = MRD_ERR_MEMORY;
        goto fail;
    }
    memset(flags, 1, static_cast<size_t>(count) * kBands);
    for (int32_t i = 1; i <= count; ++i) {
        const MRDOBJECT &o = ctx.objects[i];
        // The upper limit of 99 also protects the histograms, which have 100 bins.
        if (o.width < 6 || o.width > 99 || o.height < 6 || o.height > 99) {
            // Specks are erased by label and not by rectangle, so ink of another object reaching
            // into the same box survives. Larger rejects stay in the image but join no band.
            if (o.pixels < 25)
                for (int32_t y = o.top; y <= o.bottom; ++y)
                    for (int32_t x = o.left; x <= o.right; ++x) {
                        const size_t at = static_cast<size_t>(y) * w + static_cast<size_t>(x);
                        if (ctx.labels[at] == o.label) binPage[at] = 0;
                    }
            continue;
        }
        const int32_t cx = (o.left + o.right) / 2, cy = (o.top + o.bottom) / 2;
        int32_t band = -1;
        // Upright characters are taller than wide, so tall objects can belong to the top or bottom
        // band and wide ones to the left or right; square objects join none. On a page less than
        // 400 high, where the two bands overlap, the top is tested first.
        if (o.height > o.width) band = (0 < cy && cy < 200) ? 0 : ((height - 200 < cy && cy < height) ? 2 : -1);
        else if (o.width > o.height) band = (0 < cx && cx < 200) ? 1 : ((width - 200 < cx && cx < width) ? 3 : -1);
        if (band >= 0) members[band * count + stats[band].members++] = i;
    }
    // Touching neighbours are ordinary print, not zone characters.
    for (int32_t g = 0; g < kBands; ++g) {
        const int32_t *m = members + g * count;
        uint8_t *f = flags + g * count;
        for (int32_t i = 0; i < stats[g].members; ++i)
            for (int32_t j = i + 1; j < stats[g].members; ++j) {
                const MRDOBJECT &a = ctx.objects[m[i]], &b = ctx.objects[m[j]];
                // A value below 4 means at most one blank column or row between the boxes. Both
                // objects are marked, and this must finish for a band before its pairs are scored.
                if (OneLine(g, a, b) && Gap(g, a, b) < 4) f[i] = f[j] = 0;
            }
    }
    {
        // Starting at -1 lets band 0 win when no band has a pair; on a tie the lower band number
        // stays.
        int32_t bestScore = -1;
        for (int32_t g = 0; g < kBands; ++g) {
            BandStats &st = stats[g];
            const int32_t *m = members + g * count;
            const uint8_t *f = flags + g * count;
            int32_t pairs = 0;
            for (int32_t i = 0; i < st.members; ++i) {
                if (!f[i]) continue;
                const MRDOBJECT &a = ctx.objects[m[i]];
                for (int32_t j = i + 1; j < st.members; ++j) {
                    if (!f[j]) continue;
                    const MRDOBJECT &b = ctx.objects[m[j]];
                    // The limits are reciprocal, so the order of the pair does not matter. Sizes
                    // 20 and 24 match at 0.83, while 20 and 25 give exactly 0.8 and do not.
                    const double rw = static_cast<double>(a.width) / b.width, rh = static_cast<double>(a.height) / b.height;
                    if (!(0.8 < rw && rw < 1.25 && 0.8 < rh && rh < 1.25)) continue;
                    if (OneLine(g, a, b)) {
                        // The small addend avoids a division by zero for centres exactly above
                        // each other. Negative angles are folded by 180, so a line rising by 2
                        // degrees is stored as 178.
                        double ang = std::atan((Cy(a) - Cy(b)) / ((Cx(a) - Cx(b)) + 0.00001)) * 180 / M_PI;
                        if (ang < 0) ang += 180;
                        auto bin = static_cast<int32_t>(ang);
                        // Folding a tiny negative angle can round to 180 itself, one past the last
                        // bin.
                        bin = bin < 0 ? 0 : (bin > 179 ? 179 : bin);
                        ++st.angleCount[bin];
                        st.angleSum[bin] += ang;
                        ++pairs;
                    } else if (Stacked(g, a, b)) {
                        // Characters above one another speak for a block of lines and raise the
                        // score, but say nothing about the skew, so no angle is recorded.
                        ++pairs;
                    }
                }
                // Each unmarked object enters the histograms once, whether or not it found a
                // partner.
                ++st.widthHist[a.width];
                ++st.heightHist[a.height];
            }
            st.score = pairs;
            if (st.score > bestScore) bestScore = st.score, chosen = g;
        }
    }
    {
        const BandStats &st = stats[chosen];
        const int32_t we = Estimate(st.widthHist), he = Estimate(st.heightHist);
        // Characters in the side bands lie on their side, so the page width of a box becomes the
        // character height after the turn: estimates of 22 wide and 14 high become charW 14 and
        // charH 22.
        charW = chosen == 1 || chosen == 3 ? he : we;
        charH = chosen == 1 || chosen == 3 ? we : he;
        if (chosen == 0) {
            // Reading the pixels backwards is a half turn, which brings the top edge to the
            // bottom.
            for (size_t i = 0; i < n; ++i) scratchA[i] = binPage[n - 1 - i], scratchB[i] = grayPage[n - 1 - i];
        } else if (chosen == 2) {
            memcpy(scratchA, binPage, n);
            memcpy(scratchB, grayPage, n);
        } else {
            pw = height, ph = width;
            for (int32_t y = 0; y < ph; ++y)
                for (int32_t x = 0; x < pw; ++x) {
                    // The last output row, y = width - 1, reads source column 0 for the left band
                    // and column width - 1 for the right one, so the chosen edge ends up at the
                    // bottom.
                    const int32_t ox = chosen == 1 ? width - 1 - y : y, oy = chosen == 1 ? x : height - 1 - x;
                    const size_t to = static_cast<size_t>(y) * static_cast<size_t>(pw) + static_cast<size_t>(x);
                    const size_t from = static_cast<size_t>(oy) * w + static_cast<size_t>(ox);
                    scratchA[to] = binPage[from];
                    scratchB[to] = grayPage[from];
                }
        }
        int32_t top = 0;
        // The strict comparison skips empty bins, so the division has a count of at least 1.
        for (int32_t k = 0; k < 180; ++k)
            if (st.angleCount[k] > top) top = st.angleCount[k], angle = st.angleSum[k] / st.angleCount[k];
        // The angles were measured before the turn, so a quarter turn has to be added for the side
        // bands; a half turn leaves a line's angle unchanged. The result is then folded to a small
        // correction: 91.5 becomes 181.5 and then 1.5, and 178 becomes -2.
        if (chosen == 1 || chosen == 3) angle += 90;
        if (angle > 90) angle -= 180;
    }
    MRDLOG("MRD method Rotate Image.\n");
    rc = MRDRotateImage(scratchA, &deskBin, pw, ph, &dw, &dh, angle);
    if (rc != 0) {
        MRDLOG("MRD Rotate src image fail is %d.\n", rc);
        goto fail;
    }
    // Interpolation leaves values between 0 and 255 along the edges; they are split again, 128
    // going to background and 129 to ink.
    for (size_t i = 0, m = static_cast<size_t>(dw) * static_cast<size_t>(dh); i < m; ++i)
        deskBin[i] = deskBin[i] <= 128 ? 0 : 255;
    {
        int32_t gw = 0, gh = 0;
        // Same source size and angle as for the binary image, so both results have equal
        // dimensions and dw and dh serve for either.
        rc = MRDRotateImage(scratchB, &deskGray, pw, ph, &gw, &gh, angle);
        if (rc != 0) {
            MRDLOG("MRD Rotate gray image fail is %d.\n", rc);
            goto fail;
        }
    }
    *pDeskewed = deskGray;
    *pDeskewedW = dw;
    *pDeskewedH = dh;
    if (dh < 200) {
        // A page shorter than an inch holds no strip.
        rc = MRD_ERR_NOTFOUND;
        goto fail;
    }
    {
        // With a deskewed height of 2400 the first 2200 rows are skipped.
        const size_t sw = static_cast<size_t>(dw), strip = sw * 200, skip = sw * static_cast<size_t>(dh - 200);
        stripBin = Page(strip);
        stripGray = Page(strip);
        if (!stripBin || !stripGray) {
            MRDLOG("Error! Allocate memory fail.\n");
            rc = MRD_ERR_MEMORY;
            goto fail;
        }
        // The strips are copies, which allows deskBin to be released on its own at the end.
        memcpy(stripBin, deskBin + skip, strip);
        memcpy(stripGray, deskGray + skip, strip);
        *pBinary = stripBin;
        *pGray = stripGray;
        *pStripW = dw;
        *pStripH = 200;
        MRDLOG("MRD method Find goal seat.\n");
        for (MRDLINE &l : info->line) {
            l.first = l.last = -1;
            l.boxCount = 0;
            // One slot per strip column is reserved for each of the three lines, also where a page
            // uses two. The loop goes on after a failed allocation, and the failure path then
            // releases whatever was obtained.
            l.boxes = static_cast<MRDCHARBOX *>(AllocateMemory(nullptr, sw * sizeof(MRDCHARBOX), QXMEM_ZERO));
            if (l.boxes == nullptr) {
                MRDLOG("Error! Allocate memory fail.\n");
                rc = MRD_ERR_MEMORY;
            }
        }
        if (rc != 0) goto fail;
        int32_t values[12] = {};
        rc = MRDBlockImagePreprocess(stripBin, stripGray, dw, 200, charW, charH, info, values, cardSize);
        if (rc != 0) {
            MRDLOG("MRD Block image fail is %d.\n", rc);
            goto fail;
        }
        // Entries 2 and 3 of each group of four are strip rows and are moved to rows of the
        // deskewed page: with dh 2400, row 150 becomes 2350.
        for (int32_t k = 0; k < (cardSize == 1 ? 3 : 2); ++k) values[4 * k + 2] += dh - 200, values[4 * k + 3] += dh - 200;
        if (lineValues != nullptr) memcpy(lineValues, values, sizeof values);
    }
    FreeMemory(grayPage), FreeMemory(binPage), FreeMemory(scratchA), FreeMemory(scratchB), FreeMemory(stats);
    // deskGray and the two strips are left out on purpose, since they now belong to the caller.
    FreeMemory(deskBin), FreeMemory(members), FreeMemory(flags);
    MRDFloodFillFree(&ctx);
    MRDLOG("MRD preprocess image end.\n");
    return 0;

fail:
    // Reached from different stages, so some of these pointers may still be null. The outputs may
    // already have been handed over, so they are reset below along with the boxes.
    FreeMemory(grayPage), FreeMemory(binPage), FreeMemory(scratchA), FreeMemory(scratchB), FreeMemory(stats);
    FreeMemory(deskBin), FreeMemory(deskGray), FreeMemory(stripBin), FreeMemory(stripGray);
    FreeMemory(members), FreeMemory(flags);
    if (haveCtx) MRDFloodFillFree(&ctx);
    *pBinary = nullptr;
    *pGray = nullptr;
    *pDeskewed = nullptr;
    // The indices are not reset here; the null boxes pointer is what makes TakeLine refuse the
    // line.
    for (MRDLINE &l : info->line) {
        FreeMemory(l.boxes);
        l.boxes = nullptr;
    }
    MRDLOG("MRD preprocess image fail.\n");
    MRDLOG("MRD preprocess image end.\n");
    return rc;
}
