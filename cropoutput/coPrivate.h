/*
 * coPrivate.h - helpers shared by the sources of the crop-deskew output
 * stage: log levels the core header does not name, and small decisions
 * that tests check against their worked examples.
 */
#pragma once

#include <cstdint>

constexpr int32_t QXLOG_L6 = static_cast<int32_t>(0x80000006u);
constexpr int32_t QXLOG_L7 = static_cast<int32_t>(0x80000007u);

// A strip is taken for dark document content when four or more dark colours
// cover 60 % with 30 % very dark, or otherwise when 70 % is very dark.
inline int32_t coIsDarkBorder(int32_t nDark, int32_t darkAmt, int32_t veryDarkAmt) {
    if (nDark >= 4 && darkAmt >= 60) return veryDarkAmt >= 30 ? 1 : 0;
    return veryDarkAmt >= 70 ? 1 : 0;
}
