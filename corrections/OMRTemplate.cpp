/*
 * OMRTemplate.cpp - the OMR template file.
 *
 * A template is a bracketed text of quoted keys and quoted decimal values
 * describing one OMR form: its size, its mark areas with their mark boxes,
 * the pick points with their mark sizes, and the template positions of the
 * registration marks ("sort"). The reader finds section words and keys by
 * text search (only the order of keys inside a section and the punctuation
 * after records matter); the writer writes the same records back.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Public.h"
#include "corrections/CORLib.h"

// Loads a form description into linked lists and an array handed to the caller, and saves such
// data as text again. Reading takes the whole file into one string and moves a cursor through it:
// ReadKey passes a key with its value, CloseRecord passes the closing brace, and the comma behind
// that brace decides whether another record follows. Each section is looked up from the start of
// the text, but the registration marks are read only after mark boxes were counted. Lists that
// arrive non-empty are extended at their tail, so head and tail must agree.
static constexpr const char kLogSource[] = "OMRTemplate";

namespace {

using Pos = size_t;
constexpr Pos kNone = std::string::npos;

// The value of a key whose closing quote ends at `after`: the text between
// the next two double quotes (at most 24 characters), as a decimal integer.
bool ValueAfter(const std::string &t, Pos after, int32_t *value, Pos *end) {
    // Everything up to the next quote is skipped, so blanks or line breaks before the value do no
    // harm. An unquoted number would be passed over and the next quoted text taken instead.
    const Pos q1 = t.find('"', after);
    if (q1 == kNone) return false;
    const Pos q2 = t.find('"', q1 + 1);
    if (q2 == kNone) return false;
    // strtol makes 0 of an empty or non-numeric text, so such a value still counts as read; a
    // missing quote is what makes the read fail.
    const std::string text = t.substr(q1 + 1, std::min<Pos>(q2 - q1 - 1, 24));
    *value = static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
    *end = q2 + 1;
    return true;
}

// Finds `"key":` (the key's name, its closing quote and a colon) from `from`
// and reads its value.
bool ReadKey(const std::string &t, Pos &from, const char *key, int32_t *value) {
    // The needle has no opening quote, so it also matches the end of a longer key: "x" is found in
    // "centre x" too. In "x0":"12" the needle is 4 characters long, and k + 3 is the colon from
    // which the value's opening quote is searched.
    const std::string needle = std::string(key) + "\":";
    const Pos k = t.find(needle, from);
    if (k == kNone) return false;
    Pos end = 0;
    if (!ValueAfter(t, k + needle.size() - 1, value, &end)) return false;
    // The cursor moves only after a complete read; on failure it stays where it was.
    from = end;
    return true;
}

// The "}" closing the current record and whether a "," follows right behind.
bool CloseRecord(const std::string &t, Pos &from, bool *more) {
    // The comma must stand directly behind the brace. A brace followed by a blank, a line break or
    // another brace ends the list.
    const Pos b = t.find('}', from);
    if (b == kNone) return false;
    *more = b + 1 < t.size() && t[b + 1] == ',';
    from = b + 1;
    return true;
}

void Order(int32_t &a, int32_t &b) {
    if (b < a) std::swap(a, b);
}

}  // namespace

// Frees each area together with its chain of boxes. Links are read before the node is freed, as it
// may not be touched afterwards. The nodes must come from the malloc family, like the calloc nodes
// of OMRReadTemplate; a null head does nothing.
void OMRFreeMarks(OMRMark *head) {
    while (head) {
        OMRMark *next = head->next;
        for (OMRMarkPos *p = head->pos; p;) {
            OMRMarkPos *n = p->next;
            free(p);
            p = n;
        }
        free(head);
        head = next;
    }
}

void OMRFreePicks(OMRPickPoint *head) {
    while (head) {
        OMRPickPoint *next = head->next;
        free(head);
        head = next;
    }
}

int64_t OMRReadTemplate(const char *path, int32_t *pWidth, int32_t *pHeight, OMRMark **ppMarkHead,
                        OMRMark **ppMarkTail, OMRPickPoint **ppPickHead, OMRPickPoint **ppPickTail,
                        OMRSortPoint **ppSort, int32_t *pSortCount, int32_t *pMinNumber) {
    FILE *f = path ? fopen(path, "r") : nullptr;
    if (f == nullptr) return ERR_NOFILE;
    std::string t;
    {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) t.append(buf, n);
        fclose(f);
    }
    // A list is built only when both its head and its tail pointer are given. Otherwise its
    // records are still walked, so the syntax checks and counts go on.
    const bool marks = ppMarkHead && ppMarkTail, picks = ppPickHead && ppPickTail;
    bool failed = false;
    OMRMark *firstNewMark = nullptr;

    // Pick points.
    Pos p = t.find("pick point");
    if (p != kNone) {
        for (bool more = true; more && !failed;) {
            int32_t v[7];
            static constexpr const char *kKeys[7] = {"x0", "y0", "x1", "y1", "x", "y", "number"};
            // Each search starts behind the previous value, so the keys must stand in this order;
            // a key placed earlier would be missed or taken from a later record.
            for (int i = 0; i < 7 && !failed; ++i) failed = !ReadKey(t, p, kKeys[i], &v[i]);
            if (failed) break;
            if (picks) {
                auto *pp = static_cast<OMRPickPoint *>(calloc(1, sizeof(OMRPickPoint)));
                if (pp == nullptr) return ERR_LOWMEMORY;
                pp->x0 = v[0], pp->y0 = v[1], pp->x1 = v[2], pp->y1 = v[3], pp->x = v[4], pp->y = v[5], pp->number = v[6];
                if (*ppPickHead == nullptr)
                    *ppPickHead = pp;
                else
                    (*ppPickTail)->next = pp;
                *ppPickTail = pp;
            }
            // Zero stands for "no number yet", so a caller starts with 0: the numbers 5, 3, 7 then
            // leave 3.
            if (pMinNumber && (*pMinNumber == 0 || v[6] < *pMinNumber)) *pMinNumber = v[6];
            failed = !CloseRecord(t, p, &more);
        }
    }
    // Full size.
    p = t.find("full size");
    if (p != kNone) {
        int32_t v = 0;
        // A missing key is no error and leaves the caller's size as it was. This step also runs
        // after a failed pick section, so sizes may be set although -1 is returned.
        Pos q = p;
        if (ReadKey(t, q, "width", &v) && pWidth) *pWidth = v;
        if (ReadKey(t, q, "height", &v) && pHeight) *pHeight = v;
    }
    // Mark areas.
    int32_t posCount = 0;
    p = t.find("mark");
    if (p != kNone && !failed) {
        for (bool moreAreas = true; moreAreas && !failed;) {
            const Pos r = t.find("range", p);
            if (r == kNone) {
                failed = true;
                break;
            }
            p = r;
            OMRMark *area = nullptr;
            // Without mark lists the range values are not read, but the boxes below are still
            // counted, because their number sizes the sort array.
            if (marks) {
                int32_t v[4];
                static constexpr const char *kKeys[4] = {"x0", "y0", "x1", "y1"};
                for (int i = 0; i < 4 && !failed; ++i) failed = !ReadKey(t, p, kKeys[i], &v[i]);
                if (failed) break;
                area = static_cast<OMRMark *>(calloc(1, sizeof(OMRMark)));
                if (area == nullptr) return ERR_LOWMEMORY;
                area->x0 = v[0], area->y0 = v[1], area->x1 = v[2], area->y1 = v[3];
                // Opposite corners may come in either order; afterwards x0 <= x1 and y0 <= y1, so
                // 90, 10 becomes 10, 90.
                Order(area->x0, area->x1);
                Order(area->y0, area->y1);
                if (*ppMarkHead == nullptr)
                    *ppMarkHead = area;
                else
                    (*ppMarkTail)->next = area;
                *ppMarkTail = area;
                if (firstNewMark == nullptr) firstNewMark = area;
            }
            OMRMarkPos *lastPos = nullptr;
            for (bool morePos = true; morePos && !failed;) {
                // The loop expects at least one box per area; when no "pos" is left in the text,
                // the template counts as malformed.
                const Pos w = t.find("pos", p);
                if (w == kNone) {
                    failed = true;
                    break;
                }
                // Jumping to the box's own word leaves the closing brace of "range" behind, so
                // CloseRecord below meets the brace of this box.
                p = w + 3;
                if (marks) {
                    int32_t v[6];
                    static constexpr const char *kKeys[6] = {"x0", "y0", "x1", "y1", "centre x", "centre y"};
                    for (int i = 0; i < 6 && !failed; ++i) failed = !ReadKey(t, p, kKeys[i], &v[i]);
                    if (failed) break;
                    auto *mp = static_cast<OMRMarkPos *>(calloc(1, sizeof(OMRMarkPos)));
                    if (mp == nullptr) return ERR_LOWMEMORY;
                    mp->x0 = v[0], mp->y0 = v[1], mp->x1 = v[2], mp->y1 = v[3], mp->cx = v[4], mp->cy = v[5];
                    Order(mp->x0, mp->x1);
                    Order(mp->y0, mp->y1);
                    (lastPos ? lastPos->next : area->pos) = mp;
                    lastPos = mp;
                }
                ++posCount;
                failed = !CloseRecord(t, p, &morePos);
            }
            // This brace closes the area. In "}}," the first brace is followed by a brace, which
            // ended the box loop, and the second by a comma, which announces another area.
            if (!failed) failed = !CloseRecord(t, p, &moreAreas);
        }
    }
    // Registration marks, read only when there were mark boxes.
    if (posCount >= 1 && !failed && ppSort && pSortCount) {
        // One entry for each box and 4 more: 20 boxes give room for 24 points.
        const size_t capacity = static_cast<size_t>(posCount) + 4;
        auto *sort = static_cast<OMRSortPoint *>(AllocateMemory(*ppSort, capacity * sizeof(OMRSortPoint), QXMEM_ZERO));
        if (sort == nullptr) {
            failed = true;
        } else {
            *ppSort = sort;
            *pSortCount = 0;
            p = t.find("sort");
            // A template without this section is accepted and leaves the count at 0.
            for (bool more = p != kNone; more && !failed;) {
                const Pos x = t.find("\"x\"", p);
                if (x == kNone) {
                    failed = true;
                    break;
                }
                int32_t xv = 0, yv = 0;
                Pos end = 0;
                failed = !ValueAfter(t, x + 3, &xv, &end);
                if (failed) break;
                // Between the x value and the next key there is just punctuation, so the first
                // letter y is the key. Two characters on, past its closing quote, the search for
                // the value begins.
                const Pos y = t.find('y', end);
                failed = y == kNone || !ValueAfter(t, y + 2, &yv, &end);
                if (failed) break;
                // Entries beyond the array are read and not stored.
                if (static_cast<size_t>(*pSortCount) < capacity) sort[(*pSortCount)++] = {xv, yv};
                p = end;
                failed = !CloseRecord(t, p, &more);
            }
        }
    }
    // Marks and the sort array are given up on failure, while pick points already linked stay in
    // the caller's list.
    if (failed) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] OMR template malformed: %s\n", kLogSource, __LINE__, path);
        if (marks) {
            // New areas go; areas the caller held before stay.
            if (firstNewMark == *ppMarkHead) {
                OMRFreeMarks(*ppMarkHead);
            } else {
                OMRMark *before = *ppMarkHead;
                while (before && before->next != firstNewMark) before = before->next;
                if (before) before->next = nullptr;
                OMRFreeMarks(firstNewMark);
            }
            *ppMarkHead = *ppMarkTail = nullptr;
        }
        if (ppSort) {
            FreeMemory(*ppSort);
            *ppSort = nullptr;
        }
        if (pSortCount) *pSortCount = 0;
        return -1;
    }
    return 0;
}

// Replaces the file at `path`. The marks are not const because their corners are put in order in
// the caller's own list while they are written. Null picks leave their section out.
int64_t OMRWriteTemplate(const char *path, int32_t width, int32_t height, OMRMark *pMarks, const OMRPickPoint *pPicks,
                         const OMRSortPoint *pSort, int32_t sortCount) {
    if (path == nullptr || path[0] == '\0') return ERR_NOFILE;
    FILE *f = fopen(path, "w");
    if (f == nullptr) return ERR_NOFILE;
    fputs("[\n{\n", f);
    if (pPicks) {
        fputs("\"pick point\":\n[\n", f);
        for (const OMRPickPoint *p = pPicks; p; p = p->next) {
            fprintf(f, "{\n\"x0\":\"%d\",\n\"y0\":\"%d\",\n\"x1\":\"%d\",\n\"y1\":\"%d\",\n\"x\":\"%d\",\n\"y\":\"%d\",\n\"number\":\"%d\"\n",
                    p->x0, p->y0, p->x1, p->y1, p->x, p->y, p->number);
            fputs(p->next ? "},\n" : "}\n", f);
        }
        fputs("],\n", f);
    }
    fputs("\"full size\":\n[\n", f);
    fprintf(f, "{\n\"width\":\"%d\",\n\"height\":\"%d\"\n}\n", width, height);
    // Without marks the file ends here and pSort is not written, which fits the reader: it looks
    // for "sort" only after it has counted a box.
    if (pMarks == nullptr) {
        fputs("]\n}\n]\n", f);
        fclose(f);
        return 0;
    }
    fputs("],\n\"mark\":\n[\n", f);
    for (OMRMark *m = pMarks; m; m = m->next) {
        Order(m->x0, m->x1);
        Order(m->y0, m->y1);
        fprintf(f, "{\n\"range\":\n{\n\"x0\":\"%d\",\n\"y0\":\"%d\",\n\"x1\":\"%d\",\n\"y1\":\"%d\"\n}", m->x0, m->y0, m->x1,
                m->y1);
        // Each box writes the comma of its predecessor, so the last box's brace is followed
        // directly by the area's brace, the sign by which the reader ends the box list.
        for (OMRMarkPos *q = m->pos; q; q = q->next) {
            Order(q->x0, q->x1);
            Order(q->y0, q->y1);
            fprintf(f, ",\n\"pos\":\n{\n\"x0\":\"%d\",\n\"y0\":\"%d\",\n\"x1\":\"%d\",\n\"y1\":\"%d\",\n\"centre x\":\"%d\",\n\"centre y\":\"%d\"\n}",
                    q->x0, q->y0, q->x1, q->y1, q->cx, q->cy);
        }
        fputs(m->next ? "},\n" : "}\n", f);
    }
    fputs("],\n", f);
    if (pSort && sortCount > 0) {
        fputs("]\n},\n{\n\"sort\":[\n", f);
        for (int32_t i = 0; i < sortCount; ++i)
            fprintf(f, i + 1 < sortCount ? "{\"x\":\"%d\",\"y\":\"%d\"},\n" : "{\"x\":\"%d\",\"y\":\"%d\"}\n", pSort[i].x,
                    pSort[i].y);
    }
    fputs("]\n}\n]\n", f);
    fclose(f);
    return 0;
}
