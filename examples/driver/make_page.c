/*
 * qx_make_page - writes a generated sheet-fed scan (a text-like document
 * turned on a dark backing, 200 dpi) as a PPM file with a "# dpi" comment.
 *
 * Usage: qx_make_page output.ppm [degrees]     (default 3 degrees)
 */
#include "pnm.h"

int main(int argc, char **argv) {
    PnmPage page;
    if (argc < 2) {
        fprintf(stderr, "usage: qx_make_page output.ppm [degrees]\n");
        return 1;
    }
    if (pnm_generate_scan(&page, argc > 2 ? atof(argv[2]) : 3.0) != 0) return 1;
    const int rc = pnm_write(argv[1], page.data, page.width, page.height, page.channels,
                             (size_t)page.width * 3, page.dpi);
    free(page.data);
    return rc == 0 ? 0 : 1;
}
