/*
 * FLRanalysisPieces.cpp - the partial-object pass: what an analysed object
 * leaves unaccounted is flood-filled piece by piece with a level mark and
 * analysed like a small object at the parent's other skew candidates (tiny
 * pieces take the mark of the lines they touch, thin pieces are tested as
 * line pairs or slanted lines, band pieces go through the band analysis); a
 * piece left partly unaccounted is examined once more one level deeper.
 */
#include <cmath>
#include <cstring>

#include "formlines/FLRLib.h"

// Scans a clipped rectangle in reading order and turns each connected region still holding the
// seed mark into a piece by filling it with the next mark, so that later pixels of the same region
// no longer match. A piece is then either settled at once by size, or projected at one angle after
// another until some branch gives it line pixels or a final mark. Pixels won are credited to the
// parent object, and the scan stops early once the parent is fully accounted or the shared counter
// reaches its limit. A partly explained piece is scanned again by a recursive call that shares the
// scope key, counter and scratch buffers.
static constexpr const char kLogSource[] = "FLRanalysis";

namespace {

// Indexed by depth. The recursion from depth 1 reads entry 2, so the nested pass fills with 4.
constexpr uint8_t kLevelMarks[4] = {1, 2, 4, 8};

// A failed maximum counts as a peak of 0, which then falls below the length thresholds instead of
// ending the pass.
int32_t MaxOf(const KTVector &vec) {
    int32_t err = 0;
    const int32_t m = KTVectorMax(&vec, &err);
    return err == KT_SUCCESS ? m : 0;
}

}  // namespace

// Pixels equal to u are the seeds and v is the mark their pieces receive; the two must differ for
// a filled piece to drop out of the scan. The result is 0 when the scan ends normally or at a
// limit, otherwise an error code.
int32_t FLRAnalysePartialObjects(KTImage *image, FLRBandWorkspace *ws, flr_s_Params *params,
                                 const flr_s_Control *control, const int32_t rect[4], uint8_t u, uint8_t v, int32_t,
                                 flr_s_Object *parent, int32_t depth, int32_t *counter, flr_s_FillScratch *scratch) {
    // These checks return directly because nothing has been allocated under the scope key yet.
    if (image == nullptr || image->data == nullptr || ws == nullptr || params == nullptr || control == nullptr ||
        rect == nullptr || parent == nullptr || counter == nullptr || scratch == nullptr || depth < 1 || depth > 2)
        return KT_PARAERROR;
    static const char keyAnchor = 0;   // both depths share one scope
    const auto own = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&keyAnchor));
    auto fail = [&](int32_t code) {
        KTLOG("Return ERROR = %d\n", code);
        return static_cast<int32_t>(KTLeaveScope(FLR_SLOT, code, own));
    };
    // The nested pass must leave the scope open on success: its caller still works with its own
    // piece, lists and sheared image under the same key.
    auto finish = [&]() { return depth == 1 ? static_cast<int32_t>(KTLeaveScope(FLR_SLOT, 0, own)) : 0; };
    KTLOG("");
    // The rectangle is ordered left, right, top, bottom with inclusive ends, and is clipped here
    // so that the scan can index the image without further checks.
    const int32_t left = rect[0] < 0 ? 0 : rect[0], right = rect[1] >= image->width ? image->width - 1 : rect[1];
    const int32_t top = rect[2] < 0 ? 0 : rect[2], bottom = rect[3] >= image->height ? image->height - 1 : rect[3];
    // A rectangle that is empty after clipping is a success with nothing to do.
    if (bottom < top || right < left) return finish();
    flr_s_Object piece;
    FLRObjectInit(&piece, own, 1);
    KTBufferedImage sheared;
    KTSetAllocScope2(&sheared, own, 1);
    KTBlockList bands, gaps;
    KTBlockListInit(&bands, own, 1);
    KTBlockListInit(&gaps, own, 1);
    flr_s_LineEnd endA{}, endB{};
    endA.scopeKey = endB.scopeKey = own;
    endA.iAllocMode = endB.iAllocMode = 1;
    const int32_t r = image->xres;
    // Millimetres are turned into pixels at the horizontal resolution. At 300 dpi, r10 is 118, r4
    // is 47, p1 is 12, p16 is 19 and mm1 is 11; p1 and mm1 both stand for one millimetre, but p1
    // is rounded down and raised by one.
    const auto r10 = static_cast<int32_t>(r * 10 / 25.4 + 0.5), r4 = static_cast<int32_t>(r * 4 / 25.4 + 0.5);
    const auto p1 = static_cast<int32_t>(r / 25.4) + 1, p16 = static_cast<int32_t>(r * 1.6 / 25.4) + 1;
    const int32_t mm1 = (r * 10) / 254;
    KTVector *b = scratch->buffers;
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            if (image->data[int64_t{y} * image->bytesPerLine + x] != u) continue;
            // The limit is tested only before a new piece is filled. The counter grows by one or
            // two for each test made, not once per piece, so a piece tried at several angles can
            // carry it past the limit.
            if (*counter >= params->iMaxPieces) return finish();
            FLRObjectReset(&piece);
            int32_t rc = KTFloodFill(FLR_SLOT, image, x, y, v, FLRFillBoxOf(&piece), &b[0], &b[1]);
            if (rc != KT_SUCCESS) return fail(rc);
            KTLOG(" ");
            // Repaints the whole piece from its seed pixel. The box goes to a local variable so
            // that the piece keeps its first measurements, and the seed must still belong to the
            // unpainted piece when this is called.
            auto refill = [&](uint8_t value) {
                KTFillBox box;
                return KTFloodFill(FLR_SLOT, image, x, y, value, &box, &b[0], &b[1]);
            };
            // Both sides must be below p1, at 300 dpi at most 11 pixels each; a piece that is
            // small in one direction only goes on to the angle tests.
            if (piece.iWidth < p1 && piece.iHeight < p1) {
                ++*counter;
                const int32_t centre[2] = {(piece.iLeft + piece.iRight) / 2, (piece.iTop + piece.iBottom) / 2};
                if (FLRInkNearPoint(image, centre, params->iCount2, 1, FLR_KEPT, 1) == 0) {
                    const int32_t box[4] = {piece.iLeft, piece.iRight, piece.iTop, piece.iBottom};
                    const uint8_t m = FLRDominantNeighbourMark(image, box, v, 112);
                    // A piece with only paper around it is kept. Its pixels count as accounted for
                    // the parent whichever mark they take.
                    rc = refill(m == FLR_PAPER ? FLR_KEPT : m);
                    if (rc != KT_SUCCESS) return fail(rc);
                    parent->iLinePixelNumber += piece.iPixelNumber;
                }
                if (parent->iLinePixelNumber >= parent->iPixelNumber) return finish();
                continue;
            }
            // The exact box is saved before widening: shearing, the line-pair marking and the
            // nested scan use it, while the projections use the box widened by a pixel on each
            // side where the image has room.
            const int32_t pieceRect[4] = {piece.iLeft, piece.iRight, piece.iTop, piece.iBottom};
            if (piece.iLeft > 0) --piece.iLeft;
            if (piece.iTop > 0) --piece.iTop;
            if (piece.iRight < image->width - 1) ++piece.iRight;
            if (piece.iBottom < image->height - 1) ++piece.iBottom;
            piece.iWidth = piece.iRight - piece.iLeft + 1;
            piece.iHeight = piece.iBottom - piece.iTop + 1;
            piece.iLinePixelNumber = 0;
            // The first candidates are skipped, one per depth. With four angles in the parent,
            // depth 1 tries indices 1 to 3 and depth 2 tries 2 and 3.
            piece.iNumOfAngles = parent->iNumOfAngles - depth;
            if (piece.iNumOfAngles <= 0) {
                piece.iNumOfAngles = 0;
                FLRMarkObjectPixels(image, &piece, v, FLR_KEPT);
                continue;
            }
            for (int32_t k = 0; k < piece.iNumOfAngles && k + depth < FLR_MAX_ANGLES; ++k)
                piece.iAngles[k] = parent->iAngles[k + depth];
            for (int32_t k = 0; k < piece.iNumOfAngles && k < FLR_MAX_ANGLES; ++k) {
                const int32_t a = KTNormaliseAngle(piece.iAngles[k]);
                piece.iAngles[k] = a;
                ws->iAngle = a;
                // Reset for each angle, because the cross-direction trace of a band piece leaves
                // the mode at 2.
                ws->wMode = 0;
                const int32_t box[4] = {piece.iLeft, piece.iRight, piece.iTop, piece.iBottom};
                // b[7] and b[8] are filled here and read again by the line-pair test further down,
                // so nothing in between may use them; the high-pass calls keep to b[2] to b[6].
                rc = FLRSkewedProjection(image, box, a, v, &piece.sProjectToHorAxis, &piece.sRowShift, &b[7],
                                         &piece.sProjectToVerAxis, &piece.sColumnShift, &b[8], 3);
                if (rc != KT_SUCCESS) return fail(rc);
                const int32_t W = FLRSkewCorrectedExtent(&piece, 1, a), H = FLRSkewCorrectedExtent(&piece, 2, a);
                // The filter works on copies, since the unfiltered projections are needed later
                // for the cross lines of a band and for the mass test of a line pair.
                rc = FLRCopyProfileHor(&piece);
                if (rc == KT_SUCCESS) rc = KTProfileHighPass(FLR_SLOT, &piece.sFilteredHorAxis, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
                if (rc == KT_SUCCESS) rc = FLRCopyProfile(&piece, 2);
                if (rc == KT_SUCCESS) rc = KTProfileHighPass(FLR_SLOT, &piece.sFilteredVerAxis, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
                if (rc != KT_SUCCESS) return fail(rc);
                const int32_t m1 = MaxOf(piece.sFilteredHorAxis), m2 = MaxOf(piece.sFilteredVerAxis);
                FLRPositionFlags(image, &piece);
                bool bothSides = (parent->wAnalysisFlags & 2) != 0;
                bool lineFound = false;   // the angle gave the piece line pixels: accounting
                bool toEnd = false;       // go straight to the end-of-angles handling
                if (!bothSides) {
                    // A band piece is longer than the minimum line length and between 4 and 10 mm
                    // across, both ends excluded: at 300 dpi, a height of 48 to 117 pixels for a
                    // row band. The column case is the same with the axes exchanged.
                    const bool rowBand = params->iMinLineLength < W && r4 < H && H < r10 && W > H;
                    const bool colBand = !rowBand && r4 < W && W < r10 && params->iMinLineLength < H && H > W;
                    if (rowBand || colBand) {
                        // Side and direction are opposite numbers: lines running along direction 1
                        // show as peaks in the profile on the vertical axis, which is side 2.
                        const int32_t side = rowBand ? 2 : 1, dir = rowBand ? 1 : 2;
                        ++*counter;
                        if (rowBand)
                            FLRProfileToMask(&piece.sFilteredVerAxis, &piece.sCandidateMaskVer, m2 * 8 / 10, 1, 1);
                        else
                            FLRProfileToMask(&piece.sFilteredHorAxis, &piece.sCandidateMaskHor, m1 * 9 / 10, 1, 1);
                        FLRCountBands(&piece, side);
                        FLRPruneBands(image, &piece, a, v, side, params);
                        const int32_t nb = rowBand ? piece.iNumOfCandidateLines_ProjectToVerAxis
                                                   : piece.iNumOfCandidateLines_ProjectToHorAxis;
                        // A band needs two or three boundary lines. With another count this angle
                        // is given up; the logged code is not returned, and the next angle is
                        // tried.
                        if (nb != 2 && nb != 3) {
                            if (nb != 0) {
                                if (rowBand)
                                    KTLOG("flr_s_PartialObject.iNumOfCandidateLines_ProjectToVerAxis = %d\n ", nb);
                                else
                                    KTLOG("flr_s_PartialObject.iNumOfCandidateLines_ProjectToHorAxis = %d\n ", nb);
                                KTLOG("Return ERROR = %d\n", -4000);
                            }
                            continue;
                        }
                        FLRBandGaps(&piece, side);
                        KTShearImage(FLR_SLOT, image, pieceRect, a, &sheared, nullptr, FLR_PAPER);
                        const int32_t whole[4] = {0, sheared.width - 1, 0, sheared.height - 1};
                        int32_t found[4] = {0, -1, 0, -1};
                        KTFindPixelInRect(&sheared, whole, found, v, 1);
                        rc = FLRBandAndGapLists(&piece, found, &bands, &gaps, dir);
                        if (!rowBand && rc != KT_SUCCESS) return fail(rc);
                        const int32_t gap = rowBand ? piece.iGapVer : piece.iGapHor;
                        // The lines are traced only if they lie at least p1 apart and the content
                        // test does not return 1; otherwise the next angle is tried.
                        if (gap >= p1 && FLRGapHoldsContent(parent, &sheared, found, &bands, &gaps, v, dir, nullptr) != 1) {
                            ws->wMode = 0;
                            rc = FLRTraceMaskBands(image, &piece, ws, params, control, v, dir);
                            if (!rowBand && rc != KT_SUCCESS) return fail(rc);
                            params->iSavedExtent = rowBand ? W : H;
                            // The count is read again after the trace, which works on the piece.
                            // With fewer than two lines left, a cross line must span the full
                            // extent less 1 mm; otherwise it need only span the gap less 1 mm, for
                            // example 49 pixels for a gap of 60 at 300 dpi.
                            const int32_t left2 = rowBand ? piece.iNumOfCandidateLines_ProjectToVerAxis
                                                          : piece.iNumOfCandidateLines_ProjectToHorAxis;
                            if (rowBand)
                                FLRProfileToMask(&piece.sProjectToHorAxis, &piece.sCandidateMaskHor,
                                                 left2 < 2 ? H - mm1 : piece.iGapVer - mm1, 1, 1);
                            else
                                FLRProfileToMask(&piece.sProjectToVerAxis, &piece.sCandidateMaskVer,
                                                 left2 < 2 ? W - mm1 : piece.iGapHor - mm1, 1, 1);
                            FLRCountBands(&piece, rowBand ? 1 : 2);
                            ws->wMode = 2;
                            rc = FLRTraceMaskBands(image, &piece, ws, params, control, v, rowBand ? 2 : 1);
                            if (!rowBand && rc != KT_SUCCESS) return fail(rc);
                            lineFound = true;
                        } else {
                            continue;
                        }
                    } else if ((W < p1 && H > r4) || (H < p1 && W > r4)) {
                        const int32_t dir = H < W ? 1 : 2;
                        if (FLRThinObjectEndsMeetStrokes(image, &piece, ws, params, v, &endA, &endB, dir) != 0) {
                            const bool upright = W < H;
                            const bool requested = (control->byLineType & (upright ? 2 : 1)) != 0;
                            const int32_t length = upright ? H : W;
                            uint8_t mark = FLR_LINE_KEPT;
                            if (requested)
                                mark = (control->iMinLineLength == -1 ||
                                        length >= FLRProjectLength(control->iMinLineLength, a))
                                           ? FLR_LINE_REMOVED
                                           : FLR_LINE_KEPT;
                            if (refill(mark) != KT_SUCCESS) {
                                toEnd = true;
                            } else {
                                // The parent is credited here because the piece's own line count
                                // stays 0, so the accounting after the loop adds nothing for it.
                                parent->iLinePixelNumber += piece.iPixelNumber;
                                continue;   // no pixel of v is left for the next angle
                            }
                        } else {
                            bothSides = true;
                        }
                    } else {
                        bothSides = true;
                    }
                }
                if (toEnd) break;
                if (!lineFound && bothSides) {
                    // One peak must reach 4 mm and the other 10 mm, in either order, before lines
                    // are traced in both directions.
                    if ((m1 >= r4 && m2 >= r10) || (m1 >= r10 && m2 >= r4)) {
                        *counter += 2;
                        // The base is a tenth of the peak but at least 4 mm. At 300 dpi a
                        // horizontal-axis peak of 600 gives 60 and a threshold of 54, while a peak
                        // of 300 gives 47 and a threshold of 42.
                        const int32_t t1 = r4 * 10 < m1 ? m1 / 10 : r4, t2 = r4 * 10 < m2 ? m2 / 10 : r4;
                        FLRProfileToMask(&piece.sFilteredHorAxis, &piece.sCandidateMaskHor, t1 * 9 / 10, 1, 1);
                        FLRProfileToMask(&piece.sFilteredVerAxis, &piece.sCandidateMaskVer, t2 * 8 / 10, 1, 1);
                        // Both masks are counted before either trace starts, and each direction is
                        // traced only if its own profile has candidates.
                        FLRCountBands(&piece, 2);
                        FLRCountBands(&piece, 1);
                        if (piece.iNumOfCandidateLines_ProjectToVerAxis > 0) {
                            rc = FLRTraceMaskBands(image, &piece, ws, params, control, v, 1);
                            if (rc != KT_SUCCESS) return fail(rc);
                        }
                        if (piece.iNumOfCandidateLines_ProjectToHorAxis > 0) {
                            rc = FLRTraceMaskBands(image, &piece, ws, params, control, v, 2);
                            if (rc != KT_SUCCESS) return fail(rc);
                        }
                        lineFound = true;
                    } else {
                        *counter += 2;
                        uint8_t mark = 0;
                        bool decided = false;
                        // The first side recognised as a line pair settles the matter: if it then
                        // fails the width or mass test, the other side is not tried at this angle.
                        for (int32_t side : {1, 2}) {
                            if (FLRIsLinePair(r, &b[7], &b[8], &piece, params, side) != 1) continue;
                            const int32_t ext = side == 1 ? H : W;
                            const KTVector &prof = side == 1 ? piece.sProjectToVerAxis : piece.sProjectToHorAxis;
                            // An extent up to two pixels above iObjMaxWidth1 passes. A larger one
                            // passes only if it does not exceed iObjMaxWidth2 and that is below
                            // iLen2mmRound: with widths 10 and 15 and a length of 24, an extent of
                            // 14 passes.
                            if (((params->iLen2mmRound <= params->iObjMaxWidth2 || params->iObjMaxWidth2 < ext) &&
                                 params->iObjMaxWidth1 + 2 < ext) ||
                                FLRIsMassConcentrated(&prof, p16) != 1)
                                break;   // next angle
                            const bool requested = (control->byLineType & (side == 1 ? 1 : 2)) != 0;
                            mark = !requested ? FLR_LINE_KEPT
                                              : (FLRMarkedOnBothLines(image, pieceRect, side) ? FLR_LINE_REMOVED
                                                                                              : FLR_LINE_KEPT);
                            decided = true;
                            break;
                        }
                        if (!decided) continue;
                        refill(mark);
                        break;   // the end-of-angles handling
                    }
                }
                // Tracing alone does not end the search; if it painted no pixel, the next angle
                // gets its turn.
                if (lineFound && piece.iLinePixelNumber > 0) break;
            }
            // Accounting, or the end of the angles without line pixels.
            if (piece.iLinePixelNumber <= 0) {
                FLRMarkObjectPixels(image, &piece, v, FLR_KEPT);
                continue;
            }
            // Nesting ends at two levels, the same range the entry check accepts.
            if (depth == 2) continue;
            if (piece.iLinePixelNumber < piece.iPixelNumber) {
                // Another pass makes sense only if the parent has an angle beyond those skipped at
                // the next depth, so at least three from depth 1. The pixels still holding v
                // become its seeds. It overwrites the shared scratch buffers, which is harmless
                // because they are refilled for the next piece.
                if (parent->iNumOfAngles > depth + 1) {
                    rc = FLRAnalysePartialObjects(image, ws, params, control, pieceRect, v, kLevelMarks[depth + 1], 0,
                                                  parent, depth + 1, counter, scratch);
                    if (rc != KT_SUCCESS) return fail(rc);
                    continue;
                }
                // Without a further angle the rest of the piece is kept and counted as explained:
                // a piece of 500 pixels with 420 on lines credits the parent with all 500.
                FLRMarkObjectPixels(image, &piece, FLR_LEVEL1, FLR_KEPT);
                piece.iLinePixelNumber = piece.iPixelNumber;
            }
            parent->iLinePixelNumber += piece.iLinePixelNumber;
            if (parent->iLinePixelNumber >= parent->iPixelNumber) return finish();
        }
    }
    return finish();
}
