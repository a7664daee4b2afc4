/*
 * aopages - writes the orientation benchmark's page set: text pages in
 * Latin, Chinese, Japanese and Korean, each script in the fonts the
 * orientation tables come from ("template") and in fonts they do not come
 * from ("holdout"), as A4 pages at 10 pt and as 3-line cards at 8 pt, at
 * 200 and 300 dpi, each skewed by a fixed angle within 3 degrees.
 *
 * Text: the licence texts of /usr/share/common-licenses for Latin, and the
 * translations in coreutils' zh_CN, ja and ko message catalogues (read with
 * msgunfmt) for the others. Pages are upright, 1 bit (ink 1, min-is-white),
 * G4-compressed, one multi-page TIFF per script and font kind:
 *   <dir>/<script>-<kind>.tif, each page described as
 *   "font=<label> page=<a4|card> dpi=<n> skew=<degrees>".
 * The benchmark turns them by quarters and widens them to 8, 24 and 32 bits.
 * The output depends only on the installed packages (tools/aopages/deps.sh).
 * Usage: aopages [directory [fresh|check|probe <n>|pool <n>|tune <n>|heavy <n>|mono <n>|caps <n>|
 *                              newcaps <n>|newmono <n>|monocards <n>|newpool <n>|
 *                              poolcaps <n>|cjktune <n>]]
 * With "fresh" it writes another set of the same kinds: each font starts at
 * another place in the text, the skews walk another way and there are ten
 * cards per font and resolution (bench/aopages-fresh, a check that the
 * engine holds on pages it was not tuned on). "check" writes a third such
 * set (bench/aopages-check) from other places and skews again.
 * "probe <n>" (n >= 1) writes the n-th of any number of further such sets,
 * for measuring a change on pages nothing was chosen on; they are not
 * committed.
 * "pool <n>" writes the n-th set of the hold-out pool: fonts and texts no
 * other set and no table uses (monospaced faces among them; Latin text
 * from other licences, the others from libc's message catalogues), as
 * "holdout" files only, each font on A4 pages of one column, of two
 * columns and of one column around a photo block (dithered), and on
 * cards. No change of the engine is chosen on the pool: a font moves to
 * tuning only by being replaced here.
 * "tune <n>" writes the n-th tuning set: the faces taken out of the pool
 * once changes were judged on them, in the pool's layouts, on the texts
 * the pool then read (the licences GPL-2, GFDL-1.3, LGPL-3 and CC0-1.0,
 * dpkg's message catalogues; "holdout" files only).
 * "heavy <n>" writes tuning set n in bold, black and other heavy faces
 * (CJK faces above all, whose thick strokes outline templates may take
 * for digits); the faces are new to every other set.
 * "mono <n>" writes tuning set n in monospaced faces new to every other
 * set (typewriter and thin-stroked faces among them): Latin and Korean.
 * "caps <n>" writes Latin pages set in capitals only (no x-height letters),
 * in serif, sans and monospaced faces and on licence texts new to every
 * other set, in the layouts of pool set n; a hold-out set.
 * "newcaps <n>" writes such a capitals set in other faces (serif, sans and
 * monospaced) and on other texts (the copyright files of the URW and TeX
 * Gyre font packages), both new to every other set; "newmono <n>" writes
 * its monospaced faces on the same texts as set. Hold-out sets.
 * "monocards <n>" writes monospaced faces new to every other set, in
 * mixed case, on the copyright files of further font packages, in the
 * layouts of pool set n with 20 cards per font and resolution; a
 * hold-out set.
 * "newpool <n>" writes the n-th set of a second hold-out pool, in the
 * pool's layouts: faces of every script (monospaced ones among the
 * Latin faces) and texts (the copyright files of those font packages,
 * bash's message catalogues) that no other set uses. "poolcaps <n>"
 * writes a capitals set in the pool's layouts in further serif and sans
 * faces, on the copyright files of their packages, both new to every
 * other set; a tuning set for lines of capitals.
 * "cjktune <n>" writes a tuning set of Korean and Chinese faces no other
 * set uses (hand-drawn, rounded and composed-jamo Hangul faces; Ming
 * faces for Chinese) on tar's message catalogues, in the pool's
 * layouts; a Latin group is not written.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Font {
    const char *label;
    const char *path;
    int faceIndex;
    bool late = false;   // added after the first set was made: numbered after all others
};

struct Group {
    const char *script;   // latin, zh, ja, ko
    const char *kind;     // template, holdout
    std::vector<Font> fonts;
};

const Group kGroups[] = {
    {"latin", "template",
     {{"liberationsans", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0},
      {"liberationserif", "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 0},
      {"dejavusans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0}}},
    {"latin", "holdout",
     {{"freesans", "/usr/share/fonts/truetype/freefont/FreeSans.ttf", 0},
      {"freeserif", "/usr/share/fonts/truetype/freefont/FreeSerif.ttf", 0},
      {"c059", "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", 0},
      {"urwgothic", "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf", 0}}},
    {"zh", "template",
     {{"uming", "/usr/share/fonts/truetype/arphic/uming.ttc", 0},
      {"wqyzenhei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0},
      {"notosanssc", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2}}},
    {"zh", "holdout", {{"ukai", "/usr/share/fonts/truetype/arphic/ukai.ttc", 0}}},
    {"ja", "template",
     {{"ipagothic", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0},
      {"notosansjp", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
      {"notoserifjp", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0, true}}},
    {"ja", "holdout", {{"ipamincho", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", 0}}},
    {"ko", "template",
     {{"nanumgothic", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf", 0},
      {"notosanskr", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1},
      {"notoserifkr", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 1, true}}},
    {"ko", "holdout", {{"nanummyeongjo", "/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf", 0}}},
};

// The hold-out pool's fonts (monospaced faces among them).
const Group kPoolGroups[] = {
    {"latin",
     "holdout",
     {{"cousine", "/usr/share/fonts/truetype/croscore/Cousine-Regular.ttf", 0},
      {"hack", "/usr/share/fonts/truetype/hack/Hack-Regular.ttf", 0},
      {"arimo", "/usr/share/fonts/truetype/croscore/Arimo-Regular.ttf", 0},
      {"lmmono", "/usr/share/texmf/fonts/opentype/public/lm/lmmono10-regular.otf", 0}}},
    {"zh",
     "holdout",
     {{"wqymicrohei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0},
      {"wqymicroheimono", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 1},
      {"arplsungtil", "/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf", 0}}},
    {"ja",
     "holdout",
     {{"vlgothic", "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", 0},
      {"mplus1", "/usr/share/fonts/opentype/mplus/Mplus1-Regular.otf", 0},
      {"bizudgothic", "/usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf", 0}}},
    {"ko",
     "holdout",
     {{"unbatang", "/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf", 0},
      {"undotum", "/usr/share/fonts/truetype/unfonts-core/UnDotum.ttf", 0},
      {"lexigulim", "/usr/share/fonts/truetype/lexi/LexiGulim.ttf", 0}}},
};

// The tuning faces: faces moved out of the pool once changes were judged
// on them (the pool then judges them), in the pool's layouts.
const Group kTuneGroups[] = {
    {"latin", "holdout",
     {{"dejavusansmono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0},
      {"freemono", "/usr/share/fonts/truetype/freefont/FreeMono.ttf", 0},
      {"notomono", "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf", 0},
      {"liberationmono", "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", 0},
      {"nimbusmono", "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", 0},
      {"inconsolata", "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf", 0},
      {"p052", "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf", 0},
      {"urwbookman", "/usr/share/fonts/opentype/urw-base35/URWBookman-Light.otf", 0},
      {"dejavuserif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0}}},
    {"zh", "holdout",
     {{"notoserifsc", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2},
      {"notosansmonosc", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 7},
      {"wqyzenheimono", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 1},
      {"notosansscbold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2}}},
    {"ja", "holdout",
     {{"notosansmonojp", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 5},
      {"notoserifjpbold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 0},
      {"notosansjpbold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 0},
      {"mplus1code", "/usr/share/fonts/opentype/mplus/Mplus1Code-Regular.otf", 0, true}}},
    {"ko", "holdout",
     {{"nanumbarungothic", "/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf", 0},
      {"nanumgothiccoding", "/usr/share/fonts/truetype/nanum/NanumGothicCoding.ttf", 0},
      {"nanumsquare", "/usr/share/fonts/truetype/nanum/NanumSquareR.ttf", 0},
      {"notosansmonokr", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 6},
      {"baekmukgulim", "/usr/share/fonts/truetype/baekmuk/gulim.ttf", 0, true}}},
};

// Heavy faces for "heavy <n>": weights and families no other set uses.
const Group kHeavyGroups[] = {
    {"latin", "holdout",
     {{"dejavusansbold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0},
      {"liberationsansbold", "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", 0},
      {"notosansmonobold", "/usr/share/fonts/truetype/noto/NotoSansMono-Bold.ttf", 0}}},
    {"zh", "holdout",
     {{"notosanstcbold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 3},
      {"notosanshkbold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 4},
      {"notosansmonoscbold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 7},
      {"notoserifscbold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2},
      {"droidsansfallback", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 0}}},
    {"ja", "holdout",
     {{"notosansmonojpbold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 5},
      {"mplus2black", "/usr/share/fonts/opentype/mplus/Mplus2-Black.otf", 0},
      {"droidsansfallbackja", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 0}}},
    {"ko", "holdout",
     {{"notosanskrbold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 1},
      {"notoserifkrbold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 1},
      {"nanumgothicbold", "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf", 0},
      {"nanumsquarebold", "/usr/share/fonts/truetype/nanum/NanumSquareB.ttf", 0}}},
};

// Monospaced faces for "mono <n>": typewriter, thin-stroked and coding
// faces no other set uses, to tell a weakness of one face from one of the
// class. Tuning faces, on the tuning texts.
const Group kMonoGroups[] = {
    {"latin",
     "holdout",
     {{"texgyrecursor", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrecursor-regular.otf", 0},
      {"courierprime", "/usr/share/fonts/opentype/courier-prime/Courier Prime.otf", 0},
      {"gnutypewriter", "/usr/share/fonts/truetype/gnutypewriter/GNUTypewriter.ttf", 0},
      {"gomono", "/usr/share/fonts/fonts-go/Go-Mono.ttf", 0},
      {"jetbrainsmonolight", "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Light.ttf", 0},
      {"mpluscodelatin50light", "/usr/share/fonts/opentype/mplus/MplusCodeLatin50-Light.otf", 0}}},
    {"ko", "holdout", {{"d2coding", "/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc", 0}}},
};

// Faces for "caps <n>": serif, sans and monospaced faces no other set uses.
const Group kCapsGroups[] = {
    {"latin",
     "holdout",
     {{"tinos", "/usr/share/fonts/truetype/croscore/Tinos-Regular.ttf", 0},
      {"nimbusroman", "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", 0},
      {"texgyreschola", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-regular.otf", 0},
      {"nimbussans", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0},
      {"texgyreadventor", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreadventor-regular.otf", 0},
      {"goregular", "/usr/share/fonts/fonts-go/Go-Regular.ttf", 0},
      {"jetbrainsmono", "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf", 0},
      {"notosansmono", "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf", 0},
      {"lmmonolt", "/usr/share/texmf/fonts/opentype/public/lm/lmmonolt10-regular.otf", 0}}},
};

// Faces for "newcaps <n>" (all of them, in capitals) and "newmono <n>"
// (the monospaced ones, as set): faces no other set uses.
const Group kNewCapsGroups[] = {
    {"latin",
     "holdout",
     {{"texgyretermes", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf", 0},
      {"lmroman10", "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf", 0},
      {"texgyreheros", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf", 0},
      {"lmsans10", "/usr/share/texmf/fonts/opentype/public/lm/lmsans10-regular.otf", 0},
      {"mpluscode60", "/usr/share/fonts/opentype/mplus/MplusCode60-Regular.otf", 0},
      {"ocrb", "/usr/share/fonts/opentype/ocr-b/OCRB.otf", 0},
      {"lmmono12", "/usr/share/texmf/fonts/opentype/public/lm/lmmono12-regular.otf", 0}}},
};
const Group kNewMonoGroups[] = {
    {"latin",
     "holdout",
     {{"mpluscode60", "/usr/share/fonts/opentype/mplus/MplusCode60-Regular.otf", 0},
      {"ocrb", "/usr/share/fonts/opentype/ocr-b/OCRB.otf", 0},
      {"lmmono12", "/usr/share/texmf/fonts/opentype/public/lm/lmmono12-regular.otf", 0}}},
};

// Faces for "monocards <n>": monospaced faces no other set uses.
const Group kMonoCardsGroups[] = {
    {"latin",
     "holdout",
     {{"mpluscode50", "/usr/share/fonts/opentype/mplus/MplusCode50-Regular.otf", 0},
      {"mpluscodelatin60", "/usr/share/fonts/opentype/mplus/MplusCodeLatin60-Regular.otf", 0},
      {"courierprimecode", "/usr/share/fonts/opentype/courier-prime/Courier Prime Code.otf", 0},
      {"courierprimesans", "/usr/share/fonts/opentype/courier-prime/Courier Prime Sans.otf", 0},
      {"gomonobold", "/usr/share/fonts/fonts-go/Go-Mono-Bold.ttf", 0}}},
};

// Faces for "newpool <n>": faces no other set uses, in every script.
const Group kNewPoolGroups[] = {
    {"latin",
     "holdout",
     {{"carlito", "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf", 0},
      {"caladea", "/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf", 0},
      {"ebgaramond12", "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf", 0},
      {"cantarell", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", 0},
      {"anonymouspro", "/usr/share/fonts/truetype/anonymous-pro/Anonymous Pro.ttf", 0},
      {"mpluscode60medium", "/usr/share/fonts/opentype/mplus/MplusCode60-Medium.otf", 0},
      {"mpluscodelatin50", "/usr/share/fonts/opentype/mplus/MplusCodeLatin50-Regular.otf", 0},
      {"mpluscodelatin60light", "/usr/share/fonts/opentype/mplus/MplusCodeLatin60-Light.otf", 0},
      {"cantarelllight", "/usr/share/fonts/opentype/cantarell/Cantarell-Light.otf", 0, true},
      {"gomedium", "/usr/share/fonts/fonts-go/Go-Medium.ttf", 0, true}}},
    {"zh",
     "holdout",
     {{"gkai00mp", "/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf", 0},
      {"hanamina", "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf", 0},
      {"notoserifhk", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 4, true},
      {"ukaitw", "/usr/share/fonts/truetype/arphic/ukai.ttc", 1, true}}},
    {"ja",
     "holdout",
     {{"sawarabimincho", "/usr/share/fonts/truetype/sawarabi-mincho/sawarabi-mincho-medium.ttf", 0},
      {"sawarabigothic", "/usr/share/fonts/truetype/sawarabi-gothic/sawarabi-gothic-medium.ttf", 0},
      {"umepgothic", "/usr/share/fonts/truetype/horai-umefont/ume-pgo4.ttf", 0},
      {"umepmincho", "/usr/share/fonts/truetype/horai-umefont/ume-pmo3.ttf", 0, true}}},
    {"ko",
     "holdout",
     {{"guseul", "/usr/share/fonts/truetype/alee/Guseul.ttf", 0},
      {"bandal", "/usr/share/fonts/truetype/alee/Bandal.ttf", 0},
      {"unjamodotum", "/usr/share/fonts/truetype/unfonts-extra/UnJamoDotum.ttf", 0},
      {"undinaru", "/usr/share/fonts/truetype/unfonts-core/UnDinaru.ttf", 0, true},
      {"ungungseo", "/usr/share/fonts/truetype/unfonts-core/UnGungseo.ttf", 0, true},
      {"unjamonovel", "/usr/share/fonts/truetype/unfonts-extra/UnJamoNovel.ttf", 0, true},
      {"unshinmun", "/usr/share/fonts/truetype/unfonts-extra/UnShinmun.ttf", 0, true},
      {"baekmukdotum", "/usr/share/fonts/truetype/baekmuk/dotum.ttf", 0, true},
      {"nanumsquareround", "/usr/share/fonts/truetype/nanum/NanumSquareRoundR.ttf", 0, true}}},
};

// Faces for "poolcaps <n>": serif and sans faces no other set uses.
const Group kPoolCapsGroups[] = {
    {"latin",
     "holdout",
     {{"linlibertine", "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", 0},
      {"linbiolinum", "/usr/share/fonts/opentype/linux-libertine/LinBiolinum_R.otf", 0},
      {"gentium", "/usr/share/fonts/truetype/gentium/Gentium-R.ttf", 0},
      {"charissil", "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf", 0},
      {"lato", "/usr/share/fonts/truetype/lato/Lato-Regular.ttf", 0},
      {"opensans", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf", 0}}},
};

// Faces for "cjktune <n>": Korean and Chinese faces no other set uses,
// near in kind to the hold-out pool's (brush and rounded Hangul, jamo
// composed faces, Ming faces) without being the same faces.
const Group kCjkTuneGroups[] = {
    {"zh",
     "holdout",
     {{"umingtw", "/usr/share/fonts/truetype/arphic/uming.ttc", 2},
      {"notoseriftc", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 3}}},
    {"ko",
     "holdout",
     {{"eunjin", "/usr/share/fonts/truetype/alee/Eunjin.ttf", 0},
      {"bangwool", "/usr/share/fonts/truetype/alee/Bangwool.ttf", 0},
      {"unjamosora", "/usr/share/fonts/truetype/unfonts-extra/UnJamoSora.ttf", 0},
      {"unjamobatang", "/usr/share/fonts/truetype/unfonts-extra/UnJamoBatang.ttf", 0},
      {"ungraphic", "/usr/share/fonts/truetype/unfonts-core/UnGraphic.ttf", 0},
      {"unpilgi", "/usr/share/fonts/truetype/unfonts-core/UnPilgi.ttf", 0},
      {"baekmukbatang", "/usr/share/fonts/truetype/baekmuk/batang.ttf", 0}}},
};

int CardsPerFont = 4;   // cards per font and resolution; one A4 page

std::vector<uint32_t> Decode(const std::string &s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        uint32_t c = static_cast<unsigned char>(s[i++]);
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07u : extra == 2 ? 0x0Fu : extra == 1 ? 0x1Fu : 0x7Fu;
        for (int k = 0; k < extra && i < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
        out.push_back(c);
    }
    return out;
}

std::string ReadFile(const std::string &path) {
    std::string s;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
    }
    return s;
}

// Latin text: these licences in this order, whitespace folded to single spaces.
// The text of the licences named (in /usr/share/common-licenses, or a
// whole path where the name starts with a slash), spaces made single.
std::vector<uint32_t> LatinText(std::initializer_list<const char *> names) {
    std::string all;
    for (const char *name : names)
        all += ReadFile(name[0] == '/' ? std::string(name) : std::string("/usr/share/common-licenses/") + name) + " ";
    std::vector<uint32_t> out;
    for (uint32_t c : Decode(all)) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
        if (space) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else if (c >= 0x21) {
            out.push_back(c);
        }
    }
    return out;
}

// The text in capitals: ASCII and Latin-1 small letters made capital (the
// others, such as the sharp s, have no single capital and stay).
std::vector<uint32_t> Capitals(std::vector<uint32_t> text) {
    for (uint32_t &c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
    return text;
}

// The translations of a coreutils catalogue, in catalogue order: the
// characters outside ASCII (the script's own text and its punctuation),
// each run of ASCII between them folded into one space.
std::vector<uint32_t> CatalogueText(const char *locale, const char *domain = "coreutils") {
    const std::string cmd = std::string("msgunfmt /usr/share/locale/") + locale + "/LC_MESSAGES/" + domain + ".mo";
    std::string po;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) po.append(buf, n);
        pclose(p);
    }
    std::vector<uint32_t> out;
    bool inStr = false;
    size_t pos = 0;
    while (pos < po.size()) {
        size_t end = po.find('\n', pos);
        if (end == std::string::npos) end = po.size();
        const std::string line = po.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("msgstr", 0) == 0) inStr = true;
        else if (line.rfind("msgid", 0) == 0) inStr = false;
        if (!inStr) continue;
        const size_t q0 = line.find('"'), q1 = line.rfind('"');
        if (q0 == std::string::npos || q1 <= q0) continue;
        for (uint32_t c : Decode(line.substr(q0 + 1, q1 - q0 - 1))) {
            if (c >= 0x80 && c != 0xA0 && c != 0x3000) out.push_back(c);
            else if (!out.empty() && out.back() != ' ') out.push_back(' ');
        }
    }
    return out;
}

struct Gray {
    int w = 0, h = 0;
    std::vector<uint8_t> v;   // coverage 0..255
};

// Lays text out from *next in lines of the given width, wrapping Latin at
// spaces and CJK anywhere; draws up to maxLines lines. Advances *next.
void Typeset(FT_Face face, const std::vector<uint32_t> &text, size_t *next, double pt, int dpi, int left,
             int top, int width, int maxLines, bool wordWrap, Gray *g) {
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pt * 64 + 0.5), static_cast<FT_UInt>(dpi),
                     static_cast<FT_UInt>(dpi));
    const int lineGap = static_cast<int>(std::lround(pt * 1.25 * dpi / 72.0));
    const int ascent = static_cast<int>(std::lround(pt * 0.9 * dpi / 72.0));
    const int space = static_cast<int>(std::lround(pt * 0.3 * dpi / 72.0));
    auto advance = [&](uint32_t c) -> int {
        if (c == ' ') return space;
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0 || FT_Get_Char_Index(face, c) == 0) return space;
        return static_cast<int>((face->glyph->advance.x + 32) >> 6);
    };
    for (int line = 0; line < maxLines; ++line) {
        while (*next < text.size() && text[*next] == ' ') ++*next;
        if (*next >= text.size()) *next = 0;
        // Fill the line.
        size_t end = *next, lastBreak = *next;
        int x = 0;
        while (end < text.size()) {
            const int a = advance(text[end]);
            if (x + a > width) break;
            x += a;
            ++end;
            if (text[end - 1] == ' ') lastBreak = end;
        }
        if (wordWrap && end < text.size() && lastBreak > *next) end = lastBreak;
        if (end == *next) end = *next + 1;
        const int base = top + line * lineGap + ascent;
        int pen = left;
        for (size_t i = *next; i < end; ++i) {
            const uint32_t c = text[i];
            if (c == ' ' || FT_Get_Char_Index(face, c) == 0 || FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) {
                pen += space;
                continue;
            }
            const FT_GlyphSlot s = face->glyph;
            const FT_Bitmap &bm = s->bitmap;
            for (int y = 0; y < static_cast<int>(bm.rows); ++y)
                for (int bx = 0; bx < static_cast<int>(bm.width); ++bx) {
                    const int px = pen + s->bitmap_left + bx, py = base - s->bitmap_top + y;
                    if (px < 0 || py < 0 || px >= g->w || py >= g->h) continue;
                    uint8_t &d = g->v[static_cast<size_t>(py) * static_cast<size_t>(g->w) + static_cast<size_t>(px)];
                    d = std::max(d, bm.buffer[y * bm.pitch + bx]);
                }
            pen += static_cast<int>((s->advance.x + 32) >> 6);
        }
        *next = end;
    }
}

// A photo block at (x0, y0), w x h: a smooth random image of a few
// blended blobs, ordered-dithered (8 x 8 Bayer) to ink and paper, as a
// scanner's 1-bit halftone of a picture.
void PhotoBlock(Gray *g, int x0, int y0, int w, int h, unsigned seed) {
    struct Blob {
        double x, y, r, v;
    } blobs[6];
    for (Blob &b : blobs) {
        seed = seed * 1664525u + 1013904223u;
        b.x = (seed >> 8) % 1000 / 1000.0 * w;
        seed = seed * 1664525u + 1013904223u;
        b.y = (seed >> 8) % 1000 / 1000.0 * h;
        seed = seed * 1664525u + 1013904223u;
        b.r = (0.15 + (seed >> 8) % 1000 / 2000.0) * std::min(w, h);
        seed = seed * 1664525u + 1013904223u;
        b.v = (seed >> 8) % 1000 / 1000.0;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0.2 + 0.3 * y / h;
            for (const Blob &b : blobs) {
                const double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
                v += b.v * std::exp(-d2);
            }
            int bayer = 0;
            for (int bit = 0; bit < 3; ++bit) {
                const int bx = (x >> bit) & 1, by = (y >> bit) & 1;
                bayer = bayer * 4 + ((bx ^ by) | (by << 1));
            }
            const int px = x0 + x, py = y0 + y;
            if (px < 0 || py < 0 || px >= g->w || py >= g->h) continue;
            if (std::min(v, 1.0) * 64 > bayer)
                g->v[static_cast<size_t>(py) * static_cast<size_t>(g->w) + static_cast<size_t>(px)] = 255;
        }
}

// The page turned clockwise by a small angle about its centre (bilinear),
// then cut at half coverage: 1-bit rows, MSB first, 1 = ink.
std::vector<uint8_t> SkewToBits(const Gray &g, double degrees, int *bpl) {
    *bpl = (g.w + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(*bpl) * static_cast<size_t>(g.h), 0);
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = g.w / 2.0, cy = g.h / 2.0;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double sx = cx + dx * c + dy * s - 0.5, sy = cy - dx * s + dy * c - 0.5;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            double v = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const int px = x0 + i, py = y0 + j;
                    if (px < 0 || py < 0 || px >= g.w || py >= g.h) continue;
                    v += (i ? fx : 1 - fx) * (j ? fy : 1 - fy) *
                         g.v[static_cast<size_t>(py) * static_cast<size_t>(g.w) + static_cast<size_t>(px)];
                }
            if (v >= 128) bits[static_cast<size_t>(y) * static_cast<size_t>(*bpl) + static_cast<size_t>(x / 8)] |=
                              static_cast<uint8_t>(0x80 >> (x % 8));
        }
    return bits;
}

bool WritePage(TIFF *tif, const std::vector<uint8_t> &bits, int w, int h, int bpl, int dpi, const std::string &desc) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, desc.c_str());
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "tools/aopages");
    for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> row(bits.begin() + static_cast<ptrdiff_t>(y) * bpl,
                                 bits.begin() + static_cast<ptrdiff_t>(y + 1) * bpl);
        if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
    }
    return TIFFWriteDirectory(tif) != 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : "bench/aopages";
    // "fresh", "check" and "probe <n>" write sets of other pages than the
    // committed one (and than each other): other places in the text, other
    // skews.
    const bool check = argc > 2 && strcmp(argv[2], "check") == 0;
    const long probe = argc > 3 && strcmp(argv[2], "probe") == 0 ? std::max(0L, strtol(argv[3], nullptr, 10)) : 0;
    const bool heavy = argc > 3 && strcmp(argv[2], "heavy") == 0;
    const bool mono = argc > 3 && strcmp(argv[2], "mono") == 0;
    const bool caps = argc > 3 && strcmp(argv[2], "caps") == 0;
    const bool newCaps = argc > 3 && strcmp(argv[2], "newcaps") == 0;
    const bool newMono = argc > 3 && strcmp(argv[2], "newmono") == 0;
    const bool monoCards = argc > 3 && strcmp(argv[2], "monocards") == 0;
    const bool newPool = argc > 3 && strcmp(argv[2], "newpool") == 0;
    const bool poolCaps = argc > 3 && strcmp(argv[2], "poolcaps") == 0;
    const bool cjkTune = argc > 3 && strcmp(argv[2], "cjktune") == 0;
    const long tune = argc > 3 && (heavy || mono || caps || newCaps || newMono || monoCards || poolCaps ||
                                   strcmp(argv[2], "tune") == 0)
                          ? std::max(1L, strtol(argv[3], nullptr, 10))
                          : 0;
    // A tuning set is laid out as a pool set of its own number.
    const long pool = tune > 0 ? tune
                      : argc > 3 && (newPool || cjkTune || strcmp(argv[2], "pool") == 0)
                          ? std::max(1L, strtol(argv[3], nullptr, 10))
                          : 0;
    const bool fresh = check || probe > 0 || pool > 0 || (argc > 2 && strcmp(argv[2], "fresh") == 0);
    if (fresh) CardsPerFont = monoCards ? 20 : 10;
    FT_Library ft;
    if (FT_Init_FreeType(&ft) != 0) return 1;
    // Texts: the pool's own (licences and a message catalogue no other set
    // reads); a tuning set reads the texts the pool read when its faces
    // were moved out of it; the capitals set reads licences of its own.
    const char *domain = tune > 0 ? "dpkg" : newPool ? "bash" : cjkTune ? "tar" : pool > 0 ? "libc" : "coreutils";
    const std::vector<uint32_t> latin =
        newCaps || newMono      ? [&] {
            const std::vector<uint32_t> t =
                LatinText({"/usr/share/doc/fonts-urw-base35/copyright", "/usr/share/doc/fonts-texgyre/copyright"});
            return newCaps ? Capitals(t) : t;
        }()
        : monoCards ? LatinText({"/usr/share/doc/fonts-mplus/copyright", "/usr/share/doc/fonts-go/copyright",
                                 "/usr/share/doc/fonts-courier-prime/copyright", "/usr/share/doc/fonts-lmodern/copyright",
                                 "/usr/share/doc/fonts-dejavu-core/copyright", "/usr/share/doc/fonts-liberation/copyright",
                                 "/usr/share/doc/fonts-hack/copyright", "/usr/share/doc/fonts-noto-mono/copyright"})
        : newPool ? LatinText({"/usr/share/doc/fonts-crosextra-carlito/copyright",
                               "/usr/share/doc/fonts-crosextra-caladea/copyright", "/usr/share/doc/fonts-ebgaramond/copyright",
                               "/usr/share/doc/fonts-cantarell/copyright", "/usr/share/doc/fonts-anonymous-pro/copyright",
                               "/usr/share/doc/fonts-sawarabi-mincho/copyright", "/usr/share/doc/fonts-alee/copyright",
                               "/usr/share/doc/fonts-hanazono/copyright"})
        : poolCaps ? Capitals(LatinText({"/usr/share/doc/fonts-linuxlibertine/copyright",
                                         "/usr/share/doc/fonts-sil-gentium/copyright", "/usr/share/doc/fonts-sil-charis/copyright",
                                         "/usr/share/doc/fonts-lato/copyright", "/usr/share/doc/fonts-open-sans/copyright"}))
        : caps                  ? Capitals(LatinText({"GFDL-1.2", "LGPL-2"}))
        : pool > 0 && tune == 0 ? LatinText({"MPL-1.1", "GPL-1"})
        : tune > 0              ? LatinText({"GPL-2", "GFDL-1.3", "LGPL-3", "CC0-1.0"})
                                : LatinText({"GPL-3", "Apache-2.0", "LGPL-2.1", "MPL-2.0", "Artistic", "BSD"});
    const std::vector<uint32_t> zh = CatalogueText("zh_CN", domain), ja = CatalogueText("ja", domain),
                                ko = CatalogueText("ko", domain);
    fprintf(stderr, "text: latin %zu, zh %zu, ja %zu, ko %zu characters\n", latin.size(), zh.size(), ja.size(),
            ko.size());
    if (latin.empty() || zh.empty() || ja.empty() || ko.empty()) return 1;
    // Page numbers pick the skew. Fonts added later are numbered after all
    // the others, so every earlier page keeps its skew (and its bytes).
    int pageNo = 0, lateNo = 0;
    for (const Group &grp : kGroups)
        for (const Font &font : grp.fonts)
            if (!font.late) lateNo += 2 * (CardsPerFont + 1);
    // The pool's A4 pages: one column, two columns, one column around a
    // photo block; the other sets have one A4 page of one column.
    enum Layout { kColumn, kTwoColumns, kPhoto };
    const int a4Pages = pool > 0 ? 3 : 1;
    const std::vector<Group> groups =
        newCaps     ? std::vector<Group>(std::begin(kNewCapsGroups), std::end(kNewCapsGroups))
        : newMono   ? std::vector<Group>(std::begin(kNewMonoGroups), std::end(kNewMonoGroups))
        : monoCards ? std::vector<Group>(std::begin(kMonoCardsGroups), std::end(kMonoCardsGroups))
        : newPool   ? std::vector<Group>(std::begin(kNewPoolGroups), std::end(kNewPoolGroups))
        : poolCaps  ? std::vector<Group>(std::begin(kPoolCapsGroups), std::end(kPoolCapsGroups))
        : cjkTune   ? std::vector<Group>(std::begin(kCjkTuneGroups), std::end(kCjkTuneGroups))
        : caps      ? std::vector<Group>(std::begin(kCapsGroups), std::end(kCapsGroups))
        : heavy     ? std::vector<Group>(std::begin(kHeavyGroups), std::end(kHeavyGroups))
        : mono      ? std::vector<Group>(std::begin(kMonoGroups), std::end(kMonoGroups))
        : tune > 0  ? std::vector<Group>(std::begin(kTuneGroups), std::end(kTuneGroups))
        : pool > 0  ? std::vector<Group>(std::begin(kPoolGroups), std::end(kPoolGroups))
                    : std::vector<Group>(std::begin(kGroups), std::end(kGroups));
    for (const Group &grp : groups) {
        const std::string script = grp.script;
        const std::vector<uint32_t> &text = script == "latin" ? latin : script == "zh" ? zh : script == "ja" ? ja : ko;
        const std::string path = dir + "/" + script + "-" + grp.kind + ".tif";
        TIFF *tif = TIFFOpen(path.c_str(), "w");
        if (!tif) return 1;
        // Each font starts at its own place in the text.
        size_t start = 0;
        for (const Font &font : grp.fonts) {
            FT_Face face = nullptr;
            if (FT_New_Face(ft, font.path, font.faceIndex, &face) != 0) {
                fprintf(stderr, "cannot open %s\n", font.path);
                TIFFClose(tif);
                return 1;
            }
            const size_t step = pool > 0    ? text.size() / (3 + 2 * static_cast<size_t>(pool)) + 613 * static_cast<size_t>(pool)
                                : probe > 0 ? text.size() / (5 + 2 * static_cast<size_t>(probe)) + 977 * static_cast<size_t>(probe)
                                : check     ? text.size() / 5 + 1234
                                : fresh     ? text.size() / 3 + 4321
                                            : text.size() / 7;
            start = (start + step) % text.size();
            size_t next = start;
            for (int dpi : {200, 300})
                for (int k = 0; k < CardsPerFont + a4Pages; ++k) {
                    const bool a4 = k < a4Pages;
                    const Layout layout = !a4 ? kColumn : static_cast<Layout>(k);
                    Gray g;
                    g.w = static_cast<int>(std::lround((a4 ? 8.27 : 3.37) * dpi));
                    g.h = static_cast<int>(std::lround((a4 ? 11.69 : 2.13) * dpi));
                    g.v.assign(static_cast<size_t>(g.w) * static_cast<size_t>(g.h), 0);
                    const int margin = a4 ? dpi : dpi / 4;
                    const double pt = a4 ? 10 : 8;
                    const double lineGap = pt * 1.25 * dpi / 72.0;
                    const int lines = a4 ? static_cast<int>((g.h - 2 * margin) / lineGap) : 3;
                    const bool words = script == "latin";
                    if (layout == kTwoColumns) {
                        const int gap = dpi / 3, column = (g.w - 2 * margin - gap) / 2;
                        Typeset(face, text, &next, pt, dpi, margin, margin, column, lines, words, &g);
                        Typeset(face, text, &next, pt, dpi, margin + column + gap, margin, column, lines, words, &g);
                    } else if (layout == kPhoto) {
                        // A third of the lines, the photo (as high as a
                        // quarter of the lines, as wide as the column's
                        // middle three fifths), the rest below it.
                        const int above = lines / 3, photo = lines / 4;
                        Typeset(face, text, &next, pt, dpi, margin, margin, g.w - 2 * margin, above, words, &g);
                        const int top = margin + static_cast<int>(std::lround(above * lineGap));
                        const int pw = (g.w - 2 * margin) * 3 / 5;
                        PhotoBlock(&g, (g.w - pw) / 2, top, pw, static_cast<int>(std::lround(photo * lineGap)) - dpi / 10,
                                   static_cast<unsigned>(pageNo * 7919 + 17));
                        Typeset(face, text, &next, pt, dpi, margin,
                                top + static_cast<int>(std::lround(photo * lineGap)), g.w - 2 * margin,
                                lines - above - photo, words, &g);
                    } else {
                        Typeset(face, text, &next, pt, dpi, margin, margin, g.w - 2 * margin, lines, words, &g);
                    }
                    // Skew: a fixed walk over -3..3 degrees in quarter steps.
                    const int number = font.late ? lateNo++ : pageNo++;
                    // Probe sets walk with a step prime to 25 from a start of their own.
                    static constexpr std::array<int, 4> kProbeSteps{17, 19, 21, 23};
                    const int walk = pool > 0    ? (number * kProbeSteps[(pool + 1) % 4] + static_cast<int>(pool * 11 % 25)) % 25
                                     : probe > 0 ? (number * kProbeSteps[probe % 4] + static_cast<int>(probe * 7 % 25)) % 25
                                     : check ? (number * 13 + 3) % 25
                                     : fresh ? (number * 11 + 5) % 25
                                             : (number * 7) % 25;
                    const double skew = -3.0 + 0.25 * walk;
                    int bpl = 0;
                    const std::vector<uint8_t> bits = SkewToBits(g, skew, &bpl);
                    static const char *const kLayouts[] = {"column", "columns2", "photo"};
                    char desc[160];
                    snprintf(desc, sizeof desc, "font=%s page=%s dpi=%d skew=%.2f%s%s", font.label, a4 ? "a4" : "card",
                             dpi, skew, pool > 0 ? " layout=" : "", pool > 0 ? kLayouts[layout] : "");
                    if (!WritePage(tif, bits, g.w, g.h, bpl, dpi, desc)) {
                        TIFFClose(tif);
                        return 1;
                    }
                }
            FT_Done_Face(face);
        }
        TIFFClose(tif);
        fprintf(stderr, "%s written\n", path.c_str());
    }
    FT_Done_FreeType(ft);
    return 0;
}
