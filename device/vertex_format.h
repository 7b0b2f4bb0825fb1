// Layout of a vertex format code: which fields a vertex carries, where each
// one sits and how long a vertex is. Fields come in a fixed order: position
// (xyz, 12 bytes, or screen xyzrhw, 16 bytes), normal (12), diffuse (4),
// specular (4), then the texture coordinate sets (two floats each).
#pragma once

#include <cstdint>

struct VertexLayout {
    bool valid;        // the code is one the device understands
    bool screenSpace;  // xyzrhw: already in render-target pixels
    bool hasNormal, hasDiffuse, hasSpecular;
    uint32_t texCoordSets;  // 0..2
    uint32_t positionOffset, normalOffset, diffuseOffset, specularOffset;
    uint32_t texCoordOffset[2];
    uint32_t stride;  // bytes per vertex
};

VertexLayout LayoutOfVertexFormat(uint32_t fvf);

// Bytes per texel of a texture format: 4, 3 or 2; 0 for formats that are not
// textures of this device.
uint32_t TexelBytesOf(uint32_t format);
