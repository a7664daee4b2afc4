/*
 * qx_threshold_g4 - binarises a page with lThreshold and writes the result
 * as a G4-compressed TIFF file.
 *
 * Usage: qx_threshold_g4 input.pnm output.tif [dpi]
 * Exit codes: 0 written, 1 an error.
 */
#include "example.h"

int main(int argc, char **argv) {
    PnmPage page;
    if (argc < 3) {
        fprintf(stderr, "usage: qx_threshold_g4 input.pnm output.tif [dpi]\n");
        return 1;
    }
    if (example_load("qx_threshold_g4", argc, argv, 1, 3, &page) != 0) return 1;

    InitializeLib("qx_threshold_g4");
    NIDATA ni = example_record(&page);
    ni.OutImage.OutMode = QX_MODE_BW;
    ni.OutImage.BW.BytesPerLine = (uint16_t)((page.width + 7) / 8);
    ni.OutImage.BW.Compression = QX_BW_G4TIFF;

    /* The 1-bit buffer must come from malloc: with G4 compression the
     * library releases it and hands back the TIFF in a block of its own. */
    unsigned char *out = malloc((size_t)ni.OutImage.BW.BytesPerLine * (size_t)page.height);
    int64_t status = 0;
    int rc = 1;
    const int32_t msg = out ? lThreshold(page.data, &out, &ni, NULL, &status) : ERR_LOWMEMORY;
    printf("lThreshold: message %d, status %lld\n", (int)msg, (long long)status);
    if (msg == 0 && out) {
        const size_t size = ((size_t)ni.OutImage.BW.G4SizeHighByte << 16) |
                            ((size_t)ni.OutImage.BW.G4SizeMedianByte << 8) | ni.OutImage.BW.G4SizeLowByte;
        FILE *f = fopen(argv[2], "wb");
        if (f && fwrite(out, 1, size, f) == size && fclose(f) == 0) {
            printf("G4 TIFF: %s, %zu bytes, %ux%u\n", argv[2], size, ni.OutImage.ImageWidth,
                   ni.OutImage.ImageHeight);
            rc = 0;
        } else if (f) {
            fclose(f);
        }
    }
    /* Whatever *pDes holds now is the one block to release: the G4 block,
     * the caller's own buffer when the call failed before coding, or NULL. */
    FreeMemory(out);
    TerminateLib();
    free(page.data);
    return rc;
}
