/*
 * MRDMain.cpp - the result record of the machine-readable-zone reader.
 *
 * MRDRESULT is owned by the caller: byte 0 is the caller's and is never
 * written, bytes 1 to 172 are cleared before a detection, and the three
 * arrays the record points to come from AllocateMemory and are released
 * here when the caller hands the record back.
 */
#include <cstring>

#include "recognition/MRDLib.h"
#include "recognition/recognition.h"

static constexpr const char kLogSource[] = "MRDMain";

namespace {

uint8_t *Bytes(MRDRESULT *pResult) { return reinterpret_cast<uint8_t *>(pResult); }

}  // namespace

int32_t MRDDataInitialize(MRDRESULT *pResult) {
    if (pResult != nullptr) memset(Bytes(pResult) + 1, 0, sizeof(MRDRESULT) - 1);
    MRDLOG("MRD data Initialize.\n");
    return 0;
}

int32_t MRDDataTerminal(MRDRESULT *pResult) {
    if (pResult != nullptr) {
        memset(Bytes(pResult) + offsetof(MRDRESULT, FormCode), 0,
               offsetof(MRDRESULT, pFields) - offsetof(MRDRESULT, FormCode));
        FreeMemory(pResult->pTextBuffer);
        FreeMemory(pResult->pFields);
        FreeMemory(pResult->pNames);
        memset(Bytes(pResult) + offsetof(MRDRESULT, pFields), 0, sizeof(MRDRESULT) - offsetof(MRDRESULT, pFields));
    }
    MRDLOG("MRD data Terminal.\n");
    return 0;
}

int32_t MRDOptionalStep(MRDRESULT *pResult) {
    (void)pResult;
    return 0;
}

int32_t MRDFreeMemory(MRDRESULT *pResult) {
    static constexpr const char kFunc[] = "MRDFreeMemory";
    QXLOG_NAMED(QXLOG_L1, kFunc, "MRD Free Memory Start\n");
    MRDDataTerminal(pResult);
    QXLOG_NAMED(QXLOG_L1, kFunc, "MRD Free Memory End\n");
    return 0;
}
