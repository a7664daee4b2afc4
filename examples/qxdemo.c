/*
 * qxdemo - a small scanning-application example of libquenderlux.
 *
 * Usage: qxdemo [input.pnm] [output-directory]
 *
 * Reads a PGM/PPM page (or generates a text-like colour page), initialises the
 * library with diagnostics into the output directory, prints the version,
 * writes a debug dump of the input page, runs the exports that do real work
 * and writes their results as PNM files.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "quenderlux.h"

typedef struct {
    int width, height, channels;
    unsigned char *data;
} Page;

static int read_pnm(const char *path, Page *page) {
    FILE *f = fopen(path, "rb");
    char magic[3] = {0};
    int maxval = 0;
    size_t bytes;
    if (!f) return -1;
    if (fscanf(f, "%2s", magic) != 1 || (strcmp(magic, "P5") != 0 && strcmp(magic, "P6") != 0)) {
        fclose(f);
        return -1;
    }
    /* skip comments between header fields */
    for (int field = 0; field < 3; ++field) {
        int c;
        while ((c = fgetc(f)) == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '#') {
            if (c == '#')
                while ((c = fgetc(f)) != '\n' && c != EOF) {
                }
        }
        ungetc(c, f);
        int v = 0;
        if (fscanf(f, "%d", &v) != 1) {
            fclose(f);
            return -1;
        }
        if (field == 0) page->width = v;
        else if (field == 1) page->height = v;
        else maxval = v;
    }
    fgetc(f);
    if (page->width < 1 || page->height < 1 || page->width > 30000 || page->height > 30000 || maxval != 255) {
        fclose(f);
        return -1;
    }
    page->channels = strcmp(magic, "P6") == 0 ? 3 : 1;
    bytes = (size_t)page->width * (size_t)page->height * (size_t)page->channels;
    page->data = malloc(bytes);
    if (!page->data || fread(page->data, 1, bytes, f) != bytes) {
        fclose(f);
        free(page->data);
        return -1;
    }
    fclose(f);
    return 0;
}

static int write_pnm(const char *path, const unsigned char *data, int width, int height, int channels,
                     int stride) {
    FILE *f = fopen(path, "wb");
    if (!f) return -1;
    fprintf(f, "P%d\n%d %d\n255\n", channels == 3 ? 6 : 5, width, height);
    for (int y = 0; y < height; ++y) fwrite(data + (size_t)y * (size_t)stride, 1, (size_t)width * channels, f);
    fclose(f);
    return 0;
}

/* A 1-bit page (1 bits white) as a PBM file (1 bits black). */
static int write_pbm(const char *path, const unsigned char *bits, int width, int height, int stride) {
    FILE *f = fopen(path, "wb");
    if (!f) return -1;
    fprintf(f, "P4\n%d %d\n", width, height);
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < (width + 7) / 8; ++b) fputc(~bits[(size_t)y * (size_t)stride + b] & 0xFF, f);
    fclose(f);
    return 0;
}

/* A colour page at 200 dpi: uneven, tinted paper with rows of dark "text" strokes. */
static void generate_page(Page *page) {
    page->width = 1200;
    page->height = 1600;
    page->channels = 3;
    page->data = malloc((size_t)page->width * page->height * 3);
    for (int y = 0; y < page->height; ++y)
        for (int x = 0; x < page->width; ++x) {
            unsigned char *p = page->data + ((size_t)y * page->width + x) * 3;
            int v = 235 - (x + y) / 200 - ((x / 150 + y / 200) % 3) * 4;
            int row = (y - 150) % 60, col = (x - 100) % 24;
            int ink = y > 150 && y < 1450 && x > 100 && x < 1100 && row < 30 && col < 14 &&
                      (col < 3 || row < 4 || row > 26);
            p[0] = (unsigned char)(ink ? 40 : v);
            p[1] = (unsigned char)(ink ? 40 : v - 12);
            p[2] = (unsigned char)(ink ? 70 : v - 45);
        }
}

int main(int argc, char **argv) {
    const char *outDir = argc > 2 ? argv[2] : "qxdemo-out";
    Page page = {0, 0, 0, NULL};
    char version[32], path[1024];
    NIDATA ni;

    mkdir(outDir, 0777);
    if (argc > 1 && strcmp(argv[1], "-") != 0) {
        if (read_pnm(argv[1], &page) != 0) {
            fprintf(stderr, "qxdemo: cannot read %s (binary PGM or PPM, maxval 255)\n", argv[1]);
            return 1;
        }
    } else {
        generate_page(&page);
        snprintf(path, sizeof path, "%s/input.ppm", outDir);
        write_pnm(path, page.data, page.width, page.height, 3, page.width * 3);
        printf("generated page:  %s (%dx%d colour)\n", path, page.width, page.height);
    }

    /* Diagnostics: verbosity 3 with image dumps, into the output directory. */
    snprintf(path, sizeof path, "%s/", outDir);
    SetDebugMode(0x40000003u, path);
    InitializeLib("qxdemo");
    GetQuenderluxVersion((int32_t)sizeof version, version);
    printf("library version: %s\n", version);

    memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = page.channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = (uint8_t)(page.channels * 8);
    ni.InImage.Channels = (uint8_t)page.channels;
    ni.InImage.Pixel = (uint32_t)page.width;
    ni.InImage.Line = (uint32_t)page.height;
    ni.InImage.BytesPerLine = (uint32_t)(page.width * page.channels);
    ni.InImage.XRes = ni.InImage.YRes = 200;

    /* Exports not available in this build report ERR_NOTSUPPORT. */
    {
        /* lThreshold writes the 1-bit page into the caller's buffer; with
         * BW.Compression 1 it hands back its G4 TIFF in a library block. */
        const int stride = (page.width + 7) / 8;
        const NIDATA plain = ni;
        unsigned char *out = malloc((size_t)stride * (size_t)page.height);
        int64_t status = 0;
        int32_t msg;
        ni.OutImage.OutMode = QX_MODE_BW;
        ni.OutImage.BW.BytesPerLine = (uint16_t)stride;
        msg = lThreshold(page.data, &out, &ni, NULL, &status);
        printf("lThreshold:      message %d, status %lld\n", (int)msg, (long long)status);
        if (msg == 0) {
            snprintf(path, sizeof path, "%s/lthreshold.pbm", outDir);
            write_pbm(path, out, page.width, (int)ni.OutImage.ImageHeight, stride);
            printf("1-bit result:    %s\n", path);
        }
        ni = plain;
        ni.OutImage.OutMode = QX_MODE_BW;
        ni.OutImage.BW.BytesPerLine = (uint16_t)stride;
        ni.OutImage.BW.Compression = 1;
        msg = lThreshold(page.data, &out, &ni, NULL, &status);
        if (msg == 0) {
            const size_t size = ((size_t)ni.OutImage.BW.G4SizeHighByte << 16) |
                                ((size_t)ni.OutImage.BW.G4SizeMedianByte << 8) | ni.OutImage.BW.G4SizeLowByte;
            FILE *f;
            snprintf(path, sizeof path, "%s/lthreshold_g4.tif", outDir);
            f = fopen(path, "wb");
            if (f) {
                fwrite(out, 1, size, f);
                fclose(f);
            }
            printf("G4 TIFF:         %s (%zu bytes)\n", path, size);
        } else {
            printf("lThreshold G4:   message %d, status %lld\n", (int)msg, (long long)status);
        }
        FreeMemory(out);
        ni = plain;
    }

    TerminateLib();
    printf("debug log:       %s/DebugLog.Log\n", outDir);
    free(page.data);
    return 0;
}
