/*
 * CFPContFormPaperLib.h - the continuous-form-paper core inside the module:
 * per-side paper state, the strip step that collects, searches and cuts, and
 * the one-dimensional profile helpers it is built from. The module's entry
 * (CFPContFormPaper.cpp) and the tests use it; nothing else does.
 */
#pragma once

#include <cstdint>

// Parameters of one call, lengths in lines.
struct CFPInfo {
    int32_t nSide;            // 0 front, 1 rear
    int32_t nIsFinished;      // 1 on the last strip of the paper
    int32_t nPaperLength;     // one page, lines
    int32_t nHolesNum;        // tractor holes per page
    int32_t nOverlappedT;     // lines of the previous page repeated above each page
    int32_t nOverlappedB;     // lines of the next page repeated below each page
    int32_t nDoCrop;          // 1: crop the left and right paper margins
    int32_t nDisableCutting;  // 1: keep the cut at the search band's middle
};

// One side's paper between calls; all zero while idle.
struct CFPSideState {
    int32_t nImageStatus;   // 1 while a working buffer holds paper
    int32_t nPages;         // pages handed out for this paper
    int32_t nTopFound;      // 1 once the paper's top edge is row 0
    uint8_t *pBuffer;       // working buffer (library-internal)
    uint8_t *pOrigin;       // row 0 of the current page inside pBuffer
    int32_t nChannels, nColorSeq;
    int32_t nWidth, nWidthStep;  // pixels and bytes per held row (rows are held packed)
    int32_t nRowsAbove;     // valid rows above row 0 (top overlap), at most nOverlappedT
    int32_t nRows;          // rows held from row 0 down
    int32_t nCapacity;      // rows that fit from row 0 down
    int32_t nAboveCapacity; // rows that fit above row 0
};

int32_t QXCFPContFormPaper(CFPInfo *pInfo, const uint8_t *pSrc, int32_t nDepth, int32_t nChannels,
                           int32_t nColorSeq, int32_t nWidth, int32_t nHeight, int32_t nWidthStep,
                           int32_t nResolutionX, int32_t nResolutionY, int32_t nColorSeqDes,
                           int32_t *pnDoGetDesImage, uint8_t **pDes, int32_t *pnDesWidth, int32_t *pnDesHeight,
                           int32_t *pnDesWidthStep);
int32_t QXCFPReset(int32_t nSide);
int32_t QXCFPCheckImage(int32_t nSide);
// The same for the module's entries, with a log line; 0 for a side past 1.
int32_t cfpCheckImage(int64_t lSide);
// The state of a side, for the tests; null for a bad side.
const CFPSideState *cfpSideState(int32_t nSide);

int32_t cfpImageShift(CFPSideState *pState, const CFPInfo *pInfo, int32_t nShift);
int32_t cfpPositionHistogram(const uint8_t *pSrc, int32_t nDepth, int32_t nChannels, int32_t nColorSeq,
                             int32_t nWidth, int32_t nHeight, int32_t nWidthStep, int32_t *pnColHist,
                             int32_t *pnRowHist);
int32_t cfpGetPosition(const int32_t *pnHist, int32_t nCount, int32_t nHalfWin, int32_t nThreshold,
                       int32_t nMinRun, int32_t *pbFound, int32_t *pnStart, int32_t *pnEnd);
int32_t cfpHolesHistogram(const uint8_t *pSrc, int32_t nDepth, int32_t nChannels, int32_t nColorSeq,
                          int32_t nSearch, int32_t nHeight, int32_t nWidthStep, int32_t nStep, int32_t nScan,
                          int32_t nPaperLevel, int32_t nHoleLevel, int32_t nTolerance, int32_t nMinRun,
                          int32_t nMaxRun, int32_t *pnHist);
int32_t cfpSeekHolePos(const int32_t *pnHist, int32_t nCount, int32_t nHoles, int32_t nThreshold,
                       int32_t nMinRun, int32_t nMaxRun, int32_t *pbFound, int32_t *pnPos, int32_t *pnLength);
int32_t cfpEdgeHistogram(const uint8_t *pSrc, int32_t nDepth, int32_t nChannels, int32_t nColorSeq,
                         int32_t nWidth, int32_t nHeight, int32_t nWidthStep, int32_t nPaperLevel, int32_t nGap,
                         int32_t nDist, int32_t nDiffThr, int32_t nColorDiff, int32_t *pnHist);
int32_t cfpErodeLine(const int32_t *pnIn, int32_t *pnOut, int32_t nCount, int32_t nIterations);
int32_t cfpDilateLine(const int32_t *pnIn, int32_t *pnOut, int32_t nCount, int32_t nIterations);
