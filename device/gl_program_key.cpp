#include "device/gl_program_key.h"

#include <algorithm>
#include <cstring>

bool ColourOpReadsTexture(uint32_t op, const uint32_t args[3]) {
    auto isTex = [](uint32_t a) { return (a & kTaSelectMask) == kTaTexture; };
    switch (op) {
    case kTopSelectArg1: return isTex(args[1]);
    case kTopSelectArg2: return isTex(args[2]);
    case kTopMultiplyAdd:
    case kTopLerp: return isTex(args[0]) || isTex(args[1]) || isTex(args[2]);
    default: return isTex(args[1]) || isTex(args[2]);
    }
}

ProgramKey ProgramKeyOf(const DeviceState& state, const VertexLayout& layout) {
    const uint32_t* rs = state.render;
    ProgramKey k;
    std::memset(&k, 0, sizeof k);
    k.screenSpace = layout.screenSpace;
    k.hasNormal = layout.hasNormal;
    k.hasDiffuse = layout.hasDiffuse;
    k.hasSpecular = layout.hasSpecular;
    k.texSets = static_cast<uint8_t>(layout.texCoordSets);
    k.flat = rs[kRsShadeMode] == kShadeFlat;
    k.specular = rs[kRsSpecularEnable] != 0;
    if (!layout.screenSpace && rs[kRsLighting]) {
        k.lighting = 1;
        k.localViewer = rs[kRsLocalViewer] != 0;
        auto source = [&](uint32_t materialSource) -> uint8_t {
            if (!rs[kRsColorVertex]) return kSrcMaterial;
            if (materialSource == kMcsColor1 && layout.hasDiffuse) return kSrcDiffuse;
            if (materialSource == kMcsColor2 && layout.hasSpecular) return kSrcSpecular;
            return kSrcMaterial;
        };
        k.diffuseSrc = source(rs[kRsDiffuseMaterialSource]);
        k.ambientSrc = source(rs[kRsAmbientMaterialSource]);
        k.specularSrc = source(rs[kRsSpecularMaterialSource]);
        k.emissiveSrc = source(rs[kRsEmissiveMaterialSource]);
    }
    if (!layout.screenSpace) k.normalizeNormals = rs[kRsNormalizeNormals] != 0;
    for (uint32_t s = 0; s < DeviceState::kStages; ++s) {
        const uint32_t* t = state.stage[s];
        const uint32_t colourArgs[3] = {t[kTssColorArg0], t[kTssColorArg1], t[kTssColorArg2]};
        if (t[kTssColorOp] == kTopDisable || t[kTssColorOp] == 0) break;
        if (!state.textures[s] && ColourOpReadsTexture(t[kTssColorOp], colourArgs)) break;
        StageKey& st = k.stage[s];
        st.colorOp = static_cast<uint8_t>(t[kTssColorOp]);
        for (int a = 0; a < 3; ++a) st.colorArg[a] = static_cast<uint8_t>(colourArgs[a]);
        st.alphaOp = static_cast<uint8_t>(t[kTssAlphaOp]);
        st.alphaArg[0] = static_cast<uint8_t>(t[kTssAlphaArg0]);
        st.alphaArg[1] = static_cast<uint8_t>(t[kTssAlphaArg1]);
        st.alphaArg[2] = static_cast<uint8_t>(t[kTssAlphaArg2]);
        st.hasTexture = state.textures[s] != nullptr;
        k.stages = static_cast<uint8_t>(s + 1);
    }
    for (uint32_t s = 0; s < DeviceState::kStages; ++s) {
        StageKey& st = k.stage[s];
        const uint32_t index = state.stage[s][kTssTexCoordIndex];
        st.texSet = static_cast<uint8_t>(index & 0xFFFF);
        if (!layout.screenSpace) {
            switch (index & 0xFFFF0000u) {
            case kTciCameraSpaceNormal: st.texGen = kGenNormal; break;
            case kTciCameraSpacePosition: st.texGen = kGenPosition; break;
            case kTciCameraSpaceReflectionVector: st.texGen = kGenReflection; break;
            default: st.texGen = kGenPassThru; break;
            }
            const uint32_t flags = state.stage[s][kTssTextureTransformFlags];
            st.transformCount = static_cast<uint8_t>(std::min(flags & 0xFFu, 4u));
            st.projected = (flags & kTtffProjected) != 0;
        }
    }
    return k;
}

std::string ProgramKeyBytes(const ProgramKey& key) {
    return std::string(reinterpret_cast<const char*>(&key), sizeof key);
}
