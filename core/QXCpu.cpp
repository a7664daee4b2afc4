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

struct Features {
    bool sse2 = false;
    bool ssse3 = false;
    bool avx2 = false;
    Features() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        sse2 = __builtin_cpu_supports("sse2");
        ssse3 = __builtin_cpu_supports("ssse3");
        avx2 = __builtin_cpu_supports("avx2");
#endif
    }
};

std::atomic<bool> UseVectors{true};

}  // namespace

bool qxCpuHas(QXCpu feature) {
    static const Features probed;
    if (!UseVectors.load(std::memory_order_relaxed)) return false;
    switch (feature) {
    case QXCpu::SSE2: return probed.sse2;
    case QXCpu::SSSE3: return probed.ssse3;
    case QXCpu::AVX2: return probed.avx2;
    }
    return false;
}

void qxCpuUseVectors(bool on) { UseVectors.store(on, std::memory_order_relaxed); }
