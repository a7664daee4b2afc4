/*
 * CDCOutputPlan.cpp - the output window of one crop-deskew page side.
 *
 * cdcGetOutputImageSize: turns the skew angle and the four border points of
 *   the decided document into a crop window in the frame rotated by the
 *   angle (X = x cos a - y sin a, Y = x sin a + y cos a), the output size
 *   after the right-angle rotation, the document record and the bottom lines
 *   from which the engine plans the side's next page. The output stage
 *   builds the image of that window at the read-out.
 * coSnapRotation: an output rotation snapped to a right angle.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"

static constexpr const char kLogSource[] = "CDCReadData";

/* ---- Output window and size ---------------------------------------------- */

int32_t coSnapRotation(long lOutputRotation) {
    long deg = lOutputRotation % 360;
    if (deg < 0) deg += 360;
    static constexpr int32_t kTable[8] = {0, 90, 90, 180, 180, 270, 270, 0};
    return kTable[deg / 45];
}

namespace {

bool TooSmallOrLarge(int32_t w, int32_t h, int32_t xres, int32_t yres) {
    const float f = 0.8f;
    return w < static_cast<int32_t>(static_cast<float>(xres) * f) ||
           h < static_cast<int32_t>(static_cast<float>(yres) * f) || w >= 65536 || h >= 65536;
}

}  // namespace

int32_t cdcGetOutputImageSize(int32_t IsRearSide, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo, CDCOut *pOut,
                              long lOutputRotation, long lSrcWidth, long lSrcHeight, int32_t *plOutWidth,
                              int32_t *plOutHeight) {
    QXLOG(QXLOG_L4, "In\n");
    if (pIn == nullptr || pInfo == nullptr || pDocInfo == nullptr || pOut == nullptr || plOutWidth == nullptr ||
        plOutHeight == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const int32_t side = IsRearSide ? 1 : 0;
    const int32_t W = static_cast<int32_t>(lSrcWidth), H = static_cast<int32_t>(lSrcHeight);
    const int32_t nTop = std::max(0, pIn->nTopNextLinesUsed);
    const int32_t xres = pIn->XResolution, yres = pIn->YResolution;
    double &angleLast = cdcSide(side, pInfo->dAngleLastA, pInfo->dAngleLastB);
    int32_t &noEdge = cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB);
    double &outAngle = cdcSide(side, pOut->dOutAngleA, pOut->dOutAngleB);
    int32_t &bottomLeft = cdcSide(side, pInfo->nLastImageBottomLeftPosA, pInfo->nLastImageBottomLeftPosB);
    int32_t &bottomLow = cdcSide(side, pInfo->nLastImageBottomPosA, pInfo->nLastImageBottomPosB);

    pOut->nRotateAngle = coSnapRotation(lOutputRotation);
    const bool swap = pOut->nRotateAngle == 90 || pOut->nRotateAngle == 270;
    const double margin = cdcSide(side, pInfo->dOutExpandA, pInfo->dOutExpandB);
    int32_t mx = 0, my = 0;
    if (margin > 0) {
        mx = static_cast<int32_t>(xres * margin + 0.5);
        my = static_cast<int32_t>(yres * margin + 0.5);
    }
    double a = angleLast;
    if (pInfo->DoDeskew == 0 && a > -0.04 && a < 0.04) {
        angleLast = 0;
        a = 0;
    }
    int32_t result = 1;
    int32_t outW = 0, outH = 0;
    auto fullImage = [&]() {
        outAngle = 0;
        pOut->CropPosY_Beg = -nTop;
        pOut->CropPosY_End = H;
        pOut->CropPosX_Beg = 0;
        pOut->CropPosX_End = W;
        outW = swap ? H + nTop : W;
        outH = swap ? W : H + nTop;
    };
    auto sizeFromWindow = [&]() {
        const int32_t w = pOut->CropPosX_End - pOut->CropPosX_Beg;
        const int32_t h = pOut->CropPosY_End - pOut->CropPosY_Beg;
        outW = swap ? h : w;
        outH = swap ? w : h;
    };
    bool goNoEdge = noEdge != 0;
    if (!goNoEdge) {
        const double s = std::sin(a * 0.01745329), c = std::cos(a * 0.01745329);
        const double TX = pInfo->nBorderPos_T_X, TY = pInfo->nBorderPos_T_Y;
        const double LX = pInfo->nBorderPos_L_X, LY = pInfo->nBorderPos_L_Y;
        const double RX = pInfo->nBorderPos_R_X, RY = pInfo->nBorderPos_R_Y;
        const double BX = pInfo->nBorderPos_B_X, BY = pInfo->nBorderPos_B_Y;
        const int32_t yT = static_cast<int32_t>(TY * c + TX * s);
        const int32_t yB = static_cast<int32_t>(BY * c + BX * s);
        // The window starts at the first whole column inside the left border
        // (truncating would start it on the border's outer side, a column of
        // backing at the output's left edge); the right end truncates inward.
        const int32_t xL = static_cast<int32_t>(std::ceil(LX * c - LY * s));
        const int32_t xR = static_cast<int32_t>(RX * c - RY * s);
        pDocInfo->nDocWidth = xR - xL;
        pDocInfo->nDocHeight = yB - yT;
        pDocInfo->dDocAngle = a;
        outW = swap ? pDocInfo->nDocHeight : pDocInfo->nDocWidth;
        outH = swap ? pDocInfo->nDocWidth : pDocInfo->nDocHeight;
        if (TooSmallOrLarge(outW, outH, xres, yres)) noEdge = 1;
        pDocInfo->nDocOriginX = static_cast<int32_t>(LX * c * c + TX * s * s - (LY - TY) * s * c);
        pDocInfo->nDocOriginY = static_cast<int32_t>(TY * c * c + LY * s * s - (LX - TX) * s * c);
        if (noEdge) {
            goNoEdge = true;
        } else {
            outAngle = a;
            pOut->CropPosY_Beg = yT;
            pOut->CropPosY_End = yB;
            pOut->CropPosX_Beg = xL;
            pOut->CropPosX_End = xR;
            // Bottom lines of the next page: the window's bottom-right corner
            // back in the source, then the bottom edge at x = 0 and the lowest point.
            const int32_t sx = static_cast<int32_t>(xR * c + yB * s);
            const int32_t sy = static_cast<int32_t>(yB * c - xR * s);
            int32_t bl = static_cast<int32_t>(sy + sx * std::tan(a * 0.01745329) + 0.5);
            int32_t low = a > 0 ? static_cast<int32_t>(sy + pDocInfo->nDocWidth * s + 0.5) : sy;
            const int32_t shift = static_cast<int32_t>(yres * pInfo->dLengthCorrection) - H;
            bottomLeft = bl + shift;
            bottomLow = low + shift;
            if (pInfo->DoDeskew && pInfo->DoCrop) {
                double longIn;
                if (outW > outH) longIn = static_cast<double>(outW) / (swap ? yres : xres);
                else longIn = static_cast<double>(outH) / (swap ? xres : yres);
                if (longIn < pInfo->dExtraCropCompensationDocMax) {
                    const double comp = pInfo->dExtraCropCompensation;
                    const int32_t kx = static_cast<int32_t>(xres * comp / c + 0.5);
                    const int32_t ky = static_cast<int32_t>(yres * comp / c + 0.5);
                    pOut->CropPosX_Beg -= kx;
                    pOut->CropPosX_End += kx;
                    pOut->CropPosY_Beg -= ky;
                    pOut->CropPosY_End += ky;
                    outW += 2 * kx;
                    outH += 2 * ky;
                }
            } else if (pInfo->DoCrop) {
                outAngle = 0;
                auto srcX = [&](double X, double Y) { return static_cast<int32_t>(X * c + Y * s); };
                auto srcY = [&](double X, double Y) { return static_cast<int32_t>(-X * s + Y * c); };
                if (a > 0) {
                    pOut->CropPosY_Beg = srcY(xR, yT);
                    pOut->CropPosY_End = srcY(xL, yB);
                    pOut->CropPosX_Beg = srcX(xL, yT);
                    pOut->CropPosX_End = srcX(xR, yB);
                } else {
                    pOut->CropPosY_Beg = srcY(xL, yT);
                    pOut->CropPosY_End = srcY(xR, yB);
                    pOut->CropPosX_Beg = srcX(xL, yB);
                    pOut->CropPosX_End = srcX(xR, yT);
                }
                if (pInfo->nDoCropWithinImage) {
                    pOut->CropPosX_Beg = std::max(pOut->CropPosX_Beg, 0);
                    pOut->CropPosX_End = std::min(pOut->CropPosX_End, W);
                    pOut->CropPosY_Beg = std::max(pOut->CropPosY_Beg, -nTop);
                    pOut->CropPosY_End = std::min(pOut->CropPosY_End, H);
                }
                if (pIn->IsNewPage && pOut->CropPosY_Beg < 0) pOut->CropPosY_Beg = 0;
                sizeFromWindow();
                if (TooSmallOrLarge(outW, outH, xres, yres)) {
                    noEdge = 1;
                    fullImage();
                }
            } else if (pInfo->DoDeskew) {
                outAngle = a;
                const double Wd = W, Hd = H;
                if (a >= 0) {
                    pOut->CropPosY_Beg = 0;
                    pOut->CropPosY_End = static_cast<int32_t>(Hd * c + Wd * s);
                    pOut->CropPosX_Beg = static_cast<int32_t>(-Hd * s);
                    pOut->CropPosX_End = static_cast<int32_t>(Wd * c);
                } else {
                    pOut->CropPosY_Beg = static_cast<int32_t>(Wd * s);
                    pOut->CropPosY_End = static_cast<int32_t>(Hd * c);
                    pOut->CropPosX_Beg = 0;
                    pOut->CropPosX_End = static_cast<int32_t>(Wd * c - Hd * s);
                }
                sizeFromWindow();
                if (TooSmallOrLarge(outW, outH, xres, yres)) {
                    noEdge = 1;
                    fullImage();
                }
            } else {
                fullImage();
            }
        }
    }
    if (goNoEdge) {
        angleLast = 0;
        pDocInfo->dDocAngle = 0;
        outAngle = 0;
        pDocInfo->nDocOriginX = pDocInfo->nDocOriginY = 0;
        pDocInfo->nDocWidth = W;
        pDocInfo->nDocHeight = H + nTop;
        fullImage();
        QXLOG(QXLOG_L1, "Warning!! No edge.\n");
        bottomLeft = bottomLow = 0;
        pInfo->dLengthCorrection = 0;
        result = 102;
    }
    if (mx > 0 || my > 0) {
        // The margin is at most the window's own width and height: on a page
        // of a few lines at tens of thousands of dpi a card margin would
        // otherwise plan thousands of rows of fill. The side's margin is held
        // in inches, so that the read-out cuts off what was added here.
        const double inX = static_cast<double>(std::max(1, pOut->CropPosX_End - pOut->CropPosX_Beg)) / std::max(1, xres);
        const double inY = static_cast<double>(std::max(1, pOut->CropPosY_End - pOut->CropPosY_Beg)) / std::max(1, yres);
        double &held = cdcSide(side, pInfo->dOutExpandA, pInfo->dOutExpandB);
        if (held > inX || held > inY) {
            held = std::min({held, inX, inY});
            mx = static_cast<int32_t>(xres * held + 0.5);
            my = static_cast<int32_t>(yres * held + 0.5);
        }
    }
    pOut->CropPosY_Beg -= my;
    pOut->CropPosY_End += my;
    pOut->CropPosX_Beg -= mx;
    pOut->CropPosX_End += mx;
    outW += 2 * mx;
    outH += 2 * my;
    pOut->OutWidth = outW;
    pOut->OutHeight = outH;
    *plOutWidth = outW;
    *plOutHeight = outH;
    QXLOG(QXLOG_L5, "Out: CropPosY_Beg=%d\n", pOut->CropPosY_Beg);
    QXLOG(QXLOG_L5, "Out: CropPosY_End=%d\n", pOut->CropPosY_End);
    QXLOG(QXLOG_L5, "Out: CropPosX_Beg=%d\n", pOut->CropPosX_Beg);
    QXLOG(QXLOG_L5, "Out: CropPosX_End=%d\n", pOut->CropPosX_End);
    QXLOG(QXLOG_L5, "Out: OutWidth=%d\n", outW);
    QXLOG(QXLOG_L5, "Out: OutHeight=%d\n", outH);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", result);
    return result;
}
