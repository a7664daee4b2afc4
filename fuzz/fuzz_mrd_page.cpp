// libFuzzer target of the zone reader on hostile pages: the first four
// bytes pick the page size, mode and resolution, the rest tile the page.
// The shipped model is loaded once, so every stage of the reader runs.
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/MRDLib.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    MRDInitialize(QX_SOURCE_DIR "/recognition/data/MRDAllDatabase");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    const int32_t w = 200 + data[0] * 2, h = 200 + data[1] * 2;
    const uint8_t mode = (data[2] & 1) ? 4 : 2;
    static const int32_t kDpi[4] = {200, 150, 300, 240};
    const int32_t dpi = kDpi[data[3] & 3], bpp = mode == 4 ? 3 : 1;
    std::vector<uint8_t> page(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bpp));
    const size_t n = size - 4;
    for (size_t i = 0; i < page.size(); ++i) page[i] = data[4 + (i / static_cast<size_t>(bpp)) % n];
    MRDRESULT r;
    MRDDataInitialize(&r);
    MRDMachineReadableDetection(page.data(), w, h, w * bpp, dpi, mode, &r);
    MRDFreeMemory(&r);
    return 0;
}
