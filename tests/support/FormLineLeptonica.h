// Leptonica's morphological form-line removal, the peer of the form-line
// tests and benchmark: per direction an opening with a brick as long as the
// shortest line along it, subtracted from the page, and the strokes that
// crossed the lines restored by a closing across the line's thickness ANDed
// with the page. Include after <allheaders.h>.
#pragma once

#include "support/FormLinePage.h"

namespace qxtest {

// The form as a leptonica image (1 = ink); any page with width, height and
// ink(x, y).
template <typename Form> PIX *PixOfForm(const Form &f) {
    PIX *p = pixCreate(f.width, f.height, 1);
    l_uint32 *d = pixGetData(p);
    const l_int32 wpl = pixGetWpl(p);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.ink(x, y)) SET_DATA_BIT(d + y * wpl, x);
    return p;
}

// Horizontal lines, then vertical lines from what is left; a new image.
inline PIX *LeptonicaLineRemoval(PIX *src, int brick, int thickness) {
    PIX *h = pixOpenBrick(nullptr, src, brick, 1);
    PIX *noH = pixSubtract(nullptr, src, h);
    PIX *closedH = pixCloseBrick(nullptr, noH, 1, thickness + 2);
    pixAnd(closedH, closedH, src);
    PIX *v = pixOpenBrick(nullptr, closedH, 1, brick);
    PIX *noV = pixSubtract(nullptr, closedH, v);
    PIX *closedV = pixCloseBrick(nullptr, noV, thickness + 2, 1);
    pixAnd(closedV, closedV, closedH);
    pixDestroy(&h);
    pixDestroy(&noH);
    pixDestroy(&closedH);
    pixDestroy(&v);
    pixDestroy(&noV);
    return closedV;
}

}  // namespace qxtest
