// The strip analysis options the crop-deskew tests start from: crop and
// deskew with the background's luminance and colour, a 300-dpi unit and
// white padding, whole page (page mode) or strips.
#pragma once

#include "cropdeskew/cropdeskew.h"

namespace qxtest {

inline CDCContParam CropDeskewParam(bool pageMode) {
    CDCContParam p{};
    p.nDoInternalSettings = 1;
    p.nIsFirstDoc = 1;
    p.flags = CDCFLAG_DoCrop | CDCFLAG_DoDeskew | CDCFLAG_DoUseBackgroundLum | CDCFLAG_DoUseBackgroundChr |
              (pageMode ? CDCFLAG_IsPageMode : 0);
    p.lResolutionUnit = 300;
    p.nDoSetPaddedColor = 1;
    p.byFillR = p.byFillG = p.byFillB = 255;
    return p;
}

}  // namespace qxtest
