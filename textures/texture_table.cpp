// The 34 texture slots and their residency: preparation during loading,
// upload at loading or on the timeline, release on the timeline and at exit.
#include "textures/texture_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/fatal_error.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/read_data_file.h"
#include "textures/picture_decode.h"
#include "textures/texture_prepare.h"
#include "textures/texture_upload.h"

namespace {

// N counts the terminating zero of the literal, so "pr0n\\grid.png", 13 characters long, gives N =
// 14. A name that does not fit with its zero stops the build instead of being cut.
template <size_t N>
constexpr TextureRecord Slot(const char (&name)[N], Format format, uint8_t flip, uint8_t mip) {
    static_assert(N <= sizeof(TextureRecord::fileName), "file name too long for the record");
    // Value-initialising zeroes the rest of the record: a slot starts with no sizes, no buffer and
    // no texture, which the code below tests for.
    TextureRecord r{};
    for (size_t i = 0; i < N; ++i) r.fileName[i] = name[i];
    r.flip = flip;
    r.format = format;
    r.mip = mip;
    return r;
}

// name, format, flip, mip. When each slot is resident is the timeline's
// (app/timeline.cpp).
// clang-format off
constexpr TextureRecord kCompiledTable[kTextureSlots] = {
    Slot("pr0n\\kestrinelogo_intro.jpg", kFmtA8R8G8B8, 0, 0),     //  0
    Slot("pr0n\\velloran_logo.tga", kFmtA4R4G4B4, 0, 0),          //  1
    Slot("pr0n\\smoke_green.jpg", kFmtR5G6B5, 0, 1),              //  2
    Slot("pr0n\\panorama1.jpg", kFmtR5G6B5, 0, 0),                //  3
    Slot("pr0n\\panorama2.jpg", kFmtR5G6B5, 0, 0),                //  4
    Slot("pr0n\\panorama3.jpg", kFmtR5G6B5, 0, 0),                //  5
    Slot("pr0n\\panorama4.jpg", kFmtR5G6B5, 0, 0),                //  6
    Slot("pr0n\\panorama5.jpg", kFmtR5G6B5, 0, 0),                //  7
    Slot("pr0n\\grid.png", kFmtR5G6B5, 0, 0),                     //  8
    Slot("pr0n\\icons.gif", kFmtR5G6B5, 0, 0),                    //  9
    Slot("pr0n\\meta_background.jpg", kFmtA8R8G8B8, 0, 0),        // 10
    Slot("pr0n\\01-yellow.jpg", kFmtR5G6B5, 0, 1),                // 11
    Slot("pr0n\\tx_01.jpg", kFmtR5G6B5, 0, 1),                    // 12
    Slot("pr0n\\tarrow_velloran.jpg", kFmtA8R8G8B8, 0, 0),        // 13
    Slot("pr0n\\collect1.png", kFmtR5G6B5, 0, 0),                 // 14
    Slot("pr0n\\cartoon.png", kFmtR5G6B5, 0, 1),                  // 15
    Slot("pr0n\\metal01.jpg", kFmtR5G6B5, 1, 1),                  // 16
    Slot("pr0n\\sand.jpg", kFmtR5G6B5, 1, 1),                     // 17
    Slot("pr0n\\metal02.jpg", kFmtR5G6B5, 1, 1),                  // 18
    Slot("pr0n\\red-sky.jpg", kFmtR5G6B5, 1, 1),                  // 19
    Slot("pr0n\\doors.jpg", kFmtR5G6B5, 1, 1),                    // 20
    Slot("pr0n\\concrete.jpg", kFmtR5G6B5, 1, 1),                 // 21
    Slot("pr0n\\tx_03.jpg", kFmtR5G6B5, 0, 1),                    // 22
    Slot("pr0n\\star.png", kFmtR5G6B5, 0, 1),                     // 23
    Slot("pr0n\\quillon-1.jpg", kFmtA8R8G8B8, 0, 0),              // 24
    Slot("pr0n\\credits_background.jpg", kFmtR5G6B5, 0, 1),       // 25
    Slot("pr0n\\credits.tga", kFmtA4R4G4B4, 0, 0),                // 26
    Slot("pr0n\\quillon-3.jpg", kFmtA8R8G8B8, 0, 0),              // 27
    Slot("pr0n\\greets.tga", kFmtA4R4G4B4, 0, 0),                 // 28
    Slot("pr0n\\sprite.png", kFmtR5G6B5, 0, 1),                   // 29
    Slot("pr0n\\quillon-2.jpg", kFmtA8R8G8B8, 0, 0),              // 30
    Slot("pr0n\\loading_screen.jpg", kFmtA8R8G8B8, 0, 0),         // 31
    Slot("pr0n\\top_bar.jpg", kFmtR5G6B5, 0, 0),                  // 32
    Slot("pr0n\\bottom_bar.jpg", kFmtR5G6B5, 0, 0),               // 33
};
// clang-format on

bool ValidSlot(int slot) { return slot >= 0 && slot < kTextureSlots; }

// Frees the buffer that PrepareTexture took over from a PreparedImage, allocated with new[]. A
// slot without a buffer is fine, as delete[] accepts null. The sizes stay, so a caller giving up
// the slot must zero them too, or it still counts towards the budget.
void FreePixels(TextureRecord& r) {
    delete[] r.pixels;
    r.pixels = nullptr;
    r.pixelBytes = 0;
}

// Makes a texture from the slot's prepared buffer; the result is not
// reported (a failed slot draws with no texture).
void CreateSlotTexture(TextureRecord& r) {
    CreateTextureFromImage(r.pixels, r.pixelBytes, &r.texture, r.p2Width, r.p2Height, r.format,
                           r.mip);
}

struct TextureResidency {
    bool resident[kTextureSlots]{};  // the slot has been uploaded and not released since
    bool operator==(const TextureResidency&) const = default;
};

// The wish, kept apart from the texture pointers that are the fact; BringTexturesResident makes
// the second match the first.
TextureResidency gResidency;

}  // namespace

// Copies the compiled table over the whole array. Since kCompiledTable is constexpr, it is ready
// before gTextures is constructed. Assigning a new TextureTable is also how ReleaseAllTextures
// resets the slots.
TextureTable::TextureTable() { std::memcpy(slot, kCompiledTable, sizeof kCompiledTable); }

TextureTable gTextures;
const StateRecord kTextureTableRecord = DescribeRecord<&gTextures>("gTextures", RecordKind::Held);
const StateRecord kTextureResidencyRecord =
    DescribeRecord<&gResidency>("gResidency", RecordKind::Run);

namespace {

// What the slots other than `slot` have been prepared to (a slot keeps its
// texture size from its preparation until the table is reset).
uint64_t PreparedBytesOfOtherSlots(int slot) {
    uint64_t total = 0;
    for (int s = 0; s < kTextureSlots; ++s) {
        const TextureRecord& r = gTextures[s];
        // Leaving out the slot itself keeps its old buffer from counting against its replacement.
        // Unprepared slots must be skipped, because PreparedSizeOf turns 0 x 0 into a 1 x 1
        // texture and would count a few bytes for each.
        if (s == slot || r.p2Width == 0 || r.p2Height == 0) continue;
        // Texture sizes passed as both picture size and limit come back unchanged, so this gives
        // the size of the buffer as prepared. A 256 x 256 R5G6B5 slot with a mip chain gives 65536
        // * 2 pixels * 2 bytes = 262144. Flip has no effect on the size.
        total += PreparedSizeOf(r.p2Width, r.p2Height,
                                PrepareSettings{r.p2Width, r.p2Height, false, r.mip != 0, r.format})
                     .pixelBytes;
    }
    return total;
}

}  // namespace

// Uses the slot's current format, so the answer can halve once PrepareTexture has fallen back to
// R5G6B5. Example: 1000 x 600 with a limit of 512 is fitted to 500 x 300; in an A8R8G8B8 slot
// without mips the texture is 512 x 512, or 1048576 bytes. An invalid slot gives 0.
uint64_t PreparedBytesOf(int slot, uint32_t width, uint32_t height, uint32_t maxTextureSize) {
    if (!ValidSlot(slot)) return 0;
    const TextureRecord& r = gTextures[slot];
    return PreparedSizeOf(
               width, height,
               PrepareSettings{maxTextureSize, maxTextureSize, r.flip != 0, r.mip != 0, r.format})
        .pixelBytes;
}

// An empty result means the picture fits; a total exactly equal to the budget still does. The slot
// is checked first because the message reads its file name.
std::string PictureBudgetFault(int slot, uint64_t taken, uint64_t wanted) {
    if (!ValidSlot(slot) || taken + wanted <= kPreparedPicturesBudget) return "";
    return "Opening " + DataNameForMessage(gTextures[slot].fileName) +
           " failed: the pictures prepared so far take " + DescribeSize(taken) + " and this one " +
           DescribeSize(wanted) + ", more than the " + DescribeSize(kPreparedPicturesBudget) +
           " all pictures may take together";
}

// Fills the slot's buffer and sizes but leaves r.texture alone. Since UploadTexture does nothing
// while a texture exists, a slot prepared again needs ReleaseTexture before the new pixels can
// show.
void PrepareTexture(int slot) {
    if (!ValidSlot(slot)) return;
    TextureRecord& r = gTextures[slot];

    DeviceCaps caps{};
    gDevice->GetDeviceCaps(&caps);
    DisplayMode mode{};
    gDevice->GetDisplayMode(&mode);
    // Without A8R8G8B8 textures the 32-bit slots fall back to R5G6B5 for good.
    if (gDevice->CheckTextureFormat(mode.format, kFmtA8R8G8B8) != kOk && r.format == kFmtA8R8G8B8)
        r.format = kFmtR5G6B5;

    Picture picture;
    std::string message;
    if (!LoadPictureFile(r.fileName, &picture, &message)) {
        // The slot stays as it was before: no sizes, no buffer.
        r.width = r.height = r.p2Width = r.p2Height = 0;
        FreePixels(r);
        // Stopped by Ctrl-C or SIGTERM: no fault, the caller ends the run.
        if (InterruptSignal() != 0) return;
        FatalError(message.c_str());
    }

    // Built after the format fallback above, so that the budget check and the conversion both use
    // the final format.
    const PrepareSettings settings{caps.maxTextureWidth, caps.maxTextureHeight, r.flip != 0,
                                   r.mip != 0, r.format};
    const uint64_t taken = PreparedBytesOfOtherSlots(slot);
    // Worked out from the sizes alone, so a picture over the budget is refused before its buffer
    // is allocated.
    const uint64_t wanted = PreparedSizeOf(picture.width, picture.height, settings).pixelBytes;
    const std::string overBudget = PictureBudgetFault(slot, taken, wanted);
    if (!overBudget.empty()) {
        r.width = r.height = r.p2Width = r.p2Height = 0;
        FreePixels(r);
        FatalError(overBudget.c_str());
    }

    // The move selects the overload that frees the decoded pixels once level 0 holds them, which
    // lowers the peak memory use.
    PreparedImage image = PrepareImage(std::move(picture), settings);
    FreePixels(r);
    r.width = image.width;
    r.height = image.height;
    r.p2Width = image.p2Width;
    r.p2Height = image.p2Height;
    r.pixelBytes = static_cast<uint32_t>(image.pixelBytes);
    // Ownership passes to the record here; from now on only FreePixels deletes the buffer.
    r.pixels = image.pixels.release();
}

void UploadTexture(int slot) {
    if (!ValidSlot(slot)) return;
    TextureRecord& r = gTextures[slot];
    // Marked before the early return, so a slot without a buffer, or one that already has its
    // texture, counts as wanted too.
    gResidency.resident[slot] = true;
    // Creating a texture over an existing one would lose the pointer needed to release it. The
    // buffer is kept after the upload, so the slot can be released and uploaded again without
    // decoding the file.
    if (!r.pixels || r.texture) return;
    CreateSlotTexture(r);
}

// Drops the texture and the mark but not the prepared buffer. Clearing the pointer makes a second
// call harmless and lets UploadTexture create the texture again.
void ReleaseTexture(int slot) {
    if (!ValidSlot(slot)) return;
    TextureRecord& r = gTextures[slot];
    gResidency.resident[slot] = false;
    if (r.texture) {
        r.texture->Release();
        r.texture = nullptr;
    }
}

// Brings the textures into line with the marks in gResidency. Slots that already agree are left
// alone, so repeated calls are cheap; a wanted slot without a buffer stays without a texture.
void BringTexturesResident() {
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const bool wanted = gResidency.resident[slot];
        if (wanted && !gTextures[slot].texture) {
            UploadTexture(slot);
        } else if (!wanted && gTextures[slot].texture) {
            ReleaseTexture(slot);
        }
    }
}

// Prepares and uploads the slots from kSlotLoadingScreen to the end of the table, one by one.
// After an interrupt the current slot is not uploaded, while earlier ones keep their textures.
void PrepareScreenTextures() {
    for (int slot = kSlotLoadingScreen; slot < kTextureSlots; ++slot) {
        PrepareTexture(slot);
        // Ctrl-C or SIGTERM: the caller ends the run.
        if (InterruptSignal() != 0) return;
        UploadTexture(slot);
    }
}

void ReleaseAllTextures() {
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        ReleaseTexture(slot);
        FreePixels(gTextures[slot]);
    }
    // Must come last: it overwrites the texture and buffer pointers, which would leak if still
    // held. It also clears the sizes, so the budget starts from zero, and restores formats changed
    // by the R5G6B5 fallback.
    gTextures = TextureTable{};
}
