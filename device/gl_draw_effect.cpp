#include "device/gl_draw_effect.h"

#include <cstring>

namespace {

bool IsDiffuse(uint8_t arg) { return arg == kTaDiffuse || arg == kTaCurrent; }

// The stage-0 operation gives the diffuse value, or the diffuse value times
// the texture: zero wherever the diffuse value is zero.
bool ZeroWithDiffuse(uint8_t op, const uint8_t args[3]) {
    switch (op) {
    case kTopSelectArg1: return IsDiffuse(args[1]);
    case kTopSelectArg2: return IsDiffuse(args[2]);
    case kTopModulate:
        return (IsDiffuse(args[1]) && (args[2] == kTaTexture || IsDiffuse(args[2]))) ||
               (IsDiffuse(args[2]) && args[1] == kTaTexture);
    default: return false;
    }
}

// Every vertex's diffuse colour has zero in the bits of `mask`.
bool DiffuseZero(const VertexLayout& layout, const void* vertices, uint32_t count, uint32_t stride,
                 uint32_t mask) {
    const auto* v = static_cast<const uint8_t*>(vertices) + layout.diffuseOffset;
    for (uint32_t i = 0; i < count; ++i, v += stride) {
        uint32_t c;
        std::memcpy(&c, v, sizeof c);
        if (c & mask) return false;
    }
    return true;
}

}  // namespace

bool DrawChangesNothing(const FixedFunctionState& state, const ProgramKey& key,
                        const VertexLayout& layout, const void* vertices, uint32_t vertexCount,
                        uint32_t stride) {
    const uint32_t* rs = state.rs;
    if (!layout.screenSpace || !layout.hasDiffuse) return false;
    if (rs[kRsZEnable] && rs[kRsZWriteEnable]) return false;
    if (!rs[kRsAlphaBlendEnable]) return false;
    if (key.specular && layout.hasSpecular) return false;
    if (key.stages > 1) return false;
    const StageKey& st = key.stage[0];
    const uint32_t src = rs[kRsSrcBlend], dst = rs[kRsDestBlend];
    if (src == kBlendOne && dst == kBlendOne) {
        if (key.stages == 1 && !ZeroWithDiffuse(st.colorOp, st.colorArg)) return false;
        return DiffuseZero(layout, vertices, vertexCount, stride, 0x00FFFFFFu);
    }
    if ((src == kBlendSrcAlpha && dst == kBlendInvSrcAlpha) || src == kBlendBothSrcAlpha) {
        // A disabled alpha operation carries the diffuse alpha through.
        if (key.stages == 1 && st.alphaOp != kTopDisable && st.alphaOp != 0 &&
            !ZeroWithDiffuse(st.alphaOp, st.alphaArg))
            return false;
        return DiffuseZero(layout, vertices, vertexCount, stride, 0xFF000000u);
    }
    return false;
}
