/*
 * G4Coder.cpp - the CCITT T.6 page coder: G4CodePage, the run-length
 * code words of its horizontal modes, and G4CountLineBits, which runs the
 * same mode rules into a sink that only adds up code lengths.
 *
 * Each row is first reduced to the list of its changing elements (pixels whose
 * colour differs from the pixel before, with an imaginary white pixel before
 * the first), found 64 pixels at a time: the row is loaded as big-endian
 * words, inverted so that a set bit is black, XORed with itself shifted by one
 * pixel, and the set bits of the result are read off with count-leading-zeros.
 * The list of the row above serves as the reference line, so every row is
 * scanned once. G4CodeLine then walks both lists, mode by mode:
 *   - the first row is coded against an imaginary white row, with horizontal
 *     modes for every black run and a closing V0 (no VL1 to VL3);
 *   - every later row follows the T.6 procedure: pass mode when b2 lies left
 *     of a1, vertical mode when |a1 - b1| <= 3, horizontal mode otherwise;
 *   - EOFB (two EOL words) closes the page.
 * Code words go through a 64-bit accumulator into a byte buffer, first bit in
 * the most significant bit, with no separator or fill between rows.
 * AppendRunCode codes a run with one table lookup (make-up and terminating
 * word joined in one entry) plus one fixed 2560 word per further 2560 pixels.
 * The buffer grows when a mode could reach its end, so no page writes past it
 * however busy it is. The line coders are templates over their sink: the
 * writing sink above, or the counting sink that size estimates use.
 */
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "core/QXBlock.h"
#include "g4/G4Lib.h"

namespace {

struct Word {
    uint32_t code;
    uint32_t len;
};

// A code word as the standard prints it, leftmost bit first.
consteval Word Bits(const char *s) {
    Word w{0, 0};
    for (; *s; ++s) {
        w.code = (w.code << 1) | (*s == '1' ? 1u : 0u);
        ++w.len;
    }
    return w;
}

// Terminating words, run lengths 0 to 63.
constexpr std::array<Word, 64> kWhiteTerm = {
    Bits("00110101"), Bits("000111"),   Bits("0111"),     Bits("1000"),     Bits("1011"),     Bits("1100"),
    Bits("1110"),     Bits("1111"),     Bits("10011"),    Bits("10100"),    Bits("00111"),    Bits("01000"),
    Bits("001000"),   Bits("000011"),   Bits("110100"),   Bits("110101"),   Bits("101010"),   Bits("101011"),
    Bits("0100111"),  Bits("0001100"),  Bits("0001000"),  Bits("0010111"),  Bits("0000011"),  Bits("0000100"),
    Bits("0101000"),  Bits("0101011"),  Bits("0010011"),  Bits("0100100"),  Bits("0011000"),  Bits("00000010"),
    Bits("00000011"), Bits("00011010"), Bits("00011011"), Bits("00010010"), Bits("00010011"), Bits("00010100"),
    Bits("00010101"), Bits("00010110"), Bits("00010111"), Bits("00101000"), Bits("00101001"), Bits("00101010"),
    Bits("00101011"), Bits("00101100"), Bits("00101101"), Bits("00000100"), Bits("00000101"), Bits("00001010"),
    Bits("00001011"), Bits("01010010"), Bits("01010011"), Bits("01010100"), Bits("01010101"), Bits("00100100"),
    Bits("00100101"), Bits("01011000"), Bits("01011001"), Bits("01011010"), Bits("01011011"), Bits("01001010"),
    Bits("01001011"), Bits("00110010"), Bits("00110011"), Bits("00110100"),
};
constexpr std::array<Word, 64> kBlackTerm = {
    Bits("0000110111"),   Bits("010"),          Bits("11"),           Bits("10"),
    Bits("011"),          Bits("0011"),         Bits("0010"),         Bits("00011"),
    Bits("000101"),       Bits("000100"),       Bits("0000100"),      Bits("0000101"),
    Bits("0000111"),      Bits("00000100"),     Bits("00000111"),     Bits("000011000"),
    Bits("0000010111"),   Bits("0000011000"),   Bits("0000001000"),   Bits("00001100111"),
    Bits("00001101000"),  Bits("00001101100"),  Bits("00000110111"),  Bits("00000101000"),
    Bits("00000010111"),  Bits("00000011000"),  Bits("000011001010"), Bits("000011001011"),
    Bits("000011001100"), Bits("000011001101"), Bits("000001101000"), Bits("000001101001"),
    Bits("000001101010"), Bits("000001101011"), Bits("000011010010"), Bits("000011010011"),
    Bits("000011010100"), Bits("000011010101"), Bits("000011010110"), Bits("000011010111"),
    Bits("000001101100"), Bits("000001101101"), Bits("000011011010"), Bits("000011011011"),
    Bits("000001010100"), Bits("000001010101"), Bits("000001010110"), Bits("000001010111"),
    Bits("000001100100"), Bits("000001100101"), Bits("000001010010"), Bits("000001010011"),
    Bits("000000100100"), Bits("000000110111"), Bits("000000111000"), Bits("000000100111"),
    Bits("000000101000"), Bits("000001011000"), Bits("000001011001"), Bits("000000101011"),
    Bits("000000101100"), Bits("000001011010"), Bits("000001100110"), Bits("000001100111"),
};

// Make-up words of one colour, 64 to 1728 in steps of 64.
constexpr std::array<Word, 27> kWhiteMakeup = {
    Bits("11011"),     Bits("10010"),     Bits("010111"),    Bits("0110111"),   Bits("00110110"),
    Bits("00110111"),  Bits("01100100"),  Bits("01100101"),  Bits("01101000"),  Bits("01100111"),
    Bits("011001100"), Bits("011001101"), Bits("011010010"), Bits("011010011"), Bits("011010100"),
    Bits("011010101"), Bits("011010110"), Bits("011010111"), Bits("011011000"), Bits("011011001"),
    Bits("011011010"), Bits("011011011"), Bits("010011000"), Bits("010011001"), Bits("010011010"),
    Bits("011000"),    Bits("010011011"),
};
constexpr std::array<Word, 27> kBlackMakeup = {
    Bits("0000001111"),    Bits("000011001000"),  Bits("000011001001"),  Bits("000001011011"),
    Bits("000000110011"),  Bits("000000110100"),  Bits("000000110101"),  Bits("0000001101100"),
    Bits("0000001101101"), Bits("0000001001010"), Bits("0000001001011"), Bits("0000001001100"),
    Bits("0000001001101"), Bits("0000001110010"), Bits("0000001110011"), Bits("0000001110100"),
    Bits("0000001110101"), Bits("0000001110110"), Bits("0000001110111"), Bits("0000001010010"),
    Bits("0000001010011"), Bits("0000001010100"), Bits("0000001010101"), Bits("0000001011010"),
    Bits("0000001011011"), Bits("0000001100100"), Bits("0000001100101"),
};
// Extended make-up words shared by both colours, 1792 to 2560 in steps of 64.
constexpr std::array<Word, 13> kExtendedMakeup = {
    Bits("00000001000"),  Bits("00000001100"),  Bits("00000001101"),  Bits("000000010010"), Bits("000000010011"),
    Bits("000000010100"), Bits("000000010101"), Bits("000000010110"), Bits("000000010111"), Bits("000000011100"),
    Bits("000000011101"), Bits("000000011110"), Bits("000000011111"),
};
constexpr Word kMakeup2560 = kExtendedMakeup[12];

// Mode words.
constexpr Word kPass = Bits("0001");
constexpr Word kHorizontal = Bits("001");
constexpr Word kEol = Bits("000000000001");
// Vertical words indexed by a1 - b1 + 3: VL3, VL2, VL1, V0, VR1, VR2, VR3.
constexpr std::array<Word, 7> kVertical = {
    Bits("0000010"), Bits("000010"), Bits("010"), Bits("1"), Bits("011"), Bits("000011"), Bits("0000011"),
};

// Runs below this length take one table entry; longer ones first take 2560
// words until they fall below it.
constexpr uint32_t kRunTableSize = 2624;

// Make-up word for 64·k pixels, k = 1 to 40.
consteval Word Makeup(bool black, uint32_t k) {
    return k <= 27 ? (black ? kBlackMakeup : kWhiteMakeup)[k - 1] : kExtendedMakeup[k - 28];
}

// Every run below 2624 as one entry: its make-up word (for 64 and more)
// followed by its terminating word, the code in the high bits and the
// length (at most 25) in the low five.
consteval std::array<uint32_t, kRunTableSize> BuildRunTable(bool black) {
    std::array<uint32_t, kRunTableSize> t{};
    for (uint32_t r = 0; r < kRunTableSize; ++r) {
        const Word term = (black ? kBlackTerm : kWhiteTerm)[r % 64];
        Word w = term;
        if (r >= 64) {
            const Word m = Makeup(black, r / 64);
            w.code = (m.code << term.len) | term.code;
            w.len = m.len + term.len;
        }
        t[r] = (w.code << 5) | w.len;
    }
    return t;
}
constexpr auto kWhiteRuns = BuildRunTable(false);
constexpr auto kBlackRuns = BuildRunTable(true);

// Room that must be left in the code buffer before a mode is written: a
// horizontal mode with two table runs is at most 3 + 25 + 25 bits, and the
// accumulator flushes four bytes at a time.
constexpr size_t kModeSlack = 64;

// Takes a larger code buffer, keeping its content; the new capacity, or 0.
size_t GrowCode(QXBlock &block, size_t capacity) {
    auto doubled = qxMulSize(capacity, 2);
    if (!doubled || !block.grow(*doubled)) return 0;
    return *doubled;
}

// The code-bit writer. Bits gather at the low end of a 64-bit accumulator and
// leave it 32 at a time, most significant first.
struct CodeSink {
    QXBlock *block;
    uint8_t *buf;
    size_t cap;
    size_t pos;     // bytes written
    uint64_t acc;
    uint32_t n;     // bits waiting in acc, below 32 between calls

    void put(uint32_t code, uint32_t len) {
        acc = (acc << len) | code;
        n += len;
        if (n >= 32) {
            n -= 32;
            const uint32_t v = static_cast<uint32_t>(acc >> n);
            const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
            memcpy(buf + pos, b, 4);
            pos += 4;
        }
    }
    void put(Word w) { put(w.code, w.len); }

    // Makes room for one mode.
    bool reserve() {
        if (cap - pos >= kModeSlack) return true;
        const size_t grown = GrowCode(*block, cap);
        if (grown == 0) return false;
        buf = block->get();
        cap = grown;
        return true;
    }

    // Writes the waiting bits, the last byte completed with 0 bits.
    void finish() {
        if (n == 0) return;
        const uint32_t pad = (8 - n % 8) % 8;
        uint64_t v = (acc & ((uint64_t{1} << n) - 1)) << pad;
        for (uint32_t left = n + pad; left > 0; left -= 8) buf[pos++] = static_cast<uint8_t>(v >> (left - 8));
        n = 0;
    }

    uint64_t bits() const { return static_cast<uint64_t>(pos) * 8 + n; }
};

// The code-length counter: the same modes and runs as CodeSink, only their
// lengths added up.
struct CountSink {
    uint64_t total;
    void put(uint32_t, uint32_t len) { total += len; }
    void put(Word w) { total += w.len; }
    bool reserve() { return true; }
};

// One run in its colour: a 2560 word per further 2560 pixels while the run
// is 2624 or longer, then the joined make-up and terminating word.
template <typename Sink>
bool AppendRunCode(Sink &s, uint32_t run, uint32_t black) {
    while (run >= kRunTableSize) {
        if (!s.reserve()) return false;
        s.put(kMakeup2560);
        run -= 2560;
    }
    const uint32_t e = (black ? kBlackRuns : kWhiteRuns)[run];
    s.put(e >> 5, e & 31);
    return true;
}

uint64_t LoadBigEndian64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// Changing elements of a row of w pixels, in order, then three copies of w
// (the imaginary elements past the end). `out` holds w + 10 entries.
// Returns the number of real changing elements.
size_t FindChanges(const uint8_t *row, int32_t w, int32_t *out) {
    const size_t bytes = (static_cast<size_t>(w) + 7) / 8;
    size_t n = 0;
    uint64_t prevBlack = 0;   // colour of the pixel before the word: white
    size_t i = 0;
    auto scan = [&](uint64_t pixels, size_t at) {
        const uint64_t black = ~pixels;
        uint64_t d = black ^ ((black >> 1) | (prevBlack << 63));
        prevBlack = black & 1;
        const int32_t base = static_cast<int32_t>(at * 8);
        while (d != 0) {
            const int z = std::countl_zero(d);
            out[n++] = base + z;
            d ^= (uint64_t{1} << 63) >> z;
        }
    };
    for (; i + 8 <= bytes; i += 8) scan(LoadBigEndian64(row + i), i);
    if (i < bytes) {
        uint64_t v = 0;
        for (size_t k = 0; i + k < bytes; ++k) v |= static_cast<uint64_t>(row[i + k]) << (56 - 8 * k);
        scan(v, i);
    }
    // The bits past the width in the last byte say nothing about the page.
    while (n > 0 && out[n - 1] >= w) --n;
    out[n] = out[n + 1] = out[n + 2] = w;
    return n;
}

// The first row, against an imaginary white row: H with a white and a black
// run for every black run, then V0 when white pixels remain.
template <typename Sink>
bool CodeFirstLine(Sink &sink, const int32_t *c, int32_t w) {
    Sink s = sink;
    bool ok = true;
    int32_t a0 = 0;
    for (size_t i = 0;; i += 2) {
        if (!(ok = s.reserve())) break;
        const int32_t a1 = c[i];
        if (a1 >= w) {
            s.put(kVertical[3]);
            break;
        }
        const int32_t a2 = c[i + 1];
        s.put(kHorizontal);
        if (!(ok = AppendRunCode(s, static_cast<uint32_t>(a1 - a0), 0))) break;
        if (!(ok = AppendRunCode(s, static_cast<uint32_t>(a2 - a1), 1))) break;
        a0 = a2;
        if (a0 >= w) break;
    }
    sink = s;
    return ok;
}

// A later row against the row above (c and r: their changing elements).
template <typename Sink>
bool CodeLaterLine(Sink &sink, const int32_t *c, const int32_t *r, int32_t w) {
    Sink s = sink;
    bool ok = true;
    int32_t a0 = -1;
    uint32_t colour = 0;   // colour of a0: 0 white, 1 black
    size_t i = 0, j = 0;   // first changing element right of a0 on each line
    for (;;) {
        if (!(ok = s.reserve())) break;
        while (c[i] <= a0) ++i;
        const int32_t a1 = c[i];
        while (r[j] <= a0) ++j;
        // Changing elements alternate colours, the first (index 0) turning to
        // black: b1 is the first one right of a0 whose colour differs from a0's.
        const size_t k = j + (((j & 1) != colour) ? 1 : 0);
        const int32_t b1 = r[k];
        const int32_t b2 = r[k + 1];
        if (b2 < a1) {
            s.put(kPass);
            a0 = b2;
            continue;
        }
        const int32_t d = a1 - b1;
        if (d >= -3 && d <= 3) {
            s.put(kVertical[static_cast<size_t>(d + 3)]);
            a0 = a1;
            colour ^= 1;
            if (a0 >= w) break;
            continue;
        }
        const int32_t a2 = c[i + 1];
        s.put(kHorizontal);
        if (!(ok = AppendRunCode(s, static_cast<uint32_t>(a1 - (a0 < 0 ? 0 : a0)), colour))) break;
        if (!(ok = AppendRunCode(s, static_cast<uint32_t>(a2 - a1), colour ^ 1))) break;
        a0 = a2;
        if (a0 >= w) break;
    }
    sink = s;
    return ok;
}

// One row from its changing elements c, against the row above (r), or with
// the first-row rules when there is no row above.
template <typename Sink>
bool G4CodeLine(Sink &sink, const int32_t *c, const int32_t *r, int32_t w) {
    return r == nullptr ? CodeFirstLine(sink, c, w) : CodeLaterLine(sink, c, r, w);
}

}  // namespace

uint64_t G4CodePage(const uint8_t *src, int32_t w, int32_t h, size_t stride, QXBlock &code) {
    const bool page = w >= 1 && h >= 1 && src != nullptr;
    // Start with a quarter of the page size; text pages rarely need more, and
    // busy ones grow the buffer.
    size_t capacity = 4096;
    if (page) {
        auto pageBytes = qxMulSize(static_cast<size_t>(h), (static_cast<size_t>(w) + 7) / 8);
        if (!pageBytes) return 0;
        capacity += *pageBytes / 4;
    }
    code = QXBlock(capacity);
    if (!code.ok()) return 0;
    CodeSink sink{&code, code.get(), capacity, 0, 0, 0};

    if (page) {
        const size_t listLen = static_cast<size_t>(w) + 10;
        auto listBytes = qxMulSize(listLen, 2 * sizeof(int32_t));
        if (!listBytes) return 0;
        QXBlock lists(*listBytes);
        if (!lists.ok()) return 0;
        int32_t *cur = lists.get<int32_t>();
        int32_t *ref = cur + listLen;
        FindChanges(src, w, cur);
        if (!G4CodeLine(sink, cur, nullptr, w)) return 0;
        const uint8_t *row = src;
        for (int32_t y = 1; y < h; ++y) {
            row += stride;
            std::swap(cur, ref);
            FindChanges(row, w, cur);
            if (!G4CodeLine(sink, cur, ref, w)) return 0;
        }
    }

    if (!sink.reserve()) return 0;
    sink.put(kEol);
    sink.put(kEol);
    const uint64_t bits = sink.bits();
    sink.finish();
    return bits;
}

uint64_t G4CountLineBits(const int32_t *changes, const int32_t *reference, int32_t w) {
    if (changes == nullptr || w < 1) return 0;
    CountSink sink{0};
    G4CodeLine(sink, changes, reference, w);
    return sink.total;
}
