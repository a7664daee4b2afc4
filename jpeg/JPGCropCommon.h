/*
 * JPGCropCommon.h - pieces shared by the two strip-wise crop engines: the
 * page reader (lines of raw or JPEG nodes, decoded 128 lines at a time),
 * the pixel layouts and pad colour, the row composer, and the output writer
 * (raw rows, or 128-line JPEG strips joined by the JFIF re-writer).
 */
#pragma once

#include <cstdint>

#include "core/QXBlock.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGCrop.h"

namespace jpgcrop {

// One piece of the page: a baseline JFIF stream or raw lines.
struct Node {
    const uint8_t *data;
    uint64_t size;
    int32_t lines;
};

struct Layout {
    int32_t channels = 1;
    int32_t seq = 0;
    int32_t pos[4] = {0, 0, 0, 0};
};

// Result of a failed step: message and status codes.
struct Fail {
    int64_t msg = 0, status = 0;
    bool set(int64_t m, int64_t s) {
        msg = m;
        status = s;
        return false;
    }
};

// Reads the lines of a page held as nodes, forward only. JPEG nodes are
// decoded strip by strip (the run-time library while it is switched on and
// loaded, else the own decoder); raw lines are addressed in place.
class PageReader {
public:
    PageReader(const Node *nodes, int32_t count, int32_t isJpeg, int32_t width, const Layout &layout,
               int32_t rawStride);
    ~PageReader();
    PageReader(const PageReader &) = delete;
    PageReader &operator=(const PageReader &) = delete;

    // Loads the strip that holds page line y (y never below an earlier
    // strip's first line); false with the codes in `fail`.
    bool load(int32_t y, Fail &fail);
    // Page line y, loading its strip when needed; null on failure.
    const uint8_t *row(int32_t y, Fail &fail);
    // Starts the page again at its top for another pass. The own decoder of
    // a single-node page is kept open after its last line and rewound, so
    // that the stream is not parsed a second time (its segments, about the
    // stream's size, stay held between the passes); other decoders start
    // anew at the next load.
    void rewind();
    // The columns [first, end) the caller reads of each line from now on: the
    // own decoder leaves the MCUs outside them untransformed (first == end:
    // all columns).
    void setColumns(int32_t first, int32_t end);
    const uint8_t *stripData() const { return strip_; }
    int32_t stripFirst() const { return stripFirst_; }
    int32_t stripLines() const { return stripLines_; }
    int32_t stride() const { return stride_; }
    int32_t nodeFirstLine(int32_t index) const;
    int32_t nodeOf(int32_t y) const;
    // Log texts of a pass: the warning when the own decoder's reset fails,
    // the line logged when a JPEG node's decoder starts (null: none), and
    // whether every strip read is logged.
    // The own decoder writes straight into this page of all nodes' lines
    // (rows of stride() bytes) instead of its strip buffer; null: no page.
    void setPage(uint8_t *page) { page_ = page; }
    void setLogTexts(const char *resetWarning, const char *openText, bool logReads) {
        resetWarning_ = resetWarning;
        openText_ = openText;
        logReads_ = logReads;
    }

private:
    bool openNode(int32_t index, Fail &fail);
    void closeNode();

    const Node *nodes_;
    int32_t count_, isJpeg_, width_;
    Layout layout_;
    int32_t stride_;
    int32_t node_ = -1, nodeFirst_ = 0;
    int32_t ownId_ = 0;
    uint8_t libId_ = 0;
    bool lib_ = false;
    int32_t decodedTo_ = 0;       // node lines decoded so far
    QXBlock buffer_;              // own decoder's strip
    uint8_t *libBuffer_ = nullptr;   // bridge's strip (AllocateMemory block it may grow)
    const uint8_t *strip_ = nullptr;
    int32_t stripFirst_ = 0, stripLines_ = 0;
    const char *resetWarning_ = "Warning!!Jpeg Decoder reset failed";
    const char *openText_ = nullptr;
    bool logReads_ = false;
    uint8_t *page_ = nullptr;
    int32_t colFirst_ = 0, colEnd_ = 0;
};

struct Plan {
    int32_t width = 0, height = 0;      // output size
    int32_t leftPad = 0, content = 0;   // output columns [leftPad, leftPad + content) hold content
    int32_t srcLeft = 0;                // first source column copied
    Layout in, out;
    uint8_t pad[4] = {0, 0, 0, 0};      // one output pixel of pad colour
    int32_t stride() const { return width * out.channels; }
};

// Channel layouts: the input's from its channels and sequence, the output's
// from the wanted sequence (0 keeps the input's). False for codes outside 0..5.
bool MakeLayouts(int32_t inChannels, int32_t inSeq, int32_t desSeq, Layout *in, Layout *out);
// One output row: pad colour around the content pixels of `src` (null: all pad).
void ComposeRow(const Plan &plan, const uint8_t *src, uint8_t *dst);

// Output of one run: raw rows into *pDes, or JPEG strips of 128 lines.
class OutputWriter {
public:
    OutputWriter(const Plan &plan, int32_t isJpeg, int32_t quality, int32_t xRes, int32_t yRes, int32_t totalLines);
    ~OutputWriter();
    OutputWriter(const OutputWriter &) = delete;
    OutputWriter &operator=(const OutputWriter &) = delete;

    // Makes *pDes ready (allocated or grown with AllocateMemory).
    bool begin(uint8_t **pDes, Fail &fail);
    // The next output row to fill.
    uint8_t *nextRow();
    // Hands the row given by nextRow() on; JPEG strips are coded when full.
    bool commitRow(Fail &fail);
    // Ends the output: the JPEG stream is closed; its size in *pJpegSize.
    bool finish(uint64_t *pJpegSize, Fail &fail);
    bool allocated() const { return allocated_; }

private:
    bool flushStrip(Fail &fail);
    bool ensureRoom(uint64_t more, Fail &fail);
    // Releases the encoder's ids in both back ends (set-up and release).
    void releaseEncoderIds();

    Plan plan_;
    int32_t isJpeg_, quality_, xRes_, yRes_, total_;
    uint8_t **pDes_ = nullptr;
    bool allocated_ = false;
    int32_t rows_ = 0;           // rows committed
    QXBlock strip_;              // JPEG: rows of the strip being filled
    int32_t stripRows_ = 0;
    uint8_t *stripJfif_ = nullptr;   // coded strip (AllocateMemory block reused)
    JPGJFIF rec_{};
    uint64_t capacity_ = 0;
    // The encoder's ids. Each strip is coded under ids that the strip coder
    // claims and releases itself, so between strips these hold 0.
    uint8_t encLibId_ = 0;
    int32_t encOwnId_ = 0;
};

// The record for an edge clean-up of a finished raw output (width x height
// pixels of outBits, packed rows) with the caller's settings. With
// dropTaiwan the Taiwan ID card modes are taken out and logged with the
// long-page flag named `longPageFlag`.
NIDATA EdgeCleanupRecord(const NIDATA *pNi, int32_t outBits, uint32_t width, uint32_t height, bool dropTaiwan,
                         const char *longPageFlag);

}  // namespace jpgcrop
