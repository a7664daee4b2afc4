// The score of a form-line removal against a page's masks: the share of
// rule pixels removed, counting only rule pixels more than 2 pixels from
// any text (those within belong to a crossing or a touch), and the share of
// text pixels kept. ink(x, y) tells whether the output has ink there. A
// second form also leaves out the rule pixels under the strokes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxtest {

struct RuleShares {
    double removed, kept;
};

template <typename Ink>
RuleShares ScoreRules(int w, int h, const std::vector<uint8_t> &rule, const std::vector<uint8_t> &text, Ink ink) {
    int64_t lines = 0, removed = 0, texts = 0, kept = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (text[i]) {
                ++texts;
                kept += ink(x, y);
                continue;
            }
            if (!rule[i]) continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    near = xx >= 0 && yy >= 0 && xx < w && yy < h && text[static_cast<size_t>(yy) * w + xx];
                }
            if (near) continue;
            ++lines;
            removed += !ink(x, y);
        }
    return {lines ? static_cast<double>(removed) / static_cast<double>(lines) : 1.0,
            texts ? static_cast<double>(kept) / static_cast<double>(texts) : 1.0};
}

// A page record with width, height and the masks `lines` and `text`.
template <typename Form, typename Ink> RuleShares ScoreRules(const Form &f, Ink ink) {
    return ScoreRules(f.width, f.height, f.lines, f.text, ink);
}

// The same score where the pixels of a rule under a stroke (a bowl resting
// on it, a stroke drawn along it) belong to the stroke: rule pixels within
// a pixel of the stroke's ink over the rule count neither as rule to
// remove nor as text to keep. A page record with the masks `lines`, `text`
// and `strokes` (the text's ink, over the rules too).
template <typename Form, typename Ink>
RuleShares ScoreRulesBesideStrokes(const Form &f, Ink ink) {
    const int w = f.width, h = f.height;
    std::vector<uint8_t> rule(f.lines);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!f.strokes[static_cast<size_t>(y) * w + x]) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < w && yy < h) rule[static_cast<size_t>(yy) * w + xx] = 0;
                }
        }
    return ScoreRules(w, h, rule, f.text, ink);
}

}  // namespace qxtest
