/*
 * PCRPatchCodeLib.h - the patch-code type table shared by the reader and
 * the sheet creator, and the reader's and creator's steps, for the module
 * and its tests.
 */
#pragma once

#include <array>
#include <cstdint>

#include "core/quenderlux_types.h"

// Type code: bits 3..0 are bars 1..4 (1 wide, 0 narrow), bit 4 the Kodak
// family. Status values of the sixteen types.
struct PcrTypeEntry {
    int32_t type;
    int64_t status;
    char label;   // the character after "Patch" ('1' .. '9', '0' for ten, 'T')
};
inline constexpr std::array<PcrTypeEntry, 16> kPcrTypes = {{
    {0x0C, -1025, '1'}, {0x09, -1026, '2'}, {0x0A, -1027, '3'}, {0x06, -1028, '4'},
    {0x05, -1029, '5'}, {0x03, -1030, '6'}, {0x0E, -1031, '7'}, {0x0D, -1032, '8'},
    {0x0B, -1033, '9'}, {0x07, -1034, '1'}, {0x1C, -1044, '1'}, {0x19, -1045, '2'},
    {0x1A, -1046, '3'}, {0x16, -1047, '4'}, {0x15, -1048, 'T'}, {0x13, -1049, '6'},
}};

// Status of a type code (0 for a code outside the table), and back.
int64_t pcrStatusOfType(int32_t type);
int32_t pcrTypeOfStatus(int64_t status);

// Scan columns of a page: their count (a multiple of 4), margin and step;
// column k lies at pcrColumnX(k, margin, step).
int32_t pcrColumnCount(int32_t width, int32_t xres, int32_t *pMargin, int32_t *pStep);
int32_t pcrColumnX(int32_t k, int32_t margin, int32_t step);

int32_t pcrGetLineProjectData(int32_t x, int32_t *pnList, int32_t nListLen, int32_t nLead, const uint8_t *pSrc,
                              int32_t nBitsPerChannel, int32_t nChannels, int32_t nChannelSeq, int32_t nWidth,
                              int32_t nHeight, int32_t nStride, int32_t nYRes, int32_t nSampleRes, int32_t nEdgeStep,
                              int32_t nThreshold);
int32_t pcrCheckPatchCode(int32_t *pnType, const int32_t *pnList, int32_t nListLen, int32_t nSampleRes, int32_t L,
                          int32_t H, int32_t P, int32_t W);
int32_t pcrCheckKodakPatchCode(int32_t *pnType, const int32_t *pnList, int32_t nListLen, int32_t nPatternLen,
                               int32_t nWideMin, int32_t nWideMax, int32_t nNarrowMin, int32_t nNarrowMax,
                               int32_t nGapMin, int32_t nGapMax, int32_t nTolerance, int32_t nWideStep);
int32_t QXPCRPatchCodeReader(int32_t *pnType, const uint8_t *pSrc, int32_t nBitsPerChannel, int32_t nChannels,
                             int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nStride, int32_t nXRes,
                             int32_t nYRes);
// (message, status) of a reader or creator result.
int32_t pcrMapResult(int32_t r, int32_t type, int64_t &status);

int32_t QXPCRPatchCodeCreator(int32_t nType, uint8_t *pDst, int32_t nBitsPerChannel, int32_t nChannels,
                              int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nStride, int32_t nXRes,
                              int32_t nYRes);
