// Machine-readable-zone result record: clearing keeps the caller byte,
// releasing frees the three arrays through the export and clears the record.
#include <cstring>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "core/Public.h"
#include "recognition/MRDLib.h"

namespace {

const uint8_t *Bytes(const MRDRESULT &r) { return reinterpret_cast<const uint8_t *>(&r); }

bool ZeroFrom(const MRDRESULT &r, size_t first) {
    for (size_t i = first; i < sizeof r; ++i)
        if (Bytes(r)[i] != 0) return false;
    return true;
}

// A record filled like a detection: one name part with one variant and a
// document number.
void Fill(MRDRESULT &r) {
    auto *fields = static_cast<MRDRESULTFIELD *>(AllocateMemory(nullptr, 2 * sizeof(MRDRESULTFIELD), QXMEM_ZERO));
    auto *names = static_cast<MRDRESULTNAME *>(AllocateMemory(nullptr, sizeof(MRDRESULTNAME), QXMEM_ZERO));
    auto *text = static_cast<char *>(AllocateMemory(nullptr, 16, QXMEM_ZERO));
    memcpy(text, "DOE\0L898902C3\0", 14);
    fields[0] = {102, 3, text};
    fields[1] = {103, 9, text + 4};
    names[0] = {1, &fields[0]};
    r.FormCode = 6001;
    r.Slot[0] = {1, names};
    r.Slot[1] = {1, &fields[1]};
    r.pFields = fields;
    r.pNames = names;
    r.pTextBuffer = text;
}

TEST(MrzResult, LayoutIsPacked) {
    EXPECT_EQ(sizeof(MRDRESULT), 173u);
    EXPECT_EQ(offsetof(MRDRESULT, FormCode), 13u);
    EXPECT_EQ(offsetof(MRDRESULT, Slot) + 12 * 10, 137u);
    EXPECT_EQ(offsetof(MRDRESULT, pFields), 149u);
    EXPECT_EQ(offsetof(MRDRESULT, pTextBuffer), 165u);
}

TEST(MrzResult, InitializeKeepsCallerByteAndReleasesNothing) {
    for (const uint8_t callerByte : {uint8_t{0}, uint8_t{1}, uint8_t{7}}) {
        MRDRESULT r;
        memset(&r, 0xA5, sizeof r);   // leftovers, including stray pointers
        r.CallerByte = callerByte;
        EXPECT_EQ(MRDDataInitialize(&r), 0);
        EXPECT_EQ(r.CallerByte, callerByte);
        EXPECT_TRUE(ZeroFrom(r, 1));
    }
}

TEST(MrzResult, FreeMemoryReleasesAndClears) {
    MRDRESULT r{};
    r.CallerByte = 7;
    r.Reserved[3] = 9;   // bytes 1..12 are left to the caller after a release
    Fill(r);
    const int32_t before = MemoryUsage_GetCurrentTotal();
    EXPECT_EQ(MachineReadableDetectionFreeMemory(&r), 0);
    EXPECT_EQ(r.CallerByte, 7);
    EXPECT_EQ(r.Reserved[3], 9);
    EXPECT_TRUE(ZeroFrom(r, 13));
    EXPECT_LE(MemoryUsage_GetCurrentTotal(), before);
    // Releasing again, a cleared record, or none at all is harmless.
    EXPECT_EQ(MachineReadableDetectionFreeMemory(&r), 0);
    EXPECT_TRUE(ZeroFrom(r, 13));
    EXPECT_EQ(MachineReadableDetectionFreeMemory(nullptr), 0);
    EXPECT_EQ(MRDOptionalStep(&r), 0);
}

}  // namespace
