/*
 * qx_threshold_g4 - binarises a colour page with lThreshold and writes the
 * result as a G4-compressed TIFF file.
 *
 * Usage: qx_threshold_g4 input.ppm output.tif [dpi]
 * The resolution is the third argument, else the file's "# dpi" comment,
 * else 200. The body of main from SetDebugMode to TerminateLib is the
 * README's first example.
 * Exit codes: 0 written, 1 an error.
 */
#include "example.h"

/* Writes the G4 data of a finished lThreshold call: its size is the three G4
 * size bytes, high byte first. Returns 1 when the file is written. */
static int save_g4(const char *path, const unsigned char *data, const NIDATA *ni) {
    const size_t size = ((size_t)ni->OutImage.BW.G4SizeHighByte << 16) |
                        ((size_t)ni->OutImage.BW.G4SizeMedianByte << 8) | ni->OutImage.BW.G4SizeLowByte;
    FILE *f = fopen(path, "wb");
    if (f == NULL) return 0;
    const int ok = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !ok) return 0;
    printf("G4 TIFF: %s, %zu bytes, %ux%u\n", path, size, ni->OutImage.ImageWidth, ni->OutImage.ImageHeight);
    return 1;
}

int main(int argc, char **argv) {
    PnmPage pnm;
    if (argc < 3) {
        fprintf(stderr, "usage: qx_threshold_g4 input.ppm output.tif [dpi]\n");
        return 1;
    }
    if (example_load("qx_threshold_g4", argc, argv, 1, 3, &pnm) != 0) return 1;
    if (pnm.channels != 3) {
        fprintf(stderr, "qx_threshold_g4: %s is no colour (PPM) page\n", argv[1]);
        free(pnm.data);
        return 1;
    }
    unsigned char *page = pnm.data;
    const uint32_t width = (uint32_t)pnm.width, height = (uint32_t)pnm.height;
    const uint32_t page_stride = width * 3;
    const uint16_t dpi = (uint16_t)pnm.dpi;
    const char *tif_path = argv[2];

    NIDATA ni = {0};
    int64_t status = 0;
    int stride = (width + 7) / 8;                /* 1-bit output rows */
    unsigned char *out = malloc((size_t)stride * height);   /* malloc: see "Buffers" */

    SetDebugMode(0, NULL);                       /* optional: diagnostics off */
    InitializeLib("");

    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Channels = 3;
    ni.InImage.Pixel = width;
    ni.InImage.Line = height;
    ni.InImage.BytesPerLine = page_stride;
    ni.InImage.XRes = ni.InImage.YRes = dpi;
    ni.OutImage.OutMode = QX_MODE_BW;
    ni.OutImage.BW.BytesPerLine = stride;
    ni.OutImage.BW.Compression = QX_BW_G4TIFF;   /* a G4 TIFF instead of 1-bit rows */

    int32_t msg = out ? lThreshold(page, &out, &ni, NULL, &status) : ERR_LOWMEMORY;
    int ok = msg == 0 && out && save_g4(tif_path, out, &ni);
    FreeMemory(out);             /* whatever out holds now: the G4 block, your buffer, or NULL */
    TerminateLib();

    printf("lThreshold: message %d, status %lld\n", (int)msg, (long long)status);
    free(pnm.data);
    return ok ? 0 : 1;
}
