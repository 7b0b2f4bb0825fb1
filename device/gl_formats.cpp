#include "device/gl_formats.h"

GLenum PrimitiveModeOf(PrimitiveType t) {
    switch (t) {
    case kPtPointList: return GL_POINTS;
    case kPtLineList: return GL_LINES;
    case kPtLineStrip: return GL_LINE_STRIP;
    case kPtTriangleList: return GL_TRIANGLES;
    case kPtTriangleStrip: return GL_TRIANGLE_STRIP;
    case kPtTriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

namespace {

GLenum BlendFactorOf(uint32_t b) {
    switch (b) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

}  // namespace

GlBlendFactors BlendFactorsOf(uint32_t srcBlend, uint32_t destBlend) {
    if (srcBlend == kBlendBothSrcAlpha) return {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    if (srcBlend == kBlendBothInvSrcAlpha) return {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA};
    return {BlendFactorOf(srcBlend), BlendFactorOf(destBlend)};
}

GLenum CompareFuncOf(uint32_t c) {
    switch (c) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum AddressModeOf(uint32_t a) {
    switch (a) {
    case kTaddressMirror: return GL_MIRRORED_REPEAT;
    case kTaddressClamp: return GL_CLAMP_TO_EDGE;
    case kTaddressBorder: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum MinFilterOf(uint32_t minFilter, uint32_t mipFilter) {
    const bool linear = minFilter >= kTexfLinear;
    if (mipFilter == kTexfNone) return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == kTexfPoint)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

GLenum MagFilterOf(uint32_t magFilter) {
    return magFilter == kTexfPoint || magFilter == kTexfNone ? GL_NEAREST : GL_LINEAR;
}

GLenum DepthInternalFormatOf(Format f) {
    switch (f) {
    case kFmtD32: return GL_DEPTH_COMPONENT32;
    case kFmtD24X8:
    case kFmtD24S8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH_COMPONENT16;
    }
}

ColorValue UnpackColour(uint32_t c) {
    return ColorValue{static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                      static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}
