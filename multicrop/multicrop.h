/*
 * multicrop.h - what the rest of the library may call of multi-document
 * cropping: a flatbed page holding several documents (receipts, cards,
 * photos) is split into one cropped, deskewed image per document.
 *
 * MultiCropDeskew finds the documents and fills a result set (images, sizes,
 * angles, positions); the MCDFree* functions release its arrays. The
 * process-wide set MCDResultSet (under MCDResultSetLock) is the one the
 * flatbed hand-out works on; a caller may pass the members of a set of its
 * own instead.
 *
 * The finder below it (mcdFindDocuments, in MCDLib.h) works on blocks of about 0.42 mm:
 * the lid's colour is the median of a band along the page rim, a flood from
 * the rim over smooth blocks that change gradually marks the lid, and what
 * the flood does not reach is document. Each document's box is fitted at
 * full resolution to the outermost pixels of its rows that stand off the lid.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/quenderlux_types.h"

/* ---- Result set ------------------------------------------------------------ */

// One result of MultiCropDeskew. The arrays come from AllocateMemory; images
// still held belong to the set, images handed out to the caller.
struct MCDResultSetRec {
    unsigned char **images = nullptr;   // one image per document (packed rows, input depth)
    int64_t *widths = nullptr;          // width of each image, pixels
    int64_t *heights = nullptr;         // height of each image, lines
    float *angles = nullptr;            // skew angle of each document, degrees, clockwise positive
    int32_t count = 0;                  // documents found by the last call
    int32_t next = 0;                   // index of the next document to hand out
};

// The process-wide set of the flatbed hand-out and the angle exports, and
// the lock held by whoever fills, hands out, reads or releases it.
extern MCDResultSetRec MCDResultSet;
extern std::mutex MCDResultSetLock;

// Releases every array of the set (images first) and sets count and next to 0.
void mcdReleaseResultSet(MCDResultSetRec *set);

/* ---- Multi-document cropping ---------------------------------------------- */

// Option codes: 0, 1 split and deskew; 2 split, axis-parallel crop; 4, 9, 13,
// 17 split and deskew, then turn automatically, 90, 270 or 180 degrees;
// 3, 6, 11, 15, 19 the whole page, turned not, automatically, 90, 270, 180;
// 20 detection only (sizes, angles and positions, no images).
//
// Sets *pCount to 0 first. Input: `image` (region of pNi: x, y, stride the
// larger of BytesPerLine and the packed row) or, when it is null, the bands.
// Mode (bit 7 ignored) 2 with 8 bits or 4 with 24 bits, resolutions of at
// least 50 dpi, 1..65535 pixels and lines, at most 30 bands. Results: 0
// success (count may be 0), 2 out of memory, 3 input or option not
// supported, 1 other failure; on failure every array is released and the
// count is 0. Angles are degrees in (-45, 45], positive when the document is
// turned clockwise (its top edge falls to the right). Positions are the
// source point (input pixels, region offset included) of each image's first
// pixel. AdjCrop_* grow (positive) or shrink each side, input pixels; a side
// grows by at most the page's width (left, right) or height (top, bottom).
// Documents with a side under 12.7 mm are dropped; IsIDCard keeps only those
// with a perimeter of at most 320 mm. Order: rows of documents (overlapping
// by half a height), left to right. InImage.BackgroundColor is set to 0 when
// it is below 61. The hand-out index is neither read nor written.
int32_t MultiCropDeskew(int32_t xsize, int32_t ysize, const unsigned char *image, int32_t mode, int32_t resolution_X,
                        int32_t resolution_Y, int32_t option, uint8_t back_R, uint8_t back_G, uint8_t back_B,
                        uint8_t back_gray_out, unsigned char ***ppImages, int64_t **ppWidths, int64_t **ppHeights,
                        int32_t IsAutoCrop, int32_t background_in, double up_reduce_mm, double down_reduce_mm,
                        double left_reduce_mm, double right_reduce_mm, double between_two_doc_dist_mm,
                        int32_t debugLevel, unsigned char ***ppImages2, int64_t **ppWidths2, int64_t **ppHeights2,
                        int32_t *pCount, int32_t *pNext, float **ppAngles, int32_t AdjCrop_Top,
                        int32_t AdjCrop_Bottom, int32_t AdjCrop_Left, int32_t AdjCrop_Right, NIDATA *pNi,
                        int64_t **ppXPoints, int64_t **ppYPoints, int32_t IsIDCard, const MULTIBANDIMAGE *pBands,
                        int32_t bandCount, int32_t reserved);

void MCDFreeSizeArray(int64_t **ppSizes);
