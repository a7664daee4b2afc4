/*
 * quenderlux.h - public interface of libquenderlux, image processing for
 * document scanners.
 *
 * A driver or scanning application initialises the library once
 * (InitializeLib), passes raw pages with one parameter record, NIDATA, to the
 * image functions, releases every buffer the library hands back with
 * FreeMemory, and terminates it (TerminateLib) in matched pairs.
 *
 * No single block the library takes, for a result or for its own work, is
 * larger than 1 GiB (2^30 bytes): work that would need a larger one fails
 * as when memory runs out (ERR_LOWMEMORY, QS_LOWMEMORY).
 *
 * Every image function returns a message code (0 or an ERR_ value) and writes
 * a status code (0, a QS_ value, or a count where the function says so)
 * through a pointer to a signed 64-bit integer.
 *
 * All records are packed and little-endian; NIDATA is exactly 269 bytes.
 * This header compiles as C99 and as C++.
 */
#ifndef QUENDERLUX_H
#define QUENDERLUX_H

#include "quenderlux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @defgroup conventions Conventions of every image function
 *
 * - **Results.** An image function returns a message code, 0 or an `ERR_`
 *   value, and writes a status through its `pStatus` argument: 0, a `QS_`
 *   value, or a count where the function says so. Positive messages are
 *   successes with a remark. Always pass a status pointer: the crop-deskew
 *   functions treat a null one like a failure and reset their engine.
 * - **Records.** The caller owns `NIDATA`, fills it before each call and
 *   reads the result fields (`OutImage.ImageWidth`, `OutImage.ImageHeight`,
 *   the G4 size bytes, ...) back from it. Reserved bytes are never read.
 *   Start from an all-zero record.
 * - **Input region.** `pSrc` holds `InImage.Line` rows of
 *   `InImage.BytesPerLine` bytes; the processed region starts `InImage.y`
 *   rows and `InImage.x` pixels in and is `InImage.Pixel` x `InImage.Line`
 *   pixels. Rows shorter than `(Pixel * BitsPerPixel + 7) / 8` are refused
 *   (`QS_ILLEGALDATA`). The library never writes into `pSrc`.
 * - **Output buffers.** An output argument `unsigned char **pDes` points to
 *   the caller's pointer variable. Unless a function says otherwise, `*pDes`
 *   may be null or a block from an earlier call (or from `malloc`): the
 *   library allocates it, or grows it as `realloc` does (the address may
 *   change), and the caller releases it with FreeMemory when done. Image
 *   output rows are packed: `OutImage.ImageWidth` x bytes per pixel, no
 *   padding and no stride field (1-bit rows: `OutImage.BW.BytesPerLine`).
 *   On a failure `*pDes` keeps what it held.
 * - **1-bit images.** Bits are packed most significant bit first; a set bit
 *   is white, a clear bit black. A 1-bit result's `OutImage.ImageWidth` is
 *   the row's byte count times 8 (an 850-pixel page gives 856).
 * - **Debug output.** With a debug level set (SetDebugMode or the
 *   configuration file) functions write `DebugLog.Log`, and with image dumps
 *   on also TIFF files, into the debug directory.
 * @{
 */
/** @} */

/**
 * @defgroup lifecycle Lifecycle and settings
 * @{
 */

/**
 * Counted initialisation; the same as `InitializeLibEx2(szText, NULL, 0, 0, NULL)`.
 * Call once before any image function; every call must be matched by one
 * TerminateLib. The first call reads the debug keys of `Quenderlux.ini`,
 * loads the run-time JPEG library, the orientation templates, the
 * calibration data and the character model, and resets every module.
 * @param szText caller's name for the log; may be empty.
 * @return 0.
 */
QX_API int32_t InitializeLib(const char *szText);
/** InitializeLib that also clears `*pOut` (may be null). @return 0. */
QX_API int32_t InitializeLibEx(const char *szText, uint32_t *pOut);
/**
 * The full initialisation entry: counted like InitializeLib; the reserved
 * arguments are not read; `*pOut` (may be null) is cleared.
 * @return 0.
 */
QX_API int32_t InitializeLibEx2(const char *szText, void *pReserved, int32_t nReserved1, int32_t nReserved2, uint32_t *pOut);
/**
 * Counted termination: the call matching the first InitializeLib releases
 * everything the library holds (queued images, engine state, models).
 * Blocks handed to the caller stay valid and are still released with
 * FreeMemory. A call without an initialisation only logs a warning.
 * @return 0.
 */
QX_API int32_t TerminateLib(void);
/**
 * Sets the debug level word and the debug directory (created when needed).
 * Bits 0 to 3 are the verbosity (0 off, 1 to 9 more and more), bit 30
 * (0x40000000) adds TIFF dumps of the images, bit 29 (0x20000000) analysis
 * dumps. Values of `Quenderlux.ini` read at the first initialisation
 * override it.
 * @param ulDebugLevel the level word; 0 turns diagnostics off.
 * @param szDebugPath directory for `DebugLog.Log` and dumps; NULL keeps the
 *        current one, an empty text selects the library's directory.
 * @return 0.
 */
QX_API int32_t SetDebugMode(uint32_t ulDebugLevel, const char *szDebugPath);
/**
 * Sets the directory searched first for `Quenderlux.ini` (then where it was
 * found before, the library's directory and the current directory).
 * @return 0.
 */
QX_API int32_t SetQuenderluxINIPath(const char *szPath);
/** Accepted for portability of drivers; has no effect on Linux. */
QX_API void    SetAndroidAssetManager(void *pAssetManager);
/**
 * Writes the version text ("1.2.237.0") into the caller's buffer: at most
 * `nSize - 1` characters and always a terminating zero.
 * @return the number of characters written, or `ERR_BADVALUE` for a null
 *         buffer or a size below 1.
 */
QX_API int32_t GetQuenderluxVersion(int32_t nSize, char *szBuffer);
/**
 * Releases a block the library handed out (an image in `*pDes`, a G4
 * stream, a JPEG stream, a BarcodeResult and its texts, the arrays of a
 * PunchHoleInfo). NULL is ignored. Library blocks come from the C heap, so
 * FreeMemory also releases a `malloc` block the caller passed in as an
 * output buffer.
 * @return 0.
 */
QX_API int32_t FreeMemory(void *pBlock);
/**
 * Resets the device-tuning values (threshold levels and the like) to their
 * defaults. Writes 0 to `*pStatus` when given.
 * @return 0.
 */
QX_API int32_t IdentifyProductSetting(const char *szID, const char *szDataFile, int64_t *pStatus);
/** @} */

/**
 * @defgroup crop Crop and deskew
 *
 * Sheet-fed pages (`InImage.ScanType` SIMPLEX, SIMPLEXREAR or DUPLEX) of 8,
 * 24 or 32 bits go through the crop-deskew engine; flatbed pages
 * (`FLATBED`) through the multi-document crop. `OutImage.AutoCrop` decides
 * the crop (QX_AUTOCROP_CROP crops to the document; 0 gives an uncropped
 * copy), `OutImage.Rotate` the deskew and turn (QX_ROTATE_DESKEW deskews).
 * `OutImage.OutMode` 0 keeps the input's mode; 8-bit input always gives
 * 8-bit output. Padding is `OutImage.FillColor` (colour) or
 * `OutImage.Gray.FillValue` (gray). `InImage.BackgroundColor` below 64 or
 * from 240 up names the scanner backing's colour.
 *
 * DUPLEX sides alternate front and rear: number the calls' `InImage.CurPages`
 * 1, 2, 3 ... from the job's first side (odd front, even rear).
 * @{
 */

/**
 * Crops and deskews a whole page in one call.
 *
 * Sheet-fed: the document is found on the backing, its skew measured and
 * the page cropped and deskewed into `*pDes` (null, or a block to grow;
 * release with FreeMemory), `OutImage.ImageWidth` x `ImageHeight` pixels of
 * the output mode, rows packed. With QX_ROTATE_AUTO a card-sized result is
 * also turned upright by the orientation engine (status then QS_ANGLE...).
 * Flatbed: the page is split into its documents; the first is returned, the
 * status is the number still waiting for GetMultipleImage.
 *
 * Reads `InImage` (ScanType, ScanMode, BitsPerPixel, x, y, Pixel, Line,
 * BytesPerLine, XRes, YRes, CurPages, BackgroundColor, BackgroundFlags),
 * `VIDPID` and `OutImage` (OutMode, AutoCrop, Rotate, ImageWidth/Height in
 * fixed-size mode, FillColor, Gray.FillValue, EdgeCleanup, Edge, CropAdjust,
 * Merge2Side, AOMode, AOArea, BadPixelFlags). Writes `OutImage.ImageWidth`,
 * `OutImage.ImageHeight` (and `OutImage.OutMode` when it was 0).
 *
 * @param pSrc     the page (InImage).
 * @param pDes     address of the output pointer.
 * @param pNi      parameter record.
 * @param pDocInfo optional (NULL): receives the skew angle in degrees
 *                 (negative when the document's top edge rises from left to
 *                 right) and the bad-pixel count.
 * @param pStatus  status: 0; QS_BLANKPAGE (a carrier sheet's front in merge
 *                 mode: no image); QS_TAIWANIDCARDFRONT/REAR; QS_ANGLE...;
 *                 on flatbed pages the documents still waiting.
 * @return 0, or ERR_BADVALUE (QS_BADPOINTER null pNi, QS_MODEUNSUPPORTED
 *         1-bit input), ERR_ILLEGALINPUTBUFFER (null pSrc), ERR_NOTSUPPORT
 *         (QS_ILLEGALDATA unknown ScanType), ERR_LOWMEMORY, ERR_NODATA
 *         (no document: QS_PROCESSFAILED or QS_NORESULT).
 */
QX_API int32_t DeskewCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus);
/**
 * Strip protocol, step 1: analyses one page side from its first line to the
 * end of the strip given (`InImage.Line` lines) and answers how many further
 * source lines it still needs (`*plSrcRequestLines`, 0 when the strip
 * suffices; lines are asked for only from 1.5 degrees of skew on, down to
 * the document's lowest corner). Writes the planned size to
 * `OutImage.ImageWidth`/`ImageHeight` (kept in fixed-size mode) and
 * `pDocInfo` when given. `*pDes` is not touched. Reads the fields
 * DeskewCrop reads. Then call GetDeskewCropContImage for the same side
 * before the side's next page. With `pSrc` and `pDes` both NULL the call
 * resets the engine (both sides) and returns 0.
 * @param plSrcRequestLines required: receives the further lines needed.
 * @return as DeskewCrop; a carrier sheet's front in merge mode gives status
 *         QS_BLANKPAGE with size 0. A failure resets the engine.
 */
QX_API int32_t DeskewCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus, int64_t *plSrcRequestLines);
/**
 * Strip protocol, step 2: builds the cropped, deskewed image of the side.
 * Pass the same strip, the same `NIDATA` values, and in `pSrcRequest` the
 * lines that follow the strip in the scan, at the same `BytesPerLine`:
 * `lSrcRequestLines` of them, fewer when the scan ends sooner (NULL and 0
 * when none were asked for or none exist). The image goes to `*pDes` (null
 * or a block to grow; release with FreeMemory), its size to
 * `OutImage.ImageWidth`/`ImageHeight`, rows packed. The side's page then
 * ends. The result equals DeskewCrop's on the whole page byte for byte when
 * the strip reaches 0.6 inch below the document's lowest point.
 * @return as DeskewCrop.
 */
QX_API int32_t GetDeskewCropContImage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrcRequest, int64_t *pStatus, int64_t lSrcRequestLines);
/**
 * Reports position, size and skew of each document, without an image.
 * `*pDes` is the caller's array of `*plMaxPagesBufferIn` (at least 1)
 * DocumentRecord entries; the library writes into it and allocates nothing.
 * Sheet-fed pages give one record (status 1); flatbed pages one per
 * document (status the count, QS_MOREDOCUMENTS when the array is full; a
 * first `Index` of 1 keeps only ID-card-sized documents). Reads the fields
 * DeskewCrop reads.
 * @return 0, ERR_ILLEGALINPUTBUFFER (null buffers or a count below 1),
 *         ERR_BADVALUE, ERR_NODATA.
 */
QX_API int32_t DeskewCropOnlyDetectAngle(unsigned char *pSrc, DocumentRecord **pDes, NIDATA *pNi, int64_t *plMaxPagesBufferIn, int64_t *pStatus);
/** DeskewCropOnlyDetectAngle on a page given as `lBandNum` bands (flatbed: up to 30), all of stride `InImage.BytesPerLine`. */
QX_API int32_t DeskewCropOnlyDetectAngle_MB(int32_t lBandNum, MULTIBANDIMAGE *pBands, DocumentRecord **pDes, NIDATA *pNi, int64_t *plMaxPagesBufferIn, int64_t *pStatus);
/**
 * Flatbed crop of a lid-open scan: `pSrcLightOff` is the same area scanned
 * with the lamp off (8-bit gray, Pixel x Line, packed); the difference
 * removes the ambient light (black background only). Output as DeskewCrop
 * on a flatbed page. `pReserved` is not read.
 */
QX_API int32_t DeskewCrop_FB_NoUpperCover(unsigned char *pSrc, unsigned char *pSrcLightOff, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, void *pReserved, int64_t *pStatus);
/**
 * Hands out the next queued image: a MultiStream output first, else the next
 * document of the last flatbed page. Each call first releases, with
 * FreeMemory, the image `*pDes` still holds (so keep one pointer variable
 * for the series, use each image before the next call and release the last
 * one yourself, or pass a null `*pDes` each time and release each). Writes
 * `OutImage.ImageWidth`/`ImageHeight` and `DOCINFO.SkewedAngle`. `pSrc` is
 * not read.
 * @return 0 with the status the number still waiting; ERR_NODATA
 *         (QS_BADSETTING) with `*pDes` null when nothing waits; ERR_BADVALUE
 *         for a null pDes, pNi or pStatus.
 */
QX_API int32_t GetMultipleImage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus);
/**
 * Cleans the edges of a cropped image into `*pDes` (allocated when null):
 * the card cut (EDGE_TAIWANIDCARD; a duplex rear side takes the front's
 * size), the automatic dark-border clean-up (EDGE_AUTOMODE, torn edges with
 * EDGE_AUTOTEARMODE), the corner fill (EDGE_FILLCORNER,
 * EDGE_FILLROUNDCORNER) and the fixed margins (EDGE_FIXMODE with
 * `OutImage.Edge`), in the fill colour or the document's measured colour
 * (EDGE_DETECTDOCUMENTCOLOR). Reads `OutImage.EdgeCleanup`, `Edge`,
 * `FillColor`, `Gray.FillValue` and InImage; writes
 * `OutImage.ImageWidth`/`ImageHeight`. `pReserved` is not read.
 */
QX_API int32_t EdgeCleanup(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** DeskewCrop with the engine's background-switch mode (flatbed: the first document only). */
QX_API int32_t SwitchBackground(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus);
/**
 * Merges the front (`pSrc`) and rear (`pSrc2`) of a DUPLEX sheet of 8, 24 or
 * 32 bits into one image in `*pDes` (null or a block to grow; release with
 * FreeMemory): both sides cropped and deskewed, side by side or stacked
 * (QX_MERGE_VERTICAL), the rear turned by QX_MERGE_REARTURN_MASK, the page
 * or each side (QX_MERGE_ROTATESIDES) turned by `OutImage.Rotate`.
 * `OutImage.Merge2Side` must hold QX_MERGE_ON. All buffers NULL resets.
 * Writes `OutImage.ImageWidth`/`ImageHeight`.
 */
QX_API int32_t Merge2Side(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrc2, int64_t *pStatus);
/**
 * Crops the two sides of an ID card as a duplex pair: the second side takes
 * the first side's size; outputs in `*pDes1` and `*pDes2` (null or blocks to grow;
 * release with FreeMemory). With one image, or SIMPLEX, one side is cropped.
 * `pReserved` is not read.
 */
QX_API int32_t TaiwanIDCard(unsigned char *pSrc1, unsigned char *pSrc2, unsigned char **pDes1, unsigned char **pDes2, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Cuts continuous fan-fold form paper, fed strip by strip per side
 * (`InImage.ScanType`, `CurPages`), into pages at its tractor holes (5 to 49
 * per sheet, `lHolesNum`) or, without holes, near `fPaperLength` (inches);
 * overlaps `fOverlappedT`/`fOverlappedB` up to 1 inch; optional left/right
 * crop (QX_AUTOCROP_CROP). `*pDes` holds a page (allocated; release with
 * FreeMemory) only when `*plDoGetImage` is 1. At the end call with `pSrc`
 * NULL and `lFinished` 1 until no page comes. A NULL `pNi` resets.
 */
QX_API int32_t ContFormPaper(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *plDoGetImage, int64_t *pStatus, int32_t lFinished, float fPaperLength, int32_t lHolesNum, float fOverlappedT, float fOverlappedB);
/** @} */

/**
 * @defgroup colour Colour, tone, threshold and filters
 *
 * These functions write their output into `*pDes`, which they allocate or
 * grow to the size the record asks for (release with FreeMemory), except
 * lThreshold, whose `*pDes` is the caller's buffer.
 * @{
 */

/** Classic colour dropout of a 24-bit page by `OutImage.Gray`/`BW.ColorFilter` and `AdvDrop` to gray or 1 bit (`OutImage.OutMode`). */
QX_API int32_t AdvColorDrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Classic, custom-colour (`pDropColorList`, up to five colours) or automatic dropout of a 24/32-bit page (a 300-dpi working copy above 300 dpi). */
QX_API int32_t AdvColorDrop2(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DROPCOLORLIST *pDropColorList, int64_t *pStatus);
/** AdvColorDrop2 with an 8-bit infrared plane `pSrcIR` (Pixel x Line), without working copy. */
QX_API int32_t AdvColorDrop2_IR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi, DROPCOLORLIST *pDropColorList, void *pReserved, int64_t *pStatus);
/** Colour dropout with up to three colours given as a CUSTOMCOLORSTRUCTURE. */
QX_API int32_t AdvColorDrop3(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, CUSTOMCOLORSTRUCTURE *pCustomColorStructure, int64_t *pStatus);
/** Keeps one colour (`OutImage.Gray.R/G/BDropValue`, `DropTolerance`) and drops the rest. */
QX_API int32_t AdvColorKeep(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Decides whether a colour page needs colour (`OutImage.ACThreshold`): status QS_AUTOCOLOR_BW or QS_AUTOCOLOR_COLOR; the page in the chosen mode in `*pDes`. */
QX_API int32_t AutoColorDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Document tone curve (`OutImage.Gray.Mode` 0) or photo enhancement (1) to gray; `*pAutoContrast` 51 asks for automatic contrast. Rewrites InImage to describe the output. */
QX_API int32_t GrayQuality(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pAutoContrast, int64_t *pStatus);
/** GrayQuality with automatic contrast always on. */
QX_API int32_t AutoContrast(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Binarises an 8-bit gray or 24/32-bit colour page with the dynamic
 * threshold (`OutImage.BW.Mode` 10: the region-classifying variant;
 * `BW.DynamicLevel`, `BW.Threshold`, `BW.Background`).
 *
 * `*pDes` must be the caller's 1-bit buffer of `InImage.Line` rows of
 * `OutImage.BW.BytesPerLine` bytes (at least (Pixel + 7) / 8); a null
 * `*pDes` is refused (ERR_ILLEGALINPUTBUFFER). Writes
 * `OutImage.ImageWidth` (8 x BW.BytesPerLine) and `ImageHeight`.
 *
 * With `OutImage.BW.Compression` QX_BW_G4TIFF or QX_BW_G4 (and QX_MODE_BW in
 * `OutMode`) the library takes the buffer over: it releases it with
 * FreeMemory and sets `*pDes` to a new library block holding the G4 data,
 * whose size is the three G4 size bytes (high byte first). The new block
 * may lie at the very address of the old one. So that buffer must come from
 * `malloc` (or from the library), and after the call the caller releases
 * exactly what `*pDes` then holds, with FreeMemory: the G4 block on
 * success, its own buffer when the call failed before coding, nothing (NULL)
 * when it failed after releasing it. Never decide by comparing addresses.
 *
 * @return 0, ERR_BADVALUE (QS_MODEUNSUPPORTED 1-bit input,
 *         QS_BITSUNSUPPORTED, QS_BADPOINTER), ERR_ILLEGALINPUTBUFFER,
 *         ERR_LOWMEMORY; the status is 0 on success.
 */
QX_API int32_t lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Queues extra outputs of one page (1-bit and gray by `OutImage.OutMode` bits) for GetMultipleImage; status the number queued. */
QX_API int32_t MultiStream(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Removes or evens out the page background (`OutImage.BGPOption`, `FilterLevel`, `FillColor`, `Gray.FillValue`); output of the input's size and mode. */
QX_API int32_t BackgroundProcess(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Blur (`OutImage.FilterType` 1), sharpen (2) or unsharp mask (3) at `OutImage.FilterLevel`. */
QX_API int32_t DoFilter(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Removes specks up to `OutImage.DespeckleSize` from a 1-bit page (BitsPerPixel 1, or 0 taken as 1; at most 65528 pixels wide) when `DespeckleFlag` is set. */
QX_API int32_t DoDespeckle(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** @} */

/**
 * @defgroup analysis Detection and analysis
 *
 * These return a 64-bit message code. Unless stated, `pDes` is not read.
 * @{
 */

/**
 * Blank-page decision on a 1, 8, 24 or 32-bit page (ScanMode and
 * BitsPerPixel must agree): status QS_BLANKPAGE when blank, 0 otherwise.
 * With `OutImage.RefBlankSize` set it decides by the estimated G4 size,
 * else by image analysis at `OutImage.BlankThreshold` (0-100, higher finds
 * more content). `pDes` is not read.
 */
QX_API int64_t BlankPageDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** BlankPageDetection masking pixels bright in the 8-bit infrared plane `pSrcIR` (Pixel x Line). */
QX_API int64_t BlankPageDetectionIR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi, void *pReserved1, void *pReserved2, int64_t *pStatus);
/** Text, photo or mixed page: status QS_DOCTYPE_TEXT, QS_DOCTYPE_PHOTO or QS_DOCTYPE_MIXED. */
QX_API int64_t DocumentType(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Detects the orientation of a 1, 8, 24 or 32-bit text page (or of
 * `OutImage.AOArea`): status QS_ANGLE0, QS_ANGLE90, QS_ANGLE180 or
 * QS_ANGLE270, QS_NORESULT when undecided, QS_ORIENTATIONFAILED for a blank
 * page. With `OutImage.Rotate` QX_ROTATE_DETECTONLY it only detects; else it
 * turns the page upright into `*ppDes` (allocated or grown; release with
 * FreeMemory; it may be the input's own buffer, which is then turned in
 * place) and writes `OutImage.ImageWidth`/`ImageHeight`.
 */
QX_API int64_t AutoOrientation(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** 300-dpi pages (`InImage.XRes` 300) of 157 mm or longer are resampled to 200 dpi into `*ppDes`; the chosen dpi is the status; output mode by `OutImage.OutMode`, size in `ImageWidth`/`ImageHeight`. */
QX_API int64_t AutoResolution(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Finds punch holes of an 8-bit gray or 24-bit page and returns a copy in `*pDes` with them painted over from the paper. */
QX_API int64_t PunchHoleRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Reports punch-hole boxes in `*pHoleInfo`, whose arrays the library allocates (release with FreeMemory, or by PunchHoleRepair); `pDes` must be non-NULL and is not written. */
QX_API int64_t PunchHoleDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo);
/** Paints the holes listed in a PunchHoleInfo into a copy in `*pDes` and, on success, releases the info's arrays. */
QX_API int64_t PunchHoleRepair(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo);
/** Removes form lines of a 1-bit page (`OutImage.LineTypeBeRemoved` 1 both, 2 horizontal, 3 vertical; `LinePixelLengthIn300dpi` minimum length or -1 for 8 mm) into `*pDes` (allocated when null); writes `BW.BytesPerLine`, `ImageWidth`, `ImageHeight`. */
QX_API int64_t FormLinesRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Reads a patch code (status QS_PATCH...), or with `*plCreateType` a patch-code status draws that sheet into `*pDes`. */
QX_API int64_t PatchCode(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *plCreateType, int64_t *pStatus);
/** Hands the page to the barcode plug-in beside the library; `*ppResult` receives a BarcodeResult block (release it and every text with FreeMemory); no result without the plug-in. */
QX_API int64_t BarcodeDetection(unsigned char *pSrc, BarcodeResult **ppResult, NIDATA *pNi, BarcodeParam *pParam, int64_t *pStatus);
/** Reads the machine-readable zone of a passport, visa or ID card into the caller's MRDRESULT, whose buffers the library allocates (release with MachineReadableDetectionFreeMemory); failure: the reader's code with QS_PROCESSFAILED. */
QX_API int64_t MachineReadableDetection(unsigned char *pSrc, MRDRESULT *pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Releases the buffers held by an MRDRESULT; NULL accepted. @return 0. */
QX_API int64_t MachineReadableDetectionFreeMemory(MRDRESULT *pResult);
/** Returns 1 for a China ID card (front or rear), 0 if not, negative on failure; the status is not written. */
QX_API int64_t DetectChinaIDCard(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** @} */

/**
 * @defgroup corrections Corrections
 * Output in `*pDes`, allocated or grown (release with FreeMemory).
 * @{
 */

/** Lifts the binding shadow of an open-book scan (8-bit gray or 24-bit); a page without a binding line comes back unchanged. */
QX_API int32_t BookScanCorrection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Aligns a scanned OMR form to its template file `szTemplateFile`; output mode by `OutImage.OutMode`. */
QX_API int32_t OMRCorrection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, const char *szTemplateFile, int64_t *pStatus);
/** Turns colour fringes of a 24-bit page neutral; size and padding kept. */
QX_API int32_t ColorRegistration(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** Sets the page down on the calibrated block grid (calibration files beside the library); without a calibration that applies the page comes back as a copy. */
QX_API int32_t ImageMagnification(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, IMPARAM *pParam, void *pReserved, int64_t *pStatus);
/** Measures a scanned 24-mm block chart (8-bit gray, 150 to 600 dpi) and reports only whether it could. */
QX_API int32_t ImageMagnificationProofread(unsigned char *pSrc, NIDATA *pNi, IMPROOFREADPARAM *pParam, void *pReserved, int64_t *pStatus);
/** @} */

/**
 * @defgroup jpeg JPEG
 * Streams and images handed out in `*pDes` are library blocks (allocated or
 * grown; release with FreeMemory).
 * @{
 */

/**
 * Encodes the raw region (8, 24 or 32 bits) into a JFIF stream in `*pDes`
 * (a library block; release with FreeMemory), its size in `*pulJFIFSize`.
 * Reads InImage and the quality byte `OutImage.Gray.JpegQuality` (8 bits)
 * or `Color.JpegQuality` (bits 0-3 the level, 20 + 78 q / 15; bits 4-6 the
 * chroma sampling). Writes `OutImage.ImageWidth`/`ImageHeight` and sets
 * JPEGACCESS and the input's mode in `OutImage.OutMode`. `pSrc` and `pDes`
 * both NULL reset the coder of `OutImage.JpegImageId`.
 * @return 0; ERR_BADVALUE (QS_BADPOINTER) for a null pNi or size pointer;
 *         ERR_ILLEGALINPUTBUFFER when only one of pSrc and pDes is NULL.
 */
QX_API int64_t JpegEncoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJFIFSize, int64_t *pStatus);
/** JpegEncoder with an EXIF block holding `Software` and `Artist`. */
QX_API int64_t JpegEncoderEXIF(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, EXIFImageInfo *pEXIFImageInfo, uint64_t *pulJFIFSize, int64_t *pStatus);
/**
 * Decodes a JFIF stream of `*pulJpegSize` bytes into `*pDes` (a library
 * block; release with FreeMemory), in the mode `OutImage.OutMode` asks for
 * (RGB, RGBA, ARGB, else gray). With `pDes` NULL it reads only the header.
 * Writes the image's facts into InImage (BitsPerPixel, Channels, ScanMode,
 * Pixel, Line, BytesPerLine, XRes, YRes) and `OutImage.ImageWidth`/
 * `ImageHeight`. Strips: the first call with `Jpeg.JPEGDecodePosY` 0, the
 * next ones with it advanced, all with the same `Jpeg.JPEGDecodeLines` (a
 * multiple of 16; 0 decodes the whole image); `OutImage.JpegImageId`
 * carries the decoder between the calls. `pSrc` and `pDes` both NULL reset.
 * @return 0; ERR_BADVALUE (QS_BADPOINTER null pNi or size pointer,
 *         QS_ILLEGALDATA bad JPEGDecodeLines); ERR_ILLEGALINPUTBUFFER for an
 *         empty stream; the codec's failures.
 */
QX_API int64_t JpegDecoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJpegSize, int64_t *pStatus);
/** JpegDecoder that also reads the EXIF `Software` and `Artist` texts. */
QX_API int64_t JpegDecoderEXIF(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, EXIFImageInfo *pEXIFImageInfo, uint64_t *pulJpegSize, int64_t *pStatus);
/** JpegCropEx without DOCINFO. */
QX_API int64_t JpegCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, int64_t *plDesStripHeight);
/**
 * Crops and deskews a raw (8, 24, 32 bits) or JPEG page (`InImage.ScanMode`
 * JPEGACCESS), whole or strip by strip under the crop id
 * `OutImage.JpegImageId` (0 at the first call; written back): strips with
 * `pDes` NULL are stored, calls with `pDes` take output (raw, or JPEG with
 * `Gray`/`Color.Compression` 2) with its size in `*pulDesJFIFSize` and its
 * lines in `*plDesStripHeight`; `pSrc` and `pDes` NULL abandon the page.
 * Status 0 at the end, QS_ILLEGALIMAGEID while strips remain.
 */
QX_API int64_t JpegCropEx(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, int64_t *plDesStripHeight);
/** JpegCropContEx without DOCINFO. */
QX_API int64_t JpegCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest, uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight);
/** JpegCropEx for continuous scanning: `pSrcRequest` gives the engine the further lines it asked for (raw, or a JPEG stream of `ulSrcRequestJFIFSize` bytes), and the side's next page starts that many lines further down. */
QX_API int64_t JpegCropContEx(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest, uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight);
/** @} */

/**
 * @defgroup diagnostics Diagnostics
 * @{
 */

/**
 * Sends one HTTP POST of `BodyLen` bytes to the log-collection service
 * (`szIP` an IPv4 address, else the `LogUpload...` keys of the
 * configuration file; `port` low 16 bits). `szLog` and `szFile` name the
 * upload. Nothing is allocated; nothing is sent without an address.
 */
QX_API void Zentu_UploadData_Interface(const unsigned char *pBody, int32_t BodyLen, const char *szLog, const char *szFile, const char *szIP, int32_t port);
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* QUENDERLUX_H */
