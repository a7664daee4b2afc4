/*
 * MRDLib.h - records and steps of the machine-readable-zone reader, for the
 * module and its tests: the result-record operations, the character
 * networks with their model file, box sampling and voting, the check-digit
 * and country-code searches, and connected-object labelling.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Public.h"
#include "core/quenderlux_types.h"

// Every log line of the reader is "[source:line] text" at level 0x80000001.
#define MRDLOG(fmt, ...) WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)

// Internal failure codes of the reader.
constexpr int32_t MRD_ERR_MEMORY = -4001;
constexpr int32_t MRD_ERR_NOTFOUND = -4002;
constexpr int32_t MRD_ERR_NOMODEL = -4005;

/* ---- Result record --------------------------------------------------------- */

int32_t MRDDataInitialize(MRDRESULT *pResult);
int32_t MRDDataTerminal(MRDRESULT *pResult);
int32_t MRDOptionalStep(MRDRESULT *pResult);
int32_t MRDFreeMemory(MRDRESULT *pResult);

/* ---- Field records ----------------------------------------------------------- */

struct MRDCHARINFO {
    char best;
    int32_t bestClass;
    double bestScore;
    uint8_t single;
    char candChar[10];
    int32_t candClass[10];
    double candScore[10];
    int32_t candVotes[10];
    int32_t candCount;
};

struct MRDCANDCHAR {
    char ch;
    int32_t cls;
    double score;
};

struct MRDCANDREF {
    uint8_t composite;
    int32_t length;
    MRDCANDCHAR *first;
};

// One field of N cells, with its check-digit cell when it has one.
template <int32_t N>
struct MRDFIELD {
    MRDCHARINFO cell[N];
    MRDCHARINFO check;
    uint8_t valid;
    MRDCANDCHAR *candidates;   // candCount x N, AllocateMemory
    int32_t candCount;
    uint8_t unique;
    MRDCANDREF *table;         // candCount entries into candidates
};

struct MRDNAMEPART {
    int32_t length;
    MRDCHARINFO *first;
    uint8_t allSingle;
};

// Option indexes of one passing composite combination (-1: the valid
// field's best reading): document number, nationality, birth, expiry,
// personal number.
struct MRDCOMBINATION {
    int32_t index[5];
};

constexpr int32_t MRD_MAX_COMBINATIONS = 50;

// Passport members of the work record.
struct MRDPASSPORT {
    MRDCHARINFO docCode, docType;
    MRDFIELD<3> state;
    MRDCHARINFO name[39];
    int32_t namePartCount;
    MRDNAMEPART namePart[39];
    uint8_t nameValid;
    MRDFIELD<9> number;
    MRDFIELD<3> nationality;
    MRDFIELD<6> birth;
    MRDCHARINFO sex;
    uint8_t sexValid;
    MRDFIELD<6> expiry;
    MRDFIELD<14> personal;
    MRDCHARINFO composite;
    uint8_t compositePassed;
    uint8_t accepted;
    int32_t combinationCount;
    MRDCOMBINATION combination[MRD_MAX_COMBINATIONS];
};

// Visa members of the work record (MRV-A and MRV-B).
struct MRDVISA {
    MRDCHARINFO docCode, docType;
    MRDFIELD<3> state;
    MRDCHARINFO name[39];
    int32_t namePartCount;
    MRDNAMEPART namePart[39];
    uint8_t nameValid;
    MRDFIELD<9> number;
    MRDFIELD<3> nationality;
    MRDFIELD<6> birth;
    MRDCHARINFO sex;
    uint8_t sexValid;
    MRDFIELD<6> expiry;
    MRDFIELD<16> optional;   // first 16 or 8 cells used
    uint8_t accepted;
};

// ID-card combination: date of birth, date of expiry, nationality, optional
// data of line 2, then document number and optional data of line 1 (those
// two take part only in the search over both lines).
struct MRDCARDCOMBINATION {
    int32_t index[6];
};

// ID-card members of the work record (TD1).
struct MRDCARD {
    MRDCHARINFO docCode, docType;
    MRDFIELD<3> state;
    MRDFIELD<9> number;
    MRDFIELD<15> optional1;
    MRDFIELD<6> birth;
    MRDCHARINFO sex;
    uint8_t sexValid;
    MRDFIELD<6> expiry;
    MRDFIELD<3> nationality;
    MRDFIELD<11> optional2;
    MRDCHARINFO composite;
    uint8_t compositePassed;
    int32_t combinationCount;
    MRDCARDCOMBINATION combination[MRD_MAX_COMBINATIONS];
    MRDCHARINFO name[30];
    int32_t namePartCount;
    MRDNAMEPART namePart[30];
    uint8_t nameValid;
    uint8_t accepted;
};

/* ---- Pipeline ---------------------------------------------------------------- */

constexpr int32_t MRD_FORM_PASSPORT = 6001, MRD_FORM_VISA_A = 6002, MRD_FORM_VISA_B = 6003, MRD_FORM_CARD = 6004;

// One character box of an MRZ line.
struct MRDCHARBOX {
    int32_t left, right, top, bottom;
    double centreX, centreY;
    int32_t width, height;
    uint8_t kind;
    int32_t partnerFirst, partnerLast;
    double pitchMark;
    int32_t topShift, bottomShift;
};

struct MRDLINE {
    MRDCHARBOX *boxes;   // AllocateMemory, owned by the work record
    int32_t boxCount;
    int32_t first, last;   // -1: line not found
    char text[44];
    MRDCHARBOX *box[44];   // the line's boxes in reading order
};

// Work record of one detection.
struct MRDINFO {
    MRDLINE line[3];
    int32_t form;
    int32_t textSize, valueCount;
    // Visa layout set by form detection.
    int32_t visaLineLength, visaNameLength, visaOptionalLength;
    MRDPASSPORT passport;
    MRDVISA visa;
    MRDCARD card;
};

void MRDInfoInitialize(MRDINFO *info);
void MRDInfoTerminal(MRDINFO *info);
// Resamples packed rows of `stride` bytes (mode 2 gray, 4 three bytes a
// pixel) to 200 dpi: 0, -4001 or -4002.
int32_t MRDScaleImage(const uint8_t *src, int32_t width, int32_t height, int32_t stride, int32_t resolution,
                      int32_t mode, uint8_t **pOut, int32_t *pW, int32_t *pH);
// 1 when a 200-dpi page of W x H is small enough to be an ID card.
uint8_t MRDIsCardSize(int32_t W, int32_t H);
int32_t MRDFormDetection(const uint8_t *gray, const uint8_t *binary, int32_t width, int32_t height, MRDINFO *info);
int32_t MRDMachineReadableDetection(const uint8_t *src, int32_t width, int32_t height, int32_t stride,
                                    int32_t resolution, uint8_t mode, MRDRESULT *pResult);
// Finds, deskews and cuts the zone of a 200-dpi page into the line records.
int32_t MRDPreprocessImage(const uint8_t *image, int32_t width, int32_t height, int32_t resolution, int32_t mode,
                           uint8_t **pBinary, uint8_t **pGray, int32_t *pStripW, int32_t *pStripH, MRDINFO *info,
                           uint8_t **pDeskewed, int32_t *pDeskewedW, int32_t *pDeskewedH, int32_t *lineValues,
                           uint8_t cardSize);

struct MRDTEXTREF {
    int32_t length;
    char *text;
};

/* ---- Zone finding and segmentation ------------------------------------------ */

// Binarises a gray page by its local mean (255 ink, 0 ground): 0 or -4001.
int32_t MRDBWPreprocess(const uint8_t *gray, uint8_t *binary, int32_t width, int32_t height);
// Rotates an 8-bit image by `angle` degrees about its centre into a new
// AllocateMemory block: 0 or -4001.
int32_t MRDRotateImage(const uint8_t *src, uint8_t **pDst, int32_t width, int32_t height, int32_t *pW, int32_t *pH,
                       double angle);

// Cuts the two or three lines of a 200-row strip into character boxes.
// lineValues: left, right, top, bottom of lines 1, 2, 3.
int32_t MRDBlockImagePreprocess(uint8_t *binary, uint8_t *gray, int32_t W, int32_t H, int32_t charW, int32_t charH,
                                MRDINFO *info, int32_t *lineValues, uint8_t cardSize);
void MRDSmoothProfile(uint32_t *profile, uint32_t *scratch, int32_t passes, int32_t n);
void MRDFindProfilePeaks(const uint32_t *profile, int32_t n, int32_t *peaks, int32_t *pCount);
int32_t MRDRecognizeTypeChar(const uint8_t *gray, int32_t width, int32_t height, int32_t left, int32_t top,
                             int32_t right, int32_t bottom, uint8_t *type);
// Rows of column-band resampling that set leaning character columns upright
// and even out the pitch of a two-line strip; rebuilds the gap map.
int32_t MRDCorrectSlant(uint8_t *gap, uint8_t *gray, uint8_t *binary, int32_t W, int32_t H, int32_t t1, int32_t b1,
                        int32_t t2, int32_t b2, int32_t t3, int32_t b3, int32_t flag);

struct PAPT_GEO_POINT {
    int32_t x, y;
};

// One comb of n cells over a line of L pixels.
struct MRDPITCHTEMPLATE {
    int32_t *gapAddress;
    PAPT_GEO_POINT *gapPoint;
    int32_t gapCount;   // n + 21
    int32_t *centreAddress;
    PAPT_GEO_POINT *centrePoint;
    int32_t centreCount;   // n
    int32_t length;
    int32_t pitch;
};

struct MRDTEMPLATESET {
    int32_t count44, count36, count30;
    MRDPITCHTEMPLATE t44[88], t36[72], t30[60];
};

int32_t MRDTemplateInitialize(MRDTEMPLATESET *set, int32_t width);
int32_t MRDTemplateTerminal(MRDTEMPLATESET *set);
int32_t MRDEstimatePitch(const uint8_t *gap, int32_t W, int32_t H, int32_t row1, int32_t row2, int32_t row3,
                         int32_t *pPitch);
int32_t MRDTemplateMatch(const uint8_t *gap, const uint8_t *gray, int32_t W, int32_t H, int32_t r1, int32_t r2,
                         int32_t r3, int32_t t1, int32_t b1, int32_t t2, int32_t b2, int32_t t3, int32_t b3,
                         const MRDTEMPLATESET *set, MRDINFO *info, uint8_t cardSize, uint8_t type, int32_t typePos);

// Facilities of the zone reader that no detection calls: contrast stretch
// of the boxes, template source text, drawing and patch collection.
int32_t MRDStretchCharBoxes(uint8_t *gray, int32_t width, int32_t height, MRDINFO *info);
int32_t MRDBuildTemplateText(const uint8_t *image, int32_t width, int32_t height, int32_t index);
int32_t MRDDrawGlyph(uint8_t *image, int32_t width, int32_t height, int32_t slopeX, int32_t slopeY, int32_t left,
                     int32_t top, int32_t right, int32_t bottom, char ch);
int32_t MRDDrawResult(const uint8_t *gray, int32_t width, int32_t height, const MRDINFO *info);
int32_t MRDCollectCharPatches(const uint8_t *gray, int32_t width, int32_t height);

// A readable summary of a passport or visa: per field its text when
// confirmed, else its candidate texts.
struct MRDTEXTLIST {
    int32_t count;
    const MRDTEXTREF *items;
};
struct MRDANSWER {
    int32_t form;
    char state[4];
    uint8_t stateOk;
    MRDTEXTLIST name;
    char number[10];
    uint8_t numberOk;
    MRDTEXTLIST numberCands;
    char nationality[4];
    uint8_t nationalityOk;
    char birth[7];
    uint8_t birthOk;
    MRDTEXTLIST birthCands;
    char sex;
    uint8_t sexOk;
    char expiry[7];
    uint8_t expiryOk;
    MRDTEXTLIST expiryCands;
    char optional[17];
    uint8_t optionalOk;
    MRDTEXTLIST optionalCands;
    MRDTEXTLIST lines;   // combined second lines
};
int32_t MRDWritePassportAnswer(const MRDANSWER *answer);
int32_t MRDPrintInfo(MRDANSWER answer);

/* ---- Character networks ---------------------------------------------------- */

constexpr int32_t ODR_CONV = 0x1000;
constexpr int32_t ODR_POOL = 0x2000;
constexpr int32_t ODR_FULL = 0x4000;
constexpr int32_t ODR_SIGMOID = 1, ODR_RELU = 2, ODR_SOFTMAX = 4;

struct ODRCONVPARAM {
    double *weights;   // filters x kw x kh x channels
    double *biases;    // filters
    int32_t filters, kw, kh, activation;
};
struct ODRPOOLPARAM {
    int32_t method, w1, w2;   // method 1 maximum, 2 average
};
struct ODRFULLPARAM {
    double *weights;   // outputs x inputs
    double *biases;    // outputs
    int32_t activation;
};

struct ODRLAYER {
    int32_t type;
    void *param;
    double *input;
    int32_t in1, in2, inC, inN;
    double *output;
    int32_t out1, out2, outC, outN;
    ODRLAYER *prev, *next;
};

struct ODRNET {
    ODRLAYER *first, *last;
    int32_t count;
    int32_t *classMap;   // one entry per output of the last layer
};

constexpr int32_t MRD_MODEL_COUNT = 15;
constexpr int32_t MRD_INPUT_SIZE = 256;   // 16 x 16 samples

// Process-wide models: 0..4 alphanumerics, 5..9 digits, 10..14 letters.
extern ODRNET MRDModels[MRD_MODEL_COUNT];
extern ODRNET *MRDModelTable[MRD_MODEL_COUNT];
extern ODRNET *MRDAlnumNet, *MRDDigitNet, *MRDLetterNet;   // models 3, 8, 13
extern int32_t MRDDatabaseLoaded;

extern const char kMRDAlnum[];    // "?0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ<"
extern const char kMRDDigits[];   // "?0123456789<"
extern const char kMRDLetters[];  // "?ABCDEFGHIJKLMNOPQRSTUVWXYZ<"
// Classes of the last layer of model `index` (38, 12 or 28).
int32_t MRDModelClasses(int32_t index);

int32_t ODRAddConvLayer(ODRNET *net, int32_t in1, int32_t in2, int32_t channels, int32_t filters, int32_t kw,
                        int32_t kh, int32_t activation);
int32_t ODRAddPoolLayer(ODRNET *net, int32_t method, int32_t w1, int32_t w2);
int32_t ODRAddFullLayer(ODRNET *net, int32_t inputs, int32_t outputs, int32_t activation);
void ODRFreeNet(ODRNET *net);
void ODRFreeModel(ODRNET *net);
// Loads the 15 models of the file into MRDModels: 0, -4001 or -4005.
int32_t ODRLoad(const char *path);

void ODRActivate(const double *in, double *out, int32_t count, int32_t flags);
void ODRConvForward(ODRLAYER *layer);
void ODRPoolForward(ODRLAYER *layer);
void ODRFullForward(ODRLAYER *layer);
void ODRForward(ODRNET *net, const double *input);
void ODRArgMax(const ODRNET *net, int32_t *pIndex);
void ODRClassify(const double *input, ODRNET *net, int32_t *pClass, double *pScore);
void ODRClassifyOne(const double *input, ODRNET *net, int32_t *pClass, double *pScore);

void MRDSampleBox16(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, uint8_t *out);
void MRDSampleBoxAspect16(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, uint8_t *out);
void MRDSampleBox32(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, uint8_t *out);
int32_t MRDRecognizeChar(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top,
                         int32_t right, int32_t bottom, int32_t *pClass, double *pScore, int32_t *candClasses,
                         double *candScores, int32_t *candVotes, int32_t *pCandCount, ODRNET *single,
                         ODRNET *const *table, uint8_t mode);
int32_t MRDRecognizeChar32(const uint8_t *image, int32_t width, int32_t height, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int32_t *pClass, double *pScore, ODRNET *net);

int32_t MRDInitialize(const char *path);
void MRDTerminal();
int32_t MRDInitAllDatabase(const char *path);
void MRDReleaseDatabase(ODRNET *model);

/* ---- Check digits and country codes ------------------------------------------ */

extern const int32_t kMRDLetterValue[28];
extern const int32_t kMRDDigitValue[12];
extern const int32_t kMRDAlnumValue[38];
// Country codes, three letters each, closed by "?".
extern const char kMRDCountryCodes[];
extern const int32_t kMRDCountryCodeCount;

// Searches larger than this many combinations are skipped.
constexpr uint64_t MRD_MAX_CHECK_COMBINATIONS = 65536;

void MRDMatchCountryCodes(const MRDCHARINFO *cells, MRDCANDCHAR *out, int32_t *pCount);
void MRDCheckDigitSearch(const MRDCHARINFO *cells, const MRDCHARINFO *check, const int32_t *weights, MRDCANDCHAR *out,
                         int32_t *pCount);
void MRDCheckDigitSearch6(const MRDCHARINFO *cells, const MRDCHARINFO *check, const int32_t *weights,
                          MRDCANDCHAR *out, int32_t *pCount);
void MRDCheckDigitSearch14(const MRDCHARINFO *cells, const MRDCHARINFO *check, const int32_t *weights,
                           MRDCANDCHAR *out, int32_t *pCount);
// Product of the candidate counts of n cells (1 for none), in 64 bits.
uint64_t MRDCombinationCount(const MRDCHARINFO *cells, int32_t n);
// Composite check digit of passport line 2 over the valid readings and the
// candidate lists of its five fields: 0, or -4002 when a field has neither.
int32_t MRDPassportCompositeSearch(MRDINFO *info, const int32_t *weights);
void MRDExpandCombinations(const MRDCHARINFO *cells, MRDCANDCHAR *out, int32_t combinations, int32_t n);
void MRDExpandCombinationText(int32_t combinations, MRDTEXTREF *descriptors, char *text, int32_t n,
                              const MRDCHARINFO *cells, int32_t *pDescriptorCount, int32_t *pTextOffset);

// Composite digit of ID-card line 2: accepted when it passes the rule over
// line 1 positions 5-29 and line 2 (tried first) or over line 2 alone.
int32_t MRDCardCompositeSearch(MRDINFO *info, const int32_t *weights);

/* ---- Field readers and transform --------------------------------------------- */

int32_t MRD_PRD(const uint8_t *gray, const uint8_t *binary, int32_t width, int32_t height, MRDINFO *info);
int32_t MRD_PRF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info);
int32_t MRD_PRSF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info);
int32_t MRD_VRD(const uint8_t *gray, const uint8_t *binary, int32_t width, int32_t height, MRDINFO *info);
int32_t MRD_VRF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info);
int32_t MRD_VRSF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info);
int32_t MRD_IDCRD(const uint8_t *gray, const uint8_t *binary, int32_t width, int32_t height, MRDINFO *info);
int32_t MRD_IDCRF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info);
int32_t MRD_IDCRSF(const uint8_t *gray, int32_t width, int32_t height, MRDINFO *info);
// Name parts of n letter cells: runs of read letters between fillers.
void MRDNameParts(MRDCHARINFO *cells, int32_t n, MRDNAMEPART *parts, int32_t *pCount);
// Releases the candidate lists of every field of the work record.
void MRDReleaseFieldLists(MRDINFO *info);
// Readings of a name part or optional data beyond this are not listed.
constexpr uint64_t MRD_MAX_READINGS = 4096;

int32_t MRDInfoSize(MRDINFO *info);
// Writes the readings of `info` into *pResult. The record (about 55 KB) is
// taken by reference, not copied onto the stack; its text and value counts
// are set on the way.
int32_t MRDInfoTransform(MRDINFO &info, MRDRESULT *pResult);

/* ---- Connected-object labelling --------------------------------------------- */

struct MRDOBJECT {
    int32_t label, pixels;
    int32_t left, top, right, bottom;
    int32_t width, height;
    MRDOBJECT *prev, *next;
};

struct MRDLABELENTRY {
    int32_t object;
    int32_t repLabel;
    int32_t *pRep;
    int32_t edges;
    uint8_t visited;
    int32_t *adjacency;
};

struct MRDSEARCHENTRY {
    MRDLABELENTRY *entry;
    int32_t position;
};

struct MRDFLOODFILL {
    MRDOBJECT *freeHead, *freeTail;
    MRDOBJECT *objects;
    int32_t capacity;
    int32_t count;
    MRDOBJECT *usedHead, *usedTail;
    int32_t *labels;
    int32_t width, height;
    int32_t *equiv;
    int32_t *equivStore;
    MRDLABELENTRY *table;
    MRDSEARCHENTRY *stack;
};

int32_t MRDFloodFillCreate(MRDFLOODFILL *ctx, int32_t width, int32_t height);
void MRDFloodFill(MRDFLOODFILL *ctx, const uint8_t *image, int32_t width, int32_t height, uint8_t mask);
void MRDFloodFillFree(MRDFLOODFILL *ctx);
void MRDFloodFillMoveRecord(MRDOBJECT *record, MRDOBJECT **fromHead, MRDOBJECT **fromTail, MRDOBJECT **toHead,
                            MRDOBJECT **toTail);
void MRDFloodFillFirstPixel(int32_t *pX, int32_t *pY, const MRDOBJECT *record, const MRDFLOODFILL *ctx);
