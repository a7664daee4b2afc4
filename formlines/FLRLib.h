/*
 * FLRLib.h - form-line removal's own declarations, for its sources and its
 * tests (what other modules may call is in formlines.h, included here): the
 * records its passes share, namely the pixel marks of the working image,
 * the analysis parameters, the control and object records, the fill
 * scratch record and the chained element pools and lists in which found
 * lines are recorded, and the passes and steps themselves. All memory comes
 * from the toolkit allocator in the form-line slot under a scope key and
 * mode stored in the record.
 */
#pragma once

#include <cstdint>

#include "formlines/formlines.h"
#include "toolkit/toolkit.h"

constexpr int32_t FLR_SLOT = KT_SLOT_FORMLINES;

/* ---- Pixel marks of the working image --------------------------------------- */

constexpr uint8_t FLR_INK = 0;
constexpr uint8_t FLR_OBJECT = 1;
constexpr uint8_t FLR_LEVEL1 = 2;
constexpr uint8_t FLR_LEVEL2 = 4;
constexpr uint8_t FLR_KEPT = 16;
constexpr uint8_t FLR_LINE_KEPT = 32;
constexpr uint8_t FLR_LINE_REMOVED = 64;
constexpr uint8_t FLR_PAPER = 128;

/* ---- Parameters, control and object records ---------------------------------- */

struct flr_s_Params {
    int32_t iSmallObjMaxWidth;
    int32_t iSmallObjMaxHeight;
    int32_t iExtentMargin;
    int32_t iLen2mmA;
    int32_t iLen2mmB;
    int32_t iMinBandGap;
    int32_t iLineWidthUnit;
    int32_t iMaxLineWidthPlus2;
    int32_t iMaxLineWidth;
    int32_t iCount80;
    int32_t iLen2mmRound;
    int32_t iMinThinObjLength;
    int32_t iMinLineLength;
    int32_t iLen1mmRoundB;
    int32_t iCount20;
    int32_t iLen3p2mmRound;
    int32_t iValue3200;
    int32_t iValue3600;
    int32_t iReserved18;
    int32_t iReserved19;
    int32_t iPercent86;
    int32_t iPercent90;
    int32_t iPercent92;
    int32_t iReserved23;
    int32_t iCount2;
    int32_t iMaxPieces;
    int32_t iLen3mm;
    int32_t iSavedExtent;
    int32_t iMaxWidth1;
    int32_t iMinWidth1;
    int32_t iMaxWidth2;
    int32_t iMinWidth2;
    int32_t iObjMaxWidth1;
    int32_t iObjMinWidth1;
    int32_t iObjMaxWidth2;
    int32_t iObjMinWidth2;
    int32_t iMaxPoolLineLength;
    int32_t iMaxPoolLineWidth;
};

struct flr_s_Control {
    uint8_t byLineType;       // bit 0 horizontal lines, bit 1 vertical lines
    int32_t iMinLineLength;   // pixels, -1 when not given
    uint8_t *pDumpBuffer;     // scratch of the result dump
};

// Object types.
constexpr int32_t FLR_TYPE_HORIZONTAL = 1;
constexpr int32_t FLR_TYPE_VERTICAL = 2;
constexpr int32_t FLR_TYPE_BAND_ROWS = 4;
constexpr int32_t FLR_TYPE_BAND_COLUMNS = 8;
constexpr int32_t FLR_TYPE_BOTH_SIDES = 16;
constexpr int32_t FLR_TYPE_OTHER_ANGLE = 32;

constexpr int32_t FLR_MAX_ANGLES = 12;
constexpr int32_t FLR_RUN_HIST = 80;

// One connected object; its first seven fields are the fill result.
struct flr_s_Object {
    int32_t iLeft;
    int32_t iRight;
    int32_t iTop;
    int32_t iBottom;
    int32_t iPixelNumber;
    int32_t iWidth;
    int32_t iHeight;
    int32_t iObjectType;
    int32_t iMinSide;
    int32_t iLinePixelNumber;
    int32_t iPositionFlags;
    uint16_t wAnalysisFlags;
    int32_t iAngles[FLR_MAX_ANGLES];
    int32_t iNumOfAngles;
    KTVector sProjectToHorAxis;
    KTVector sProjectToVerAxis;
    KTVector sFilteredHorAxis;
    KTVector sFilteredVerAxis;
    KTVector sRowShift;
    KTVector sColumnShift;
    KTVector sCandidateMaskHor;
    KTVector sCandidateMaskVer;
    int32_t iNumOfCandidateLines_ProjectToHorAxis;
    int32_t iNumOfCandidateLines_ProjectToVerAxis;
    int32_t iNumOfLongLines_ProjectToHorAxis;
    int32_t iNumOfLongLines_ProjectToVerAxis;
    int32_t iGapHor;
    int32_t iGapVer;
    int32_t iGapHor2;
    int32_t iGapVer2;
    int32_t iSkewedWidth;
    int32_t iSkewedHeight;
    KTVector sExtraBuf1;
    KTVector sExtraBuf2;
    KTVector sExtraBuf3;
    KTVector sExtraBuf4;
    uint16_t wRunLengthHist[FLR_RUN_HIST];
    uint64_t scopeKey;
    int32_t allocMode;
};
using flr_s_PartialObject = flr_s_Object;

// The fill's result record is the head of the object record.
inline KTFillBox *FLRFillBoxOf(flr_s_Object *o) { return reinterpret_cast<KTFillBox *>(o); }

// Point lists of the fills (0, 1), high-pass work buffers (2 spectrum, 3
// time samples, 4 cosine table, 5 sine table, 6 work array), partial-object
// pass buffers (7 skewed projection, 8 line-pair test).
struct flr_s_FillScratch {
    KTVector buffers[9];
    uint64_t scopeKey;
};

void FLRObjectInit(flr_s_Object *object, uint64_t key, int32_t mode);
void FLRObjectReset(flr_s_Object *object);
void FLRFillScratchInit(flr_s_FillScratch *scratch, uint64_t key, int32_t mode);

/* ---- Chained element pools ------------------------------------------------------ */

template <class E> struct flr_s_PoolDesc {
    E *storage;
    int32_t capacity;
    int32_t used;
    flr_s_PoolDesc *next;
};

// Inline storage for N0 elements, then the pool header. Elements carry
// their link in a field `next`.
template <class E, int N0> struct flr_s_ChainedPool {
    static constexpr int32_t kInline = N0;
    E items[N0];
    E *pHead;
    E *pTail;
    flr_s_PoolDesc<E> first;
    flr_s_PoolDesc<E> *pCurrent;
    int32_t iCount;
    int32_t iInitialised;
    uint64_t scopeKey;
    int32_t iAllocMode;
};

struct flr_s_LineElement {
    int32_t iAngle;
    int32_t iLinePixelNumber;
    int32_t iSeedX;
    int32_t iSeedY;
    int32_t iLeft;
    int32_t iRight;
    int32_t iTop;
    int32_t iBottom;
    flr_s_LineElement *next;
};

// The data fields of a line element, as the line groups keep them.
struct flr_s_SegmentElement {
    int32_t iAngle;
    int32_t iLinePixelNumber;
    int32_t iSeedX;
    int32_t iSeedY;
    int32_t iLeft;
    int32_t iRight;
    int32_t iTop;
    int32_t iBottom;
};

struct flr_s_RangeElement {
    int32_t iLow;
    int32_t iHigh;
    flr_s_RangeElement *next;
};

using flr_s_LinePool = flr_s_ChainedPool<flr_s_LineElement, 100>;
using flr_s_RangePool = flr_s_ChainedPool<flr_s_RangeElement, 5>;

struct flr_s_PoolSetEntry {
    flr_s_LinePool pool;
    flr_s_PoolSetEntry *next;
};
using flr_s_PoolSetEntries = flr_s_ChainedPool<flr_s_PoolSetEntry, 5>;

// A pool set: five line pools and its own (unused) 5-entry pool.
struct flr_s_PoolSet {
    flr_s_LinePool pools[5];
    flr_s_PoolSetEntries entries;
};

struct flr_s_PoolSetElement {
    flr_s_PoolSet set;
    flr_s_PoolSetElement *next;
};
using flr_s_PoolSetPool = flr_s_ChainedPool<flr_s_PoolSetElement, 5>;

int32_t FLRLinePoolInit(flr_s_LinePool *pool, uint64_t key, int32_t mode);
flr_s_LineElement *FLRNewPoolElement(int32_t slot, flr_s_LinePool *pool, int32_t kind, int32_t count,
                                     int32_t *status);
flr_s_LineElement *FLRNewPoolElementChecked(flr_s_LinePool *pool, int32_t kind, int32_t count, int32_t *status);
flr_s_LineElement *FLRNewPoolElementUnchecked(flr_s_LinePool *pool, int32_t kind, int32_t count, int32_t *status);
int32_t FLRPoolAppendCopy(flr_s_LinePool *destination, const flr_s_LinePool *source);

int32_t FLRRangePoolInit(flr_s_RangePool *pool, uint64_t key, int32_t mode);
flr_s_RangeElement *FLRNewRangeElement(flr_s_RangePool *pool, int32_t kind, int32_t count, int32_t *status);
int32_t FLRPoolSetInit(flr_s_PoolSet *set, uint64_t key, int32_t mode);
int32_t FLRPoolSetPoolInit(flr_s_PoolSetPool *pool, uint64_t key, int32_t mode);
flr_s_PoolSetElement *FLRNewPoolSetElement(flr_s_PoolSetPool *pool, int32_t kind, int32_t count, int32_t *status);

/* ---- Lists ------------------------------------------------------------------------- */

struct flr_s_PoolListNode {
    flr_s_LinePool pool;
    flr_s_PoolListNode *next;
};

struct flr_s_PoolList {
    flr_s_PoolListNode *pFirst;
    flr_s_PoolListNode *pLast;
    uint64_t scopeKey;
    int32_t allocMode;
};

struct flr_s_LineGroup {
    int32_t iAngle;
    flr_s_SegmentElement *pElements;
    int32_t iElementCount;
    int32_t iLeft;
    int32_t iRight;
    int32_t iTop;
    int32_t iBottom;
    flr_s_RangePool ranges;
    KTVector sPositions;
    flr_s_LineGroup *next;
};

struct flr_s_GroupList {
    flr_s_LineGroup *pFirst;
    flr_s_LineGroup *pLast;
    uint64_t scopeKey;
    int32_t allocMode;
};

void FLRLinePoolReset(flr_s_PoolListNode *node);
void FLRPoolListInit(flr_s_PoolList *list, uint64_t key, int32_t mode);
void FLRGroupListInit(flr_s_GroupList *list, uint64_t key, int32_t mode);
int32_t FLRPoolListAppend(flr_s_PoolList *list);
int32_t FLRPoolListRemove(flr_s_PoolList *list, flr_s_PoolListNode *node);
flr_s_LineGroup *FLRGroupListAppend(flr_s_GroupList *list);
flr_s_SegmentElement *FLRResizeElementArray(flr_s_LineGroup *group, int32_t count, uint64_t key, int32_t mode);

/* ---- Segment pool, kind lists and orderings -------------------------------------- */

// Segment flags.
constexpr uint16_t FLR_SEG_REMOVE = 0x80;
constexpr uint16_t FLR_SEG_KEEP_A = 0x100;
constexpr uint16_t FLR_SEG_KEEP_B = 0x200;
constexpr uint16_t FLR_SEG_MARKED = 0x380;

struct FLRSegment {
    int32_t iUsed;
    int32_t iGroupMark;
    int32_t iLineCount;
    int32_t iFirstLine;
    int32_t iLastLine;
    int32_t iStartEdgeAngle;
    int32_t iEndEdgeAngle;
    int32_t iStartEdgeScore;
    int32_t iEndEdgeScore;
    int32_t iMidThickness;
    int32_t iLowThickness;
    int32_t iMeanThickness;
    uint16_t wFlags;
    uint8_t byKind;
    FLRSegment *pPoolNext;
    FLRSegment *pPoolPrev;
    FLRSegment *pListNext;
};

constexpr int32_t FLR_SEGMENT_BLOCK = 100;

struct FLRSegmentBlock {
    FLRSegment records[FLR_SEGMENT_BLOCK];
    int32_t iUsed;
    FLRSegmentBlock *next;
};

struct FLRSegmentList {
    FLRSegment *pCursor;
    FLRSegment *pHead;
};

struct FLRBandWorkspace {
    uint16_t wMode;
    uint8_t *pLineFlags;
    int32_t *pLineRuns;
    int32_t iCapacity;
    int32_t iLineCount;
    int32_t iFirstLine;
    int32_t iLastLine;
    FLRSegmentBlock inlineBlock;
    FLRSegmentBlock *pCurrentBlock;
    FLRSegmentList mainList;       // kinds 4, 8, 16, 32
    FLRSegmentList veryThickList;  // kind 128
    FLRSegmentList thickList;      // kind 64
    uint16_t wThicknessHist[FLR_RUN_HIST];
    int32_t iAngle;
    uint64_t scopeKey;
    int32_t allocMode;
};

void FLRBandWorkspaceInit(FLRBandWorkspace *ws, uint64_t key, int32_t mode);
void FLRSegmentPoolReset(FLRBandWorkspace *ws);
int32_t FLRSegmentBlockInit(FLRSegment *first, int32_t count);
int32_t FLRSegmentKindLists(FLRBandWorkspace *ws);
int32_t FLRSortSegmentsByLength(FLRSegment **head, FLRSegment **cursor);
int32_t FLRCheckMarkedCoverage(FLRBandWorkspace *ws);
int32_t FLRCheckMarkedCoverageIf(FLRBandWorkspace *ws);
int FLRCompareFirstDesc(const void *a, const void *b);
int FLRCompareFirstDesc2(const void *a, const void *b);
int FLRCompareRecord3Keys(const void *a, const void *b);

/* ---- Candidate masks, band lists and clean stretches ------------------------------ */

// Items of the band, gap and segment lists: first and last position.
struct FLRSpan {
    int32_t first;
    int32_t last;
};
FLRSpan FLRSpanOf(const KTBlockItem *item);
void FLRSetSpan(KTBlockItem *item, FLRSpan span);

int32_t FLRCopyProfileHor(flr_s_Object *object);
int32_t FLRCopyProfile(flr_s_Object *object, int32_t kind);
int32_t FLRProfileToMask(const KTVector *profile, KTVector *mask, int32_t threshold, int32_t before, int32_t after);
int32_t FLRNextBand(const flr_s_Object *object, int32_t start, int32_t *first, int32_t *last, int32_t kind);
// limit: left, right, top, bottom.
int32_t FLRBandAndGapLists(const flr_s_Object *object, const int32_t limit[4], KTBlockList *bands,
                           KTBlockList *gaps, int32_t direction);
// rect: left, right, top, bottom.
int32_t FLRMarkedOnBothLines(const KTImage *image, const int32_t rect[4], int32_t direction);

int32_t FLRRunsToSegments(int32_t base, const uint8_t *pixels, int32_t n, int32_t step, uint8_t value, int32_t mode,
                          int32_t minLength, KTBlockList *list);
// range: left, right, top, bottom.
int32_t FLRGapProbeRuns(const KTImage *image, const int32_t range[4], const KTBlockList *bands, uint8_t value,
                        const flr_s_Params *params, const flr_s_Control *control, int32_t direction,
                        KTBlockList *first, KTBlockList *second);
int32_t FLRIntersectSegments(const KTBlockList *a, const KTBlockList *b, KTBlockList *out);
int32_t FLRSolidBandSegments(const KTImage *image, uint8_t value, const KTBlockList *segments,
                             const KTBlockList *bands, KTBlockList *out, int32_t direction);
int32_t FLRCleanGapStretches(const KTImage *image, const int32_t range[4], const KTBlockList *gaps,
                             KTBlockList *segments, KTVector *counts, uint8_t value, int32_t direction);
int32_t FLRZeroRunsToSegments(KTBlockList *list, int32_t base, const KTVector *counts);
// in and out: x0, y0, x1, y1. firstShifts is indexed along the stretch,
// secondShifts by band position.
int32_t FLRBandRectToPage(const flr_s_Object *object, const KTImage *page, const int32_t in[4], int32_t out[4],
                          const KTVector *firstShifts, const KTVector *secondShifts, int32_t direction);

/* ---- Band thickness projection ------------------------------------------------------ */

// Line classes ORed into the line flags.
constexpr uint8_t FLR_LINE_NOINK = 0x01;
constexpr uint8_t FLR_LINE_MULTIRUN = 0x02;
constexpr uint8_t FLR_LINE_MAIN = 0x04;
constexpr uint8_t FLR_LINE_SECOND = 0x08;
constexpr uint8_t FLR_LINE_THIN = 0x10;
constexpr uint8_t FLR_LINE_BETWEEN = 0x20;
constexpr uint8_t FLR_LINE_THICK = 0x40;
constexpr uint8_t FLR_LINE_VERYTHICK = 0x80;

int32_t FLRBandProjection(const KTImage *image, flr_s_Object *object, FLRBandWorkspace *ws,
                          const flr_s_Params *params, int32_t bandStart, int32_t bandEnd, int32_t value,
                          int32_t direction);
int32_t FLRPositionFlags(const KTImage *image, flr_s_Object *object);
int32_t FLRClassifyLines(const flr_s_Object *object, FLRBandWorkspace *ws, const flr_s_Params *params,
                         int32_t direction);

/* ---- Segment edge fits and thickness means ------------------------------------------- */

constexpr int32_t FLR_ANGLE_NONE = 1 << 24;   // edge angle of a segment too short to fit

int32_t FLRSegmentEdgeFit(const FLRBandWorkspace *ws, FLRSegment *segment);
int32_t FLRSegmentThicknessStats(const FLRBandWorkspace *ws, FLRSegment *segment);

/* ---- Line stretches of grouped bands and length classes ------------------------------ */

constexpr int32_t FLR_TOO_SHORT = -27;

int32_t FLRProjectLength(int32_t length, int32_t angle);
int32_t FLRClassifyStretch(const KTBlockItem *stretch, const KTBlockItem *first, int32_t angle,
                           const flr_s_Params *params, const flr_s_Control *control, int32_t direction,
                           uint8_t *mark);
// range: left, right, top, bottom in the sheared frame; shifts and
// displacements: the tables of the shears at ws->iAngle and at 90 degrees
// more, in that order (whole columns move first at a flat angle, whole
// rows at a steep one).
int32_t FLRPaintBandStretches(KTImage *page, flr_s_Object *object, const KTImage *sheared, const int32_t range[4],
                              const KTVector *shifts, const KTVector *displacements, const FLRBandWorkspace *ws,
                              const flr_s_Params *params, const flr_s_Control *control, const void *unused1,
                              uint8_t value, KTBlockList *bands, KTBlockList *gaps, const void *unused2,
                              int32_t direction);

/* ---- Cross-stroke probes at line ends -------------------------------------------------- */

struct flr_s_LineEnd {
    int32_t iFirstPos;
    int32_t iLastPos;
    int32_t iX;
    int32_t iY;
    int32_t iCentreIndex;
    int32_t *pWindows;      // {low, high} per position
    int32_t iCapacity;      // bytes
    int32_t iLastIndex;
    uint64_t scopeKey;
    int32_t iAllocMode;     // 1 KTAllocPlusHalf in slot 1, 2 AllocateMemory
    int32_t iPrepared;
    int32_t iAxis;          // 1 probe along x, 2 along y
    int32_t iValid;
    int32_t iAngle;
};

constexpr uint8_t FLR_PROBE_MASK = 111;   // 1, 2, 4, 8, 32, 64

int32_t FLRBuildEndWindows(const KTImage *page, int32_t backReach, int32_t forwardReach, flr_s_LineEnd *end,
                           int32_t halfWidth);
int32_t FLRStrokeThroughEnd(const KTImage *page, const flr_s_Params *params, const flr_s_LineEnd *end,
                            uint8_t mask);
int32_t FLRLineContinuesAtBothEnds(const KTImage *page, const flr_s_Params *params, int32_t halfWidth,
                                   flr_s_LineEnd *a, flr_s_LineEnd *b, uint8_t mask);
int32_t FLRThinObjectEndsMeetStrokes(const KTImage *page, flr_s_Object *object, const FLRBandWorkspace *ws,
                                     const flr_s_Params *params, uint8_t value, flr_s_LineEnd *a, flr_s_LineEnd *b,
                                     int32_t direction);

/* ---- Segment tracing and line decisions ------------------------------------------------ */

constexpr uint16_t FLR_SEG_STRAIGHT = 0x01;
constexpr uint16_t FLR_SEG_REGULAR = 0x02;
constexpr uint16_t FLR_SEG_VISITED = 0x08;
constexpr uint16_t FLR_SEG_TOUCHES = 0x10;
constexpr uint16_t FLR_SEG_PROV_REMOVE = 0x20;
constexpr uint16_t FLR_SEG_PROV_KEEP = 0x40;

// A band line's run across the band (start -1 where the line has none),
// and whether `line` is one of the band's lines.
inline int32_t FLRRunStart(const FLRBandWorkspace *ws, int32_t line) { return ws->pLineRuns[line - ws->iFirstLine]; }
inline int32_t FLRRunEnd(const FLRBandWorkspace *ws, int32_t line) {
    return ws->pLineRuns[ws->iLineCount + line - ws->iFirstLine];
}
inline bool FLRLineInBand(const FLRBandWorkspace *ws, int32_t line) {
    const int32_t idx = line - ws->iFirstLine;
    return idx >= 0 && idx < ws->iLineCount;
}

void FLRTraceSegments(KTImage *image, flr_s_Object *object, FLRBandWorkspace *ws, const flr_s_Params *params,
                      const flr_s_Control *control, uint8_t value, int32_t direction);
int32_t FLRAddSegment(const KTImage *image, FLRBandWorkspace *ws, const flr_s_Params *params, int32_t firstLine,
                      int32_t lastLine, uint8_t lineClass, int32_t direction);
int32_t FLRHasStraightEdges(int32_t resolution, const int32_t *starts, const int32_t *ends, int32_t n);
int32_t FLRHasRegularThickness(int32_t resolution, int32_t angle, const int32_t *starts, const int32_t *ends,
                               int32_t n, int32_t unused);
int32_t FLRTouchesLineMarks(const KTImage *image, const FLRBandWorkspace *ws, const flr_s_Params *params,
                            int32_t firstLine, int32_t lastLine, const int32_t *starts, const int32_t *ends,
                            int32_t count, uint8_t mask, int32_t direction);
int32_t FLRDecideSegments(const KTImage *image, FLRBandWorkspace *ws, const flr_s_Params *params,
                          const flr_s_Control *control, int32_t direction, flr_s_LineEnd *a, flr_s_LineEnd *b);

/* ---- Object edge angles and skew estimate ------------------------------------------------ */

// capacity: points the output array holds.
int32_t FLRProbeEdgePoints(const uint8_t *data, int32_t stride, int32_t height, int32_t resolution, int32_t x0,
                           int32_t x1, int32_t y0, int32_t y1, uint8_t value, int32_t probes, QXPoint *out,
                           int32_t capacity, int32_t *count, int32_t direction);
int32_t FLRFitProbeLine(const QXPoint *points, int32_t n, double *angle, int32_t mode, int64_t *quality);
int32_t FLRMergeSectionAngles(const QXPoint *p1, int32_t c1, const QXPoint *p2, int32_t c2, const QXPoint *p3,
                              int32_t c3, const double *sectionAngles, int32_t first, int32_t last, double *out,
                              int32_t *outCount, int32_t mode, int64_t *quality);
int32_t FLRMeasureEdgeAngles(const uint8_t *data, int32_t stride, int32_t height, int32_t resolution,
                             const flr_s_Object *object, uint8_t value, double *out, int32_t capacityBytes,
                             int32_t *count);
int32_t FLRRankEdgeAngles(const double *angles, int32_t n, int32_t *out, int32_t *count);
int32_t FLRSkewCorrectedExtent(flr_s_Object *object, int32_t axis, int32_t angle);
// The angle within two degrees of `angle` (1/1000 degree) or of the page's
// axes at which the object's pixels (those with a bit of `value`) give the
// sharpest sheared profiles in both directions, to 0.01 degree: the border
// probes of a form whose text touches its rules measure the text, the
// profiles measure the rules.
int32_t FLRSharpestAngle(const KTImage *image, const flr_s_Object *object, int32_t angle, uint8_t value);

/* ---- Band statistics, line-object tests, width ranges and band loops ------------------- */

int32_t FLRCountBands(flr_s_Object *object, int32_t kind);
int32_t FLRBandGaps(flr_s_Object *object, int32_t kind);
int32_t FLRIsMassConcentrated(const KTVector *v, int32_t window);
int32_t FLRIsLinePair(int32_t resolution, const KTVector *columnProfile, const KTVector *rowProfile,
                      const flr_s_Object *object, const flr_s_Params *params, int32_t kind);
int32_t FLRLongestBand(const KTVector *mask);
int32_t FLRIsLineBundle(const flr_s_Object *object, const flr_s_Params *params);
int32_t FLRBandHasLongRuns(const KTImage *image, const flr_s_Object *object, const int32_t band[2], int32_t angle,
                           uint8_t mask, const void *unused, const KTVector *shifts, int32_t kind,
                           const flr_s_Params *params);
int32_t FLRMarkObjectPixels(KTImage *image, const flr_s_Object *object, uint8_t mask, uint8_t value);
int32_t FLRFillCandidateBitmap(KTVector *bitmap, int32_t start, int32_t end, uint8_t value);
int32_t FLRLineWidthRanges(int32_t resolution, const FLRBandWorkspace *ws, flr_s_Params *params);
int32_t FLRTraceMaskBands(KTImage *image, flr_s_Object *object, FLRBandWorkspace *ws, flr_s_Params *params,
                          const flr_s_Control *control, uint8_t value, int32_t direction);
int32_t FLRTraceListBands(KTImage *image, flr_s_Object *object, FLRBandWorkspace *ws, flr_s_Params *params,
                          const flr_s_Control *control, uint8_t value, const KTBlockList *bands, int32_t direction);

/* ---- Line objects, neighbourhood tests and the skewed profile projection --------------- */

int32_t FLRAnalyseLineObject(KTImage *image, FLRBandWorkspace *ws, flr_s_Params *params, int32_t seedX,
                             int32_t seedY, flr_s_Object *object, uint8_t value, flr_s_LinePool *pool,
                             flr_s_FillScratch *scratch, int32_t direction, const flr_s_Control *control);
// range: left, right, top, bottom.
int32_t FLRGapHoldsContent(flr_s_Object *object, const KTImage *image, const int32_t range[4],
                           const KTBlockList *bands, const KTBlockList *gaps, uint8_t mask, int32_t direction,
                           int32_t *status);
int32_t FLRInkNearPoint(const KTImage *image, const int32_t point[2], int32_t distanceMm, int32_t step, uint8_t mask,
                        int32_t mode);
// rect: left, right, top, bottom.
uint8_t FLRDominantNeighbourMark(const KTImage *image, const int32_t rect[4], uint8_t value, uint8_t markMask);
// rect: left, right, top, bottom.
int32_t FLRSkewedProjection(const KTImage *image, const int32_t rect[4], int32_t angle, uint8_t value,
                            KTVector *horProfile, KTVector *rowShifts, KTVector *horMarked, KTVector *verProfile,
                            KTVector *colShifts, KTVector *verMarked, int32_t axes);

/* ---- Alternative-angle pass ------------------------------------------------------------- */

int32_t FLRRetryOtherAngles(KTImage *image, FLRBandWorkspace *ws, flr_s_Params *params, int32_t x, int32_t y,
                            flr_s_Object *object, uint8_t value, flr_s_LinePool *pool, const flr_s_Control *control,
                            flr_s_FillScratch *scratch);
// Clears from a side's mask the bands that hold no long runs (side 1 the
// column side with the row shifts, 2 the row side with the column shifts).
void FLRPruneBands(const KTImage *image, flr_s_Object *object, int32_t angle, uint8_t value, int32_t side,
                   const flr_s_Params *params);

/* ---- Partial-object pass ------------------------------------------------------------------ */

// rect: left, right, top, bottom.
int32_t FLRAnalysePartialObjects(KTImage *image, FLRBandWorkspace *ws, flr_s_Params *params,
                                 const flr_s_Control *control, const int32_t rect[4], uint8_t u, uint8_t v,
                                 int32_t unused, flr_s_Object *parent, int32_t depth, int32_t *counter,
                                 flr_s_FillScratch *scratch);

/* ---- Whole-object pass ------------------------------------------------------------------- */

int32_t FLRAnalyseObjects(KTImage *image, flr_s_Params *params, const flr_s_Control *control, flr_s_LinePool *pool);

/* ---- Line-group steps --------------------------------------------------------------------- */

int32_t FLRBuildLineGroups(const KTImage *image, flr_s_PoolList *pools, flr_s_GroupList *groups);
int32_t FLRMeasureLineGroups(const KTImage *image, flr_s_GroupList *groups);
int32_t FLRFindProfileRuns(const KTVector *profile, int32_t shortest, int32_t longest, int32_t largestGap,
                           int32_t fewest, flr_s_RangePool *ranges);
int32_t FLRRefillLineGroups(KTImage *image, flr_s_GroupList *groups);

/* ---- Barcode line matching ---------------------------------------------------------------- */

int32_t FLRIsMatchingLinePair(const QXPoint &p0, const QXPoint &p1, const QXPoint &q0, const QXPoint &q1,
                              int32_t secondMode, int32_t firstMode, int32_t *status);
int32_t FLRBarcodeLinesMatching(const flr_s_LinePool *pool, flr_s_PoolList *out);
