/*
 * qx_deskew - crops and deskews a sheet-fed colour scan twice: whole with
 * DeskewCrop, and strip by strip as a driver does while the scanner still
 * delivers lines, with DeskewCropCont and GetDeskewCropContImage.
 *
 * Usage: qx_deskew input.ppm output-prefix [dpi]
 * Writes <prefix>-whole.pnm and <prefix>-strips.pnm. The resolution is the
 * third argument, else the file's "# dpi" comment, else 200.
 * crop_whole and crop_in_strips hold the README's two crop examples; the
 * scanner they talk to is simulated here from the page read.
 * Exit codes: 0 both results equal, 1 an error, 2 the results differ.
 */
#include "example.h"

/* ---- What the driver around the examples provides ------------------------ */

/* A finished page kept for the comparison: the whole-page result first,
 * then the strip result. */
typedef struct {
    unsigned char *data; /* malloc'd copy, packed RGB rows */
    uint32_t width, height;
} Result;
static Result results[2];
static int result_count;

/* Hands a finished page on: here a copy is kept. */
static void deliver(const unsigned char *image, uint32_t width, uint32_t height) {
    const size_t bytes = (size_t)width * height * 3;
    if (result_count == 2 || (results[result_count].data = malloc(bytes ? bytes : 1)) == NULL) return;
    memcpy(results[result_count].data, image, bytes);
    printf("delivered: %ux%u\n", width, height);
    results[result_count].width = width;
    results[result_count].height = height;
    ++result_count;
}

/* The scanner, simulated from the page: one side, of which the end has
 * passed the sensor when all lines but the last 0.2 inch have arrived. */
static const PnmPage *scan_page;
static uint32_t scan_delivered; /* lines handed to the driver so far */
static int scan_sides_left = 1;

/* Fills lines with the side's lines received so far; 0 when no side is left. */
static int scanner_page_ended(unsigned char *lines, uint32_t *received) {
    if (scan_sides_left == 0) return 0;
    --scan_sides_left;
    const int tail = scan_page->dpi / 5;
    *received = (uint32_t)(scan_page->height > tail ? scan_page->height - tail : scan_page->height);
    memcpy(lines, scan_page->data, (size_t)*received * (size_t)scan_page->width * 3);
    scan_delivered = *received;
    printf("scanner: the side's end passed the sensor after %u lines\n", (unsigned)*received);
    return 1;
}

/* Reads up to `wanted` further lines into `more`; fewer when the side ends. */
static int64_t scanner_read_lines(unsigned char *more, int64_t wanted) {
    const int64_t left = scan_page->height - (int64_t)scan_delivered;
    const int64_t got = wanted < left ? wanted : left;
    const size_t row = (size_t)scan_page->width * 3;
    memcpy(more, scan_page->data + (size_t)scan_delivered * row, (size_t)got * row);
    scan_delivered += (uint32_t)got;
    printf("scanner: %lld further lines wanted, %lld read\n", (long long)wanted, (long long)got);
    return got;
}

/* ---- The README's examples -------------------------------------------------- */

/* The whole page in one call. *job receives the record as filled, for the
 * strips. */
static void crop_whole(unsigned char *scan, uint32_t width, uint32_t height, uint32_t stride, uint16_t dpi,
                       NIDATA *job) {
    NIDATA ni = {0};
    DOCINFO info = {0};                         /* optional: may be NULL */
    int64_t status = 0;
    unsigned char *page_out = NULL;             /* allocated by the library */

    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = QX_MODE_RGB;          /* 24-bit RGB */
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Channels = 3;
    ni.InImage.Pixel = width;
    ni.InImage.Line = height;
    ni.InImage.BytesPerLine = stride;
    ni.InImage.XRes = ni.InImage.YRes = dpi;
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;           /* below 64 or from 240 up: the backing's colour */
    ni.OutImage.OutMode = QX_MODE_RGB;
    ni.OutImage.AutoCrop = QX_AUTOCROP_CROP | QX_AUTOCROP_PLAIN;
    ni.OutImage.Rotate = QX_ROTATE_DESKEW;

    int32_t msg = DeskewCrop(scan, &page_out, &ni, &info, &status);
    if (msg == 0 && page_out)   /* ImageWidth x ImageHeight pixels, rows of ImageWidth * 3 bytes */
        deliver(page_out, ni.OutImage.ImageWidth, ni.OutImage.ImageHeight);
    FreeMemory(page_out);

    printf("DeskewCrop: message %d, status %lld, %ux%u, skew %.2f degrees\n", (int)msg, (long long)status,
           ni.OutImage.ImageWidth, ni.OutImage.ImageHeight, info.SkewedAngle);
    *job = ni;
    job->OutImage.ImageWidth = job->OutImage.ImageHeight = 0; /* the call's results, not settings */
}

/* The driver's strip loop; `lines` has room for every line of a side. */
static void crop_in_strips(const NIDATA job, unsigned char *lines, size_t stride) {
    uint32_t received = 0;
    unsigned char *out = NULL;                  /* reused for every page */
    /* lines: the side's scan buffer, rows of stride bytes, room for all its lines */
    for (uint16_t side = 1; scanner_page_ended(lines, &received); ++side) {
        NIDATA ni = job;                        /* filled as above */
        DOCINFO info;
        int64_t status = 0, wanted = 0;
        ni.InImage.CurPages = side;
        ni.InImage.Line = received;             /* lines of this side so far */
        int32_t msg = DeskewCropCont(lines, &out, &ni, &info, &status, &wanted);
        if (msg < 0 || status == QS_BLANKPAGE) continue;   /* failed, or a carrier sheet's front */
        unsigned char *more = lines + (size_t)received * stride;
        int64_t got = wanted > 0 ? scanner_read_lines(more, wanted) : 0;   /* may be fewer */
        msg = GetDeskewCropContImage(lines, &out, &ni, got > 0 ? more : NULL, &status, got);
        if (msg == 0 && out)
            deliver(out, ni.OutImage.ImageWidth, ni.OutImage.ImageHeight);
    }
    FreeMemory(out);
}

/* ---- The program ------------------------------------------------------------ */

int main(int argc, char **argv) {
    PnmPage page;
    char path[1024];
    int rc = 1;
    if (argc < 3) {
        fprintf(stderr, "usage: qx_deskew input.ppm output-prefix [dpi]\n");
        return 1;
    }
    if (example_load("qx_deskew", argc, argv, 1, 3, &page) != 0) return 1;
    if (page.channels != 3) {
        fprintf(stderr, "qx_deskew: %s is no colour (PPM) page\n", argv[1]);
        free(page.data);
        return 1;
    }
    const size_t stride = (size_t)page.width * 3;
    unsigned char *lines = malloc(stride * (size_t)page.height);
    scan_page = &page;

    InitializeLib("qx_deskew");
    NIDATA job;
    crop_whole(page.data, (uint32_t)page.width, (uint32_t)page.height, (uint32_t)stride, (uint16_t)page.dpi, &job);
    if (lines && result_count == 1) crop_in_strips(job, lines, stride);
    TerminateLib();

    if (result_count == 2) {
        const char *name[2] = {"whole", "strips"};
        for (int i = 0; i < 2; ++i) {
            snprintf(path, sizeof path, "%s-%s.pnm", argv[2], name[i]);
            pnm_write(path, results[i].data, (int)results[i].width, (int)results[i].height, 3,
                      (size_t)results[i].width * 3, page.dpi);
        }
        const int same = results[0].width == results[1].width && results[0].height == results[1].height &&
                         memcmp(results[0].data, results[1].data, (size_t)results[0].width * results[0].height * 3) == 0;
        printf("strips = whole: %s\n", same ? "yes, byte for byte" : "no");
        rc = same ? 0 : 2;
    }
    for (int i = 0; i < result_count; ++i) free(results[i].data);
    free(lines);
    free(page.data);
    return rc;
}
