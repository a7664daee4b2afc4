/*
 * aotables - writes the orientation engine's generated tables:
 *   AOContourTemplates.inc  the 20-point outlines of the Latin templates and
 *                           of the magnetic-ink digits (drawn in MicrDigits.h)
 *   AOSignatureSets.inc     the signature records of the five sets
 *   AOGlyphFixture.inc      glyph bitmaps of the tests' text pages
 *
 * Glyphs are rendered with FreeType from Debian font packages and traced by
 * the library's own component tracer, so a record is what the engine itself
 * measures on a page. Usage: aotables [table directory [fixture directory]]
 * Fonts: fonts-liberation, fonts-dejavu-core, fonts-arphic-uming,
 * fonts-wqy-zenhei, fonts-cwtex-kai, fonts-ipafont-gothic, fonts-nanum,
 * fonts-noto-cjk (tools/aotables/deps.sh installs them).
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Public.h"
#include "orientation/AOLib.h"
#include "tools/aotables/GlyphRaster.h"
#include "tools/aotables/MicrDigits.h"

namespace {

constexpr int32_t kSlot = KT_SLOT_ORIENTATION;

struct Font {
    const char *label;     // record label
    const char *path;
    const char *package;
    int faceIndex;
};

const Font kLiberationSans{"sans", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                           "fonts-liberation", 0};
const Font kLiberationSerif{"serif", "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                            "fonts-liberation", 0};
const Font kLiberationSansBold{"sansbold", "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                               "fonts-liberation", 0};
const Font kDejaVuSans{"dejavu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core", 0};
// Fonts the tables are not taken from, for the tests' hold-out pages.
const Font kC059{"c059", "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", "fonts-urw-base35", 0};
const Font kUrwGothic{"urwgothic", "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf", "fonts-urw-base35", 0};
const Font kUkai{"ukai", "/usr/share/fonts/truetype/arphic/ukai.ttc", "fonts-arphic-ukai", 0};
const Font kIpaMincho{"ipamincho", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", "fonts-ipafont-mincho", 0};
const Font kNanumMyeongjo{"nanummyeongjo", "/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf", "fonts-nanum", 0};
const Font kWqyZenhei{"wqyzenhei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "fonts-wqy-zenhei", 0};
const Font kUming{"uming", "/usr/share/fonts/truetype/arphic/uming.ttc", "fonts-arphic-uming", 0};
const Font kIpaGothic{"ipagothic", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "fonts-ipafont-gothic", 0};
const Font kNanumGothic{"nanumgothic", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf", "fonts-nanum", 0};
// Noto Sans CJK: one collection, a face per language.
// A brush-style (kai) face beside the Ming, sans and Noto faces: kai
// strokes taper and lean, and print in that style is common.
const Font kCwKai{"cwkai", "/usr/share/fonts/truetype/cwtex/cwkai.ttf", "fonts-cwtex-kai", 0};
const Font kNotoSC{"notosc", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "fonts-noto-cjk", 2};
const Font kNotoJP{"notojp", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "fonts-noto-cjk", 0};
const Font kNotoKR{"notokr", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "fonts-noto-cjk", 1};
const Font kNotoSerifJP{"notoserifjp", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", "fonts-noto-cjk", 0};
const Font kNotoSerifKR{"notoserifkr", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", "fonts-noto-cjk", 1};

std::string Version(const char *package) {
    std::string cmd = std::string("dpkg-query -W -f='${Version}' ") + package + " 2>/dev/null";
    std::string v;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[128];
        while (fgets(buf, sizeof buf, p)) v += buf;
        pclose(p);
    }
    return v.empty() ? "unknown" : v;
}

FT_Library Ft;

struct Face {
    FT_Face face = nullptr;
    explicit Face(const Font &f) {
        if (FT_New_Face(Ft, f.path, f.faceIndex, &face) != 0) {
            fprintf(stderr, "cannot open %s\n", f.path);
            face = nullptr;
        }
    }
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

// One traced glyph: the largest component's outline, clockwise on the page,
// and its hole count.
struct Traced {
    std::vector<QXPoint> points;
    int32_t holes = -1;
};

// Traces a 1-bit image (bit 1 = ink) as the engine traces a page and keeps
// the largest component.
Traced TraceBits(const uint8_t *bits, int bpl, int w, int h) {
    Traced out;
    KTContour *c = nullptr;
    int32_t n = 0;
    if (AOTraceComponents(bits, bpl, h, w > h ? w + 1 : h + 1, &c, &n) != KT_SUCCESS || n < 1) return out;
    int32_t best = -1;
    int64_t bestArea = -1;
    for (int32_t i = 0; i < n; ++i) {
        const KTOutline *o = c[i].outline;
        if (!o) continue;
        const int64_t area = int64_t{o->right - o->left + 1} * (o->bottom - o->top + 1);
        if (area > bestArea) bestArea = area, best = i;
    }
    if (best >= 0) {
        const KTOutline *o = c[best].outline;
        out.points.assign(o->points, o->points + o->count);
        out.holes = static_cast<int32_t>(c[best].holeCount);
    }
    KTContoursFree(&c, n);
    return out;
}

// Renders code at ppem pixels, turned by degrees (counter-clockwise on the
// page), and traces it as the engine traces a page.
Traced Render(FT_Face face, uint32_t code, double ppem, double degrees) {
    const micrdigits::Bitmap b = glyphraster::Render(face, code, ppem, degrees);
    if (b.bits.empty()) return Traced{};
    return TraceBits(b.bits.data(), b.bpl, b.w, b.h);
}

/* ---- Outline templates --------------------------------------------------------------------- */

// A glyph source of the outline templates: the traced glyph at ppem pixels
// per em, turned by degrees counter-clockwise.
using Glyph = std::function<Traced(double ppem, double degrees)>;

Glyph FontGlyph(FT_Face face, uint32_t code) {
    return [face, code](double ppem, double degrees) { return Render(face, code, ppem, degrees); };
}

Glyph MicrGlyph(const micrdigits::Digit &d) {
    return [&d](double ppem, double degrees) {
        const micrdigits::Bitmap b = micrdigits::Render(d, ppem, degrees);
        return TraceBits(b.bits.data(), b.bpl, b.w, b.h);
    };
}

struct TemplateRow {
    const char *name;
    bool present = false;
    int32_t x[20] = {}, y[20] = {};
    int32_t minHeight = 0;  // pixels; the engine uses the row from there on
};

const int32_t kNum2ArialX[20] = {38, 66, 93, 90, 66, 38, 37, 65, 93, 89, 61, 33, 5, 9, 36, 64, 76, 50, 23, 2};
const int32_t kNum2ArialY[20] = {0, 1, 15, 42, 60, 77, 87, 87, 87, 99, 99, 99, 99, 80, 62, 46, 21, 10, 19, 25};
const int32_t kNum1MicrX[20] = {4, 24, 44, 50, 50, 55, 75, 95, 99, 99, 81, 61, 41, 21, 2, 0, 1, 20, 24, 19};
const int32_t kNum1MicrY[20] = {0, 0, 0, 16, 36, 53, 54, 56, 74, 94, 99, 99, 99, 99, 97, 78, 59, 53, 35, 18};

const char *const kTemplateNames[AO_TEMPLATE_COUNT] = {
    "NUM_2_ARIAL", "NUM_3_ARIAL", "NUM_4_ARIAL", "NUM_5_ARIAL", "NUM_7_ARIAL", "NUM_2_TIMESNEWROMAN",
    "NUM_3_TIMESNEWROMAN", "NUM_4_TIMESNEWROMAN", "NUM_5_TIMESNEWROMAN", "NUM_7_TIMESNEWROMAN", "NUM_1_MICR",
    "NUM_2_MICR", "NUM_3_MICR", "NUM_4_MICR", "NUM_5_MICR", "NUM_6_MICR", "NUM_7_MICR", "NUM_8_MICR", "NUM_9_MICR",
    "ENG_A_ARIAL", "ENG_C_ARIAL", "ENG_E_ARIAL", "ENG_F_ARIAL", "ENG_G_ARIAL", "ENG_J_ARIAL", "ENG_K_ARIAL",
    "ENG_L_ARIAL", "ENG_M_ARIAL", "ENG_R_ARIAL", "ENG_T_ARIAL", "ENG_W_ARIAL", "ENG_A_TIMESNEWROMAN",
    "ENG_C_TIMESNEWROMAN", "ENG_E_TIMESNEWROMAN", "ENG_F_TIMESNEWROMAN", "ENG_G_TIMESNEWROMAN",
    "ENG_J_TIMESNEWROMAN", "ENG_K_TIMESNEWROMAN", "ENG_L_TIMESNEWROMAN", "ENG_M_TIMESNEWROMAN",
    "ENG_R_TIMESNEWROMAN", "ENG_T_TIMESNEWROMAN", "ENG_W_TIMESNEWROMAN", "ENG_a_ARIAL", "ENG_e_ARIAL",
    "ENG_f_ARIAL", "ENG_h_ARIAL", "ENG_k_ARIAL", "ENG_m_ARIAL", "ENG_r_ARIAL", "ENG_t_ARIAL", "ENG_y_ARIAL",
    "ENG_a_TIMESNEWROMAN", "ENG_e_TIMESNEWROMAN", "ENG_f_TIMESNEWROMAN", "ENG_h_TIMESNEWROMAN",
    "ENG_k_TIMESNEWROMAN", "ENG_m_TIMESNEWROMAN", "ENG_r_TIMESNEWROMAN", "ENG_t_TIMESNEWROMAN",
    "ENG_y_TIMESNEWROMAN",
};

// 20 points at equal arc length along the outline normalised into the 0..99
// box, from the left-most point of its top line.
bool Reduce(const std::vector<QXPoint> &pts, int32_t *x, int32_t *y, const int32_t *hint = nullptr) {
    const size_t n = pts.size();
    if (n < 20) return false;
    int32_t minX = pts[0].x, maxX = minX, minY = pts[0].y, maxY = minY;
    for (const QXPoint &p : pts) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const double w = maxX - minX, h = maxY - minY;
    if (w < 1 || h < 1) return false;
    std::vector<double> nx(n), ny(n);
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        nx[i] = (pts[i].x - minX) * 99.0 / w;
        ny[i] = (pts[i].y - minY) * 99.0 / h;
        if (pts[i].y == minY && (pts[start].y != minY || pts[i].x < pts[start].x)) start = i;
    }
    if (hint != nullptr) {
        // Start at the point nearest to the given one.
        double best = 1e18;
        for (size_t i = 0; i < n; ++i) {
            const double d = std::hypot(nx[i] - hint[0], ny[i] - hint[1]);
            if (d < best) best = d, start = i;
        }
    }
    std::vector<double> cum(n + 1, 0.0);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (start + k) % n, j = (start + k + 1) % n;
        cum[k + 1] = cum[k] + std::hypot(nx[j] - nx[i], ny[j] - ny[i]);
    }
    const double total = cum[n];
    size_t seg = 0;
    for (int32_t p = 0; p < 20; ++p) {
        const double target = total * p / 20.0;
        while (seg + 1 < n && cum[seg + 1] < target) ++seg;
        const size_t i = (start + seg) % n, j = (start + seg + 1) % n;
        const double len = cum[seg + 1] - cum[seg];
        const double f = len > 0 ? (target - cum[seg]) / len : 0;
        x[p] = static_cast<int32_t>(std::lround(nx[i] + f * (nx[j] - nx[i])));
        y[p] = static_cast<int32_t>(std::lround(ny[i] + f * (ny[j] - ny[i])));
    }
    if (hint == nullptr) y[0] = 0;
    return true;
}

// The mean of the 20-point reductions of the glyph from 28 to 120 ppem,
// turned by up to 2 degrees, each started at the point nearest to the
// 200-ppem template's P0: a template central to the sizes it must pass.
bool MeanReduce(const Glyph &glyph, const int32_t *x0, const int32_t *y0, int32_t *x, int32_t *y) {
    double sx[20] = {}, sy[20] = {};
    int32_t n = 0;
    const int32_t hint[2] = {x0[0], y0[0]};
    for (int32_t ppem = 28; ppem <= 120; ppem += 4)
        for (double a : {-2.0, 0.0, 2.0}) {
            const Traced t = glyph(ppem, a);
            int32_t px[20], py[20];
            if (t.points.empty() || !Reduce(t.points, px, py, hint)) continue;
            for (int32_t i = 0; i < 20; ++i) sx[i] += px[i], sy[i] += py[i];
            ++n;
        }
    if (n == 0) return false;
    for (int32_t i = 0; i < 20; ++i) {
        x[i] = static_cast<int32_t>(std::lround(sx[i] / n));
        y[i] = static_cast<int32_t>(std::lround(sy[i] / n));
    }
    y[0] = 0;   // P0 stays on the top line
    return true;
}

// The band set the engine builds from 20 points.
void Bands(const int32_t *x, const int32_t *y, bool turned, int32_t (*b)[22]) {
    for (int32_t i = 0; i <= 20; ++i) {
        const int32_t px = turned ? 99 - x[i % 20] : x[i % 20], py = turned ? 99 - y[i % 20] : y[i % 20];
        b[0][i] = px - 10, b[1][i] = px + 10, b[2][i] = py - 10, b[3][i] = py + 10;
    }
    for (int32_t r = 0; r < 4; ++r) b[r][21] = turned ? 100 : -1;
    for (int32_t i = 1; i <= 20; ++i) {
        b[4][i] = std::min(b[0][i - 1], b[0][i]) - 10;
        b[5][i] = std::max(b[1][i - 1], b[1][i]) + 10;
        b[6][i] = std::min(b[2][i - 1], b[2][i]) - 10;
        b[7][i] = std::max(b[3][i - 1], b[3][i]) + 10;
    }
    for (int32_t i : {0, 21}) {
        b[4][i] = b[6][i] = turned ? -2 : -1;
        b[5][i] = b[7][i] = turned ? 100 : 101;
    }
}

std::vector<int32_t> TraceX(AO_TRACE_CAPACITY), TraceY(AO_TRACE_CAPACITY), TurnX(AO_MAX_CANDIDATE_POINTS),
    TurnY(AO_MAX_CANDIDATE_POINTS);

// 1 upright band set, 2 turned, 3 both, 0 none: what the outline passes.
int32_t Passes(const std::vector<QXPoint> &pts, const int32_t (*up)[22], const int32_t (*down)[22]) {
    AOComponent comp{pts.data(), static_cast<int32_t>(pts.size())};
    int32_t m = 0;
    if (!AOMeasureOutline(&comp, 0, TurnX.data(), TurnY.data(), TraceX.data(), TraceY.data(), &m, nullptr)) return 0;
    return (AOMatchOutlineBands(TraceX.data(), TraceY.data(), m, up) ? 1 : 0) |
           (AOMatchOutlineBands(TraceX.data(), TraceY.data(), m, down) ? 2 : 0);
}

// Where the band walk of one outline stops: the start, the band reached
// and the point that left its segment band (verbose reports only).
void Explain(const std::vector<QXPoint> &pts, const int32_t (*b)[22]) {
    AOComponent comp{pts.data(), static_cast<int32_t>(pts.size())};
    int32_t m = 0;
    if (!AOMeasureOutline(&comp, 0, TurnX.data(), TurnY.data(), TraceX.data(), TraceY.data(), &m, nullptr)) {
        fprintf(stderr, "    skipped by the shape filter\n");
        return;
    }
    const int32_t *x = TraceX.data(), *y = TraceY.data();
    const int32_t cx = (b[0][0] + b[1][0]) >> 1, cy = (b[2][0] + b[3][0]) >> 1;
    int32_t start = 0, best = INT32_MAX;
    for (int32_t i = 0; i < m; i += 2) {
        const int32_t d = (x[i] - cx) * (x[i] - cx) + (y[i] - cy) * (y[i] - cy);
        if (d < best) best = d, start = i;
    }
    int32_t k = 0, band = 0;
    for (; k < m; ++k) {
        const int32_t i = (start + k) % m;
        if (band < 21 && b[0][band] < x[i] && x[i] < b[1][band] && b[2][band] < y[i] && y[i] < b[3][band]) ++band;
        else if (!(b[4][band] <= x[i] && x[i] <= b[5][band] && b[6][band] <= y[i] && y[i] <= b[7][band])) break;
    }
    const int32_t j = (start + k) % m;
    fprintf(stderr, "    start (%d, %d) d2 %d; band %d; %s (%d, %d)\n", x[start], y[start], best, band,
            k < m ? "left at" : "walk ended at", x[j], y[j]);
}

std::vector<QXPoint> HalfTurn(const std::vector<QXPoint> &pts) {
    std::vector<QXPoint> t(pts);
    for (QXPoint &p : t) p = QXPoint{-p.x, -p.y};
    return t;
}

// The template being built; AOTABLES_VERBOSE=name (or "all") reports its
// failing sizes.
std::string Current;
bool Verbose() {
    const char *v = getenv("AOTABLES_VERBOSE");
    return v != nullptr && (strcmp(v, "all") == 0 || Current == v);
}

// A template is kept when its glyph, from 28 to 120 ppem and turned by up
// to 2 degrees, passes its own band set upright and turned, never the other.
// fails, when given, lists the sizes and turns from 24 ppem that fail.
bool Verify(const Glyph &glyph, const int32_t *x, const int32_t *y, int32_t *firstPpem,
            std::string *fails = nullptr) {
    int32_t up[8][22], down[8][22];
    Bands(x, y, false, up);
    Bands(x, y, true, down);
    bool ok = true;
    *firstPpem = 0;
    if (Verbose())
        for (int32_t i = 0; i < 20; ++i) fprintf(stderr, "  P%d (%d, %d)\n", i, x[i], y[i]);
    for (int32_t ppem = 16; ppem <= 120; ppem += 4) {
        bool all = true;
        for (double a : {-2.0, 0.0, 2.0}) {
            const Traced t = glyph(ppem, a);
            if (t.points.empty() || Passes(t.points, up, down) != 1 || Passes(HalfTurn(t.points), up, down) != 2) {
                all = false;
                if (fails != nullptr && ppem >= 24) {
                    char buf[40];
                    snprintf(buf, sizeof buf, "%s%d ppem at %+.0f degrees", fails->empty() ? "" : ", ", ppem, a);
                    *fails += buf;
                }
                if (Verbose() && ppem >= 28)
                    fprintf(stderr, "  ppem %d angle %.0f: upright %d turned %d\n", ppem, a,
                            t.points.empty() ? -1 : Passes(t.points, up, down),
                            t.points.empty() ? -1 : Passes(HalfTurn(t.points), up, down));
                if (Verbose() && ppem >= 28 && !t.points.empty()) {
                    if (Passes(t.points, up, down) != 1) Explain(t.points, up);
                    if (Passes(HalfTurn(t.points), up, down) != 2) Explain(HalfTurn(t.points), down);
                }
            }
        }
        if (all && *firstPpem == 0) *firstPpem = ppem;
        if (!all && ppem >= 28) ok = false;
    }
    return ok;
}

// The glyph at the sizes and turns a template must pass, traced once.
struct SizeSample {
    int32_t ppem;
    double angle;
    std::vector<QXPoint> upright, turned;
};

std::vector<SizeSample> SamplesOf(const Glyph &glyph) {
    std::vector<SizeSample> out;
    for (int32_t ppem = 28; ppem <= 120; ppem += 4)
        for (double a : {-2.0, 0.0, 2.0}) {
            Traced t = glyph(ppem, a);
            if (t.points.empty()) continue;
            out.push_back(SizeSample{ppem, a, t.points, HalfTurn(t.points)});
        }
    return out;
}

// 20 points at equal arc length along the outline as the engine traces it
// (turned by 0, normalised into its box, traced pixel by pixel), started at
// the traced point nearest to hint.
bool EngineReduce(const std::vector<QXPoint> &pts, const int32_t *hint, int32_t *x, int32_t *y) {
    AOComponent comp{pts.data(), static_cast<int32_t>(pts.size())};
    int32_t m = 0;
    if (!AOMeasureOutline(&comp, 0, TurnX.data(), TurnY.data(), TraceX.data(), TraceY.data(), &m, nullptr) || m < 20)
        return false;
    std::vector<QXPoint> tr(static_cast<size_t>(m));
    for (size_t i = 0; i < tr.size(); ++i) tr[i] = QXPoint{TraceX[i], TraceY[i]};
    size_t start = 0;
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < tr.size(); ++i) {
        const int64_t dx = tr[i].x - hint[0], dy = tr[i].y - hint[1];
        if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, start = i;
    }
    const size_t n = tr.size();
    std::vector<double> cum(n + 1, 0.0);
    for (size_t k = 0; k < n; ++k) {
        const QXPoint a = tr[(start + k) % n], b = tr[(start + k + 1) % n];
        cum[k + 1] = cum[k] + std::hypot(b.x - a.x, b.y - a.y);
    }
    size_t seg = 0;
    for (int32_t p = 0; p < 20; ++p) {
        const double target = cum[n] * p / 20.0;
        while (seg + 1 < n && cum[seg + 1] < target) ++seg;
        const QXPoint a = tr[(start + seg) % n], b = tr[(start + seg + 1) % n];
        const double len = cum[seg + 1] - cum[seg], f = len > 0 ? (target - cum[seg]) / len : 0;
        x[p] = static_cast<int32_t>(std::lround(a.x + f * (b.x - a.x)));
        y[p] = static_cast<int32_t>(std::lround(a.y + f * (b.y - a.y)));
    }
    y[0] = 0;   // P0 stays on the top line
    return true;
}

// f(sample, u, t) for each sample: what its upright and its turned trace
// pass of the point list's band sets (Passes).
template <typename F>
void EachSample(const std::vector<SizeSample> &samples, const int32_t *x, const int32_t *y, F &&f) {
    int32_t up[8][22], down[8][22];
    Bands(x, y, false, up);
    Bands(x, y, true, down);
    for (const SizeSample &s : samples) f(s, Passes(s.upright, up, down), Passes(s.turned, up, down));
}

// How many samples a point list passes (upright set only upright, turned
// set only turned), and the first failure as text.
int32_t PassCount(const std::vector<SizeSample> &samples, const int32_t *x, const int32_t *y, std::string *first) {
    int32_t n = 0;
    EachSample(samples, x, y, [&](const SizeSample &s, int32_t u, int32_t t) {
        if (u == 1 && t == 2) {
            ++n;
            return;
        }
        if (first != nullptr && first->empty()) {
            AOComponent comp{s.upright.data(), static_cast<int32_t>(s.upright.size())};
            int32_t m = 0;
            const bool measured =
                AOMeasureOutline(&comp, 0, TurnX.data(), TurnY.data(), TraceX.data(), TraceY.data(), &m, nullptr) != 0;
            char buf[160];
            snprintf(buf, sizeof buf, "%d ppem at %+.0f degrees %s", s.ppem, s.angle,
                     !measured             ? "is too narrow for the shape filter"
                     : (u & 2) || (t & 1)  ? "also passes the other band set"
                     : u != 1 && t != 2    ? "fails both ways"
                     : u != 1              ? "fails upright"
                                           : "fails turned");
            *first = buf;
        }
    });
    return n;
}

// The engine's trace of one outline (turned by 0, normalised, traced).
struct EngineTrace {
    std::vector<int32_t> x, y;
};

EngineTrace TraceOf(const std::vector<QXPoint> &pts) {
    EngineTrace t;
    AOComponent comp{pts.data(), static_cast<int32_t>(pts.size())};
    int32_t m = 0;
    if (AOMeasureOutline(&comp, 0, TurnX.data(), TurnY.data(), TraceX.data(), TraceY.data(), &m, nullptr) && m > 0) {
        t.x.assign(TraceX.begin(), TraceX.begin() + m);
        t.y.assign(TraceY.begin(), TraceY.begin() + m);
    }
    return t;
}

// How far the band walk of the matcher gets along a trace: 21 when it
// matches, else the point band it was waiting for when it stopped.
int32_t Reach(const EngineTrace &t, const int32_t (*b)[22]) {
    const int32_t m = static_cast<int32_t>(t.x.size());
    if (m < 1) return 0;
    const int32_t cx = (b[0][0] + b[1][0]) >> 1, cy = (b[2][0] + b[3][0]) >> 1;
    int32_t start = -1, best = 0;
    for (int32_t i = 0; i < m; i += 2) {
        const int32_t d = (t.x[static_cast<size_t>(i)] - cx) * (t.x[static_cast<size_t>(i)] - cx) +
                          (t.y[static_cast<size_t>(i)] - cy) * (t.y[static_cast<size_t>(i)] - cy);
        if (start < 0 || d < best) start = i, best = d;
    }
    if (best >= 201) return 0;
    int32_t band = 0;
    for (int32_t k = 0; k < m; ++k) {
        const size_t i = static_cast<size_t>((start + k) % m);
        const int32_t x = t.x[i], y = t.y[i];
        if (band < 21 && b[0][band] < x && x < b[1][band] && b[2][band] < y && y < b[3][band]) ++band;
        else if (!(b[4][band] <= x && x <= b[5][band] && b[6][band] <= y && y <= b[7][band])) return band;
    }
    return band;
}

// A score that grows as more samples get further along their own band
// set; a sample that also passes the other set costs a great deal.
int64_t Score(const std::vector<EngineTrace> &up, const std::vector<EngineTrace> &down, const int32_t *x,
              const int32_t *y) {
    int32_t bu[8][22], bd[8][22];
    Bands(x, y, false, bu);
    Bands(x, y, true, bd);
    int64_t score = 0;
    for (size_t i = 0; i < up.size(); ++i) {
        const int32_t a = Reach(up[i], bu), b = Reach(down[i], bd);
        score += a + b + (a == 21 ? 50 : 0) + (b == 21 ? 50 : 0);
        if (Reach(up[i], bd) == 21 || Reach(down[i], bu) == 21) score -= 1000;
    }
    return score;
}

// A point list as the templates need it: in the 0..99 box, P0 on the top
// line and left of every other point there.
bool ValidPoints(const int32_t *x, const int32_t *y) {
    for (int32_t i = 0; i < 20; ++i) {
        if (x[i] < 0 || x[i] > 99 || y[i] < 0 || y[i] > 99) return false;
        if (i > 0 && y[i] == 0 && x[i] < x[0]) return false;
    }
    return y[0] == 0;
}

// Greedy moves of single points by up to 4 in x or y while the score
// grows; P0 stays on the top line and left of every other point there.
void Refine(const std::vector<SizeSample> &samples, int32_t *x, int32_t *y) {
    std::vector<EngineTrace> up, down;
    for (const SizeSample &s : samples) up.push_back(TraceOf(s.upright)), down.push_back(TraceOf(s.turned));
    int64_t best = Score(up, down, x, y);
    for (int32_t round = 0; round < 30; ++round) {
        bool moved = false;
        for (int32_t i = 0; i < 20; ++i)
            for (int32_t axis = 0; axis < 2; ++axis) {
                if (i == 0 && axis == 1) continue;
                int32_t *v = axis == 0 ? &x[i] : &y[i];
                const int32_t keep = *v;
                int32_t bestV = keep;
                for (int32_t d : {-8, -6, -4, -3, -2, -1, 1, 2, 3, 4, 6, 8}) {
                    *v = keep + d;
                    if (!ValidPoints(x, y)) continue;
                    const int64_t sc = Score(up, down, x, y);
                    if (sc > best) best = sc, bestV = *v;
                }
                *v = bestV;
                moved = moved || bestV != keep;
            }
        if (!moved) break;
    }
}

// The search state of one point list: how many samples pass fully (both
// ways, neither through the other band set), how many pass the other band
// set, and how far the walks get in all.
struct BandFit {
    int32_t full = 0, cross = 0, reach = 0;
    int64_t Key() const { return int64_t{full} * 10000 - int64_t{cross} * 100000 + reach; }
};

BandFit FitOf(const std::vector<EngineTrace> &up, const std::vector<EngineTrace> &down, const int32_t *x,
              const int32_t *y) {
    int32_t bu[8][22], bd[8][22];
    Bands(x, y, false, bu);
    Bands(x, y, true, bd);
    BandFit f;
    for (size_t i = 0; i < up.size(); ++i) {
        const int32_t a = Reach(up[i], bu), b = Reach(down[i], bd);
        const bool crossed = Reach(up[i], bd) == 21 || Reach(down[i], bu) == 21;
        f.reach += a + b;
        f.cross += crossed ? 1 : 0;
        f.full += a == 21 && b == 21 && !crossed ? 1 : 0;
    }
    return f;
}

// Where an outline lies in the 0..99 box: for each cell the squared
// distance to the nearest traced point and that point's index.
struct OutlineMap {
    int32_t d2[100][100], idx[100][100];
    int32_t n = 0;
    explicit OutlineMap(const EngineTrace &t) {
        n = static_cast<int32_t>(t.x.size());
        for (int32_t cy = 0; cy < 100; ++cy)
            for (int32_t cx = 0; cx < 100; ++cx) {
                d2[cy][cx] = INT32_MAX, idx[cy][cx] = 0;
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t dx = t.x[static_cast<size_t>(k)] - cx, dy = t.y[static_cast<size_t>(k)] - cy;
                    if (dx * dx + dy * dy < d2[cy][cx]) d2[cy][cx] = dx * dx + dy * dy, idx[cy][cx] = k;
                }
            }
    }
};

// A point list that still is the outline reduced to 20 points: every point
// within 15 of the outline (one and a half point bands), the points in its
// order (one turn round it, back-steps of at most 4 traced points),
// neighbours no further apart than 45 (the given NUM_2_ARIAL row's longest
// step is 43.8), P0 on the top line and left of every other point there.
bool Faithful(const int32_t *x, const int32_t *y, const OutlineMap &map) {
    if (!ValidPoints(x, y) || map.n < 20) return false;
    int64_t turn = 0;
    for (int32_t i = 0; i < 20; ++i) {
        const int32_t j = (i + 1) % 20, dx = x[j] - x[i], dy = y[j] - y[i];
        if (dx * dx + dy * dy > 45 * 45 || map.d2[y[i]][x[i]] > 15 * 15) return false;
        int32_t step = (map.idx[y[j]][x[j]] - map.idx[y[i]][x[i]] + map.n) % map.n;
        if (step > map.n - 5) step -= map.n;
        turn += step;
    }
    return turn == map.n;
}

// Hill climbing while the fit grows: single points slid along the outline
// ref (to any of its points within 40), stepped by up to 12 in x or y, and
// neighbouring pairs moved together by up to 4 each way.
BandFit Climb(const std::vector<EngineTrace> &up, const std::vector<EngineTrace> &down, const EngineTrace &ref,
              const OutlineMap &map, int32_t *x, int32_t *y) {
    BandFit best = FitOf(up, down, x, y);
    for (bool moved = true; moved && best.full < static_cast<int32_t>(up.size());) {
        moved = false;
        for (int32_t i = 0; i < 20; ++i) {
            const int32_t kx = x[i], ky = y[i];
            int32_t bx = kx, by = ky;
            for (size_t r = 0; r < ref.x.size(); r += 2) {
                x[i] = ref.x[r], y[i] = ref.y[r];
                const int32_t dx = x[i] - kx, dy = y[i] - ky;
                if (dx * dx + dy * dy > 1600 || (dx == 0 && dy == 0) || !Faithful(x, y, map)) continue;
                const BandFit f = FitOf(up, down, x, y);
                if (f.Key() > best.Key()) best = f, bx = x[i], by = y[i];
            }
            x[i] = bx, y[i] = by;
            moved = moved || bx != kx || by != ky;
        }
        for (int32_t i = 0; i < 20; ++i)
            for (int32_t axis = 0; axis < 2; ++axis) {
                int32_t *v = axis == 0 ? &x[i] : &y[i];
                const int32_t keep = *v;
                int32_t bestV = keep;
                for (int32_t d = -12; d <= 12; ++d) {
                    *v = keep + d;
                    if (d == 0 || !Faithful(x, y, map)) continue;
                    const BandFit f = FitOf(up, down, x, y);
                    if (f.Key() > best.Key()) best = f, bestV = *v;
                }
                *v = bestV;
                moved = moved || bestV != keep;
            }
        for (int32_t i = 0; i < 20; ++i) {
            const int32_t j = (i + 1) % 20;
            const int32_t kx[2] = {x[i], x[j]}, ky[2] = {y[i], y[j]};
            int32_t bx = 0, by = 0;
            for (int32_t dy = -4; dy <= 4; ++dy)
                for (int32_t dx = -4; dx <= 4; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    x[i] = kx[0] + dx, x[j] = kx[1] + dx, y[i] = ky[0] + dy, y[j] = ky[1] + dy;
                    if (!Faithful(x, y, map)) continue;
                    const BandFit f = FitOf(up, down, x, y);
                    if (f.Key() > best.Key()) best = f, bx = dx, by = dy;
                }
            x[i] = kx[0] + bx, x[j] = kx[1] + bx, y[i] = ky[0] + by, y[j] = ky[1] + by;
            moved = moved || bx != 0 || by != 0;
        }
    }
    return best;
}

// Iterated climbing: from the best list so far, two points kicked by up to
// 6 each way, climbed again, kept when no worse. A fixed-seed generator
// keeps the tables the same on every run.
bool DeepSearch(const std::vector<SizeSample> &samples, int32_t *x, int32_t *y, int32_t rounds) {
    std::vector<EngineTrace> up, down;
    for (const SizeSample &s : samples) up.push_back(TraceOf(s.upright)), down.push_back(TraceOf(s.turned));
    const int32_t total = static_cast<int32_t>(samples.size());
    // The outline points slide along: the engine's trace of the largest sample.
    size_t largest = 0;
    for (size_t i = 0; i < up.size(); ++i)
        if (samples[i].ppem > samples[largest].ppem ||
            (samples[i].ppem == samples[largest].ppem && samples[i].angle == 0))
            largest = i;
    const EngineTrace &ref = up[largest];
    const auto map = std::make_unique<OutlineMap>(ref);
    if (!Faithful(x, y, *map)) {
        // Onto the outline first: each point to its nearest traced point.
        for (int32_t i = 0; i < 20; ++i) {
            const size_t k = static_cast<size_t>(map->idx[y[i]][x[i]]);
            x[i] = ref.x[k], y[i] = i == 0 ? 0 : ref.y[k];
        }
        if (!Faithful(x, y, *map)) return false;
    }
    BandFit best = Climb(up, down, ref, *map, x, y);
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed](uint32_t range) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int32_t>((seed >> 33) % range);
    };
    for (int32_t round = 0; round < rounds && best.full < total; ++round) {
        int32_t cx[20], cy[20];
        memcpy(cx, x, sizeof cx);
        memcpy(cy, y, sizeof cy);
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t i = next(20);
            for (int32_t tries = 0; tries < 8; ++tries) {
                const int32_t ox = cx[i], oy = cy[i];
                cx[i] += next(13) - 6;
                if (i != 0) cy[i] += next(13) - 6;
                if (Faithful(cx, cy, *map)) break;
                cx[i] = ox, cy[i] = oy;
            }
        }
        const BandFit f = Climb(up, down, ref, *map, cx, cy);
        if (f.Key() >= best.Key()) {
            best = f;
            memcpy(x, cx, sizeof cx);
            memcpy(y, cy, sizeof cy);
        }
        if (Verbose())
            fprintf(stderr, "  round %d: %d of %d pass, %d cross, reach %d\n", round, best.full, total, best.cross,
                    best.reach);
    }
    return best.full == total && best.cross == 0 && Faithful(x, y, *map);
}

// The height of an outline as the engine measures a candidate on a line
// that is not turned: its box across the line, in pixels.
int32_t HeightOf(const std::vector<QXPoint> &pts) {
    if (pts.empty()) return 0;
    int32_t top = pts[0].y, bottom = top;
    for (const QXPoint &p : pts) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    return bottom - top;
}

// The smallest size from which a point list passes every sample (0 when
// it fails at 120 ppem), provided it never passes the other band set at
// any size: below that size it then matches its glyph neither way and
// gives no vote. -1 when some sample passes the other set. *silent lists
// the samples it does not pass; *minHeight is one more than the tallest
// of them, the height from which the engine may use the template.
int32_t PassesFrom(const std::vector<SizeSample> &samples, const int32_t *x, const int32_t *y, std::string *silent,
                   int32_t *minHeight) {
    int32_t from = 0;
    bool cross = false;
    *minHeight = 0;
    EachSample(samples, x, y, [&](const SizeSample &s, int32_t u, int32_t t) {
        cross = cross || (u & 2) || (t & 1);
        if (u == 1 && t == 2) return;
        from = std::max(from, s.ppem + 4);
        *minHeight = std::max(*minHeight, HeightOf(s.upright) + 1);
        char buf[48];
        snprintf(buf, sizeof buf, "%s%d ppem at %+.0f degrees", silent->empty() ? "" : ", ", s.ppem, s.angle);
        *silent += buf;
    });
    if (cross) return -1;
    return from == 0 ? samples.empty() ? 0 : samples.front().ppem : from > 120 ? 0 : from;
}

// The largest smallest size a template may pass from when no point list
// passes every sample.
constexpr int32_t kLatestFirstPpem = 32;

// Point lists tried in turn for a template, the first that passes every
// sample kept: the 200-ppem outline, the mean over the sizes it must pass
// (as before), the mean of the engine's own traces over all samples and over
// the small sizes, and each sample's own trace; then the best eight with
// single points moved, and last the best two of those searched further
// along the outline. Sizes and turns the engine's shape filter skips
// (one side below a third of the other) never reach the templates: the
// search leaves them out, and *skipped lists them. *minHeight is the
// height in pixels from which the kept list passes every sample (0: at
// every size).
bool SearchTemplate(const Glyph &glyph, const int32_t *x200, const int32_t *y200, int32_t *x, int32_t *y,
                    std::string *how, std::string *why, std::string *skipped, int32_t *minHeight) {
    *minHeight = 0;
    std::vector<SizeSample> samples;
    int32_t nSkipped = 0, all = 0;
    for (SizeSample &sm : SamplesOf(glyph)) {
        ++all;
        if (!TraceOf(sm.upright).x.empty() && !TraceOf(sm.turned).x.empty()) {
            samples.push_back(std::move(sm));
            continue;
        }
        char buf[48];
        snprintf(buf, sizeof buf, "%s%d ppem at %+.0f degrees", nSkipped ? ", " : "", sm.ppem, sm.angle);
        *skipped += buf;
        ++nSkipped;
    }
    if (nSkipped > 0)
        *skipped = std::to_string(nSkipped) + " of " + std::to_string(all) + " sizes and turns skipped by the shape filter: " + *skipped;
    if (samples.empty()) {
        *why = "no glyph";
        return false;
    }
    const int32_t total = static_cast<int32_t>(samples.size());
    struct Cand {
        std::string how;
        int32_t x[20], y[20];
    };
    std::vector<Cand> cands;
    Cand c;
    c.how = "";
    memcpy(c.x, x200, sizeof c.x);
    memcpy(c.y, y200, sizeof c.y);
    cands.push_back(c);
    if (MeanReduce(glyph, x200, y200, c.x, c.y)) {
        c.how = "mean of the sizes it must pass";
        cands.push_back(c);
    }
    const int32_t hint[2] = {x200[0], y200[0]};
    std::vector<Cand> own;
    for (const SizeSample &s : samples) {
        Cand e;
        char buf[96];
        snprintf(buf, sizeof buf, "the engine's trace at %d ppem, %+.0f degrees", s.ppem, s.angle);
        e.how = buf;
        if (EngineReduce(s.upright, hint, e.x, e.y)) own.push_back(e);
    }
    for (int32_t limit : {120, 60}) {
        double sx[20] = {}, sy[20] = {};
        int32_t n = 0;
        for (size_t i = 0; i < own.size(); ++i) {
            if (samples[i].ppem > limit) continue;
            for (int32_t j = 0; j < 20; ++j) sx[j] += own[i].x[j], sy[j] += own[i].y[j];
            ++n;
        }
        if (n == 0) continue;
        for (int32_t j = 0; j < 20; ++j) {
            c.x[j] = static_cast<int32_t>(std::lround(sx[j] / n));
            c.y[j] = static_cast<int32_t>(std::lround(sy[j] / n));
        }
        c.y[0] = 0;
        c.how = "mean of the engine's traces from 28 to " + std::to_string(limit) + " ppem";
        cands.push_back(c);
    }
    for (const Cand &e : own) cands.push_back(e);
    std::vector<std::pair<int32_t, size_t>> ranked;
    for (size_t i = 0; i < cands.size(); ++i) {
        if (!ValidPoints(cands[i].x, cands[i].y)) continue;
        const int32_t n = PassCount(samples, cands[i].x, cands[i].y, nullptr);
        if (n == total) {
            memcpy(x, cands[i].x, sizeof cands[i].x);
            memcpy(y, cands[i].y, sizeof cands[i].y);
            *how = cands[i].how;
            return true;
        }
        ranked.emplace_back(-n, i);
    }
    // None passes everything: move the points of the four best ones.
    std::stable_sort(ranked.begin(), ranked.end());
    int32_t bestPass = -1;
    std::string bestWhy;
    std::vector<std::pair<int32_t, Cand>> moved;
    for (size_t r = 0; r < ranked.size() && r < 8; ++r) {
        Cand k = cands[ranked[r].second];
        Refine(samples, k.x, k.y);
        std::string first;
        const int32_t n = PassCount(samples, k.x, k.y, &first);
        moved.emplace_back(n, k);
        if (n == total) {
            memcpy(x, k.x, sizeof k.x);
            memcpy(y, k.y, sizeof k.y);
            *how = (k.how.empty() ? std::string("the 200-ppem outline") : k.how) + ", points moved to pass every size";
            return true;
        }
        if (n > bestPass) bestPass = n, bestWhy = first;
        if (Verbose()) {
            int32_t bu[8][22], bd[8][22];
            Bands(k.x, k.y, false, bu);
            Bands(k.x, k.y, true, bd);
            for (int32_t i = 0; i < 20; ++i) fprintf(stderr, "  P%d (%d, %d)\n", i, k.x[i], k.y[i]);
            for (const SizeSample &sm : samples)
                if (Passes(sm.upright, bu, bd) != 1 || Passes(sm.turned, bu, bd) != 2) {
                    fprintf(stderr, "  %d ppem %+.0f degrees\n", sm.ppem, sm.angle);
                    Explain(sm.upright, bu);
                    Explain(sm.turned, bd);
                }
        }
    }
    // Still none: search further from the best two of the moved lists.
    std::stable_sort(moved.begin(), moved.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<Cand> searched;
    for (size_t r = 0; r < moved.size() && r < 2; ++r) {
        Cand k = moved[r].second;
        const bool found = DeepSearch(samples, k.x, k.y, 30);
        std::string first;
        const int32_t n = PassCount(samples, k.x, k.y, &first);
        if (found && n == total) {
            memcpy(x, k.x, sizeof k.x);
            memcpy(y, k.y, sizeof k.y);
            *how = (k.how.empty() ? std::string("the 200-ppem outline") : k.how) +
                   ", points searched further to pass every size";
            return true;
        }
        if (n > bestPass) bestPass = n, bestWhy = first;
        searched.push_back(k);
    }
    *why = "of " + std::to_string(cands.size()) +
           " point lists, the best with points moved and searched along the outline passes " +
           std::to_string(bestPass) + " of " + std::to_string(total) + " sizes and turns; first failure: " + bestWhy;
    // None passes every size: of the moved and the searched lists, the one
    // that passes every size from the smallest size, if that is
    // kLatestFirstPpem or less and it never passes the other band set
    // (below it, it gives no vote).
    for (const auto &m : moved) searched.push_back(m.second);
    int32_t bestFrom = 0;
    std::string bestSilent;
    for (const Cand &k : searched) {
        std::string silent;
        int32_t height = 0;
        const int32_t from = PassesFrom(samples, k.x, k.y, &silent, &height);
        if (from <= 0 || from > kLatestFirstPpem || (bestFrom > 0 && from >= bestFrom)) continue;
        bestFrom = from, bestSilent = silent, *minHeight = height;
        memcpy(x, k.x, sizeof k.x);
        memcpy(y, k.y, sizeof k.y);
        *how = (k.how.empty() ? std::string("the 200-ppem outline") : k.how) + ", points moved; passes from " +
               std::to_string(from) + " ppem, matches neither band set at " + silent + ", used from " +
               std::to_string(height) + " pixels high (" + *why + ")";
    }
    return bestFrom > 0;
}

void WriteTemplates(const std::string &dir) {
    Face sans(kLiberationSans), serif(kLiberationSerif);
    if (!sans.face || !serif.face) return;
    std::vector<TemplateRow> rows(AO_TEMPLATE_COUNT);
    int32_t kept = 0;
    std::string notes;
    for (int32_t k = 0; k < AO_TEMPLATE_COUNT; ++k) {
        TemplateRow &r = rows[static_cast<size_t>(k)];
        r.name = kTemplateNames[k];
        const std::string name = r.name;
        Current = name;
        const uint32_t code = static_cast<uint8_t>(name[4]);
        const bool micr = name.find("MICR") != std::string::npos;
        const micrdigits::Digit *digit = micr ? micrdigits::Find(static_cast<char>(code)) : nullptr;
        if (micr && digit == nullptr) continue;
        const Glyph glyph = micr ? MicrGlyph(*digit)
                                 : FontGlyph(name.find("TIMESNEWROMAN") != std::string::npos ? serif.face : sans.face,
                                             code);
        int32_t firstPpem = 0;
        if (name == "NUM_2_ARIAL" || name == "NUM_1_MICR") {
            // Given rows, kept as they stand. Liberation Sans "2" meets its
            // foot further left than the given row (x 21 of 99 against about
            // 37), 4 units inside the lowest x (17) the bands from P5 to P7
            // allow; at 24 to 32 ppem a unit is an eighth of a pixel, and the
            // foot's top row (2.1 pixels high at 28 ppem, its upper row 9 %
            // covered) puts the traced corner at 16 at some pixel phases,
            // hinted or not.
            memcpy(r.x, name == "NUM_2_ARIAL" ? kNum2ArialX : kNum1MicrX, sizeof r.x);
            memcpy(r.y, name == "NUM_2_ARIAL" ? kNum2ArialY : kNum1MicrY, sizeof r.y);
            r.present = true;
            std::string fails;
            const bool ok = Verify(glyph, r.x, r.y, &firstPpem, &fails);
            int32_t ox[20], oy[20];
            if (Verbose() && Reduce(glyph(200, 0).points, ox, oy))
                for (int32_t i = 0; i < 20; ++i)
                    fprintf(stderr, "  %s P%d given (%d, %d) glyph (%d, %d)\n", r.name, i, r.x[i], r.y[i], ox[i],
                            oy[i]);
            notes += " * " + name + " (given row): " + (micr ? "the drawn digit" : "Liberation Sans") +
                     (firstPpem > 0 ? " passes from " + std::to_string(firstPpem) + " ppem" : " never passes") +
                     (ok ? "" : ", not at every size from 28 to 120 ppem") +
                     (fails.empty() ? "" : " (fails at " + fails + ")") + "\n";
            ++kept;
            continue;
        }
        const Traced t = glyph(200, 0);
        int32_t x[20], y[20];
        if (t.points.empty() || !Reduce(t.points, x, y)) continue;
        std::string how, why, skipped;
        int32_t sx[20], sy[20];
        if (!SearchTemplate(glyph, x, y, sx, sy, &how, &why, &skipped, &r.minHeight)) {
            notes += " * " + name + ": left closed (" + why + (skipped.empty() ? "" : "; " + skipped) + ")\n";
            continue;
        }
        if (!how.empty() || micr || !skipped.empty())
            notes += " * " + name + ": " + (how.empty() ? micr ? "drawn on the E-13B grid" : "the 200-ppem outline" : how) +
                     (skipped.empty() ? "" : " (" + skipped + ")") + "\n";
        memcpy(x, sx, sizeof x);
        memcpy(y, sy, sizeof y);
        memcpy(r.x, x, sizeof x);
        memcpy(r.y, y, sizeof y);
        r.present = true;
        ++kept;
    }
    FILE *f = fopen((dir + "/AOContourTemplates.inc").c_str(), "w");
    if (!f) return;
    int major = 0, minor = 0, patch = 0;
    FT_Library_Version(Ft, &major, &minor, &patch);
    fprintf(f,
            "/*\n * AOContourTemplates.inc - 20-point outlines of the Latin and MICR templates, in\n"
            " * template order: {present, x[20], y[20], smallest height}. Generated by tools/aotables;\n"
            " * do not edit.\n"
            " * Fonts: Liberation Sans and Liberation Serif (fonts-liberation %s), 200 ppem,\n"
            " * FreeType %d.%d.%d; magnetic-ink digits drawn on the E-13B grid\n"
            " * (tools/aotables/MicrDigits.h). Each generated outline passes its glyph from 28 to\n"
            " * 120 ppem, turned by up to 2 degrees, in its own band set only, upright and\n"
            " * turned, at every size and turn the engine's shape filter lets through; a row\n"
            " * that passes only from a larger size carries the height in pixels from which\n"
            " * it passes, and the engine tries it on taller candidates only (0: any height).\n"
            " * %d of %d templates carry an outline.\n%s */\n",
            Version("fonts-liberation").c_str(), major, minor, patch, kept, AO_TEMPLATE_COUNT, notes.c_str());
    for (const TemplateRow &r : rows) {
        fprintf(f, "{%d, {", r.present ? 1 : 0);
        for (int i = 0; i < 20; ++i) fprintf(f, "%s%d", i ? ", " : "", r.x[i]);
        fprintf(f, "}, {");
        for (int i = 0; i < 20; ++i) fprintf(f, "%s%d", i ? ", " : "", r.y[i]);
        fprintf(f, "}, %d},  // %s\n", r.minHeight, r.name);
    }
    fclose(f);
    fprintf(stderr, "templates: %d of %d\n", kept, AO_TEMPLATE_COUNT);
}

/* ---- Signature sets ------------------------------------------------------------------------ */

struct SetPlan {
    std::vector<const Font *> fonts;
    const char *groups[8];          // characters of each hole group (UTF-8), null past the last
    uint32_t l1[2];
    double proj[2];
    int32_t aspect[2];
    int32_t local[2];
};

const SetPlan kSets[AO_SET_COUNT] = {
    {{&kUming, &kWqyZenhei, &kNotoSC, &kCwKai},
     {"丁丂万上不乚也亅了亠人亻作來兀入冂冖出分力勹匕北匚区千土在士大子存學宀寸己市幺广成扌方月本村永爿生疋礻禾立竹艮行讠记证辶阝页",
      "书交來兑共又口号夕女尸年戶报百石碼证页點", "中來单及受名日月有用电白的艮身門页", "助省県", "用田电男益覀", "要", "銀",
      "期"},
     {215, 4664}, {5707, 3573515}, {931, 40076}, {216, 10000000}},
    {{&kIpaGothic, &kNotoJP, &kNotoSerifJP},
     {"いうかくこさしたってとにへもらりれをアィクサストピモュン人ｶﾄﾅﾉﾌ", "すなのはまもゃよるれュ", "あ"},
     {143, 2913}, {2044, 1351269}, {699, 35999}, {59, 10000000}},
    {{&kNanumGothic, &kNotoKR, &kNotoSerifKR},
     {"ㄱㄷㄹㅂㅅㅆㅈㅋㅌㅐㅛ거겨구국그나니다도되디라로리물버보켜타토", "ㅂㅇ겨률뮬버벼보어켜턔호", "며벼여"},
     {231, 2424}, {6534, 1092370}, {1461, 33210}, {311, 50554}},
    {{&kLiberationSans, &kLiberationSerif, &kDejaVuSans},
     {"CEFGJKLMNTUVWcfhjkmnrtuvwyz", "ADPRabdeg", "Bg"},
     {126, 2156}, {2486, 716103}, {2047, 20783}, {155, 62223}},
    {{&kLiberationSans, &kLiberationSerif, &kDejaVuSans}, {"235", "4"}, {547, 1838}, {42103, 726992}, {2946, 11153},
     {1859, 10000000}},
};

std::vector<uint32_t> Decode(const char *s);
double PtPixels(double pt, double dpi);

std::vector<uint32_t> Decode(const char *s) {
    std::vector<uint32_t> out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p;) {
        uint32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        ++p;
        for (int i = 0; i < extra && *p; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        out.push_back(c);
    }
    return out;
}

double PtPixels(double pt, double dpi) { return pt * dpi / 72.0; }

// Direction of p from the centroid in degrees from straight down (upward 0)
// or straight up (1), as the matcher measures it.
bool Direction(const QXPoint &p, double cx, double cy, uint8_t upward, double *a) {
    const double dx = p.x - cx, dy = p.y - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (!(r > 0)) return false;
    double v = (upward == 0 ? dy : -dy) / r;
    v = v < -1 ? -1 : v > 1 ? 1 : v;
    double angle = std::acos(v) * 180.0 / M_PI;
    if (upward == 0 ? p.x > cx : p.x < cx) angle = 360.0 - angle;
    *a = angle;
    return true;
}

// Width-to-height ratio x 10000 of the contour turned so that the point at
// pos lies straight below the centre, as the aspect test measures it.
double Aspect(const std::vector<QXPoint> &pts, double cx, double cy, int32_t pos) {
    KTScope scope(kSlot, KT_OWN_KEY());
    const QXPoint &p = pts[static_cast<size_t>(pos)];
    const double dx = p.x - cx, dy = p.y - cy, r = std::sqrt(dx * dx + dy * dy);
    if (r == 0) return -1;
    double v = dy / r;
    v = v < -1 ? -1 : v > 1 ? 1 : v;
    double a = std::acos(v) * 180.0 / M_PI;
    if (dx > 0) a = 360.0 - a;
    double *rotated = nullptr;
    if (KTRotatePoints(kSlot, pts.data(), static_cast<int32_t>(pts.size()), -a, &rotated, scope.key()) != KT_SUCCESS)
        return -1;
    double minY, maxY, minX, maxX;
    if (KTPointsBoundsF64(rotated, static_cast<int32_t>(pts.size()), &minY, &maxY, &minX, &maxX) != KT_SUCCESS)
        return -1;
    const double W = maxX - minX, H = maxY - minY;
    return W < 2 || H < 2 ? -1 : 10000.0 * W / H;
}

struct Sample {
    Traced t;
    double degrees;
};

// The template of one upright sample with its reference point straight
// below (upward 0) or above (1) the centroid; false when there is none.
bool BuildRecord(const std::vector<QXPoint> &pts, uint8_t upward, AOSignatureTemplate *rec) {
    const int32_t n = static_cast<int32_t>(pts.size());
    if (n < 32) return false;
    KTScope scope(kSlot, KT_OWN_KEY());
    AOSignatureWork w;
    AOSignatureWorkInit(&w, scope.key());
    AOSignatureTemplate tmp{};
    if (AOComputeSignature(pts.data(), n, &w, &tmp) != KT_SUCCESS) return false;
    const double cx = w.centroid.x, cy = w.centroid.y;
    int32_t ref = -1;
    double best = 1e9;
    for (int32_t i = 0; i < n; ++i) {
        double a = 0;
        if (!Direction(pts[static_cast<size_t>(i)], cx, cy, upward, &a)) continue;
        const double off = std::min(a, 360.0 - a);
        const double dist = std::fabs(pts[static_cast<size_t>(i)].y - cy);
        // Straight below (above); of equal directions the outermost.
        const double score = off * 1000.0 - dist;
        if (off < 3.0 && score < best) best = score, ref = i;
    }
    if (ref < 0) return false;
    std::vector<QXPoint> rot(pts.begin() + ref, pts.end());
    rot.insert(rot.end(), pts.begin(), pts.begin() + ref);
    if (AOComputeSignature(rot.data(), n, &w, rec) != KT_SUCCESS) return false;
    int32_t peak = 0;
    for (uint8_t v : rec->abySignature) peak = std::max<int32_t>(peak, v);
    if (peak != 128 || rec->anFourier[0] != 10000) return false;
    rec->dFourierNormSq = 0;
    for (int32_t v : rec->anFourier) rec->dFourierNormSq += double(v) * v;
    rec->byUpward = upward;
    KTVector profile, work;
    AOInitVector(&profile, nullptr, 0, 0, scope.key(), 1);
    AOInitVector(&work, nullptr, 0, 0, scope.key(), 1);
    KTCentroid c = w.centroid;
    const double range = 4 * M_PI;
    if (AOPolarAngleProfile(rot.data(), n, &c, &profile, 0, static_cast<int8_t>(upward), 0) != KT_SUCCESS ||
        AORebaseProfile(&profile, 0, &work) != KT_SUCCESS ||
        AOQuantizeProfile(rec->acLocalCode, 64, &range, 127, &range, 127, &work) != KT_SUCCESS)
        return false;
    return true;
}

// What one variant needs of a template: L1 and projection distances, the
// matched direction, the local-code limit and the aspect at the match.
struct Fit {
    bool valid = false, hit = false;
    uint32_t l1 = 0;
    double proj = 0;
    int32_t local = 0;
    double aspect = -1;
};

Fit Measure(const AOSignatureTemplate &t, const Sample &s) {
    Fit f;
    const std::vector<QXPoint> &pts = s.t.points;
    const int32_t n = static_cast<int32_t>(pts.size());
    if (n < 32) return f;
    KTScope scope(kSlot, KT_OWN_KEY());
    AOSignatureWork w;
    AOSignatureWorkInit(&w, scope.key());
    AOSignatureTemplate c{};
    if (AOComputeSignature(pts.data(), n, &w, &c) != KT_SUCCESS) return f;
    f.valid = true;
    int64_t cc = 0;
    double dot = 0;
    for (int32_t k = 0; k < 16; ++k) {
        f.l1 += static_cast<uint32_t>(std::abs(c.anFourier[k] - t.anFourier[k]));
        cc += int64_t{c.anFourier[k]} * c.anFourier[k];
        dot += double(c.anFourier[k]) * t.anFourier[k];
    }
    f.proj = cc > 0 ? t.dFourierNormSq - dot * dot / double(cc) : 1e11;
    const int32_t shift = AOBestCyclicShift(&t, &c);
    int32_t p = static_cast<int32_t>(int64_t{n} * shift / 128);
    p = AORefineContourPosition(&w.distances, &t, p);
    if (p < 0 || p >= n) return f;
    double a = 0;
    if (!Direction(pts[static_cast<size_t>(p)], w.centroid.x, w.centroid.y, t.byUpward, &a)) return f;
    double off = std::fabs(a - (s.degrees < 0 ? 360 + s.degrees : s.degrees));
    off = std::min(off, 360 - off);
    f.hit = off <= 10;
    if (!f.hit) return f;
    // The smallest local limit the test passes with.
    AOSignatureTemplate probe = t;
    int32_t lo = 1, hi = 10000000;
    probe.nLocalLimit = hi;
    KTCentroid cent = w.centroid;
    if (AOCheckLocalCode(pts.data(), n, &cent, p, &probe) == 0) {
        f.local = hi;
    } else {
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            probe.nLocalLimit = mid;
            cent = w.centroid;
            if (AOCheckLocalCode(pts.data(), n, &cent, p, &probe)) hi = mid;
            else lo = mid + 1;
        }
        f.local = lo;
    }
    f.aspect = Aspect(pts, w.centroid.x, w.centroid.y, p);
    return f;
}

// The angle the matcher votes for when it accepts the outline against t
// (every gate and shape test), or -1 when it does not accept it.
int32_t MatchVote(const AOSignatureTemplate &t, const std::vector<QXPoint> &pts) {
    const int32_t n = static_cast<int32_t>(pts.size());
    if (n < 32) return -1;
    KTScope scope(kSlot, KT_OWN_KEY());
    AOSignatureWork w;
    AOSignatureWorkInit(&w, scope.key());
    AOSignatureTemplate c{};
    if (AOComputeSignature(pts.data(), n, &w, &c) != KT_SUCCESS) return -1;
    uint32_t l1 = 0;
    int64_t cc = 0;
    double dot = 0;
    for (int32_t k = 0; k < 16; ++k) {
        l1 += static_cast<uint32_t>(std::abs(c.anFourier[k] - t.anFourier[k]));
        cc += int64_t{c.anFourier[k]} * c.anFourier[k];
        dot += double(c.anFourier[k]) * t.anFourier[k];
    }
    if (cc <= 0 || l1 >= t.nL1Limit || !(t.dProjLimit > t.dFourierNormSq - dot * dot / double(cc))) return -1;
    const int32_t shift = AOBestCyclicShift(&t, &c);
    int32_t p = static_cast<int32_t>(int64_t{n} * shift / 128);
    p = AORefineContourPosition(&w.distances, &t, p);
    if (p < 0 || p >= n) return -1;
    double a = 0;
    if (!Direction(pts[static_cast<size_t>(p)], w.centroid.x, w.centroid.y, t.byUpward, &a)) return -1;
    KTCentroid cent = w.centroid;
    if (AOCheckLocalCode(pts.data(), n, &cent, p, &t) == 0) return -1;
    double centre[2] = {w.centroid.x, w.centroid.y};
    if (AOCheckAspect(pts.data(), n, centre, p, &t) == 0) return -1;
    return static_cast<int32_t>(a + 0.5) % 360;
}

// Outlines of shapes without an orientation: bars, blobs and frames, traced
// like a page. Group h gets the shapes with h holes.
std::vector<std::vector<QXPoint>> ForeignShapes(int32_t holes) {
    std::vector<std::vector<QXPoint>> out;
    auto trace = [&](int w, int h, auto inside) {
        const int W = w + 8, H = h + 8, bpl = (W + 7) / 8;
        std::vector<uint8_t> bits(static_cast<size_t>(bpl) * H, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inside(x, y)) bits[static_cast<size_t>(y + 4) * bpl + (x + 4) / 8] |= static_cast<uint8_t>(0x80 >> ((x + 4) % 8));
        KTContour *c = nullptr;
        int32_t n = 0;
        if (AOTraceComponents(bits.data(), bpl, H, W + H, &c, &n) == KT_SUCCESS)
            for (int32_t i = 0; i < n; ++i)
                if (c[i].outline && static_cast<int32_t>(c[i].holeCount) == holes)
                    out.emplace_back(c[i].outline->points, c[i].outline->points + c[i].outline->count);
        KTContoursFree(&c, n);
    };
    for (int len : {20, 28, 40, 56})
        for (int thick : {3, 5, 7, 10, 14}) {
            if (holes == 0) {
                trace(thick, len, [](int, int) { return true; });
                trace(len, thick, [](int, int) { return true; });
                trace(thick * 2, len, [&](int x, int y) {
                    const double dx = (x + 0.5) / thick - 1, dy = (y + 0.5) / (len / 2.0) - 1;
                    return dx * dx + dy * dy <= 1;
                });
            } else if (holes == 1 && thick < 10) {
                trace(len, len * 3 / 4, [&](int x, int y) {
                    return x < thick / 2 + 1 || y < thick / 2 + 1 || x >= len - thick / 2 - 1 || y >= len * 3 / 4 - thick / 2 - 1;
                });
                trace(len * 3 / 4, len, [&](int x, int y) {
                    return x < thick / 2 + 1 || y < thick / 2 + 1 || x >= len * 3 / 4 - thick / 2 - 1 || y >= len - thick / 2 - 1;
                });
            }
        }
    return out;
}

// Glyphs every record is checked against: the characters of all sets and
// the Latin alphabet in the sample fonts, 10 pt at 200 and 300 dpi, turned
// by quarters (turn: the quarter clockwise), with their harmonics for a
// quick first gate.
struct PoolGlyph {
    std::vector<QXPoint> points;
    int32_t holes, turn;
    uint32_t code;
    int32_t fourier[16];
};

std::vector<PoolGlyph> BuildPool();

// A record that accepts another character's glyph at a wrong turn is
// dropped: it would vote wrongly on text of that character. With `ownCode`
// (the Chinese records) its own character as the pool draws it (every table
// font, 200 and 300 dpi) counts too: one face's strokes can look like
// another's turned by a half.
bool Confuses(const AOSignatureTemplate &t, const std::vector<PoolGlyph> &pool, bool ownCode) {
    for (const PoolGlyph &g : pool) {
        if (g.holes != t.nHoles || (!ownCode && g.code == static_cast<uint32_t>(t.nCharCode))) continue;
        uint32_t l1 = 0;
        for (int32_t k = 0; k < 16; ++k) l1 += static_cast<uint32_t>(std::abs(g.fourier[k] - t.anFourier[k]));
        if (l1 >= t.nL1Limit) continue;
        const int32_t v = MatchVote(t, g.points);
        if (v < 0) continue;
        int32_t off = std::abs(v - 90 * g.turn);
        off = std::min(off, 360 - off);
        if (off > 12) return true;
    }
    return false;
}

// A record is kept when its own glyph, turned by quarters at three sizes,
// votes for the true turn (never for another), and no shape without an
// orientation is accepted by it.
bool Consistent(const AOSignatureTemplate &t, FT_Face face, uint32_t code,
                const std::vector<std::vector<QXPoint>> &foreign) {
    for (const auto &f : foreign)
        if (MatchVote(t, f) >= 0) return false;
    for (double pt : {8.0, 10.0, 12.0})
        for (int32_t q = 0; q < 4; ++q) {
            const Traced g = Render(face, code, PtPixels(pt, 300), -90.0 * q);
            if (g.holes != t.nHoles) continue;
            const int32_t v = MatchVote(t, g.points);
            if (v < 0) continue;
            int32_t off = std::abs(v - 90 * q);
            off = std::min(off, 360 - off);
            if (off > 12) return false;
        }
    return true;
}

template <typename T> T Clamp(T v, T lo, T hi) { return v < lo ? lo : v > hi ? hi : v; }

// Limits from the spread of the samples: `wide` x the largest L1 and
// projection distances, `local` x the largest local-code distance, the
// aspect range widened by 15 % of its spread on each side (at least 3 %).
bool SetLimits(AOSignatureTemplate &t, const std::vector<Sample> &samples, const SetPlan &plan, int32_t *hits,
               double wide = 1.3, double local = 1.3) {
    uint32_t l1 = 0;
    double proj = 0, aMin = 1e18, aMax = -1;
    int32_t localMax = 0;
    *hits = 0;
    for (const Sample &s : samples) {
        const Fit f = Measure(t, s);
        if (!f.valid) continue;
        l1 = std::max(l1, f.l1);
        proj = std::max(proj, f.proj);
        if (!f.hit) continue;
        ++*hits;
        localMax = std::max(localMax, f.local);
        if (f.aspect > 0) aMin = std::min(aMin, f.aspect), aMax = std::max(aMax, f.aspect);
    }
    if (*hits == 0 || aMax < 0) return false;
    t.nL1Limit = Clamp<uint32_t>(static_cast<uint32_t>(l1 * wide) + 1, plan.l1[0], plan.l1[1]);
    t.dProjLimit = Clamp<double>(std::floor(proj * wide * 1000) / 1000 + 1, plan.proj[0], plan.proj[1]);
    const double spread = aMax - aMin, pad = std::max(0.15 * spread, 0.03 * (aMax + aMin) / 2);
    t.nAspectMin = Clamp<int32_t>(static_cast<int32_t>(aMin - pad), plan.aspect[0], plan.aspect[1]);
    t.nAspectMax = Clamp<int32_t>(static_cast<int32_t>(aMax + pad) + 1, plan.aspect[0], plan.aspect[1]);
    if (t.nAspectMin > t.nAspectMax) t.nAspectMin = t.nAspectMax;
    t.nLocalLimit = localMax >= 10000000 ? 10000000 : static_cast<int32_t>(localMax * local) + 1;
    t.nLocalLimit = Clamp<int32_t>(t.nLocalLimit, plan.local[0], plan.local[1]);
    return true;
}

void PrintRecord(FILE *f, const AOSignatureTemplate &t) {
    fprintf(f, "    {\"%s\", %d, %d, {", t.szLabel, t.nCharCode, t.nHoles);
    for (int i = 0; i < 16; ++i) fprintf(f, "%s%d", i ? ", " : "", t.anFourier[i]);
    fprintf(f, "}, %.1f, %.3f, %u, %d, %d,\n     {", t.dFourierNormSq, t.dProjLimit, t.nL1Limit, t.nAspectMin,
            t.nAspectMax);
    for (int i = 0; i < 128; ++i) fprintf(f, "%s%d", i ? "," : "", t.abySignature[i]);
    fprintf(f, "},\n     {");
    for (int i = 0; i < 64; ++i) fprintf(f, "%s%d", i ? "," : "", t.acLocalCode[i]);
    fprintf(f, "},\n     %d, %d},\n", t.nLocalLimit, t.byUpward);
}

std::vector<PoolGlyph> BuildPool() {
    std::vector<PoolGlyph> pool;
    auto add = [&](const Font &font, const std::vector<uint32_t> &codes) {
        Face face(font);
        if (!face.face) return;
        for (uint32_t code : codes)
            for (double dpi : {200.0, 300.0})
                for (int32_t q = 0; q < 4; ++q) {
                    Traced t = Render(face.face, code, PtPixels(10, dpi), -90.0 * q);
                    if (t.points.size() < 32) continue;
                    PoolGlyph g{std::move(t.points), t.holes, q, code, {}};
                    KTScope scope(kSlot, KT_OWN_KEY());
                    AOSignatureWork w;
                    AOSignatureWorkInit(&w, scope.key());
                    AOSignatureTemplate c{};
                    if (AOComputeSignature(g.points.data(), static_cast<int32_t>(g.points.size()), &w, &c) != KT_SUCCESS)
                        continue;
                    memcpy(g.fourier, c.anFourier, sizeof g.fourier);
                    pool.push_back(std::move(g));
                }
    };
    const std::vector<uint32_t> latin = Decode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    for (const Font *f : {&kLiberationSans, &kLiberationSerif, &kDejaVuSans}) add(*f, latin);
    for (int32_t si = 0; si < 3; ++si) {
        std::vector<uint32_t> codes;
        for (const char *g : kSets[si].groups)
            if (g != nullptr)
                for (uint32_t c : Decode(g)) codes.push_back(c);
        for (const Font *font : kSets[si].fonts) add(*font, codes);
    }
    return pool;
}

bool WriteSets(const std::string &dir) {
    // A missing font would silently thin its set: refuse instead.
    for (const SetPlan &s : kSets)
        for (const Font *font : s.fonts)
            if (!Face(*font).face) return false;
    FILE *f = fopen((dir + "/AOSignatureSets.inc").c_str(), "w");
    if (!f) return false;
    int major = 0, minor = 0, patch = 0;
    FT_Library_Version(Ft, &major, &minor, &patch);
    fprintf(f, "/*\n * AOSignatureSets.inc - records of the five signature sets, grouped by hole\n"
               " * count. Generated by tools/aotables; do not edit. FreeType %d.%d.%d.\n"
               " * Each record is a 10-pt 300-dpi upright sample; its limits cover the same\n"
               " * character at 8 to 14 pt, 200 and 300 dpi, turned up to 2 degrees.\n",
            major, minor, patch);
    std::vector<std::string> seen;
    for (const SetPlan &s : kSets)
        for (const Font *font : s.fonts)
            if (std::find(seen.begin(), seen.end(), font->label) == seen.end()) {
                seen.push_back(font->label);
                if (font->faceIndex == 0)
                    fprintf(f, " * %s: %s (%s %s)\n", font->label, font->path, font->package,
                            Version(font->package).c_str());
                else
                    fprintf(f, " * %s: %s face %d (%s %s)\n", font->label, font->path, font->faceIndex,
                            font->package, Version(font->package).c_str());
            }
    fprintf(f, " */\n");
    std::string table;
    std::vector<std::vector<std::vector<QXPoint>>> foreign;
    const std::vector<PoolGlyph> pool = BuildPool();
    fprintf(stderr, "check pool: %zu glyphs\n", pool.size());
    int32_t dropped = 0;
    for (int32_t si = 0; si < AO_SET_COUNT; ++si) {
        const SetPlan &plan = kSets[si];
        std::vector<Face *> faces;
        for (const Font *font : plan.fonts) faces.push_back(new Face(*font));
        table += "    {";
        for (int32_t h = 0; h < 12; ++h) {
            int32_t count = 0;
            if (h < 8 && plan.groups[h] != nullptr) {
                for (uint32_t code : Decode(plan.groups[h]))
                    for (size_t fi = 0; fi < faces.size(); ++fi) {
                        FT_Face face = faces[fi]->face;
                        if (!face) continue;
                        const Traced upright = Render(face, code, PtPixels(10, 300), 0);
                        if (upright.points.size() < 32 || upright.holes != h) continue;
                        std::vector<Sample> samples;
                        for (double pt : {8.0, 10.0, 12.0, 14.0})
                            for (double dpi : {200.0, 300.0})
                                for (double a : {-2.0, 0.0, 2.0}) {
                                    Sample s{Render(face, code, PtPixels(pt, dpi), a), a};
                                    if (s.t.holes == h) samples.push_back(s);
                                }
                        AOSignatureTemplate best{};
                        int32_t bestHits = -1;
                        for (uint8_t up : {uint8_t{0}, uint8_t{1}}) {
                            AOSignatureTemplate t{};
                            if (!BuildRecord(upright.points, up, &t)) continue;
                            snprintf(t.szLabel, sizeof t.szLabel, "%s", plan.fonts[fi]->label);
                            t.nCharCode = static_cast<int32_t>(code);
                            t.nHoles = h;
                            int32_t hits = 0;
                            if (!SetLimits(t, samples, plan, &hits)) continue;
                            if (hits > bestHits) bestHits = hits, best = t;
                        }
                        if (bestHits < 0) continue;
                        if (foreign.size() != static_cast<size_t>(h) + 1) foreign.resize(static_cast<size_t>(h) + 1);
                        if (foreign[static_cast<size_t>(h)].empty()) foreign[static_cast<size_t>(h)] = ForeignShapes(h);
                        // The widest limits the record stays safe with: CJK records
                        // try wider ones first (other fonts and small print vary
                        // more than the samples), Latin and digit records keep 1.3.
                        static constexpr double kSteps[4][2] = {{2.5, 4.0}, {2.0, 3.0}, {1.6, 2.0}, {1.3, 1.3}};
                        bool kept = false;
                        for (int32_t st = si < 3 ? 0 : 3; st < 4 && !kept; ++st) {
                            AOSignatureTemplate t = best;
                            int32_t hits = 0;
                            if (!SetLimits(t, samples, plan, &hits, kSteps[st][0], kSteps[st][1])) continue;
                            if (!Consistent(t, face, code, foreign[static_cast<size_t>(h)]) || Confuses(t, pool, si == 0)) continue;
                            best = t;
                            kept = true;
                        }
                        if (!kept) {
                            ++dropped;
                            continue;
                        }
                        if (count == 0) fprintf(f, "\nstatic const AOSignatureTemplate kSet%dGroup%d[] = {\n", si, h);
                        PrintRecord(f, best);
                        ++count;
                    }
                if (count > 0) fprintf(f, "};\n");
            }
            char entry[64];
            if (count > 0) snprintf(entry, sizeof entry, "{kSet%dGroup%d, %d}", si, h, count);
            else snprintf(entry, sizeof entry, "{nullptr, 0}");
            table += std::string(h ? ", " : "") + entry;
            fprintf(stderr, "set %d group %d: %d records\n", si, h, count);
        }
        table += "},\n";
        for (Face *face : faces) delete face;
    }
    fprintf(stderr, "dropped %d records\n", dropped);
    fprintf(f, "\n// Groups of each set: records and their count.\nstatic const AOGeneratedGroup kGeneratedGroups[%d][12] = {\n%s};\n",
            AO_SET_COUNT, table.c_str());
    fclose(f);
    return true;
}

/* ---- Glyph fixture of the tests ------------------------------------------------------------ */

// Text of the tests' pages in Chinese, Japanese and Korean.
const char *const kCjkText[3] = {
    "本软件按原样提供不附带任何明示或暗示的担保包括但不限于适销性和特定用途适用性的担保在任何情况下作者或版权持有人都不对任何索赔损害或其他责任负责",
    "このソフトウェアはあるがままに提供され明示または黙示のいかなる保証もありません作者または著作権者はいかなる請求損害その他の責任も負いません",
    "이 소프트웨어는 있는 그대로 제공되며 명시적이거나 묵시적인 어떠한 보증도 하지 않습니다 저작자나 저작권자는 어떠한 청구나 손해에 대해서도 책임을 지지 않습니다",
};

// 1-bit glyph bitmaps (ink 1) for the tests' text pages, at 10 pt: the
// Latin alphabet in four fonts at 200 and 300 dpi, and the characters of
// the CJK texts in three fonts at 300 dpi. Only fonts 0 and 1 are also
// sources of the tables.
void WriteFixture(const std::string &dir) {
    FILE *f = fopen((dir + "/AOGlyphFixture.inc").c_str(), "w");
    if (!f) return;
    fprintf(f, "// Glyph bitmaps at 10 pt: {font, dpi, code point, left, top, advance, width,\n"
               "// height, rows as hex, one bit per pixel, rows padded to bytes}. Fonts 0\n"
               "// Liberation Sans, 1 Liberation Serif (fonts-liberation %s), 2 C059, 3 URW\n"
               "// Gothic (fonts-urw-base35 %s), 4 AR PL UKai (fonts-arphic-ukai %s), 5 IPA\n"
               "// Mincho (fonts-ipafont-mincho %s), 6 Nanum Myeongjo (fonts-nanum %s); no table\n"
               "// is taken from fonts 2 to 6. Generated by tools/aotables.\n",
            Version("fonts-liberation").c_str(), Version("fonts-urw-base35").c_str(),
            Version("fonts-arphic-ukai").c_str(), Version("fonts-ipafont-mincho").c_str(),
            Version("fonts-nanum").c_str());
    const Font *fonts[7] = {&kLiberationSans, &kLiberationSerif, &kC059, &kUrwGothic, &kUkai, &kIpaMincho,
                            &kNanumMyeongjo};
    const std::vector<uint32_t> latin = Decode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,");
    for (int fi = 0; fi < 7; ++fi) {
        Face face(*fonts[fi]);
        if (!face.face) continue;
        std::vector<uint32_t> codes;
        if (fi < 4) {
            codes = latin;
        } else {
            for (uint32_t c : Decode(kCjkText[fi - 4]))
                if (c != ' ' && std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
        }
        for (double dpi : {200.0, 300.0}) {
            if (fi >= 4 && dpi < 300) continue;
            const double ppem = PtPixels(10, dpi);
            FT_Set_Char_Size(face.face, 0, static_cast<FT_F26Dot6>(ppem * 64 + 0.5), 72, 72);
            FT_Set_Transform(face.face, nullptr, nullptr);
            for (uint32_t code : codes) {
                if (FT_Load_Char(face.face, code, FT_LOAD_RENDER) != 0) continue;
                const FT_GlyphSlot g = face.face->glyph;
                const FT_Bitmap &bm = g->bitmap;
                const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows), bpl = (w + 7) / 8;
                fprintf(f, "{%d, %d, %u, %d, %d, %d, %d, %d, \"", fi, static_cast<int>(dpi), code, g->bitmap_left,
                        g->bitmap_top, static_cast<int>((g->advance.x + 32) >> 6), w, h);
                for (int y = 0; y < h; ++y)
                    for (int b = 0; b < bpl; ++b) {
                        int v = 0;
                        for (int k = 0; k < 8; ++k) {
                            const int x = b * 8 + k;
                            if (x < w && bm.buffer[y * bm.pitch + x] >= 128) v |= 0x80 >> k;
                        }
                        fprintf(f, "%02x", v);
                    }
                fprintf(f, "\"},\n");
            }
        }
    }
    fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : "orientation";
    if (FT_Init_FreeType(&Ft) != 0) return 1;
    WriteTemplates(dir);
    if (!WriteSets(dir)) {
        fprintf(stderr, "signature sets not written: install the fonts of tools/aotables/deps.sh\n");
        FT_Done_FreeType(Ft);
        return 1;
    }
    WriteFixture(argc > 2 ? argv[2] : "tests/orientation");
    FT_Done_FreeType(Ft);
    return 0;
}
