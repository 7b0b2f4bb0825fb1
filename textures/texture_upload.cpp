// Creating a managed texture and copying a prepared pixel buffer into it,
// level by level, row by row.
#include "textures/texture_upload.h"

#include <algorithm>
#include <cstring>

uint32_t UploadBytesPerPixel(Format format) {
    switch (format) {
    case kFmtR8G8B8: return 3;
    case kFmtA8R8G8B8: return 4;
    case kFmtR5G6B5:
    case kFmtA1R5G5B5:
    case kFmtA4R4G4B4: return 2;
    default: return 0;
    }
}

int CreateTextureFromImage(const uint8_t* pixels, size_t pixelBytes, Texture** texture,
                           uint32_t width, uint32_t height, Format format, uint8_t mip) {
    const uint32_t levelsWanted = mip ? 0 : 1;  // 0 asks for the whole chain
    if (gDevice->CreateTexture(width, height, levelsWanted, kUsageNone, format, kPoolManaged,
                               texture) != kOk ||
        !*texture)
        return -1;
    Texture* tex = *texture;

    LevelDesc top;
    if (tex->GetLevelDesc(0, &top) != kOk) return -1;
    const uint32_t bpp = UploadBytesPerPixel(top.format);
    if (bpp == 0) return -1;

    size_t rowSize = size_t(top.width) * bpp;
    size_t offset = 0;
    const uint32_t levels = tex->GetLevelCount();
    for (uint32_t i = 0; i < levels; ++i) {
        LevelDesc desc;
        if (tex->GetLevelDesc(i, &desc) != kOk) return -1;
        LockedRect locked;
        if (tex->LockRect(i, &locked, kLockNone) != kOk) return -1;

        // The buffer's rows follow level 0 halved per level; a level's own
        // surface bounds what is written into it.
        const uint32_t rows = i < 32 ? top.height >> i : 0;
        const uint32_t rowsWritten = std::min(rows, desc.height);
        const size_t levelRow = size_t(desc.width) * bpp;
        const size_t pitch = locked.pitch > 0 ? size_t(locked.pitch) : 0;
        const size_t copy = std::min({rowSize, levelRow, pitch});
        const bool fits =
            rows == 0 || (offset <= pixelBytes && (pixelBytes - offset) / rows >= rowSize);
        if (fits) {
            auto* dest = static_cast<uint8_t*>(locked.bits);
            for (uint32_t r = 0; r < rowsWritten; ++r)
                std::memcpy(dest + size_t(r) * pitch, pixels + offset + size_t(r) * rowSize, copy);
            offset += size_t(rows) * rowSize;
        }
        rowSize /= 2;
        const bool unlocked = tex->UnlockRect(i) == kOk;
        if (!fits || !unlocked) return -1;
    }
    return 0;
}
