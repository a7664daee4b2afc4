// OMR template files: written and read back, the reader's text rules
// (reordered boxes, values with blanks and letters, list ends, the minimum
// pick number) and malformed templates.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "corrections/CORLib.h"
#include "support/support.h"

namespace {

// The test's name becomes part of the directory name, so each caller must pass a different one to
// get a file of its own.
std::string WriteText(const std::string &name, const std::string &text) {
    const std::string path = qxtest::ScratchDir("omr-" + name) + "/t.omr";
    FILE *f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
}

// Runs the reader once on construction and owns whatever it hands back until the end of the scope.
// The -1 starting values show whether a field was set: a template with no full size is expected to
// leave width at -1. Don't copy a Read, since both copies would free the same lists.
struct Read {
    int64_t result = 0;
    int32_t width = -1, height = -1, sortCount = -1, minNumber = 0;
    OMRMark *marks = nullptr, *markTail = nullptr;
    OMRPickPoint *picks = nullptr, *pickTail = nullptr;
    OMRSortPoint *sort = nullptr;
    explicit Read(const std::string &path) {
        result = OMRReadTemplate(path.c_str(), &width, &height, &marks, &markTail, &picks, &pickTail, &sort,
                                 &sortCount, &minNumber);
    }
    // Also runs after a failed read, when marks and sort are expected to be null, so the free
    // functions get null pointers here. The tail pointers are not released separately.
    ~Read() {
        OMRFreeMarks(marks);
        OMRFreePicks(picks);
        FreeMemory(sort);
    }
};

TEST(OMRTemplate, WrittenAndReadBack) {
    // Built back to front because each record points to the next: p1 (number 35) heads the list
    // and p2 (number 20) ends it. The records live on the stack, so the writer must not free them.
    OMRPickPoint p2{5, 6, 7, 8, 9, 10, 20, 0, nullptr}, p1{1, 2, 3, 4, 5, 6, 35, 0, &p2};
    // b runs from 40,41 to 30,31, with its corners swapped on purpose, while a is already in
    // order.
    OMRMarkPos b{40, 41, 30, 31, 35, 36, nullptr}, a{10, 11, 20, 21, 15, 16, &b};
    // The area is swapped too, 100,200 to 10,20, which is why x0 is expected to be 10 after
    // writing and x1 to be 100 after reading.
    OMRMark m{100, 200, 10, 20, nullptr, &a};
    const OMRSortPoint sort[3] = {{1, 2}, {3, 4}, {5, 6}};
    const std::string path = qxtest::ScratchDir("omr-write") + "/t.omr";
    ASSERT_EQ(OMRWriteTemplate(path.c_str(), 1700, 2200, &m, &p1, sort, 3), 0);
    EXPECT_EQ(m.x0, 10) << "the writer orders the area's box in place";
    Read r(path);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.width, 1700);
    EXPECT_EQ(r.height, 2200);
    ASSERT_NE(r.picks, nullptr);
    EXPECT_EQ(r.picks->number, 35);
    ASSERT_NE(r.picks->next, nullptr);
    EXPECT_EQ(r.picks->next->y, 10);
    // The smaller of 35 and 20, although 35 comes first in the list.
    EXPECT_EQ(r.minNumber, 20);
    ASSERT_NE(r.marks, nullptr);
    EXPECT_EQ(r.marks->x1, 100);
    ASSERT_NE(r.marks->pos, nullptr);
    ASSERT_NE(r.marks->pos->next, nullptr);
    EXPECT_EQ(r.marks->pos->next->x0, 30) << "pos boxes come back ordered";
    EXPECT_EQ(r.marks->pos->next->cy, 36);
    ASSERT_EQ(r.sortCount, 3);
    EXPECT_EQ(r.sort[0].x, 1);
    EXPECT_EQ(r.sort[0].y, 2);
    EXPECT_EQ(r.sort[2].x, 5);
    EXPECT_EQ(r.sort[2].y, 6);
}

TEST(OMRTemplate, ReaderTextRules) {
    struct Case {
        const char *what;
        std::string text;
        int64_t result;
        // Expected outputs, where -1 means the reader left the starting value alone. Without a
        // sort list a successful read keeps sortCount at -1, but the failing cases expect 0.
        // Number 0 does not count towards the minimum, so 0, 35, 20 gives 20. Seven sort points
        // give 6. In the last case width is still 5 although the read fails.
        int32_t width, sortCount, minNumber;
    } cases[] = {
        {"full size only", "[{\"full size\":[{\"width\":\"12\",\"height\":\"34\"}]}]", 0, 12, -1, 0},
        {"blanks, a sign and letters", "[{\"full size\":[{\"width\":\"  -12ab\",\"height\":\"\"}]}]", 0, -12, -1, 0},
        {"pick numbers 0, 35, 20",
         "{\"pick point\":[{\"x0\":\"1\",\"y0\":\"1\",\"x1\":\"1\",\"y1\":\"1\",\"x\":\"1\",\"y\":\"1\",\"number\":\"0\"},"
         "{\"x0\":\"1\",\"y0\":\"1\",\"x1\":\"1\",\"y1\":\"1\",\"x\":\"1\",\"y\":\"1\",\"number\":\"35\"},"
         "{\"x0\":\"1\",\"y0\":\"1\",\"x1\":\"1\",\"y1\":\"1\",\"x\":\"1\",\"y\":\"1\",\"number\":\"20\"}]}",
         0, -1, -1, 20},
        {"a blank before the comma ends the list",
         "{\"pick point\":[{\"x0\":\"1\",\"y0\":\"1\",\"x1\":\"1\",\"y1\":\"1\",\"x\":\"1\",\"y\":\"1\",\"number\":\"9\"} ,"
         "{\"x0\":\"1\"}]}",
         0, -1, -1, 9},
        {"two pos, up to six sort points",
         "{\"mark\":[{\"range\":{\"x0\":\"9\",\"y0\":\"9\",\"x1\":\"1\",\"y1\":\"1\"},\"pos\":{\"x0\":\"1\",\"y0\":\"1\","
         "\"x1\":\"2\",\"y1\":\"2\",\"centre x\":\"1\",\"centre y\":\"1\"},\"pos\":{\"x0\":\"1\",\"y0\":\"1\",\"x1\":\"2\","
         "\"y1\":\"2\",\"centre x\":\"1\",\"centre y\":\"1\"}}],\"sort\":[{\"x\":\"1\",\"y\":\"2\"},{\"x\":\"3\",\"y\":\"4\"},"
         "{\"x\":\"5\",\"y\":\"6\"},{\"x\":\"7\",\"y\":\"8\"},{\"x\":\"9\",\"y\":\"10\"},{\"x\":\"11\",\"y\":\"12\"},"
         "{\"x\":\"13\",\"y\":\"14\"}]}",
         0, -1, 6, 0},
        {"sort ends with a comma and nothing more",
         "{\"mark\":[{\"range\":{\"x0\":\"1\",\"y0\":\"1\",\"x1\":\"2\",\"y1\":\"2\"},\"pos\":{\"x0\":\"1\",\"y0\":\"1\","
         "\"x1\":\"2\",\"y1\":\"2\",\"centre x\":\"1\",\"centre y\":\"1\"}}],\"sort\":[{\"x\":\"1\",\"y\":\"2\"},",
         -1, -1, 0, 0},
        {"a pick record without its number",
         "{\"pick point\":[{\"x0\":\"1\",\"y0\":\"1\",\"x1\":\"1\",\"y1\":\"1\",\"x\":\"1\",\"y\":\"1\"}],"
         "\"full size\":[{\"width\":\"5\",\"height\":\"6\"}]}",
         -1, 5, 0, 0},
    };
    // Numbers the scratch directories, so no case reads another's file.
    int k = 0;
    for (const auto &c : cases) {
        Read r(WriteText(std::to_string(k++), c.text));
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.width, c.width) << c.what;
        EXPECT_EQ(r.sortCount, c.sortCount) << c.what;
        EXPECT_EQ(r.minNumber, c.minNumber) << c.what;
        // A failed read must not hand back a partly built mark or sort list, even where the areas
        // before the error were complete.
        if (c.result == -1) {
            EXPECT_EQ(r.marks, nullptr) << c.what;
            EXPECT_EQ(r.sort, nullptr) << c.what;
        }
    }
    // Only the directory is requested here and no template is written into it, so the open itself
    // has to fail.
    Read none(qxtest::ScratchDir("omr-none") + "/missing.omr");
    EXPECT_EQ(none.result, ERR_NOFILE);
}

TEST(OMRTemplate, WriterWithoutAreasHasNoSort) {
    // One sort point is passed with a null mark list, and the exact text below shows that it is
    // dropped without an error.
    const OMRSortPoint sort[1] = {{1, 2}};
    const std::string path = qxtest::ScratchDir("omr-noarea") + "/t.omr";
    ASSERT_EQ(OMRWriteTemplate(path.c_str(), 10, 20, nullptr, nullptr, sort, 1), 0);
    const std::string text = qxtest::ReadFile(path);
    // Compares the whole file, so any change to line breaks, quoting or key order fails here.
    // Numbers are written as quoted strings, the form the reader cases above use.
    EXPECT_EQ(text, "[\n{\n\"full size\":\n[\n{\n\"width\":\"10\",\n\"height\":\"20\"\n}\n]\n}\n]\n");
    EXPECT_EQ(OMRWriteTemplate("", 1, 1, nullptr, nullptr, nullptr, 0), ERR_NOFILE);
}

}  // namespace
