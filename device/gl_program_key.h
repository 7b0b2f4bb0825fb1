// The program key: exactly the device state that changes the text of the
// generated shaders, worked out from the fixed-function state and the
// vertex layout by a pure function. Everything else (matrices, material,
// lights, texture factor) reaches the shaders as uniforms.
#pragma once

#include <cstdint>
#include <string>

#include "device/device.h"
#include "device/vertex_format.h"

// Material colour sources after resolving COLORVERTEX and the vertex format.
enum KeySource : uint8_t { kSrcMaterial = 0, kSrcDiffuse = 1, kSrcSpecular = 2 };
// Texture coordinate generation.
enum KeyTexGen : uint8_t { kGenPassThru = 0, kGenNormal = 1, kGenPosition = 2, kGenReflection = 3 };

struct StageKey {
    uint8_t colorOp;      // TextureOp, 0 = stage not run
    uint8_t colorArg[3];  // arg0, arg1, arg2
    uint8_t alphaOp;
    uint8_t alphaArg[3];
    uint8_t hasTexture;      // a texture is bound to the stage
    uint8_t texGen;          // KeyTexGen
    uint8_t texSet;          // vertex texture coordinate set read
    uint8_t transformCount;  // 0 = no texture transform, else 1..4
    uint8_t projected;
};

// Plain bytes: compared and hashed as such, so every byte is set.
struct ProgramKey {
    uint8_t screenSpace;
    uint8_t hasNormal, hasDiffuse, hasSpecular;
    uint8_t texSets;
    uint8_t lighting;
    uint8_t localViewer;
    uint8_t normalizeNormals;
    uint8_t specular;  // SPECULARENABLE
    uint8_t diffuseSrc, ambientSrc, specularSrc, emissiveSrc;
    uint8_t flat;    // flat shading
    uint8_t stages;  // stages run, 0..2
    // Screen vertices carry a scissor slot (gl_software_layer.h); set by
    // the back end for the software layer's trimmed sprites, never by
    // ProgramKeyOf.
    uint8_t scissorSlot;
    StageKey stage[DeviceState::kStages];
};

// The key of the program that draws with this state and vertex layout.
// The stage cascade ends at the first disabled stage, or at a stage whose
// colour operation reads a texture that is not set: the pixel then keeps
// what the stages before it made.
ProgramKey ProgramKeyOf(const DeviceState& state, const VertexLayout& layout);

// Whether a colour operation reads the stage's texture through one of the
// arguments it uses (args: arg0, arg1, arg2).
bool ColourOpReadsTexture(uint32_t op, const uint32_t args[3]);

// The key's bytes, for a map of programs.
std::string ProgramKeyBytes(const ProgramKey& key);
