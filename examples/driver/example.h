/*
 * example.h - what the example programs share: loading the page named on
 * the command line with its resolution, and the NIDATA record that
 * describes a whole page.
 */
#ifndef QX_EXAMPLE_H
#define QX_EXAMPLE_H

#include <stdint.h>

#include <quenderlux.h>

#include "pnm.h"

/* Reads argv[pathArg]; the resolution is argv[dpiArg] when given, else the
 * file's "# dpi" comment, else 200. Returns 0 on success. */
static inline int example_load(const char *prog, int argc, char **argv, int pathArg, int dpiArg, PnmPage *page) {
    if (argc <= pathArg || pnm_read(argv[pathArg], page) != 0) {
        fprintf(stderr, "%s: cannot read %s\n", prog, argc > pathArg ? argv[pathArg] : "(no page given)");
        return -1;
    }
    if (argc > dpiArg) page->dpi = atoi(argv[dpiArg]); /* the argument overrides the file's comment */
    if (page->dpi <= 0) page->dpi = 200;
    return 0;
}

/* The record of a whole page: gray or RGB input with packed rows, output in
 * the input's mode; everything else 0. */
static inline NIDATA example_record(const PnmPage *page) {
    NIDATA ni;
    memset(&ni, 0, sizeof ni);
    ni.InImage.ScanMode = page->channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = (uint8_t)(8 * page->channels);
    ni.InImage.Channels = (uint8_t)page->channels;
    ni.InImage.Pixel = (uint32_t)page->width;
    ni.InImage.Line = (uint32_t)page->height;
    ni.InImage.BytesPerLine = (uint32_t)(page->width * page->channels);
    ni.InImage.XRes = ni.InImage.YRes = (uint16_t)page->dpi;
    ni.OutImage.OutMode = ni.InImage.ScanMode;
    return ni;
}

#endif /* QX_EXAMPLE_H */
