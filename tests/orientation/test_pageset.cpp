// The engine on pages of the committed page sets (bench/aopages,
// bench/aopages-fresh and bench/aopages-check, made by tools/aopages, and
// single pages of its probe sets in pages/):
// text from licence files and message catalogues, skewed within 3 degrees,
// in fonts the tables come from and in others.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "GlyphPage.h"
#include "TextLines.h"
#include "orientation/AOLib.h"

namespace {

// Page `index` of a set file as 8-bit gray (paper 235, ink 30).
bool ReadPage(const char *dir, const char *file, int index, std::vector<uint8_t> *gray, int *w, int *h, int *dpi) {
    TIFF *tif = TIFFOpen((std::string(dir) + "/" + file + ".tif").c_str(), "r");
    if (tif == nullptr) return false;
    bool ok = TIFFSetDirectory(tif, static_cast<tdir_t>(index)) != 0;
    uint32_t tw = 0, th = 0;
    float res = 0;
    ok = ok && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &tw) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &th) &&
         TIFFGetField(tif, TIFFTAG_XRESOLUTION, &res);
    if (ok) {
        *w = static_cast<int>(tw);
        *h = static_cast<int>(th);
        *dpi = static_cast<int>(res + 0.5f);
        gray->assign(static_cast<size_t>(tw) * th, 235);
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; ok && y < th; ++y) {
            ok = TIFFReadScanline(tif, row.data(), y, 0) >= 0;
            for (uint32_t x = 0; ok && x < tw; ++x)
                if (row[x / 8] & (0x80 >> (x % 8))) (*gray)[static_cast<size_t>(y) * tw + x] = 30;   // 1 = ink
        }
    }
    TIFFClose(tif);
    return ok;
}

TEST(PageSet, EachTurnIsFoundOrLeftOpen) {
    struct Case {
        const char *dir, *file;
        int index, bpp;
        int mustDecide;   // the turns (bit q) that must be found; the others may stay open
        bool inkInOnes = false;   // a 1-bit page inverted: ink 1, paper 0
    } cases[] = {
        {QX_AOPAGES_DIR, "zh-holdout", 5, 1, 0xF},      // brush-style AR PL UKai, A4 300 dpi
        {QX_AOPAGES_DIR, "ko-template", 12, 8, 0xF},    // Noto Sans CJK KR card, 200 dpi
        {QX_AOPAGES_DIR, "ko-template", 17, 24, 0xF},   // the same font, 300 dpi
        {QX_AOPAGES_DIR, "latin-holdout", 0, 32, 0xF},  // FreeSans A4, 200 dpi
        {QX_AOPAGES_DIR, "ko-template", 15, 8, 0xF},  // Noto Sans CJK KR A4, 300 dpi: Latin-shaped votes in early bands
        {QX_AOPAGES_DIR, "zh-template", 23, 24, 0xF},  // 3-line cards: a few characters must decide
        {QX_AOPAGES_DIR, "zh-holdout", 8, 1, 0xF},     // UKai card, 300 dpi
        {QX_AOPAGES_DIR, "ko-holdout", 1, 32, 0xF},    // Nanum Myeongjo card, 200 dpi
        {QX_AOPAGES_DIR, "zh-holdout", 4, 8, 0xF},     // UKai card at 200 dpi: the characters lean, the layout decides
        {QX_AOPAGES_DIR, "zh-holdout", 1, 8, 0xF},     // UKai card at 200 dpi: one record matches at two turns
        {QX_AOPAGES_DIR, "zh-holdout", 2, 24, 0xF},    // UKai card at 200 dpi: ascender ink points the wrong way
        // Noto Serif CJK KR A4, 300 dpi: turned by a half or three quarters,
        // Hangul letters look like L and T to the outline templates.
        {QX_AOPAGES_FRESH_DIR, "ko-template", 55, 8, 0xF},
        // 200-dpi cards the characters decide only at 300 dpi (a second
        // look, enlarged), also from a 1-bit page with its ink in the ones.
        {QX_AOPAGES_FRESH_DIR, "zh-template", 2, 24, 0xF},
        {QX_AOPAGES_FRESH_DIR, "ko-holdout", 10, 1, 0xF},
        {QX_AOPAGES_FRESH_DIR, "ko-holdout", 10, 1, 0xF, true},
        // UKai cards: at 300 dpi one character matched before the tables
        // had kai-style records; at 200 dpi the last votes come to exactly
        // twice the other side's.
        {QX_AOPAGES_FRESH_DIR, "zh-holdout", 17, 8, 0xF},
        {QX_AOPAGES_FRESH_DIR, "zh-holdout", 8, 24, 0xF},
        // A UKai card at 200 dpi whose radical 亻 the records of two fonts
        // read at opposite turns; its five matches alone are too few, the
        // dots over its characters decide.
        {QX_AOPAGES_FRESH_DIR, "zh-holdout", 5, 32, 0xF},
        // A 3-line card in a Chinese table font at 200 dpi: records that read
        // their own character in another table font at a half turn used to
        // split its votes.
        {QX_AOPAGES_CHECK_DIR, "zh-template", 1, 24, 0xF},
        // A Nanum Myeongjo card at 200 dpi: Chinese records read its Hangul
        // upright at every turn until Korean text counted only Hangul.
        {QX_AOPAGES_FRESH_DIR, "ko-holdout", 4, 8, 0xF},
        // A UKai card at 200 dpi that records of kana and of 亻 read as
        // turned by a half at three of its turns.
        {QX_AOPAGES_CHECK_DIR, "zh-holdout", 3, 8, 0xF},
        // A Noto Sans CJK KR card at 300 dpi (probe 4, ko-template page 38)
        // whose outline votes pass the threshold but not twice their other
        // side's: its Hangul matches, which agree, must count.
        {QX_AOPAGES_PROBE_DIR, "ko-notosanskr-card-300", 0, 8, 0xF},
        // A Nanum Myeongjo card at 200 dpi (probe 8, ko-holdout page 1):
        // five Hangul matches against eleven of the Chinese and kana sets,
        // which read it at two other turns.
        {QX_AOPAGES_PROBE_DIR, "ko-nanummyeongjo-card-200", 0, 8, 0xF},
        // Another (probe 4, ko-holdout page 2): at 200 dpi one Hangul match
        // and four Chinese ones that read it upright when it is turned by a
        // half decide by the last-resort cues; the 300-dpi look must answer.
        {QX_AOPAGES_PROBE_DIR, "ko-nanummyeongjo-card-200-b", 0, 8, 0xF},
        // And a third (probe 12, ko-holdout page 5): three Hangul matches
        // agree; the Chinese and kana records, eleven, scatter over the
        // other turns.
        {QX_AOPAGES_PROBE_DIR, "ko-nanummyeongjo-card-200-c", 0, 8, 0xF},
        // A UKai card at 200 dpi (probe 14, zh-holdout page 7) whose strokes
        // two digit records read as 4 turned by a half.
        {QX_AOPAGES_PROBE_DIR, "zh-ukai-card-200", 0, 8, 0xF},
        // A WenQuanYi Zen Hei card at 200 dpi (probe 18, zh-template page
        // 23) whose strokes one jamo record takes for its letter six times:
        // it is not Korean text.
        {QX_AOPAGES_PROBE_DIR, "zh-wqyzenhei-card-200", 0, 8, 0xF},
        // A FreeSerif card at 200 dpi (probe 1, latin-holdout page 29):
        // turned by a half, its outline matches alone read it upright, 65
        // votes to 30; the 300-dpi look must answer.
        {QX_AOPAGES_PROBE_DIR, "latin-freeserif-card-200-b", 0, 8, 0xF},
        // Cards the characters decide only enlarged past 300 dpi: a UKai
        // card at 300 dpi (probe 27, zh-holdout page 17) and a Nanum
        // Myeongjo card at 200 dpi (probe 24, ko-holdout page 2).
        {QX_AOPAGES_PROBE_DIR, "zh-ukai-card-300", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "ko-nanummyeongjo-card-200-d", 0, 8, 0xF},
        // An AR PL UMing card at 200 dpi (probe 31, zh-template page 7):
        // turned by a half or three quarters, each look leaves it open leaning the right way; the
        // looks together must answer.
        {QX_AOPAGES_PROBE_DIR, "zh-uming-card-200-b", 0, 8, 0xF},
        // A Noto Mono A4 page at 200 dpi (tuning pool 2, latin page 0): the
        // monospaced grid peaks in a single degree of its lattice (two lines
        // down, one character across) above the text lines' own direction.
        {QX_AOPAGES_PROBE_DIR, "latin-notomono-a4-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-notomono-a4-200", 0, 1, 0xF},
        // A FreeMono card at 200 dpi (tuning set 1, latin page 34): its
        // thin strokes give the outline templates little, and Chinese and
        // kana records read it turned by a half at every turn.
        {QX_AOPAGES_PROBE_DIR, "latin-freemono-card-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-freemono-card-200", 0, 1, 0xF},
        // Thin-stroked typewriter cards at 200 dpi whose letters break into
        // pieces when traced: a TeX Gyre Cursor card (mono set 1, latin
        // page 12) read turned by a half at every turn, and a FreeMono card
        // (tuning set 2, latin page 29) likewise; traced with their gaps
        // closed they are read upright.
        {QX_AOPAGES_PROBE_DIR, "latin-texgyrecursor-card-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-texgyrecursor-card-200", 0, 1, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-freemono-card-200-b", 0, 8, 0xF},
        // A JetBrains Mono A4 page at 200 dpi in two columns of capitals
        // (capitals set 1, latin page 157): the character columns of its
        // grid, as tall as the page, peak above the short text lines, which
        // read it a quarter behind at two turns.
        {QX_AOPAGES_PROBE_DIR, "latin-jetbrainsmono-caps-a4-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-jetbrainsmono-caps-a4-200", 0, 1, 0xF},
        // Cards set in capitals only, with no dots above their lines: a
        // Nimbus Roman card at 200 dpi (capitals set 3, latin page 35),
        // whose commas and stops said it was turned by a half and left it
        // open upright; a GNU Typewriter card at 300 dpi (mono set 3, latin
        // page 75), whose serifed capitals Hangul records read a quarter
        // off at every turn.
        {QX_AOPAGES_PROBE_DIR, "latin-nimbusroman-caps-card-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-nimbusroman-caps-card-200", 0, 1, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-gnutypewriter-card-300", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-gnutypewriter-card-300", 0, 1, 0xF},
        // Monospaced cards at 200 dpi with a tall x-height: an M+ Code 60
        // card (newmono set 2, latin page 5) and an M+ Code Latin 60 card
        // (monocards set 1, latin page 68), whose x-height letters traced
        // a capital L and a digit 5 turned by a half and read them
        // upside down.
        {QX_AOPAGES_PROBE_DIR, "latin-mpluscode60-card-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-mpluscode60-card-200", 0, 1, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-mpluscodelatin60-card-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-mpluscodelatin60-card-200", 0, 1, 0xF},
        // A Latin Modern Roman card at 200 dpi in capitals (newcaps set 1,
        // latin page 31), a tenth of whose letters sit beside a taller one:
        // not lines of capitals at a limit of a tenth, and left open.
        {QX_AOPAGES_PROBE_DIR, "latin-lmroman10-caps-card-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "latin-lmroman10-caps-card-200", 0, 1, 0xF},
        // Korean cards whose few Hangul matches agree while Chinese and kana
        // records read their syllables turned by a half: an UnJamo Batang
        // card at 300 dpi (Korean and Chinese tuning set 1, ko page 99),
        // left open or read turned, and an UnGraphic card at 200 dpi (ko
        // page 110), read turned by a half at every turn.
        {QX_AOPAGES_PROBE_DIR, "ko-unjamobatang-card-300", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "ko-unjamobatang-card-300", 0, 1, 0xF},
        {QX_AOPAGES_PROBE_DIR, "ko-ungraphic-card-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "ko-ungraphic-card-200", 0, 1, 0xF},
        // An UnJamo Sora card at 200 dpi (the same set, ko page 55): one
        // Hangul match, and kana records that read it at two turns lead,
        // with the Chinese ones, to the half turn.
        {QX_AOPAGES_PROBE_DIR, "ko-unjamosora-card-200", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "ko-unjamosora-card-200", 0, 1, 0xF},
        // Another (ko page 61), whose Chinese, kana and Hangul matches all
        // read it turned by a half at every turn; most stems of its
        // syllables stand at their right, beside their consonants.
        {QX_AOPAGES_PROBE_DIR, "ko-unjamosora-card-200-b", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "ko-unjamosora-card-200-b", 0, 1, 0xF},
        // A Japanese card in Ume P Mincho S3 at 300 dpi (a tuning page of
        // Mincho faces, ja page 45): its kana and kanji strokes count as
        // stems, 13 to 6 for the half turn, and no Hangul matches; the
        // Chinese and kana matches read it upright.
        {QX_AOPAGES_PROBE_DIR, "ja-umepminchos3-card-300", 0, 8, 0xF},
        {QX_AOPAGES_PROBE_DIR, "ja-umepminchos3-card-300", 0, 1, 0xF},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> up;
        int w = 0, h = 0, dpi = 0;
        ASSERT_TRUE(ReadPage(c.dir, c.file, c.index, &up, &w, &h, &dpi)) << c.dir << " " << c.file << " " << c.index;
        for (int q = 0; q < 4; ++q) {
            SCOPED_TRACE(testing::Message() << c.file << " page " << c.index << " bpp " << c.bpp << " q " << q);
            int tw = w, th = h;
            const auto page = textlines::Turn(up, &tw, &th, q);
            const int32_t stride = (tw * c.bpp + 7) / 8;
            auto img = AtDepth(page, tw, th, c.bpp, stride);
            if (c.inkInOnes)
                for (uint8_t &b : img) b = static_cast<uint8_t>(~b);
            int32_t a = 0;
            ASSERT_EQ(DetectAngle(img.data(), &a, c.bpp, tw, th, stride, dpi, nullptr, nullptr, 0, 0, 0, 0, 0, 0), 0);
            if ((c.mustDecide >> q & 1) || a != -128) EXPECT_EQ(a, q * 11520);
        }
    }
}

}  // namespace
