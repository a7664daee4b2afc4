/*
 * MRDSlant.cpp - slant correction of a two-line zone strip.
 *
 * Each character of the first line stands above one of the second. Pairs of
 * ink runs matched one-to-one across the two lines give anchor columns and
 * the slanted line through their centres; the strip is resampled band by
 * band between anchors so that these lines become vertical, then each band
 * at about the regular pitch is stretched to exactly the mean pitch. The gap
 * map of the two bands is rebuilt from the corrected image.
 */
#include <cstring>
#include <utility>

#include "core/QXBlock.h"

#include "recognition/MRDLib.h"

namespace {

constexpr uint8_t kGap = 128;

// Segments of the gap-map row `y`: ink runs (kind 0) and gap runs (kind 1).
int32_t Segments(const uint8_t *gap, int32_t W, int32_t H, int32_t y, int32_t top, int32_t bottom, double cy,
                 MRDCHARBOX *out) {
    if (y < 0 || y >= H) return 0;
    const uint8_t *row = gap + static_cast<size_t>(y) * static_cast<size_t>(W);
    int32_t count = 0, length = 0;
    bool kind = false;
    // A run is written when the next one begins, so the run that reaches the right edge is not
    // reported. A row of gap, gap, ink, ink, ink, gap, gap, gap gives a gap run 0..1 and an ink
    // run 2..4. That also keeps the count below the W entries of `out`.
    for (int32_t x = 0; x <= W - 2; ++x) {
        const bool k = row[x] == kGap;
        if (length > 0 && k != kind) {
            MRDCHARBOX &s = out[count++];
            s = MRDCHARBOX{};
            s.left = x - length, s.right = x - 1, s.top = top, s.bottom = bottom;
            s.width = length, s.height = bottom - top + 1;
            s.centreX = (s.left + s.right) * 0.5, s.centreY = cy;
            s.kind = kind ? 1 : 0;
            s.partnerFirst = s.partnerLast = -1;
            length = 0;
        }
        kind = k;
        ++length;
    }
    return count;
}

// Records for each regular segment of `a` the first and last index of the segments of `b` it
// matches. Since j rises, equal ends mean exactly one match, and -1 means none. Segments off the
// pitch are skipped and keep -1.
void Partners(MRDCHARBOX *a, int32_t na, const MRDCHARBOX *b, int32_t nb) {
    for (int32_t i = 0; i < na; ++i) {
        if (a[i].pitchMark != 1.0) continue;
        for (int32_t j = 0; j < nb; ++j) {
            const bool q = (b[j].pitchMark == 1.0 && b[j].kind == a[i].kind && a[i].left < b[j].centreX &&
                            b[j].centreX < a[i].right) ||
                           (b[j].left < a[i].centreX && a[i].centreX < b[j].right);
            if (!q) continue;
            if (a[i].partnerFirst < 0) a[i].partnerFirst = j;
            a[i].partnerLast = j;
        }
    }
}

// Horizontal interpolation of row y at source column s into column x of
// the new images; `above128` picks the binary rule.
void Sample(const uint8_t *gray, const uint8_t *binary, uint8_t *ng, uint8_t *nb, int32_t W, int32_t y, int32_t x,
            double s, bool above128) {
    // Truncation leaves r at W - 2 at most, so the right neighbour at r + 1 is still in the row.
    // The negated test also turns away a NaN; when it fails, the destination pixel keeps its
    // value.
    if (!(s > -1.0 && s < W - 1)) return;
    const auto r = static_cast<int32_t>(s);
    const double f = s - r;
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(W), at = row + static_cast<size_t>(r);
    const double vg = gray[at] * (1 - f) + gray[at + 1] * f;
    // With 255 on the left and 0 on the right, s = 4.75 gives 63: the loose rule keeps that as
    // ink, the rule above 128 drops it.
    const double vb = binary[at] * (1 - f) + binary[at + 1] * f;
    const auto g8 = static_cast<uint8_t>(static_cast<int32_t>(vg) & 0xFF);
    const auto b8 = static_cast<uint8_t>(static_cast<int32_t>(vb) & 0xFF);
    ng[row + static_cast<size_t>(x)] = g8;
    nb[row + static_cast<size_t>(x)] = above128 ? (b8 > 128 ? 255 : 0) : (b8 != 0 ? 255 : 0);
}

}  // namespace

int32_t MRDCorrectSlant(uint8_t *gap, uint8_t *gray, uint8_t *binary, int32_t W, int32_t H, int32_t t1, int32_t b1,
                        int32_t t2, int32_t b2, int32_t t3, int32_t b3, int32_t flag) {
    (void)t3, (void)b3, (void)flag;
    if (gap == nullptr || gray == nullptr || binary == nullptr || W < 2 || H < 1) return MRD_ERR_MEMORY;
    const size_t w = static_cast<size_t>(W), h = static_cast<size_t>(H);
    QXBlock nbB(qxMulSize(w, h), QXBlock::kCaller), ngB(qxMulSize(w, h), QXBlock::kCaller);
    QXBlock s1B(qxMulSize(w, sizeof(MRDCHARBOX)), QXBlock::kCaller), s2B(qxMulSize(w, sizeof(MRDCHARBOX)), QXBlock::kCaller);
    QXBlock prevB(qxMulSize(h, sizeof(double)), QXBlock::kCaller), curB(qxMulSize(h, sizeof(double)), QXBlock::kCaller);
    // Room for the left edge, the right edge and up to W matched pairs, which is why the loop
    // below stops adding at W + 1 entries.
    QXBlock anB(qxMulSize(w + 2, sizeof(double)), QXBlock::kCaller), nanB(qxMulSize(w + 2, sizeof(double)), QXBlock::kCaller);
    if (!nbB.ok() || !ngB.ok() || !s1B.ok() || !s2B.ok() || !prevB.ok() || !curB.ok() || !anB.ok() || !nanB.ok())
        return MRD_ERR_MEMORY;
    auto *nb = reinterpret_cast<uint8_t *>(nbB.get()), *ng = reinterpret_cast<uint8_t *>(ngB.get());
    auto *seg1 = reinterpret_cast<MRDCHARBOX *>(s1B.get()), *seg2 = reinterpret_cast<MRDCHARBOX *>(s2B.get());
    auto *prev = reinterpret_cast<double *>(prevB.get()), *cur = reinterpret_cast<double *>(curB.get());
    auto *anchor = reinterpret_cast<double *>(anB.get()), *pos = reinterpret_cast<double *>(nanB.get());
    int32_t hist[50] = {};

    const double c1 = (t1 + b1) * 0.5, c2 = (t2 + b2) * 0.5;
    const int32_t n1 = Segments(gap, W, H, static_cast<int32_t>(c1), t1, b1, c1, seg1);
    const int32_t n2 = Segments(gap, W, H, static_cast<int32_t>(c2), t2, b2, c2, seg2);

    // Pitch: distances between neighbouring segments of the same kind.
    for (const auto &[s, n] : {std::pair{seg1, n1}, std::pair{seg2, n2}})
        for (int32_t i = 0; i + 2 < n; ++i) {
            // Ink and gap runs alternate, so the segment two places on is the next one of the same
            // kind. Ink centres 12 and 30 give 18.
            const auto d = static_cast<int32_t>(s[i + 2].centreX - s[i].centreX);
            ++hist[d >= 50 ? 49 : (d < 0 ? 0 : d)];
        }
    int32_t p = 0, bestCount = 0;
    for (int32_t k = 0; k < 50; ++k)
        if (hist[k] > bestCount) bestCount = hist[k], p = k;
    double sum = 0;
    int32_t regular = 0;
    for (const auto &[s, n] : {std::pair{seg1, n1}, std::pair{seg2, n2}})
        for (int32_t i = 0; i + 2 < n; ++i) {
            const double d = s[i + 2].centreX - s[i].centreX;
            // For p = 20, distances from 16 to 25 count as regular. Both ends of such a pair are
            // marked, and Partners looks for matches of marked segments only.
            if (0.8 * p <= d && d <= 1.25 * p) {
                sum += d;
                ++regular;
                s[i].pitchMark = s[i + 2].pitchMark = 1.0;
            }
        }
    Partners(seg1, n1, seg2, n2);
    Partners(seg2, n2, seg1, n1);

    // Anchors: ink segments matched one-to-one across the lines.
    int32_t anchors = 0, prevAnchor = 0;
    anchor[anchors++] = 0;
    for (int32_t y = 0; y < H; ++y) prev[y] = 0;
    // Fills columns from..to-1. In every row the source column moves evenly from the previous line
    // to the current one: with from 0, to 20, prev 0 and cur 24, column 10 reads source column 12.
    // Callers ensure to > from, which keeps the divisor above zero.
    auto resample = [&](int32_t from, int32_t to, bool above128) {
        for (int32_t j = 0; from + j < to && from + j < W; ++j)
            for (int32_t y = 0; y < H; ++y) {
                const double s = prev[y] + (cur[y] - prev[y]) * j / (to - from);
                Sample(gray, binary, ng, nb, W, y, from + j, s, above128);
            }
    };
    for (int32_t i = 0; i < n1; ++i) {
        MRDCHARBOX &a = seg1[i];
        if (a.partnerFirst < 0 || a.partnerFirst != a.partnerLast) continue;
        MRDCHARBOX &b = seg2[a.partnerFirst];
        if (b.partnerFirst != i || b.partnerLast != i) continue;
        // Matched ink becomes kind 2 and matched gaps kind 3, so the next test lets only ink pairs
        // form an anchor.
        a.kind = static_cast<uint8_t>(a.kind + 2);
        b.kind = static_cast<uint8_t>(b.kind + 2);
        if (a.kind != 2 || b.kind != 2) continue;
        const auto x = static_cast<int32_t>((a.centreX + b.centreX) * 0.5);
        if (anchors < W + 1) anchor[anchors++] = x;
        const double dy = b.centreY - a.centreY;
        // The slanted line is evaluated in every row of the strip, also outside the two bands.
        // Centres (30, 20) and (34, 60) give 32 at y = 40 and 28 at y = 0. Equal centre rows fall
        // back to a vertical line.
        for (int32_t y = 0; y < H; ++y)
            cur[y] = dy != 0 ? a.centreX + (y - a.centreY) * (b.centreX - a.centreX) / dy : a.centreX;
        if (prevAnchor < x) resample(prevAnchor, x, false);
        memcpy(prev, cur, h * sizeof(double));
        prevAnchor = x;
    }
    anchor[anchors++] = W - 1;
    for (int32_t y = 0; y < H; ++y) cur[y] = W - 1;
    if (prevAnchor < W - 1) resample(prevAnchor, W - 1, true);
    // The second pass reads from gray and binary, so the first result has to be copied back. The
    // work images are then cleared, since the regularised bands may end before the right edge and
    // leave columns unwritten.
    memcpy(binary, nb, w * h);
    memcpy(gray, ng, w * h);
    memset(nb, 0, w * h);
    memset(ng, 0, w * h);

    // Pitch regularisation between anchors.
    const double mean = regular > 0 ? static_cast<double>(static_cast<int32_t>(sum / regular)) : 0;
    pos[0] = 0;
    // With p and mean both 18, anchors 0, 40, 60, 77 become 0, 40, 58, 76: the distance of 40 is
    // outside 0.8 to 1.25 pitches and keeps its width.
    for (int32_t i = 0; i + 1 < anchors; ++i) {
        double d = anchor[i + 1] - anchor[i];
        if (regular > 0 && 0.8 * p <= d && d <= 1.25 * p) d = mean;
        pos[i + 1] = pos[i] + d;
    }
    for (int32_t i = 0; i + 1 < anchors; ++i) {
        const auto x0 = static_cast<int32_t>(pos[i]), x1 = static_cast<int32_t>(pos[i + 1]);
        for (int32_t x = x0 < 0 ? 0 : x0; x < x1 && x < W; ++x) {
            // Maps a new column back to its source: a band 40..60 placed at 40..58 reads column 50
            // for x = 49. A band without width has x0 equal to x1, so the division is not reached.
            const double s = anchor[i] + (anchor[i + 1] - anchor[i]) / (pos[i + 1] - pos[i]) * (x - pos[i]);
            for (int32_t y = 0; y < H; ++y) Sample(gray, binary, ng, nb, W, y, x, s, true);
        }
    }
    memcpy(binary, nb, w * h);
    memcpy(gray, ng, w * h);

    // Gap map of the two bands from the corrected image.
    memset(gap, 0, w * h);
    // Rows outside these two bands stay zero. An empty column gets the value over the full height
    // of its band, so any one row of a band is enough to read it.
    for (const auto &[t, b] : {std::pair{t1, b1}, std::pair{t2, b2}}) {
        const int32_t top = t < 0 ? 0 : t, bottom = b >= H ? H - 1 : b;
        for (int32_t x = 0; x < W; ++x) {
            bool ink = false;
            for (int32_t y = top; y <= bottom && !ink; ++y) ink = binary[static_cast<size_t>(y) * w + static_cast<size_t>(x)] != 0;
            if (!ink)
                for (int32_t y = top; y <= bottom; ++y) gap[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = kGap;
        }
    }
    return 0;
}
