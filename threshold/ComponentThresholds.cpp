/*
 * ComponentThresholds.cpp - one threshold per connected dark area of the
 * class map.
 *
 * After a pattern smoothing of the class map K, the map is split into
 * 8-connected components of background cells (K 254 or 128) and of dark
 * cells (every other value), each class labelled on its own in row order.
 * The hole size of a dark component is the number of cells of the background
 * components (the largest one excepted) that start right below it. Every dark
 * component of at least 37 cells gets a histogram of the background-level
 * image C over its cells; the peaks and valleys of the smoothed histogram
 * give the component's threshold (ComponentThreshold). The result is written
 * as 2x2 blocks of reduced pixels into pRegion. When the labels outgrow their
 * capacities the analysis stops before writing anything.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "threshold/ThresholdPrivate.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

namespace {

// Union-find over the labels of one class; the smaller label stays the root.
struct Labels {
    QXBlock block;
    int32_t *parent = nullptr;
    size_t size = 0;
    int32_t next = 1;
    bool take(int64_t capacity) {
        size = static_cast<size_t>(std::max<int64_t>(capacity, 1));
        parent = qxTakeArray<int32_t>(block, size);
        return parent != nullptr;
    }
    int32_t find(int32_t a) {
        while (parent[static_cast<size_t>(a)] != a) {
            parent[static_cast<size_t>(a)] = parent[static_cast<size_t>(parent[static_cast<size_t>(a)])];
            a = parent[static_cast<size_t>(a)];
        }
        return a;
    }
    void unite(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (a < b)
            parent[static_cast<size_t>(b)] = a;
        else
            parent[static_cast<size_t>(a)] = b;
    }
};

inline bool IsBackground(uint8_t v) { return v == 254 || v == 128; }

}  // namespace

int32_t ComponentThreshold(const uint32_t H[256], uint32_t cells, uint32_t holes, uint8_t smallest, bool *pClamp) {
    const int64_t m = smallest;
    const int64_t nL = nLevel, nH = nHalfLevel, nD = nDoubleLevel;
    const int64_t B = holes;
    *pClamp = true;

    // 1. Smoothing.
    uint32_t S[256] = {};
    S[0] = 2 * H[0] + H[1];
    for (int i = 1; i <= 254; ++i) S[i] = H[i - 1] + H[i] + H[i + 1];
    int P = 0;
    for (int i = 1; i <= 254; ++i)
        if (S[i] > S[P]) P = i;
    uint64_t sum = 0;
    int64_t nz = 0;
    for (int i = 1; i <= 163; ++i)
        if (S[i]) {
            sum += S[i];
            ++nz;
        }
    const int64_t A = nz ? static_cast<int64_t>(sum / static_cast<uint64_t>(nz)) + 1 : 2;
    if (A <= 3 && cells >= 145) {
        *pClamp = false;
        return static_cast<int32_t>(m);
    }
    // 2. Budget and minimum peak height.
    const int64_t s = static_cast<int64_t>(sum / 100);
    int64_t budget = s > A ? s : A + 1;
    int64_t Hmin = std::min({A, static_cast<int64_t>((S[P] >> 1) / 7), std::min<int64_t>(s >> 1, 36)});
    if (Hmin < 1) Hmin = 1;

    // 3. Peak and valley scan over bins 1 to 163.
    int32_t pk[11] = {}, vl[11] = {};
    int32_t np = 0;
    int64_t L = 0;
    bool tentative = false;
    auto pass = [&](int x) {
        if (L != 0) return;
        budget -= S[x];
        if (budget < 0) L = x - 1;
    };
    int i = 1;
    while (i <= 163 && np < 10) {
        // Peak search.
        pass(i);
        const bool first3 = S[i] >= Hmin && S[i] > S[i + 1] && S[i] > S[i + 2];
        if (!first3) {
            if (np > 0 && S[i] < S[vl[np - 1]]) vl[np - 1] = i;
            ++i;
            continue;
        }
        if (np > 0 && !(S[i] >= S[vl[np - 1]] + Hmin)) {
            ++i;
            continue;
        }
        const int p = i;
        pk[np] = p;
        tentative = true;
        const int64_t D = std::min<int64_t>(S[p] >> 2, Hmin);
        int j = p + 1;
        int resumeAt = 164;
        for (; j <= 163; ++j) {
            pass(j);
            if (S[j] > S[p]) {
                resumeAt = j + 1;
                break;
            }
            if (L != 0 && S[j + 2] >= S[j + 1] && (S[j] < S[j + 1] || (S[j] == 0 && S[j + 1] == 0))) {
                if (S[p] <= D + S[j] && S[p] < S[j + 1]) {
                    resumeAt = j + 1;
                    break;
                }
                if (j > p + 3 && S[p] >= S[j] + Hmin - 1) {
                    // Valley of p.
                    if (np == 0 || vl[np - 1] + 2 < p || S[vl[np - 1] + 1] >= S[vl[np - 1] - 1]) {
                        vl[np] = j;
                        ++np;
                    } else {
                        vl[np - 1] = j;
                    }
                    tentative = false;
                    resumeAt = j + 1;
                    break;
                }
            }
        }
        i = resumeAt;
    }
    if (tentative) --np;

    // 4. Decision.
    const int64_t p0 = pk[0], p1 = pk[1], q0 = vl[0], q1 = vl[1];
    int32_t best = 0;
    if (np >= 2)
        for (int32_t k = 1; k < np; ++k)
            if (S[pk[k]] > S[pk[best]]) best = k;
    auto cumBefore = [&](int64_t end) {   // S[0] + ... + S[end - 1]
        uint64_t c = 0;
        for (int64_t k = 0; k < end && k < 256; ++k) c += S[k];
        return c;
    };
    auto min3 = [](int64_t a, int64_t b, int64_t c) { return std::min(a, std::min(b, c)); };
    int64_t t = m;

    auto rulesT = [&](int32_t bst) -> int64_t {
        auto T6 = [&]() -> int64_t { return (L <= 16 && m < p0 && bst == 0) ? std::min(m, L + nL) : q0; };
        auto T5 = [&]() -> int64_t {
            if (q0 - p0 < nL - (nL >> 2)) return min3(q1, q0 + nL, std::max(q0, m));
            return T6();
        };
        auto T4 = [&]() -> int64_t {
            if (static_cast<uint32_t>(2 * S[p1]) < S[p0] && np == 2 && p1 < p0 + nL && q1 < p1 + nL &&
                q0 < p0 + nH)
                return std::max(q1, L + nL);
            return std::min(q0, L + nL);
        };
        auto T2 = [&]() -> int64_t { return L + nL < p0 ? q0 : T5(); };
        auto T3 = [&]() -> int64_t {
            if (bst != 0 || p0 <= 16 || m <= 16) return T4();
            return p0 <= L + nL ? T5() : T6();
        };
        if (L <= 16) return T3();
        if (p0 <= 16) return bst != 0 ? T4() : T2();
        return (bst != 0 && p1 - p0 >= nL - (nL >> 2)) ? q0 : T2();
    };

    if (p1 == 0) {
        if (q0 == 0) {
            if (B >= 2) {
                *pClamp = false;
                return 16;
            }
            t = p0 <= nD + m ? std::min(nL, std::max(nH + p0, m)) : m;
        } else if (m == 127) {
            if (p0 <= nL + L)
                t = B <= 1 ? std::min<int64_t>(126, nH + q0) : (L + 30 < q0 ? q0 : std::min<int64_t>(126, nL + q0));
            else
                t = L;
        } else if (p0 <= 16) {
            t = nH + p0;
        } else if (p0 <= nL + L && L >= 17) {
            if (B <= 1)
                t = p0 <= nH + L ? q0 : std::min(m, q0);
            else if (p0 >= nH + L)
                t = (p0 >= 1 && cumBefore(p0) >= static_cast<uint64_t>(8 * Hmin)) ? std::min(m, q0) : q0;
            else
                t = np == 1 ? nL + p0 : std::max(q0, std::min(m, nD + q0));
        } else if (p0 < nD + L) {
            if (m < p0 && L <= 16 && nL + L < m)
                t = p0 < nH + L ? std::min(nL + p0, q0) : std::min(m, nL + L);
            else if (m < nD + L || m <= p0 || q0 <= m)
                t = min3(nL + p0, q0, m);
            else
                t = nL + L;
        } else {
            t = L;
        }
    } else if (np < 2 || (best == 0 && np == 2)) {
        t = rulesT(0);
    } else if (p0 < nH + L || L <= 16) {
        // Rules T, or with L <= 16 rule T3, which is where rules T begin then.
        t = rulesT(best);
    } else {
        const int64_t mid = (p0 + p1) >> 1;
        if (m >= mid && m == 127) {
            t = best != 0 ? std::min<int64_t>(q0, 127) : mid;
        } else if (m >= mid && Hmin <= B && m < q0 + nL) {
            if (p1 + nD < m) {
                t = nL + p1;
            } else {
                t = std::min(p0 + nD, q0);
                if (p0 >= 1 && cumBefore(p0) >= static_cast<uint64_t>(8 * s)) t = std::min(t, m);
            }
        } else if (m >= mid) {
            if (np >= 3) {
                t = q0;
            } else if (L >= q0) {
                t = nL + L;
            } else if (q0 >= nD + L && p0 > nL + L) {
                t = nL + L;
            } else if (m > nL + 45 || m <= p1 || p1 >= p0 + nH + (nH >> 1)) {
                t = q0;
            } else {
                t = std::min(m, p1 + nL);
            }
        } else if (Hmin < B || m < p0) {
            const bool few = m == 0 ? 4 * s >= 1 : cumBefore(m) < static_cast<uint64_t>(4 * s);
            const bool dropM = (p0 < nL + L || p0 < m + nL) && few;
            t = dropM ? std::min(p0 + nD, q0) : min3(p0 + nD, q0, m);
        } else if (S[q0] == 0 && m < 20) {
            t = q1;
        } else if (p0 <= nL + L) {
            t = q0;
        } else {
            t = L;
        }
    }
    return static_cast<int32_t>(t);
}

bool ComponentThresholds(uint8_t *K, const uint8_t *C, uint8_t *scratch, uint8_t *pRegion, int64_t tw, int32_t m,
                         int64_t W2, int64_t H2, int64_t maxNumHist, int64_t blankCapacity, bool *pLowMemory) {
    if (pLowMemory) *pLowMemory = false;
    auto lowMemory = [&] {
        QXTHLOG("%d:[%s:%d]####################################### failure to allocate memory\n");
        if (pLowMemory) *pLowMemory = true;
        return false;
    };
    PatternSmoothMap(K, scratch, W2, H2);
    QXTHLOG("%d:[%s:%d] pBlood\n");
    const size_t cellsN = static_cast<size_t>(W2 * H2);
    QXBlock labelBlock, blankFirstBlock;
    int32_t *label = qxTakeArray<int32_t>(labelBlock, cellsN);
    Labels dark, blank;
    if (label == nullptr || !dark.take(maxNumHist) || !blank.take(blankCapacity)) return lowMemory();
    // First cell of each background label.
    int32_t *blankFirst = qxTakeArray<int32_t>(blankFirstBlock, blank.size, -1);
    if (blankFirst == nullptr) return lowMemory();

    // The classes of the row above and of this row (1 background, 0 dark),
    // each with a cell of no class (2) before and after it; above the first
    // row, a row of no class. So no neighbour needs a bounds test.
    const size_t rowCells = static_cast<size_t>(W2) + 2;
    QXBlock classBlock;
    uint8_t *classRows = qxTakeArray<uint8_t>(classBlock, 2 * rowCells, 2);
    if (classRows == nullptr) return lowMemory();
    uint8_t *upClass = classRows + 1, *rowClass = classRows + rowCells + 1;

    // 3. Labelling.
    for (int64_t y = 0; y < H2; ++y) {
        const uint8_t *Krow = K + y * W2;
        for (int64_t x = 0; x < W2; ++x) rowClass[x] = IsBackground(Krow[x]) ? 1 : 0;
        int32_t *lab = label + y * W2;
        // Read only where the row above has a class, so never on the first row.
        const int32_t *labUp = y > 0 ? lab - W2 : lab;
        for (int64_t x = 0; x < W2; ++x) {
            const uint8_t k = rowClass[x];
            const bool bg = k != 0;
            // A cell joins the labels of its neighbours of the same class to
            // the left and in the row above. Neighbours that touch each other
            // were joined when the later of them was labelled: the cell above
            // touches the other three, the upper left one the left one. So
            // only the upper right one may still need joining to the left or
            // upper left one. Which label a cell takes among joined ones does
            // not matter: the roots replace them all.
            int32_t l = 0;
            Labels &ls = bg ? blank : dark;
            if (upClass[x] == k) {
                l = labUp[x];
            } else {
                if (rowClass[x - 1] == k) l = lab[x - 1];
                else if (upClass[x - 1] == k) l = labUp[x - 1];
                if (upClass[x + 1] == k) {
                    if (l == 0) l = labUp[x + 1];
                    else ls.unite(l, labUp[x + 1]);
                }
            }
            if (l == 0) {
                const int64_t cap = bg ? blankCapacity : maxNumHist;
                if (ls.next >= cap) {
                    QXTHLOG("%d:[%s:%d]*************************************** index > MaxNumHist = OVERMEMORY \n");
                    return false;
                }
                l = ls.next++;
                ls.parent[static_cast<size_t>(l)] = l;
                if (bg) blankFirst[static_cast<size_t>(l)] = static_cast<int32_t>(y * W2 + x);
            }
            lab[x] = l;
        }
        std::swap(upClass, rowClass);
    }
    // A parent is never above its label (the smaller root stays), so one
    // pass in label order points every label at its root.
    for (Labels *ls : {&dark, &blank})
        for (int32_t l = 1; l < ls->next; ++l)
            ls->parent[static_cast<size_t>(l)] = ls->parent[static_cast<size_t>(ls->parent[static_cast<size_t>(l)])];

    // Records of the root labels.
    const size_t nd = static_cast<size_t>(dark.next), nb = static_cast<size_t>(blank.next);
    QXBlock darkCountBlock, blankCountBlock, holesBlock, thrBlock, histIndexBlock, histBlock;
    uint32_t *darkCount = qxTakeArray<uint32_t>(darkCountBlock, nd);
    uint32_t *blankCount = qxTakeArray<uint32_t>(blankCountBlock, nb);
    uint32_t *holes = qxTakeArray<uint32_t>(holesBlock, nd);
    uint8_t *thr = qxTakeArray<uint8_t>(thrBlock, nd, 255);
    if (!darkCount || !blankCount || !holes || !thr) return lowMemory();
    for (size_t i = 0; i < cellsN; ++i) {
        if (IsBackground(K[i])) {
            const int32_t r = blank.parent[static_cast<size_t>(label[i])];
            label[i] = r;
            ++blankCount[static_cast<size_t>(r)];
        } else {
            const int32_t r = dark.parent[static_cast<size_t>(label[i])];
            label[i] = r;
            ++darkCount[static_cast<size_t>(r)];
            thr[static_cast<size_t>(r)] = std::min(thr[static_cast<size_t>(r)], K[i]);
        }
    }
    // 4. Largest background component and hole sizes.
    int32_t largest = 0;
    for (int32_t r = 1; r < blank.next; ++r)
        if (blank.parent[static_cast<size_t>(r)] == r &&
            (largest == 0 || blankCount[static_cast<size_t>(r)] > blankCount[static_cast<size_t>(largest)]))
            largest = r;
    for (int32_t r = 1; r < blank.next; ++r) {
        if (blank.parent[static_cast<size_t>(r)] != r || r == largest) continue;
        const int64_t first = blankFirst[static_cast<size_t>(r)];
        if (first < W2) continue;   // first row: nothing above
        const int64_t above = first - W2;
        if (IsBackground(K[above])) continue;
        holes[static_cast<size_t>(label[static_cast<size_t>(above)])] += blankCount[static_cast<size_t>(r)];
    }
    // 5. Histograms of the components of 37 cells or more.
    int32_t *histIndex = qxTakeArray<int32_t>(histIndexBlock, nd, -1);
    if (histIndex == nullptr) return lowMemory();
    size_t nh = 0;
    for (size_t r = 1; r < nd; ++r)
        if (dark.parent[r] == static_cast<int32_t>(r) && darkCount[r] >= 37) histIndex[r] = static_cast<int32_t>(nh++);
    const auto histCells = qxMulSize(nh, 256);
    uint32_t *hist = histCells ? qxTakeArray<uint32_t>(histBlock, *histCells) : nullptr;
    if (hist == nullptr) return lowMemory();
    for (size_t i = 0; i < cellsN; ++i)
        if (!IsBackground(K[i])) {
            const int32_t h = histIndex[static_cast<size_t>(label[i])];
            if (h >= 0) ++hist[static_cast<size_t>(h) * 256 + C[i]];
        }
    // 6. Thresholds, in label order.
    for (size_t r = 1; r < nd; ++r) {
        if (histIndex[r] < 0) continue;
        bool clamp = true;
        int32_t t = ComponentThreshold(&hist[static_cast<size_t>(histIndex[r]) * 256], darkCount[r], holes[r], thr[r],
                                       &clamp);
        if (clamp) {
            t &= 0xFF;
            if (t >= 117) t = 116;
            if (t < 16) t = 16;
        }
        thr[r] = static_cast<uint8_t>(t);
    }
    // 7. Expansion into pRegion.
    // Each cell's value goes to two bytes of a row, and the row is copied
    // below itself.
    for (int64_t y = 0; y < H2; ++y) {
        uint8_t *rg = pRegion + (m + 2 * y) * tw + m;
        for (int64_t x = 0; x < W2; ++x) {
            const int64_t i = y * W2 + x;
            uint8_t v;
            if (IsBackground(K[i]))
                v = K[i] == 128 ? 128 : 255;
            else
                v = thr[static_cast<size_t>(label[static_cast<size_t>(i)])];
            rg[2 * x] = rg[2 * x + 1] = v;
        }
        memcpy(rg + tw, rg, static_cast<size_t>(2 * W2));
    }
    return true;
}

}  // namespace scaneye
