/*
 * MRDFacilities.cpp - tools around the zone reader that no detection calls:
 * a contrast stretch of the character boxes, the source text of pixel
 * templates, drawing of boxes and glyphs, collection of character patches,
 * and readable summaries of a recognised passport or visa.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/QXBlock.h"

#include "recognition/MRDLib.h"

// Works from the character boxes and answers that the zone reader leaves in MRDINFO and MRDANSWER,
// or from a plain gray image; each entry point stands alone and keeps no state between calls.
// Drawing goes through Strokes, which maps a character to segment bits, and Put, which clips at
// the canvas edge. Template text and the passport summary are appended to files in the current
// directory, while MRDPrintInfo writes to standard output. Texts travel with a length and are
// printed with a precision, because the lists need not be terminated.
static constexpr const char kLogSource[] = "MRDMain";

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Stroke segments of a drawn glyph.
enum : uint16_t {
    // One bit per segment, with the sides split into upper and lower halves, so a glyph is the OR
    // of its parts.
    kTop = 1, kBottom = 2, kLeftUp = 4, kLeftDown = 8, kRightUp = 16, kRightDown = 32, kMiddle = 64,
    kDiagDown = 128, kDiagUp = 256, kCentre = 512, kChevron = 1024,
};
constexpr uint16_t kLeft = kLeftUp | kLeftDown, kRight = kRightUp | kRightDown, kBox = kTop | kBottom | kLeft | kRight;

// A character outside the list, lower case included, has no strokes and shows as a plain black
// box. Some pairs look alike, such as 5 and S, 8 and B, or D and O; the diagonal in 0 sets it
// apart from O.
uint16_t Strokes(char ch) {
    switch (ch) {
    case '0': return kBox | kDiagUp;
    case '1': return kCentre;
    case '2': return kTop | kRightUp | kMiddle | kLeftDown | kBottom;
    case '3': return kTop | kRight | kMiddle | kBottom;
    case '4': return kLeftUp | kMiddle | kRight;
    case '5': return kTop | kLeftUp | kMiddle | kRightDown | kBottom;
    case '6': return kTop | kLeft | kMiddle | kRightDown | kBottom;
    case '7': return kTop | kDiagUp;
    case '8': return kBox | kMiddle;
    case '9': return kTop | kLeftUp | kRight | kMiddle | kBottom;
    case 'A': return kTop | kLeft | kRight | kMiddle;
    case 'B': return kBox | kMiddle;
    case 'C': return kTop | kLeft | kBottom;
    case 'D': return kBox;
    case 'E': return kTop | kLeft | kMiddle | kBottom;
    case 'F': return kTop | kLeft | kMiddle;
    case 'G': return kTop | kLeft | kRightDown | kBottom;
    case 'H': return kLeft | kRight | kMiddle;
    case 'I': return kCentre | kTop | kBottom;
    case 'J': return kRight | kBottom | kLeftDown;
    case 'K': return kLeft | kDiagUp | kDiagDown;
    case 'L': return kLeft | kBottom;
    case 'M': return kLeft | kRight | kTop | kCentre;
    case 'N': return kLeft | kRight | kDiagDown;
    case 'O': return kBox;
    case 'P': return kTop | kLeft | kRightUp | kMiddle;
    case 'Q': return kBox | kDiagDown;
    case 'R': return kTop | kLeft | kRightUp | kMiddle | kDiagDown;
    case 'S': return kTop | kLeftUp | kMiddle | kRightDown | kBottom;
    case 'T': return kTop | kCentre;
    case 'U': return kLeft | kRight | kBottom;
    case 'V': return kLeft | kDiagUp;
    case 'W': return kLeft | kRight | kBottom | kCentre;
    case 'X': return kDiagUp | kDiagDown;
    case 'Y': return kLeftUp | kRightUp | kMiddle | kCentre;
    case 'Z': return kTop | kDiagUp | kBottom;
    case '<': return kChevron;
    default: return 0;
    }
}

void Put(uint8_t *image, int32_t width, int32_t height, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    // Callers pass coordinates without checking them against the canvas, so clipping happens here.
    // Pixels are three interleaved bytes.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t *p = image + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    p[0] = r, p[1] = g, p[2] = b;
}

void Separator(FILE *f, const char *word) {
    char line[154];
    memset(line, '-', 153);
    line[153] = 0;
    // The two slashes make the line a comment in the generated source.
    line[0] = line[1] = '/';
    // Copied without its terminator, so the dashes continue after the word. It starts at column 8
    // and must leave the terminator at 153 alone.
    if (word) memcpy(line + 8, word, strlen(word));
    fprintf(f, "%s\n", line);
}

// The statements of one pixel group (character or background) of a template.
void WriteGroup(FILE *f, int32_t n, int32_t index, const char *prefix, const int32_t *xs, const int32_t *ys,
                int32_t count) {
    const char *t = "pTemplateDATA->pTemplateBuffer";
    // The two sizes add up to the grid: for n = 15 and 40 points the second is 225 - 40 = 185.
    fprintf(f, "%s[%d][%d].%sRoundSize = %d;\n", t, n, index, prefix, count);
    fprintf(f, "%s[%d][%d].%sBoxSize = %d;\n", t, n, index, prefix, n * n - count);
    // The generated code clears both pointers first, so an empty group leaves them NULL and gets
    // no allocation.
    fprintf(f, "%s[%d][%d].%sRoundPoint = NULL;\n", t, n, index, prefix);
    fprintf(f, "%s[%d][%d].%sRoundAddress = NULL;\n", t, n, index, prefix);
    if (count > 0) {
        fprintf(f, "%s[%d][%d].%sRoundPoint = (PAPT_GEO_POINT *)AllocateMemory(NULL, %d * sizeof(PAPT_GEO_POINT), 0);\n",
                t, n, index, prefix, count);
        fprintf(f, "if (%s[%d][%d].%sRoundPoint == NULL) return PAPT_ERR_LOWMEMORY;\n", t, n, index, prefix);
        fprintf(f, "%s[%d][%d].%sRoundAddress = (int32_t *)AllocateMemory(NULL, %d * sizeof(int32_t), 0);\n", t, n,
                index, prefix, count);
        fprintf(f, "if (%s[%d][%d].%sRoundAddress == NULL) return PAPT_ERR_LOWMEMORY;\n", t, n, index, prefix);
    }
    Separator(f, "Point");
    // Ten statements go on a line, and the last one ends its line whatever its position.
    for (int32_t i = 0; i < count; ++i)
        fprintf(f, "%s[%d][%d].%sRoundPoint[%d].x = %d, %s[%d][%d].%sRoundPoint[%d].y = %d;%s", t, n, index, prefix, i,
                xs[i], t, n, index, prefix, i, ys[i], (i % 10 == 9 || i == count - 1) ? "\n" : " ");
    Separator(f, "Address");
    // The row is multiplied by iWidth in the generated code, so offsets fit the image width at run
    // time: the point x = 4, y = 3 becomes iWidth * 3 + 4.
    for (int32_t i = 0; i < count; ++i)
        fprintf(f, "%s[%d][%d].%sRoundAddress[%d] = iWidth * %d + %d;%s", t, n, index, prefix, i, ys[i], xs[i],
                (i % 10 == 9 || i == count - 1) ? "\n" : " ");
    Separator(f, nullptr);
}

// Prints by length, with a space after each text; a null text prints as empty and a null list
// prints nothing.
void WriteCandidates(FILE *f, const MRDTEXTLIST &list) {
    for (int32_t i = 0; i < list.count && list.items; ++i)
        fprintf(f, "%.*s ", list.items[i].length, list.items[i].text ? list.items[i].text : "");
}

}  // namespace

// Gives each box of the first two lines its own contrast stretch. The gray image is changed at the
// very end, so a failed allocation leaves it as it was.
int32_t MRDStretchCharBoxes(uint8_t *gray, int32_t width, int32_t height, MRDINFO *info) {
    if (gray == nullptr || info == nullptr || width < 1 || height < 1) return 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    QXBlock copyB(n, QXBlock::kCaller);
    if (!copyB.ok()) {
        MRDLOG("Error! Allocate memory fail.\n");
        return MRD_ERR_MEMORY;
    }
    uint8_t *copy = copyB.get();
    // Levels are read from gray and written to copy, so overlapping boxes are measured on original
    // pixels; where they overlap, the box handled last sets the result.
    memcpy(copy, gray, n);
    for (int32_t k = 0; k < 44; ++k)
        for (int32_t line = 0; line < 2; ++line) {
            const MRDCHARBOX *b = info->line[line].box[k];
            if (b == nullptr) continue;
            // The window is as wide as the box is high, centred on the character, so a narrow
            // character still takes in background. A centre of 100 and a height of 20 cover
            // columns 90 to 110.
            const int32_t x0 = Clamp(static_cast<int32_t>(b->centreX - b->height / 2.0), 0, width - 1);
            const int32_t x1 = Clamp(static_cast<int32_t>(b->centreX + b->height / 2.0), 0, width - 1);
            const int32_t y0 = Clamp(b->top, 0, height - 1), y1 = Clamp(b->bottom, 0, height - 1);
            int64_t hist[256] = {}, sum = 0, count = 0;
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) {
                    const uint8_t v = gray[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                    ++hist[v], sum += v, ++count;
                }
            // A box whose bottom lies above its top covers no pixel, and the mean would divide by
            // zero.
            if (count == 0) continue;
            const auto mean = static_cast<int32_t>(sum / count);
            // The mean splits the histogram, and the most frequent level on each side stands for
            // dark and bright. The comparisons are strict, so a tie keeps the level nearer the
            // mean.
            int32_t dark = mean, bright = mean;
            for (int32_t v = mean; v >= 0; --v)
                if (hist[v] > hist[dark]) dark = v;
            for (int32_t v = mean; v <= 255; ++v)
                if (hist[v] > hist[bright]) bright = v;
            // A box of one gray level has nothing to stretch.
            if (bright == dark) continue;
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) {
                    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    // Maps dark to 0 and bright to 255. With dark 60 and bright 200, level 130
                    // becomes 70 * 255 / 140 = 127, and level 40 comes out negative and is clamped
                    // to 0.
                    copy[at] = static_cast<uint8_t>(Clamp((gray[at] - dark) * 255 / (bright - dark), 0, 255));
                }
        }
    memcpy(gray, copy, n);
    return 0;
}

// Resamples the image to twelve grids, 15 to 26 cells a side, and appends the source text for
// each. Repeated calls add to the same file.
int32_t MRDBuildTemplateText(const uint8_t *image, int32_t width, int32_t height, int32_t index) {
    if (image == nullptr || width < 1 || height < 1) return MRD_ERR_NOTFOUND;
    FILE *f = fopen("./Template.txt", "ab");
    if (f == nullptr) return MRD_ERR_NOTFOUND;
    // Sized for the largest grid, since all 676 cells may fall into one group.
    int32_t cx[26 * 26], cy[26 * 26], bx[26 * 26], by[26 * 26];
    for (int32_t n = 15; n <= 26; ++n) {
        // The step comes from the width and serves both axes, so the grid spans a square of width
        // by width pixels.
        const double step = static_cast<double>(width) / n;
        int32_t nc = 0, nb = 0;
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x) {
                const double sx = x * step, sy = y * step;
                const int32_t x0 = Clamp(static_cast<int32_t>(sx), 0, width - 1), y0 = Clamp(static_cast<int32_t>(sy), 0, height - 1);
                const int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
                const double fx = sx - x0, fy = sy - y0;
                auto p = [&](int32_t xx, int32_t yy) { return static_cast<double>(image[static_cast<size_t>(yy) * static_cast<size_t>(width) + static_cast<size_t>(xx)]); };
                // Bilinear blend of four neighbours. A width of 20 at n = 16 gives a step of 1.25,
                // so column 1 takes 0.75 of pixel 1 and 0.25 of pixel 2.
                const double v = p(x0, y0) * (1 - fx) * (1 - fy) + p(x1, y0) * fx * (1 - fy) + p(x0, y1) * (1 - fx) * fy +
                                 p(x1, y1) * fx * fy;
                // Darker than 180 counts as character; exactly 180 goes to the background group.
                if (v < 180) cx[nc] = x, cy[nc++] = y;
                else bx[nb] = x, by[nb++] = y;
            }
        WriteGroup(f, n, index, "Char", cx, cy, nc);
        WriteGroup(f, n, index, "NoChar", bx, by, nb);
    }
    fclose(f);
    return 0;
}

// Blackens the box, edges included, then draws the strokes in white. The slope affects the
// diagonals alone.
int32_t MRDDrawGlyph(uint8_t *image, int32_t width, int32_t height, int32_t slopeX, int32_t slopeY, int32_t left,
                     int32_t top, int32_t right, int32_t bottom, char ch) {
    // The canvas height bounds every write, so a box past it is clipped.
    if (image == nullptr || width < 1 || height < 1 || right < left || bottom < top) return 0;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) Put(image, width, height, x, y, 0, 0, 0);
    const uint16_t s = Strokes(ch);
    const int32_t mid = (top + bottom) / 2, cx = (left + right) / 2;
    // Columns moved per row: a slope of 1 over 4 shifts a diagonal by one column every four rows.
    // A slopeY of 0 makes it vertical instead of dividing by zero.
    const double lean = slopeY != 0 ? static_cast<double>(slopeX) / slopeY : 0.0;
    // Keeps strokes inside the box, which the shifted ones can leave; Put then clips to the
    // canvas.
    auto white = [&](int32_t x, int32_t y) {
        if (x >= left && x <= right && y >= top && y <= bottom) Put(image, width, height, x, y, 255, 255, 255);
    };
    for (int32_t x = left; x <= right; ++x) {
        if (s & kTop) white(x, top);
        if (s & kBottom) white(x, bottom);
        if (s & kMiddle) white(x, mid);
    }
    for (int32_t y = top; y <= bottom; ++y) {
        // The middle row belongs to the upper half, so the two halves of a side meet without a gap
        // or overlap.
        const bool up = y <= mid;
        if ((s & kLeftUp && up) || (s & kLeftDown && !up)) white(left, y);
        if ((s & kRightUp && up) || (s & kRightDown && !up)) white(right, y);
        if (s & kCentre) white(cx, y);
        const auto d = static_cast<int32_t>((y - top) * lean);
        if (s & kDiagDown) white(left + d, y);
        if (s & kDiagUp) white(right - d, y);
        // Runs left one column per row down to the middle and back again. With top 0, bottom 20
        // and right 30 it passes x = 30 at row 0, 20 at row 10 and 30 at row 20.
        if (s & kChevron) white(right - (up ? y - top : bottom - y), y);
    }
    return 0;
}

int32_t MRDDrawResult(const uint8_t *gray, int32_t width, int32_t height, const MRDINFO *info) {
    if (gray == nullptr || info == nullptr || width < 1 || height < 1) return 0;
    // Three bands of the page height: the gray page fills the middle one, leaving room for glyphs
    // above and below it.
    const int32_t H3 = height * 3;
    QXBlock canvasB(qxMulSize(static_cast<size_t>(width), static_cast<size_t>(H3), 3), QXBlock::kCaller);
    if (!canvasB.ok()) {
        MRDLOG("Error! Allocate memory fail.\n");
        return MRD_ERR_MEMORY;
    }
    uint8_t *canvas = canvasB.get();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = gray[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            Put(canvas, width, H3, x, y + height, v, v, v);
        }
    for (int32_t line = 0; line < 3; ++line) {
        const MRDLINE &l = info->line[line];
        for (int32_t k = 0; k < 44; ++k) {
            const MRDCHARBOX *b = l.box[k];
            if (b == nullptr) continue;
            // Sets the first byte of a pixel and keeps the other two, so the outline is tinted
            // over the page. Coordinates are tested against the page, not the canvas, which keeps
            // outlines out of the other bands.
            for (int32_t x = b->left; x <= b->right; ++x)
                for (const int32_t y : {b->top, b->bottom})
                    if (x >= 0 && x < width && y >= 0 && y < height)
                        canvas[(static_cast<size_t>(y + height) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3] = 255;
            for (int32_t y = b->top; y <= b->bottom; ++y)
                for (const int32_t x : {b->left, b->right})
                    if (x >= 0 && x < width && y >= 0 && y < height)
                        canvas[(static_cast<size_t>(y + height) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3] = 255;
            // The third line gets outlines but no glyphs.
            if (line > 1) continue;
            const int32_t h = b->bottom - b->top;
            const int32_t top = line == 0 ? height - 10 - h : 2 * height + 10;
            if (top >= 0 && top + h < H3)
                MRDDrawGlyph(canvas, width, H3, 1, 4, b->left, top, b->right, top + h, l.text[k]);
        }
    }
    return 0;
}

int32_t MRDCollectCharPatches(const uint8_t *gray, int32_t width, int32_t height) {
    if (gray == nullptr || width < 1 || height < 1) return 0;
    MRDFLOODFILL ctx;
    if (MRDFloodFillCreate(&ctx, width, height) != 0) return MRD_ERR_MEMORY;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    QXBlock pageB(n, QXBlock::kCaller), patchB(22 * 22, QXBlock::kCaller);
    if (pageB.ok() && patchB.ok()) {
        uint8_t *page = pageB.get(), *patch = patchB.get();
        // Inverts while thresholding: ink below 200 becomes 255, the value handed to the flood
        // fill.
        for (size_t i = 0; i < n; ++i) page[i] = gray[i] < 200 ? 255 : 0;
        MRDFloodFill(&ctx, page, width, height, 255);
        // Objects are numbered from 1, so the loop includes ctx.count and leaves out entry 0.
        for (int32_t i = 1; i <= ctx.count; ++i) {
            const MRDOBJECT &o = ctx.objects[i];
            if (o.height < 16 || o.height > 29) continue;
            const int32_t cx = (o.left + o.right) / 2, cy = (o.top + o.bottom) / 2;
            // From 10 before the centre to 11 after it makes 22 rows and 22 columns. Coordinates
            // past the page edge are clamped and repeat the border pixel.
            for (int32_t y = cy - 10; y <= cy + 11; ++y)
                for (int32_t x = cx - 10; x <= cx + 11; ++x)
                    patch[(y - cy + 10) * 22 + (x - cx + 10)] =
                        gray[static_cast<size_t>(Clamp(y, 0, height - 1)) * static_cast<size_t>(width) +
                             static_cast<size_t>(Clamp(x, 0, width - 1))];
        }
    }
    // Placed after the block so that the fill context is released even when a buffer could not be
    // allocated.
    MRDFloodFillFree(&ctx);
    return 0;
}

// Returns 0 in every case, also when the file cannot be opened, so the result does not tell
// whether anything was written.
int32_t MRDWritePassportAnswer(const MRDANSWER *a) {
    if (a == nullptr) return 0;
    FILE *f = fopen(".\\AnswerOutput.txt", "a");
    if (f == nullptr) return 0;
    char rule[91];
    memset(rule, '-', 90);
    rule[90] = 0;
    fprintf(f, "%s\n-----Frist Line-----\n", rule);
    if (a->stateOk) fprintf(f, "1.Country is %.3s\n", a->state);
    else fprintf(f, "1.Country failed\n");
    if (a->name.count > 0) {
        fprintf(f, "2.Name is ");
        WriteCandidates(f, a->name);
        fprintf(f, "\n");
    } else {
        fprintf(f, "2.Name failed\n");
    }
    fprintf(f, "-----Second Line-----\n");
    // Three outcomes: the text when the field is valid, its candidates on one line when there are
    // some, or a failure note. A null cands leaves the first and last.
    auto field = [&](const char *label, const char *text, int32_t len, uint8_t ok, const MRDTEXTLIST *cands) {
        if (ok) {
            fprintf(f, "%s is %.*s\n", label, len, text);
        } else if (cands && cands->count > 0) {
            fprintf(f, "%s is ", label);
            WriteCandidates(f, *cands);
            fprintf(f, "\n");
        } else {
            fprintf(f, "%s failed\n", label);
        }
    };
    field("1.PassportNumber", a->number, 9, a->numberOk, &a->numberCands);
    field("2.Country", a->nationality, 3, a->nationalityOk, nullptr);
    field("3.Birth Date", a->birth, 6, a->birthOk, &a->birthCands);
    // A single character serves as the text because the precision of 1 stops the print after it.
    field("4.Gender", &a->sex, 1, a->sexOk, nullptr);
    field("5.Expiry Date", a->expiry, 6, a->expiryOk, &a->expiryCands);
    field("6.Other Message", a->optional, 14, a->optionalOk, &a->optionalCands);
    fprintf(f, "%s\n", rule);
    fclose(f);
    return 0;
}

// Handles the passport and the two visa forms and prints nothing for others. Unlike the file
// summary, a failed field is reported as failed first and its candidates follow, one to a line.
int32_t MRDPrintInfo(MRDANSWER a) {
    if (a.form != MRD_FORM_PASSPORT && a.form != MRD_FORM_VISA_A && a.form != MRD_FORM_VISA_B) return 0;
    auto field = [](const char *label, const char *text, int32_t len, uint8_t ok, const MRDTEXTLIST *cands) {
        if (ok) {
            printf("%s is %.*s\n", label, len, text);
            return;
        }
        printf("%s failed\n", label);
        for (int32_t i = 0; cands && cands->items && i < cands->count; ++i)
            printf("%s Maybe is %.*s\n", label, cands->items[i].length, cands->items[i].text);
    };
    field("First Line Country", a.state, 3, a.stateOk, nullptr);
    // The name is printed as a list of possibilities, with no valid flag consulted.
    printf("First Line Name Maybe is");
    for (int32_t i = 0; a.name.items && i < a.name.count; ++i) printf(" %.*s", a.name.items[i].length, a.name.items[i].text);
    printf("\n");
    field("Second Line Passport Number", a.number, 9, a.numberOk, &a.numberCands);
    field("Second Line Country", a.nationality, 3, a.nationalityOk, nullptr);
    field("Second Line Birth", a.birth, 6, a.birthOk, &a.birthCands);
    if (a.sexOk) printf("Second Line Gender is %c\n", a.sex);
    else printf("Second Line Gender failed\n");
    field("Second Line Expiry", a.expiry, 6, a.expiryOk, &a.expiryCands);
    // The length of the optional field depends on the form: 8 characters for visa B, 16 for visa A
    // and 14 for a passport.
    field("Second Line Other Message", a.optional, a.form == MRD_FORM_VISA_B ? 8 : (a.form == MRD_FORM_VISA_A ? 16 : 14),
          a.optionalOk, &a.optionalCands);
    // Whole-line readings are printed for the passport form alone.
    if (a.form == MRD_FORM_PASSPORT)
        for (int32_t i = 0; a.lines.items && i < a.lines.count; ++i)
            printf("Second Line All Message Maybe is %.*s\n", a.lines.items[i].length, a.lines.items[i].text);
    return 0;
}
