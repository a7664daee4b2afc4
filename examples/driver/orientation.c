/*
 * qx_orientation - detects which way up a page of text lies.
 *
 * Usage: qx_orientation input.pnm [dpi]
 * Prints the turn that makes the page upright (0, 90, 180, 270) or
 * "undecided". Exit codes: 0 detected or undecided, 1 an error.
 */
#include "example.h"

int main(int argc, char **argv) {
    PnmPage page;
    if (argc < 2) {
        fprintf(stderr, "usage: qx_orientation input.pnm [dpi]\n");
        return 1;
    }
    if (example_load("qx_orientation", argc, argv, 1, 2, &page) != 0) return 1;

    InitializeLib("qx_orientation");
    NIDATA ni = example_record(&page);
    ni.OutImage.Rotate = QX_ROTATE_DETECTONLY; /* detect only: no image comes back */

    unsigned char *upright = NULL;
    int64_t status = 0;
    const int64_t msg = AutoOrientation(page.data, &upright, &ni, NULL, &status);
    int rc = 1;
    if (msg >= 0) {
        rc = 0;
        switch (status) {
        case QS_ANGLE0: printf("orientation: 0\n"); break;
        case QS_ANGLE90: printf("orientation: 90\n"); break;
        case QS_ANGLE180: printf("orientation: 180\n"); break;
        case QS_ANGLE270: printf("orientation: 270\n"); break;
        case QS_NORESULT: printf("orientation: undecided\n"); break;
        case QS_ORIENTATIONFAILED: printf("orientation: blank page\n"); break;
        default: printf("orientation: status %lld\n", (long long)status); rc = 1; break;
        }
    } else {
        printf("AutoOrientation: message %lld, status %lld\n", (long long)msg, (long long)status);
    }
    FreeMemory(upright); /* NULL here; a turning call would have filled it */
    TerminateLib();
    free(page.data);
    return rc;
}
