/*
 * AOLineMarks.cpp - small marks of a band's text lines, above and below
 * the middle of their line.
 *
 * Chinese and Japanese characters carry many small separate marks: the
 * dots and short strokes that top them (the dot of 文, 方, 主, 讠, 宀, 亠)
 * far more often than they end them. On a page of those scripts the marks
 * above the middle of the lines outnumber those below: the count tells the
 * page's up from its down where few characters match (a brush face at
 * 200 dpi, say). Only marks over or under a character count; punctuation
 * beside the characters does not.
 */
#include <algorithm>
#include <cmath>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "orientation/AOLib.h"

namespace {

// A component's centre across the lines (u, grows downward on an upright
// page), along them (v), and its size.
struct Mark {
    double u, v;
    int32_t size;
};

// A text line: the middle of its characters across the lines, their
// median size and where the line starts and ends along it.
struct MarkLine {
    double middle, em, first, last;
    size_t begin, end;   // its characters in the sorted list
};

}  // namespace

bool AOCountLineMarks(const KTContour *components, int32_t count, int32_t dx, int32_t dy, int32_t theta, double u0,
                      double u1, int32_t minSize, int32_t maxSize, AOLineMarkCount *marks) {
    if (components == nullptr || marks == nullptr || count < 1 || minSize < 1 || maxSize < minSize) return true;
    const double s = std::sin(theta * M_PI / 180.0), c = std::cos(theta * M_PI / 180.0);
    const size_t n = static_cast<size_t>(count);
    // Characters and marks (at most count of each), lines (at most a fifth
    // of the characters) and room for the medians.
    QXBlock charBlock(qxMulSize(n, sizeof(Mark))), smallBlock(qxMulSize(n, sizeof(Mark))),
        lineBlock(qxMulSize(n / 5 + 1, sizeof(MarkLine))), valueBlock(qxMulSize(n, 2 * sizeof(double)));
    auto *chars = reinterpret_cast<Mark *>(charBlock.get());
    auto *small = reinterpret_cast<Mark *>(smallBlock.get());
    auto *lines = reinterpret_cast<MarkLine *>(lineBlock.get());
    auto *us = reinterpret_cast<double *>(valueBlock.get());
    if (!chars || !small || !lines || !us) return false;
    double *ems = us + n;
    size_t nChars = 0, nSmall = 0, nLines = 0;
    for (int32_t i = 0; i < count; ++i) {
        const KTOutline *o = components[i].outline;
        if (o == nullptr) continue;
        const int32_t w = o->right - o->left + 1, h = o->bottom - o->top + 1;
        const int32_t size = std::max(w, h);
        if (size < 2 || size > maxSize) continue;
        const double cx = (o->left + o->right) / 2.0 + dx, cy = (o->top + o->bottom) / 2.0 + dy;
        const Mark m{-cx * s + cy * c, cx * c + cy * s, size};
        if (m.u < u0 - maxSize || m.u >= u1 + maxSize) continue;
        if (size >= minSize) {
            if (m.u >= u0 && m.u < u1) chars[nChars++] = m;
        } else {
            small[nSmall++] = m;
        }
    }
    if (nChars < 5 || nSmall == 0) return true;
    // Lines: the characters sorted across the lines, split where the gap
    // exceeds 0.6 of their median size.
    for (size_t i = 0; i < nChars; ++i) ems[i] = chars[i].size;
    std::nth_element(ems, ems + nChars / 2, ems + nChars);
    const double gap = 0.6 * ems[nChars / 2];
    std::sort(chars, chars + nChars, [](const Mark &a, const Mark &b) { return a.u < b.u; });
    for (size_t i = 0; i < nChars;) {
        size_t j = i + 1;
        while (j < nChars && chars[j].u - chars[j - 1].u <= gap) ++j;
        if (j - i >= 5 && nLines < n / 5 + 1) {
            double first = 1e18, last = -1e18;
            for (size_t k = i; k < j; ++k) {
                us[k - i] = chars[k].u;
                ems[k - i] = chars[k].size;
                first = std::min(first, chars[k].v);
                last = std::max(last, chars[k].v);
            }
            const size_t len = j - i;
            std::nth_element(us, us + len / 2, us + len);
            std::nth_element(ems, ems + len / 2, ems + len);
            lines[nLines++] = MarkLine{us[len / 2], ems[len / 2], first, last, i, j};
        }
        i = j;
    }
    // A mark under 0.3 of its line's size, within 0.7 of it from the middle
    // and between the line's ends, counts above or below when it lies more
    // than 0.2 of the size from the middle.
    for (size_t mi = 0; mi < nSmall; ++mi) {
        const Mark &m = small[mi];
        const MarkLine *best = nullptr;
        double bestD = 0;
        for (size_t li = 0; li < nLines; ++li) {
            const MarkLine &l = lines[li];
            const double d = (m.u - l.middle) / l.em;
            if (std::fabs(d) > 0.7 || m.v < l.first - l.em / 2 || m.v > l.last + l.em / 2) continue;
            if (best == nullptr || std::fabs(d) < std::fabs(bestD)) best = &l, bestD = d;
        }
        if (best == nullptr || m.size >= 0.3 * best->em || std::fabs(bestD) <= 0.2) continue;
        // Only a mark within a character's extent along the line belongs to
        // it (a dot over a stroke); one beside every character is
        // punctuation, whose place differs between faces and scripts.
        bool attached = false;
        for (size_t k = best->begin; k < best->end && !attached; ++k)
            attached = std::fabs(m.v - chars[k].v) <= chars[k].size / 2.0;
        if (!attached) continue;
        if (bestD < 0) ++marks->above;
        else ++marks->below;
    }
    return true;
}
