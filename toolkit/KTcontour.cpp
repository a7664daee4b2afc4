/*
 * KTcontour.cpp - boundaries of the 8-connected regions of a 1-bit image,
 * traced in one raster pass, their grouping into contour records (an outer
 * outline with the hole outlines inside its box) and image histograms.
 *
 * The tracer keeps a ring of active chains in left-to-right order across the
 * scan line. Each set pixel looks up the actions of its 3x3 neighbourhood in
 * a 512-row table: continue the current chain with a neighbour's point, step
 * to the next chain, start a pair of chains for an outer boundary or a hole,
 * or join two chains at the pixel; two joined ends of one boundary close it.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "core/QXBlock.h"
#include "toolkit/KTLib.h"

/* ---- Action table ------------------------------------------------------------------ */

namespace {

using ActionRow = std::array<int32_t, 8>;
using ActionTable = std::array<ActionRow, 512>;

// Up to eight ranges fit. A shorter list has to end in -1, because the entries left unset are 0
// and would otherwise be read as the range 0 to 0, which gives row 0 the group's actions. A full
// list, such as that of "0", needs no end mark: the builder stops at the array's size.
struct ActionGroup {
    const char *actions;          // action digits in order
    std::array<int32_t, 16> rows; // inclusive ranges as pairs, ended by -1
};

// The rows of the table grouped by their action sequence; every other row
// holds only 7.
constexpr ActionGroup kGroups[] = {
    {"4", {17, 20, 22, 27, 30, 31, -1}},
    {"45", {21, 21, 28, 29, -1}},
    {"006", {48, 48, -1}},
    {"00", {49, 49, 56, 57, -1}},
    {"0", {50, 52, 54, 55, 58, 59, 62, 63, 184, 185, 248, 249, 440, 441, 504, 505}},
    {"50", {53, 53, 60, 61, -1}},
    {"336", {80, 80, -1}},
    {"33", {81, 84, 86, 87, -1}},
    {"353", {85, 85, -1}},
    {"3", {88, 91, 94, 95, 242, 244, 246, 247, 498, 500, 502, 503, -1}},
    {"35", {92, 93, -1}},
    {"003636", {112, 112, -1}},
    {"00363", {113, 113, -1}},
    {"0363", {114, 116, 118, 119, -1}},
    {"03653", {117, 117, -1}},
    {"0036", {120, 121, -1}},
    {"036", {122, 123, 126, 127, 240, 240, 496, 496, -1}},
    {"0365", {124, 125, -1}},
    {"226", {144, 144, -1}},
    {"22", {145, 148, 150, 151, -1}},
    {"252", {149, 149, -1}},
    {"2", {152, 155, 158, 159, 178, 180, 182, 183, 216, 219, 222, 223, 434, 436, 438, 439}},
    {"25", {156, 157, 220, 221, -1}},
    {"026", {176, 176, 432, 432, -1}},
    {"02", {177, 177, 433, 433, -1}},
    {"52", {181, 181, 437, 437, -1}},
    {"5", {188, 189, 252, 253, 444, 445, 508, 509, -1}},
    {"236", {208, 208, -1}},
    {"23", {209, 212, 214, 215, -1}},
    {"253", {213, 213, -1}},
    {"03", {241, 241, 497, 497, -1}},
    {"53", {245, 245, 501, 501, -1}},
    {"116", {272, 272, -1}},
    {"11", {273, 276, 278, 283, 286, 287, -1}},
    {"151", {277, 277, 284, 285, -1}},
    {"016", {304, 304, -1}},
    {"01", {305, 305, 312, 313, -1}},
    {"1", {306, 308, 310, 311, 314, 315, 318, 319, 408, 411, 414, 415, 472, 475, 478, 479}},
    {"51", {309, 309, 316, 317, -1}},
    {"113636", {336, 336, -1}},
    {"11363", {337, 340, 342, 343, -1}},
    {"113653", {341, 341, -1}},
    {"1136", {344, 347, 350, 351, -1}},
    {"11365", {348, 349, -1}},
    {"013636", {368, 368, -1}},
    {"01363", {369, 369, -1}},
    {"1363", {370, 372, 374, 375, -1}},
    {"13653", {373, 373, -1}},
    {"0136", {376, 377, -1}},
    {"136", {378, 379, 382, 383, 464, 464, -1}},
    {"1365", {380, 381, -1}},
    {"126", {400, 400, -1}},
    {"12", {401, 404, 406, 407, -1}},
    {"152", {405, 405, -1}},
    {"15", {412, 413, 476, 477, -1}},
    {"13", {465, 468, 470, 471, -1}},
    {"153", {469, 469, -1}},
};

// Fills the table with 7, the end mark, then writes each group's digits to the front of its rows:
// {"45", {21, 21, 28, 29, -1}} turns rows 21, 28 and 29 into 4, 5, 7, 7 and so on. The longest
// sequences have six digits, so a 7 still ends each row.
constexpr ActionTable BuildActionTable() {
    ActionTable t{};
    for (auto &row : t)
        for (auto &a : row) a = 7;
    for (const ActionGroup &g : kGroups) {
        for (size_t i = 0; i + 1 < g.rows.size() && g.rows[i] >= 0; i += 2) {
            for (int32_t r = g.rows[i]; r <= g.rows[i + 1]; ++r) {
                size_t k = 0;
                for (const char *p = g.actions; *p; ++p) t[static_cast<size_t>(r)][k++] = *p - '0';
            }
        }
    }
    return t;
}

constexpr ActionTable kActions = BuildActionTable();

}  // namespace

// A row number is the 3x3 neighbourhood as nine bits: the row above in bits 8 to 6, the pixel's
// own row in bits 5 to 3 and the row below in bits 2 to 0, left pixel highest. The pixel itself is
// bit 4, so the listed rows all contain 16. Row 16 alone, a pixel without set neighbours, is not
// listed, so a lone pixel produces no record. The table is a static constant and must not be
// freed.
const int32_t (*KTRegionActionTable())[8] {
    return reinterpret_cast<const int32_t (*)[8]>(kActions.data());
}

/* ---- Tracer ---------------------------------------------------------------------------- */

namespace {

struct ChainNode {
    // The two open ends of one boundary carry the same id; Join relies on this to tell a closing
    // boundary from two that merge.
    int32_t id;
    int32_t prepend;        // 1: points are put at the front
    // In a new pair the prepending node has the partner and the other has none, so a walk from the
    // prepending node reads the whole boundary in one direction.
    ChainNode *partner;     // node that continues the boundary chain
    ChainNode *prev;        // active ring
    ChainNode *next;
    ChainNode *allPrev;     // every live node, for the final release
    ChainNode *allNext;
    QXPoint *pts;           // in insertion order; a prepending node reads them backwards
    int32_t n;
    int32_t cap;
};

// The records made so far, in the order their boundaries closed, which need not be the order in
// which they were started.
struct RecordSet {
    KTRegion *records = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    // Index of the record with the largest box; it stays 0 while there are no records, so it means
    // something only when count is above 0.
    int32_t largest = 0;
    int64_t largestArea = 0;
};

// Holds the state that runs on from pixel to pixel and row to row. Pixel must be called in raster
// order, because cur_ is the chain last met from the left; after the last chain of a row, the
// ring's next link leads to the first chain for the row below.
class Tracer {
public:
    // Frees the chains only. The records in outer and holes are left alone, so whoever runs the
    // tracer has to hand them over or free them.
    ~Tracer() {
        while (all_) Release(all_);
        while (spare_) {
            ChainNode *n = spare_;
            spare_ = n->allNext;
            FreeMemoryInternal(n->pts);
            FreeMemoryInternal(n);
        }
    }

    RecordSet outer, holes;

    // Makes both record arrays up front. If the second allocation fails, the first stays in its
    // set for the caller to free.
    bool Init() {
        for (RecordSet *s : {&outer, &holes}) {
            s->records = static_cast<KTRegion *>(AllocateMemory(nullptr, 300 * sizeof(KTRegion), KT_ZERO));
            if (s->records == nullptr) return false;
            s->capacity = 300;
        }
        return true;
    }

    // Carries out one table row. For a 2x2 square at the origin, (0,0) is row 27, "4", and opens a
    // pair; (1,0) is row 54, "0", and adds (0,0) to the right chain. In the next line (0,1) is row
    // 216, "2", and adds (0,0) to the left chain; (1,1) is row 432, "026", which adds (0,1) to the
    // left chain and (1,0) to the right one, then joins them at (1,1).
    void Pixel(const int32_t actions[8], int32_t x, int32_t y) {
        int32_t prevAction = -1;
        bool fourThenFive = false;
        ChainNode *outerSecond = nullptr;
        for (int k = 0; k < 8 && actions[k] != 7; ++k) {
            const int32_t a = actions[k];
            switch (a) {
            case 0: {
                if (prevAction == 5 && cur_) {
                    // After a new hole pair, the chain that was current before it has to continue
                    // on the right of the hole. It is moved behind the pair, which keeps the ring
                    // in left-to-right order. With no other chain in the ring, two steps back lead
                    // to cur_ itself and nothing is moved.
                    ChainNode *two = cur_->prev ? cur_->prev->prev : nullptr;
                    if (two && two != cur_) {
                        RingRemove(two);
                        RingInsertAfter(cur_, two);
                        cur_ = two;
                    }
                }
                // A second 0 in a row gives the left pixel to the chain before as well: at the
                // right end of a line one pixel thick, both sides pass through the same pixel.
                ChainNode *target = (prevAction == 0 && cur_) ? cur_->prev : cur_;
                if (target) Add(target, {x - 1, y});
                break;
            }
            case 1:
            case 2:
            case 3:
                if (cur_) {
                    // The step comes before the point, so each digit uses up one chain. Action 1
                    // adds the pixel above left, 2 the one above and 3 the one above right.
                    cur_ = cur_->next;
                    Add(cur_, {x + a - 2, y - 1});
                }
                break;
            case 4:
            case 5: {
                // The pair is made without points. The starting pixel is added to both chains
                // later, by the actions of its neighbours. An outer pair has its prepending chain
                // on the left, a hole pair on the right, so that both kinds are read in a
                // consistent way.
                ChainNode *first = NewNode(nextId_, a == 4 ? 1 : 0);
                ChainNode *second = NewNode(nextId_, a == 4 ? 0 : 1);
                ++nextId_;
                if (!first || !second) {
                    if (first) Release(first);
                    if (second) Release(second);
                    break;
                }
                if (a == 5 && prevAction == 4 && outerSecond) {
                    // The hole pair goes between the two chains of the outer pair.
                    RingInsertAfter(outerSecond->prev, first);
                    RingInsertAfter(first, second);
                    second->partner = first;
                    fourThenFive = true;
                    break;
                }
                // The ring is empty: the first node is linked to itself, so that the insertion
                // below finds valid neighbours.
                if (cur_ == nullptr) {
                    first->prev = first->next = first;
                    active_ = 1;
                    cur_ = first;
                } else {
                    RingInsertAfter(cur_, first);
                }
                RingInsertAfter(first, second);
                if (a == 4) {
                    // The side that holds the partner also marks the kind: left for an outer
                    // boundary, right for a hole. Join reads it back when the boundary closes.
                    first->partner = second;
                    outerSecond = second;
                } else {
                    second->partner = first;
                }
                cur_ = second;
                break;
            }
            case 6:
                Join(x, y);
                break;
            default:
                break;
            }
            prevAction = a;
        }
        // With a hole pair set between the chains of an outer pair, the outer right chain is the
        // last one at this pixel, so the next pixel has to go on from there.
        if (fourThenFive) cur_ = outerSecond;
    }

private:
    ChainNode *cur_ = nullptr;
    ChainNode *all_ = nullptr;
    ChainNode *spare_ = nullptr;   // released nodes, linked through allNext
    int32_t active_ = 0;
    int32_t nextId_ = 1;

    // A node released by a closed boundary is taken again, with its points'
    // block: a page makes and closes a pair of chains for almost every
    // component, and a block per chain would cost more than the tracing.
    ChainNode *NewNode(int32_t id, int32_t prepend) {
        ChainNode *n = spare_;
        if (n != nullptr) {
            spare_ = n->allNext;
            // The reset clears all fields, so the point block and its capacity are put aside and
            // set again; the point count starts at 0.
            QXPoint *pts = n->pts;
            const int32_t cap = n->cap;
            *n = ChainNode{};
            n->pts = pts;
            n->cap = cap;
        } else {
            n = static_cast<ChainNode *>(AllocateMemoryInternal(nullptr, sizeof(ChainNode), QXMEM_ZERO));
            if (n == nullptr) return nullptr;
        }
        if (n->pts == nullptr) {
            n->pts = static_cast<QXPoint *>(AllocateMemoryInternal(nullptr, 3 * sizeof(QXPoint), 0));
            if (n->pts == nullptr) {
                FreeMemoryInternal(n);
                return nullptr;
            }
            n->cap = 3;
        }
        n->id = id;
        n->prepend = prepend;
        n->allNext = all_;
        if (all_) all_->allPrev = n;
        all_ = n;
        return n;
    }

    // Takes a node off the live list and keeps it, with its points' block,
    // for NewNode.
    void Release(ChainNode *n) {
        (n->allPrev ? n->allPrev->allNext : all_) = n->allNext;
        if (n->allNext) n->allNext->allPrev = n->allPrev;
        n->allNext = spare_;
        spare_ = n;
    }

    // Points are always appended, even for a prepending chain, whose order is turned round only in
    // Close. That spares moving the points. The block grows by 25: 3, 28, 53 points.
    static void Add(ChainNode *n, QXPoint p) {
        if (n->pts == nullptr) return;   // a chain that could not grow has lost its points
        if (n->n == n->cap) {
            auto *g = static_cast<QXPoint *>(
                AllocateMemoryInternal(n->pts, static_cast<size_t>(n->cap + 25) * sizeof(QXPoint), 0));
            if (g == nullptr) {
                // After a failed growth the chain stays in the ring without points, so that the
                // order of the others still holds; Close counts nothing for it.
                FreeMemoryInternal(n->pts);
                n->pts = nullptr;
                n->n = n->cap = 0;
                return;
            }
            n->pts = g;
            n->cap += 25;
        }
        n->pts[n->n++] = p;
    }

    void RingInsertAfter(ChainNode *at, ChainNode *n) {
        n->prev = at;
        n->next = at->next;
        at->next->prev = n;
        at->next = n;
        ++active_;
    }

    // Leaves cur_ unchanged unless the ring becomes empty, so a caller that takes out the current
    // chain has to set cur_ itself. The cleared links show that a node is no longer in the ring.
    void RingRemove(ChainNode *n) {
        if (n->next == n) {
            cur_ = nullptr;
        } else {
            n->prev->next = n->next;
            n->next->prev = n->prev;
        }
        n->prev = n->next = nullptr;
        --active_;
    }

    // Joins the current chain and the one before it at (x, y). Both leave the ring, and the chain
    // to their left becomes current. Fewer than two chains leave nothing to join.
    void Join(int32_t x, int32_t y) {
        if (cur_ == nullptr || cur_->prev == cur_) return;
        ChainNode *later = cur_, *earlier = cur_->prev;
        ChainNode *before = earlier->prev;
        // Must be worked out before the removals: with two chains in the ring, the one before the
        // pair is the later chain itself, which is about to leave.
        const bool onlyTwo = before == later;
        RingRemove(later);
        RingRemove(earlier);
        cur_ = onlyTwo ? nullptr : before;
        if (active_ <= 0) cur_ = nullptr;
        // Both chains get the pixel, so that each ends at the shared point; Close then drops the
        // copy.
        Add(earlier, {x, y});
        Add(later, {x, y});
        // Equal ids mean the two ends of one boundary have met. The left chain holds a partner in
        // an outer boundary, the right one in a hole, which gives both the starting node and the
        // kind.
        if (earlier->id == later->id) {
            Close(earlier->partner ? earlier : later, earlier->partner != nullptr);
            return;
        }
        // Two different boundaries meet and become one. The chain without a partner is the tail of
        // its boundary, so the other boundary is hung on behind it.
        ChainNode *from, *to;
        if (earlier->partner == nullptr) {
            from = earlier;
            to = later;
        } else {
            from = later;
            to = earlier;
        }
        from->partner = to;
        ChainNode *end = to;
        // The guard bounds the walk should the partner links ever form a circle.
        for (int32_t guard = 0; end->partner && guard < 1 << 30; ++guard) end = end->partner;
        // The far end of the added boundary takes over the id, so the two ends still in the ring
        // match again. Chains between them keep old ids, which no longer count because they have
        // left the ring.
        end->id = from->id;
    }

    // Collects the points of the boundary that starts at `start`, makes its
    // record and releases the chain.
    void Close(ChainNode *start, bool isOuter) {
        int64_t total = 0;
        // The last point read from a chain is the first of the next one, and the last chain ends
        // where the first began, so each chain counts one point fewer. In the 2x2 square, two
        // chains of three points give four.
        for (ChainNode *n = start; n; n = n->partner) total += n->n > 0 ? n->n - 1 : 0;
        RecordSet &set = isOuter ? outer : holes;
        KTRegion rec{};
        rec.iKind = isOuter ? 1 : 0;
        bool ok = total <= INT32_MAX;
        if (ok && total > 0) {
            rec.piX = static_cast<int32_t *>(AllocateMemory(nullptr, static_cast<size_t>(total) * 4, 0));
            rec.piY = static_cast<int32_t *>(AllocateMemory(nullptr, static_cast<size_t>(total) * 4, 0));
            ok = rec.piX && rec.piY;
        }
        if (ok) {
            int32_t k = 0;
            for (ChainNode *n = start; n; n = n->partner) {
                // Leaves out the last point in reading order. The square's left chain holds (0,0),
                // (0,1), (1,1) and gives (1,1), (0,1); the right chain holds (0,0), (1,0), (1,1)
                // and gives (0,0), (1,0).
                for (int32_t i = 0; i + 1 < n->n; ++i) {
                    const QXPoint p = n->prepend ? n->pts[n->n - 1 - i] : n->pts[i];
                    rec.piX[k] = p.x;
                    rec.piY[k] = p.y;
                    ++k;
                }
            }
            rec.iPointNumber = k;
            if (k > 0) {
                rec.iLeft = rec.iRight = rec.piX[0];
                rec.iTop = rec.iBottom = rec.piY[0];
                for (int32_t i = 1; i < k; ++i) {
                    if (rec.piX[i] < rec.iLeft) rec.iLeft = rec.piX[i];
                    if (rec.piX[i] > rec.iRight) rec.iRight = rec.piX[i];
                    if (rec.piY[i] < rec.iTop) rec.iTop = rec.piY[i];
                    if (rec.piY[i] > rec.iBottom) rec.iBottom = rec.piY[i];
                }
            }
            rec.iWidth = k <= 1 ? 1 : rec.iRight - rec.iLeft + 1;
            rec.iHeight = k <= 1 ? 1 : rec.iBottom - rec.iTop + 1;
            if (set.count == set.capacity) {
                auto *g = static_cast<KTRegion *>(AllocateMemory(
                    set.records, static_cast<size_t>(set.capacity + 100) * sizeof(KTRegion), 0));
                if (g == nullptr) {
                    ok = false;
                } else {
                    set.records = g;
                    set.capacity += 100;
                }
            }
        }
        if (ok) {
            // The product is taken in 64 bits because two large sides can exceed an int32_t. Among
            // equal areas the first record stays the largest, as the comparison is strict.
            const int64_t area = int64_t{rec.iWidth} * rec.iHeight;
            if (area > set.largestArea) {
                set.largestArea = area;
                set.largest = set.count;
            }
            set.records[set.count++] = rec;
        } else {
            FreeMemory(rec.piX);
            FreeMemory(rec.piY);
        }
        ChainNode *n = start;
        while (n) {
            ChainNode *next = n->partner;
            // Chains merged by an earlier join have already left the ring and have no prev link;
            // only one that is still in it is taken out.
            if (n->prev) RingRemove(n);
            Release(n);
            n = next;
        }
    }
};

// Pixels x - 1, x, x + 1 of a ring row (one zero byte before and after the
// row's bytes) as three bits, x - 1 the highest.
inline int32_t Three(const uint8_t *row, int32_t x) {
    // The three bits never need more than two bytes, since the first lies at bit 7 of its byte at
    // the latest. For x = 0, first is 7, the pair is the border byte and byte 0, and a shift by 6
    // leaves the border bit, pixel 0 and pixel 1.
    const int32_t first = x + 7;   // bit of pixel x - 1, counting the border byte
    const int32_t i = first >> 3;
    const int32_t pair = row[i] << 8 | row[i + 1];
    return (pair >> (13 - (first & 7))) & 7;
}

// The pixels of byte b of a ring row whose left and right neighbours are
// set too, as a byte (first pixel in the top bit).
inline unsigned Inner(const uint8_t *row, int32_t b) {
    // Each shifted copy takes the missing bit from the adjoining byte. A byte 0xFF between two
    // zero bytes gives 0x7E, as its outer pixels each lack a neighbour.
    const unsigned c = row[1 + b];
    const unsigned left = (c >> 1) | (static_cast<unsigned>(row[b]) << 7);
    const unsigned right = (c << 1) | (static_cast<unsigned>(row[2 + b]) >> 7);
    return c & left & right & 0xFFu;
}

// The tracer masks such pixels out before the table lookup. If row 511 were ever given an action,
// it would not be carried out.
static_assert(kActions[511][0] == 7, "a pixel inside the ink acts on no chain");

}  // namespace

// The image has eight pixels to a byte, the leftmost in the top bit, and rows follow one another
// without a gap. Whole bytes are traced, so set padding bits count as ink. The early returns leave
// the outputs unwritten, so the caller has to initialise them to recognise a failure.
void KTRegionsBuild(const uint8_t *image, int32_t widthBytes, int32_t height, KTRegion **outer,
                    int32_t *outerCount, int32_t *outerLargest, KTRegion **holes, int32_t *holeCount,
                    int32_t *holeLargest) {
    if (widthBytes < 0 || height < 0 || (image == nullptr && widthBytes > 0 && height > 0)) return;
    Tracer t;
    if (!t.Init()) {
        FreeMemory(t.outer.records);
        FreeMemory(t.holes.records);
        return;
    }
    // One border byte on each side. The copying below writes only between them, so the tracing
    // depends on the block starting out as zeros, both for the borders and for ring row 0, which
    // stands above the first image row.
    const size_t ringWidth = static_cast<size_t>(widthBytes) + 2;
    QXBlock ringBlock(qxMulSize(ringWidth, 3));
    uint8_t *ring = ringBlock.get();
    if (ring == nullptr) {
        FreeMemory(t.outer.records);
        FreeMemory(t.holes.records);
        return;
    }
    // Image row r lies at ring index r + 1. Three rows are enough, because a row is overwritten
    // only once the row below it has been traced: image row 3 goes to index 4 and replaces image
    // row 0.
    auto ringRow = [&](int32_t i) { return ring + static_cast<size_t>(i % 3) * ringWidth; };
    auto put = [&](int32_t imageRow, int32_t ringIndex) {
        memcpy(ringRow(ringIndex) + 1, image + static_cast<size_t>(imageRow) * static_cast<size_t>(widthBytes),
               static_cast<size_t>(widthBytes));
    };
    const int32_t(*table)[8] = KTRegionActionTable();
    auto traceRow = [&](int32_t r) {
        if (widthBytes == 0) return;
        const uint8_t *above = ringRow(r), *mid = ringRow(r + 1), *below = ringRow(r + 2);
        for (int32_t b = 0; b < widthBytes; ++b) {
            // Bytes without ink in the middle row start nothing: passed over,
            // eight at a time where they can be.
            for (uint64_t word = 0; b + 8 <= widthBytes; b += 8) {
                // Copied rather than read through a cast pointer, because the address is seldom
                // aligned for a 64-bit read.
                memcpy(&word, mid + 1 + b, sizeof word);
                if (word != 0) break;
            }
            while (b < widthBytes && mid[1 + b] == 0) ++b;
            if (b >= widthBytes) break;
            // The set pixels of the byte, left to right, but those whose eight
            // neighbours are all set: such a pixel starts, continues and
            // joins no chain (its table row holds only 7).
            const unsigned inner = Inner(above, b) & Inner(mid, b) & Inner(below, b);
            // Takes the set bits from the top down, which is left to right: 0x28 gives k = 2 and
            // then 4. The chains depend on this order.
            for (unsigned v = mid[1 + b] & ~inner; v != 0;) {
                const int32_t k = std::countl_zero(static_cast<uint8_t>(v));
                v &= ~(0x80u >> k);
                const int32_t x = b * 8 + k;
                // Pixels x - 1 .. x + 1 of the three rows; the ring rows' zero
                // border bytes stand for the pixels outside.
                const int32_t pattern = Three(above, x) << 6 | Three(mid, x) << 3 | Three(below, x);
                t.Pixel(table[pattern], x, r);
            }
        }
    };
    if (height > 0 && widthBytes > 0) {
        put(0, 1);
        for (int32_t r = 0; r + 1 < height; ++r) {
            put(r + 1, r + 2);
            traceRow(r);
        }
        // The slot still holds an older image row; it is cleared to stand for the row below the
        // image, so that open boundaries close at the bottom edge.
        memset(ringRow(height + 1), 0, ringWidth);
        traceRow(height - 1);
    }
    // The arrays pass to the caller, who frees them with KTRegionsFree. An array nobody asked for
    // is freed here, since the tracer's destructor does not do it.
    if (outer) *outer = t.outer.records; else KTRegionsFree(t.outer.records, t.outer.count);
    if (outerCount) *outerCount = t.outer.count;
    if (outerLargest) *outerLargest = t.outer.largest;
    if (holes) *holes = t.holes.records; else KTRegionsFree(t.holes.records, t.holes.count);
    if (holeCount) *holeCount = t.holes.count;
    if (holeLargest) *holeLargest = t.holes.largest;
}

// The count has to be the one delivered with the array, because each record owns its two
// coordinate blocks.
void KTRegionsFree(KTRegion *regions, int32_t count) {
    if (regions == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        FreeMemory(regions[i].piX);
        FreeMemory(regions[i].piY);
    }
    FreeMemory(regions);
}

/* ---- Contour records ---------------------------------------------------------------------- */

namespace {

bool FillOutline(KTOutline *o, const KTRegion &r) {
    o->left = r.iLeft;
    o->right = r.iRight;
    o->top = r.iTop;
    o->bottom = r.iBottom;
    o->count = 0;
    const int32_t n = r.iPointNumber > 0 ? r.iPointNumber : 0;
    // At least one point is allocated, so a null result means lack of memory and not an outline
    // without points. The count is set only after the points are in place.
    o->points = static_cast<QXPoint *>(AllocateMemory(nullptr, static_cast<size_t>(n ? n : 1) * sizeof(QXPoint), 0));
    if (o->points == nullptr) return false;
    for (int32_t i = 0; i < n; ++i) o->points[i] = QXPoint{r.piX[i], r.piY[i]};
    o->count = static_cast<uint32_t>(n);
    return true;
}

// Compares boxes only, edges included. A hole within the box of several regions belongs to each of
// them: the hole of an O drawn inside a frame goes to the frame as well as to the O.
bool Inside(const KTRegion &h, const KTOutline &o) {
    return h.iLeft >= o.left && h.iRight <= o.right && h.iTop >= o.top && h.iBottom <= o.bottom;
}

}  // namespace

// The limits are compared with right minus left and bottom minus top, one less than the size in
// pixels: maxW = 10 still admits a box 11 pixels wide. Regions above a limit are left out, and no
// contour at all is a success with a null array.
int32_t KTContourBuild(int32_t slot, KTContour **out, int32_t *count, const KTRegion *outer, int32_t nOuter,
                       int32_t maxW, int32_t maxH, const KTRegion *holes, int32_t nHoles, int32_t maxHoleW,
                       int32_t maxHoleH) {
    if (out == nullptr || count == nullptr) return KT_PARAERROR;
    if (nOuter < 1 || outer == nullptr) return KT_PARAERROR;
    if (nHoles < 0 || (nHoles > 0 && holes == nullptr)) return KT_PARAERROR;
    KTScope scope(slot, KT_OWN_KEY());
    auto *outerIdx = static_cast<int32_t *>(scope.alloc(int64_t{nOuter} * 4));
    auto *holeIdx = static_cast<int32_t *>(scope.alloc(int64_t{nHoles > 0 ? nHoles : 1} * 4));
    if (outerIdx == nullptr || holeIdx == nullptr) return KT_LOWMEMORY;
    int32_t nSel = 0, nHoleSel = 0;
    for (int32_t i = 0; i < nOuter; ++i)
        if (outer[i].iRight - outer[i].iLeft <= maxW && outer[i].iBottom - outer[i].iTop <= maxH) outerIdx[nSel++] = i;
    if (nSel == 0) {
        *out = nullptr;
        *count = 0;
        return KT_SUCCESS;
    }
    for (int32_t i = 0; i < nHoles; ++i)
        if (holes[i].iRight - holes[i].iLeft <= maxHoleW && holes[i].iBottom - holes[i].iTop <= maxHoleH)
            holeIdx[nHoleSel++] = i;
    auto *contours = static_cast<KTContour *>(AllocateMemory(nullptr, sizeof(KTContour) * static_cast<size_t>(nSel),
                                                             KT_ZERO));
    // From here on the caller owns the array even when KT_LOWMEMORY is returned, and has to
    // release it with KTContoursFree. The array is zeroed, so entries not yet reached have no
    // outline and no holes.
    if (contours == nullptr) return KT_LOWMEMORY;
    *out = contours;
    *count = nSel;
    for (int32_t c = 0; c < nSel; ++c) {
        contours[c].outline = static_cast<KTOutline *>(AllocateMemory(nullptr, sizeof(KTOutline), KT_ZERO));
        if (contours[c].outline == nullptr || !FillOutline(contours[c].outline, outer[outerIdx[c]]))
            return KT_LOWMEMORY;
    }
    // The holes of each box, the first KT_CONTOUR_HOLES of them in hole
    // order. The holes are put into square cells by their top left corner,
    // so that a box looks only at the cells it covers: a dithered photo
    // makes tens of thousands of boxes and holes.
    if (nHoleSel == 0) return KT_SUCCESS;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (int32_t h = 0; h < nHoleSel; ++h) {
        const KTRegion &r = holes[holeIdx[h]];
        minX = std::min<int64_t>(minX, r.iLeft), maxX = std::max<int64_t>(maxX, r.iLeft);
        minY = std::min<int64_t>(minY, r.iTop), maxY = std::max<int64_t>(maxY, r.iTop);
    }
    // The cell side doubles until the grid is in proportion to the number of holes. Ten holes
    // spread over 1000 by 1000 allow 84 cells: side 32 gives 32 x 32, side 64 gives 16 x 16, and
    // side 128 gives 8 x 8 = 64, which is taken. The loop ends at the latest with a single cell.
    int64_t cell = 32, gx = 0, gy = 0;
    for (;; cell *= 2) {
        gx = (maxX - minX) / cell + 1, gy = (maxY - minY) / cell + 1;
        if (gx * gy <= 2 * int64_t{nHoleSel} + 64) break;
    }
    const int64_t nCells = gx * gy;
    // One entry more than there are cells, so the end of the last cell can be read like any other.
    // The counting relies on zeros at the start.
    auto *cellStart = static_cast<int32_t *>(scope.alloc((nCells + 1) * 4));
    auto *next = static_cast<int32_t *>(scope.alloc(nCells * 4));
    auto *byCell = static_cast<int32_t *>(scope.alloc(int64_t{nHoleSel} * 4));
    auto *found = static_cast<int32_t *>(scope.alloc(int64_t{nHoleSel} * 4));
    if (cellStart == nullptr || next == nullptr || byCell == nullptr || found == nullptr) return KT_LOWMEMORY;
    auto cellOf = [&](int32_t h) {
        const KTRegion &r = holes[holeIdx[h]];
        return (r.iTop - minY) / cell * gx + (r.iLeft - minX) / cell;
    };
    // Counting sort by cell; within a cell the holes keep their order.
    for (int32_t h = 0; h < nHoleSel; ++h) ++cellStart[cellOf(h) + 1];
    // Turns counts into start positions: 2, 0 and 3 holes give 0, 2, 2, 5. next is a copy that
    // moves on as cells are filled, while cellStart keeps the bounds for the search.
    for (int64_t i = 0; i < nCells; ++i) cellStart[i + 1] += cellStart[i], next[i] = cellStart[i];
    for (int32_t h = 0; h < nHoleSel; ++h) byCell[next[cellOf(h)]++] = h;
    for (int32_t c = 0; c < nSel; ++c) {
        KTContour &ct = contours[c];
        const KTOutline &o = *ct.outline;
        // A box that misses the range of the corners cannot contain a hole. The test also keeps
        // the cell range below from being reversed by the clamping.
        if (o.right < minX || o.left > maxX || o.bottom < minY || o.top > maxY) continue;
        // A hole inside the box has its top left corner there too, so these cells are enough. The
        // outer cells may reach past the box, which is why each candidate is still tested.
        const int64_t cx0 = (std::max<int64_t>(o.left, minX) - minX) / cell, cx1 = (std::min<int64_t>(o.right, maxX) - minX) / cell;
        const int64_t cy0 = (std::max<int64_t>(o.top, minY) - minY) / cell, cy1 = (std::min<int64_t>(o.bottom, maxY) - minY) / cell;
        int32_t n = 0;
        for (int64_t cy = cy0; cy <= cy1; ++cy)
            for (int64_t cx = cx0; cx <= cx1; ++cx)
                for (int32_t i = cellStart[cy * gx + cx]; i < cellStart[cy * gx + cx + 1]; ++i)
                    if (Inside(holes[holeIdx[byCell[i]]], o)) found[n++] = byCell[i];
        if (n == 0) continue;
        const int32_t keep = std::min<int32_t>(n, KT_CONTOUR_HOLES);
        // The candidates come in cell order, so the lowest indices are brought to the front: 7, 2,
        // 5 with keep = 2 starts with 2, 5.
        std::partial_sort(found, found + keep, found + n);
        auto *block = static_cast<KTOutline *>(AllocateMemory(nullptr, sizeof(KTOutline) * static_cast<size_t>(keep), KT_ZERO));
        if (block == nullptr) return KT_LOWMEMORY;
        ct.holeCount = static_cast<uint32_t>(keep);
        // All pointers are set before the first outline is filled, so holeCount and the pointers
        // agree if a later allocation fails; holesFilled tells how many outlines were completed.
        for (int32_t k = 0; k < keep; ++k) ct.holes[k] = &block[k];
        for (int32_t k = 0; k < keep; ++k) {
            if (!FillOutline(ct.holes[k], holes[holeIdx[found[k]]])) return KT_LOWMEMORY;
            ++ct.holesFilled;
        }
    }
    return KT_SUCCESS;
}

// Also takes a partly built array. The caller's pointer is cleared, so a second call does nothing.
void KTContoursFree(KTContour **contours, int32_t count) {
    if (contours == nullptr || *contours == nullptr) return;
    KTContour *c = *contours;
    for (int32_t i = 0; i < count; ++i) {
        if (c[i].outline) {
            FreeMemory(c[i].outline->points);
            FreeMemory(c[i].outline);
        }
        // The points go first, because the outlines that name them lie in the block released next.
        for (uint32_t k = 0; k < c[i].holeCount && k < KT_CONTOUR_HOLES; ++k)
            if (c[i].holes[k]) FreeMemory(c[i].holes[k]->points);
        if (c[i].holeCount > 0) FreeMemory(c[i].holes[0]);   // one block holds all hole outlines
    }
    FreeMemory(c);
    *contours = nullptr;
}

/* ---- Histograms --------------------------------------------------------------------------- */

int32_t KTImageHistograms(const KTImage *image, uint32_t *h0, int32_t cap0, uint32_t *h1, int32_t cap1,
                          uint32_t *h2, int32_t cap2) {
    // Counts are added to what the arrays hold, so the caller clears them first, or leaves them to
    // sum several images. Capacities are in counters, not bytes.
    if (image == nullptr || image->data == nullptr || image->width < 0 || image->height < 0) return KT_PARAERROR;
    if ((h0 && cap0 < 256) || (h1 && cap1 < 256) || (h2 && cap2 < 256)) return KT_BUFFERTOOSMALL;
    // Pixels are read as one run of width times height, so the rows must follow one another
    // without padding.
    const int64_t n = int64_t{image->width} * image->height;
    const uint8_t *p = image->data;
    if (image->bpp == 8) {
        if (h0 == nullptr) return KT_PARAERROR;
        for (int64_t i = 0; i < n; ++i) ++h0[p[i]];
    } else if (image->bpp == 24) {
        // One of the first two histograms is required. The third is counted only along with h0;
        // with h1 alone it stays unchanged.
        if (h0 == nullptr && h1 == nullptr) return KT_PARAERROR;
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t *q = p + 3 * i;
            if (h0 && h1) {
                ++h0[q[0]];
                ++h1[q[1]];
                if (h2) ++h2[q[2]];
            } else if (h0) {
                ++h0[q[0]];
                if (h2) ++h2[q[2]];
            } else {
                ++h1[q[1]];
            }
        }
    }
    // A depth other than 8 or 24 also ends here, with success and nothing counted.
    return KT_SUCCESS;
}
