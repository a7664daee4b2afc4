// libFuzzer target of the character-model loader: the input becomes a model
// file in a scratch directory; whatever loads is run once on a sampled box
// in every recognition mode and released again.
#include <cstdio>
#include <string>

#include "fuzz_record.h"
#include "recognition/MRDLib.h"

namespace {

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    path = std::string(qxfuzz::ScratchDir()) + "/MRDAllDatabase";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    if (MRDInitialize(path.c_str()) == 0) {
        uint8_t page[24 * 24];
        for (size_t i = 0; i < sizeof page; ++i) page[i] = static_cast<uint8_t>(size ? data[i % size] : 0);
        for (uint8_t mode = 0; mode <= 5; ++mode) {
            int32_t cls = 0, classes[5] = {}, votes[5] = {}, count = 0;
            double score = 0, scores[5] = {};
            MRDRecognizeChar(page, 24, 24, 2, 3, 20, 21, &cls, &score, classes, scores, votes, &count, MRDAlnumNet,
                             MRDModelTable, mode);
        }
    }
    MRDTerminal();
    return 0;
}
