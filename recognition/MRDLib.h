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
#include "quenderlux.h"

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
void MRDExpandCombinations(const MRDCHARINFO *cells, MRDCANDCHAR *out, int32_t combinations, int32_t n);
struct MRDTEXTREF {
    int32_t length;
    char *text;
};
void MRDExpandCombinationText(int32_t combinations, MRDTEXTREF *descriptors, char *text, int32_t n,
                              const MRDCHARINFO *cells, int32_t *pDescriptorCount, int32_t *pTextOffset);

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
