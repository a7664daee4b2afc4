/*
 * DTDocumentType.cpp - document type by colour content.
 *
 * The page's dominant colours come from background colour detection; each is
 * sorted by lightness and chroma into bright, dark, black and chromatic
 * classes, and fixed thresholds on the classes' counts and area shares decide
 * between text, photo and mixed. Pages under 4 by 4 inches and 12 square
 * inches are card-size and not analysed. Colour detection sees the page at a
 * resolution stepped by 25 % so that it measures a page of 6 to 8.6 inches.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "background/background.h"
#include "core/Public.h"
#include "recognition/DTDocumentTypeLib.h"
#include "recognition/RCGLib.h"

// Sorts a page into text, photo, mixed, card-size or undecided by a fixed chain: log the
// arguments, check them, set card-size pages aside, plan a resolution, detect colours, decide. The
// check must come before any division by a resolution, because it replaces values below 1. The
// small-page answer from the planning step travels on to the decision, where it selects the limits
// that apply to chromatic colours. Results leave through the two output pointers, and each path of
// dtDTDocumentType ends in dtLogOut. The checking and logging helpers also serve the second
// classifier, so a change to them reaches both.
static constexpr const char kLogSource[] = "DTDocumentType";

namespace {

constexpr int32_t kLogArgs = QXLOG_L2;
constexpr int32_t kLogDecision = QXLOG_L3;

}  // namespace

int32_t dtCheckArguments(const char *func, const char *source, const uint8_t *pSrc, int64_t lBitsPerPixel,
                         int64_t lChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lBytesPerLine,
                         int64_t *plDocType, int64_t *plStatus, int64_t &xres, int64_t &yres) {
    auto fail = [&](int32_t msg, int64_t status) {
        if (plDocType) *plDocType = 0;
        if (plStatus) *plStatus = status;
        return msg;
    };
    auto wrong = [&](int32_t msg, int64_t status) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!! Wrong parameters.\n", source, __LINE__, func);
        return fail(msg, status);
    };
    // The output pointers are tested first, since the later failures write through both. Without
    // plStatus there is no place for a reason, so only the type is cleared.
    if (plStatus == nullptr) {
        if (plDocType) *plDocType = 0;
        return ERR_BADVALUE;
    }
    if (plDocType == nullptr) {
        *plStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    if (pSrc == nullptr) return wrong(ERR_BADVALUE, QS_BADPOINTER);
    if (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) return wrong(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED);
    // The cast turns a negative sequence into a huge number, so this one comparison admits just 0
    // to 5.
    if (static_cast<uint64_t>(lChannelSeq) >= 6) return wrong(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED);
    // The tests run left to right, so the width is capped before it is multiplied and the product
    // fits in 64 bits. A row needs its bits rounded up to whole bytes: 1001 pixels of 24 bits need
    // (24024 + 7) / 8 = 3003. The INT32_MAX limits let the caller narrow these values to int32_t
    // without loss.
    if (lWidth < 1 || lHeight < 1 || lWidth > INT32_MAX || lHeight > INT32_MAX || lBytesPerLine > INT32_MAX ||
        lBytesPerLine < (lBitsPerPixel * lWidth + 7) / 8)
        return wrong(ERR_BADVALUE, QS_ILLEGALDATA);
    // A bad resolution is a warning and not a failure. Each axis is replaced on its own, so 0 by
    // 300 goes on as 200 by 300.
    for (int64_t *r : {&xres, &yres})
        if (*r < 1) {
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Warning!! Wrong resolution, use the default value 200.\n",
                          source, __LINE__, func);
            *r = 200;
        }
    return 0;
}

// Runs before the arguments are checked, so it prints the pointers as addresses and does not read
// through them. The casts to int can shorten large values, but only in the log.
void dtLogArguments(const char *source, const char *func, const uint8_t *pSrc, int64_t lBitsPerPixel,
                    int64_t lChannelSeq, int64_t lWidth, int64_t lHeight, int64_t lBytesPerLine, int64_t lXResolution,
                    int64_t lYResolution, const int64_t *plDocType, const int64_t *plStatus) {
    const int32_t L = kLogArgs;
    WriteDebugLog(L, "", "", "[%s:%d] %s In\n", source, __LINE__, func);
    WriteDebugLog(L, "", "", "[%s:%d] %s In: pSrc=%p\n", source, __LINE__, func, static_cast<const void *>(pSrc));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: lBitsPerPixel=%d\n", source, __LINE__, func, static_cast<int>(lBitsPerPixel));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: lChannelSeq=%d\n", source, __LINE__, func, static_cast<int>(lChannelSeq));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: lWidth=%d\n", source, __LINE__, func, static_cast<int>(lWidth));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: lHeight=%d\n", source, __LINE__, func, static_cast<int>(lHeight));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: lBytesPerLine=%d\n", source, __LINE__, func, static_cast<int>(lBytesPerLine));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: lXResolution=%d\n", source, __LINE__, func, static_cast<int>(lXResolution));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: lYResolution=%d\n", source, __LINE__, func, static_cast<int>(lYResolution));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: plDocType=%p\n", source, __LINE__, func, static_cast<const void *>(plDocType));
    WriteDebugLog(L, "", "", "[%s:%d] %s In: plStatus=%p\n", source, __LINE__, func, static_cast<const void *>(plStatus));
}

// Hands msg back unchanged, so that a caller can log and return in one statement. The outputs are
// read here, hence the null tests: a failed check also ends up in this function.
int32_t dtLogOut(const char *source, const char *func, const int64_t *plDocType, const int64_t *plStatus, int32_t msg) {
    const int32_t L = kLogArgs;
    if (plDocType) WriteDebugLog(L, "", "", "[%s:%d] %s Out: plDocType[0]=%d\n", source, __LINE__, func, static_cast<int>(*plDocType));
    if (plStatus) WriteDebugLog(L, "", "", "[%s:%d] %s Out: plStatus[0]=%d\n", source, __LINE__, func, static_cast<int>(*plStatus));
    WriteDebugLog(L, "", "", "[%s:%d] %s MSGOut: %d\n", source, __LINE__, func, msg);
    return msg;
}

// Changes only the resolution figures, never pixels: a higher figure makes the same page measure
// fewer inches, a lower one more. Both must be at least 1 on entry.
bool dtPlanDetectionResolution(int64_t width, int64_t height, int64_t &x, int64_t &y) {
    double w = static_cast<double>(width) / static_cast<double>(x), h = static_cast<double>(height) / static_cast<double>(y);
    if (w >= 6.0 && h >= 6.0 && w * h >= 40.0) {
        // Both sides must reach 8.6 inches for another step. A page of 2339 by 3307 pixels at 200
        // measures 11.7 by 16.5 inches; the figures go to 250 and then 313, where the width is 7.5
        // and the loop ends.
        while (w >= 8.6 && h >= 8.6) {
            const int64_t nx = static_cast<int64_t>(std::floor(static_cast<double>(x) * 1.25 + 0.5));
            const int64_t ny = static_cast<int64_t>(std::floor(static_cast<double>(y) * 1.25 + 0.5));
            // Resolutions too small to change would loop for ever.
            if (nx == x && ny == y) break;
            x = nx;
            y = ny;
            w = static_cast<double>(width) / static_cast<double>(x);
            h = static_cast<double>(height) / static_cast<double>(y);
        }
        return false;
    }
    // A page of 1000 by 1400 pixels at 200 measures 5 by 7 inches; one step to 150 makes it 6.7 by
    // 9.3, which meets all three limits.
    while (w < 6.0 || h < 6.0 || w * h < 40.0) {
        const int64_t nx = static_cast<int64_t>(std::floor(static_cast<double>(x) * 0.75 + 0.5));
        // Both new figures are tested before either is stored, so x and y step together and the
        // axis that would fall below 50 stops both. A tiny page can therefore leave the loop still
        // under 6 inches.
        if (nx < 50) break;
        const int64_t ny = static_cast<int64_t>(std::floor(static_cast<double>(y) * 0.75 + 0.5));
        if (ny < 50) break;
        x = nx;
        y = ny;
        w = static_cast<double>(width) / static_cast<double>(x);
        h = static_cast<double>(height) / static_cast<double>(y);
    }
    // The answer describes the page at the resolution it came in with, so it is true even when the
    // steps brought the page up to size.
    return true;
}

// Tallies number and area share of each class, then tries the rules in order. The returned type is
// what tells the kinds apart: *pIsMixed is 1 for every type except 0, and *pIsPhoto is 1 for type
// 2.
int64_t dtDecideByColours(const BGPColorEntry *colors, int64_t n, bool smallPage, int32_t *pIsPhoto, int32_t *pIsMixed) {
    int32_t nBright = 0, aBright = 0, nDark = 0, aDark = 0, nBlack = 0, aBlack = 0, nColor = 0, aColor = 0;
    for (int64_t i = 0; i < n; ++i) {
        const BGPColorEntry &c = colors[i];
        // The weights add up to 1024, so the shift by 10 brings L back to 0 to 255.
        const int32_t L = (306 * c.RGB[0] + 601 * c.RGB[1] + 117 * c.RGB[2]) >> 10;
        const int32_t C = static_cast<int32_t>(c.lC1C2Ratio);
        const int32_t A = static_cast<int32_t>(c.lRegionSizeRatio);
        if (L >= 192) {
            ++nBright;
            aBright += A;
        }
        if (L < 96) {
            ++nDark;
            aDark += A;
            // Black is a part of dark, and its ratio range 89 to 111 is the exact complement of
            // the chromatic test below, so no entry is both black and chromatic. A bright or dark
            // entry can be chromatic too and then adds to both classes.
            if (L < 64 && C >= 89 && C <= 111) {
                ++nBlack;
                aBlack += A;
            }
        }
        if (std::abs(C - 100) >= 12) {
            ++nColor;
            aColor += A;
        }
    }
    const int32_t total = static_cast<int32_t>(n);
    const bool darkText = nDark >= 4 && aDark >= 60;
    int64_t type = 0;
    int32_t photo = 0, mixed = 0;
    // The first rule that matches wins, so pages with much black are settled before chromatic
    // colours count. Four dark entries of 15 percent each, two of them black, reach 60 and 30 and
    // give text; a single black entry of 70 percent is too few for darkText and gives mixed.
    if (darkText && aBlack >= 30) {
        type = 1, mixed = 1;
    } else if (!darkText && aBlack >= 60) {
        type = 3, mixed = 1;
    } else if (smallPage && nColor >= 3 && aColor >= 15) {
        // A small page needs three chromatic entries with 15 percent for a photo, a larger one six
        // with 25.
        type = 2, photo = 1, mixed = 1;
    } else if (smallPage && nColor >= 2 && aColor + aDark >= 25) {
        type = 3, mixed = 1;
    } else if (!smallPage && nColor >= 6 && aColor >= 25) {
        type = 2, photo = 1, mixed = 1;
    } else if (!smallPage && nColor >= 4 && aColor + aDark >= 60) {
        type = 3, mixed = 1;
    } else if (total - (nBright + nBlack) >= 5 && 100 - (aBright + aBlack) >= 35) {
        // Reached by many mid-tones: with seven entries, one bright of 60 percent and one black of
        // 5, five entries and 35 percent remain, just enough for a photo.
        type = 2, photo = 1, mixed = 1;
    }
    *pIsPhoto = photo;
    *pIsMixed = mixed;
    return type;
}

int32_t dtDTDocumentType(const uint8_t *pSrc, int64_t lBitsPerPixel, int64_t lChannelSeq, int64_t lWidth,
                         int64_t lHeight, int64_t lBytesPerLine, int64_t lXResolution, int64_t lYResolution,
                         int64_t *plDocType, int64_t *plStatus) {
    static constexpr const char *kFunc = "dtDTDocumentType";
    dtLogArguments(kLogSource, kFunc, pSrc, lBitsPerPixel, lChannelSeq, lWidth, lHeight, lBytesPerLine, lXResolution,
                   lYResolution, plDocType, plStatus);
    int64_t X = lXResolution, Y = lYResolution;
    int32_t msg = dtCheckArguments(kFunc, kLogSource, pSrc, lBitsPerPixel, lChannelSeq, lWidth, lHeight, lBytesPerLine,
                                   plDocType, plStatus, X, Y);
    if (msg != 0 || plStatus == nullptr || plDocType == nullptr) return dtLogOut(kLogSource, kFunc, plDocType, plStatus, msg);

    const double w = static_cast<double>(lWidth) / static_cast<double>(X);
    const double h = static_cast<double>(lHeight) / static_cast<double>(Y);
    // All three limits must hold: 3.4 by 2.1 inches is card-size, but 3.5 by 3.5 has 12.25 square
    // inches and goes on.
    if (w < 4.0 && h < 4.0 && w * h < 12.0) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Warning!!Don't process card size docs, finish. nIsCardDoc=%d\n", 1);
        *plDocType = 4;
        *plStatus = 0;
        return dtLogOut(kLogSource, kFunc, plDocType, plStatus, 0);
    }
    const bool smallPage = dtPlanDetectionResolution(lWidth, lHeight, X, Y);
    QXLOG_NAMED(kLogDecision, kFunc, "Run bgpColorDetection with lBGPResX=%d, lBGPResY=%d.\n", static_cast<int>(X),
                static_cast<int>(Y));
    BGPColorEntry colors[16] = {};
    int64_t count = 0, status = 0;
    // Width, height and stride were limited by the check, so their casts keep the value; the
    // resolutions have no upper limit there and are clamped here.
    msg = bgpColorDetection(&count, 16, colors, pSrc, static_cast<int32_t>(lBitsPerPixel),
                            static_cast<int32_t>(lChannelSeq), static_cast<int32_t>(lWidth),
                            static_cast<int32_t>(lHeight), static_cast<int32_t>(lBytesPerLine),
                            static_cast<int32_t>(std::min<int64_t>(X, INT32_MAX)),
                            static_cast<int32_t>(std::min<int64_t>(Y, INT32_MAX)), 0, 50, 0, 0, 2, 0, 0, 0, 0,
                            nullptr, 0, &status);
    // Only a negative result is an error. A positive one goes on to the decision and is returned
    // along with the type.
    if (msg < 0) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!! bgpColorDetection failed!! Using the fixed threshold, lOut=%d, lStatus=%d.\n",
                    msg, static_cast<int>(status));
        *plDocType = 0;
        *plStatus = status;
        return dtLogOut(kLogSource, kFunc, plDocType, plStatus, msg);
    }
    // Stands when no colour is found; dtDecideByColours would answer 0 for an empty list.
    int64_t type = 2;
    if (count < 1) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Warning! Can't detect any color. It high probably is belong to photo type.\n");
    } else {
        int32_t isPhoto = 0, isMixed = 0;
        // The cap keeps the loop inside the 16 entries of the array whatever count is reported.
        type = dtDecideByColours(colors, std::min<int64_t>(count, 16), smallPage, &isPhoto, &isMixed);
        QXLOG_NAMED(kLogDecision, kFunc, "Check what doc type is it. nIsPhoto=%d, nIsMixedDoc=%d.\n", isPhoto, isMixed);
    }
    *plDocType = type;
    *plStatus = status;
    return dtLogOut(kLogSource, kFunc, plDocType, plStatus, msg);
}
