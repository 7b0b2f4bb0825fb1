// The texture table: every picture the demo shows, in 34 compiled-in slots.
// A slot's picture is decoded into a pixel buffer during loading, becomes a
// device texture when the timeline (or loading) uploads it, and is released
// when no longer needed.
#pragma once

#include <cstdint>
#include <string>

#include "device/device.h"
#include "platform/run_record.h"

// The slots, named for the picture each holds; the comment says who shows it.
enum TextureSlot : int {
    kSlotIntroLogo = 0,     // logo intro: the title picture
    kSlotVelloranLogo = 1,  // smoke warp: the logo over the smoke
    kSlotSmoke = 2,         // smoke warp grid; second texture of the credits pillar
    kSlotPanorama1 = 3,     // panorama strip, pictures 1..5 in slots 3..7
    kSlotPanorama2 = 4,
    kSlotPanorama3 = 5,
    kSlotPanorama4 = 6,
    kSlotPanorama5 = 7,
    kSlotGrid = 8,              // panorama: the drifting grid
    kSlotIcons = 9,             // panorama: the icon sheet
    kSlotMetaBackground = 10,   // background of both metaball scenes
    kSlotMetaballsOneMap = 11,  // metaballs I: the sphere map
    kSlotMetaballsTwoMap = 12,  // metaballs II: the sphere map
    kSlotVelloranPicture = 13,  // star/torus background, metaballs II cross-fade, greets picture
    kSlotCaptionSheet = 14,     // captions of the logo intro and both metaball scenes
    kSlotCartoonShading = 15,   // star and torus: the shading picture
    kSlotMetal01 = 16,          // fusion object textures, slots 16..21, named by the mesh file
    kSlotSand = 17,
    kSlotMetal02 = 18,
    kSlotRedSky = 19,
    kSlotDoors = 20,
    kSlotConcrete = 21,
    kSlotWall = 22,        // tunnel wall; first texture of the credits pillar
    kSlotStar = 23,        // tunnel: the star sprite
    kSlotInterlude1 = 24,  // picture interludes 1..3
    kSlotCreditsBackground = 25,
    kSlotCreditsLabels = 26,  // credits: the label sheet
    kSlotInterlude2 = 27,
    kSlotGreetsNames = 28,  // greets: the name sheet
    kSlotCometSprite = 29,  // both comet scenes: the glowing sprite
    kSlotInterlude3 = 30,
    kSlotLoadingScreen = 31,  // the loading picture
    kSlotTopBar = 32,         // the letterbox bars, on screen for the whole run
    kSlotBottomBar = 33,
};
constexpr int kTextureSlots = 34;

struct TextureRecord {
    char fileName[64];  // compiled-in data name, "pr0n\\..."
    uint8_t flip;       // 1: stored bottom row first
    Format format;      // may become R5G6B5 when A8R8G8B8 textures are unsupported
    uint8_t mip;        // 1: square texture with a full mip chain
    uint32_t width;     // picture size after preparation, 0 before
    uint32_t height;
    Texture* texture;  // null when not resident
    uint32_t p2Width;  // texture size, set by preparation
    uint32_t p2Height;
    // The prepared image, kept from preparation to the end of the run so
    // that a slot released on the timeline can be uploaded again (a run
    // that goes back in time); null before preparation.
    uint8_t* pixels;
    uint32_t pixelBytes;  // size of `pixels`
    bool operator==(const TextureRecord&) const = default;
};

// What the prepared pictures of all slots may take together, as buffers
// waiting for their upload and then as textures: 256 MiB. The data pack's
// come to 23.5 MiB (quillon-3.jpg the largest, 4 MiB); a 2048-pixel picture,
// the widest the demo was made with, mip-mapped in 32 bits takes 32 MiB.
// A folder past it is refused at the picture that goes over, before its
// buffer is made, so that no folder within the limits takes much more
// than 1 GiB in all.
constexpr uint64_t kPreparedPicturesBudget = 256ull * 1024 * 1024;

// The 34 slots, starting from the compiled-in table.
struct TextureTable {
    TextureTable();
    TextureRecord slot[kTextureSlots];
    TextureRecord& operator[](int i) { return slot[i]; }
    const TextureRecord& operator[](int i) const { return slot[i]; }
    TextureRecord* begin() { return slot; }
    TextureRecord* end() { return slot + kTextureSlots; }
    const TextureRecord* begin() const { return slot; }
    const TextureRecord* end() const { return slot + kTextureSlots; }
    bool operator==(const TextureTable&) const = default;
};

// The live table: pictures, prepared images and textures, held from loading
// to the end of the run.
extern TextureTable gTextures;
extern const StateRecord kTextureTableRecord;
// Which slots the timeline has made resident: the run's part of the table.
// A restored copy is made true by BringTexturesResident.
extern const StateRecord kTextureResidencyRecord;

// What the picture of `width` x `height` takes once prepared for `slot`,
// with textures at most `maxTextureSize` a side.
uint64_t PreparedBytesOf(int slot, uint32_t width, uint32_t height, uint32_t maxTextureSize);
// The message for the picture of `slot` that would take the prepared
// pictures (`taken` so far, `wanted` for it) past kPreparedPicturesBudget;
// "" when within it.
std::string PictureBudgetFault(int slot, uint64_t taken, uint64_t wanted);
// The slots in the order loading prepares them: the screen textures first.
constexpr int kPreparationOrder[kTextureSlots] = {31, 32, 33, 0,  1,  2,  3,  4,  5,  6,  7,  8,
                                                  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                  21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

// Decodes and prepares the slot's picture; a fault ends the program
// (FatalError). A Ctrl-C or SIGTERM (platform/interrupt.h) during the
// decode leaves the slot unprepared instead, for the caller to end the run.
void PrepareTexture(int slot);
void UploadTexture(int slot);
void ReleaseTexture(int slot);
// Prepares and uploads slots 31, 32 and 33, the screen textures; stops after
// the picture in hand on Ctrl-C or SIGTERM.
void PrepareScreenTextures();
// Releases every texture and frees every prepared image; the table is back
// to its compiled-in state.
void ReleaseAllTextures();
// Uploads the slots the residency record names that have no texture and
// releases the textures of those it does not (after a restored snapshot).
void BringTexturesResident();
