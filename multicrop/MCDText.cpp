/*
 * MCDText.cpp - the words of a document of the lid's own colour.
 *
 * On a document whose paper the flood takes for lid (a paper of the lid's
 * own gray, or a white card a few levels above a white lid on a gray page)
 * what stays document is its print, word by word: each word is a piece of
 * about 2 x 2 mm, under the 3 mm under which a piece is taken for dust, so
 * the document lost all its words but those that touch. Dust lies alone:
 * 20 to 50 flecks over a page seldom lie within a word gap of each other,
 * while a word has its neighbours along the line.
 *
 * Small pieces whose block boxes lie within `gap` blocks of each other
 * (chessboard) are chained; a chain is print, and keeps its pieces, when
 * its small pieces and the larger pieces beside each of them (two at most
 * a piece: a word between two runs of touching words) count at least
 * kWordRun; the others are dust (a fleck beside a document counts two).
 */
#include <algorithm>

#include "core/QXBlock.h"
#include "multicrop/MCDLib.h"

namespace {

constexpr int32_t kWordRun = 3;  // least small pieces in a chain that is print

int32_t Root(int32_t *parent, int32_t a) {
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

}  // namespace

void mcdMarkPrintPieces(const int32_t *label, int32_t BW, int32_t BH, const int32_t *box, int32_t pieces,
                        const uint8_t *small, int32_t gap, uint8_t *print) {
    for (int32_t p = 0; p < pieces; ++p) print[p] = 0;
    if (gap <= 0 || pieces < kWordRun) return;
    QXBlock parentB(qxMulSize(static_cast<size_t>(pieces), 2 * sizeof(int32_t)));
    if (!parentB.ok()) return;  // every small piece stays dust
    auto *parent = reinterpret_cast<int32_t *>(parentB.get());
    int32_t *count = parent + pieces;
    for (int32_t p = 0; p < pieces; ++p) parent[p] = p, count[p] = 0;
    for (int32_t p = 0; p < pieces; ++p) {
        if (!small[p]) continue;
        const int32_t *b = box + 4 * p;
        const int32_t x0 = std::max(0, b[0] - gap), x1 = std::min(BW - 1, b[2] + gap);
        const int32_t y0 = std::max(0, b[1] - gap), y1 = std::min(BH - 1, b[3] + gap);
        int32_t large[2] = {-1, -1};  // the first two larger pieces beside it
        for (int32_t y = y0; y <= y1; ++y) {
            const int32_t *row = label + static_cast<size_t>(y) * static_cast<size_t>(BW);
            for (int32_t x = x0; x <= x1; ++x) {
                const int32_t q = row[x];
                if (q < 0 || q == p) continue;
                if (!small[q]) {
                    if (large[0] < 0) large[0] = q;
                    else if (large[0] != q) large[1] = q;
                    continue;
                }
                const int32_t a = Root(parent, p), c = Root(parent, q);
                if (a != c) parent[std::max(a, c)] = std::min(a, c);
            }
        }
        count[p] = 1 + (large[0] >= 0 ? 1 : 0) + (large[1] >= 0 ? 1 : 0);
    }
    // Each chain's count: its small pieces and the larger ones beside each.
    for (int32_t p = 0; p < pieces; ++p) {
        if (!small[p]) continue;
        const int32_t r = Root(parent, p);
        if (r != p) count[r] += count[p];
    }
    for (int32_t p = 0; p < pieces; ++p) print[p] = small[p] && count[Root(parent, p)] >= kWordRun ? 1 : 0;
}
