// libFuzzer target of the configuration reader: the input becomes
// "Quenderlux.ini" in a scratch directory (read through the in-memory copy
// and its section cache) and a second file read line by line, and a few
// keys of every value type are looked up, layered by ReadScannerSettings.
#include <string>

#include "fuzz_record.h"

namespace {

std::string dir;

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(data, 1, size, f);
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    dir = qxfuzz::ScratchDir();
    SetQuenderluxINIPath(dir.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the size of the caller's text buffer.
    const int32_t textSize = 1 + data[0] % 300;
    WriteFile(dir + "/Quenderlux.ini", data + 1, size - 1);
    const std::string other = dir + "/Other.ini";
    WriteFile(other, data + 1, size - 1);
    ReleaseIniCache();
    static const char *const kSections[] = {"Quenderlux", "quenderlux", "04C5_1234", "Series", "", "A"};
    static const char *const kKeys[] = {"DEBUGLEVEL", "DEBUGPATH", "ModelSeries", "key", "K", ""};
    for (const char *section : kSections)
        for (const char *key : kKeys) {
            int32_t i = 0, n = 4;
            ReadIniFile("Quenderlux.ini", section, key, &i, &n, 'i');
            uint64_t x = 0;
            n = 8;
            ReadIniFile("Quenderlux.ini", section, key, &x, &n, 'x');
            char text[300];
            n = textSize;
            ReadIniFile("Quenderlux.ini", section, key, text, &n, 's');
            n = textSize;
            ReadIniFile(other.c_str(), section, key, text, &n, 's');
        }
    int32_t v = 0, n = 4;
    ReadScannerSettings("Quenderlux.ini", "04C5_1234", "key", &v, &n, 'i');
    char text[300];
    n = textSize;
    ReadScannerSettings("Quenderlux.ini", "04C5_1234", "ModelSeries", text, &n, 's');
    return 0;
}
