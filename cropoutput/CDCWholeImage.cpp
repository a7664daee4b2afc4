/*
 * CDCWholeImage.cpp - output-stage steps on one finished image rather than
 * on a strip: QXEdgeClean erodes the dark borders around a document image, and
 * QXLaminatorFixedSize finds a document of known size (a laminated card, a
 * Taiwan ID card) and reports its rectangle. Neither touches the page
 * records; the card searches read the engine's setting pairs.
 */
#include <algorithm>

#include "core/Public.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

// Checks a whole image given by the caller, narrows its long arguments to 32 bits and hands it to
// the border erosion or to a card search. The erosion changes the image in place, while the search
// reads it and reports a rectangle, leaving any cut to the caller. In both, a result below 1 means
// failure.
static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

// Saturates at the 32-bit limits, so an oversized value cannot wrap to a small or negative one.
int32_t I32(long v) { return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int QXEdgeClean(long nAdaptiveMode, long nStrong, uint8_t *pImage, long lDepth, long nChannels, long lChannelSeq,
                long lWidth, long lHeight, long lBytesPerLine, long lXResolution, long lYResolution,
                const uint8_t *pIRImage, long lIRBytesPerLine, double dTop, double dLeft, double dRight,
                double dBottom) {
    // Fill amounts are pulled into 0.02..0.5 rather than refused: 0 becomes 0.02 and 0.8 becomes
    // 0.5.
    auto clampFill = [](double v) { return v < 0.02 ? 0.02 : v > 0.5 ? 0.5 : v; };
    dTop = clampFill(dTop), dLeft = clampFill(dLeft), dRight = clampFill(dRight), dBottom = clampFill(dBottom);
    const int32_t sides[4] = {1, 1, 1, 1};
    const int32_t pad[3] = {0, 0, 0};
    QXLOG(QXLOG_L3, "In\n");
    int result;
    // The infrared plane is optional, but its pointer and line step must agree: both given or both
    // absent.
    if (pImage == nullptr || lWidth < 1 || lHeight < 1 || lBytesPerLine < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        result = -2;
    } else if ((pIRImage == nullptr && lIRBytesPerLine > 0) || (pIRImage != nullptr && lIRBytesPerLine < 1)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad pIRImage.\n");
        result = -2;
    } else if (lDepth != 8 || static_cast<unsigned long>(lChannelSeq) >= 6u ||
               (nChannels != 1 && nChannels != 3 && nChannels != 4) || lXResolution < 50 || lYResolution < 50 ||
               lWidth > INT32_MAX / 4 || lHeight > INT32_MAX || lBytesPerLine > INT32_MAX) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        result = -4;
    } else {
        // Treats all four sides with black padding. The four zeros stand where the read-out passes
        // its background values and threshold, so a single image is eroded without those
        // page-level hints.
        result = cdcErodeDarkBorder(nAdaptiveMode > 0, nStrong > 0, sides, 0, 0, pad, pImage, 8, I32(nChannels),
                                    I32(lChannelSeq), I32(lWidth), I32(lHeight), I32(lBytesPerLine), I32(lXResolution),
                                    I32(lYResolution), pIRImage != nullptr, pIRImage, I32(lIRBytesPerLine), 0, 0, 0, 0,
                                    dTop, dLeft, dRight, dBottom);
    }
    QXLOG(QXLOG_L3, "MSGOut: %d\n", result);
    return result;
}

int QXLaminatorFixedSize(const uint8_t *pImage, long lDepth, long nChannels, long lChannelSeq, long lWidth,
                         long lHeight, long lBytesPerLine, long lXResolution, long lYResolution, long lReserved,
                         long *plDoGetDoc, long *plDocType, long *plX, long *plY, long *plSizeX, long *plSizeY,
                         long lClamp, long lMode, double dDocLong, double dDocShort, double dDocBorderL,
                         double dDocBorderS) {
    (void)lReserved;
    QXLOG(QXLOG_L3, "In\n");
    // The defaults describe the whole image with no document found, which is also what a refused
    // call reports.
    long x = 0, y = 0, sx = lWidth, sy = lHeight, doGet = 0, type = 0;
    int result = 1;
    do {
        if (lDepth != 8 || static_cast<unsigned long>(lChannelSeq) >= 6u) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -4;
            break;
        }
        if (nChannels != 1 && nChannels != 3 && nChannels != 4) {
            QXLOG(QXLOG_L1, "Error!! Not support.\n");
            result = -4;
            break;
        }
        // The type pointer may be null, but the other five results are required. The width limit
        // keeps four bytes per pixel within 32 bits: 536870911 * 4 = 2147483644.
        if (pImage == nullptr || lWidth < 1 || lHeight < 1 || lBytesPerLine < 1 || !plDoGetDoc || !plX || !plY ||
            !plSizeX || !plSizeY || lWidth > INT32_MAX / 4 || lHeight > INT32_MAX || lBytesPerLine > INT32_MAX) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }
        if (lXResolution < 50 || lYResolution < 50) {
            QXLOG(QXLOG_L1, "Error!! Not support.\n");
            result = -4;
            break;
        }
        // The unsigned cast also refuses negative modes, leaving 0..3.
        if (static_cast<unsigned long>(lMode) >= 4u) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }
        // The searches write 32-bit values, so they get their own variables, preset to the whole
        // image for a mode that runs no search.
        int32_t g = 0, t = 0, fx = 0, fy = 0, fw = I32(lWidth), fh = I32(lHeight);
        bool limit = lClamp != 0;
        if (lMode == 0) {
            result = cdcBoundaryRemoveFixedSize(0, pImage, I32(nChannels), I32(lChannelSeq), I32(lWidth), I32(lHeight),
                                                I32(lBytesPerLine), I32(lXResolution), I32(lYResolution), &g, &fx, &fy,
                                                &fw, &fh, dDocLong, dDocShort, dDocBorderL, dDocBorderS);
            // The search by given size is clipped to the image whatever lClamp says; the card
            // search follows lClamp.
            limit = true;
        } else if (lMode == 1 || lMode == 3) {
            result = cdcTaiwanIDCard(pImage, I32(nChannels), I32(lChannelSeq), I32(lWidth), I32(lHeight),
                                     I32(lBytesPerLine), I32(lXResolution), I32(lYResolution), lMode == 3, &g, &t, &fx,
                                     &fy, &fw, &fh);
        } else {
            // Mode 2 searches nothing and succeeds with the whole image and no document.
            result = 1;
        }
        if (result < 1) break;
        doGet = g, type = t;
        x = fx, y = fy, sx = fw, sy = fh;
        if (limit) {
            // Clamps the first and last pixel rather than the size. In an image 1000 wide, x = -10
            // with size 200 has its last pixel at 189, so it becomes x = 0, size 190.
            const long x0 = std::clamp(x, 0L, lWidth - 1), y0 = std::clamp(y, 0L, lHeight - 1);
            const long x1 = std::clamp(x + sx - 1, 0L, lWidth - 1), y1 = std::clamp(y + sy - 1, 0L, lHeight - 1);
            x = x0, y = y0, sx = x1 - x0 + 1, sy = y1 - y0 + 1;
            // The unclipped fw and fh are tested as well, because clamping can hide an empty size:
            // x = 0 with width 0 puts the last pixel at -1, clamps it to 0 and yields width 1.
            if (sx <= 0 || sy <= 0 || sx > lWidth || sy > lHeight || fw <= 0 || fh <= 0) {
                QXLOG(QXLOG_L1, "Warning!!Wrong image size, msg=%d\n", 106);
                result = 106;
            }
        }
        // After a warning the rectangle goes back to the whole image, while the found flag and
        // type keep what the search gave.
        if (result != 1) x = 0, y = 0, sx = lWidth, sy = lHeight;
    } while (false);
    // A failure clears the flag and type too, so no document is reported.
    if (result < 1) x = 0, y = 0, sx = lWidth, sy = lHeight, doGet = 0, type = 0;
    // The null tests are needed even for the required pointers, because a call refused for a
    // missing one also arrives here.
    if (plDoGetDoc) *plDoGetDoc = doGet;
    if (plDocType) *plDocType = type;
    if (plX) *plX = x;
    if (plY) *plY = y;
    if (plSizeX) *plSizeX = sx;
    if (plSizeY) *plSizeY = sy;
    QXLOG(QXLOG_L4, "Out: DoGetDoc=%d\n", static_cast<int>(doGet));
    QXLOG(QXLOG_L4, "Out: DocType=%d\n", static_cast<int>(type));
    QXLOG(QXLOG_L4, "Out: X=%d\n", static_cast<int>(x));
    QXLOG(QXLOG_L4, "Out: Y=%d\n", static_cast<int>(y));
    QXLOG(QXLOG_L4, "Out: SizeX=%d\n", static_cast<int>(sx));
    QXLOG(QXLOG_L4, "Out: SizeY=%d\n", static_cast<int>(sy));
    QXLOG(QXLOG_L3, "MSGOut: %d\n", result);
    return result;
}
