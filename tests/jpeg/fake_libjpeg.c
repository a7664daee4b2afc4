/*
 * fake_libjpeg.c - a stand-in for libjpeg with the 18 entry points the
 * bridge looks up, whose codings fail the way a broken library would:
 * compression raises an error code that no table lists (99) when the first
 * line is written, decompression raises "not a JPEG file" (53) when the
 * header is read. Built without jpeg_mem_src it cannot be loaded at all.
 * Built with FAKE_FAIL_AT_FINISH its compressions take every line and raise
 * the error only when they are finished.
 */
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

static void fake_format(j_common_ptr cinfo, char *buffer) {
    snprintf(buffer, JMSG_LENGTH_MAX, "fake libjpeg error %d", cinfo->err->msg_code);
}

struct jpeg_error_mgr *jpeg_std_error(struct jpeg_error_mgr *err) {
    memset(err, 0, sizeof *err);
    err->format_message = fake_format;
    return err;
}

static void fail(j_common_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    cinfo->err->error_exit(cinfo);
}

void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t size) {
    struct jpeg_error_mgr *err = cinfo->err;
    (void)version;
    memset(cinfo, 0, size);
    cinfo->err = err;
}
void jpeg_stdio_dest(j_compress_ptr cinfo, FILE *f) { (void)cinfo; (void)f; }
static jpeg_component_info fake_components[4];
void jpeg_set_defaults(j_compress_ptr cinfo) { cinfo->comp_info = fake_components; }
void jpeg_set_quality(j_compress_ptr cinfo, int q, boolean b) { (void)cinfo; (void)q; (void)b; }
void jpeg_start_compress(j_compress_ptr cinfo, boolean b) { (void)cinfo; (void)b; }
JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION n) {
    (void)rows;
#ifdef FAKE_FAIL_AT_FINISH
    cinfo->next_scanline += n;
    return n;
#else
    (void)n;
    fail((j_common_ptr)cinfo, 99);
    return 0;
#endif
}
void jpeg_finish_compress(j_compress_ptr cinfo) {
#ifdef FAKE_FAIL_AT_FINISH
    fail((j_common_ptr)cinfo, 99);
#else
    (void)cinfo;
#endif
}
void jpeg_destroy_compress(j_compress_ptr cinfo) { (void)cinfo; }
void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t size) {
    struct jpeg_error_mgr *err = cinfo->err;
    (void)version;
    memset(cinfo, 0, size);
    cinfo->err = err;
}
void jpeg_stdio_src(j_decompress_ptr cinfo, FILE *f) { (void)cinfo; (void)f; }
int jpeg_read_header(j_decompress_ptr cinfo, boolean b) {
    (void)b;
    fail((j_common_ptr)cinfo, 53);
    return 0;
}
boolean jpeg_start_decompress(j_decompress_ptr cinfo) { (void)cinfo; return FALSE; }
JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION n) {
    (void)cinfo; (void)rows; (void)n;
    return 0;
}
boolean jpeg_finish_decompress(j_decompress_ptr cinfo) { (void)cinfo; return TRUE; }
void jpeg_destroy_decompress(j_decompress_ptr cinfo) { (void)cinfo; }
void jpeg_mem_dest(j_compress_ptr cinfo, unsigned char **b, unsigned long *n) { (void)cinfo; (void)b; (void)n; }
#ifndef FAKE_WITHOUT_MEM_SRC
void jpeg_mem_src(j_decompress_ptr cinfo, const unsigned char *b, unsigned long n) { (void)cinfo; (void)b; (void)n; }
#endif
