/*
 * BGPBackgroundProcessingLib_ssse3.cpp - the SSSE3 kernel of the label
 * marking of colour detection, beside its scalar reference bgpMarkRowScalar
 * in BGPBackgroundProcessingLib.cpp (the tests compare both through
 * qxCpuUseVectors). Sixteen mask bytes a step: their labels come out of one
 * 16-byte load of the label row by a byte shuffle (the block's offsets from
 * bgpMarkBlocks); a marked byte takes a nonzero label, every other byte is
 * stored back as it was, and a block with no marked byte is not stored.
 */
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "background/BGPPrivate.h"

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void bgpMarkRowSsse3(const uint8_t *roi, const int32_t *base, const uint8_t *shuffle,
                                                      uint8_t *m, size_t blocks) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t g = 0; g < blocks; ++g) {
        const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m + 16 * g));
        const __m128i unmarked = _mm_cmpeq_epi8(mv, zero);
        if (_mm_movemask_epi8(unmarked) == 0xFFFF) continue;
        const __m128i label = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(roi + base[g])),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(shuffle + 16 * g)));
        const __m128i keep = _mm_or_si128(unmarked, _mm_cmpeq_epi8(label, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(m + 16 * g),
                         _mm_or_si128(_mm_and_si128(keep, mv), _mm_andnot_si128(keep, label)));
    }
}
#else
void bgpMarkRowSsse3(const uint8_t *, const int32_t *, const uint8_t *, uint8_t *, size_t) {}
#endif
