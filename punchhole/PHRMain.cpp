/*
 * PHRMain.cpp - the three punch-hole cores.
 *
 * PHRRemovalMain finds the punch holes in the 150-pixel frame of a 200-dpi
 * copy of the page and paints them over in a full-resolution copy;
 * PHRDetectionMain runs the same search and returns the holes as boxes in
 * input pixels in a PunchHoleInfo record; PHRRepairMain paints the boxes of
 * such a record. The search (PHRSearch) prepares the working images: the
 * resampled page and its gray image, the background, chroma and bridged
 * background masks, the Sobel edge mask closed inside the frame, the
 * filtered contours of the frame and the circle templates, and then calls
 * hole detection.
 */
#include <algorithm>
#include <cstring>

#include "core/QXBlock.h"
#include "punchhole/PHRLib.h"

// Turns punch holes found on a 200-dpi working copy into boxes in input pixels, then paints them
// or hands them out. Removal and detection share one path: PHRSearch fills a HoleLists in working
// pixels, and a BackMap converts each box exactly once, adding a margin. Removal then paints into
// a copy of the page, while detection moves the boxes into arrays owned by the caller. Repair runs
// neither search nor mapping: it takes boxes already in input pixels and, once it has painted,
// empties the record, so a record serves one successful repair. Working memory is held by scoped
// blocks, so early returns release it.
static constexpr const char kLogSource[] = "PHRMain";

namespace {

// 67,108,864 pixels, for instance 8192 x 8192. The limit also keeps the pixel count W * H well
// inside int32_t range.
constexpr size_t kMaxWorkingPixels = size_t{1} << 26;
// The least resolution searched, as the crop and edge steps take it: below
// it the 200-dpi copy enlarges the page more than four times a side, and a
// hole of a few millimetres spans only a handful of source pixels.
constexpr uint16_t kMinResolution = 50;

// Returns 0 for a mode that is not supported; the entry points turn that into ERR_BADVALUE before
// they read a pixel.
int32_t BytesPerPixel(uint8_t mode) {
    switch (mode) {
    case 2: return 1;
    case 4: return 3;
    case 8:
    case 16: return 4;
    default: return 0;
    }
}

void LogInputs(const char *title, int32_t width, int32_t height, uint16_t resolution, uint8_t colorMode, uint8_t r,
               uint8_t g, uint8_t b, int32_t level) {
    // The title goes through %s because PHLOG joins its format to a string literal and so cannot
    // take a pointer there.
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s", kLogSource, __LINE__, title);
    PHLOG(QXLOG_L1, "ImageWidth = %d\n", width);
    PHLOG(QXLOG_L1, "ImageHeight = %d\n", height);
    PHLOG(QXLOG_L1, "Resolution = %d\n", resolution);
    PHLOG(QXLOG_L1, "SrcColorMode = %d\n", colorMode);
    PHLOG(QXLOG_L1, "BGColorR = %d\n", r);
    PHLOG(QXLOG_L1, "BGColorG = %d\n", g);
    PHLOG(QXLOG_L1, "BGColorB = %d\n", b);
    PHLOG(QXLOG_L1, "SensitiveLevel = %d\n", level);
}

// Holes found by the search, in working-image pixels.
struct HoleLists {
    // The counts start at 0 and are set only by PHRDetectHoles, so a search that ends early with 0
    // leaves valid, empty lists. Each list has a fixed room of 384 records: 7680 bytes for a
    // single list, 13824 for the doubles.
    QXBlock circles, squares, ellipses, doubles;
    int32_t circleCount = 0, squareCount = 0, ellipseCount = 0, doubleCount = 0;
    bool allocate() {
        const size_t single = PHR_LIST_CAPACITY * sizeof(PHRHole), pair = PHR_LIST_CAPACITY * sizeof(PHRDoubleHole);
        return circles.take(single) && squares.take(single) && ellipses.take(single) && doubles.take(pair);
    }
    PHRHole *c() const { return circles.get<PHRHole>(); }
    PHRHole *s() const { return squares.get<PHRHole>(); }
    PHRHole *e() const { return ellipses.get<PHRHole>(); }
    PHRDoubleHole *d() const { return doubles.get<PHRDoubleHole>(); }
};

// Owner of a contour set for the length of a call.
struct ContourSet {
    // Value-initialised, so the destructor meets a zeroed set and not random pointers if the
    // search returns before the set is filled.
    SketchContour set{};
    ~ContourSet() { scFreeContours(&set); }
};

struct SearchInput {
    const uint8_t *src;
    int32_t width, height;
    uint16_t resolution;
    uint8_t mode, r, g, b;
    // Stored as the caller gave it; PHRSearch limits it to 0..100 just before detection.
    int32_t level;
};

// Working size of the page at 200 dpi; ERR_BADVALUE when it cannot be
// worked on.
int32_t WorkingSize(const SearchInput &in, int32_t *W, int32_t *H) {
    // The resolution test also keeps the divisions below from dividing by zero.
    if (in.resolution < kMinResolution || in.width < 1 || in.height < 1) return ERR_BADVALUE;
    // Computed in 64 bits and rounded down: 2550 x 3300 pixels at 300 dpi become 1700 x 2200. A
    // very small page at a high resolution can come out as 0, which is still a success here;
    // PHRSearch deals with it.
    const uint64_t w = static_cast<uint64_t>(in.width) * 200 / in.resolution;
    const uint64_t h = static_cast<uint64_t>(in.height) * 200 / in.resolution;
    // Both sides are checked first, so the product of two values below 2^31 cannot overflow 64
    // bits.
    if (w > INT32_MAX || h > INT32_MAX || w * h > kMaxWorkingPixels) return ERR_BADVALUE;
    *W = static_cast<int32_t>(w);
    *H = static_cast<int32_t>(h);
    return 0;
}

uint8_t GrayBackground(const SearchInput &in) { return qxGray3(in.r, in.g, in.b); }


// Steps shared by removal and detection: from the input page to the hole
// lists of the 200-dpi page. A working page below 3 x 3 pixels has no frame
// to search and gives empty lists.
int32_t PHRSearch(const SearchInput &in, HoleLists &holes) {
    int32_t W = 0, H = 0;
    if (int32_t r = WorkingSize(in, &W, &H)) {
        PHLOG(QXLOG_L1, "Error! Bad value of resolution or image size.\n");
        return r;
    }
    const uint8_t g = GrayBackground(in);
    // The frame bounds stay within the preconditions of the band morphology
    // on pages under 300 pixels at 200 dpi.
    const int32_t top = std::min(PHR_FRAME, H), bottom = std::max(H - PHR_FRAME, -1);
    // A working width of 1700 gives 150 and 1550. A width of 100 gives 100 and -1, so the left
    // band covers the whole page and the right bound stays at -1 instead of falling to -50.
    const int32_t left = std::min(PHR_FRAME, W), right = std::max(W - PHR_FRAME, -1);
    const PHRFrame frame{in.b == (in.r == in.g ? 1 : 0) ? 1 : 0, top, bottom, left, right};
    PHLOG(QXLOG_L1, "Preprocess start.\n");
    // Done before the small-page return below, so the list pointers are usable whenever the search
    // returns 0.
    if (!holes.allocate()) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
        return ERR_LOWMEMORY;
    }
    if (W < 3 || H < 3) return 0;
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    // Gray input is resampled to one byte per pixel and serves directly as the gray image. The
    // colour modes 4, 8 and 16 all become three-byte R,G,B and need a separate gray block.
    const bool colour = in.mode != 2;
    QXBlock background(n), chroma(n), bridged(n), edge(n), resampled(qxMulSize(n, colour ? 3 : 1)), grayBlock;
    if (!background.ok() || !chroma.ok() || !bridged.ok() || !edge.ok() || !resampled.ok() ||
        (colour && !grayBlock.take(n))) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
        return ERR_LOWMEMORY;
    }
    // Holds plain pointers into the blocks above. The mask steps write through them and detection
    // reads them later, so those blocks have to live until PHRDetectHoles returns.
    const PHRColorInfo ci{in.mode, g, in.r, in.g, in.b, chroma.get(), background.get(), bridged.get()};
    uint8_t *work = resampled.get();
    // work already points at a buffer, so the result is written there and nothing is allocated.
    if (int32_t r = ResampleImage(in.src, in.width, in.height, in.mode, W, H, colour ? 4 : 2, &work)) return r;
    PHRMarkBackground(work, W, H, in.mode, ci, frame);
    uint8_t *gray = work;
    if (colour) {
        gray = grayBlock.get();
        // Both branches have to leave the gray page in grayBlock, since PHREdgeMask reads it next.
        // The limit 71 is the one below which PHREdgeMask treats the background as dark, so the
        // two must change together.
        if (g < 71)
            Color3ToGray(work, W, H, &gray);
        else
            PHRMarkChroma(work, W, H, &gray, ci, frame);
    }
    if (int32_t r = PHREdgeMask(gray, W, H, g, edge.get())) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
        return r;
    }
    // Dilating first closes narrow gaps in the edge lines, and the erosion then takes the added
    // thickness off again. In the opposite order thin edges would vanish before they could be
    // joined. The null destination makes both calls work in place.
    DilateMaskEx(edge.get(), W, H, 1, 1, 1, nullptr, top, bottom, left, right);
    ErodeMaskEx(edge.get(), W, H, 1, 1, 1, nullptr, top, bottom, left, right);
    // Only a mid-gray background, 71 to 179 inclusive, gets the bridged mask and the second trace
    // that goes with it.
    const bool bridge = g >= 71 && g <= 179;
    if (bridge) PHRBridgeBackground(edge.get(), W, H, ci, frame);
    // The colour copy is no longer needed once gray has its own block. On a gray page, gray points
    // into resampled itself, so releasing it there would leave detection reading freed memory.
    if (colour) resampled.reset();
    PHLOG(QXLOG_L1, "Preprocess end\n");

    ContourSet contours;
    if (int64_t r = scInitContours(&contours.set, static_cast<int64_t>(n), 1024, 1024))
        return static_cast<int32_t>(r);
    // Keeps contours of 70 to 600 points whose width and height are 20 to 120 pixels, about 2.5 to
    // 15 mm at 200 dpi. The whole page is the range, and the rectangle inside the 150-pixel frame
    // is excluded. Both traces use the same contour set.
    auto trace = [&](uint8_t *m) {
        return scFindContoursEx(m, W, H, 0, &contours.set, 70, 600, 20, 120, 20, 120, 20, 120, 20, 120, 0, H, 0, W,
                                PHR_FRAME, H - PHR_FRAME, PHR_FRAME, W - PHR_FRAME);
    };
    // A full point buffer ends a trace early and keeps what it found; only a
    // failed allocation ends the call.
    if (trace(edge.get()) == ERR_LOWMEMORY) return ERR_LOWMEMORY;
    // The bridged mask is traced only if it was filled above; the short circuit keeps the
    // untouched block from being read.
    if (bridge && trace(bridged.get()) == ERR_LOWMEMORY) return ERR_LOWMEMORY;
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t type = pass == 0 ? SC_OUTER : SC_INNER;
        SCContour *array = pass == 0 ? contours.set.pOuter : contours.set.pInner;
        // A reference to the counter in the set, so the loop sees the count change as
        // scRemoveContour takes entries out.
        int64_t &count = pass == 0 ? contours.set.lOuterNum : contours.set.lInnerNum;
        // The index moves on only when a contour is kept. After a removal the same slot is looked
        // at again, because another contour may now be in it; advancing would skip that one.
        for (int64_t i = 0; i < count;) {
            const SCContour &c = array[i];
            // True when the bounding box reaches into the area inside the frame. With W = 1700 and
            // H = 2200, a box from x 100 to 160 and y 400 to 460 is dropped because 160 > 150,
            // while one ending at x = 150 is kept.
            const bool inner = c.lLeft < W - PHR_FRAME && c.lRight > PHR_FRAME && c.lTop < H - PHR_FRAME &&
                               c.lBottom > PHR_FRAME;
            // The type has to match the array being walked, since the index is a position within
            // that type's list.
            if (inner || PHRIsIrregularContour(&c))
                scRemoveContour(type, i, nullptr, &contours.set);
            else
                ++i;
        }
    }

    // Without candidates detection finds nothing: the templates are not needed.
    if (contours.set.lOuterNum == 0 && contours.set.lInnerNum == 0) {
        PHLOG(QXLOG_L1, "Hole detection end.\n");
        return 0;
    }
    PHLOG(QXLOG_L1, "Create buffer start.\n");
    // The templates point into these two buffers, so they must outlive the detection call. The
    // offsets are built for row width W and are valid only for images of that width.
    QXBlock offsets(qxMulSize(PHR_TEMPLATE_POINTS, sizeof(int32_t))), coords(qxMulSize(PHR_TEMPLATE_POINTS, sizeof(SCPoint)));
    QXBlock table(sizeof(PHRCircleTemplates));
    if (!offsets.ok() || !coords.ok() || !table.ok()) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
        return ERR_LOWMEMORY;
    }
    auto *templates = table.get<PHRCircleTemplates>();
    if (int32_t r = PHRBuildCircleTemplates(templates, W, offsets.get<int32_t>(), coords.get<SCPoint>())) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
        return r;
    }
    PHLOG(QXLOG_L1, "Create buffer end.\n");

    PHLOG(QXLOG_L1, "Hole detection start.\n");
    // A level outside the range is limited, not rejected: -5 becomes 0 and 150 becomes 100.
    const int32_t level = std::clamp(in.level, 0, 100);
    if (int32_t r = PHRDetectHoles(gray, edge.get(), W, H, g, level, PHR_FRAME, H - PHR_FRAME, PHR_FRAME,
                                   W - PHR_FRAME, &contours.set, templates, holes.c(), &holes.circleCount, holes.s(),
                                   &holes.squareCount, holes.d(), &holes.doubleCount, holes.e(),
                                   &holes.ellipseCount, ci, frame)) {
        PHLOG(QXLOG_L1, "Error! Hole detection memory no enough.\n");
        return r;
    }
    if (holes.squareCount > 0) PHLOG(QXLOG_L1, "Detected %d SquareHole.\n", holes.squareCount);
    if (holes.circleCount > 0) PHLOG(QXLOG_L1, "Detected %d CircleHole.\n", holes.circleCount);
    if (holes.ellipseCount > 0) PHLOG(QXLOG_L1, "Detected %d EllipseHole.\n", holes.ellipseCount);
    if (holes.doubleCount > 0) PHLOG(QXLOG_L1, "Detected %d DoublePunchHole.\n", holes.doubleCount);
    PHLOG(QXLOG_L1, "Hole detection end.\n");
    return 0;
}

// Mapping from working pixels back to input pixels with the repair margin.
struct BackMap {
    // scale is input pixels per working pixel in 1/1024 steps; margin is in input pixels.
    int64_t scale, margin;
    // The low edge moves out by the margin, as the high edge does in hi. At 300 dpi on a light
    // background, scale is 1536 and margin 14, so lo(100) = 150 - 14 = 136 and hi(140) = 210 + 14
    // = 224. Nothing is clipped to the page here: lo(0) is -14.
    int32_t lo(int32_t c) const { return clamp32(((c * scale) >> 10) - margin); }
    int32_t hi(int32_t c) const { return clamp32(((c * scale) >> 10) + margin); }
    // Limits the 64-bit value before it is narrowed, so an extreme coordinate saturates and does
    // not wrap.
    static int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
};

BackMap BackMapFor(uint16_t resolution, uint8_t g) {
    // Margin in millimetres: 0.5 on a dark background, 1.2 otherwise.
    const double k = g < 71 ? 0.5 : 1.2;
    // 25.4 mm to the inch, rounded down, with at least 3 pixels. At 300 dpi, 1.2 mm gives 14.17,
    // so 14; at 50 dpi it gives 2, which is raised to 3.
    const int64_t m = std::max<int64_t>(static_cast<int64_t>(resolution * k / 25.4), 3);
    return BackMap{static_cast<int64_t>(resolution) * 1024 / 200, m};
}

// Expects four consecutive int32_t values in the order x0, y0, x1, y1. Callers pass the address of
// lX0 or lX0b, so the field order of PHRHole and PHRDoubleHole must not change. Calling it twice
// on one box would scale and widen it twice.
void MapHole(const BackMap &bm, int32_t *box) {
    box[0] = bm.lo(box[0]);
    box[1] = bm.lo(box[1]);
    box[2] = bm.hi(box[2]);
    box[3] = bm.hi(box[3]);
}

// Needs width and height of at least 1, as they are cast to size_t unchecked; PHRSearch or the
// caller's own test has seen to that. A buffer supplied by the caller must hold width * height *
// bpp bytes.
int32_t CopyToOutput(const uint8_t *src, int32_t width, int32_t height, int32_t bpp, uint8_t **dst) {
    auto size = qxMulSize(static_cast<size_t>(width), static_cast<size_t>(height), static_cast<size_t>(bpp));
    // An empty result means the product overflowed; it is reported as low memory, like a size
    // above the block limit.
    if (!size || *size > QX_MAX_BLOCK) return ERR_LOWMEMORY;
    if (*dst == nullptr) {
        *dst = static_cast<uint8_t *>(AllocateMemory(nullptr, *size, 0));
        if (*dst == nullptr) {
            PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
            return ERR_LOWMEMORY;
        }
    }
    // When source and destination are the same buffer the page is repaired in place and no copy is
    // needed.
    if (*dst != src) std::memmove(*dst, src, *size);
    return 0;
}

}  // namespace

int32_t PHRRemovalMain(const uint8_t *src, int32_t width, int32_t height, uint16_t resolution, uint8_t colorMode,
                       uint8_t bgR, uint8_t bgG, uint8_t bgB, int32_t sensitiveLevel, uint8_t **dst) {
    LogInputs("Punch Hole Removel start.\n", width, height, resolution, colorMode, bgR, bgG, bgB, sensitiveLevel);
    const int32_t bpp = BytesPerPixel(colorMode);
    if (bpp == 0) {
        PHLOG(QXLOG_L1, "Error! Bad value of source image color mode.\n");
        return ERR_BADVALUE;
    }
    if (src == nullptr || dst == nullptr) return ERR_BADVALUE;
    const SearchInput in{src, width, height, resolution, colorMode, bgR, bgG, bgB, sensitiveLevel};
    HoleLists holes;
    int32_t result = PHRSearch(in, holes);
    // The output is allocated and written only after a successful search, so a failed one leaves
    // *dst as it was. A page without holes still gets its full copy.
    if (result == 0) {
        PHLOG(QXLOG_L1, "Hole repair start.\n");
        result = CopyToOutput(src, width, height, bpp, dst);
    }
    if (result == 0) {
        const uint8_t g = GrayBackground(in);
        const BackMap bm = BackMapFor(resolution, g);
        // The lists are converted in place; from here on they hold input pixels, which is what
        // PHRRepairHoles needs to paint at full resolution.
        for (int32_t i = 0; i < holes.circleCount; ++i) MapHole(bm, &holes.c()[i].lX0);
        for (int32_t i = 0; i < holes.squareCount; ++i) MapHole(bm, &holes.s()[i].lX0);
        for (int32_t i = 0; i < holes.ellipseCount; ++i) MapHole(bm, &holes.e()[i].lX0);
        for (int32_t i = 0; i < holes.doubleCount; ++i) {
            MapHole(bm, &holes.d()[i].lX0);
            MapHole(bm, &holes.d()[i].lX0b);
        }
        PHRRepairHoles(*dst, width, height, resolution, colorMode, g, holes.c(), holes.circleCount, holes.s(),
                       holes.squareCount, holes.d(), holes.doubleCount, holes.e(), holes.ellipseCount);
        PHLOG(QXLOG_L1, "Hole repair end.\n");
    }
    PHLOG(QXLOG_L1, "Punch Hole Removal End.\n");
    return result;
}

int32_t PHRDetectionMain(const uint8_t *src, int32_t width, int32_t height, uint16_t resolution, uint8_t colorMode,
                         uint8_t bgR, uint8_t bgG, uint8_t bgB, int32_t sensitiveLevel, PunchHoleInfo *holeInfo) {
    LogInputs("Punch Hole Detection start.\n", width, height, resolution, colorMode, bgR, bgG, bgB, sensitiveLevel);
    if (BytesPerPixel(colorMode) == 0) {
        PHLOG(QXLOG_L1, "Error! Bad value of source image color mode.\n");
        return ERR_BADVALUE;
    }
    if (src == nullptr || holeInfo == nullptr) return ERR_BADVALUE;
    const SearchInput in{src, width, height, resolution, colorMode, bgR, bgG, bgB, sensitiveLevel};
    HoleLists holes;
    int32_t result = PHRSearch(in, holes);
    if (result == 0) {
        PHLOG(QXLOG_L1, "Hole repair change start.\n");
        const BackMap bm = BackMapFor(resolution, GrayBackground(in));
        // Reached only after a successful search; before that the record is untouched. Pointers it
        // held on entry are overwritten without being freed. If the allocation below fails, it
        // stays zeroed, and PHRRepairMain would answer it with ERR_NODATA.
        std::memset(holeInfo, 0, sizeof *holeInfo);
        const size_t single = PHR_LIST_CAPACITY * sizeof(PunchHoleBox);
        const size_t pair = PHR_LIST_CAPACITY * sizeof(PunchHoleDoubleBox);
        // All four arrays get full capacity even when a count is 0, because PHRRepairMain rejects
        // a record with any null pointer. They are kCaller blocks since they leave this function
        // through release().
        QXBlock sq(single, QXBlock::kCaller), ci(single, QXBlock::kCaller), el(single, QXBlock::kCaller),
            db(pair, QXBlock::kCaller);
        if (!sq.ok() || !ci.ok() || !el.ok() || !db.ok()) {
            PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
            result = ERR_LOWMEMORY;
        } else {
            // Maps a local copy of each box, so the search lists keep their working coordinates.
            // The score is not passed on.
            auto put = [&](const PHRHole *list, int32_t n, PunchHoleBox *out) {
                for (int32_t i = 0; i < n; ++i) {
                    int32_t b[4] = {list[i].lX0, list[i].lY0, list[i].lX1, list[i].lY1};
                    MapHole(bm, b);
                    out[i] = PunchHoleBox{b[0], b[1], b[2], b[3]};
                }
            };
            put(holes.s(), holes.squareCount, sq.get<PunchHoleBox>());
            put(holes.c(), holes.circleCount, ci.get<PunchHoleBox>());
            put(holes.e(), holes.ellipseCount, el.get<PunchHoleBox>());
            for (int32_t i = 0; i < holes.doubleCount; ++i) {
                PHRDoubleHole h = holes.d()[i];
                MapHole(bm, &h.lX0);
                MapHole(bm, &h.lX0b);
                db.get<PunchHoleDoubleBox>()[i] =
                    PunchHoleDoubleBox{{h.lX0, h.lY0, h.lX1, h.lY1}, {h.lX0b, h.lY0b, h.lX1b, h.lY1b}};
            }
            // Ownership moves only once all four blocks exist; on a partial failure the blocks
            // still own their memory and the record gets no pointers.
            holeInfo->pSquareHoles = static_cast<PunchHoleBox *>(sq.release());
            holeInfo->pCircleHoles = static_cast<PunchHoleBox *>(ci.release());
            holeInfo->pEllipseHoles = static_cast<PunchHoleBox *>(el.release());
            holeInfo->pDoubleHoles = static_cast<PunchHoleDoubleBox *>(db.release());
            holeInfo->SquareNum = holes.squareCount;
            holeInfo->CircleNum = holes.circleCount;
            holeInfo->EllipseNum = holes.ellipseCount;
            holeInfo->DoubleNum = holes.doubleCount;
            PHLOG(QXLOG_L1, "Hole repair change end.\n");
        }
    }
    PHLOG(QXLOG_L1, "Punch Hole Detection End.\n");
    return result;
}

int32_t PHRRepairMain(const uint8_t *src, int32_t width, int32_t height, uint16_t resolution, uint8_t colorMode,
                      uint8_t bgR, uint8_t bgG, uint8_t bgB, int32_t sensitiveLevel, PunchHoleInfo *holeInfo,
                      uint8_t **dst) {
    LogInputs("Punch Hole Detection start.\n", width, height, resolution, colorMode, bgR, bgG, bgB, sensitiveLevel);
    // Tested before everything else, so a missing array gives ERR_NODATA even if the colour mode
    // or image is bad too. These early error returns, and a failed copy below, leave the arrays
    // with the caller.
    if (holeInfo == nullptr || holeInfo->pSquareHoles == nullptr || holeInfo->pCircleHoles == nullptr ||
        holeInfo->pEllipseHoles == nullptr || holeInfo->pDoubleHoles == nullptr) {
        PHLOG(QXLOG_L1, "Error! Box Buffer is NULL.\n");
        return ERR_NODATA;
    }
    const int32_t bpp = BytesPerPixel(colorMode);
    if (bpp == 0) {
        PHLOG(QXLOG_L1, "Error! Bad value of source image color mode.\n");
        return ERR_BADVALUE;
    }
    // Any resolution but 0 will do, as the search with its lower limit of 50 is not run here.
    if (src == nullptr || dst == nullptr || width < 1 || height < 1 || resolution == 0) return ERR_BADVALUE;
    const uint8_t g = qxGray3(bgR, bgG, bgB);
    if (int32_t r = CopyToOutput(src, width, height, bpp, dst)) return r;
    // Internal lists sized to the counts; a negative count is none.
    const int32_t nSq = std::max(holeInfo->SquareNum, 0), nCi = std::max(holeInfo->CircleNum, 0);
    const int32_t nEl = std::max(holeInfo->EllipseNum, 0), nDb = std::max(holeInfo->DoubleNum, 0);
    QXBlock sq(qxMulSize(static_cast<size_t>(nSq), sizeof(PHRHole))),
        ci(qxMulSize(static_cast<size_t>(nCi), sizeof(PHRHole))),
        el(qxMulSize(static_cast<size_t>(nEl), sizeof(PHRHole))),
        db(qxMulSize(static_cast<size_t>(nDb), sizeof(PHRDoubleHole)));
    if (sq.ok() && ci.ok() && el.ok() && db.ok()) {
        // The public boxes carry no score, so the internal records get 0. The coordinates are
        // taken unchanged, since detection has already added the margin.
        auto take = [](const PunchHoleBox *from, int32_t n, PHRHole *to) {
            for (int32_t i = 0; i < n; ++i) to[i] = PHRHole{from[i].Left, from[i].Top, from[i].Right, from[i].Bottom, 0};
        };
        take(holeInfo->pSquareHoles, nSq, sq.get<PHRHole>());
        take(holeInfo->pCircleHoles, nCi, ci.get<PHRHole>());
        take(holeInfo->pEllipseHoles, nEl, el.get<PHRHole>());
        for (int32_t i = 0; i < nDb; ++i) {
            const PunchHoleDoubleBox &p = holeInfo->pDoubleHoles[i];
            db.get<PHRDoubleHole>()[i] = PHRDoubleHole{p.First.Left,   p.First.Top,    p.First.Right,
                                                       p.First.Bottom, p.Second.Left,  p.Second.Top,
                                                       p.Second.Right, p.Second.Bottom, 0};
        }
        PHRRepairHoles(*dst, width, height, resolution, colorMode, g, ci.get<PHRHole>(), nCi, sq.get<PHRHole>(), nSq,
                       db.get<PHRDoubleHole>(), nDb, el.get<PHRHole>(), nEl);
    } else {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
    }
    PHLOG(QXLOG_L1, "Punch Hole Detection End.\n");
    // The record's arrays are consumed here. Clearing the pointers afterwards prevents a second
    // release and makes another call with the same record return ERR_NODATA; the counts keep their
    // old values.
    FreeMemory(holeInfo->pSquareHoles);
    FreeMemory(holeInfo->pCircleHoles);
    FreeMemory(holeInfo->pEllipseHoles);
    FreeMemory(holeInfo->pDoubleHoles);
    holeInfo->pSquareHoles = holeInfo->pCircleHoles = holeInfo->pEllipseHoles = nullptr;
    holeInfo->pDoubleHoles = nullptr;
    return 0;
}
