/*
 * IMCalibration.cpp - magnification calibration data.
 *
 * Ten IMPDATA records, one per paper path (ADF, flatbed) and resolution
 * class (150, 200, 300, 400, 600 dpi), loaded at the first initialisation
 * from the calibration files beside the library: the main INI files
 * "TorvoIMPD.ini" / "TorvoIMPDFB.ini" give the chart's counts and standard
 * block size, and one list file per resolution ("TorvoIMPD300.ini") gives
 * the measured blocks as six lists read by a small line parser. Records
 * that break what the correction needs (counts below 2, fewer entries than
 * blocks, a block row or column of no size) are kept invalid.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "corrections/CORLib.h"

static constexpr const char kLogSource[] = "IMCalibration";

namespace {

constexpr int32_t kClasses[5] = {150, 200, 300, 400, 600};
IMPDATA ImpAdf[5], ImpFb[5];

void Log(const char *fmt, int line) { WriteDebugLog(QXLOG_L1, "", "", fmt, kLogSource, line); }

// Value of an entry line: the decimal integer after its first "=".
int32_t EntryValue(const char *line) {
    const char *eq = strchr(line, '=');
    if (eq == nullptr) return 0;
    return static_cast<int32_t>(strtol(eq + 1, nullptr, 10));
}

}  // namespace

IMPDATA *IM_Record(int32_t algorithmId, int32_t resolution) {
    for (int i = 0; i < 5; ++i)
        if (kClasses[i] == resolution) return algorithmId == 1 ? &ImpAdf[i] : algorithmId == 2 ? &ImpFb[i] : nullptr;
    return nullptr;
}

int32_t IM_FileExists(const char *path) {
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (f == nullptr) return 0;
    fclose(f);
    return 1;
}

void IM_FreeSlot(IMPDATA *rec) {
    for (int32_t **p : {&rec->HVD, &rec->VVD, &rec->BWX, &rec->BHY, &rec->BIX, &rec->BIY, &rec->ColumnWidths,
                        &rec->RowHeights}) {
        FreeMemory(*p);
        *p = nullptr;
    }
    rec->valid = 0;
}

int32_t IM_ReadVariationIni(const char *path, int32_t d, int32_t count, int32_t *const lists[6]) {
    FILE *f = fopen(path, "r");
    if (f == nullptr) return ERR_NOTSUPPORT;
    // Section names in the order the parser tests them.
    static constexpr const char *kNames[6] = {"BIX%dG", "BIY%dG", "HVD%dG", "VVD%dG", "BWX%dG", "BHY%dG"};
    char names[6][32];
    for (int i = 0; i < 6; ++i) snprintf(names[i], sizeof names[i], kNames[i], d);
    char line[260];
    bool pending = false;   // `line` holds a line still to be tested from list `from`
    int from = 0;
    for (;;) {
        if (!pending) {
            if (fgets(line, sizeof line, f) == nullptr) break;
            from = 0;
        }
        pending = false;
        int list = -1;
        for (int i = from; i < 6; ++i)
            if (strstr(line, names[i]) != nullptr) {
                list = i;
                break;
            }
        if (list < 0) continue;
        int32_t n = 0;
        bool ended = false;
        while (fgets(line, sizeof line, f) != nullptr) {
            if (strchr(line, '=') == nullptr) {
                ended = true;
                break;
            }
            if (n == count) {   // the entry after the last is read and dropped
                ended = true;
                break;
            }
            lists[list][n++] = EntryValue(line);
        }
        // The line that ended a list is tested for the names after its own.
        if (ended && list < 5) {
            pending = true;
            from = list + 1;
        }
    }
    fclose(f);
    return 0;
}

int32_t IM_LoadIniSlot(const char *dir, const char *base, int32_t d, IMPDATA *rec) {
    char mainFile[600], listFile[600], section[16], key[64];
    snprintf(mainFile, sizeof mainFile, "%s%s.ini", dir, base);
    snprintf(listFile, sizeof listFile, "%s%s%d.ini", dir, base, d);
    snprintf(section, sizeof section, "IMP%d", d);
    struct {
        const char *format;
        int32_t *field;
    } keys[5] = {{"XpositionCnt%d", &rec->XpositionCnt},
                 {"YpositionCnt%d", &rec->YpositionCnt},
                 {"StdBlockChartWidth%d", &rec->StdBlockChartWidth},
                 {"StdBlockChartHeight%d", &rec->StdBlockChartHeight},
                 {"VariationDataCnt%d", &rec->VariationDataCnt}};
    for (auto &k : keys) {
        snprintf(key, sizeof key, k.format, d);
        int32_t v = 0, size = sizeof v;
        if (ReadIniFile(mainFile, section, key, &v, &size, 'i') == 0) *k.field = v;
    }
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] XCnt = %d, YCnt = %d, SBCW = %d, SBCH = %d, VarCnt = %d\n", kLogSource,
                  __LINE__, rec->XpositionCnt, rec->YpositionCnt, rec->StdBlockChartWidth, rec->StdBlockChartHeight,
                  rec->VariationDataCnt);
    rec->valid = 0;
    const int32_t n = rec->VariationDataCnt;
    if (n == 0) return 0;
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] load %s%d.ini\n", kLogSource, __LINE__, base, d);
    // The middle BIX and BIY entries tell whether the list file is there.
    char middle[16];
    snprintf(middle, sizeof middle, "%d", n / 2);
    int32_t bix = 0, biy = 0, size = sizeof bix;
    char bixName[16], biyName[16];
    snprintf(bixName, sizeof bixName, "BIX%dG", d);
    snprintf(biyName, sizeof biyName, "BIY%dG", d);
    ReadIniFile(listFile, bixName, middle, &bix, &size, 'i');
    size = sizeof biy;
    ReadIniFile(listFile, biyName, middle, &biy, &size, 'i');
    // Records the correction cannot lay out are not loaded.
    const bool sane = n > 0 && rec->XpositionCnt >= 2 && rec->YpositionCnt >= 2 && rec->XpositionCnt <= 4096 &&
                      rec->YpositionCnt <= 4096 && n >= rec->XpositionCnt * rec->YpositionCnt &&
                      rec->StdBlockChartWidth > 0 && rec->StdBlockChartHeight > 0;
    if (bix + biy == 0 || !sane) {
        Log("[%s:%d] load ini failed\n", __LINE__);
        IM_FreeSlot(rec);
        return 0;
    }
    IM_FreeSlot(rec);
    int32_t **arrays[8] = {&rec->BIX, &rec->BIY, &rec->HVD, &rec->VVD, &rec->BWX, &rec->BHY, &rec->ColumnWidths,
                           &rec->RowHeights};
    const int32_t counts[8] = {n, n, n, n, n, n, rec->XpositionCnt, rec->YpositionCnt};
    for (int i = 0; i < 8; ++i) {
        *arrays[i] = static_cast<int32_t *>(
            AllocateMemory(nullptr, static_cast<size_t>(counts[i]) * sizeof(int32_t), QXMEM_ZERO));
        if (*arrays[i] == nullptr) {
            Log("[%s:%d] ini buffer allocate error\n", __LINE__);
            IM_FreeSlot(rec);
            return ERR_LOWMEMORY;
        }
    }
    Log("[%s:%d] ini buffer allocate success\n", __LINE__);
    int32_t *const lists[6] = {rec->BIX, rec->BIY, rec->HVD, rec->VVD, rec->BWX, rec->BHY};
    if (IM_ReadVariationIni(listFile, d, n, lists) != 0) return 0;
    for (int32_t c = 0; c < rec->XpositionCnt; ++c) rec->ColumnWidths[c] = rec->BWX[c];
    for (int32_t r = 0; r < rec->YpositionCnt; ++r) rec->RowHeights[r] = rec->BHY[r * rec->XpositionCnt];
    for (int32_t c = 0; c < rec->XpositionCnt; ++c)
        if (rec->ColumnWidths[c] <= 0) return 0;
    for (int32_t r = 0; r < rec->YpositionCnt; ++r)
        if (rec->RowHeights[r] <= 0) return 0;
    Log("[%s:%d] load ini success\n", __LINE__);
    rec->valid = 1;
    return 0;
}

int32_t IM_InitializeFrom(const char *dir) {
    Log("[%s:%d] image magnification Initialize\n", __LINE__);
    if (dir == nullptr || dir[0] == '\0') {
        Log("[%s:%d] image magnification search path failed\n", __LINE__);
        return ERR_NODATA;
    }
    struct Path {
        const char *base, *okLine, *missing;
        IMPDATA *records;
    } paths[2] = {{"TorvoIMPD", "[%s:%d] Check ADF paper size : OK\n", "[%s:%d] image magnification TorvoIMPD.ini no exist\n",
                   ImpAdf},
                  {"TorvoIMPDFB", "[%s:%d] Check FB paper size : OK\n",
                   "[%s:%d] image magnification TorvoIMPDFB.ini no exist\n", ImpFb}};
    for (const Path &p : paths) {
        Log(p.okLine, __LINE__);
        char mainFile[600];
        snprintf(mainFile, sizeof mainFile, "%s%s.ini", dir, p.base);
        if (!IM_FileExists(mainFile)) {
            Log(p.missing, __LINE__);
            continue;
        }
        for (int i = 0; i < 5; ++i) {
            const int32_t r = IM_LoadIniSlot(dir, p.base, kClasses[i], &p.records[i]);
            if (r != 0) {
                Log("[%s:%d] image magnification Initialize failed\n", __LINE__);
                IM_Terminate();
                return r;
            }
        }
    }
    Log("[%s:%d] image magnification Initialize finish\n", __LINE__);
    return 0;
}

int32_t IM_Initialize() {
    char dir[260] = "";
    if (GetLibraryDirectory(sizeof dir, dir) <= 0) dir[0] = '\0';
    return IM_InitializeFrom(dir);
}

void IM_Terminate() {
    Log("[%s:%d] image magnification Terminate\n", __LINE__);
    for (IMPDATA &r : ImpAdf) IM_FreeSlot(&r);
    for (IMPDATA &r : ImpFb) IM_FreeSlot(&r);
    Log("[%s:%d] image magnification Terminate finish\n", __LINE__);
}
