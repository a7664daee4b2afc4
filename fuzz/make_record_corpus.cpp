// Writes the seed corpora of the export fuzz targets and of the INI reader
// target: make_record_corpus <corpus dir>. Each record seed is laid out as
// fuzz_record.h reads it (shape bit 0x10 set: one resolution byte; bit 0x20
// clear: no output stride byte; bit 0x40: a caller-block byte after the
// debug byte), followed by its pixels; the JPEG exports'
// seeds carry their plan and damage bytes in front, the other targets' their
// choice bytes. The regression inputs (kRegressions) are replayed by their
// targets before each run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Seed {
    const char *name;
    uint8_t shape, format, x, y, pixel, line, delta, res;
    uint8_t filterType, compression, bwOut, debug;
    int pattern;   // 0 text strokes, 1 noise, 2 flat paper, 3 black dots on white, 4 1-bit form rules
    uint8_t resHigh = 0;  // shape bit 0x80: the resolution's high byte
    uint8_t grow = 0;     // shape bit 0x40: the caller's output block (CallerBlock)
};

constexpr Seed kSeeds[] = {
    {"gray_text_64x64_300", 0x14, 1, 0, 0, 64, 64, 0, 6, 1, 2, 1, 1, 0},
    {"gray_padded_offset", 0x14, 1, 2, 1, 40, 30, 5, 5, 2, 2, 1, 1, 0},
    {"rgb_text_48x40", 0x14, 2, 1, 2, 48, 40, 3, 6, 3, 2, 1, 1, 0},
    {"rgba_noise_33x17", 0x14, 3, 0, 0, 33, 17, 0, 5, 1, 2, 1, 1, 1},
    {"argb_plain_20x20", 0x14, 4, 0, 0, 20, 20, 0, 7, 2, 2, 1, 1, 2},
    {"gray_60px_at_50dpi", 0x14, 1, 0, 0, 60, 60, 0, 2, 1, 2, 1, 1, 0},
    {"bw_dots_64x16", 0x14, 0, 0, 0, 64, 16, 2, 6, 1, 2, 1, 1, 3},
    {"bw_dots_offset", 0x14, 0, 8, 1, 100, 12, 0, 5, 1, 2, 1, 1, 3},
    {"short_rows", 0x11, 1, 0, 0, 16, 2, 0xC0, 5, 1, 2, 1, 1, 0},
    {"no_stride", 0x10, 2, 0, 0, 16, 2, 0, 5, 1, 2, 1, 1, 0},
    {"wrapping_region", 0x12, 1, 0, 0, 16, 0, 0, 5, 1, 2, 1, 1, 0},
    {"no_lines", 0x13, 1, 0, 3, 16, 0, 0, 5, 1, 2, 1, 1, 0},
    {"no_pixels", 0x1B, 2, 2, 3, 0, 4, 0, 5, 1, 2, 1, 1, 0},
    {"mode_rgb_gray_rows", 0x14, 0x80 | 1 | (2 << 3), 0, 0, 16, 8, 0, 5, 1, 2, 1, 0x08, 0},
    {"debug_probe_dumps", 0x14, 1, 1, 1, 24, 24, 1, 6, 1, 2, 1, 0x08, 0},
    // Shape bit 0x80: a resolution off the table (2500 dpi), and rows padded
    // by 40 KiB (delta bit 0x10 scales the padding by 4096) at 300 dpi.
    {"gray_2500dpi", 0x94, 1, 0, 0, 48, 40, 0, 0xC4, 1, 2, 1, 1, 0, 0x09},
    {"gray_rows_padded_40k", 0x94, 1, 1, 1, 40, 12, 0x1A, 0x2C, 1, 2, 1, 1, 0, 0x01},
    // Shape bit 0x40: the caller hands an output block of 0 bytes, 6, exactly
    // the page's pixels, or more than twice as many.
    {"gray_block_empty", 0x54, 1, 0, 0, 32, 24, 0, 6, 1, 2, 1, 1, 0, 0, 0x00},
    {"rgb_block_tiny", 0x54, 2, 1, 1, 30, 20, 2, 6, 1, 2, 1, 1, 0, 0, 0x15},
    {"gray_block_exact", 0x54, 1, 0, 0, 40, 32, 0, 5, 1, 2, 1, 1, 0, 0, 0x02},
    {"bw_block_large", 0x54, 0, 0, 0, 64, 24, 0, 6, 1, 2, 1, 1, 3, 0, 0x03},
};

// Seeds of the form-line target: 1-bit pages at 75 to 150 dpi, where rules
// of a hundred pixels are lines to the removal, with a stroke crossing them.
constexpr Seed kFormSeeds[] = {
    {"bw_rules_120_at_75", 0x14, 0, 0, 0, 120, 120, 0, 3, 1, 2, 1, 1, 4},
    {"bw_rules_padded_150", 0x14, 0, 3, 2, 124, 100, 6, 4, 1, 2, 1, 1, 4},
    {"bw_rules_300", 0x14, 0, 0, 0, 127, 127, 0, 6, 1, 2, 1, 1, 4},
    {"bw_dots_64x16", 0x14, 0, 0, 0, 64, 16, 2, 6, 1, 2, 1, 1, 3},
    {"short_rows", 0x11, 0, 0, 0, 16, 2, 0xC0, 5, 1, 2, 1, 1, 0},
};

// Rules of a form on paper, as bytes of 1-bit rows (0 = ink): two
// horizontal rules of 1 and 2 rows, a vertical rule, a diagonal stroke.
uint8_t RuleByte(size_t i, size_t rowBytes) {
    const size_t y = i / rowBytes, xb = i % rowBytes;
    if (y == 20 || y == 60 || y == 61) return xb >= 1 && xb + 1 < rowBytes ? 0x00 : 0xFF;
    uint8_t b = 0xFF;
    if (xb == 5 && y >= 10 && y < 110) b &= 0xEF;   // vertical rule
    if (y < 100 && xb == (y / 8) % rowBytes) b &= static_cast<uint8_t>(~(0x80 >> (y % 8)));
    return b;
}

uint8_t Pixel(int pattern, size_t i, uint32_t &rng) {
    rng = rng * 1103515245u + 12345u;
    switch (pattern) {
    case 0: return static_cast<uint8_t>((i / 5) % 3 == 0 ? 30 : 225);
    case 1: return static_cast<uint8_t>(rng >> 16);
    case 2: return static_cast<uint8_t>(200 + i % 13);
    default: return static_cast<uint8_t>(((rng >> 16) & 0x3F) == 0 ? 0x10 : 0x00);
    }
}

std::vector<uint8_t> Record(const Seed &s) {
    std::vector<uint8_t> b = {s.shape, s.format, 0, s.x, s.y, s.pixel, s.line, s.delta, s.res};
    if (s.shape & 0x80) b.push_back(s.resHigh);
    b.insert(b.end(), {0, 250, s.bwOut, 0, 0, 0, 0, 0, 0, 0});
    b.push_back(0x54);           // BGPOption: group 0x40, text, colour correction
    b.push_back(s.filterType);
    b.push_back(3);              // FilterLevel
    b.push_back(1);              // DespeckleFlag
    b.push_back(2);              // DespeckleSize
    b.push_back(3);              // DespeckleLevel
    b.push_back(s.compression == 2 ? 1 : 0);
    b.push_back(0x0C);           // JpegQuality: sampling 0, quality 12
    b.push_back(255);            // Gray.FillValue
    b.push_back(255), b.push_back(255), b.push_back(255);
    b.push_back(s.debug);
    if (s.shape & 0x40) b.push_back(s.grow);
    // Pixels for the described bytes (the target repeats them as needed).
    const size_t bits = s.format == 0 ? 1 : s.format == 1 ? 8 : s.format == 2 ? 24 : 32;
    const size_t bytes = (s.y + s.line) * ((s.x + s.pixel) * bits / 8 + 8);
    uint32_t rng = 7;
    const size_t rowBytes = ((s.x & 7u) + (s.pixel & 0x7Fu) + 7u) / 8u + ((s.shape & 7) >= 4 ? (s.delta & 0x0Fu) : 0u);
    for (size_t i = 0; i < bytes && i < 20000; ++i)
        b.push_back(s.pattern == 4 ? RuleByte(i, rowBytes ? rowBytes : 1) : Pixel(s.pattern, i, rng));
    return b;
}

// A seed with a BW.Mode other than 0 and, for shapes with bit 0x20, the
// output stride byte (BW.BytesPerLine = packed row + (byte & 7)).
std::vector<uint8_t> Patched(const Seed &s, uint8_t bwMode, int outStride = -1) {
    std::vector<uint8_t> b = Record(s);
    const size_t wide = (s.shape & 0x80) ? 1 : 0;  // the resolution's second byte
    b[13 + wide] = bwMode;
    if (outStride >= 0) b.insert(b.begin() + static_cast<std::ptrdiff_t>(19 + wide), static_cast<uint8_t>(outStride));
    return b;
}

// Inputs that once read past the caller's page or were accepted against
// their mode, for the targets that replay them: the target, the prefix
// bytes the target reads before the record, and the record.
// Edge clean-up bits of the card cut and its border.
constexpr uint8_t EDGE_CARD = 0x04, EDGE_CARD_BORDER = 0x08;

struct Regression {
    const char *target;
    const char *name;
    std::vector<uint8_t> prefix;
    Seed seed;
    uint8_t bwMode;
    int outStride;
    int background = -1;  // InImage.BackgroundColor in place of 250, when not -1
};

const Regression kRegressions[] = {
    // The region-classifying threshold dumped its input before the checks,
    // at the depth ScanMode names, with image dumps on.
    {"threshold", "bwmode10_rgb_mode_gray_rows_dumps", {},
     {"", 0x14, 0x80 | 1 | (2 << 3), 0, 0, 64, 64, 0, 6, 1, 2, 1, 0x08, 0}, 10, -1},
    {"threshold", "bwmode10_short_rows_dumps", {}, {"", 0x11, 1, 0, 0, 64, 64, 0xC0, 6, 1, 2, 1, 0x08, 0}, 10, -1},
    // 1-bit rows read from pages of 8 and 7 bits under ScanMode 1.
    {"formlines", "bw_mode_gray_rows", {1, 2}, {"", 0x14, 0x80 | 1, 0, 0, 64, 32, 0, 6, 1, 2, 1, 0x08, 4}, 0, -1},
    {"formlines", "bw_mode_seven_bits", {1, 2}, {"", 0x14, 0x80 | 5, 0, 0, 64, 32, 0, 6, 1, 2, 1, 0x08, 4}, 0, -1},
    // Bands of a stride below the packed row; a strip whose region starts 7
    // pixels in, with a stride of x + Pixel; a depth no mode names; a gray
    // page under the colour mode.
    {"crop_sheetfed", "bands_short_rows", {3 << 2, 0x11, 1, 0, 0}, {"", 0x11, 1, 0, 0, 26, 20, 0xF8, 4, 1, 2, 1, 1, 0},
     0, -1},
    {"crop_sheetfed", "strip_offset_x7", {1 << 2, 0x11, 1, 0, 0}, {"", 0x14, 1, 7, 0, 120, 127, 0, 4, 1, 2, 1, 1, 0}, 0,
     -1},
    {"crop_sheetfed", "detect_seven_bits", {2 << 2, 0x11, 1, 0, 0},
     {"", 0x14, 0x80 | 5 | (1 << 3), 0, 0, 40, 30, 0, 6, 1, 2, 1, 1, 0}, 0, -1},
    {"crop_sheetfed", "edgecleanup_colour_mode_gray_rows", {4 << 2, 0x11, 1, 1, 0},
     {"", 0x14, 0x80 | 1 | (2 << 3), 0, 0, 32, 24, 0, 6, 1, 2, 1, 0x08, 0}, 0, -1},
    // Fixed output sizes past the largest output side, past 32 bits' worth
    // of pixels, and within them (whole page, and a strip with its read-out);
    // the card cut at 65535 dpi on a page of one line and on a colour page.
    {"crop_sheetfed", "fixed_size_past_largest_side", {0, 0x15, 1, 0, 0, 6 | (3 << 3)},
     {"", 0x14, 1, 0, 0, 64, 64, 0, 6, 1, 2, 1, 1, 0}, 0, -1},
    {"crop_sheetfed", "fixed_size_past_32_bits", {0, 0x15, 1, 0, 0, 7 | (7 << 3)},
     {"", 0x14, 2, 0, 0, 48, 40, 0, 6, 1, 2, 1, 1, 0}, 0, -1},
    {"crop_sheetfed", "fixed_size_2000_by_300", {0, 0x15, 1, 0, 0, 5 | (4 << 3)},
     {"", 0x14, 1, 0, 0, 64, 64, 0, 5, 1, 2, 1, 1, 0}, 0, -1},
    {"crop_sheetfed", "fixed_size_strip", {1 << 2, 0x15, 1, 0, 0, 3 | (3 << 3)},
     {"", 0x14, 1, 2, 1, 100, 90, 3, 5, 1, 2, 1, 1, 0}, 0, -1},
    {"crop_sheetfed", "card_cut_65535dpi_one_line", {0, 0x11, 1, EDGE_CARD, 0},
     {"", 0x14, 1, 0, 0, 120, 1, 0, 9, 1, 2, 1, 1, 0}, 0, -1},
    {"crop_sheetfed", "card_cut_and_border_65535dpi", {0, 0x11, 1, EDGE_CARD | EDGE_CARD_BORDER, 0},
     {"", 0x14, 2, 0, 0, 100, 80, 0, 9, 1, 2, 1, 1, 0}, 0, -1},
    {"crop_sheetfed", "edgecleanup_card_cut_65535dpi", {4 << 2, 0x11, 1, EDGE_CARD, 0},
     {"", 0x14, 2, 0, 0, 64, 48, 0, 9, 1, 2, 1, 1, 0}, 0, -1},
    // Crop adjustments far beyond the page, both ways (plan bits 6-7 scale
    // the adjustment byte by 32768 or 1024); a fixed size past the largest
    // side; the card cut at 65535 dpi.
    {"flatbed", "crop_adjust_held_to_the_field", {0xC0, 0x01, 1, 0, 0x7F},
     {"", 0x14, 1, 0, 0, 100, 90, 0, 5, 1, 2, 1, 1, 0}, 0, -1},
    {"flatbed", "crop_adjust_minus_32768", {0xC0, 0x01, 1, 0, 0x80}, {"", 0x14, 2, 0, 0, 80, 64, 0, 5, 1, 2, 1, 1, 0},
     0, -1},
    {"flatbed", "switch_background_adjust_2048", {0x81, 0x01, 1, 0, 0x11},
     {"", 0x14, 1, 0, 0, 100, 90, 0, 5, 1, 2, 1, 1, 0}, 0, -1},
    {"flatbed", "fixed_size_past_largest_side", {0, 0x05, 1, 0, 0, 6 | (6 << 3)},
     {"", 0x14, 1, 0, 0, 100, 90, 0, 5, 1, 2, 1, 1, 0}, 0, -1},
    {"flatbed", "card_cut_65535dpi", {0, 0x01, 1, EDGE_CARD, 0}, {"", 0x14, 2, 0, 0, 64, 48, 0, 9, 1, 2, 1, 1, 0}, 0,
     -1},
    // Colour rows padded past their pixels, with 1-bit rows wider than the
    // page: widths taken from the stride; the colour copy of a whole stride.
    {"colour", "autocolor_padded_rows", {4, 0, 0, 0, 0}, {"", 0x14, 2, 0, 0, 40, 30, 6, 6, 1, 2, 1, 1, 1}, 0, -1},
    {"colour", "multistream_padded_rows", {7, 0, 0x08, 0, 0}, {"", 0x34, 2, 0, 0, 40, 12, 6, 6, 1, 2, 1, 1, 1}, 0, 2},
    {"colour", "advcolordrop_padded_rows", {0, 0, 0, 0, 0}, {"", 0x34, 2, 0, 0, 40, 12, 6, 6, 1, 2, 1, 1, 1}, 0, 2},
    {"colour", "advcolorkeep_padded_rows", {3, 0, 0, 0, 0}, {"", 0x34, 2, 0, 0, 40, 12, 6, 6, 1, 2, 1, 1, 1}, 0, 2},
    // The memory probe read a gray page at the colour mode's pixel size.
    {"punch_holes", "removal_colour_mode_gray_rows_probe", {1, 0, 0, 0, 0},
     {"", 0x14, 0x80 | 1 | (2 << 3), 0, 0, 32, 24, 0, 6, 1, 2, 1, 0x08, 0}, 0, -1},
    // Strides below the packed row, for exports that read packed rows from
    // the buffer's start: read past the caller's page before they were
    // refused.
    {"punch_holes", "removal_short_rows", {1, 0, 0, 0, 0}, {"", 0x11, 1, 0, 0, 64, 40, 0xC0, 6, 1, 2, 1, 1, 0}, 0, -1},
    {"punch_holes", "detection_short_colour_rows", {0, 0, 0, 0, 0},
     {"", 0x11, 2, 0, 0, 64, 40, 0xF0, 6, 1, 2, 1, 0x08, 0}, 0, -1},
    {"corrections", "magnification_short_rows", {3, 1, 0x2C, 0x01}, {"", 0x11, 2, 0, 0, 64, 40, 0xC0, 6, 1, 2, 1, 1, 0},
     0, -1},
    {"corrections", "proofread_short_rows", {4, 1, 6, 0}, {"", 0x11, 1, 0, 0, 64, 40, 0xC0, 6, 1, 2, 1, 1, 0}, 0, -1},
    // Strides below the packed row or none; a gray page under the colour mode.
    {"recognition", "doctype_short_rows", {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
     {"", 0x11, 1, 0, 0, 64, 16, 0xF8, 6, 1, 2, 1, 1, 0}, 0, -1},
    {"recognition", "doctype_colour_mode_gray_rows", {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
     {"", 0x14, 0x80 | 1 | (2 << 3), 0, 0, 32, 24, 0, 6, 1, 2, 1, 0x08, 0}, 0, -1},
    {"recognition", "patchcode_short_rows", {1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
     {"", 0x11, 1, 0, 0, 64, 16, 0xF8, 6, 1, 2, 1, 1, 0}, 0, -1},
    {"recognition", "chinaid_short_rows", {2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
     {"", 0x11, 2, 0, 0, 64, 16, 0xE0, 6, 1, 2, 1, 1, 0}, 0, -1},
    {"recognition", "mrz_no_stride", {4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {"", 0x10, 1, 0, 0, 64, 16, 0, 6, 1, 2, 1, 1, 0},
     0, -1},
};

// Seeds of the exports the targets reach through a plan of their own: the
// ID-card pair and the two-sided merge (crop_sheetfed plans 5 and 6), the
// lid-open flatbed crop (rotate bit 0x80), the colour drop with an infrared
// plane (choice 9) and AutoResolution (rotate bit 0x40, BW and gray out).
const Regression kExportSeeds[] = {
    {"crop_sheetfed",
     "idcard_pair_gray",
     {(5 << 2) | 0x20 | 1, 0x11, 1, 0, 0},
     {"", 0x14, 1, 0, 0, 100, 90, 0, 4, 1, 2, 0, 1, 0},
     0,
     -1},
    {"crop_sheetfed",
     "merge_two_sides_rgb",
     {6 << 2, 0x11, 1, 0, 0},
     {"", 0x14, 2, 0, 0, 64, 60, 0, 4, 1, 2, 0, 1, 0},
     0,
     -1},
    {"flatbed", "lid_open_gray", {0, 0x01, 0x81, 0, 0}, {"", 0x14, 1, 0, 0, 100, 90, 0, 5, 1, 2, 0, 1, 0}, 0, -1, 20},
    {"colour", "drop2_infrared_rgb", {9, 0x41, 0, 0, 0}, {"", 0x14, 2, 0, 0, 48, 40, 0, 6, 1, 2, 1, 1, 1}, 0, -1},
    {"autoorientation",
     "autoresolution_bw",
     {0x40, 0, 0, 0, 0, 0},
     {"", 0x14, 2, 0, 0, 64, 64, 0, 6, 1, 2, 1, 1, 0},
     0,
     -1},
    {"autoorientation",
     "autoresolution_gray",
     {0x40, 1, 0, 0, 0, 0},
     {"", 0x14, 1, 1, 2, 60, 70, 3, 6, 1, 2, 1, 1, 0},
     0,
     -1},
    // The output dump at the input's depth (a colour page to BW, image
    // dumps on); a fixed size past the largest output side in the merge.
    {"autoorientation",
     "autoresolution_colour_to_bw_dumps",
     {0x40, 0, 0, 0, 0, 0},
     {"", 0x14, 2, 0, 0, 40, 30, 0, 6, 1, 2, 1, 0x08, 0},
     0,
     -1},
    {"crop_sheetfed",
     "merge_fixed_past_largest_side",
     {6 << 2, 0x15, 1, 0, 0, 6 | (3 << 3)},
     {"", 0x14, 1, 0, 0, 64, 64, 0, 6, 1, 2, 0, 1, 0},
     0,
     -1},
};

// The prefix bytes of the new targets' general seeds, by seed number k.
std::vector<uint8_t> Prefix(const std::string &target, size_t k) {
    const uint8_t n = static_cast<uint8_t>(k);
    if (target == "crop_sheetfed") return {static_cast<uint8_t>((n % 5) << 2), 0x11, 1, 0, 0};
    if (target == "flatbed") return {static_cast<uint8_t>(n % 4), 0x01, 1, 0, 0};
    if (target == "colour") return {static_cast<uint8_t>(n % 9), 0, 0, 0, 0};
    if (target == "recognition") return {static_cast<uint8_t>(n % 5), 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    if (target == "punch_holes") return {static_cast<uint8_t>(n % 2), 0, 0, 0, 0};
    if (target == "blank_page") return {static_cast<uint8_t>(n % 4), 50, 0, 0, 0, 0, 0};
    return {static_cast<uint8_t>(n % 5), 0, 0x2C, 0x01};   // corrections: 300 dpi
}

void Write(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Seeds of the crop-engine sequence target: the page source (0 the record's
// page; 2 a painted sheet scan, 3 a painted carrier sheet, their settings in
// the upper bits), AutoCrop, Rotate and the edge byte, then eight steps of
// (export, record change, change argument); the record follows.
struct SequenceSeed {
    const char *name;
    uint8_t head[4];
    uint8_t steps[8][3];
};

constexpr SequenceSeed kSequenceSeeds[] = {
    {"sheet_strip_readout", {0x02, 0x01, 0x01, 0x00}, {{4, 4, 3}, {0x19, 0, 0}}},
    {"sheet_strip_changed_mid_job",
     {0x06, 0x01, 0x01, 0x00},
     {{0, 4, 2}, {0x11, 5, 0xF0}, {0, 4, 6}, {0x11, 1, 0}, {2, 0x80, 0}, {4, 0, 0}, {0, 0, 0}, {0x19, 0, 0}}},
    {"carrier_merge_duplex",
     {0x07, 0x01, 0x01, 0x20},
     {{0, 3, 0}, {0x19, 1, 0}, {0, 1, 0}, {0x19, 0, 0}, {2, 1, 0}, {2, 1, 0}, {4, 0, 0}, {3, 0, 0}}},
    {"carrier_offset_padded",
     {0x03, 0x01, 0x01, 0x05},
     {{2, 0, 0}, {0, 4, 3}, {0x19, 0, 0}, {7, 0, 0}, {5, 0, 0}, {6, 0, 0}, {2, 7, 0x40}, {0, 0, 0}}},
    {"page_abandoned_jobs",
     {0x00, 0x01, 0x01, 0x00},
     {{0, 0, 0}, {0, 4, 1}, {0, 1, 0}, {1, 0, 0}, {2, 0x80, 0}, {0, 2, 0}, {7, 0, 0}, {0x18, 0, 0}}},
    {"page_short_stride_odd_resolutions",
     {0x00, 0x05, 0x19, 0x00},
     {{0, 0, 0x81}, {0x19, 5, 0xE0}, {0, 6, 0x85}, {0x1A, 0, 7}, {0x82, 0, 0xFF}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}}},
};

// Seeds of the lifecycle target: a step count, then per step an operation
// byte and its argument bytes.
const std::pair<const char *, std::vector<uint8_t>> kLifecycleSeeds[] = {
    {"init_term_calls", {12, 0, 5, 'a', 'b', 'c', 'd', 'e', 7, 3, 2, 2, 2, 7, 3, 8, 5, 0x89, 2, 10, 1, 11, 1, 0, 0}},
    {"version_sizes", {6, 3, 0, 3, 3, 3, 12, 3, 40, 6, 0x45, 4, 'A', 'B', 'C', 'D', 0}},
    {"debug_dirs_dumps", {6, 0xC4, 0x0B, 'a', 'b', 'c', 'd', 'e', 0x8A, 7, 0x64, 0x80, 9, 4, 4, 0x41, 'x', 'x', 'x'}},
    {"terminated_then_exports", {8, 0x82, 0x82, 7, 1, 8, 1, 0x89, 1, 10, 1, 11, 1, 0, 0}},
};

const char *const kIniSeeds[][2] = {
    {"plain", "[Quenderlux]\nDEBUGLEVEL=0x1F\nDEBUGPATH=/tmp/qx\nkey=42\n"},
    {"layers", "[04C5_1234]\nModelSeries=Series\n\n[Series]\nkey=-7\n[Quenderlux]\nkey=+3\n"},
    {"crlf_comments", "; comment\r\n[quenderlux]\r\nDebugLevel = 12\r\n  K=  text value  \r\n"},
    {"no_end_of_line", "[A]\nK=0xFFFFFFFFFFFFFFFFFF"},
    {"empty_values", "[Quenderlux]\nkey=\nDEBUGPATH=\n[]\n[x\nK==\n"},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 1;
    }
    const std::string root = argv[1];
    for (const char *target : {"threshold", "background", "filter", "dot_removal", "jpeg_exports", "form_paper"})
        for (const auto &s : kSeeds) {
            std::vector<uint8_t> bytes = Record(s);
            if (std::string(target) == "jpeg_exports") {
                // Plan: strips and EXIF on alternate seeds; no damage bytes.
                const uint8_t plan = static_cast<uint8_t>(0x40 | (s.pixel & 1) | (s.line & 0x20));
                bytes.insert(bytes.begin(), {plan, 0, 0, 0, 0});
            }
            if (std::string(target) == "form_paper") {
                // Three strips, automatic paper length, four holes, no overlaps.
                bytes.insert(bytes.begin(), {2, 0, 4, 0, 0});
            }
            Write(root + "/" + target + "/" + s.name, bytes);
        }
    // Form lines: line type and length bytes in front (both kinds, default length;
    // horizontal only; vertical with a long minimum).
    const uint8_t kinds[][2] = {{1, 2}, {2, 2}, {3, 40}};
    int k = 0;
    for (const auto &s : kFormSeeds) {
        std::vector<uint8_t> bytes = Record(s);
        const auto *kind = kinds[k++ % 3];
        bytes.insert(bytes.begin(), kind, kind + 2);
        Write(root + "/formlines/" + s.name, bytes);
    }
    // Orientation: rotate value (bit 7 in place), recognition mode and area
    // bytes in front: detect only, turned into a block, turned in place, and
    // an area inside the page.
    const uint8_t plans[][6] = {{6, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, {0x82, 1, 0, 0, 0, 0}, {2, 0, 2, 2, 40, 30}};
    int o = 0;
    for (const auto &s : kSeeds) {
        std::vector<uint8_t> bytes = Record(s);
        const auto *plan = plans[o++ % 4];
        bytes.insert(bytes.begin(), plan, plan + 6);
        Write(root + "/autoorientation/" + s.name, bytes);
    }
    for (const char *target :
         {"crop_sheetfed", "flatbed", "colour", "recognition", "punch_holes", "blank_page", "corrections"}) {
        size_t k = 0;
        for (const auto &s : kSeeds) {
            std::vector<uint8_t> bytes = Prefix(target, k++);
            const std::vector<uint8_t> record = Record(s);
            bytes.insert(bytes.end(), record.begin(), record.end());
            Write(root + "/" + target + "/" + s.name, bytes);
        }
    }
    const auto writeInputs = [&root](const auto &inputs) {
        for (const Regression &r : inputs) {
            std::vector<uint8_t> bytes = r.prefix;
            const std::vector<uint8_t> record = Patched(r.seed, r.bwMode, r.outStride);
            bytes.insert(bytes.end(), record.begin(), record.end());
            if (r.background >= 0)
                bytes[r.prefix.size() + 10 + ((r.seed.shape & 0x80) ? 1 : 0)] = static_cast<uint8_t>(r.background);
            Write(root + "/" + r.target + "/" + r.name, bytes);
        }
    };
    writeInputs(kRegressions);
    writeInputs(kExportSeeds);
    for (const SequenceSeed &q : kSequenceSeeds) {
        std::vector<uint8_t> bytes(q.head, q.head + 4);
        for (const auto &step : q.steps) bytes.insert(bytes.end(), step, step + 3);
        const std::vector<uint8_t> record = Record(kSeeds[0]);
        bytes.insert(bytes.end(), record.begin(), record.end());
        Write(root + "/crop_sequences/" + q.name, bytes);
    }
    for (const auto &[name, bytes] : kLifecycleSeeds) Write(root + "/lifecycle/" + name, bytes);
    for (const auto &s : kIniSeeds) {
        std::vector<uint8_t> bytes = {200};   // text buffer of 201 bytes
        bytes.insert(bytes.end(), s[1], s[1] + std::string(s[1]).size());
        Write(root + "/ini/" + s[0], bytes);
    }
    // A line longer than the reader's line buffer, with the key after it.
    std::vector<uint8_t> longLine = {16};
    const std::string text = "[Quenderlux]\n" + std::string(600, 'x') + "=1\nkey=" + std::string(400, '9') + "\n";
    longLine.insert(longLine.end(), text.begin(), text.end());
    Write(root + "/ini/long_lines", longLine);
    return 0;
}
