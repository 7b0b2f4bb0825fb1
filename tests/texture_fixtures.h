// Picture fixtures for the texture tests: small pictures made in memory,
// files written with the project's own writers into a fresh temporary data
// root, and a full set of 34 tiny pictures under pr0n/.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_files.h"
#include "platform/platform.h"
#include "textures/picture_encode.h"
#include "textures/texture_table.h"

namespace texture_fixtures {

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A w x h picture whose pixels all differ: red follows x, green follows y,
// blue mixes both; alpha as given (255 for opaque pictures).
inline Picture Gradient(uint32_t w, uint32_t h, bool varyAlpha = false) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t a = varyAlpha ? (x * 37 + y * 91 + 11) & 0xFF : 255;
            p.pixels[size_t(y) * w + x] =
                Argb(a, (x * 255) / (w > 1 ? w - 1 : 1), (y * 255) / (h > 1 ? h - 1 : 1),
                     (x * 29 + y * 53) & 0xFF);
        }
    return p;
}

inline Picture Uniform(uint32_t w, uint32_t h, uint32_t pixel) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(size_t(w) * h, pixel);
    return p;
}

// A fresh directory under the system temp folder, removed on destruction.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "velloran-tex-XXXXXX").string();
        if (!::mkdtemp(templ.data())) ADD_FAILURE() << "mkdtemp failed";
        path = templ;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// The file part of a compiled-in name ("pr0n\\x.jpg" -> "x.jpg").
inline std::string FilePart(const char* name) {
    const std::string s = name;
    return s.substr(s.find('\\') + 1);
}

// The file of `name` encoded after its extension.
inline std::vector<uint8_t> EncodeForName(const std::string& file, const Picture& p) {
    const std::string ext = file.substr(file.rfind('.') + 1);
    if (ext == "jpg") return EncodeJpeg(p, 95);
    if (ext == "png") return EncodePng(p, false);
    if (ext == "tga") return EncodeTarga(p, true, true, false);
    if (ext == "gif") {
        std::vector<uint32_t> palette;
        for (uint32_t px : p.pixels) {
            const uint32_t c = px & 0xFFFFFFu;
            bool known = false;
            for (uint32_t q : palette) known = known || q == c;
            if (!known) palette.push_back(c);
        }
        return EncodeGif(p, palette);
    }
    return {};
}

// Writes a small picture for each of the 34 slots under root/pr0n/. Sizes
// are small and not powers of two, so every slot gets a canvas.
inline void WriteAllSlotPictures(const std::filesystem::path& root) {
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const std::string file = FilePart(gTextures[slot].fileName);
        const Picture p = file.ends_with(".gif") ? Uniform(6, 5, Argb(255, 10, 200, 30))
                                                 : Gradient(6 + uint32_t(slot % 3), 5);
        const std::vector<uint8_t> bytes = EncodeForName(file, p);
        ASSERT_FALSE(bytes.empty()) << file;
        WriteFile(root / "pr0n" / file, bytes);
    }
}

// The smallest well-formed geometry the scene initialisers load: an empty
// object list and empty single meshes, three empty boxes, one-key tracks.
inline void WriteSceneGeometry(const std::filesystem::path& root) {
    const asset_files::Bytes track = asset_files::KeyframeFile({{0, 0, 0, 0, 0, 0, 1}});
    WriteFile(root / "pr0n" / "fusion.q3d", {});
    for (const char* name : {"camera1.q3k", "camera2.q3k", "camera3.q3k", "camera4.q3k", "box1.q3k",
                             "box2.q3k", "box3.q3k"})
        WriteFile(root / "pr0n" / name, track.data);
    const std::vector<uint8_t> emptyMesh(12, 0);  // no vertices, indices or ranges
    for (const char* name : {"star0.q3d", "star1.q3d", "torus0.q3d", "torus1.q3d"})
        WriteFile(root / "pr0n" / name, emptyMesh);
    WriteFile(root / "pr0n" / "cubes.q3d", std::vector<uint8_t>(3 * 12, 0));
}

// Everything loading reads but the music: tiny pictures for every slot and
// the smallest geometry.
inline void WriteTinyDataPack(const std::filesystem::path& root) {
    WriteAllSlotPictures(root);
    WriteSceneGeometry(root);
}

}  // namespace texture_fixtures
