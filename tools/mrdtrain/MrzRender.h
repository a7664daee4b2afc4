// Renders machine-readable zones with FreeType and the OCR-B face, for the
// model trainer and the reader's tests: text of valid zones of the four
// forms, and gray pages that carry them.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace mrzrender {

constexpr const char kFontPath[] = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";

// A gray page stored row by row without padding. The at functions do not check their arguments, so
// callers clip first, as Draw does.
struct Gray {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Gray() = default;
    Gray(int width, int height, uint8_t v) : w(width), h(height), px(static_cast<size_t>(width) * static_cast<size_t>(height), v) {}
    uint8_t &at(int x, int y) { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
};

class Font {
public:
    // On failure the face stays null. Construction does not report this, so callers ask ok(); Draw
    // on such a font leaves the page unchanged.
    Font() {
        if (FT_Init_FreeType(&lib_) != 0) return;
        if (FT_New_Face(lib_, kFontPath, 0, &face_) != 0) face_ = nullptr;
    }
    ~Font() {
        // The face goes first, because closing the library also frees the faces opened from it.
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }
    // A copy would hold the same two handles and release them a second time.
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;
    bool ok() const { return face_ != nullptr; }

    // Draws one character with its pen at (x, baseline), em of `em` pixels;
    // `ink` is the darkest gray, `slant` a horizontal shear (columns a row).
    void Draw(Gray &g, char ch, double x, double baseline, double em, uint8_t ink = 0, double slant = 0) {
        if (!face_ || ch == ' ') return;
        // FreeType sizes are in 1/64 point, and at 72 dpi a point is one pixel, so em can be given
        // in pixels. An em of 41.67 becomes 2666.
        FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(em * 64), 72, 72);
        // Entries are 16.16 fixed point, where 0x10000 is one. The slant sits in the x-from-y
        // entry, so the glyph's upper parts move right for a positive value while the baseline
        // stays in place.
        FT_Matrix m{0x10000, static_cast<FT_Fixed>(slant * 0x10000), 0, 0x10000};
        // The pen position is split: the fraction is rendered into the glyph and the whole part is
        // added to the bitmap position below. For x = 12.75 the glyph shifts by 48/64 and the
        // column count starts at 12.
        FT_Vector d{static_cast<FT_Pos>((x - std::floor(x)) * 64), 0};
        // The transform stays with the face, so it is set again for every character.
        FT_Set_Transform(face_, &m, &d);
        if (FT_Load_Char(face_, static_cast<FT_ULong>(static_cast<unsigned char>(ch)), FT_LOAD_RENDER) != 0) return;
        const FT_GlyphSlot s = face_->glyph;
        const int ox = static_cast<int>(std::floor(x)) + s->bitmap_left;
        // bitmap_top counts upward from the baseline while page rows count downward, hence the
        // subtraction. The baseline is rounded to a whole row; only x keeps its fraction.
        const int oy = static_cast<int>(std::lround(baseline)) - s->bitmap_top;
        for (unsigned r = 0; r < s->bitmap.rows; ++r)
            for (unsigned c = 0; c < s->bitmap.width; ++c) {
                const int px = ox + static_cast<int>(c), py = oy + static_cast<int>(r);
                if (px < 0 || py < 0 || px >= g.w || py >= g.h) continue;
                const int cov = s->bitmap.buffer[static_cast<int>(r) * s->bitmap.pitch + static_cast<int>(c)];
                uint8_t &p = g.at(px, py);
                // Mixes paper and ink by coverage. Paper 235, ink 20 and coverage 128 give 235 -
                // 107 = 128.
                const int v = p - (p - ink) * cov / 255;
                // A pixel can only get darker, so overlapping glyphs, or an ink lighter than what
                // is already there, never wash out earlier print.
                p = static_cast<uint8_t>(v < p ? v : p);
            }
    }

    void Text(Gray &g, const std::string &text, double x, double baseline, double pitch, double em, uint8_t ink = 0,
              double slant = 0) {
        // Each character starts from its index times the pitch, not from glyph widths, so columns
        // line up across lines and rounding does not add up. A space still takes its column.
        for (size_t i = 0; i < text.size(); ++i) Draw(g, text[i], x + pitch * static_cast<double>(i), baseline, em, ink, slant);
    }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

/* ---- Zone text ---------------------------------------------------------- */

inline int Value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 0;
}
// Check digit with the weights 7, 3, 1 repeating, modulo ten. For AB2 the sum is 70 + 33 + 2 =
// 105, so the digit is 5.
inline char Check(const std::string &s) {
    static const int w[3] = {7, 3, 1};
    int sum = 0;
    for (size_t i = 0; i < s.size(); ++i) sum += Value(s[i]) * w[i % 3];
    return static_cast<char>('0' + sum % 10);
}

// One generated zone. Page reads the length of the first line for centring, so lines must not be
// empty.
struct Doc {
    int form = 6001;   // 6001 TD3, 6002 MRV-A, 6003 MRV-B, 6004 TD1
    std::vector<std::string> lines;
};

// Sets the exact length both ways: AB padded to 4 is AB<<, while ABCDE is cut to ABCD.
inline std::string Pad(std::string s, size_t n) {
    s.resize(n, '<');
    return s;
}

// Produces zones whose check digits agree with their fields. All randomness comes from the one
// engine, so each call depends on the calls before it.
struct Generator {
    std::mt19937 rng;
    explicit Generator(uint32_t seed) : rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    char Letter() { return static_cast<char>('A' + Int(0, 25)); }
    char Digit() { return static_cast<char>('0' + Int(0, 9)); }
    std::string Letters(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += Letter();
        return s;
    }
    std::string Alnum(int n) {
        std::string s;
        // Two out of three characters are digits.
        for (int i = 0; i < n; ++i) s += Int(0, 2) ? Digit() : Letter();
        return s;
    }
    std::string Date() {
        char b[7];
        // Days stop at 28 so that the date exists in every month. The buffer holds the six digits
        // and the terminator.
        snprintf(b, sizeof b, "%02d%02d%02d", Int(0, 99), Int(1, 12), Int(1, 28));
        return b;
    }
    std::string Country() {
        static const char *k[] = {"FRA", "DEU", "NLD", "ITA", "ESP", "CAN", "USA", "GBR", "JPN", "AUS", "SWE", "NOR", "BEL", "CHE", "AUT", "POL", "IRL", "NZL", "PRT", "FIN"};
        // The upper bound must follow the table, which has 20 entries.
        return k[Int(0, 19)];
    }
    std::string Name(size_t n) {
        std::string s = Letters(Int(3, 9)) + "<<" + Letters(Int(3, 8));
        if (Int(0, 1)) s += "<" + Letters(Int(2, 7));
        // The longest name is 9 + 2 + 8 + 1 + 7 = 27 characters, and the callers here ask for 30
        // to 39, so the cut matters only for a narrower field.
        if (s.size() > n) s.resize(n);
        return Pad(s, n);
    }
    char Sex() { return "MF<"[Int(0, 2)]; }

    Doc Passport() {
        Doc d;
        d.form = 6001;
        const std::string l1 = Pad(std::string("P<") + Country() + Name(39), 44);
        const std::string num = Alnum(Int(6, 9)), numF = Pad(num, 9);
        const std::string nat = Country(), birth = Date(), expiry = Date();
        std::string pers = Int(0, 1) ? Pad(Alnum(Int(3, 14)), 14) : std::string(14, '<');
        // An empty optional field gets a filler in place of its check digit; Check alone would
        // return 0 for it.
        const char pc = pers == std::string(14, '<') ? '<' : Check(pers);
        std::string l2 = numF + Check(numF) + nat + birth + Check(birth) + Sex() + expiry + Check(expiry) + pers + pc;
        // The composite covers positions 0 to 9, 13 to 19 and 21 to 42, which leaves out the
        // nationality and the sex. It must be taken while l2 has 43 characters, before its own
        // digit is added as the 44th.
        const std::string comp = l2.substr(0, 10) + l2.substr(13, 7) + l2.substr(21, 22);
        l2 += Check(comp);
        d.lines = {l1, l2};
        return d;
    }
    Doc Visa(bool a) {
        Doc d;
        d.form = a ? 6002 : 6003;
        const size_t L = a ? 44 : 36;
        const std::string l1 = Pad(std::string("V") + Letter() + Country() + Name(L - 5), L);
        const std::string numF = Pad(Alnum(Int(6, 9)), 9);
        std::string l2 = numF + Check(numF) + Country() + Date();
        // The birth date is read back from positions 13 to 18, after nine of number, one check
        // digit and three of country. A change to the fields before it must change this offset
        // too.
        l2 += Check(l2.substr(13, 6));
        l2 += Sex();
        const std::string e = Date();
        l2 += e + Check(e);
        // 28 characters are used by now, leaving 16 on the long form and 8 on the short one.
        // Optional data fills part of that or none, and this form gets no composite digit.
        l2 = Pad(l2 + (Int(0, 1) ? Alnum(Int(1, static_cast<int>(L) - 28)) : std::string()), L);
        d.lines = {l1, l2};
        return d;
    }
    Doc Card() {
        Doc d;
        d.form = 6004;
        const std::string numF = Pad(Alnum(9), 9);
        const std::string opt1 = Int(0, 1) ? Pad(Alnum(Int(1, 15)), 15) : std::string(15, '<');
        const std::string l1 = std::string(1, "ACI"[Int(0, 2)]) + "<" + Country() + numF + Check(numF) + opt1;
        const std::string b = Date(), e = Date();
        std::string l2 = b + Check(b) + Sex() + e + Check(e) + Country() + std::string(11, '<');
        // Takes the number, its check digit and the optional field from line one, and both dates
        // with their digits and the last field from line two. Sex and country are left out. Line
        // two has 29 characters here, and the composite makes 30.
        const std::string comp = l1.substr(5, 25) + l2.substr(0, 7) + l2.substr(8, 7) + l2.substr(18, 11);
        l2 += Check(comp);
        d.lines = {l1, l2, Name(30)};
        return d;
    }
};

/* ---- Pages -------------------------------------------------------------- */

// A document page at `dpi` with the zone along its bottom edge: paper
// tone, a dark photo block and a few lines of ordinary print above.
inline Gray Page(Font &font, const Doc &doc, int dpi, int paper = 235, uint8_t ink = 20, double slant = 0) {
    const bool card = doc.form == 6004;
    const double mm = dpi / 25.4;
    const int w = static_cast<int>((card ? 85.6 : (doc.form == 6003 ? 105.0 : 125.0)) * mm);
    const int h = static_cast<int>((card ? 54.0 : 88.0) * mm);
    Gray g(w, h, static_cast<uint8_t>(paper));
    // Ten characters an inch and a 10 point em: at 300 dpi the pitch is 30 pixels and the em
    // 41.67.
    const double pitch = dpi / 10.0, em = dpi * 10.0 / 72.0;
    const double lineStep = dpi / 6.0 * (card ? 0.9 : 1.0);
    const size_t n = doc.lines.size();
    // Centres the zone by its first line; the other lines share this start so that the columns
    // stay aligned.
    const double x0 = (w - pitch * static_cast<double>(doc.lines[0].size())) / 2;
    const double bottomBase = h - (card ? 4.0 : 5.0) * mm;
    // The last line sits on the bottom baseline and earlier ones are stacked above it. On a card
    // at 300 dpi the step is 45 pixels, so the first of three lines is 90 higher.
    for (size_t i = 0; i < n; ++i)
        font.Text(g, doc.lines[i], x0, bottomBase - lineStep * static_cast<double>(n - 1 - i), pitch, em, ink, slant);
    // Photo block and printed text above the zone.
    for (int y = static_cast<int>(8 * mm); y < static_cast<int>((card ? 34 : 60) * mm); ++y)
        for (int x = static_cast<int>(5 * mm); x < static_cast<int>((card ? 28 : 36) * mm); ++x) g.at(x, y) = static_cast<uint8_t>(90 + (x * 7 + y * 3) % 40);
    const double small = em * 0.6;
    for (int k = 0; k < 4; ++k)
        font.Text(g, k % 2 ? "SURNAME GIVEN NAMES" : "DATE OF BIRTH 01 JAN", (card ? 31 : 40) * mm, (12 + 7 * k) * mm,
                  small * 0.62, small, 60);
    return g;
}

// The page turned by quarter turns clockwise.
inline Gray Turn(const Gray &g, int quarters) {
    // Keeps the two low bits, so 5 turns equal 1 and -1 equals 3.
    quarters &= 3;
    if (quarters == 0) return g;
    Gray o = quarters == 2 ? Gray(g.w, g.h, 0) : Gray(g.h, g.w, 0);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            int nx, ny;
            // One turn sends the top left corner to the top right, and three turns send it to the
            // bottom left. Every source pixel has its own target, so nothing of the zero fill
            // remains.
            if (quarters == 1) nx = g.h - 1 - y, ny = x;
            else if (quarters == 2) nx = g.w - 1 - x, ny = g.h - 1 - y;
            else nx = y, ny = g.w - 1 - x;
            o.at(nx, ny) = g.at(x, y);
        }
    return o;
}

}  // namespace mrzrender
