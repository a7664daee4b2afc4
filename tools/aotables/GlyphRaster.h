// A font glyph as the outline templates are made from it: rendered with
// FreeType, unhinted, at a size in pixels per em and turned by a small
// angle, cut at half coverage into a 1-bit image (bit 1 = ink) with a
// 4-pixel margin. The outline generator (tools/aotables) and the
// orientation tests draw the Latin glyphs here, as MicrDigits.h draws the
// magnetic-ink digits.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>

#include "tools/aotables/MicrDigits.h"

namespace glyphraster {

// code at ppem pixels per em, turned by degrees counter-clockwise on the
// page; an empty bitmap when the face has no such glyph.
inline micrdigits::Bitmap Render(FT_Face face, uint32_t code, double ppem, double degrees) {
    micrdigits::Bitmap out;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(ppem * 64 + 0.5), 72, 72);
    const double a = degrees * M_PI / 180.0;
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(std::cos(a) * 65536);
    m.xy = static_cast<FT_Fixed>(-std::sin(a) * 65536);
    m.yx = static_cast<FT_Fixed>(std::sin(a) * 65536);
    m.yy = static_cast<FT_Fixed>(std::cos(a) * 65536);
    FT_Set_Transform(face, &m, nullptr);
    if (FT_Get_Char_Index(face, code) == 0) return out;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return out;
    const FT_Bitmap &bm = face->glyph->bitmap;
    if (bm.width < 1 || bm.rows < 1 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
    const int margin = 4;
    out.w = static_cast<int>(bm.width) + 2 * margin;
    out.h = static_cast<int>(bm.rows) + 2 * margin;
    out.bpl = (out.w + 7) / 8;
    out.bits.assign(static_cast<size_t>(out.bpl) * static_cast<size_t>(out.h), 0);
    for (int y = 0; y < static_cast<int>(bm.rows); ++y)
        for (int x = 0; x < static_cast<int>(bm.width); ++x)
            if (bm.buffer[y * bm.pitch + x] >= 128) {
                const int px = x + margin, py = y + margin;
                out.bits[static_cast<size_t>(py) * static_cast<size_t>(out.bpl) + static_cast<size_t>(px / 8)] |=
                    static_cast<uint8_t>(0x80 >> (px % 8));
            }
    return out;
}

}  // namespace glyphraster
