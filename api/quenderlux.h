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
 *   (`QS_ILLEGALDATA`). A function whose comment says that `x` and `y` are
 *   not applied reads the page from `pSrc` itself (they only widen its
 *   memory check: leave them 0); one that says its rows are packed does not
 *   read `BytesPerLine`. The library never writes into `pSrc`, except where
 *   a function says it works in place when `*pDes` is `pSrc`.
 * - **Output buffers.** An output argument `unsigned char **pDes` points to
 *   the caller's pointer variable. Unless a function says otherwise, `*pDes`
 *   may be null or a block from an earlier call (or from `malloc`): the
 *   library allocates it, or grows it as `realloc` does (the address may
 *   change), and the caller releases it with FreeMemory when done. Image
 *   output rows are packed: `OutImage.ImageWidth` x bytes per pixel, no
 *   padding and no stride field (1-bit rows: `OutImage.BW.BytesPerLine`).
 *   On a failure `*pDes` keeps what it held. The functions that differ say
 *   how: some write into the block `*pDes` holds without growing it (the
 *   caller sizes it), some keep the input's stride, a few store a new block
 *   in `*pDes` without releasing the one it held (pass NULL to those).
 * - **1-bit images.** Bits are packed most significant bit first; a set bit
 *   is white, a clear bit black. A thresholded result's
 *   `OutImage.ImageWidth` is the row's byte count times 8 (an 850-pixel page
 *   gives 856); the 1-bit filters keep `InImage.Pixel`.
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
 * defaults. `szID` and `szDataFile` are only logged (either may be NULL);
 * nothing is allocated. Writes 0 to `*pStatus` when given.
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
 * suffices; lines are asked for, at any skew, when the document's lowest
 * corner lies below the strip or the document runs on past its end: down to
 * 0.08 inch below that corner). Writes the planned size to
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
 * the strip reaches 0.6 inch below the document's lowest point. A carrier
 * sheet's front in merge mode gives no image here but takes its requested
 * lines too: the merged image the rear's call gives is built from each
 * side's strip and lines.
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
/**
 * DeskewCropOnlyDetectAngle on a page given as `lBandNum` bands: `pBands`
 * is an array of `lBandNum` MULTIBANDIMAGE records (flatbed pages: up to
 * 30), whose bands follow each other from the page's first line and share
 * the stride `InImage.BytesPerLine`. The region `InImage.x`, `y`, `Pixel`,
 * `Line` is taken from the joined bands; x must lie below Pixel and y below
 * Line. The bands are only read. `*pDes` is the caller's array of
 * `*plMaxPagesBufferIn` (at least 1) DocumentRecord entries; nothing is
 * allocated. Reads the fields DeskewCropOnlyDetectAngle reads.
 * @return 0 with status 1 (sheet-fed: one record) or the document count
 *         (flatbed; QS_MOREDOCUMENTS when the array is full);
 *         ERR_ILLEGALINPUTBUFFER (QS_ILLEGALINPUTBUFFER: a null array or
 *         band list, a count below 1, bands shorter than the page);
 *         ERR_BADVALUE (QS_BADPOINTER null pNi, QS_MODEUNSUPPORTED 1-bit,
 *         QS_BITSUNSUPPORTED ScanMode and BitsPerPixel disagree,
 *         QS_ILLEGALDATA a region outside the page or a short stride);
 *         ERR_NOTSUPPORT (QS_BITSUNSUPPORTED an unknown mode);
 *         ERR_LOWMEMORY; ERR_NODATA when no document is found. A failure
 *         resets the crop engine.
 */
QX_API int32_t DeskewCropOnlyDetectAngle_MB(int32_t lBandNum, MULTIBANDIMAGE *pBands, DocumentRecord **pDes, NIDATA *pNi, int64_t *plMaxPagesBufferIn, int64_t *pStatus);
/**
 * Flatbed crop of a scan made with the lid open, on a black background:
 * `pSrc` is the page with the lamp on (8-bit gray or 24-bit RGB, region
 * `InImage.x`, `y`, `Pixel`, `Line` at `InImage.BytesPerLine`),
 * `pSrcLightOff` the same area scanned with the lamp off (8-bit gray,
 * `Pixel` x `Line`, packed rows). Their difference, which removes the
 * ambient light, is split into its documents as DeskewCrop does on a
 * flatbed page: the first document goes to `*pDes` (null or a block to
 * grow; release with FreeMemory), the others wait for GetMultipleImage.
 * Reads the fields DeskewCrop reads on a flatbed page; writes
 * `OutImage.ImageWidth`/`ImageHeight` and `pDocInfo` when given.
 * `pReserved` is not read.
 * @return 0 with the status the number of documents still waiting;
 *         ERR_ILLEGALINPUTBUFFER (null pSrc or pSrcLightOff);
 *         ERR_BADVALUE (QS_BADPOINTER null pNi or pDes, QS_MODEUNSUPPORTED
 *         1-bit, QS_BITSUNSUPPORTED a depth other than 8 or 24 or one its
 *         mode does not name, QS_ILLEGALDATA a region outside the page);
 *         ERR_NOTSUPPORT (QS_ILLEGALDATA: ScanType not FLATBED, or
 *         `InImage.BackgroundColor` 128 or above);
 *         ERR_LOWMEMORY; ERR_NODATA (QS_NORESULT) when no document is found.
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
 * Cleans the edges of a cropped image of 8, 24 or 32 bits (the region
 * `InImage.x`, `y`, `Pixel`, `Line` of `pSrc` at `InImage.BytesPerLine`);
 * 1-bit images take only EDGE_FIXMODE and EDGE_DETECTDOCUMENTCOLOR. The
 * steps run in this order, each on the previous one's result: the card cut
 * (EDGE_TAIWANIDCARD; in a DUPLEX job the even page takes the size the odd
 * page before it was cut to, unless QX_AUTOCROP_REAROWNSIZE), then either
 * the automatic dark-border clean-up (EDGE_AUTOMODE without EDGE_FIXMODE;
 * torn edges with EDGE_AUTOTEARMODE; margins `OutImage.Edge`) or, without
 * EDGE_AUTOMODE, the corner fill (EDGE_FILLCORNER, EDGE_FILLROUNDCORNER);
 * then the fixed margins
 * (EDGE_FIXMODE: `OutImage.Edge` left, top, right, bottom in pixels painted
 * in the fill colour). The fill colour is `OutImage.FillColor` (colour),
 * `Gray.FillValue` (gray) or bit 7 of `BW.Background` (1 bit), or with
 * EDGE_DETECTDOCUMENTCOLOR the document's colour measured inside the
 * margins. `OutImage.OutMode` 0 takes the input's mode (and is written
 * back); colour input may change between RGB, RGBA and ARGB by it.
 *
 * With `*pDes` null the library allocates the output (release with
 * FreeMemory; on a failure it is released and `*pDes` is null again). A
 * block already in `*pDes` is written as it is, not grown: it must hold the
 * output, whose rows are packed (`ImageWidth` x bytes per pixel). With no
 * step selected nothing is written and `ImageWidth`/`ImageHeight` are the
 * input's. Writes `OutImage.ImageWidth`/`ImageHeight`. `pReserved` is not
 * read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi, or no status
 *         pointer; QS_FUNCTIONUNSPPORTED JPEGACCESS in ScanMode or OutMode;
 *         QS_MODEUNSUPPORTED a step a 1-bit image does not take;
 *         QS_BITSUNSUPPORTED ScanMode and BitsPerPixel disagree;
 *         QS_ILLEGALDATA a region outside the page); ERR_ILLEGALINPUTBUFFER
 *         (null pSrc or pDes); ERR_LOWMEMORY; the steps' own failures.
 */
QX_API int32_t EdgeCleanup(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * DeskewCrop with the crop engine's background-switch mode, for scanners
 * that change their backing between pages. Sheet-fed pages: buffers,
 * fields, statuses and messages as DeskewCrop. Flatbed pages (8 or 24 bits,
 * dark backing: `InImage.BackgroundColor` below 128): the page is split
 * into its documents and only the first one is returned, in `*pDes` (null
 * or a block to grow; release with FreeMemory); the status is the number
 * of further documents found, which are not queued for GetMultipleImage.
 * @return as DeskewCrop; flatbed: ERR_BADVALUE (QS_BITSUNSUPPORTED another
 *         depth, QS_BADPOINTER null pDes), ERR_NOTSUPPORT (QS_ILLEGALDATA a
 *         light backing), ERR_NODATA (QS_NORESULT no document),
 *         ERR_UNKNOWN (QS_PROCESSFAILED).
 */
QX_API int32_t SwitchBackground(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus);
/**
 * Merges the front (`pSrc`) and rear (`pSrc2`) of a DUPLEX sheet of 8, 24 or
 * 32 bits into one image in `*pDes` (null or a block to grow; release with
 * FreeMemory): both sides cropped and deskewed, side by side or stacked
 * (QX_MERGE_VERTICAL), the rear turned by QX_MERGE_REARTURN_MASK, the page
 * or each side (QX_MERGE_ROTATESIDES) turned by `OutImage.Rotate`
 * (QX_ROTATE_AUTO and QX_ROTATE_DETECTONLY ask the orientation engine).
 * Both sides share the record: `InImage.x` and `y` must be 0, and `Pixel`,
 * `Line`, `BytesPerLine` describe each side. Reads `InImage` (ScanType,
 * ScanMode, BitsPerPixel, Pixel, Line, BytesPerLine, XRes, YRes, CurPages,
 * BackgroundColor), `VIDPID` and `OutImage` (Merge2Side, which must hold
 * QX_MERGE_ON; OutMode, 0 taking the input's mode and written back;
 * AutoCrop, with QX_AUTOCROP_FIXEDSIZE the size in ImageWidth/ImageHeight;
 * Rotate; FillColor, Gray.FillValue, BW.Background). Writes
 * `OutImage.ImageWidth`/`ImageHeight`. All three buffers NULL reset the
 * engine and return 0.
 * @return 0; ERR_BADVALUE (QS_BADPOINTER null pNi, QS_MODEUNSUPPORTED 1-bit,
 *         QS_ILLEGALDATA a region outside the page, QS_PROCESSFAILED
 *         without QX_MERGE_ON); ERR_ILLEGALINPUTBUFFER (one of the buffers
 *         NULL); ERR_NOTSUPPORT (QS_ILLEGALDATA: x or y not 0, or ScanType
 *         not DUPLEX); ERR_LOWMEMORY; the engine's failures. A failure
 *         resets the engine.
 */
QX_API int32_t Merge2Side(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrc2, int64_t *pStatus);
/**
 * Crops the two sides of an ID card as the first and second page of a
 * duplex pair, so that the second side takes the first side's size; when
 * the engine recognises the card's front in `pSrc1`, the order is turned
 * round and the rear decides the size. Each side goes through DeskewCrop
 * (its fields and buffers) into `*pDes1` and `*pDes2` (null or blocks to
 * grow; release with FreeMemory). Two images need a DUPLEX ScanType; with
 * one image only that side is cropped. A block the call allocated is
 * released again when the call fails or the result is empty. Writes
 * `OutImage.ImageWidth`/`ImageHeight` (of the side cropped last; 0 when
 * none was) and `OutImage.OutMode`. `pReserved` is not read.
 * @return 0, the status DeskewCrop gave (for a pair the QS_TAIWANIDCARD...
 *         statuses become 0); ERR_ILLEGALINPUTBUFFER (no image, or an image
 *         without its output pointer); ERR_BADVALUE (QS_BADPOINTER null pNi,
 *         or two images on a simplex scan); ERR_NOTSUPPORT
 *         (QS_FUNCTIONUNSPPORTED a flatbed page; QS_ILLEGALDATA JPEGACCESS,
 *         QX_MERGE_ON or QX_AUTOCROP_NOTTOPALIGNED); DeskewCrop's failures.
 */
QX_API int32_t TaiwanIDCard(unsigned char *pSrc1, unsigned char *pSrc2, unsigned char **pDes1, unsigned char **pDes2, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Cuts continuous fan-fold form paper into pages. Each call hands one strip
 * of one side (`InImage.ScanType`; DUPLEX sides by `CurPages`, odd front,
 * even rear): the region `InImage.x`, `y`, `Pixel`, `Line` of `pSrc` at
 * `BytesPerLine`, 8, 24 or 32 bits, no JPEGACCESS. The library collects the
 * strips and cuts at the tractor holes (5 to 49 per sheet, `lHolesNum`) or,
 * without holes, near `fPaperLength` (inches); `fOverlappedT`/`fOverlappedB`
 * (up to 1 inch) repeat lines above and below each cut; QX_AUTOCROP_CROP
 * also crops left and right. `OutImage.OutMode` 0 takes the input's mode.
 * When a page is complete, `*plDoGetImage` is 1 and `*pDes` holds it
 * (allocated or grown; release with FreeMemory), `OutImage.ImageWidth` x
 * `ImageHeight` pixels, rows packed; otherwise `*plDoGetImage` is 0 and the
 * size fields are 0. At the end of the paper, call with `pSrc` NULL and
 * `lFinished` 1 until no page comes. `pSrc` and `pDes` both NULL reset the
 * side; a NULL `pNi` resets both sides.
 * @return 0; ERR_BADVALUE (QS_BADPOINTER null pDes with a strip,
 *         QS_ILLEGALDATA a region that does not fit or rows shorter than
 *         the page); ERR_NOTSUPPORT (QS_ILLEGALDATA JPEGACCESS,
 *         QS_FUNCTIONUNSPPORTED a depth other than 8, 24 or 32);
 *         ERR_LOWMEMORY; the form-paper engine's failures.
 */
QX_API int32_t ContFormPaper(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *plDoGetImage, int64_t *pStatus, int32_t lFinished, float fPaperLength, int32_t lHolesNum, float fOverlappedT, float fOverlappedB);
/** @} */

/**
 * @defgroup colour Colour, tone, threshold and filters
 *
 * Each function's comment says how it treats `*pDes`: the colour dropouts
 * and AutoColorDetection grow a block the caller passes (the dropouts
 * refuse a null one); GrayQuality, AutoContrast and DoDespeckle allocate
 * or grow; lThreshold writes into the caller's buffer; BackgroundProcess
 * and DoFilter allocate when it is null and otherwise write into it as it
 * is. The 1-bit outputs with `BW.Compression` QX_BW_G4TIFF or QX_BW_G4 end
 * in a library block of G4 data (see lThreshold). Release what `*pDes`
 * holds with FreeMemory.
 * @{
 */

/**
 * Classic colour dropout of a 24-bit RGB page: the colour named by
 * `ColorFilter` (1 red, 2 green, 3 blue as a dominant channel beyond
 * `DropThreshold`; 4 the colour `RDropValue`, `GDropValue`, `BDropValue`
 * within `DropTolerance`) turns to paper when `AdvDrop` is 1; otherwise the
 * page is converted plainly. `OutImage.OutMode` bit 0x02 asks for gray (the
 * fields of `OutImage.Gray`; the result then gets the document tone,
 * `Gray.Mode` 0, or the photo tone, 1), else bit 0x01 for 1 bit (the fields
 * of `OutImage.BW`: `BW.Mode` 1 thresholds dynamically, any other value at
 * the fixed `BW.Threshold`); neither bit gives nothing (0, status 0).
 * The page is read from `pSrc` itself: `InImage.x` and `y` are not applied.
 *
 * `*pDes` must hold the caller's output block (from `malloc` or the
 * library): it is grown as `realloc` does to `Pixel` x `Line` bytes for
 * gray, or `Line` rows of the larger of `BW.BytesPerLine` and
 * (Pixel + 7) / 8 for 1 bit; a null `*pDes` fails (ERR_LOWMEMORY, and the
 * status word then holds that same value, -4001, as it does when the
 * dropout's working page cannot be had, not QS_LOWMEMORY). 1-bit
 * rows are `BW.BytesPerLine` bytes apart. With 1-bit output (OutMode 1) and
 * `BW.Compression` QX_BW_G4TIFF or QX_BW_G4 the result is then coded as
 * lThreshold codes it: `*pDes` ends holding a new library block of the G4
 * data and the three G4 size bytes give its size. In every case release
 * whatever `*pDes` holds after the call with FreeMemory. Writes
 * `OutImage.ImageWidth` (gray: Pixel; 1 bit: 8 x BW.BytesPerLine) and
 * `ImageHeight`. `pReserved` is not read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi, QS_COLORONLY
 *         a gray or 1-bit mode, QS_BITSUNSUPPORTED not RGB with 24 bits,
 *         QS_ILLEGALDATA an empty page or rows shorter than it);
 *         ERR_ILLEGALINPUTBUFFER (null pSrc or pDes); ERR_LOWMEMORY;
 *         ERR_PROCESSFAILED (status QS_INTERNALERROR); the G4 coder's codes.
 */
QX_API int32_t AdvColorDrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Colour dropout of a 24-bit RGB or 32-bit RGBA/ARGB page to gray
 * (`OutImage.OutMode` exactly QX_MODE_GRAY) or 1 bit (exactly QX_MODE_BW),
 * on the path that `AdvDrop` (A) and `ColorFilter` (C) of that output
 * (`OutImage.Gray` or `OutImage.BW`) choose, the first rule that matches
 * deciding: A 1 and C 4, the custom colour (the first colour of
 * `pDropColorList`, tolerance 50); A 1, or C 0, the classic dropout of
 * AdvColorDrop; A 0, not supported; C 4, the custom colour; A with bits
 * 0x41, the fast automatic dropout; A with bits 0x81, the quality
 * automatic dropout (dropping the colours of `pDropColorList`, at most five,
 * ended by 255, 255, 255; NULL: none listed); anything else, not supported.
 * Pages above 300 dpi in both directions are processed on a 300-dpi copy
 * and brought back to the input size. The page is read from `pSrc` itself:
 * `InImage.x` and `y` are not applied.
 *
 * Buffers as AdvColorDrop: `*pDes` is the caller's output block, grown to
 * fit; the automatic paths also allocate it when it is null. G4 coding
 * (1 bit with `BW.Compression` QX_BW_G4TIFF or QX_BW_G4) replaces it with a
 * library block; release whatever `*pDes` holds with FreeMemory. Writes
 * `OutImage.ImageWidth`/`ImageHeight` (and `BW.BytesPerLine`, set to
 * (Pixel + 7) / 8, above 300 dpi).
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi, QS_COLORONLY
 *         a gray or 1-bit mode, QS_BITSUNSUPPORTED a depth its mode does not
 *         name, QS_ILLEGALDATA an empty page or short rows);
 *         ERR_ILLEGALINPUTBUFFER (null pSrc or pDes); ERR_NOTSUPPORT
 *         (QS_FUNCTIONUNSPPORTED an OutMode or path not supported);
 *         ERR_LOWMEMORY (also for a null `*pDes` on the classic and custom
 *         paths, with the status -4001 as AdvColorDrop gives it); the
 *         workers' and the G4 coder's failures.
 */
QX_API int32_t AdvColorDrop2(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DROPCOLORLIST *pDropColorList, int64_t *pStatus);
/**
 * AdvColorDrop2 with the page's infrared plane `pSrcIR` (8 bits,
 * `Pixel` x `Line`, packed), which the automatic dropout uses to tell ink
 * from colour; no 300-dpi working copy is made. Buffers, fields, statuses
 * and messages as AdvColorDrop2. `pReserved` is not read.
 */
QX_API int32_t AdvColorDrop2_IR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi, DROPCOLORLIST *pDropColorList, void *pReserved, int64_t *pStatus);
/**
 * AdvColorDrop2 with the drop colours given as a CUSTOMCOLORSTRUCTURE: its
 * `DropNum` (at most 3) DROPCOLOR entries are the custom colours (with their
 * own tolerance and white point) and the colour list of the automatic
 * paths. There is no 300-dpi working copy. Buffers, fields, statuses and
 * messages as AdvColorDrop2, and ERR_BADVALUE (QS_BADPOINTER) for a null
 * structure or a null colour array with a `DropNum`, ERR_NOTSUPPORT
 * (QS_FUNCTIONUNSPPORTED) for a `DropNum` above 3.
 */
QX_API int32_t AdvColorDrop3(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, CUSTOMCOLORSTRUCTURE *pCustomColorStructure, int64_t *pStatus);
/**
 * Keeps one colour of a 24-bit RGB page and drops the others, into gray
 * (`OutImage.OutMode` bit 0x02) or 1 bit (bit 0x01), as AdvColorDrop does
 * otherwise. The kept colour is `RDropValue`, `GDropValue`, `BDropValue`
 * within `DropTolerance` of `OutImage.Gray` or `OutImage.BW`; a
 * `ColorFilter` of 1, 2 or 3 is rewritten in the record to that colour
 * (pure red, green or blue, tolerance 20, ColorFilter 4) and `AdvDrop` set
 * to 1. The page is read from `pSrc` itself: `InImage.x` and `y` are not
 * applied. `*pDes`: the caller's output block, grown as for AdvColorDrop (a
 * null one fails with ERR_LOWMEMORY); release it with FreeMemory. There is
 * no G4 coding. Writes `OutImage.ImageWidth`/`ImageHeight` and the fields
 * named. `pReserved` is not read.
 * @return as AdvColorDrop.
 */
QX_API int32_t AdvColorKeep(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Decides whether a 24-bit RGB page needs colour: status QS_AUTOCOLOR_COLOR
 * or QS_AUTOCOLOR_BW. `OutImage.ACThreshold` (1 to 99, higher needs more
 * colour; other values take the device's tuned level) sets how much coloured
 * area counts. The page is read from `pSrc` itself: `InImage.x` and `y` are
 * not applied.
 *
 * With a null `pDes` or `*pDes` only the decision is made. With a block in
 * `*pDes` (grown as needed; release with FreeMemory) the page is also
 * handed out in the chosen mode: for colour, a copy of the page (`Line`
 * rows of `BytesPerLine`); for no colour, gray as GrayQuality makes it
 * (`OutImage.OutMode` bit 0x02) or 1 bit (bit 0x01; `BW.Mode` 0 at the fixed
 * `BW.Threshold`, with `BW.Compression` QX_BW_G4TIFF or QX_BW_G4 then coded
 * as lThreshold codes, else the dynamic threshold of lThreshold, with its
 * G4 hand-over). A `BW.BytesPerLine` of 0 is set to (Pixel + 7) / 8 for
 * the fixed threshold and, as lThreshold's engine sets it, to Pixel / 8
 * for the dynamic one (a page of 8 x n + k pixels then loses its last k
 * columns). Writes `OutImage.ImageWidth`/`ImageHeight`. `pReserved` is not
 * read.
 * @return 0; ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_BADVALUE (QS_BADSETTING
 *         null pNi, QS_COLORONLY a gray or 1-bit mode, QS_BITSUNSUPPORTED
 *         not RGB with 24 bits, QS_ILLEGALDATA an empty page or short rows);
 *         ERR_LOWMEMORY; ERR_NODATA when the analysis fails; a failed
 *         rendering of a no-colour page gives status QS_INTERNALERROR.
 */
QX_API int32_t AutoColorDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Turns an 8-bit gray or 24-bit RGB page into gray of better quality:
 * `OutImage.Gray.Mode` 0 the document tone curve (with `*pAutoContrast` 51
 * automatic contrast; the "AutoPercent" key of the configuration file),
 * 1 the photo enhancement, any other value a plain conversion; colour is
 * first taken to gray by `Gray.ColorFilter`. The page is read from `pSrc`
 * itself: `InImage.x` and `y` are not applied. `*pDes` (null, or a block to
 * grow) receives `Pixel` x `Line` gray bytes, packed; release it with
 * FreeMemory. Writes `OutImage.ImageWidth`/`ImageHeight`; InImage is left
 * as it was. `pAutoContrast` may be NULL.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi,
 *         QS_MODEUNSUPPORTED 1-bit, QS_BITSUNSUPPORTED a 32-bit page or a
 *         depth the mode does not name, QS_ILLEGALDATA an empty page or
 *         short rows); ERR_ILLEGALINPUTBUFFER (null pSrc or pDes);
 *         ERR_LOWMEMORY; ERR_NOTSUPPORT (QS_FUNCTIONUNSPPORTED) for the
 *         photo mode of a colour page with `Gray.ColorFilter` 4 (`*pDes`
 *         then holds that page's colour dropout); ERR_NODATA when the photo
 *         enhancement fails.
 */
QX_API int32_t GrayQuality(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pAutoContrast, int64_t *pStatus);
/**
 * GrayQuality with automatic contrast always on (as `*pAutoContrast` 51):
 * the same buffers, fields, statuses and messages. `pReserved` is not read.
 */
QX_API int32_t AutoContrast(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Binarises an 8-bit gray or 24/32-bit colour page with the dynamic
 * threshold (`OutImage.BW.Mode` 10: the region-classifying variant;
 * `BW.DynamicLevel`, `BW.Threshold`, `BW.Background`, `BW.ColorFilter`).
 * ScanMode must name BitsPerPixel. `InImage.Line` rows of `BytesPerLine`
 * are read from `pSrc` itself (`InImage.x` and `y` are not applied).
 * `InImage.BackgroundColor` is rewritten by the engine's background
 * detection.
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
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi,
 *         QS_MODEUNSUPPORTED 1-bit input, QS_BITSUNSUPPORTED an unknown
 *         mode, QS_ILLEGALDATA rows shorter than the page);
 *         ERR_NOTSUPPORT (QS_BITSUNSUPPORTED ScanMode and BitsPerPixel
 *         disagree); ERR_ILLEGALINPUTBUFFER (null pSrc, pDes or `*pDes`);
 *         ERR_LOWMEMORY; the G4 coder's failures.
 */
QX_API int32_t lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Makes several outputs of one page at once and queues them for
 * GetMultipleImage, releasing what an earlier call still had queued. An
 * 8-bit gray page gives one 1-bit image; a 24-bit RGB page gives a gray
 * image (`OutImage.OutMode` bit 0x02; `Gray.Mode` 0 document tone, 1 photo)
 * and then a 1-bit image (bit 0x01), in that order. The 1-bit images are
 * thresholded dynamically (`BW.Mode` not 0) or at `BW.Threshold` (0) into
 * rows of `BW.BytesPerLine` bytes (0 is set to Pixel / 8), and G4-coded
 * with `BW.Compression` QX_BW_G4TIFF or QX_BW_G4. The page is read from
 * `pSrc` itself: `InImage.x` and `y` are not applied. Nothing is written
 * to `pDes`; each image is taken with GetMultipleImage, which hands out a
 * library block. Status: the number of images queued (0 when OutMode asks
 * for none). `pReserved` is not read.
 * @return 0; ERR_BADVALUE (QS_BADPOINTER null pNi, QS_BADSETTING a 1-bit
 *         mode, QS_BITSUNSUPPORTED a 32-bit page or a depth the mode does
 *         not name, QS_ILLEGALDATA an empty page or short rows);
 *         ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_LOWMEMORY; a failed image
 *         gives its code with status QS_INTERNALERROR and nothing queued.
 */
QX_API int32_t MultiStream(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Removes or evens out the paper background of an 8, 24 or 32-bit page,
 * the region `InImage.x`, `y`, `Pixel`, `Line` of `pSrc` at
 * `InImage.BytesPerLine`. `OutImage.BGPOption` and `OutImage.FilterLevel`
 * choose the method: with (BGPOption & 0xC2) 0x40 the background is
 * replaced by the fill colour; with 0xC0 or 0xC2 it is removed as well (at
 * FilterLevel 4 everything that is not foreground), 0xC2 padding with the
 * detected background instead of the fill;
 * otherwise a FilterLevel below 2 replaces and pads, and from 2 on the
 * background is flattened (bit 0x01 adds hatch removal). Bit 0x04 adds
 * colour correction; bits 0x30 name the document type (0x10 text, 0x20
 * photo, 0x30 mixed, 0 detected), which with FilterLevel sets the
 * sensitivities. The fill is `OutImage.FillColor` (colour) or
 * `Gray.FillValue` (8 bits).
 *
 * The output has the input's depth and mode. With `*pDes` null the library
 * allocates it, `Line` rows of `InImage.BytesPerLine` bytes (the input's
 * stride; release with FreeMemory; released again on a failure). A block
 * already in `*pDes` is written as it is, not grown: it must hold `Line`
 * rows of `InImage.BytesPerLine` bytes; `pSrc` itself is processed in
 * place. Writes `OutImage.ImageWidth` (Pixel) and `ImageHeight` (Line).
 * `pReserved` is not read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi,
 *         QS_MODEUNSUPPORTED 1-bit, QS_ILLEGALDATA a region outside the
 *         page or bad settings); ERR_ILLEGALINPUTBUFFER (null pSrc or pDes);
 *         ERR_NOTSUPPORT (QS_MODEUNSUPPORTED a mode deeper than the pixels,
 *         or another depth); ERR_LOWMEMORY.
 */
QX_API int32_t BackgroundProcess(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Blurs (`OutImage.FilterType` 1), sharpens (2) or unsharp-masks (3) an 8,
 * 24 or 32-bit page at `OutImage.FilterLevel` (0 to 15; larger values count
 * as 15; level 0 of blur and sharpen copies the page), the region
 * `InImage.x`, `y`, `Pixel`, `Line` of `pSrc` at `InImage.BytesPerLine`;
 * the radius follows XRes and YRes. Another FilterType produces nothing:
 * message 0 with status QS_NORESULT.
 *
 * Buffers as BackgroundProcess: with `*pDes` null the library allocates
 * `Line` rows of `InImage.BytesPerLine` bytes (release with FreeMemory); a
 * block already in `*pDes` is written as it is and must hold that much.
 * Writes `OutImage.ImageWidth` (Pixel) and `ImageHeight` (Line).
 * `pReserved` is not read.
 * @return 0 (status 0 or QS_NORESULT); ERR_BADVALUE (QS_BADPOINTER null
 *         pNi, QS_MODEUNSUPPORTED 1-bit, QS_ILLEGALDATA a region outside
 *         the page); ERR_ILLEGALINPUTBUFFER (null pSrc or pDes);
 *         ERR_NOTSUPPORT (QS_MODEUNSUPPORTED a mode deeper than the pixels,
 *         or another depth); ERR_LOWMEMORY.
 */
QX_API int32_t DoFilter(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Removes specks from a 1-bit page (ScanMode QX_MODE_BW or 0, BitsPerPixel
 * 1, or 0 taken as 1): a pixel whose square window of half side
 * `OutImage.DespeckleSize` holds at most `OutImage.DespeckleLevel` clear
 * pixels becomes set. With `OutImage.DespeckleFlag` set this removes small
 * black specks from white areas; with it 0 the filter works on the inverted
 * page and returns its result inverted. Reads `InImage.Line` rows of
 * `InImage.BytesPerLine` bytes from `pSrc` itself (`InImage.x` and `y` are
 * not applied; at most 65528 pixels wide).
 *
 * The result, packed rows of (Pixel + 7) / 8 bytes, goes to `*pDes`: null
 * or a block, which is allocated or grown (release with FreeMemory); or
 * `pSrc` itself, which is then filtered in place. Writes
 * `OutImage.BW.BytesPerLine`, `ImageWidth` (Pixel) and `ImageHeight`.
 * `pReserved` is not read.
 * @return 0 (status 0); ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_BADVALUE
 *         (QS_BADPOINTER null pNi or pDes, QS_BITSUNSUPPORTED another depth,
 *         QS_ILLEGALDATA rows shorter than the page or a page too wide);
 *         ERR_LOWMEMORY; ERR_NODATA (QS_ILLEGALDATA) for an empty page.
 */
QX_API int32_t DoDespeckle(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** @} */

/**
 * @defgroup analysis Detection and analysis
 *
 * These return a 64-bit message code. Unless stated, `pDes` is not read;
 * where an image comes back, each function says how it treats `*pDes`.
 * @{
 */

/**
 * Decides whether a page is blank: status QS_BLANKPAGE when it is, 0 when
 * it holds content. The page is 1, 8, 24 or 32 bits (ScanMode and
 * BitsPerPixel must agree: QX_MODE_BW 1, QX_MODE_GRAY 8, QX_MODE_RGB 24,
 * QX_MODE_RGBA or QX_MODE_ARGB 32), `InImage.Line` rows of
 * `InImage.BytesPerLine` bytes read from `pSrc` itself (`InImage.x` and `y`
 * are not applied), at `InImage.XRes` (at least 50). With
 * `OutImage.RefBlankSize` set it decides by the estimated G4 size of the
 * page, else by image analysis at `OutImage.BlankThreshold` (0 to 100,
 * larger values count as 100; higher finds more content). Reads
 * `InImage.BackgroundColor` (the scanner backing) and writes it back
 * normalised (below 61 as 0, from 180 as 255); writes
 * `OutImage.ImageWidth`/`ImageHeight` (the input's size). `pDes` and
 * `pReserved` are not read.
 * @return 0; ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_BADVALUE
 *         (QS_ILLEGALDATA null pNi, a region outside the page or rows
 *         shorter than it; QS_MODEUNSUPPORTED ScanMode and BitsPerPixel
 *         disagree); ERR_LOWMEMORY (status 0); ERR_UNKNOWN (status 0) for a
 *         page the analysis refuses, such as one below 50 dpi.
 */
QX_API int64_t BlankPageDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * BlankPageDetection that masks the pixels bright in the page's infrared
 * plane `pSrcIR` (8 bits, `Pixel` x `Line`, packed), so that marks seen only
 * in visible light do not count as content; `OutImage.BlankOption` bit 0x80
 * says the infrared plane was not cropped with the page. The same fields,
 * statuses and messages, and ERR_ILLEGALINPUTBUFFER for a null `pSrcIR`.
 * `pDes` and the reserved pointers are not read.
 */
QX_API int64_t BlankPageDetectionIR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi, void *pReserved1, void *pReserved2, int64_t *pStatus);
/**
 * Classifies a page of 8, 24 or 32 bits (ScanMode must name BitsPerPixel):
 * status QS_DOCTYPE_TEXT, QS_DOCTYPE_PHOTO or QS_DOCTYPE_MIXED (a card
 * counts as mixed). Reads the region `InImage.x`, `y`, `Pixel`, `Line` at
 * `InImage.BytesPerLine` without the margins `OutImage.Edge` (left, top,
 * right, bottom, in pixels); margins that leave nothing give status 0.
 * Also reads `XRes`, `YRes` and, for the photo threshold of some devices,
 * the "DTTRANQUELLPhotoThreshold" key for `VIDPID`. Nothing is written and
 * nothing allocated; `pDes` and `pReserved` are not read.
 * @return 0; ERR_BADVALUE (QS_BADPOINTER null pNi, QS_MODEUNSUPPORTED
 *         1-bit, QS_BITSUNSUPPORTED ScanMode and BitsPerPixel disagree,
 *         QS_ILLEGALDATA a region outside the page); ERR_ILLEGALINPUTBUFFER
 *         (null pSrc); ERR_LOWMEMORY; the classifier's failures.
 */
QX_API int64_t DocumentType(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Detects the orientation of a 1, 8, 24 or 32-bit text page (or of
 * `OutImage.AOArea`): status QS_ANGLE0, QS_ANGLE90, QS_ANGLE180 or
 * QS_ANGLE270, QS_NORESULT when undecided, QS_ORIENTATIONFAILED for a blank
 * page. `InImage.Line` rows of `BytesPerLine` are read from `pSrc` itself
 * (`InImage.x` and `y` are not applied); ScanMode may be 0, else it must
 * name BitsPerPixel. Also reads `XRes`, `CurPages` (numbered dumps) and
 * `OutImage.AOMode`.
 *
 * With `OutImage.Rotate` QX_ROTATE_DETECTONLY it only detects; else it
 * turns the page upright (an undecided page as it is) into `*ppDes`
 * (allocated or grown; release with FreeMemory; it may be `pSrc` itself,
 * which is then turned in place) and writes `OutImage.ImageWidth`/
 * `ImageHeight`, and for 1 bit `OutImage.BW.BytesPerLine`, the output
 * stride. Rows of 8 and 24 bits keep `InImage.BytesPerLine` when the page is
 * not turned or turned by 180 degrees, and are packed after a quarter turn;
 * 32-bit rows are always packed. `pReserved` is not read.
 * @return 0; ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_NOTSUPPORT
 *         (QS_FUNCTIONUNSPPORTED when the orientation engine is not loaded);
 *         ERR_BADVALUE (QS_BADPOINTER null pNi or ppDes, QS_BITSUNSUPPORTED
 *         a depth the mode does not name or the engine does not take,
 *         QS_ILLEGALDATA sizes out of range); ERR_NODATA
 *         (QS_ORIENTATIONFAILED) for a blank page; ERR_LOWMEMORY.
 */
QX_API int64_t AutoOrientation(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Chooses the output resolution of a 300-dpi page (`InImage.XRes` 300) from
 * its length: 200 dpi for pages of 157 mm or longer, else 300. The status is
 * the chosen dpi. The page (8-bit gray or 24-bit RGB, ScanMode naming
 * BitsPerPixel; `Line` rows of `BytesPerLine` read from `pSrc` itself,
 * `InImage.x` and `y` not applied) is resampled to it and converted to
 * `OutImage.OutMode`: QX_MODE_BW (1 bit), QX_MODE_GRAY or QX_MODE_RGB (a
 * gray page asked for RGB comes back unchanged, with ERR_NOTSUPPORT). The
 * result goes to `*ppDes` (null or a block to grow; release with
 * FreeMemory), rows packed, its size to `OutImage.ImageWidth`/`ImageHeight`.
 * Writes `OutImage.Option` 0. `pReserved` is not read.
 * @return 0; ERR_NOTSUPPORT (QS_FUNCTIONUNSPPORTED) for another XRes;
 *         ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_BADVALUE (QS_BADPOINTER
 *         null pNi or ppDes, QS_BITSUNSUPPORTED ScanMode and BitsPerPixel
 *         disagree, QS_ILLEGALDATA an empty page or short rows);
 *         ERR_LOWMEMORY; the resampling's failures, handed on as the
 *         message with the chosen dpi as the status (QS_MODEUNSUPPORTED for
 *         a 1-bit page asked for QX_MODE_BW: the resampler takes no 1-bit
 *         rows; a 1-bit page asked for gray or colour returns 0
 *         with only the size written and no image).
 */
QX_API int64_t AutoResolution(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Finds the punch holes of an 8-bit gray or 24-bit RGB page (ScanMode
 * naming BitsPerPixel) and paints them over from the surrounding paper.
 * The page is `Pixel` x `Line` pixels in packed rows at `pSrc` itself:
 * `InImage.BytesPerLine`, `x` and `y` are not read. The backing colour is
 * `InImage.BackgroundColor` as a gray level; 255 takes the configuration
 * keys "PHRBackgroundColorR", "G" and "B" (read once per process, white
 * without them). The result, packed rows of the input's depth, goes to
 * `*pDes`: with `*pDes` null the library allocates it (release with
 * FreeMemory); a block already there is written as it is and must hold
 * `Pixel` x `Line` pixels; `pSrc` itself is repaired in place. Writes
 * `OutImage.ImageWidth`/`ImageHeight`. `pReserved` is not read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi or pStatus,
 *         QS_MODEUNSUPPORTED 1-bit or a mode its depth does not match,
 *         QS_BITSUNSUPPORTED another depth); ERR_ILLEGALINPUTBUFFER (null
 *         pSrc or pDes); the engine's failure codes with status
 *         QS_PROCESSFAILED (ERR_LOWMEMORY among them).
 */
QX_API int64_t PunchHoleRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Finds the punch holes of a page as PunchHoleRemoval does (the same page,
 * fields and checks) and reports them in `*pHoleInfo`, without an image.
 * The record is cleared first, so it must not hold arrays of an earlier
 * call (release those first); the library then allocates its four arrays,
 * each with room for 384 entries, and sets the four counts. Release the
 * arrays with FreeMemory, or hand the record to PunchHoleRepair, which
 * releases them. `pDes` must be non-NULL and is not written; `pReserved`
 * is not read.
 * @return as PunchHoleRemoval; ERR_BADVALUE for a null `pHoleInfo`.
 */
QX_API int64_t PunchHoleDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo);
/**
 * Paints the holes listed in `*pHoleInfo` (as PunchHoleDetection filled it,
 * or edited by the caller) over from the surrounding paper. Page, fields,
 * checks and output buffer as PunchHoleRemoval. On success the record's
 * four arrays are released and their pointers set to NULL; on a failure
 * they stay the caller's to release. `pReserved` is not read.
 * @return as PunchHoleRemoval; ERR_NODATA when an array pointer is NULL.
 */
QX_API int64_t PunchHoleRepair(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo);
/**
 * Removes the form lines of a 1-bit page (ScanMode QX_MODE_BW, BitsPerPixel
 * 1), the region `InImage.x`, `y`, `Pixel` (at most 65535), `Line` of
 * `pSrc` at `InImage.BytesPerLine`, at `InImage.XRes`:
 * `OutImage.LineTypeBeRemoved` 1 both kinds, 2 horizontal, 3 vertical
 * lines; `LinePixelLengthIn300dpi` their least length in 300-dpi pixels, -1
 * for the default of 8 mm. The result, the same page without the lines, goes
 * to `*pDes`: with `*pDes` null the library allocates it (release with
 * FreeMemory; released again on a failure); a block already there is written
 * as it is and must hold `Line` rows of the output stride. The output stride
 * goes to `OutImage.BW.BytesPerLine` (the input's, or the packed row when
 * `x` is not a multiple of 8); writes `ImageWidth`/`ImageHeight`. With a
 * debug level set it writes numbered dumps. `pReserved` is not read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi or pStatus,
 *         QS_BITSUNSUPPORTED another depth, QS_ILLEGALDATA a region outside
 *         the page); ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_NODATA
 *         (QS_ILLEGALDATA a line type outside 1 to 3, a length below -1, or
 *         sizes the engine refuses); ERR_LOWMEMORY.
 */
QX_API int64_t FormLinesRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Reads the patch code of a page: the region `InImage.x`, `y`, `Pixel`,
 * `Line` of `pSrc` at `InImage.BytesPerLine` (pixels of `BitsPerPixel`,
 * channel order from ScanMode), at `XRes`/`YRes`. The status is the patch type's code (-1025 to -1034 and
 * -1044 to -1049), 0 or QS_NORESULT when none is found. Nothing is written
 * to `pDes`.
 *
 * With `plCreateType` pointing at such a patch-type code the call instead
 * draws that patch sheet, `Pixel` x `Line` pixels of `BitsPerPixel` at
 * `XRes`/`YRes` (`pSrc` is not read), into `*pDes` (allocated when null;
 * release with FreeMemory). Writes `OutImage.ImageWidth`/`ImageHeight`,
 * `OutMode` when it was 0, and `BW.BytesPerLine` for a 1-bit sheet.
 * @return 0; ERR_BADVALUE (QS_BADPOINTER null pNi, QS_ILLEGALDATA a region
 *         outside the page); ERR_ILLEGALINPUTBUFFER (null pSrc when reading,
 *         null pDes when drawing); ERR_LOWMEMORY; the reader's failures.
 */
QX_API int64_t PatchCode(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *plCreateType, int64_t *pStatus);
/**
 * Hands the page (`Pixel` x `Line` pixels of `BitsPerPixel`, rows of
 * `BytesPerLine` read from `pSrc` itself) to the barcode plug-in installed
 * beside the library, which searches the rectangle of `*pParam` (X, Y,
 * Pixel, Line; -1 no limit) for codes of `pParam->Type`. Found codes come
 * back in `*ppResult`, a BarcodeResult block the library allocates: release
 * each item's `text` and then the block with FreeMemory. Without the
 * plug-in the call returns 0 and leaves `*ppResult` as it was; the status
 * is then 0.
 * @return 0, or the plug-in's answer; ERR_ILLEGALINPUTBUFFER (null pSrc);
 *         ERR_BADVALUE (QS_BADPOINTER null pNi, pParam or ppResult;
 *         QS_ILLEGALDATA a search rectangle larger than the page or rows
 *         shorter than it); ERR_LOWMEMORY.
 */
QX_API int64_t BarcodeDetection(unsigned char *pSrc, BarcodeResult **ppResult, NIDATA *pNi, BarcodeParam *pParam, int64_t *pStatus);
/**
 * Reads the machine-readable zone of a passport, visa or ID card on an
 * 8-bit gray or 24-bit RGB page (ScanMode naming BitsPerPixel), the region
 * `InImage.x`, `y`, `Pixel`, `Line` of `pSrc` at `BytesPerLine`, at `XRes`.
 * The caller provides the MRDRESULT record `*pDes`; the call first clears it
 * (all but `CallerByte`; release the buffers of an earlier call before),
 * then the library allocates its field, name and text buffers and fills
 * them. Release them with MachineReadableDetectionFreeMemory (also after a
 * failure). `CallerByte` 1 asks for the optional step. `pReserved` is not
 * read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi or pStatus,
 *         QS_MODEUNSUPPORTED 1-bit, QS_BITSUNSUPPORTED another depth,
 *         QS_ILLEGALDATA an empty page or short rows);
 *         ERR_ILLEGALINPUTBUFFER (null pSrc or pDes); on a failed reading
 *         the reader's code with status QS_PROCESSFAILED.
 */
QX_API int64_t MachineReadableDetection(unsigned char *pSrc, MRDRESULT *pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Releases the buffers that MachineReadableDetection allocated in an
 * MRDRESULT and clears their pointers; the record itself stays the
 * caller's. NULL is accepted.
 * @return 0.
 */
QX_API int64_t MachineReadableDetectionFreeMemory(MRDRESULT *pResult);
/**
 * Decides whether the image shows a China ID card (front or rear): the
 * page, `Pixel` x `Line` pixels of 8-bit gray or 24-bit RGB (ScanMode
 * naming BitsPerPixel) in rows of `BytesPerLine`, is read from `pSrc`
 * itself (`InImage.x` and `y` are not applied), at `XRes`. The answer is
 * the return value; the status is not written, and `pDes` and `pReserved`
 * are not read.
 * @return 1 for an ID card, 0 if not, or a negative message code:
 *         ERR_BADVALUE (null pNi or pSrc, a region outside the page),
 *         ERR_NOTSUPPORT (another mode or depth), ERR_LOWMEMORY, the
 *         resampling's failures.
 */
QX_API int64_t DetectChinaIDCard(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/** @} */

/**
 * @defgroup corrections Corrections
 * The corrected image comes back in `*pDes`, a library block (release with
 * FreeMemory); each function says whether it may hold a block on entry.
 * @{
 */

/**
 * Lifts the binding shadow of an open-book scan towards the paper level:
 * an 8-bit gray or 24-bit RGB page (ScanMode naming BitsPerPixel),
 * the region `InImage.x`, `y`, `Pixel`, `Line` of `pSrc` at
 * `BytesPerLine`, at `XRes`. The result has the input's mode and size,
 * packed rows, `OutImage.ImageWidth` x `ImageHeight` pixels; a page without
 * a binding line comes back unchanged. With `*pDes` null the library
 * allocates the result (release with FreeMemory); a block already in
 * `*pDes` is written as it is, not grown: it must hold `Pixel` x `Line`
 * pixels. `pReserved` is not read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi or pDes, or
 *         no status pointer; QS_MODEUNSUPPORTED 1-bit; QS_BITSUNSUPPORTED
 *         another depth; QS_ILLEGALDATA a mode its depth does not match or a
 *         region outside the page); ERR_ILLEGALINPUTBUFFER (null pSrc);
 *         ERR_LOWMEMORY; the engine's failures with status QS_PROCESSFAILED.
 */
QX_API int32_t BookScanCorrection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Aligns a scanned OMR form to its template: the marks of the region
 * `InImage.x`, `y`, `Pixel`, `Line` of `pSrc` (8-bit gray or colour, at
 * `BytesPerLine` and `XRes`) are matched to those the template
 * file `szTemplateFile` lists, and the page is warped onto them. The result
 * is gray (8-bit input) or RGB, packed rows, in a new library block that
 * the call stores in `*pDes` (release with FreeMemory); pass `*pDes` NULL,
 * since a block it held is not released. Writes `OutImage.ImageWidth`,
 * `ImageHeight` and `OutMode` (QX_MODE_GRAY or QX_MODE_RGB).
 * @return 0 (status 0); ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_BADVALUE
 *         (QS_BADPOINTER null pNi or pDes, QS_MODEUNSUPPORTED 1-bit,
 *         QS_BITSUNSUPPORTED an unknown mode, QS_ILLEGALDATA a region outside
 *         the page or a warp of no size); ERR_NOFILE (QS_NOTEMPLATE) when the
 *         template cannot be read; ERR_NOTSUPPORT (QS_NORESULT) when the
 *         marks do not match; ERR_NODATA (QS_BADSETTING); -1 (status 0)
 *         for a template it cannot use; ERR_LOWMEMORY.
 */
QX_API int32_t OMRCorrection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, const char *szTemplateFile, int64_t *pStatus);
/**
 * Turns the colour fringes of a 24-bit RGB page neutral (the misregistered
 * edges of dark strokes): the region `InImage.x`, `y`, `Pixel`, `Line` of
 * `pSrc` at `BytesPerLine`. The result keeps the input's size and stride:
 * `Line` rows of `BytesPerLine` bytes in `*pDes` (null or a block to grow;
 * release with FreeMemory). Writes `OutImage.ImageWidth`/`ImageHeight`.
 * `pReserved` is not read.
 * @return 0 (status 0); ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_BADVALUE
 *         (QS_ILLEGALDATA null pNi or a region outside the page,
 *         QS_COLORONLY a gray or 1-bit mode, QS_BADPOINTER null pDes);
 *         ERR_NOTSUPPORT (QS_BITSUNSUPPORTED another depth); ERR_LOWMEMORY.
 */
QX_API int32_t ColorRegistration(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
/**
 * Corrects the magnification of a scan: the page is cut into blocks around
 * its centre with the block sizes the scanner produced on its calibration
 * chart (the calibration files beside the library, chosen by
 * `pParam->AlgorithmID` 1 sheet-fed or 2 flatbed and `pParam->Resolution`)
 * and the blocks are set down on the grid of standard blocks. Without a
 * calibration that applies the page comes back as a copy. The page is
 * 8-bit gray or 24-bit RGB (ScanMode naming BitsPerPixel), `Pixel` x
 * `Line` pixels in packed rows at `pSrc` itself (`InImage.BytesPerLine`,
 * `x` and `y` are not read). The result, packed rows of the input's depth,
 * `OutImage.ImageWidth` x `ImageHeight`, is a new library block that the
 * call stores in `*pDes` (release with FreeMemory); pass `*pDes` NULL,
 * since a block it held is not released. `pReserved` is not read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi or pStatus;
 *         QS_ILLEGALDATA null pParam, an empty page or a mode its depth does
 *         not match); ERR_ILLEGALINPUTBUFFER (null pSrc or pDes);
 *         ERR_NOTSUPPORT (QS_BITSUNSUPPORTED another depth); the engine's
 *         failures with status QS_PROCESSFAILED.
 */
QX_API int32_t ImageMagnification(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, IMPARAM *pParam, void *pReserved, int64_t *pStatus);
/**
 * Measures a scanned calibration chart of 24-mm blocks (chart type
 * `pParam` byte 8, 1 or 2; resolution bytes 11-12, 150 to 600 dpi): an
 * 8-bit gray page of `Pixel` x `Line` pixels in packed rows at `pSrc`.
 * It reports only whether the chart could be measured; nothing is written
 * or allocated. `pReserved` is not read.
 * @return 0 (status 0); ERR_BADVALUE (QS_BADPOINTER null pNi or pStatus,
 *         QS_ILLEGALDATA null pParam or an empty page);
 *         ERR_ILLEGALINPUTBUFFER (null pSrc); ERR_NOTSUPPORT
 *         (QS_BITSUNSUPPORTED another depth); the measurement's failures
 *         with status QS_PROCESSFAILED.
 */
QX_API int32_t ImageMagnificationProofread(unsigned char *pSrc, NIDATA *pNi, IMPROOFREADPARAM *pParam, void *pReserved, int64_t *pStatus);
/** @} */

/**
 * @defgroup jpeg JPEG
 * Streams and images handed out in `*pDes` are library blocks (allocated or
 * grown; release with FreeMemory).
 * @{
 */

/**
 * Encodes the raw region (`InImage.x`, `y`, `Pixel`, `Line` of `pSrc` at
 * `BytesPerLine`; 8, 24 or 32 bits, ScanMode naming BitsPerPixel) into a
 * JFIF stream in `*pDes` (a library block; release with FreeMemory), its
 * size in `*pulJFIFSize`. `OutImage.Gray.Compression` (8 bits) or
 * `Color.Compression` (24, 32 bits) must be 2 (JPEG). Reads the quality byte
 * `OutImage.Gray.JpegQuality` (8 bits) or `Color.JpegQuality` (bits 0-3 the
 * level, 20 + 78 q / 15; bits 4-6 the chroma sampling). Writes
 * `OutImage.ImageWidth`/`ImageHeight` and sets JPEGACCESS and the input's
 * mode in `OutImage.OutMode`. `pSrc` and `pDes` both NULL reset the coder
 * of `OutImage.JpegImageId`.
 * @return 0; ERR_BADVALUE (QS_BADPOINTER a null pNi or size pointer;
 *         QS_MODEUNSUPPORTED 1-bit, or Compression not 2;
 *         QS_BITSUNSUPPORTED ScanMode and BitsPerPixel disagree;
 *         QS_ILLEGALDATA a region outside the page); ERR_NOTSUPPORT
 *         (QS_FUNCTIONUNSPPORTED another depth); ERR_ILLEGALINPUTBUFFER when
 *         only one of pSrc and pDes is NULL; the codec's failures.
 */
QX_API int64_t JpegEncoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJFIFSize, int64_t *pStatus);
/**
 * JpegEncoder, then an EXIF block holding the `Software` and `Artist` texts
 * of `*pEXIFImageInfo` is put into the finished stream: `*pDes` (the
 * library block JpegEncoder made; release with FreeMemory) is replaced or
 * grown for it and `*pulJFIFSize` counts it. A NULL `pEXIFImageInfo` gives
 * the plain stream. The same fields, buffers, statuses and messages as
 * JpegEncoder, and the EXIF writer's failures.
 */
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
/**
 * JpegDecoder, then the EXIF `Software` and `Artist` texts of the stream
 * are copied into the caller's `*pEXIFImageInfo` (cleared first; a stream
 * without them leaves both empty). A NULL `pEXIFImageInfo` reads no texts.
 * The same fields, buffers, statuses and messages as JpegDecoder, and
 * ERR_BADVALUE (QS_ILLEGALDATA) for a stream size of 0.
 */
QX_API int64_t JpegDecoderEXIF(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, EXIFImageInfo *pEXIFImageInfo, uint64_t *pulJpegSize, int64_t *pStatus);
/**
 * JpegCropEx without a DOCINFO: the same buffers, fields, statuses and
 * messages.
 */
QX_API int64_t JpegCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, int64_t *plDesStripHeight);
/**
 * Crops and deskews a raw page (8, 24 or 32 bits) or a JPEG page
 * (`InImage.ScanMode` with JPEGACCESS; `pSrc` a stream of `ulSrcJFIFSize`
 * bytes, `BitsPerPixel` 0 taken from it), whole or strip by strip, under the
 * crop id `OutImage.JpegImageId` (0 at a page's first call; the library
 * writes the id it assigns, 1 to 32, back). Calls with `pSrc` and a NULL
 * `pDes` store a strip (copied: the caller may reuse its buffer); a call
 * with `pDes` (and a last strip, or `pSrc` NULL) takes output: raw rows, or
 * a JPEG stream when `Gray.Compression` (8 bits) or `Color.Compression`
 * (24, 32 bits) is 2, at `Gray`/`Color.JpegQuality`. The output goes to
 * `*pDes` (null or a block to grow; release with FreeMemory), its byte
 * count to `*pulDesJFIFSize` and its lines to `*plDesStripHeight`; a first
 * call with both `pSrc` and `pDes` (and no fixed size) does the whole page
 * at once. `pSrc` and `pDes` both NULL abandon the page. The status is 0
 * when the page is done (its id is then released) and QS_ILLEGALIMAGEID
 * (-1036) while further output strips remain to be taken.
 *
 * Reads `InImage` (ScanType, ScanMode, BitsPerPixel, Pixel and Line of the
 * strip, BytesPerLine, XRes, YRes, CurPages; `x` and `y` must be 0), and
 * `OutImage` as DeskewCrop does, with QX_OUTMODE_COMPACTJPEG to keep the
 * stored raw strips as JPEG. Writes `OutImage.JpegImageId`,
 * `ImageWidth`/`ImageHeight` and `OutMode` (JPEGACCESS cleared for raw
 * output), and `pDocInfo` when given.
 * @return 0; ERR_NOTSUPPORT (QS_ILLEGALDATA: `x` or `y` not 0, or
 *         `AutoCrop` bit 0x80 on a flatbed page);
 *         ERR_UNKNOWN (QS_PROCESSFAILED) when all 32 ids are in use; the
 *         probe's, codec's and crop engine's failures. Any failure
 *         abandons the page and releases its id.
 */
QX_API int64_t JpegCropEx(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, int64_t *plDesStripHeight);
/**
 * JpegCropContEx without a DOCINFO: the same buffers, fields, statuses and
 * messages.
 */
QX_API int64_t JpegCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest, uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight);
/**
 * JpegCropEx for continuous scanning, where the pages of a side follow each
 * other without a gap: `pSrcRequest` holds the further lines that the crop
 * engine asked for below the page (raw: `lSrcRequestLines` lines at
 * `InImage.BytesPerLine`; JPEG: a stream of `ulSrcRequestJFIFSize` bytes
 * holding `lSrcRequestLines` lines; NULL and 0 when none), and the side's
 * next page starts that many lines further down. Buffers, fields, statuses
 * and messages as JpegCropEx; a page's calls run under their own crop id,
 * apart from those of JpegCropEx.
 */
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
