/*
 * ChannelDrop.h - one row of the dominant-channel drop on 3-byte pixels:
 * a pixel whose channel c exceeds both others by more than D becomes 255,
 * any other pixel its luma (3R + 6G + B) / 10. The white-point table is
 * applied afterwards by the caller (it maps 255 to 255). The scalar
 * reference is ChannelDropRowScalar; the SSSE3 kernel beside it
 * (ChannelDrop_ssse3.cpp) does sixteen pixels at a time, and the tests
 * compare the two through qxCpuUseVectors.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace colordrop {

// d[x] for the pixels x in [x0, n) of a packed RGB row s; c is the index of
// the dominant channel (0, 1 or 2), D the drop threshold.
void ChannelDropRowScalar(const uint8_t *s, uint8_t *d, size_t x0, size_t n, int c, int D);

// The SSSE3 form, called only when qxCpuHas(QXCpu::SSSE3); returns the first
// pixel it left for the scalar form. It reads no byte past pixel n - 1.
size_t ChannelDropRowSsse3(const uint8_t *s, uint8_t *d, size_t n, int c, int D);

// Both: the SSSE3 form when it can, then the scalar form for the rest.
void ChannelDropRow(const uint8_t *s, uint8_t *d, size_t n, int c, int D);

}  // namespace colordrop
