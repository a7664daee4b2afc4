/*
 * qxdemo - a small scanning-application example of libquenderlux.
 *
 * Usage: qxdemo [--dpi N] [--no-crop] [--debug DIR] [input.pnm|-] [output-directory]
 *
 * Reads a PGM/PPM page (or generates a sheet-fed scan and a text-like colour
 * page), crops and deskews it whole and strip by strip, binarises the result
 * to a G4 TIFF, runs the other exports that do real work and writes their
 * results as PNM files (JPEG results also as .jpg), with the time of each
 * step, and a PNG picture of the input beside the cropped result.
 *
 * The resolution is --dpi, else the page's "# dpi" comment, else 200 (said
 * so on the output). Library diagnostics (DebugLog.Log and image dumps) are
 * written only with --debug, into DIR.
 *
 * A given page is cropped as a sheet-fed scan: a document on the scanner's
 * backing, which shows around it. A page without a backing around it (a
 * photo, a page that fills the image) has no edges for the engine to find,
 * so it would cut such a page to what it takes for edges (the borders of the
 * content, or the paper taken for the backing). --no-crop takes the page as
 * it is: neither cropped nor deskewed, and no strip run, since the page has
 * no end for a strip to reach.
 *
 * Exit codes: 0 done; 1 bad arguments or an unreadable page; 2 the strip-by-
 * strip crop differs from the whole-page crop.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <math.h>

#include <png.h>

#include "quenderlux.h"
#include "driver/pnm.h"

typedef PnmPage Page;

static int write_pnm(const char *path, const unsigned char *data, int width, int height, int channels,
                     int stride) {
    return pnm_write(path, data, width, height, channels, (size_t)stride, 0);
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

/* Milliseconds since an unspecified start. */
static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* A colour page at 200 dpi: uneven, tinted paper with rows of dark "text" strokes. */
static void generate_page(Page *page) {
    page->width = 1200;
    page->height = 1600;
    page->channels = 3;
    page->dpi = 200;
    page->data = malloc((size_t)page->width * page->height * 3);
    if (!page->data) return;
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

/* The input and the result side by side, each scaled to 600 rows, as one
 * RGB PNG file, so that one sees at a glance what the crop did. */
static int write_side_by_side(const char *path, const Page *in, const unsigned char *out, int outW, int outH) {
    const int H = 600, gap = 16;
    const int w1 = in->width * H / in->height, w2 = outH > 0 ? outW * H / outH : 0;
    const int W = w1 + gap + w2;
    const int ch = in->channels;
    unsigned char *rgb = malloc((size_t)W * H * 3);
    FILE *f;
    png_structp png;
    png_infop info;
    if (!rgb || w1 < 1) {
        free(rgb);
        return -1;
    }
    memset(rgb, 160, (size_t)W * H * 3);
    for (int y = 0; y < H; ++y) {
        unsigned char *row = rgb + (size_t)y * W * 3;
        for (int x = 0; x < w1; ++x) {
            const unsigned char *p = in->data + ((size_t)(y * in->height / H) * in->width + x * in->width / w1) * ch;
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = p[ch == 3 ? c : 0];
        }
        for (int x = 0; x < w2; ++x) {
            const unsigned char *p = out + ((size_t)(y * outH / H) * outW + x * outW / w2) * ch;
            for (int c = 0; c < 3; ++c) row[(w1 + gap + x) * 3 + c] = p[ch == 3 ? c : 0];
        }
    }
    f = fopen(path, "wb");
    png = f ? png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL) : NULL;
    info = png ? png_create_info_struct(png) : NULL;
    if (!info || setjmp(png_jmpbuf(png))) {
        if (png) png_destroy_write_struct(&png, info ? &info : NULL);
        if (f) fclose(f);
        free(rgb);
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)W, (png_uint_32)H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < H; ++y) png_write_row(png, rgb + (size_t)y * W * 3);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    free(rgb);
    return 0;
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
 * strip by strip, then binarise the result to a G4 TIFF. Returns 1 when the
 * two crops agree (or there was nothing to compare), 0 when they differ. */
static int crop_deskew_demo(const Page *page, const char *outDir, int dpi, int crop) {
    char path[1024];
    NIDATA ni;
    DOCINFO info;
    int64_t status = 0, request = 0;
    unsigned char *whole = NULL, *strips = NULL, *g4 = NULL;
    uint32_t wholeW = 0, wholeH = 0;
    int same = 0;
    int32_t msg;
    double t0;
    memset(&ni, 0, sizeof ni);
    memset(&info, 0, sizeof info);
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
    ni.OutImage.AutoCrop = crop ? QX_AUTOCROP_CROP | QX_AUTOCROP_PLAIN : 0;
    ni.OutImage.Rotate = crop ? QX_ROTATE_DESKEW : QX_ROTATE_NONE;
    {
        NIDATA n = ni;
        t0 = now_ms();
        msg = DeskewCrop(page->data, &whole, &n, &info, &status);
        printf("DeskewCrop:      message %d, status %lld, %ux%u, skew %.1f degrees (%.1f ms)\n", (int)msg,
               (long long)status, n.OutImage.ImageWidth, n.OutImage.ImageHeight, info.SkewedAngle, now_ms() - t0);
        if (msg == 0 && whole) {
            const int w = (int)n.OutImage.ImageWidth, h = (int)n.OutImage.ImageHeight;
            wholeW = n.OutImage.ImageWidth, wholeH = n.OutImage.ImageHeight;
            NIDATA t;
            snprintf(path, sizeof path, "%s/deskewed.%s", outDir, page->channels == 3 ? "ppm" : "pgm");
            write_pnm(path, whole, w, h, page->channels, w * page->channels);
            printf("result page:     %s\n", path);
            snprintf(path, sizeof path, "%s/side_by_side.png", outDir);
            if (write_side_by_side(path, page, whole, w, h) == 0) printf("input | result:  %s\n", path);
            /* 1-bit G4 TIFF of the cropped page. The buffer comes from
             * malloc: with G4 compression the library releases it and hands
             * back its own block in g4 (possibly at the same address). */
            memset(&t, 0, sizeof t);
            t.InImage = n.InImage;
            t.InImage.Pixel = (uint32_t)w;
            t.InImage.Line = (uint32_t)h;
            t.InImage.BytesPerLine = (uint32_t)(w * page->channels);
            t.OutImage.OutMode = QX_MODE_BW;
            t.OutImage.BW.BytesPerLine = (uint16_t)((w + 7) / 8);
            t.OutImage.BW.Compression = QX_BW_G4TIFF;
            g4 = malloc((size_t)((w + 7) / 8) * (size_t)h);
            t0 = now_ms();
            msg = g4 ? lThreshold(whole, &g4, &t, NULL, &status) : ERR_LOWMEMORY;
            printf("lThreshold G4:   message %d, status %lld (%.1f ms)\n", (int)msg, (long long)status,
                   now_ms() - t0);
            if (msg == 0 && g4) {
                snprintf(path, sizeof path, "%s/deskewed_g4.tif", outDir);
                write_g4(path, &t, g4);
                printf("G4 TIFF:         %s\n", path);
            }
        }
    }
    if (!crop) {
        printf("strips:          not run with --no-crop (the page has no end for a strip to reach)\n");
        FreeMemory(whole);
        FreeMemory(g4);
        return 1;
    }
    /* Strip by strip as a driver feeds a scan: once the page's end has
     * passed the sensor, the lines received so far (the scan less its last
     * 0.2 inch, which the scanner still delivers) go to DeskewCropCont once;
     * it tells how many further lines the page needs, and the read-out gets
     * the strip with that many more lines (as far as the page has them). */
    {
        const size_t bpl = (size_t)page->width * (size_t)page->channels;
        const int tail = dpi / 5;
        const int lines = page->height > tail ? page->height - tail : page->height;
        NIDATA n = ni;
        n.InImage.Line = (uint32_t)lines;
        t0 = now_ms();
        msg = DeskewCropCont(page->data, &strips, &n, &info, &status, &request);
        printf("DeskewCropCont:  %d of %d lines, message %d, status %lld, %lld more lines (%.1f ms)\n", lines,
               page->height, (int)msg, (long long)status, (long long)request, now_ms() - t0);
        if (msg == 0) {
            const int64_t have = page->height - lines;
            const int64_t extra = request < 0 ? 0 : request < have ? request : have;
            unsigned char *more = extra > 0 ? page->data + (size_t)lines * bpl : NULL;
            t0 = now_ms();
            msg = GetDeskewCropContImage(page->data, &strips, &n, more, &status, extra);
            printf("GetDeskewCropContImage: %d + %lld lines, message %d, status %lld, %ux%u (%.1f ms)\n", lines,
                   (long long)extra, (int)msg, (long long)status, n.OutImage.ImageWidth, n.OutImage.ImageHeight,
                   now_ms() - t0);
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
            printf("strips = whole:  %s (one strip of %d lines)\n", same ? "yes, byte for byte" : "NO, the outputs differ",
                   lines);
        }
    }
    FreeMemory(whole);
    FreeMemory(strips);
    FreeMemory(g4); /* whatever lThreshold left there: the G4 block, the own buffer, or NULL */
    return same;
}

int main(int argc, char **argv) {
    const char *inPath = NULL, *outDir = "qxdemo-out", *debugDir = NULL;
    Page page = {0, 0, 0, 0, NULL};
    char version[32], path[1024];
    int stripsSame = 1, dpiArg = 0, positional = 0, crop = 1;
    NIDATA ni;
    double t0;

    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) {
            dpiArg = atoi(argv[++i]);
            if (dpiArg < 50 || dpiArg > 1200) {
                fprintf(stderr, "qxdemo: --dpi wants 50 to 1200\n");
                return 1;
            }
        } else if (strcmp(argv[i], "--no-crop") == 0) {
            crop = 0;
        } else if (strcmp(argv[i], "--debug") == 0 && i + 1 < argc) {
            debugDir = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            fprintf(stderr, "usage: qxdemo [--dpi N] [--no-crop] [--debug DIR] [input.pnm|-] [output-directory]\n");
            return 1;
        } else if (positional == 0) {
            inPath = strcmp(argv[i], "-") == 0 ? NULL : argv[i];
            ++positional;
        } else if (positional == 1) {
            outDir = argv[i];
            ++positional;
        } else {
            fprintf(stderr, "usage: qxdemo [--dpi N] [--no-crop] [--debug DIR] [input.pnm|-] [output-directory]\n");
            return 1;
        }
    }

    mkdir(outDir, 0777);
    if (inPath) {
        if (pnm_read(inPath, &page) != 0) {
            fprintf(stderr, "qxdemo: cannot read %s (binary PGM or PPM, maxval 255)\n", inPath);
            return 1;
        }
        if (dpiArg) page.dpi = dpiArg;
        if (page.dpi <= 0) {
            page.dpi = 200;
            printf("resolution:      200 dpi assumed (no \"# dpi\" comment in the file; give --dpi N)\n");
        } else {
            printf("resolution:      %d dpi%s\n", page.dpi, dpiArg ? " (--dpi)" : " (from the file)");
        }
        if (crop)
            printf("crop:            as a scan on the scanner's backing; a page without one around it (a photo,\n"
                   "                 a page that fills the image) loses what the engine takes for edges:\n"
                   "                 give --no-crop for such a page\n");
        else
            printf("crop:            none (--no-crop): the page is taken as it is\n");
    } else {
        generate_page(&page);
        if (!page.data) return 1;
        if (dpiArg) page.dpi = dpiArg;
        snprintf(path, sizeof path, "%s/input.ppm", outDir);
        write_pnm(path, page.data, page.width, page.height, 3, page.width * 3);
        printf("generated page:  %s (%dx%d colour)\n", path, page.width, page.height);
    }

    /* Diagnostics only when asked for: verbosity 3 with image dumps. */
    if (debugDir) {
        mkdir(debugDir, 0777);
        snprintf(path, sizeof path, "%s/", debugDir);
        SetDebugMode(0x40000003u, path);
        printf("diagnostics:     %s/DebugLog.Log and image dumps\n", debugDir);
    }
    t0 = now_ms();
    InitializeLib("qxdemo");
    GetQuenderluxVersion((int32_t)sizeof version, version);
    printf("library version: %s (InitializeLib %.1f ms)\n", version, now_ms() - t0);

    /* Crop and deskew: a generated sheet-fed scan, or the given page. */
    if (inPath) {
        stripsSame = crop_deskew_demo(&page, outDir, page.dpi, crop);
    } else {
        Page scan = {0, 0, 0, 0, NULL};
        if (pnm_generate_scan(&scan, 3.0) == 0) {
            snprintf(path, sizeof path, "%s/sheetfed_input.ppm", outDir);
            pnm_write(path, scan.data, scan.width, scan.height, 3, (size_t)scan.width * 3, scan.dpi);
            printf("sheet-fed scan:  %s (%dx%d colour, turned 3 degrees)\n", path, scan.width, scan.height);
            stripsSame = crop_deskew_demo(&scan, outDir, dpiArg ? dpiArg : scan.dpi, crop);
        }
        free(scan.data);
    }

    memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = page.channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = (uint8_t)(page.channels * 8);
    ni.InImage.Channels = (uint8_t)page.channels;
    ni.InImage.Pixel = (uint32_t)page.width;
    ni.InImage.Line = (uint32_t)page.height;
    ni.InImage.BytesPerLine = (uint32_t)(page.width * page.channels);
    ni.InImage.XRes = ni.InImage.YRes = (uint16_t)page.dpi;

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
        t0 = now_ms();
        msg = lThreshold(page.data, &out, &ni, NULL, &status);
        printf("lThreshold:      message %d, status %lld (%.1f ms)\n", (int)msg, (long long)status, now_ms() - t0);
        if (msg == 0) {
            snprintf(path, sizeof path, "%s/lthreshold.pbm", outDir);
            write_pbm(path, out, page.width, (int)ni.OutImage.ImageHeight, stride);
            printf("1-bit result:    %s\n", path);
        }
        ni = plain;
        ni.OutImage.OutMode = QX_MODE_BW;
        ni.OutImage.BW.BytesPerLine = (uint16_t)stride;
        ni.OutImage.BW.Compression = 1;
        t0 = now_ms();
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
            printf("G4 TIFF:         %s (%zu bytes, %.1f ms)\n", path, size, now_ms() - t0);
        } else {
            printf("lThreshold G4:   message %d, status %lld (%.1f ms)\n", (int)msg, (long long)status, now_ms() - t0);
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
        t0 = now_ms();
        msg = JpegEncoder(page.data, &jpg, &jn, &size, &status);
        printf("JpegEncoder (%s): message %lld, status %lld, %llu bytes (%.1f ms)\n", backEnd, (long long)msg,
               (long long)status, (unsigned long long)size, now_ms() - t0);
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
            t0 = now_ms();
            msg = JpegDecoder(jpg, &raw, &dn, &size, &status);
            printf("JpegDecoder (%s): message %lld, status %lld, %ux%u (%.1f ms)\n", backEnd, (long long)msg, (long long)status,
                   (unsigned)dn.InImage.Pixel, (unsigned)dn.InImage.Line, now_ms() - t0);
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
        t0 = now_ms();
        msg = BackgroundProcess(page.data, &clean, &bg, NULL, &status);
        printf("BackgroundProcess: message %d, status %lld (%.1f ms)\n", (int)msg, (long long)status, now_ms() - t0);
        if (msg == 0 && clean) {
            snprintf(path, sizeof path, "%s/background.%s", outDir, ext);
            write_pnm(path, clean, w, h, ch, w * ch);
        }

        fl.OutImage.FilterType = 2; /* sharpen */
        fl.OutImage.FilterLevel = 8;
        t0 = now_ms();
        msg = DoFilter(clean ? clean : page.data, &sharp, &fl, NULL, &status);
        printf("DoFilter:        message %d, status %lld (%.1f ms)\n", (int)msg, (long long)status, now_ms() - t0);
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
            t0 = now_ms();
            msg = DoDespeckle(bw, &spotless, &dn, NULL, &status);
            printf("DoDespeckle:     message %d, status %lld (%.1f ms)\n", (int)msg, (long long)status, now_ms() - t0);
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
    if (debugDir) printf("debug log:       %s/DebugLog.Log\n", debugDir);
    free(page.data);
    return stripsSame ? 0 : 2;
}
