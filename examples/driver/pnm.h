/*
 * pnm.h - binary PGM/PPM pages for the example programs: reading (with the
 * resolution from a comment such as "# dpi 300"), writing (with that
 * comment), and a generated sheet-fed scan to try the library on.
 *
 * A page is packed: width x channels bytes per row, 8 bits per sample.
 */
#ifndef QX_EXAMPLE_PNM_H
#define QX_EXAMPLE_PNM_H

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    int width, height, channels; /* channels 1 (PGM) or 3 (PPM) */
    int dpi;                     /* from a "dpi" comment; 0 when the file has none */
    unsigned char *data;         /* malloc'd, width * channels * height bytes */
} PnmPage;

/* Skips blanks and comments before a header field; a comment holding the
 * word "dpi" sets page->dpi to the first number in it. */
static inline void pnm_skip(FILE *f, PnmPage *page) {
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == '#') {
            char line[256];
            size_t n = 0;
            while ((c = fgetc(f)) != '\n' && c != EOF)
                if (n + 1 < sizeof line) line[n++] = (char)c;
            line[n] = '\0';
            for (char *p = line; *p; ++p) *p = (char)tolower((unsigned char)*p);
            if (strstr(line, "dpi") != NULL) {
                const char *d = line;
                while (*d && !isdigit((unsigned char)*d)) ++d;
                if (*d) page->dpi = atoi(d);
            }
        } else if (!isspace(c)) {
            ungetc(c, f);
            return;
        }
    }
}

/* Reads a binary PGM (P5) or PPM (P6) of maxval 255. Returns 0 on success. */
static inline int pnm_read(const char *path, PnmPage *page) {
    FILE *f = fopen(path, "rb");
    char magic[3] = {0};
    int v[3] = {0, 0, 0};
    memset(page, 0, sizeof *page);
    if (!f) return -1;
    if (fread(magic, 1, 2, f) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6')) {
        fclose(f);
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        pnm_skip(f, page);
        if (fscanf(f, "%d", &v[i]) != 1) {
            fclose(f);
            return -1;
        }
    }
    fgetc(f); /* the one blank after maxval */
    if (v[0] < 1 || v[1] < 1 || v[0] > 30000 || v[1] > 30000 || v[2] != 255) {
        fclose(f);
        return -1;
    }
    page->width = v[0];
    page->height = v[1];
    page->channels = magic[1] == '6' ? 3 : 1;
    const size_t bytes = (size_t)page->width * (size_t)page->height * (size_t)page->channels;
    page->data = malloc(bytes);
    if (!page->data || fread(page->data, 1, bytes, f) != bytes) {
        fclose(f);
        free(page->data);
        page->data = NULL;
        return -1;
    }
    fclose(f);
    return 0;
}

/* Writes 8-bit rows of `stride` bytes as PGM or PPM (channels 1 or 3), with a
 * "# dpi" comment when dpi > 0. */
static inline int pnm_write(const char *path, const unsigned char *data, int width, int height, int channels, size_t stride,
                     int dpi) {
    FILE *f = fopen(path, "wb");
    if (!f) return -1;
    fprintf(f, "P%d\n", channels == 3 ? 6 : 5);
    if (dpi > 0) fprintf(f, "# dpi %d\n", dpi);
    fprintf(f, "%d %d\n255\n", width, height);
    const size_t row = (size_t)width * (size_t)channels;
    for (int y = 0; y < height; ++y) fwrite(data + (size_t)y * stride, 1, row, f);
    return fclose(f) == 0 ? 0 : -1;
}

/* A sheet-fed scan at 200 dpi: a colour document with rows of text-like
 * strokes, 3.5 x 4.5 inches, turned by `degrees` on a dark scanner backing.
 * Returns 0 on success. */
static inline int pnm_generate_scan(PnmPage *page, double degrees) {
    const double a = degrees * 3.14159265358979 / 180.0, ca = cos(a), sa = sin(a);
    const double cx = 450, cy = 550, dw = 700, dh = 900;
    unsigned seed = 12345u;
    page->width = 900;
    page->height = 1100;
    page->channels = 3;
    page->dpi = 200;
    page->data = malloc((size_t)page->width * page->height * 3);
    if (!page->data) return -1;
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
    return 0;
}

#endif /* QX_EXAMPLE_PNM_H */
