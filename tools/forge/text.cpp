#include "text.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace forge {

Font::Font(const std::string& fileName) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType does not start");
    FT_Face face = nullptr;
    std::string path = std::string(kFontDir) + fileName;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        throw std::runtime_error("cannot open font " + path +
                                 " (install fonts-dejavu-core and fonts-dejavu-extra)");
    }
    library_ = lib;
    face_ = face;
}

Font::~Font() {
    FT_Done_Face(static_cast<FT_Face>(face_));
    FT_Done_FreeType(static_cast<FT_Library>(library_));
}

Mask Font::Render(const std::string& text, int pixelSize, int spacing) const {
    FT_Face face = static_cast<FT_Face>(face_);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    // First pass: the ink box, relative to the pen start on the baseline.
    struct Glyph {
        Mask m;
        int x, y;
    };
    std::vector<Glyph> glyphs;
    int pen = 0;
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        FT_UInt index = FT_Get_Char_Index(face, ch);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
            pen += int(k.x >> 6);
        }
        previous = index;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        Glyph g;
        g.m = Mask(int(bm.width), int(bm.rows));
        g.x = pen + slot->bitmap_left;
        g.y = -slot->bitmap_top;
        bool any = false;
        for (int y = 0; y < g.m.h; ++y)
            for (int x = 0; x < g.m.w; ++x) {
                float v = float(bm.buffer[y * bm.pitch + x]) / 255.0f;
                g.m.At(x, y) = v;
                if (v > 0.0f) {
                    any = true;
                    minX = std::min(minX, g.x + x);
                    maxX = std::max(maxX, g.x + x);
                    minY = std::min(minY, g.y + y);
                    maxY = std::max(maxY, g.y + y);
                }
            }
        if (any) glyphs.push_back(std::move(g));
        pen += int(slot->advance.x >> 6) + spacing;
    }
    if (glyphs.empty()) return Mask(1, 1);
    Mask out(maxX - minX + 1, maxY - minY + 1);
    for (const Glyph& g : glyphs)
        for (int y = 0; y < g.m.h; ++y)
            for (int x = 0; x < g.m.w; ++x) {
                int ox = g.x + x - minX, oy = g.y + y - minY;
                if (ox >= 0 && oy >= 0 && ox < out.w && oy < out.h)
                    out.At(ox, oy) = std::min(1.0f, out.At(ox, oy) + g.m.At(x, y));
            }
    return out;
}

Mask Font::Fit(const std::string& text, int maxW, int maxH, int spacing) const {
    Mask best = Render(text, 6, spacing);
    int lo = 6, hi = 400;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        Mask m = Render(text, mid, spacing);
        if (m.w <= maxW && m.h <= maxH) {
            lo = mid;
            best = std::move(m);
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

void Stamp(Mask& dst, const Mask& src, int x, int y) {
    for (int sy = 0; sy < src.h; ++sy)
        for (int sx = 0; sx < src.w; ++sx) {
            int dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= dst.w || dy >= dst.h) continue;
            dst.At(dx, dy) = std::max(dst.At(dx, dy), src.At(sx, sy));
        }
}

}  // namespace forge
