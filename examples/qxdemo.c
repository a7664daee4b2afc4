/*
 * qxdemo - a small scanning-application example of libquenderlux.
 *
 * Usage: qxdemo [input.pnm] [output-directory]
 *
 * Reads a PGM/PPM page (or generates a text-like colour page), initialises the
 * library with diagnostics into the output directory, prints the version,
 * writes a debug dump of the input page, runs the exports that do real work
 * and writes their results as PNM files (JPEG results also as .jpg).
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <math.h>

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

/* A sheet-fed scan at 200 dpi: a colour document with rows of text-like
 * strokes, 3.5 x 4.5 inches, turned by 3 degrees on a dark scanner backing. */
static void generate_sheetfed_scan(Page *page) {
    const double a = 3.0 * 3.14159265358979 / 180.0, ca = cos(a), sa = sin(a);
    const double cx = 450, cy = 550, dw = 700, dh = 900;
    unsigned seed = 12345u;
    page->width = 900;
    page->height = 1100;
    page->channels = 3;
    page->data = malloc((size_t)page->width * page->height * 3);
    if (!page->data) return;
    for (int y = 0; y < page->height; ++y)
        for (int x = 0; x < page->width; ++x) {
            unsigned char *p = page->data + ((size_t)y * page->width + x) * 3;
            /* document coordinates: undo the turn about the centre */
            const double u = (x - cx) * ca - (y - cy) * sa + dw / 2, v = (x - cx) * sa + (y - cy) * ca + dh / 2;
            seed = seed * 1103515245u + 12345u;
            if (u >= 0 && u < dw && v >= 0 && v < dh) {
                const int iu = (int)u, iv = (int)v, row = (iv - 60) % 40, col = (iu - 50) % 16;
                const int ink = iv > 60 && iv < dh - 60 && iu > 50 && iu < dw - 50 && row < 18 && col < 9 &&
                                (col < 2 || row < 3 || row > 15) && ((iu / 16 + iv / 40) % 7 != 0);
                p[0] = (unsigned char)(ink ? 35 : 242);
                p[1] = (unsigned char)(ink ? 35 : 240);
                p[2] = (unsigned char)(ink ? 60 : 228);
            } else {
                const int n = 28 + (int)((seed >> 16) % 7);
                p[0] = p[1] = p[2] = (unsigned char)n;
            }
        }
}

static void write_g4(const char *path, const NIDATA *ni, const unsigned char *data) {
    const size_t size = ((size_t)ni->OutImage.BW.G4SizeHighByte << 16) |
                        ((size_t)ni->OutImage.BW.G4SizeMedianByte << 8) | ni->OutImage.BW.G4SizeLowByte;
    FILE *f = fopen(path, "wb");
    if (!f) return;
    fwrite(data, 1, size, f);
    fclose(f);
}

/* The scanner application's main job: crop and deskew the page whole and
 * strip by strip, then binarise the result to a G4 TIFF. */
static int crop_deskew_demo(const Page *page, const char *outDir, int dpi) {
    char path[1024];
    NIDATA ni;
    DOCINFO info;
    int64_t status = 0, request = 0;
    unsigned char *whole = NULL, *strips = NULL, *g4 = NULL, *bwBuffer = NULL;
    const int stripLines = 128; /* lines a scanner delivers at a time */
    uint32_t wholeW = 0, wholeH = 0;
    int same = 0;
    int32_t msg;
    memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = page->channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = (uint8_t)(page->channels * 8);
    ni.InImage.Channels = (uint8_t)page->channels;
    ni.InImage.Pixel = (uint32_t)page->width;
    ni.InImage.Line = (uint32_t)page->height;
    ni.InImage.BytesPerLine = (uint32_t)(page->width * page->channels);
    ni.InImage.XRes = ni.InImage.YRes = (uint16_t)dpi;
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;
    ni.OutImage.OutMode = ni.InImage.ScanMode;
    ni.OutImage.AutoCrop = 0x11; /* crop, plain engine */
    ni.OutImage.Rotate = 1;      /* deskew */
    {
        NIDATA n = ni;
        msg = DeskewCrop(page->data, &whole, &n, &info, &status);
        printf("DeskewCrop:      message %d, status %lld, %ux%u, skew %.1f degrees\n", (int)msg, (long long)status,
               n.OutImage.ImageWidth, n.OutImage.ImageHeight, info.SkewedAngle);
        if (msg == 0 && whole) {
            const int w = (int)n.OutImage.ImageWidth, h = (int)n.OutImage.ImageHeight;
            wholeW = n.OutImage.ImageWidth, wholeH = n.OutImage.ImageHeight;
            NIDATA t;
            snprintf(path, sizeof path, "%s/deskewed.%s", outDir, page->channels == 3 ? "ppm" : "pgm");
            write_pnm(path, whole, w, h, page->channels, w * page->channels);
            printf("cropped page:    %s\n", path);
            /* 1-bit G4 TIFF of the cropped page */
            memset(&t, 0, sizeof t);
            t.InImage = n.InImage;
            t.InImage.Pixel = (uint32_t)w;
            t.InImage.Line = (uint32_t)h;
            t.InImage.BytesPerLine = (uint32_t)(w * page->channels);
            t.OutImage.OutMode = QX_MODE_BW;
            t.OutImage.BW.BytesPerLine = (uint16_t)((w + 7) / 8);
            t.OutImage.BW.Compression = 1;
            g4 = bwBuffer = malloc((size_t)((w + 7) / 8) * (size_t)h);
            msg = lThreshold(whole, &g4, &t, NULL, &status);
            printf("lThreshold G4:   message %d, status %lld\n", (int)msg, (long long)status);
            if (msg == 0 && g4) {
                snprintf(path, sizeof path, "%s/deskewed_g4.tif", outDir);
                write_g4(path, &t, g4);
                printf("G4 TIFF:         %s\n", path);
            }
        }
    }
    /* Strip by strip as a driver feeds a scan: the lines received so far, in
     * strips of a fixed height from the page's first line, until the engine
     * asks for no further lines or the page ends; then the read-out with the
     * requested lines the page still has. The result must be the whole
     * page's, byte for byte. */
    {
        const size_t bpl = (size_t)page->width * (size_t)page->channels;
        int lines = stripLines < page->height ? stripLines : page->height, calls = 0;
        NIDATA n = ni;
        for (;;) {
            n = ni;
            n.InImage.Line = (uint32_t)lines;
            msg = DeskewCropCont(page->data, &strips, &n, &info, &status, &request);
            ++calls;
            printf("DeskewCropCont:  %d lines, message %d, status %lld, %lld more lines\n", lines, (int)msg,
                   (long long)status, (long long)request);
            if (msg != 0 || request <= 0 || lines >= page->height) break;
            {
                const int64_t want = (int64_t)lines + request;
                const int64_t next = (want + stripLines - 1) / stripLines * stripLines;
                lines = next < page->height ? (int)next : page->height;
            }
        }
        if (msg == 0) {
            const int64_t have = page->height - lines;
            const int64_t extra = request < 0 ? 0 : request < have ? request : have;
            unsigned char *more = extra > 0 ? page->data + (size_t)lines * bpl : NULL;
            msg = GetDeskewCropContImage(page->data, &strips, &n, more, &status, extra);
            printf("GetDeskewCropContImage: %d calls, %d + %lld lines, message %d, status %lld, %ux%u\n", calls,
                   lines, (long long)extra, (int)msg, (long long)status, n.OutImage.ImageWidth,
                   n.OutImage.ImageHeight);
            if (msg == 0 && strips) {
                const size_t outBytes = (size_t)n.OutImage.ImageWidth * n.OutImage.ImageHeight * (size_t)page->channels;
                snprintf(path, sizeof path, "%s/deskewed_strips.%s", outDir, page->channels == 3 ? "ppm" : "pgm");
                write_pnm(path, strips, (int)n.OutImage.ImageWidth, (int)n.OutImage.ImageHeight, page->channels,
                          (int)n.OutImage.ImageWidth * page->channels);
                same = whole != NULL && n.OutImage.ImageWidth == wholeW && n.OutImage.ImageHeight == wholeH &&
                       memcmp(strips, whole, outBytes) == 0;
            }
        }
        if (whole == NULL) {
            same = 1; /* nothing to compare with */
            printf("strips = whole:  not compared, the whole page gave no image\n");
        } else {
            printf("strips = whole:  %s (%d-line strips)\n", same ? "yes, byte for byte" : "NO, the outputs differ",
                   stripLines);
        }
    }
    FreeMemory(whole);
    FreeMemory(strips);
    if (g4 && g4 != bwBuffer) FreeMemory(g4); /* the G4 TIFF came in a library block */
    else free(bwBuffer);
    return same;
}

int main(int argc, char **argv) {
    const char *outDir = argc > 2 ? argv[2] : "qxdemo-out";
    Page page = {0, 0, 0, NULL};
    char version[32], path[1024];
    int stripsSame = 1;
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

    /* Crop and deskew: a generated sheet-fed scan, or the given page. */
    if (argc > 1 && strcmp(argv[1], "-") != 0) {
        stripsSame = crop_deskew_demo(&page, outDir, 200);
    } else {
        Page scan = {0, 0, 0, NULL};
        generate_sheetfed_scan(&scan);
        if (scan.data) {
            snprintf(path, sizeof path, "%s/sheetfed_input.ppm", outDir);
            write_pnm(path, scan.data, scan.width, scan.height, 3, scan.width * 3);
            printf("sheet-fed scan:  %s (%dx%d colour, turned 3 degrees)\n", path, scan.width, scan.height);
            stripsSame = crop_deskew_demo(&scan, outDir, 200);
            free(scan.data);
        }
    }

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

    /* JPEG: the page through the default back end (libjpeg-turbo when it can
     * be loaded beside the library), then through the library's own codec
     * after a new initialisation with "QXDisableLibJpeg" set; each stream is
     * decoded again. */
    for (int pass = 0; pass < 2; ++pass) {
        const char *backEnd = pass == 0 ? "default" : "own";
        NIDATA jn = ni, dn;
        unsigned char *jpg = NULL, *raw = NULL;
        uint64_t size = 0;
        int64_t status = 0, msg;
        if (pass == 1) {
            FILE *ini;
            snprintf(path, sizeof path, "%s/Quenderlux.ini", outDir);
            ini = fopen(path, "w");
            if (ini) {
                fputs("[Quenderlux]\nQXDisableLibJpeg=1\n", ini);
                fclose(ini);
            }
            TerminateLib();
            SetQuenderluxINIPath(outDir);
            InitializeLib("qxdemo");
            remove(path);
        }
        jn.OutImage.Gray.Compression = jn.OutImage.Color.Compression = 2;
        jn.OutImage.Gray.JpegQuality = jn.OutImage.Color.JpegQuality = 0x1A; /* level 10, 1x1 sampling */
        msg = JpegEncoder(page.data, &jpg, &jn, &size, &status);
        printf("JpegEncoder (%s): message %lld, status %lld, %llu bytes\n", backEnd, (long long)msg,
               (long long)status, (unsigned long long)size);
        if (msg == 0) {
            FILE *f;
            snprintf(path, sizeof path, "%s/page_%s.jpg", outDir, backEnd);
            f = fopen(path, "wb");
            if (f) {
                fwrite(jpg, 1, (size_t)size, f);
                fclose(f);
            }
            memset(&dn, 0, sizeof dn);
            dn.OutImage.OutMode = page.channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
            msg = JpegDecoder(jpg, &raw, &dn, &size, &status);
            printf("JpegDecoder (%s): message %lld, status %lld, %ux%u\n", backEnd, (long long)msg, (long long)status,
                   (unsigned)dn.InImage.Pixel, (unsigned)dn.InImage.Line);
            if (msg == 0) {
                snprintf(path, sizeof path, "%s/page_%s_decoded.pnm", outDir, backEnd);
                write_pnm(path, raw, (int)dn.InImage.Pixel, (int)dn.InImage.Line, dn.InImage.Channels,
                          (int)dn.InImage.BytesPerLine);
            }
        }
        FreeMemory(jpg);
        FreeMemory(raw);
    }

    /* Background removal, a filter and despeckle, each result written as a file. */
    {
        unsigned char *clean = NULL, *sharp = NULL, *bw = NULL, *spotless = NULL;
        const int ch = page.channels, w = page.width, h = page.height, bwStride = (page.width + 7) / 8;
        int64_t status = 0;
        int32_t msg;
        NIDATA bg = ni, fl = ni, dn = ni;
        const char *ext = ch == 3 ? "ppm" : "pgm";

        bg.OutImage.BGPOption = 0x40; /* replace the paper colour, found with the automatic threshold */
        bg.OutImage.FilterLevel = 1;
        bg.OutImage.FillColor[0] = bg.OutImage.FillColor[1] = bg.OutImage.FillColor[2] = 255;
        bg.OutImage.Gray.FillValue = 255;
        msg = BackgroundProcess(page.data, &clean, &bg, NULL, &status);
        printf("BackgroundProcess: message %d, status %lld\n", (int)msg, (long long)status);
        if (msg == 0 && clean) {
            snprintf(path, sizeof path, "%s/background.%s", outDir, ext);
            write_pnm(path, clean, w, h, ch, w * ch);
        }

        fl.OutImage.FilterType = 2; /* sharpen */
        fl.OutImage.FilterLevel = 8;
        msg = DoFilter(clean ? clean : page.data, &sharp, &fl, NULL, &status);
        printf("DoFilter:        message %d, status %lld\n", (int)msg, (long long)status);
        if (msg == 0 && sharp) {
            snprintf(path, sizeof path, "%s/sharpened.%s", outDir, ext);
            write_pnm(path, sharp, w, h, ch, w * ch);
        }

        /* A 1-bit page (set bits white) with scattered dark specks, despeckled. */
        bw = calloc((size_t)bwStride * (size_t)h, 1);
        if (bw) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char *p = (clean ? clean : page.data) + ((size_t)y * w + x) * ch;
                    int white = (ch == 3 ? (p[0] + p[1] + p[2]) / 3 : p[0]) >= 128;
                    if ((x * 7 + y * 13) % 997 == 0) white = 0;
                    if (white) bw[(size_t)y * bwStride + x / 8] |= (unsigned char)(0x80 >> (x % 8));
                }
            dn.InImage.ScanMode = QX_MODE_BW;
            dn.InImage.BitsPerPixel = 1;
            dn.InImage.Channels = 1;
            dn.InImage.BytesPerLine = (uint32_t)bwStride;
            dn.OutImage.DespeckleFlag = 1;
            dn.OutImage.DespeckleSize = 1;
            dn.OutImage.DespeckleLevel = 2;
            msg = DoDespeckle(bw, &spotless, &dn, NULL, &status);
            printf("DoDespeckle:     message %d, status %lld\n", (int)msg, (long long)status);
            for (int k = 0; k < 2; ++k) {
                const unsigned char *img = k == 0 ? bw : spotless;
                FILE *f;
                if (!img || (k == 1 && msg != 0)) continue;
                snprintf(path, sizeof path, "%s/%s.pbm", outDir, k == 0 ? "specks" : "despeckled");
                f = fopen(path, "wb");
                if (!f) continue;
                fprintf(f, "P4\n%d %d\n", w, h);
                for (size_t i = 0; i < (size_t)bwStride * (size_t)h; ++i) fputc(~img[i] & 0xFF, f); /* PBM: 1 is black */
                fclose(f);
            }
        }
        FreeMemory(clean);
        FreeMemory(sharp);
        FreeMemory(spotless);
        free(bw);
    }

    TerminateLib();
    printf("debug log:       %s/DebugLog.Log\n", outDir);
    free(page.data);
    return stripsSame ? 0 : 2;
}
