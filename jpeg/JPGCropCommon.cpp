/*
 * JPGCropCommon.cpp - page reader, layouts, row composer and output writer
 * of the strip-wise crop engines.
 */
#include <cstring>

#include "core/Public.h"
#include "jpeg/JPGCropCommon.h"
#include "jpeg/jpeg.h"
#include "jpeg/JPGPrivate.h"

// Serves the crop engines row by row, so a page never has to be decoded as a whole. PageReader
// hands out lines of a page held in one or more nodes, either raw or JPEG, and keeps one strip of
// up to kStripLines lines current. FindRange runs over such a reader to get the content rectangle,
// MakeLayouts and MakePad fill the Plan, and ComposeRow turns one source line into one padded
// output line. OutputWriter needs begin first, then nextRow and commitRow for each line, then
// finish. Errors travel in the Fail argument while the methods return false or null.
static constexpr const char kLogSource[] = "JPGJpeg";

namespace jpgcrop {

/* ---- Page reader ----------------------------------------------------------- */

PageReader::PageReader(const Node *nodes, int32_t count, int32_t isJpeg, int32_t width, const Layout &layout,
                       int32_t rawStride)
    : nodes_(nodes), count_(count), isJpeg_(isJpeg), width_(width), layout_(layout),
      stride_(isJpeg ? width * layout.channels : rawStride) {}

PageReader::~PageReader() {
    closeNode();
    if (libBuffer_ != nullptr) FreeMemory(libBuffer_);
}

// Lines are numbered through the whole page, so a node starts at the sum of the lines before it:
// with nodes of 300, 200 and 100 lines, index 2 gives 500.
int32_t PageReader::nodeFirstLine(int32_t index) const {
    int32_t y = 0;
    for (int32_t i = 0; i < index && i < count_; ++i) y += nodes_[i].lines;
    return y;
}

// A line at or past the end of the last node gives -1, which load() reports as ERR_BADVALUE. A
// node with no lines is passed over.
int32_t PageReader::nodeOf(int32_t y) const {
    int32_t first = 0;
    for (int32_t i = 0; i < count_; ++i) {
        if (y < first + nodes_[i].lines) return i;
        first += nodes_[i].lines;
    }
    return -1;
}

// Ends whichever decoder is open and drops the current strip, so that load() cannot answer from
// lines of the old node. node_ keeps its value; rewind() sets it to -1 itself when the node has to
// be opened again.
void PageReader::closeNode() {
    if (lib_) {
        int64_t st = 0;
        jpgLibJPEGDecoderFinish(&libId_, &st);
        jpgReset(&libId_, 0);
        lib_ = false;
    }
    if (ownId_ != 0) {
        if (QXJPGResetJpeg(&ownId_) < 1) QXLOG(QXLOG_L1, "%s, still continue: Msg=%d\n", resetWarning_, -6);
        ownId_ = 0;
    }
    strip_ = nullptr;
    stripLines_ = 0;
    decodedTo_ = 0;
}

// Raw nodes need only their position. For a JPEG node the libjpeg bridge is tried first and the
// module's own decoder takes over if that does not work out; lib_ or ownId_ then tells load()
// which one is running.
bool PageReader::openNode(int32_t index, Fail &fail) {
    closeNode();
    node_ = index;
    nodeFirst_ = nodeFirstLine(index);
    if (!isJpeg_) return true;
    if (openText_ != nullptr) QXLOG(QXLOG_L3, "%s\n", openText_);
    const Node &n = nodes_[index];
    const int64_t seq = layout_.channels == 1 ? 0 : layout_.seq;
    if (jpgDoRunLibJPEG(0) != 0 && jpgLibJPEGIsLoaded()) {
        int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
        const int64_t r = jpgLibJPEGDecoderInitialize(&libId_, n.data, n.size, seq, &bpp, &w, &h, &xr, &yr, &st);
        // The stream must match the node record exactly, because stride_ and the buffers are sized
        // from width_ and the layout. A mismatch closes the bridge and leaves the final verdict to
        // the own decoder below.
        if (r == 0 && w == width_ && h == n.lines && bpp == 8 * layout_.channels) {
            lib_ = true;
            return true;
        }
        int64_t fs = 0;
        jpgLibJPEGDecoderFinish(&libId_, &fs);
        jpgReset(&libId_, 0);
        if (r == ERR_PROCESSFAILED) jpgDoRunLibJPEG(1);
    }
    int64_t bpp = 0, w = 0, h = 0;
    const int64_t r = QXJPGWriteJFIF(&ownId_, n.data, n.size, 0, &bpp, &w, &h, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    // Looser than the bridge check on depth: only gray against colour has to agree, since load()
    // asks this decoder for 8 * channels bits itself. A good header with the wrong size is
    // reported as JPGMsg_BadValue.
    if (r != JPGMsg_Ok || w != width_ || h != n.lines || (bpp == 8) != (layout_.channels == 1)) {
        int64_t st = 0;
        const int64_t m = jpgMsgToStatus(r != JPGMsg_Ok ? r : JPGMsg_BadValue, &st);
        QXLOG(QXLOG_L1, "Error!!Jpeg failed: ImageId=%d, Out=%d, Status=%d\n", ownId_, static_cast<int>(m),
              static_cast<int>(st));
        QXJPGResetJpeg(&ownId_);
        ownId_ = 0;
        return fail.set(m, st);
    }
    // Only a page of a single node is kept for rewind(). load() relies on the same condition when
    // it decides whether the id is gone after the last line.
    if (count_ == 1) QXJPGKeepDecoder(&ownId_);
    // The column window belongs to the decoder, not to the page, so it has to be given again to
    // each decoder that is opened. This also covers setColumns() calls made before any node was
    // open.
    if (colEnd_ > colFirst_) QXJPGSetDecoderColumns(&ownId_, colFirst_, colEnd_);
    return true;
}

// Only the own decoder uses the window; raw nodes and the bridge still deliver full lines. An end
// at or before first is passed to an open decoder as the empty window first..first.
void PageReader::setColumns(int32_t first, int32_t end) {
    colFirst_ = first;
    colEnd_ = end;
    if (ownId_ != 0) QXJPGSetDecoderColumns(&ownId_, first, end > first ? end : first);
}

// The short way restarts the kept decoder and leaves node_ as it is, so the next load() goes on
// without parsing the header again. In all other cases node_ becomes -1, which forces load() to
// open the node anew.
void PageReader::rewind() {
    if (ownId_ != 0 && count_ == 1 && QXJPGRewindDecoder(&ownId_) == JPGMsg_Ok) {
        strip_ = nullptr;
        stripFirst_ = 0;
        stripLines_ = 0;
        decodedTo_ = 0;
        return;
    }
    closeNode();
    node_ = -1;
}

bool PageReader::load(int32_t y, Fail &fail) {
    if (strip_ != nullptr && y >= stripFirst_ && y < stripFirst_ + stripLines_) return true;
    const int32_t index = nodeOf(y);
    if (index < 0) return fail.set(ERR_BADVALUE, QS_ILLEGALDATA);
    // The decoders run forward only, so a line above the current strip means starting its node
    // again. Reading lines in rising order avoids that cost.
    if (index != node_ || (strip_ != nullptr && y < stripFirst_)) {
        if (!openNode(index, fail)) return false;
    }
    const Node &n = nodes_[index];
    const int32_t local = y - nodeFirst_;
    const int32_t k = local / kStripLines;
    const int32_t from = k * kStripLines;
    const int32_t lines = n.lines - from < kStripLines ? n.lines - from : kStripLines;
    if (logReads_) QXLOG(QXLOG_L9, "Read input strip image, nPosY=%d, nStripLines=%d\n", nodeFirst_ + from, lines);
    if (!isJpeg_) {
        // Raw lines are not copied: strip_ points into the node's own bytes, which must stay in
        // place as long as rows are in use.
        strip_ = n.data + static_cast<size_t>(from) * static_cast<size_t>(stride_);
    } else if (lib_) {
        if (libBuffer_ == nullptr) {
            const auto bytes = qxMulSize(static_cast<size_t>(kStripLines), static_cast<size_t>(stride_));
            libBuffer_ = bytes ? static_cast<uint8_t *>(AllocateMemory(nullptr, *bytes, 0)) : nullptr;
            if (libBuffer_ == nullptr) return fail.set(ERR_LOWMEMORY, QS_LOWMEMORY);
        }
        // The bridge reads on line after line: skip strips before this one.
        while (decodedTo_ <= from) {
            // Each read overwrites libBuffer_, so only the last strip read remains, and that is
            // the wanted one. With strips of 16 lines, from = 32 and nothing decoded yet, the loop
            // reads three times and stops at decodedTo_ = 48.
            const int32_t want = n.lines - decodedTo_ < kStripLines ? n.lines - decodedTo_ : kStripLines;
            int64_t st = 0;
            const int64_t r = jpgLibJPEGDecoderReadStrip(&libId_, &libBuffer_, want, stride_, &st);
            if (r != 0) {
                QXLOG(QXLOG_L1, "Error!!Jpeg failed: ImageId=%d, Out=%d, Status=%d\n", libId_, static_cast<int>(r),
                      static_cast<int>(st));
                if (r == ERR_PROCESSFAILED) jpgDoRunLibJPEG(1);
                closeNode();
                return fail.set(r, st);
            }
            decodedTo_ += want;
        }
        strip_ = libBuffer_;
    } else {
        // With page_ set, each strip is decoded to its final place in the full page and stays
        // there. Otherwise all strips share buffer_, which is allocated on first use.
        uint8_t *into = page_ != nullptr
                            ? page_ + static_cast<size_t>(nodeFirst_ + from) * static_cast<size_t>(stride_)
                            : nullptr;
        if (into == nullptr && !buffer_.ok() &&
            !buffer_.take(qxMulSize(static_cast<size_t>(kStripLines), static_cast<size_t>(stride_))))
            return fail.set(ERR_LOWMEMORY, QS_LOWMEMORY);
        if (into == nullptr) into = buffer_.get();
        // The id is 0 here when an earlier decode call on this node returned a message below 1, so
        // the node has to be opened again before it can be read.
        if (ownId_ == 0 && !openNode(index, fail)) return false;
        const int64_t r = QXJPGJpegDecoderStrip(&ownId_, into, 8 * layout_.channels,
                                                layout_.channels == 1 ? 0 : layout_.seq, from, lines, stride_);
        if (r < 1) {
            int64_t st = 0;
            const int64_t m = jpgMsgToStatus(r, &st);
            QXLOG(QXLOG_L1, "Error!!Jpeg failed: ImageId=%d, Out=%d, Status=%d\n", ownId_, static_cast<int>(m),
                  static_cast<int>(st));
            ownId_ = 0;
            if (m != 0) return fail.set(m, st);
        }
        // The decoder releases its id once the last line is decoded, unless
        // it is kept for a rewind.
        if (from + lines >= n.lines && count_ != 1) ownId_ = 0;
        strip_ = into;
    }
    // Kept as a page line, not a node line, because load(), row() and FindRange compare and step
    // in page lines.
    stripFirst_ = nodeFirst_ + from;
    stripLines_ = lines;
    return true;
}

// The pointer holds only until a call brings in another strip, as the strip buffer is reused. Null
// means failure, with the reason in fail.
const uint8_t *PageReader::row(int32_t y, Fail &fail) {
    if (!load(y, fail)) return nullptr;
    return strip_ + static_cast<size_t>(y - stripFirst_) * static_cast<size_t>(stride_);
}

/* ---- Layouts and rows ---------------------------------------------------- */

bool MakeLayouts(int32_t inChannels, int32_t inSeq, int32_t desSeq, Layout *in, Layout *out) {
    // Channel sequences run from 0 to 5; anything else is refused before it can select a channel
    // count.
    if (inSeq < 0 || inSeq > 5 || desSeq < 0 || desSeq > 5) return false;
    in->channels = inChannels;
    in->seq = inChannels == 1 ? 0 : inSeq;
    if (inChannels == 1) {
        *out = *in;
    } else {
        // A desSeq of 0 keeps the input's sequence and channel count. Sequences 1 and 3 give three
        // bytes per pixel, the others four: a 3-channel input with desSeq 2 comes out with 4
        // channels. Gray input stays gray whatever desSeq says.
        out->seq = desSeq == 0 ? in->seq : desSeq;
        out->channels = desSeq == 0 ? inChannels : ((desSeq == 1 || desSeq == 3) ? 3 : 4);
    }
    if (jpgGetRGBChannelSequence(in->channels, in->seq, in->pos) != JPGMsg_Ok) return false;
    if (jpgGetRGBChannelSequence(out->channels, out->seq, out->pos) != JPGMsg_Ok) return false;
    // For these sequences the fourth byte is the last of the pixel. ComposeRow uses pos[3] as an
    // index, so it must be set for each 4-channel layout.
    if (in->channels == 4 && in->seq != 2 && in->seq != 4 && in->seq != 5) in->pos[3] = 3;
    if (out->channels == 4 && out->seq != 2 && out->seq != 4 && out->seq != 5) out->pos[3] = 3;
    return true;
}

// Needs plan.out filled by MakeLayouts. A null padRGB means black, and of each value only the low
// 8 bits count.
void MakePad(const int64_t *padRGB, Plan &plan) {
    int64_t rgb[3] = {0, 0, 0};
    if (padRGB != nullptr)
        for (int c = 0; c < 3; ++c) rgb[c] = padRGB[c];
    memset(plan.pad, 0, sizeof plan.pad);
    if (plan.out.channels == 1) {
        // The usual luma weights, rounded by the added 0.5: pure red (255, 0, 0) gives 76.245 +
        // 0.5, stored as 76.
        const int64_t g = static_cast<int64_t>(0.299 * static_cast<double>(rgb[0]) +
                                               0.587 * static_cast<double>(rgb[1]) +
                                               0.114 * static_cast<double>(rgb[2]) + 0.5);
        plan.pad[0] = static_cast<uint8_t>(g & 0xFF);
        return;
    }
    // The colour is stored in output byte order, so ComposeRow can copy it as it is. With
    // positions 2, 1, 0 the colour (10, 20, 30) becomes the bytes 30, 20, 10; a fourth byte stays
    // 0.
    for (int c = 0; c < 3; ++c) plan.pad[plan.out.pos[c]] = static_cast<uint8_t>(rgb[c] & 0xFF);
}

// Writes one full output line of plan.width pixels; a null src gives a line of padding only. With
// width 10, leftPad 2 and content 5, pixels 0-1 and 7-9 are padding. leftPad + content must not
// exceed width, or the copy runs past the line.
void ComposeRow(const Plan &plan, const uint8_t *src, uint8_t *dst) {
    const int32_t oc = plan.out.channels, ic = plan.in.channels;
    const int32_t from = src ? plan.leftPad : plan.width;
    const int32_t to = src ? plan.leftPad + plan.content : plan.width;
    for (int32_t x = 0; x < from; ++x) memcpy(dst + static_cast<size_t>(x) * oc, plan.pad, static_cast<size_t>(oc));
    for (int32_t x = to; x < plan.width; ++x) memcpy(dst + static_cast<size_t>(x) * oc, plan.pad, static_cast<size_t>(oc));
    if (src == nullptr) return;
    const uint8_t *s = src + static_cast<size_t>(plan.srcLeft) * ic;
    uint8_t *d = dst + static_cast<size_t>(plan.leftPad) * oc;
    // Gray has to leave here: MakeLayouts gives it equal layouts on both sides, and the loop below
    // reads three colour positions, which a 1-byte pixel does not have.
    if (ic == oc && plan.in.seq == plan.out.seq) {
        memcpy(d, s, static_cast<size_t>(plan.content) * oc);
        return;
    }
    const int32_t *ip = plan.in.pos, *op = plan.out.pos;
    for (int32_t x = 0; x < plan.content; ++x, s += ic, d += oc) {
        d[op[0]] = s[ip[0]];
        d[op[1]] = s[ip[1]];
        d[op[2]] = s[ip[2]];
        // A 3-channel source has no fourth byte to copy, so the output's is set to 0.
        if (oc == 4) d[op[3]] = ic == 4 ? s[ip[3]] : 0;
    }
}

// Bits 4 to 6 of the quality byte select one of the four entries of kSampling in
// OutputWriter::begin: 0x35 gives 3 and is valid, 0x45 gives 4 and is not.
bool SamplingValid(int32_t quality) { return ((quality >> 4) & 7) < 4; }

/* ---- Content rectangle ------------------------------------------------------ */

bool FindRange(PageReader &reader, const Layout &layout, int32_t width, int32_t height, int32_t xRes,
               int32_t yRes, int32_t *left, int32_t *top, int32_t *right, int32_t *bottom, Fail &fail) {
    // The vertical resolution alone sets the line step and the factor f, for both axes.
    int32_t step;
    double f;
    if (yRes < 151) {
        step = 1;
        f = 0.8;
    } else if (yRes <= 400) {
        step = 3;
        f = 2.4;
    } else {
        step = 5;
        f = 4.0;
    }
    // 16 spare cells, columns, 32 spare, rows, 32 spare, profile, 16 spare.
    const auto cells = qxAddSize(static_cast<size_t>(width) * 2, static_cast<size_t>(height) + 96);
    // Of the two widths counted in cells, one is for cols and the other for profile, which starts
    // after the rows and therefore has width cells.
    QXBlock block(cells ? qxMulSize(*cells, sizeof(int32_t)) : std::nullopt);
    if (!block.ok()) {
        QXLOG(QXLOG_L1, "Error!!Memory allocated failed, size=%u\n", static_cast<unsigned>(cells ? *cells * 4 : 0));
        return fail.set(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    int32_t *cols = block.get<int32_t>() + 16;
    int32_t *rows = cols + width + 32;
    int32_t *profile = rows + height + 32;
    for (int32_t y = 0; y < height;) {
        if (!reader.load(y, fail)) return false;
        const int32_t n = reader.stripLines();
        // A strip of no more lines than the step (a short node) has no line
        // pairs to compare: it is not counted.
        if (n > step) {
            // The same three arrays go into each call together with the strip's page position, so
            // the histograms cover the whole page once the loop ends.
            const int64_t r = jpgPositionHistogram(reader.stripData(), 8, layout.channels, layout.seq, width, height,
                                                   reader.stride(), xRes, yRes, reader.stripFirst(), n, step, cols,
                                                   rows, profile);
            if (r < 1) {
                QXLOG(QXLOG_L1, "Error!!Failed: Msg=%d\n", static_cast<int>(r));
                return fail.set(ERR_NODATA, QS_PROCESSFAILED);
            }
        }
        // Advances by the lines really delivered, because a strip ends early at the end of a node.
        y = reader.stripFirst() + n;
    }
    // The limit grows with the resolution of its own axis: at 300 dpi in both directions f is 2.4
    // and the value passed is 720. Rows are searched only if the columns gave a result.
    int64_t r = jpgGetPosition(cols, width, step, static_cast<int32_t>(xRes * f + 0.5), xRes, left, right);
    if (r == JPGMsg_Ok)
        r = jpgGetPosition(rows, height, step, static_cast<int32_t>(yRes * f + 0.5), yRes, top, bottom);
    if (r != JPGMsg_Ok) {
        QXLOG(QXLOG_L1, "Error!!Failed: nMsg=%d\n", static_cast<int>(r));
        return fail.set(ERR_NODATA, QS_PROCESSFAILED);
    }
    return true;
}

/* ---- Output writer ------------------------------------------------------------ */

namespace {

// Codes one strip of output rows as a JFIF stream of its own.
int64_t EncodeStrip(const uint8_t *rows, int32_t lines, const Plan &plan, int32_t quality, int32_t xRes,
                    int32_t yRes, uint8_t **jfif, uint64_t *len, int64_t *status) {
    // The bridge is tried first; if any of its steps fails or it returns no bytes, the same rows
    // go to jpgEncoder. The bridge's own status is then dropped, so *status comes from jpgEncoder
    // alone.
    const int64_t bpp = 8 * plan.out.channels, seq = plan.out.channels == 1 ? 0 : plan.out.seq;
    if (jpgDoRunLibJPEG(0) != 0 && jpgLibJPEGIsLoaded()) {
        uint8_t id = 0;
        int64_t st = 0;
        int64_t r = jpgLibJPEGEncoderInitialize(&id, quality, seq, bpp, plan.width, lines, xRes, yRes, &st);
        if (r == 0) r = jpgLibJPEGEncoderWriteStrip(&id, rows, lines, plan.stride(), &st);
        if (r == 0) r = jpgLibJPEGEncoderFinish(&id, jfif, len, &st);
        jpgReset(&id, 0);
        if (r == 0 && *len > 0) return 0;
        if (r == ERR_PROCESSFAILED) jpgDoRunLibJPEG(1);
    }
    return jpgEncoder(rows, jfif, 0, quality, bpp, seq, plan.width, lines, plan.stride(), xRes, yRes, len, status);
}

}  // namespace

OutputWriter::OutputWriter(const Plan &plan, int32_t isJpeg, int32_t quality, int32_t xRes, int32_t yRes,
                           int32_t totalLines)
    : plan_(plan), isJpeg_(isJpeg), quality_(quality), xRes_(xRes), yRes_(yRes), total_(totalLines) {}

// Also cleans up after a run that stopped before finish(). The output buffer is not passed to
// FreeMemory here: it stays with the caller through *pDes.
OutputWriter::~OutputWriter() {
    if (stripJfif_ != nullptr) FreeMemory(stripJfif_);
    jpgJFIFFree(&rec_);
    if (isJpeg_) releaseEncoderIds();
}

void OutputWriter::releaseEncoderIds() {
    jpgReset(&encLibId_, 0);
    const int64_t m = QXJPGResetJpeg(&encOwnId_);
    if (m < 1) QXLOG(QXLOG_L1, "Warning!!Jpeg Encoder reset failed, still continue: Msg=%d\n", static_cast<int>(m));
}

// Must succeed before nextRow() is used. A block already in *pDes is handed to AllocateMemory, and
// the result may lie elsewhere, so callers have to read *pDes again afterwards.
bool OutputWriter::begin(uint8_t **pDes, Fail &fail) {
    pDes_ = pDes;
    allocated_ = *pDes == nullptr;
    const size_t stride = static_cast<size_t>(plan_.stride());
    if (!isJpeg_) {
        // A page of no lines still asks for one row, so the request is not for zero bytes.
        const auto bytes = qxMulSize(stride, static_cast<size_t>(total_ > 0 ? total_ : 1));
        auto *out = bytes ? static_cast<uint8_t *>(AllocateMemory(*pDes, *bytes, 0)) : nullptr;
        if (out == nullptr) {
            QXLOG(QXLOG_L1, "Error!!Memory allocated failed, size=%u\n", static_cast<unsigned>(bytes ? *bytes : 0));
            return fail.set(ERR_LOWMEMORY, QS_LOWMEMORY);
        }
        *pDes = out;
        if ((nDebugLevel & 0xFFFF) >= 9) {
            QXLOG(QXLOG_L9, "Check if pDes buffer was valid.\n");
            memset(out, 0, *bytes);
        }
        return true;
    }
    if (!strip_.take(qxMulSize(stride, static_cast<size_t>(kStripLines))))
        return fail.set(ERR_LOWMEMORY, QS_LOWMEMORY);
    int32_t q = 0, sampling = 0;
    jpgDecodeQualityByte(quality_, &q, &sampling);
    // A first guess at the size, from the low 4 bits of the quality. Level 5 gives own = 50 and a
    // factor of 1 + 6 = 7; a stride of 2400 then counts 2100 bytes per line. The guess is held
    // between 4 and 8 MiB and 4 MiB are added, so capacity_ starts at 8 to 12 MiB. ensureRoom()
    // enlarges it when needed.
    const int64_t level = quality_ & 0x0F;
    const int64_t own = 25 + 5 * level;
    uint64_t e = kMiB + static_cast<uint64_t>((own / 30 + 6) * static_cast<int64_t>(stride) / 8) *
                            static_cast<uint64_t>(total_);
    if (e < 4 * kMiB) e = 4 * kMiB;
    if (e > 8 * kMiB) e = 8 * kMiB;
    capacity_ = e + 4 * kMiB;
    auto *out = static_cast<uint8_t *>(AllocateMemory(*pDes, static_cast<size_t>(capacity_ + 1024), 0));
    if (out == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Memory allocated failed, size=%u\n", static_cast<unsigned>(capacity_ + 1024));
        return fail.set(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    *pDes = out;
    releaseEncoderIds();
    static constexpr int32_t kSampling[4] = {32, 0, 16, 48};
    const int32_t s = (quality_ >> 4) & 7;
    // The record must start from zero: ensureRoom() takes ulJFIFSize == 0 to mean that nothing has
    // been written yet.
    memset(&rec_, 0, sizeof rec_);
    rec_.pJFIF = out;
    rec_.ulJFIFBufferSize = static_cast<uint32_t>(capacity_);
    // JFIF holds one or three components, so a 4-channel layout is entered as 24 bits too.
    rec_.lBitsPerPixel = plan_.out.channels == 1 ? 8 : 24;
    rec_.lWidth = plan_.width;
    rec_.lHeight = total_;
    rec_.lStripHeight = total_ <= kStripLines ? total_ : kStripLines;
    rec_.lXResolution = xRes_;
    rec_.lYResolution = yRes_;
    rec_.lSampling = s < 4 ? kSampling[s] : 0;
    // Only a page of more than one strip gets a restart interval setting, as its strips are coded
    // one by one and then joined into a single stream.
    rec_.lDRI = total_ > kStripLines ? -1 : 0;
    return true;
}

// Does not advance: until commitRow() is called the same row is returned again. Raw rows go
// straight into the output buffer, JPEG rows into strip_, where they wait to be encoded.
uint8_t *OutputWriter::nextRow() {
    const size_t stride = static_cast<size_t>(plan_.stride());
    if (!isJpeg_) return *pDes_ + static_cast<size_t>(rows_) * stride;
    return strip_.get() + static_cast<size_t>(stripRows_) * stride;
}

// Flushing exactly at kStripLines keeps all strips but the last at the height entered in
// rec_.lStripHeight, and keeps nextRow() inside strip_.
bool OutputWriter::commitRow(Fail &fail) {
    ++rows_;
    if (!isJpeg_) return true;
    ++stripRows_;
    if (stripRows_ == kStripLines) return flushStrip(fail);
    return true;
}

// Before the first write 1024 bytes are counted for the header, and 2048 are kept as a margin. The
// buffer grows by 8 MiB or to 4 MiB above the need, whichever is larger: from 8 MiB, a need of 9
// MiB gives 16 and a need of 14 MiB gives 18.
bool OutputWriter::ensureRoom(uint64_t more, Fail &fail) {
    const uint64_t used = rec_.ulJFIFSize == 0 ? 1024 : rec_.ulJFIFSize;
    const uint64_t need = used + more + 2048;
    if (need < capacity_) return true;
    uint64_t cap = capacity_ + 8 * kMiB;
    if (cap < need + 4 * kMiB) cap = need + 4 * kMiB;
    auto *out = cap + 1024 <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(*pDes_, static_cast<size_t>(cap + 1024), 0))
                                           : nullptr;
    if (out == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %u\n", static_cast<int>(ERR_LOWMEMORY),
              static_cast<unsigned>(cap + 1024));
        return fail.set(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    *pDes_ = out;
    // The buffer may have moved, so the record's pointer and size must change together with *pDes_
    // and capacity_; otherwise the next jpgJFIFWrite would write to the old block.
    rec_.pJFIF = out;
    rec_.ulJFIFBufferSize = static_cast<uint32_t>(cap);
    capacity_ = cap;
    return true;
}

bool OutputWriter::flushStrip(Fail &fail) {
    // Lets finish() call this without a check when the line count is a multiple of kStripLines and
    // the last strip has already gone out.
    if (stripRows_ == 0) return true;
    uint64_t len = 0;
    int64_t st = 0;
    const int64_t m = EncodeStrip(strip_.get(), stripRows_, plan_, quality_, xRes_, yRes_, &stripJfif_, &len, &st);
    // An encoder that reports success but yields no bytes counts as failed too, with ERR_UNKNOWN
    // in place of its code 0.
    if (m != 0 || len == 0) {
        QXLOG(QXLOG_L1, "Error!!Jpeg failed: ImageId=%d, Out=%d, Status=%d\n", 0, static_cast<int>(m),
              static_cast<int>(st));
        return fail.set(m != 0 ? m : ERR_UNKNOWN, m != 0 ? st : QS_PROCESSFAILED);
    }
    // Has to come before the write, as this is where the output buffer is enlarged to take the
    // strip.
    if (!ensureRoom(len, fail)) return false;
    const int64_t r = jpgJFIFWrite(&rec_, stripJfif_, len, 0);
    if (r < 1) {
        QXLOG(QXLOG_L1, "Error!!Failed: nMsg=%d\n", static_cast<int>(r));
        return fail.set(ERR_NODATA, QS_PROCESSFAILED);
    }
    stripRows_ = 0;
    return true;
}

bool OutputWriter::finish(uint64_t *pJpegSize, Fail &fail) {
    *pJpegSize = 0;
    if (!isJpeg_) return true;
    // Sends the last, shorter strip. The closing call below carries no data and differs from the
    // strip writes by its last argument, 1 instead of 0. For raw output the JPEG size simply stays
    // 0.
    if (!flushStrip(fail)) return false;
    QXLOG(QXLOG_L4, "Save output with Jpeg image. Send output image...\n");
    const int64_t r = jpgJFIFWrite(&rec_, nullptr, 0, 1);
    if (r < 1) {
        QXLOG(QXLOG_L1, "Error!!Failed: nMsg=%d\n", static_cast<int>(r));
        return fail.set(ERR_NODATA, QS_PROCESSFAILED);
    }
    *pJpegSize = rec_.ulJFIFSize;
    *pDes_ = rec_.pJFIF;
    // The record is released only after its size and pointer have been handed to the caller.
    jpgJFIFFree(&rec_);
    return true;
}

// Logs the results and returns msg unchanged, so an engine can end with this call. Null result
// pointers are skipped, and JPEG output logs its size where raw output logs the bytes per line.
int64_t EngineOut(int32_t isJpegOut, const int64_t *plDesWidth, const int64_t *plDesHeight,
                  const uint64_t *pulJpegSizeDes, const int64_t *plDesBytesPerLine, int64_t msg, int64_t status,
                  int64_t *pStatus) {
    if (plDesWidth) QXLOG(QXLOG_L3, "Out: plDesWidth[0]=%d\n", static_cast<int>(*plDesWidth));
    if (plDesHeight) QXLOG(QXLOG_L3, "Out: plDesHeight[0]=%d\n", static_cast<int>(*plDesHeight));
    if (isJpegOut) {
        if (pulJpegSizeDes) QXLOG(QXLOG_L3, "Out: pulJpegSizeDes[0]=%u\n", static_cast<unsigned>(*pulJpegSizeDes));
    } else if (plDesBytesPerLine) {
        QXLOG(QXLOG_L3, "Out: plDesBytesPerLine[0]=%d\n", static_cast<int>(*plDesBytesPerLine));
    }
    if (pStatus) {
        *pStatus = status;
        QXLOG(QXLOG_L3, "Out: *pStatus=%d\n", static_cast<int>(status));
    }
    QXLOG(QXLOG_L3, "MSGOut: %d\n", static_cast<int>(msg));
    return msg;
}

// Builds a new record that presents an already produced image as input for edge cleanup. Only the
// settings copied here are carried over; all other fields are zero. longPageFlag serves just as
// text in the warning.
NIDATA EdgeCleanupRecord(const NIDATA *pNi, int32_t outBits, uint32_t width, uint32_t height, bool dropTaiwan,
                         const char *longPageFlag) {
    NIDATA ni;
    memset(&ni, 0, sizeof ni);
    memcpy(ni.VIDPID, pNi->VIDPID, sizeof ni.VIDPID);
    auto &i = ni.InImage;
    const auto &pi = pNi->InImage;
    const auto &po = pNi->OutImage;
    i.ScanType = pi.ScanType;
    // The mode comes from the output side of pNi, since the former output is the input now.
    i.ScanMode = static_cast<uint8_t>(po.OutMode & QX_OUTMODE_MODEMASK);
    i.BitsPerPixel = static_cast<uint8_t>(outBits);
    i.Channels = static_cast<uint8_t>((outBits + 7) / 8);
    i.CurPages = pi.CurPages;
    i.Reserved46 = pi.Reserved46;
    i.XRes = pi.XRes;
    i.YRes = pi.YRes;
    i.Pixel = width;
    i.Line = height;
    // Lines are packed to whole bytes with no further alignment: 1 bit at width 1001 gives 126
    // bytes, 24 bits give 3003. The 64-bit product keeps large widths from wrapping.
    i.BytesPerLine = static_cast<uint32_t>((static_cast<uint64_t>(outBits) * width + 7) / 8);
    i.BackgroundColor = pi.BackgroundColor;
    ni.OutImage.OutMode = po.OutMode;
    ni.OutImage.BW.Background = po.BW.Background;
    ni.OutImage.Gray.FillValue = po.Gray.FillValue;
    memcpy(ni.OutImage.FillColor, po.FillColor, 3);
    ni.OutImage.AutoCrop = po.AutoCrop;
    ni.OutImage.EdgeCleanup = po.EdgeCleanup;
    ni.OutImage.Edge = po.Edge;
    if (dropTaiwan && (ni.OutImage.EdgeCleanup & EDGE_TAIWANIDCARD)) {
        QXLOG(QXLOG_L1,
              "Warning!! When JpegCrop works on long page: %s=%d, don't support EDGE_TAIWANIDCARD and "
              "EDGE_TAIWANIDCARDBORDER mode.\n",
              longPageFlag, 1);
        // Both flags go together, so the border mode does not remain without the card mode it came
        // with.
        ni.OutImage.EdgeCleanup = static_cast<uint8_t>(ni.OutImage.EdgeCleanup & ~(EDGE_TAIWANIDCARD | EDGE_TAIWANIDCARDBORDER));
    }
    return ni;
}

}  // namespace jpgcrop
