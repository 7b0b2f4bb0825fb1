#include "device/vertex_format.h"

#include "device/device.h"

VertexLayout LayoutOfVertexFormat(uint32_t fvf) {
    VertexLayout l{};
    const uint32_t known =
        kFvfXyz | kFvfXyzRhw | kFvfNormal | kFvfDiffuse | kFvfSpecular | kFvfTex1 | kFvfTex2;
    const uint32_t position = fvf & (kFvfXyz | kFvfXyzRhw);
    if ((fvf & ~known) != 0 || (position != kFvfXyz && position != kFvfXyzRhw) ||
        ((fvf & kFvfTex1) && (fvf & kFvfTex2))) {
        return l;
    }
    l.valid = true;
    l.screenSpace = position == kFvfXyzRhw;
    uint32_t offset = l.screenSpace ? 16 : 12;
    if (fvf & kFvfNormal) {
        if (l.screenSpace) {  // screen vertices are never lit
            l.valid = false;
            return l;
        }
        l.hasNormal = true;
        l.normalOffset = offset;
        offset += 12;
    }
    if (fvf & kFvfDiffuse) {
        l.hasDiffuse = true;
        l.diffuseOffset = offset;
        offset += 4;
    }
    if (fvf & kFvfSpecular) {
        l.hasSpecular = true;
        l.specularOffset = offset;
        offset += 4;
    }
    l.texCoordSets = (fvf & kFvfTex2) ? 2 : (fvf & kFvfTex1) ? 1 : 0;
    for (uint32_t i = 0; i < l.texCoordSets; ++i) {
        l.texCoordOffset[i] = offset;
        offset += 8;
    }
    l.stride = offset;
    return l;
}

uint32_t VertexCountOf(PrimitiveType type, uint32_t count) {
    switch (type) {
    case kPtPointList: return count;
    case kPtLineList: return 2 * count;
    case kPtLineStrip: return count == 0 ? 0 : count + 1;
    case kPtTriangleList: return 3 * count;
    case kPtTriangleStrip:
    case kPtTriangleFan: return count == 0 ? 0 : count + 2;
    }
    return 0;
}

uint32_t TexelBytesOf(uint32_t format) {
    switch (format) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8: return 4;
    case kFmtR8G8B8: return 3;
    case kFmtR5G6B5:
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5:
    case kFmtA4R4G4B4: return 2;
    default: return 0;
    }
}

Device* gDevice = nullptr;
