// The choice between the run-time libjpeg and the own codec, as the debug
// log and the streams show it: libjpeg while it is loaded and allowed, the
// own codec with "QXDisableLibJpeg", and the own codec again when libjpeg
// fails (for the process after a library error, for the one call after an
// input-data error). Also the bridge's loading rules, its ids, and the
// buffers libjpeg grows itself.
//
// Tests that can switch libjpeg off for the process run in a child process.
#include <unistd.h>

#include <csetjmp>
#include <fstream>

#include <gtest/gtest.h>

#include "jpeg_test.h"
#include "support/debug_scope.h"
#include "support/support.h"

namespace {

// Text that tells the two back ends apart. It has to match what the own encoder writes: if the
// wording there changes, checks that expect a libjpeg stream still pass but no longer prove
// anything.
constexpr char kOwnComment[] = "Quenderlux JPEG baseline encoder";

// An empty stream counts as not the own codec's, so a false result means something only once the
// encoder's return value has been checked.
bool IsOwnStream(const std::vector<uint8_t> &s) {
    return std::search(s.begin(), s.end(), kOwnComment, kOwnComment + strlen(kOwnComment)) != s.end();
}

// The gray and colour output settings get the same values, so the caller need not know which of
// them the encoder reads. BytesPerLine is the tightly packed row: a page 210 pixels wide has 210
// bytes in gray and 630 in colour.
NIDATA PageNidata(const jt::Image &im) {
    NIDATA ni;
    memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = 1;
    ni.InImage.ScanMode = im.comps == 3 ? 4 : 2;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(im.comps * 8);
    ni.InImage.Channels = static_cast<uint8_t>(im.comps);
    ni.InImage.Pixel = static_cast<uint32_t>(im.width);
    ni.InImage.Line = static_cast<uint32_t>(im.height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(im.stride());
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = 2;
    ni.OutImage.Gray.JpegQuality = ni.OutImage.Color.JpegQuality = 0x1A;
    return ni;
}

// Returns a copy and releases the library's block on every path, so callers own nothing. The
// result is empty unless the call answers 0; msg and status are filled in either way, where the
// caller passes them.
std::vector<uint8_t> ExportEncode(const jt::Image &im, int64_t *msg = nullptr, int64_t *status = nullptr) {
    NIDATA ni = PageNidata(im);
    unsigned char *out = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    const int64_t m = JpegEncoder(const_cast<uint8_t *>(im.px.data()), &out, &ni, &len, &st);
    if (msg) *msg = m;
    if (status) *status = st;
    std::vector<uint8_t> s;
    if (m == 0 && out) s.assign(out, out + len);
    FreeMemory(out);
    return s;
}

// The stream is taken by value because the export wants a writable pointer. Just a negative answer
// counts as failure, so damaged data that still decodes returns true and shows up in status. The
// page geometry comes from what the decoder wrote into ni.InImage, not from the caller.
bool ExportDecode(std::vector<uint8_t> s, jt::Image &out, int64_t *msg = nullptr, int64_t *status = nullptr,
                  int outMode = 4) {
    NIDATA ni;
    memset(&ni, 0, sizeof ni);
    ni.OutImage.OutMode = static_cast<uint16_t>(outMode);
    unsigned char *raw = nullptr;
    uint64_t len = s.size();
    int64_t st = 0;
    const int64_t m = JpegDecoder(s.data(), &raw, &ni, &len, &st);
    if (msg) *msg = m;
    if (status) *status = st;
    if (m < 0) {
        FreeMemory(raw);
        return false;
    }
    out.width = static_cast<int>(ni.InImage.Pixel);
    out.height = static_cast<int>(ni.InImage.Line);
    out.comps = ni.InImage.BitsPerPixel / 8;
    out.px.assign(raw, raw + static_cast<size_t>(ni.InImage.BytesPerLine) * ni.InImage.Line);
    FreeMemory(raw);
    return true;
}

// Library set-up of one test: libjpeg loaded from `path` (or not at all),
// an INI file with `ini` lines, diagnostics into a scratch directory.
struct Session {
    std::string dir;
    // The order matters: the INI file and its path are in place before InitializeLib, and logging
    // is on before libjpeg is loaded, so that a failed load reaches the log. A null path skips the
    // loading. The text in ini must bring its own line ends.
    explicit Session(const std::string &name, const char *path, const std::string &ini = "") {
        dir = qxtest::ScratchDir(name) + "/";
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before the library can read it.
        std::ofstream(dir + "Quenderlux.ini") << "[Quenderlux]\n" << ini;
        SetQuenderluxINIPath(dir.c_str());
        SetDebugMode(0x3, dir.c_str());
        int64_t st = 0;
        if (path) jpgLibJPEGLoadLibrary(path, &st);
        InitializeLib("jpeg test");
    }
    ~Session() { TerminateLib(); }
    // Reads the file anew on each call, so a test takes the log after the calls it wants to see in
    // it.
    std::string log() const { return qxtest::ReadFile(dir + "DebugLog.Log"); }
};

bool Has(const std::string &log, const char *text) { return log.find(text) != std::string::npos; }

TEST(JpegBackend, LibjpegServesWhileLoaded) {
    Session ses("backend-lib", jt::PeerLibPath().c_str());
    ASSERT_TRUE(jpgLibJPEGIsLoaded());
    // Together with the check before it this separates two states: a library can be loaded and
    // still be switched off for use.
    ASSERT_EQ(jpgDoRunLibJPEG(0), 1);
    for (int comps : {1, 3}) {
        const jt::Image im = jt::DocumentPage(210, 150, comps);
        int64_t msg = -1;
        const auto s = ExportEncode(im, &msg);
        ASSERT_EQ(msg, 0);
        EXPECT_FALSE(IsOwnStream(s));
        jt::Image viaExport, peer;
        ASSERT_TRUE(ExportDecode(s, viaExport, &msg, nullptr, comps == 3 ? 4 : 2));
        ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), peer));
        EXPECT_EQ(viaExport.px, peer.px);   // the bridge decodes with libjpeg itself
        EXPECT_GT(jt::Compare(im.px.data(), peer.px.data(), im.px.size()).psnr, 30);
    }
    const std::string log = ses.log();
    EXPECT_TRUE(Has(log, "LibJPEG_jpeg_start_compress"));
    EXPECT_TRUE(Has(log, "LibJPEG_jpeg_start_decompress"));
    // The own codec would also give a valid stream and a good page, so the absence of its log line
    // is what shows that there was no silent fallback.
    EXPECT_FALSE(Has(log, "QXJPGJpegEncoder In"));
}

TEST(JpegBackend, LibjpegStripsAndChannelOrders) {
    Session ses("backend-strips", jt::PeerLibPath().c_str());
    ASSERT_TRUE(jpgLibJPEGIsLoaded());
    const jt::Image im = jt::DocumentPage(120, 100, 3);
    const auto s = jt::PeerEncode(im, 85, 2, 2);
    jt::Image peer;
    ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), peer));
    NIDATA ni;
    memset(&ni, 0, sizeof ni);
    // ni is set up once, outside the loop, because its JpegImageId carries the open decoding from
    // one strip to the next. Clearing it between calls would lose the place in the stream.
    ni.OutImage.OutMode = 16;   // ARGB
    ni.OutImage.Jpeg.JPEGDecodeLines = 32;
    std::vector<uint8_t> all;
    for (int y = 0; y < im.height; y += 32) {
        ni.OutImage.Jpeg.JPEGDecodePosY = static_cast<uint16_t>(y);
        unsigned char *raw = nullptr;
        uint64_t len = s.size();
        int64_t st = 0;
        ASSERT_EQ(JpegDecoder(const_cast<uint8_t *>(s.data()), &raw, &ni, &len, &st), 0);
        EXPECT_EQ(ni.InImage.BitsPerPixel, 32);
        EXPECT_EQ(ni.InImage.ScanMode, 16);
        // The 100 lines come as strips at 0, 32, 64 and 96, and the last one holds 4 lines. Just
        // the lines that exist are copied, 4 * 480 = 1920 bytes from the last block.
        const int lines = std::min(32, im.height - y);
        all.insert(all.end(), raw, raw + static_cast<size_t>(lines) * 120 * 4);
        FreeMemory(raw);
        // The id falls back to 0 with the strip that reaches the last line: after the strip at 64
        // it is still set, since 96 is below 100, and after the one at 96 it is 0.
        EXPECT_EQ(ni.OutImage.JpegImageId == 0, y + 32 >= im.height);
    }
    ASSERT_EQ(all.size(), static_cast<size_t>(120) * 100 * 4);
    for (size_t i = 0; i < static_cast<size_t>(120) * 100; ++i) {
        // Each output pixel is a zero byte followed by the three colour bytes in the peer's order.
        // Equality with the peer's decoding of the whole page also shows that the strip borders
        // leave no trace.
        ASSERT_EQ(all[i * 4], 0);
        ASSERT_EQ(0, memcmp(&all[i * 4 + 1], &peer.px[i * 3], 3)) << i;
    }
}

TEST(JpegBackend, DisabledByConfigurationTheOwnCodecServes) {
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        // The real library is given here, so it is the INI line and not a missing file that turns
        // libjpeg off.
        Session ses("backend-disabled", jt::PeerLibPath().c_str(), "QXDisableLibJpeg=1\n");
        const jt::Image im = jt::DocumentPage(90, 70, 3);
        int64_t msg = -1;
        const auto s = ExportEncode(im, &msg);
        check(msg == 0, "the encoder answers 0");
        check(IsOwnStream(s), "the stream is the own codec's");
        check(jpgDoRunLibJPEG(0) == 0, "libjpeg is off");
        jt::Image back;
        check(ExportDecode(s, back, &msg), "the stream decodes");
        // The size comparison comes first and cuts the expression short, so Compare does not run
        // past the end of a smaller decoded page.
        check(back.px.size() == im.px.size() && jt::Compare(im.px.data(), back.px.data(), im.px.size()).psnr > 30,
              "the decoded page is the page (PSNR above 30 dB)");
        const std::string log = ses.log();
        check(Has(log, "User sets to disable LibJpeg. Disable libjpeg..."), "the log says libjpeg is disabled");
        check(Has(log, "QXJPGJpegEncoder In"), "the own encoder ran");
        check(!Has(log, "LibJPEG_jpeg_start_compress"), "libjpeg did not run");
    }, qxtest::ChildExit::Normal);
}

TEST(JpegBackend, NotLoadableTheOwnCodecServes) {
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        // A library without one of the entry points the bridge looks up is refused as a whole, not
        // used for the functions it does have.
        Session ses("backend-none", QX_FAKE_LIBJPEG_INCOMPLETE);
        const auto s = ExportEncode(jt::DocumentPage(40, 40, 1));
        check(!jpgLibJPEGIsLoaded(), "the incomplete library is not kept loaded");
        check(jpgDoRunLibJPEG(0) == 0, "libjpeg is off");
        check(IsOwnStream(s), "the stream is the own codec's");
        check(Has(ses.log(), "Warning!!Load libjpeg functions failed!"), "the log names the failed load");
    }, qxtest::ChildExit::Normal);
}

TEST(JpegBackend, LibraryErrorSwitchesLibjpegOffAndTheOwnCodecTakesOver) {
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        Session ses("backend-fail", QX_FAKE_LIBJPEG);
        check(jpgLibJPEGIsLoaded(), "the stand-in is loaded");
        // Taken before the call so that the later 0 can be put down to the failure in the encoder
        // and not to the set-up.
        check(jpgDoRunLibJPEG(0) == 1, "libjpeg is on before the call");
        const jt::Image im = jt::DocumentPage(64, 48, 3);
        int64_t msg = -1, status = -1;
        const auto s = ExportEncode(im, &msg, &status);
        // The request is served by the own codec; libjpeg stays off.
        check(msg == 0 && status == 0, "the encoder answers 0, status 0");
        // The fake library raises its error when the first line is written, after the coding has
        // been set up. The own codec therefore has to code the page from its first line, and the
        // caller sees a plain success.
        check(IsOwnStream(s), "the stream is the own codec's");
        check(jpgDoRunLibJPEG(0) == 0, "libjpeg is off after the failure");
        const std::string log = ses.log();
        check(Has(log, "Warning/Error!!libjpeg Code=99"), "the log names the libjpeg error");
        check(Has(log, "LibJpeg throws exception. Turn to use ZEZuza."), "the log names the switch to the own codec");
    }, qxtest::ChildExit::Normal);
}

TEST(JpegBackend, InputErrorFallsBackForTheCallOnly) {
    qxtest::RunInFreshProcess([](qxtest::ChildChecks &check) {
        Session ses("backend-input", QX_FAKE_LIBJPEG);
        const jt::Image im = jt::DocumentPage(64, 48, 1);
        // The own encoder is called directly. ExportEncode would go through the fake library,
        // whose compression error switches libjpeg off for the process, and the check at the end
        // that it stays on would fail.
        const auto s = jt::OwnEncode(im, 0x1C);
        jt::Image back;
        int64_t msg = -1;
        // The stand-in refuses every stream as "not a JPEG file".
        check(ExportDecode(s, back, &msg, nullptr, 2) && msg == 0, "the own decoder serves the call");
        check(back.px.size() == im.px.size() && jt::Compare(im.px.data(), back.px.data(), im.px.size()).psnr > 30,
              "the decoded page is the page (PSNR above 30 dB)");
        check(jpgDoRunLibJPEG(0) == 1, "libjpeg stays on");
        check(Has(ses.log(), "Warning/Error!!libjpeg Code=53"), "the log names the input error");
    }, qxtest::ChildExit::Normal);
}

TEST(JpegBackend, CorruptDataWarningsAreReported) {
    Session ses("backend-warn", jt::PeerLibPath().c_str());
    ASSERT_TRUE(jpgLibJPEGIsLoaded());
    auto s = jt::PeerEncode(jt::DocumentPage(160, 120, 3), 80);
    // The headers survive the cut, so libjpeg starts normally, warns when the data runs out and
    // still delivers a full-size page. That is why the call answers 0 and the damage shows in the
    // status, without a switch to the own codec.
    s.resize(s.size() * 2 / 3);   // cut inside the entropy-coded data
    jt::Image back;
    int64_t msg = -1, status = 0;
    ASSERT_TRUE(ExportDecode(s, back, &msg, &status));
    EXPECT_EQ(msg, 0);
    EXPECT_EQ(status, QS_ILLEGALDATA);
    EXPECT_EQ(jpgDoRunLibJPEG(0), 1);
    EXPECT_TRUE(Has(ses.log(), "Warning/Error!!libjpeg Code="));
}

TEST(JpegBackend, LoadingRules) {
    // Never a path relative to the current directory.
    int64_t st = 0;
    // Starts from an unloaded state, since a library left over from an earlier test would make the
    // checks for "not loaded" fail for the wrong reason.
    jpgLibJPEGFreeLibrary();
    jpgLibJPEGLoadLibrary("./libjpeg.so.62", &st);
    EXPECT_FALSE(jpgLibJPEGIsLoaded());
    jpgLibJPEGLoadLibrary("lib/libjpeg.so.62", &st);
    EXPECT_FALSE(jpgLibJPEGIsLoaded());
    jpgLibJPEGLoadLibrary("libjpeg.so.62", &st);   // the system loader's search
    EXPECT_TRUE(jpgLibJPEGIsLoaded());
    jpgLibJPEGFreeLibrary();
    EXPECT_FALSE(jpgLibJPEGIsLoaded());
    // The name has 13 characters and needs 14 bytes with its terminator. With a size of 13 the
    // function answers 0 and gives an empty string, not a name cut short.
    char name[14];
    EXPECT_EQ(jpgLibJPEGDefaultName(name, 13), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(jpgLibJPEGDefaultName(name, 14), 1);
    EXPECT_STREQ(name, "libjpeg.so.62");
}

TEST(JpegBackend, BridgeIdsAndKinds) {
    Session ses("backend-ids", jt::PeerLibPath().c_str());
    ASSERT_TRUE(jpgLibJPEGIsLoaded());
    // Hold 40 ids in the own codec so that the bridge gets ids above 32.
    std::vector<int32_t> held(40, 0);
    // The bridge and the own codec draw from one pool of ids, which is why ids held here push the
    // bridge's ids up.
    for (auto &id : held) ASSERT_EQ(jpgAssignImageId(&id), 1);
    const jt::Image im = jt::DocumentPage(50, 40, 3);
    uint8_t enc = 0, dec = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgLibJPEGEncoderInitialize(&enc, 0x1A, 1, 24, 50, 40, 300, 300, &st), 0);
    EXPECT_GT(enc, 32);
    const auto s = jt::PeerEncode(im, 80);
    int64_t bpp, w, h, xr, yr;
    ASSERT_EQ(jpgLibJPEGDecoderInitialize(&dec, s.data(), s.size(), 1, &bpp, &w, &h, &xr, &yr, &st), 0);
    EXPECT_GT(dec, 32);
    // An id of the wrong kind is refused and left alone.
    uint8_t wrong = enc;
    uint8_t *raw = nullptr;
    // The last size is the row length, 50 pixels of 3 bytes.
    EXPECT_EQ(jpgLibJPEGDecoderReadStrip(&wrong, &raw, 8, 150, &st), ERR_NODATA);
    EXPECT_EQ(wrong, enc);
    EXPECT_EQ(jpgLibJPEGDecoderFinish(&wrong, &st), ERR_NODATA);
    wrong = dec;
    EXPECT_EQ(jpgLibJPEGEncoderWriteStrip(&wrong, im.px.data(), 40, 150, &st), ERR_NODATA);
    EXPECT_EQ(wrong, dec);
    // The own codec refuses the bridge's ids too, without releasing them.
    int32_t ownView = enc;
    uint64_t len = 0;
    EXPECT_EQ(QXJPGWriteStrip(&ownView, im.px.data(), 0, 40, 150, &len), JPGMsg_BadImageId);
    EXPECT_EQ(ownView, enc);
    uint8_t *noImage = nullptr;
    int64_t b2, w2, h2, l2, x2, y2;
    uint8_t byteView = dec;
    EXPECT_EQ(jpgDecoder(&byteView, s.data(), &noImage, s.size(), 16, 16, 1, &b2, &w2, &h2, &l2, &x2, &y2, &st),
              ERR_BADVALUE);
    EXPECT_EQ(byteView, dec);
    int32_t fresh = 0;
    // Had one of the refused calls released its slot, that number would be available again and
    // could be handed out here, while the bridge still uses it.
    ASSERT_EQ(jpgAssignImageId(&fresh), 1);   // neither id was freed for another coding
    EXPECT_NE(fresh, enc);
    EXPECT_NE(fresh, dec);
    QXJPGResetJpeg(&fresh);
    // The right kinds work on ids above 32.
    ASSERT_EQ(jpgLibJPEGEncoderWriteStrip(&enc, im.px.data(), 40, 150, &st), 0);
    uint8_t *jpg = nullptr;
    ASSERT_EQ(jpgLibJPEGEncoderFinish(&enc, &jpg, &len, &st), 0);
    EXPECT_EQ(enc, 0);
    jt::Image back;
    EXPECT_TRUE(jt::PeerDecode(jpg, len, back));
    FreeMemory(jpg);
    ASSERT_EQ(jpgLibJPEGDecoderReadStrip(&dec, &raw, 40, 150, &st), 0);
    EXPECT_EQ(jpgLibJPEGDecoderFinish(&dec, &st), 0);
    EXPECT_EQ(dec, 0);
    FreeMemory(raw);
    // Every id taken so far has to be back in the pool at this point, because the next step claims
    // all 64. An id that leaked above would make one of those assignments fail.
    for (auto &id : held) QXJPGResetJpeg(&id);
    // With every id taken, a new coding gets none.
    std::vector<int32_t> all(64, 0);
    for (auto &id : all) ASSERT_EQ(jpgAssignImageId(&id), 1);
    int32_t extra = 0;
    EXPECT_EQ(jpgAssignImageId(&extra), JPGMsg_Busy);
    EXPECT_EQ(extra, 0);
    uint8_t none = 0;
    EXPECT_EQ(jpgLibJPEGEncoderInitialize(&none, 0x1A, 1, 24, 50, 40, 300, 300, &st), ERR_UNKNOWN);
    EXPECT_EQ(none, 0);
    // The ids in all are not released one by one, so this reset is what lets later tests in the
    // same process get an id.
    jpgReset(nullptr, 1);
}

TEST(JpegBackend, GrownDestinationBuffersAreReleased) {
    // Noise at the highest level codes larger than the destination's first
    // buffer (4,000,000 bytes): libjpeg grows it with its own allocator.
    Session ses("backend-grow", jt::PeerLibPath().c_str());
    ASSERT_TRUE(jpgLibJPEGIsLoaded());
    // The raw page is 1600 * 1200 * 3 = 5,760,000 bytes. Noise hardly compresses, so at this
    // quality the stream stays above the 4,000,000 bytes that force the buffer to grow.
    jt::Image im{1600, 1200, 3, std::vector<uint8_t>(static_cast<size_t>(1600) * 1200 * 3)};
    unsigned seed = 99;
    for (auto &p : im.px) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 20 to 27 of the generator's state, because the low bits of such a generator
        // repeat after short periods and would make the noise compressible.
        p = static_cast<uint8_t>(seed >> 20);
    }
    NIDATA ni = PageNidata(im);
    ni.OutImage.Color.JpegQuality = 0x1F;
    unsigned char *out = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    ASSERT_EQ(JpegEncoder(im.px.data(), &out, &ni, &len, &st), 0);
    // Checks the test's own premise: a shorter stream would fit the first buffer, and the growth
    // would not be exercised.
    EXPECT_GT(len, 4000000u);
    EXPECT_FALSE(IsOwnStream(std::vector<uint8_t>(out, out + 200)));
    jt::Image back;
    EXPECT_TRUE(jt::PeerDecode(out, len, back));
    FreeMemory(out);
}

TEST(JpegBackend, ExifThroughTheExportsOfBothBackEnds) {
    for (bool lib : {true, false}) {
        Session ses(lib ? "exif-lib" : "exif-own", lib ? jt::PeerLibPath().c_str() : nullptr);
        const jt::Image im = jt::DocumentPage(64, 64, 3);
        NIDATA ni = PageNidata(im);
        EXIFImageInfo info;
        memset(&info, 0, sizeof info);
        strcpy(info.Software, "Driver 4.2");
        strcpy(info.Artist, "Front desk");
        unsigned char *out = nullptr;
        uint64_t len = 0;
        int64_t st = 0;
        ASSERT_EQ(JpegEncoderEXIF(const_cast<uint8_t *>(im.px.data()), &out, &ni, &info, &len, &st), 0);
        EXPECT_EQ(ni.OutImage.OutMode & 0x80, 0x80);
        // The unary plus makes a temporary copy of the field. The gtest macros take their
        // arguments by reference, and a reference cannot be bound to a misaligned field of a
        // packed structure such as NIDATA, whose size of 269 is odd.
        EXPECT_EQ(+ni.OutImage.ImageWidth, 64u);
        NIDATA dn;
        memset(&dn, 0, sizeof dn);
        EXIFImageInfo back;
        memset(&back, 0, sizeof back);
        unsigned char *raw = nullptr;
        // A null output pointer asks for the header alone: size, depth, resolution and the EXIF
        // texts are filled in, and no pixel block is made.
        ASSERT_EQ(JpegDecoderEXIF(out, nullptr, &dn, &back, &len, &st), 0);   // header only
        EXPECT_EQ(+dn.InImage.Pixel, 64u);
        EXPECT_EQ(+dn.InImage.BitsPerPixel, 24);
        EXPECT_EQ(+dn.InImage.XRes, 300);
        EXPECT_STREQ(back.Software, "Driver 4.2");
        EXPECT_STREQ(back.Artist, "Front desk");
        EXPECT_EQ(raw, nullptr);
        FreeMemory(out);
    }
}

// A libjpeg coding finished after 60 of its 100 lines ends the stream there:
// a 60-line image and the "Wrong jpeg length" warning as status.
TEST(JpegBackend, CompressionFinishedEarlyKeepsTheLinesWritten) {
    Session ses("backend-short", jt::PeerLibPath().c_str());
    ASSERT_TRUE(jpgLibJPEGIsLoaded());
    const jt::Image im = jt::DocumentPage(50, 100, 3);
    uint8_t id = 0;
    int64_t st = -1;
    ASSERT_EQ(jpgLibJPEGEncoderInitialize(&id, 0x1A, 1, 24, 50, 100, 300, 300, &st), 0);
    ASSERT_EQ(jpgLibJPEGEncoderWriteStrip(&id, im.px.data(), 60, im.stride(), &st), 0);
    uint8_t *jpg = nullptr;
    uint64_t len = 0;
    EXPECT_EQ(jpgLibJPEGEncoderFinish(&id, &jpg, &len, &st), 0);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    EXPECT_EQ(id, 0);
    jt::Image back;
    ASSERT_TRUE(jt::PeerDecode(jpg, len, back));
    EXPECT_EQ(back.width, 50);
    EXPECT_EQ(back.height, 60);
    // The comparison runs over the size of the decoded page, 50 * 60 * 3 = 9000 bytes, so it
    // covers the 60 lines written and not the 100 of the source.
    EXPECT_GT(jt::Compare(im.px.data(), back.px.data(), back.px.size()).psnr, 30);
    FreeMemory(jpg);
    EXPECT_TRUE(Has(ses.log(), "Warning!!Wrong jpeg length. byId="));
}

// Runs in a child process; prints the first check that failed.
int FinishStageFailureIsReportedInChild() {
    // Plain return codes replace the gtest macros here because the parent process sees just the
    // exit code and what goes to stderr. Every failure gives 1, and the printed text names the
    // check.
    auto failed = [](const char *what) {
        fprintf(stderr, "check failed: %s\n", what);
        return 1;
    };
    Session ses("backend-finish", QX_FAKE_LIBJPEG_FINISH);
    if (!jpgLibJPEGIsLoaded()) return failed("the stand-in is loaded");
    const jt::Image im = jt::DocumentPage(64, 48, 3);
    int64_t msg = -1, status = -1;
    const auto s = ExportEncode(im, &msg, &status);
    // The stream is lost in libjpeg's last stage: the call fails (not an
    // empty success) and libjpeg stays in use for later calls.
    if (msg != ERR_UNKNOWN || status != QS_PROCESSFAILED) return failed("ERR_UNKNOWN, QS_PROCESSFAILED");
    if (!s.empty()) return failed("no stream");
    if (jpgDoRunLibJPEG(0) != 1) return failed("libjpeg stays on");
    if (!Has(ses.log(), "Warning!! LibJpeg Finish stage throws exception. Ignore!! Msg=-4004"))
        return failed("the finish-stage warning is logged");
    return 0;
}

TEST(JpegBackend, FinishStageFailureIsReported) {
    // A fresh process: earlier tests may have switched libjpeg off for this one.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In the threadsafe style the test binary is started again for the child, whereas the fast
    // style forks and would hand down a libjpeg already switched off. The previous style is put
    // back afterwards because the flag applies to the whole process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The function has returned before exit runs, so the Session in it is destroyed and
    // TerminateLib is called even in the child.
    EXPECT_EXIT(exit(FinishStageFailureIsReportedInChild()), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// libjpeg-turbo's progressive coding of a page (its coefficient buffers hold
// the whole frame while it decodes).
std::vector<uint8_t> PeerProgressive(const jt::Image &im) {
    jpeg_compress_struct ci;
    jpeg_error_mgr em;
    ci.err = jpeg_std_error(&em);
    jpeg_create_compress(&ci);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself. buf and size are final only after
    // jpeg_finish_compress, so the copy is made after it, and the block is released with free.
    jpeg_mem_dest(&ci, &buf, &size);
    ci.image_width = static_cast<JDIMENSION>(im.width);
    ci.image_height = static_cast<JDIMENSION>(im.height);
    ci.input_components = im.comps;
    ci.in_color_space = im.comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&ci);
    // Has to stand between jpeg_set_defaults, which would otherwise replace the scan script, and
    // jpeg_start_compress, which puts the script to use.
    jpeg_simple_progression(&ci);
    jpeg_start_compress(&ci, TRUE);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW r = const_cast<uint8_t *>(im.px.data()) + im.stride() * ci.next_scanline;
        jpeg_write_scanlines(&ci, &r, 1);
    }
    jpeg_finish_compress(&ci);
    std::vector<uint8_t> out(buf, buf + size);
    free(buf);
    jpeg_destroy_compress(&ci);
    return out;
}

// Rewrites the frame size in the stream's SOF marker.
void DeclareFrame(std::vector<uint8_t> &s, uint16_t width, uint16_t height) {
    // The scan starts behind the two SOI bytes, and its bound keeps i + 8 inside the stream. After
    // the marker come a 2-byte length and the sample precision, so the height is at 5 and the
    // width at 7, high byte first: 46778 is stored as B6 BA. The first match is changed, baseline
    // (C0) or progressive (C2).
    for (size_t i = 2; i + 9 < s.size(); ++i)
        if (s[i] == 0xFF && (s[i + 1] == 0xC0 || s[i + 1] == 0xC2)) {
            s[i + 5] = static_cast<uint8_t>(height >> 8);
            s[i + 6] = static_cast<uint8_t>(height);
            s[i + 7] = static_cast<uint8_t>(width >> 8);
            s[i + 8] = static_cast<uint8_t>(width);
            return;
        }
    // FAIL returns from the function without a value, so this helper has to stay void. The calling
    // test is marked as failed but goes on.
    FAIL() << "no SOF marker";
}

// A 2 KB stream that declares a huge progressive frame: the bridge refuses
// what the library could not hold as a page (a block over 1 GiB) before
// libjpeg sizes its buffers, and libjpeg's own memory is capped for the
// rest, so neither allocates gigabytes; the id is released either way.
TEST(JpegBackend, HugeDeclaredFramesAllocateNothing) {
    Session ses("backend-huge", jt::PeerLibPath().c_str());
    ASSERT_TRUE(jpgLibJPEGIsLoaded());
    struct Case {
        const char *what;
        int comps;
        uint16_t width, height;
        int64_t msg, status;
    } cases[] = {
        {"colour: 6.5 GB of RGB output, over the block limit", 3, 46778, 46521, ERR_LOWMEMORY, QS_LOWMEMORY},
        {"gray: 2.2 GB of output, over the block limit", 1, 46778, 46521, ERR_LOWMEMORY, QS_LOWMEMORY},
        {"gray: 1.02 GB of output, 2 GB of libjpeg coefficients", 1, 32000, 32000, ERR_NODATA, QS_ILLEGALDATA},
    };
    // The third case passes the bridge's limit, since 32000 * 32000 = 1,024,000,000 is below 1 GiB
    // (1,073,741,824). It fails later on libjpeg's memory cap, as coefficients of 2 bytes need
    // about twice that. Hence the different codes, which show which of the two limits stopped the
    // call.
    for (const auto &c : cases) {
        // The coded page is only 32 x 32; the larger size exists in the frame header alone, so the
        // limits have to act on declared numbers, before any image data is decoded.
        auto s = PeerProgressive(jt::DocumentPage(32, 32, c.comps));
        DeclareFrame(s, c.width, c.height);
        uint8_t id = 0;
        int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
        EXPECT_EQ(jpgLibJPEGDecoderInitialize(&id, s.data(), s.size(), 1, &bpp, &w, &h, &xr, &yr, &st), c.msg)
            << c.what;
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(id, 0) << c.what;
    }
    // The same kind of stream at its true size still decodes.
    const jt::Image im = jt::DocumentPage(40, 24, 1);
    const auto s = PeerProgressive(im);
    uint8_t id = 0;
    int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
    // Guards against limits that are too strict: a progressive stream of ordinary size must get
    // through the same checks and decode in one strip of 24 lines.
    ASSERT_EQ(jpgLibJPEGDecoderInitialize(&id, s.data(), s.size(), 0, &bpp, &w, &h, &xr, &yr, &st), 0);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 24);
    uint8_t *raw = nullptr;
    ASSERT_EQ(jpgLibJPEGDecoderReadStrip(&id, &raw, 24, 40, &st), 0);
    EXPECT_GT(jt::Compare(im.px.data(), raw, im.px.size()).psnr, 30);
    EXPECT_EQ(jpgLibJPEGDecoderFinish(&id, &st), 0);
    FreeMemory(raw);
    const std::string log = ses.log();
    for (const char *line : {"Out: plWidth[0]=40\n", "Out: plHeight[0]=24\n"})
        EXPECT_TRUE(Has(log, line)) << line;
}

}  // namespace
