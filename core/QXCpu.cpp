/*
 * QXCpu.cpp - the one probe of the processor's vector instructions.
 *
 * Vector kernels are chosen at run time through qxCpuHas: the processor is
 * asked once, and the answer can be narrowed to the scalar references for
 * tests that compare both (qxCpuUseVectors).
 */
#include <atomic>

#include "core/Public.h"

namespace {

// Bits of the features the processor runs (1 << QXCpu), probed once.
uint8_t Probed() {
    static const uint8_t bits = [] {
        uint8_t b = 0;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("sse2")) b |= 1u << static_cast<int>(QXCpu::SSE2);
        if (__builtin_cpu_supports("ssse3")) b |= 1u << static_cast<int>(QXCpu::SSSE3);
        if (__builtin_cpu_supports("avx2")) b |= 1u << static_cast<int>(QXCpu::AVX2);
#endif
        return b;
    }();
    return bits;
}

// The features in use: the probed ones, or none while vectors are off.
// kUnknown until the first question; kernels ask at every call, so the
// answer is one load once known.
constexpr uint8_t kUnknown = 0x80;
std::atomic<uint8_t> InUse{kUnknown};

}  // namespace

bool qxCpuHas(QXCpu feature) {
    uint8_t bits = InUse.load(std::memory_order_relaxed);
    if (bits & kUnknown) {
        uint8_t expected = kUnknown;
        // A concurrent qxCpuUseVectors wins over the first probe.
        InUse.compare_exchange_strong(expected, Probed(), std::memory_order_relaxed);
        bits = InUse.load(std::memory_order_relaxed);
    }
    return (bits >> static_cast<int>(feature)) & 1u;
}

void qxCpuUseVectors(bool on) { InUse.store(on ? Probed() : 0, std::memory_order_relaxed); }
