/*
 * qx_deskew - crops and deskews a sheet-fed scan twice: whole with
 * DeskewCrop, and as a driver does while the scanner still delivers lines,
 * with DeskewCropCont and GetDeskewCropContImage.
 *
 * Usage: qx_deskew input.pnm output-prefix [dpi]
 * Writes <prefix>-whole.pnm and <prefix>-strips.pnm. The resolution is the
 * third argument, else the file's "# dpi" comment, else 200.
 * Exit codes: 0 both results equal, 1 an error, 2 the results differ.
 */
#include "example.h"

/* The record of one page side: the geometry of the lines the call is given. */
static NIDATA page_record(const PnmPage *page, uint32_t lines) {
    NIDATA ni = example_record(page);
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.Line = lines;
    ni.InImage.CurPages = 1;                 /* the job's first side */
    ni.InImage.BackgroundColor = 128;        /* no known backing colour */
    ni.OutImage.AutoCrop = QX_AUTOCROP_CROP | QX_AUTOCROP_PLAIN;
    ni.OutImage.Rotate = QX_ROTATE_DESKEW;
    return ni;
}

int main(int argc, char **argv) {
    PnmPage page;
    char path[1024];
    int rc = 1;
    if (argc < 3) {
        fprintf(stderr, "usage: qx_deskew input.pnm output-prefix [dpi]\n");
        return 1;
    }
    if (example_load("qx_deskew", argc, argv, 1, 3, &page) != 0) return 1;
    const size_t stride = (size_t)page.width * (size_t)page.channels;

    InitializeLib("qx_deskew");

    /* Whole page: *whole starts null, the library allocates it. */
    unsigned char *whole = NULL;
    NIDATA wn = page_record(&page, (uint32_t)page.height);
    DOCINFO info = {0};
    int64_t status = 0;
    int32_t msg = DeskewCrop(page.data, &whole, &wn, &info, &status);
    printf("DeskewCrop: message %d, status %lld, %ux%u, skew %.2f degrees\n", (int)msg, (long long)status,
           wn.OutImage.ImageWidth, wn.OutImage.ImageHeight, info.SkewedAngle);

    /* Strips: the driver has received all lines but the last 0.2 inch when
     * the page's end has passed the sensor; it gives those lines to
     * DeskewCropCont once, which answers how many more it needs. */
    const int tail = page.dpi / 5;
    const int received = page.height > tail ? page.height - tail : page.height;
    unsigned char *strips = NULL; /* the same output pointer serves both calls */
    NIDATA sn = page_record(&page, (uint32_t)received);
    int64_t request = 0;
    int32_t smsg = DeskewCropCont(page.data, &strips, &sn, &info, &status, &request);
    printf("DeskewCropCont: %d lines, message %d, status %lld, %lld more lines wanted\n", received, (int)smsg,
           (long long)status, (long long)request);
    if (smsg == 0 && status != QS_BLANKPAGE) {
        /* The lines below the strip, at the same stride: as many as asked
         * for, or as many as the scan still has. */
        const int64_t left = page.height - received;
        const int64_t more = request <= 0 ? 0 : request < left ? request : left;
        unsigned char *below = more > 0 ? page.data + (size_t)received * stride : NULL;
        smsg = GetDeskewCropContImage(page.data, &strips, &sn, below, &status, more);
        printf("GetDeskewCropContImage: %lld more lines, message %d, status %lld, %ux%u\n", (long long)more,
               (int)smsg, (long long)status, sn.OutImage.ImageWidth, sn.OutImage.ImageHeight);
    }

    if (msg == 0 && smsg == 0 && whole && strips) {
        /* Output rows are packed: ImageWidth x channels bytes. */
        const int ch = page.channels;
        snprintf(path, sizeof path, "%s-whole.pnm", argv[2]);
        pnm_write(path, whole, (int)wn.OutImage.ImageWidth, (int)wn.OutImage.ImageHeight, ch,
                  (size_t)wn.OutImage.ImageWidth * ch, page.dpi);
        snprintf(path, sizeof path, "%s-strips.pnm", argv[2]);
        pnm_write(path, strips, (int)sn.OutImage.ImageWidth, (int)sn.OutImage.ImageHeight, ch,
                  (size_t)sn.OutImage.ImageWidth * ch, page.dpi);
        const size_t bytes = (size_t)wn.OutImage.ImageWidth * wn.OutImage.ImageHeight * (size_t)ch;
        const int same = wn.OutImage.ImageWidth == sn.OutImage.ImageWidth &&
                         wn.OutImage.ImageHeight == sn.OutImage.ImageHeight && memcmp(whole, strips, bytes) == 0;
        printf("strips = whole: %s\n", same ? "yes, byte for byte" : "no");
        rc = same ? 0 : 2;
    }
    FreeMemory(whole);  /* library blocks; NULL is ignored */
    FreeMemory(strips);
    TerminateLib();
    free(page.data);
    return rc;
}
