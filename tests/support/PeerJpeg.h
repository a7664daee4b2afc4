// libjpeg-turbo as the peer JPEG encoder and decoder of the tests, the
// benchmarks and the fuzz corpus generator: tightly packed gray or RGB rows
// in, a stream out, and back. Header-only (the programs that use it link
// libjpeg themselves); a libjpeg error ends the call with an empty stream or
// false instead of ending the process.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace qxtest {

struct PeerJpegSettings {
    int quality = 75;
    int hSamp = 0, vSamp = 0;   // luminance sampling factors of a colour image; 0 keeps libjpeg's 2 x 2
    int restart = 0;            // restart interval in MCUs, 0 none
    bool progressive = false;
    bool fastDct = false;       // libjpeg's fast integer DCT (JDCT_IFAST) instead of the accurate one
};

namespace detail {
struct PeerJpegError {
    jpeg_error_mgr pub;
    jmp_buf jb;
};
inline void PeerJpegErrorExit(j_common_ptr c) { longjmp(reinterpret_cast<PeerJpegError *>(c->err)->jb, 1); }
}  // namespace detail

// Baseline (or progressive) stream of `comps` (1 or 3) channel rows of
// width x comps bytes; empty when libjpeg refuses.
inline std::vector<uint8_t> PeerJpegEncode(const uint8_t *px, int width, int height, int comps,
                                           const PeerJpegSettings &s) {
    detail::PeerJpegError err;
    jpeg_compress_struct ci;
    ci.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = detail::PeerJpegErrorExit;
    unsigned char *volatile buf = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jb)) {
        jpeg_destroy_compress(&ci);
        free(buf);
        return {};
    }
    jpeg_create_compress(&ci);
    jpeg_mem_dest(&ci, const_cast<unsigned char **>(&buf), &size);
    ci.image_width = static_cast<JDIMENSION>(width);
    ci.image_height = static_cast<JDIMENSION>(height);
    ci.input_components = comps;
    ci.in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, s.quality, TRUE);
    if (comps == 3 && s.hSamp > 0 && s.vSamp > 0) {
        ci.comp_info[0].h_samp_factor = s.hSamp;
        ci.comp_info[0].v_samp_factor = s.vSamp;
    }
    ci.restart_interval = static_cast<unsigned>(s.restart);
    if (s.progressive) jpeg_simple_progression(&ci);
    if (s.fastDct) ci.dct_method = JDCT_IFAST;
    jpeg_start_compress(&ci, TRUE);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(comps);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW r = const_cast<uint8_t *>(px) + stride * ci.next_scanline;
        jpeg_write_scanlines(&ci, &r, 1);
    }
    jpeg_finish_compress(&ci);
    std::vector<uint8_t> out(buf, buf + size);
    free(buf);
    jpeg_destroy_compress(&ci);
    return out;
}

// Decodes a stream to gray or RGB rows, tightly packed, by default with
// libjpeg's defaults (accurate integer IDCT, interpolated chroma); the fast
// integer IDCT and replicated chroma on request. False on error.
inline bool PeerJpegDecode(const uint8_t *data, size_t size, std::vector<uint8_t> &px, int &width, int &height,
                           int &comps, bool fastDct = false, bool fancyUpsampling = true) {
    detail::PeerJpegError err;
    jpeg_decompress_struct ci;
    ci.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = detail::PeerJpegErrorExit;
    if (setjmp(err.jb)) {
        jpeg_destroy_decompress(&ci);
        return false;
    }
    jpeg_create_decompress(&ci);
    jpeg_mem_src(&ci, data, static_cast<unsigned long>(size));
    jpeg_read_header(&ci, TRUE);
    if (fastDct) ci.dct_method = JDCT_IFAST;
    ci.do_fancy_upsampling = fancyUpsampling ? TRUE : FALSE;
    jpeg_start_decompress(&ci);
    width = static_cast<int>(ci.output_width);
    height = static_cast<int>(ci.output_height);
    comps = ci.output_components;
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(comps);
    px.resize(stride * static_cast<size_t>(height));   // every byte is decoded into
    while (ci.output_scanline < ci.output_height) {
        JSAMPROW r = px.data() + stride * ci.output_scanline;
        jpeg_read_scanlines(&ci, &r, 1);
    }
    jpeg_finish_decompress(&ci);
    jpeg_destroy_decompress(&ci);
    return true;
}

}  // namespace qxtest
