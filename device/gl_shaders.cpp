// GLSL text for one program key. The vertex stage does the transform,
// per-vertex lighting and texture coordinate generation; the fragment stage
// runs the texture stage cascade and adds specular.
#include "device/gl_shaders.h"

#include "device/device.h"
#include "device/gl_profile.h"

namespace {

// Null stands for the material, whose uniform name the caller puts in its place.
const char* SourceExpr(uint8_t source) {
    switch (source) {
    case kSrcDiffuse: return "aDiffuse";
    case kSrcSpecular: return "aSpecular";
    default: return nullptr;
    }
}

std::string Set(int i) { return std::to_string(i); }

// One argument of a stage as a vec4. `cur` is the result so far (the
// diffuse colour at stage 0).
std::string ArgExpr(uint8_t arg, int stage) {
    std::string v;
    switch (arg & kTaSelectMask) {
    case kTaDiffuse: v = "vDiffuse"; break;
    case kTaCurrent: v = "cur"; break;
    case kTaTexture: v = "tex" + Set(stage); break;
    case kTaTFactor: v = "uTFactor"; break;
    case kTaSpecular: v = "vSpecular"; break;
    default: v = "cur"; break;
    }
    // Replicate comes before complement, so an argument with both flags reads as one minus alpha:
    // the texture of stage 1 gives (vec4(1.0) - (tex1).aaaa). The brackets let callers append .rgb
    // or .a.
    if (arg & kTaAlphaReplicate) v = "(" + v + ").aaaa";
    if (arg & kTaComplement) v = "(vec4(1.0) - " + v + ")";
    return v;
}

// The operation on three argument expressions of one type (vec3 or float).
std::string OpExpr(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                   int stage) {
    // The arguments are single names or bracketed terms with a suffix, so they need no further
    // brackets, and the caller wraps the result in clamp. Operations without a case give arg1.
    const std::string tex = "tex" + Set(stage) + ".a";
    switch (op) {
    case kTopSelectArg1: return a1;
    case kTopSelectArg2: return a2;
    case kTopModulate: return a1 + " * " + a2;
    case kTopModulate2x: return a1 + " * " + a2 + " * 2.0";
    case kTopModulate4x: return a1 + " * " + a2 + " * 4.0";
    case kTopAdd: return a1 + " + " + a2;
    // Here 0.5 counts as zero: 0.75 and 0.25 add up to 0.5.
    case kTopAddSigned: return a1 + " + " + a2 + " - 0.5";
    case kTopAddSigned2x: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case kTopSubtract: return a1 + " - " + a2;
    case kTopAddSmooth: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix returns its first operand at weight 0, so arg2 goes first: an alpha of 1 shows arg1
    // alone.
    case kTopBlendDiffuseAlpha: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case kTopBlendTextureAlpha: return "mix(" + a2 + ", " + a1 + ", " + tex + ")";
    case kTopBlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case kTopBlendCurrentAlpha: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case kTopBlendTextureAlphaPm: return a1 + " + " + a2 + " * (1.0 - " + tex + ")";
    case kTopMultiplyAdd: return a1 + " * " + a2 + " + " + a0;
    case kTopLerp: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;
    }
}

}  // namespace

// Screen vertices take a path of their own that returns early; other vertices are transformed, lit
// if the key says so, and given texture coordinates. The uniform names must match those
// BuildProgram looks up, and the out variables those FragmentShaderSource declares.
std::string VertexShaderSource(const ProgramKey& k) {
    std::string s = GlProfileShaderHeader();
    if (k.scissorSlot) s += GlProfileScissorSlotExtension();
    s += "layout(location = 0) in vec4 aPos;\n";
    s += "layout(location = 1) in vec3 aNormal;\n";
    // Packed colours arrive as bytes B, G, R, A.
    s += "layout(location = 2) in vec4 aDiffuseBGRA;\n";
    s += "layout(location = 3) in vec4 aSpecularBGRA;\n";
    s += "layout(location = 4) in vec2 aTex0;\n";
    s += "layout(location = 5) in vec2 aTex1;\n";
    if (k.scissorSlot) s += "layout(location = 6) in float aSlot;\n";
    s += "uniform vec4 uScreen;\n";  // target width, height, scale, pixel shift
    s += "uniform vec2 uViewportSize;\n";
    s += "uniform mat4 uWorldView;\n";
    s += "uniform mat4 uProj;\n";
    s += "uniform mat3 uNormalMat;\n";
    s += "uniform mat4 uTexMat[2];\n";
    s += "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;\n";
    s += "uniform float uPower;\n";
    s += "uniform vec4 uGlobalAmbient;\n";
    s += "uniform int uLightCount;\n";
    s += "uniform int uLType[" + Set(kShaderLights) + "];\n";
    s += "uniform vec4 uLDiffuse[" + Set(kShaderLights) + "];\n";
    s += "uniform vec4 uLSpecular[" + Set(kShaderLights) + "];\n";
    s += "uniform vec4 uLAmbient[" + Set(kShaderLights) + "];\n";
    s += "uniform vec3 uLPos[" + Set(kShaderLights) + "];\n";
    s += "uniform vec3 uLDir[" + Set(kShaderLights) + "];\n";
    s += "uniform vec4 uLAtt[" + Set(kShaderLights) + "];\n";   // a0, a1, a2, range
    s += "uniform vec3 uLSpot[" + Set(kShaderLights) + "];\n";  // cos(theta/2), cos(phi/2), falloff
    // Both shaders take this from the same key, so their declarations agree.
    const std::string q = k.flat ? "flat " : "";
    s += q + "out vec4 vDiffuse;\n" + q + "out vec4 vSpecular;\n";
    s += "out vec4 vTex0;\nout vec4 vTex1;\n";
    s += "void main() {\n";
    s += "  vec4 aDiffuse = aDiffuseBGRA.zyxw;\n  vec4 aSpecular = aSpecularBGRA.zyxw;\n";
    const std::string diffuseIn = k.hasDiffuse ? "aDiffuse" : "vec4(1.0)";
    const std::string specularIn = k.hasSpecular ? "aSpecular" : "vec4(0.0)";
    if (k.screenSpace) {
        // Render-target pixels: no transform, lighting or texture matrix.
        // Positions are shifted by just under half a pixel so that pixel
        // centres sit at whole coordinates with a top-left fill rule.
        s += "  float w = aPos.w == 0.0 ? 1.0 : 1.0 / aPos.w;\n";
        // At scale 1 the shift of 63/128 puts an edge at x = 10 on about 10.492, just left of the
        // centre of pixel 10 at 10.5, so that pixel is covered.
        s += "  vec2 p = aPos.xy * uScreen.z + vec2(uScreen.w);\n";
        // aPos.w holds the reciprocal of w. Multiplying x, y and z by w cancels GL's later divide,
        // so the position stays put while texture coordinates are interpolated in perspective; y
        // is flipped because pixel rows count downward.
        s += "  gl_Position = vec4((2.0 * p.x / uScreen.x - 1.0) * w, "
             "(1.0 - 2.0 * p.y / uScreen.y) * w, aPos.z * w, w);\n";
        s += "  vDiffuse = " + diffuseIn + ";\n  vSpecular = " + specularIn + ";\n";
        for (int i = 0; i < 2; ++i) {
            const StageKey& st = k.stage[i];
            const std::string in = st.texSet < k.texSets ? "aTex" + Set(st.texSet) : "vec2(0.0)";
            s += "  vTex" + Set(i) + " = vec4(" + in + ", 1.0, 0.0);\n";
        }
        if (k.scissorSlot) {
            // The position on the target as the rasterizer's own viewport
            // transform gives it (half the target's size times the
            // position, plus that half, rounded once: the product and sum
            // are exact in double), sent through the slot's viewport, whose
            // transform is exact: a sprite's corners land where they land
            // without slots, bit for bit.
            s += "  dvec2 halfSize = dvec2(0.5 * uScreen.xy);\n";
            // Pixel y is measured from the top: on a target 480 high, position 1 gives 0 and
            // position -1 gives 480.
            s += "  vec2 onTarget = vec2(double(gl_Position.x) * halfSize.x + halfSize.x, "
                 "double(gl_Position.y) * -halfSize.y + halfSize.y);\n";
            s += "  gl_Position.xy = vec2(onTarget.x, -onTarget.y) / " +
                 std::to_string(static_cast<int>(kSlotViewportHalf)) + ".0;\n";
            s += "  gl_ViewportIndex = int(aSlot);\n";
        }
        s += GlProfileVertexShaderEnd(true);
        s += "}\n";
        return s;
    }
    s += "  vec4 pc = uWorldView * vec4(aPos.xyz, 1.0);\n";
    s += "  gl_Position = uProj * pc;\n";
    // The same sub-pixel shift as for screen vertices, in clip space.
    s += "  gl_Position.x += 2.0 * uScreen.w / uViewportSize.x * gl_Position.w;\n";
    // The factor w cancels the later divide, so the shift is the same at every depth; y is
    // subtracted as clip space points up. For a viewport 640 wide the x shift is 2 * 0.4921875 /
    // 640, about 0.0015.
    s += "  gl_Position.y -= 2.0 * uScreen.w / uViewportSize.y * gl_Position.w;\n";
    s += "  vec3 P = pc.xyz;\n";
    if (k.hasNormal) {
        s += "  vec3 N = uNormalMat * aNormal;\n";
        // normalize of a zero vector is undefined, hence the test. Without normalising, a scale in
        // the world matrix changes the brightness.
        if (k.normalizeNormals) s += "  if (dot(N, N) > 0.0) N = normalize(N);\n";
    } else {
        // The dot product with any light vector is then 0, so lights add only their ambient part.
        s += "  vec3 N = vec3(0.0);\n";
    }
    if (k.lighting) {
        auto src = [&](uint8_t source, const char* material) {
            const char* v = SourceExpr(source);
            return std::string(v ? v : material);
        };
        s += "  vec4 Cd = " + src(k.diffuseSrc, "uMatDiffuse") + ";\n";
        s += "  vec4 Ca = " + src(k.ambientSrc, "uMatAmbient") + ";\n";
        s += "  vec4 Cs = " + src(k.specularSrc, "uMatSpecular") + ";\n";
        s += "  vec4 Ce = " + src(k.emissiveSrc, "uMatEmissive") + ";\n";
        // In view space the eye is at the origin, so the way to the viewer is -P; without
        // localViewer one direction serves every vertex.
        s += k.localViewer ? "  vec3 V = dot(P, P) > 0.0 ? -normalize(P) : vec3(0.0, 0.0, -1.0);\n"
                           : "  vec3 V = vec3(0.0, 0.0, -1.0);\n";
        s += "  vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n";
        s += "  for (int i = 0; i < uLightCount; ++i) {\n";
        s += "    vec3 L;\n    float f = 1.0;\n";
        // Type 3 has a direction only: no range, distance falloff or cone.
        s += "    if (uLType[i] == 3) {\n      L = -uLDir[i];\n    } else {\n";
        s += "      vec3 d = uLPos[i] - P;\n      float dist = length(d);\n";
        // Beyond its range a light adds nothing, not even ambient.
        s += "      if (dist > uLAtt[i].w) continue;\n";
        s += "      L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n";
        s += "      f = 1.0 / (uLAtt[i].x + uLAtt[i].y * dist + uLAtt[i].z * dist * dist);\n";
        s += "      if (uLType[i] == 2) {\n";
        s += "        float rho = dot(uLDir[i], -L);\n";
        // A spot has no effect outside the outer cone and full strength inside the inner one.
        // Between cosines of 0.9 and 0.7, a rho of 0.8 with a falloff of 1 gives half. The
        // division is reached only when the inner cosine is the larger, so equal cones never
        // divide by zero.
        s += "        if (rho <= uLSpot[i].y) f = 0.0;\n";
        s += "        else if (rho <= uLSpot[i].x) f *= pow((rho - uLSpot[i].y) / "
             "(uLSpot[i].x - uLSpot[i].y), uLSpot[i].z);\n";
        s += "      }\n    }\n";
        // Added before the facing test, so surfaces turned away from the light get its ambient
        // part too.
        s += "    amb += f * uLAmbient[i].rgb;\n";
        s += "    float NL = dot(N, L);\n";
        s += "    if (NL > 0.0) {\n      dif += f * NL * uLDiffuse[i].rgb;\n";
        if (k.specular) {
            s += "      float NH = dot(N, normalize(L + V));\n";
            s += "      if (NH > 0.0) spe += f * (uPower == 0.0 ? 1.0 : pow(NH, uPower)) * "
                 "uLSpecular[i].rgb;\n";
        }
        s += "    }\n  }\n";
        // Alpha comes from the diffuse source alone; lights do not change it.
        s += "  vDiffuse = vec4(clamp(Ce.rgb + Ca.rgb * (uGlobalAmbient.rgb + amb) + Cd.rgb * dif, "
             "0.0, 1.0), clamp(Cd.a, 0.0, 1.0));\n";
        s += "  vSpecular = vec4(clamp(Cs.rgb * spe, 0.0, 1.0), 0.0);\n";
    } else {
        s += "  vDiffuse = " + diffuseIn + ";\n  vSpecular = " + specularIn + ";\n";
    }
    for (int i = 0; i < 2; ++i) {
        const StageKey& st = k.stage[i];
        const std::string t = "vTex" + Set(i);
        std::string in;
        switch (st.texGen) {
        case kGenNormal: in = "vec4(N, 1.0)"; break;
        case kGenPosition: in = "vec4(P, 1.0)"; break;
        case kGenReflection:
            in = "vec4(dot(P, P) > 0.0 ? reflect(normalize(P), N) : vec3(0.0), 1.0)";
            break;
        default:
            // Two-float coordinates enter the texture matrix as (u, v, 1, 0).
            in = st.texSet < k.texSets ? "vec4(aTex" + Set(st.texSet) + ", 1.0, 0.0)"
                                       : "vec4(0.0, 0.0, 1.0, 0.0)";
            break;
        }
        // With a third component of 1, the third row of the matrix moves two-float coordinates:
        // 0.25 in m[2][0] adds 0.25 to u. Here the count matters only as zero or not; the fragment
        // shader picks its divisor by it.
        if (st.transformCount != 0) {
            s += "  " + t + " = uTexMat[" + Set(i) + "] * " + in + ";\n";
        } else {
            s += "  " + t + " = " + in + ";\n";
        }
    }
    s += GlProfileVertexShaderEnd(false);
    s += "}\n";
    return s;
}

// The running colour starts as the interpolated diffuse colour and passes through the stages in
// order; with no stages it goes out as it is, plus specular when that is enabled.
std::string FragmentShaderSource(const ProgramKey& k) {
    std::string s = GlProfileShaderHeader();
    const std::string q = k.flat ? "flat " : "";
    s += q + "in vec4 vDiffuse;\n" + q + "in vec4 vSpecular;\n";
    s += "in vec4 vTex0;\nin vec4 vTex1;\n";
    s += "uniform sampler2D uSampler0;\nuniform sampler2D uSampler1;\n";
    s += "uniform vec4 uTFactor;\n";
    const bool shaderBias = GlProfileShaderLodBias();
    if (shaderBias) s += "uniform float uLodBias[2];\n";
    s += "out vec4 fragColor;\n";
    s += "void main() {\n  vec4 cur = vDiffuse;\n";
    for (int i = 0; i < k.stages && i < 2; ++i) {
        const StageKey& st = k.stage[i];
        const std::string n = Set(i);
        // The tex variable is declared either way, because argument and blend expressions may name
        // it even when nothing is bound.
        if (st.hasTexture) {
            std::string uv = "vTex" + n + ".xy";
            // The last component the transform yields is the divisor: with a count of 3, (2, 4, 4)
            // samples at (0.5, 1). With a count below 2 there is no divide.
            if (st.projected && st.transformCount >= 2) {
                const char* comp = st.transformCount == 2   ? "y"
                                   : st.transformCount == 3 ? "z"
                                                            : "w";
                uv = "(vTex" + n + ".xy / vTex" + n + "." + comp + ")";
            }
            const std::string bias = shaderBias ? ", uLodBias[" + n + "]" : "";
            s += "  vec4 tex" + n + " = texture(uSampler" + n + ", " + uv + bias + ");\n";
        } else {
            // Only alpha or blend-factor reads of a missing texture get here.
            s += "  vec4 tex" + n + " = vec4(0.0);\n";
        }
        const std::string c0 = ArgExpr(st.colorArg[0], i) + ".rgb";
        const std::string c1 = ArgExpr(st.colorArg[1], i) + ".rgb";
        const std::string c2 = ArgExpr(st.colorArg[2], i) + ".rgb";
        // Each stage's result is cut to 0..1 before the next one reads it, so 0.2 - 0.5 passes on
        // 0, not -0.3.
        s += "  vec3 rgb" + n + " = clamp(" + OpExpr(st.colorOp, c0, c1, c2, i) + ", 0.0, 1.0);\n";
        if (st.alphaOp != kTopDisable && st.alphaOp != 0) {
            const std::string a0 = ArgExpr(st.alphaArg[0], i) + ".a";
            const std::string a1 = ArgExpr(st.alphaArg[1], i) + ".a";
            const std::string a2 = ArgExpr(st.alphaArg[2], i) + ".a";
            s += "  float a" + n + " = clamp(" + OpExpr(st.alphaOp, a0, a1, a2, i) +
                 ", 0.0, 1.0);\n";
        } else {
            s += "  float a" + n + " = cur.a;\n";  // alpha carries through
        }
        // cur changes only now, since the alpha operation above must still read the previous
        // stage's result.
        s += "  cur = vec4(rgb" + n + ", a" + n + ");\n";
    }
    // Specular is added after the last stage, so no stage operation scales it, and alpha stays as
    // it was.
    if (k.specular) s += "  cur.rgb = min(cur.rgb + vSpecular.rgb, vec3(1.0));\n";
    s += "  fragColor = cur;\n}\n";
    return s;
}
