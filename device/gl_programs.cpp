/*
 * Builds the GL programs for program keys, keeps them, and brings their uniforms up to date before
 * a draw. A lookup turns the key into bytes and compiles and links on the first request, noting
 * the uniform locations. The upload step then makes the program current and compares version
 * numbers and values remembered in the program with the present ones, sending just what differs.
 * Since GL keeps uniform values per program, each one tracks what it was last sent, and switching
 * between programs loses nothing.
 */
#include "device/gl_programs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "device/gl_fixed_state.h"
#include "device/gl_formats.h"
#include "device/gl_shaders.h"

namespace {

// Sub-pixel shift that puts GL's pixel centres on whole coordinates.
constexpr float kPixelShift = 63.0f / 128.0f;

// Returns 0 on failure, after printing the log and the source and deleting the shader object.
GLuint CompileShader(GLenum type, const std::string& text) {
    GLuint s = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "velloran: shader compile failed: %s\n%s\n", log, src);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GlProgram BuildProgram(const ProgramKey& key, GlStateCache* cache) {
    GlProgram p;
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, VertexShaderSource(key));
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, FragmentShaderSource(key));
    // One of the two may have compiled, so whichever exists is deleted before the empty program is
    // returned.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return p;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    // Deleting an attached shader only marks it; GL frees it along with the program, so no handles
    // need keeping.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        std::fprintf(stderr, "velloran: shader link failed: %s\n", log);
        glDeleteProgram(p.id);
        p.id = 0;
        return p;
    }
    // A uniform that the linked program does not use gets location -1, which glUniform calls
    // ignore. That is why most uploads need no check of their own.
    auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.screen = loc("uScreen");
    p.viewportSize = loc("uViewportSize");
    p.worldView = loc("uWorldView");
    p.proj = loc("uProj");
    p.normalMat = loc("uNormalMat");
    p.texMat = loc("uTexMat");
    p.tfactor = loc("uTFactor");
    p.matDiffuse = loc("uMatDiffuse");
    p.matAmbient = loc("uMatAmbient");
    p.matSpecular = loc("uMatSpecular");
    p.matEmissive = loc("uMatEmissive");
    p.power = loc("uPower");
    p.globalAmbient = loc("uGlobalAmbient");
    p.lightCount = loc("uLightCount");
    p.lType = loc("uLType");
    p.lDiffuse = loc("uLDiffuse");
    p.lSpecular = loc("uLSpecular");
    p.lAmbient = loc("uLAmbient");
    p.lPos = loc("uLPos");
    p.lDir = loc("uLDir");
    p.lAtt = loc("uLAtt");
    p.lSpot = loc("uLSpot");
    p.lodBias = loc("uLodBias");
    // The samplers read units 0 and 1 for good.
    cache->UseProgram(p.id);
    // glUniform1i writes to the current program, so the program has to be in use first. Going
    // through the state cache keeps its record of the current program right.
    glUniform1i(loc("uSampler0"), 0);
    glUniform1i(loc("uSampler1"), 1);
    return p;
}

// Inverse transpose of the upper 3 x 3 of m, laid out row by row (the
// row-vector convention, so GL reads it transposed as it needs).
void NormalMatrix(const Matrix& m, float out[9]) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // Cofactors of the first row, which also give the determinant by expansion along that row.
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // A singular matrix gives an all-zero result instead of infinities.
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // inverse = adj / det; its transpose is the cofactor matrix / det.
    const float cof[9] = {A,
                          B,
                          C,
                          -(b * i - c * h),
                          a * i - c * g,
                          -(a * h - b * g),
                          b * f - c * e,
                          -(a * f - c * d),
                          a * e - b * d};
    // For a scale of 2 along x, det is 2 and the diagonal cofactors are 1, 2, 2, so the result is
    // 0.5, 1, 1. This keeps normals perpendicular to a stretched surface.
    for (int k = 0; k < 9; ++k) out[k] = cof[k] * inv;
}

Vector3 TransformPoint(const Vector3& p, const Matrix& m) {
    // The point is a row vector times the matrix, so the translation sits in row 3. There is no
    // divide by w, which suits affine matrices such as a view.
    return Vector3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                   p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                   p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Leaves out row 3, so moving the camera does not alter a direction.
Vector3 TransformDirection(const Vector3& p, const Matrix& m) {
    return Vector3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
                   p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
                   p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

Vector3 Normalised(const Vector3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged, which avoids dividing by zero.
    if (l == 0.0f) return v;
    return Vector3{v.x / l, v.y / l, v.z / l};
}

void UploadLights(const GlProgram& p, const DeviceState& state) {
    const Material& m = state.material;
    // Reads four floats starting at r, so the colour's components must stay contiguous and in r,
    // g, b, a order.
    glUniform4fv(p.matDiffuse, 1, &m.diffuse.r);
    glUniform4fv(p.matAmbient, 1, &m.ambient.r);
    glUniform4fv(p.matSpecular, 1, &m.specular.r);
    glUniform4fv(p.matEmissive, 1, &m.emissive.r);
    glUniform1f(p.power, m.power);
    const ColorValue ga = UnpackColour(state.render[kRsAmbient]);
    glUniform4f(p.globalAmbient, ga.r, ga.g, ga.b, ga.a);
    GLint type[kShaderLights];
    float dif[kShaderLights][4], spe[kShaderLights][4], amb[kShaderLights][4];
    float pos[kShaderLights][3], dir[kShaderLights][3], att[kShaderLights][4],
        spot[kShaderLights][3];
    int n = 0;
    // Enabled lights are packed to the front: with lights 0, 2 and 5 on, they take shader slots 0,
    // 1 and 2, given room for three. Once kShaderLights are filled, later enabled lights are left
    // out.
    for (uint32_t i = 0; i < kMaxLights && n < kShaderLights; ++i) {
        if (!state.lightEnabled[i]) continue;
        const Light& l = state.lights[i];
        type[n] = static_cast<GLint>(l.type);
        std::memcpy(dif[n], &l.diffuse, sizeof dif[n]);
        std::memcpy(spe[n], &l.specular, sizeof spe[n]);
        std::memcpy(amb[n], &l.ambient, sizeof amb[n]);
        // Lights live in world space and follow the current view.
        const Vector3 p3 = TransformPoint(l.position, state.view);
        // Normalised after the transform, because the given direction need not have unit length
        // and the view may scale it.
        const Vector3 d3 = Normalised(TransformDirection(l.direction, state.view));
        pos[n][0] = p3.x;
        pos[n][1] = p3.y;
        pos[n][2] = p3.z;
        dir[n][0] = d3.x;
        dir[n][1] = d3.y;
        dir[n][2] = d3.z;
        att[n][0] = l.attenuation0;
        att[n][1] = l.attenuation1;
        att[n][2] = l.attenuation2;
        att[n][3] = l.range;
        // The cone angles are full angles in radians, so they are halved before the cosine. A phi
        // of 60 degrees gives cos 30, about 0.866; a wider cone gives a smaller cosine.
        spot[n][0] = std::cos(l.theta * 0.5f);
        spot[n][1] = std::cos(l.phi * 0.5f);
        spot[n][2] = l.falloff;
        ++n;
    }
    // Sent even when zero, so that lights from an earlier upload stop counting. The arrays may
    // then keep old values.
    glUniform1i(p.lightCount, n);
    if (n > 0) {
        glUniform1iv(p.lType, n, type);
        glUniform4fv(p.lDiffuse, n, &dif[0][0]);
        glUniform4fv(p.lSpecular, n, &spe[0][0]);
        glUniform4fv(p.lAmbient, n, &amb[0][0]);
        glUniform3fv(p.lPos, n, &pos[0][0]);
        glUniform3fv(p.lDir, n, &dir[0][0]);
        glUniform4fv(p.lAtt, n, &att[0][0]);
        glUniform3fv(p.lSpot, n, &spot[0][0]);
    }
}

}  // namespace

GlProgram* GlProgramCache::Get(const ProgramKey& key, GlStateCache* cache) {
    const std::string bytes = ProgramKeyBytes(key);
    auto it = programs_.find(bytes);
    // A failed build is stored too, with id 0, so later requests get null at once instead of
    // compiling and printing the errors again.
    if (it == programs_.end()) it = programs_.emplace(bytes, BuildProgram(key, cache)).first;
    return it->second.id ? &it->second : nullptr;
}

// Pointers handed out by Get are invalid after this, and the GL context must still be current for
// the deletes.
void GlProgramCache::DeleteAll() {
    for (auto& [key, p] : programs_)
        if (p.id) glDeleteProgram(p.id);
    programs_.clear();
}

void UploadUniforms(GlStateCache* cache, GlProgram* p, const DeviceState& state,
                    const UniformVersions& versions, bool screenSpace, uint32_t targetWidth,
                    uint32_t targetHeight, uint32_t scale) {
    // Must come first, as the glUniform calls below act on the current program.
    cache->UseProgram(p->id);
    if (p->frameVersion != versions.frame) {
        // Target size, scale and pixel shift travel in one vector under versions.frame, so a
        // change to the size or scale must come with a new frame version.
        glUniform4f(p->screen, static_cast<float>(targetWidth), static_cast<float>(targetHeight),
                    static_cast<float>(scale), kPixelShift);
        p->frameVersion = versions.frame;
    }
    if (!screenSpace) {
        // A 640 x 480 viewport at scale 2 gives 1280 x 960; an empty one counts as 1, so the
        // shader never receives a zero size.
        const float size[2] = {static_cast<float>(std::max(1u, state.viewport.width * scale)),
                               static_cast<float>(std::max(1u, state.viewport.height * scale))};
        // Compared by value, since no version number is consulted for the viewport.
        if (size[0] != p->sentViewport[0] || size[1] != p->sentViewport[1]) {
            glUniform2f(p->viewportSize, size[0], size[1]);
            p->sentViewport[0] = size[0];
            p->sentViewport[1] = size[1];
        }
    }
    if (!screenSpace && p->transformVersion != versions.transform) {
        const Matrix wv = MatrixMultiply(state.world, state.view);
        float nm[9];
        NormalMatrix(wv, nm);
        // GL_FALSE is right for these row-vector matrices: GL reads the rows as columns, which is
        // the transpose that column-vector shader maths needs.
        glUniformMatrix4fv(p->worldView, 1, GL_FALSE, &wv.m[0][0]);
        glUniformMatrix4fv(p->proj, 1, GL_FALSE, &state.projection.m[0][0]);
        glUniformMatrix3fv(p->normalMat, 1, GL_FALSE, nm);
        // Sends two matrices from one pointer, so texture[1] must directly follow texture[0] in
        // memory.
        glUniformMatrix4fv(p->texMat, 2, GL_FALSE, &state.texture[0].m[0][0]);
        p->transformVersion = versions.transform;
    }
    // The location is -1 in programs without uLodBias, and the sampler state need not be worked
    // out for them.
    if (p->lodBias >= 0) {
        // The same bias the samplers would carry (SamplerParamsOf).
        const float bias[2] = {SamplerParamsOf(state.stage[0]).lodBias,
                               SamplerParamsOf(state.stage[1]).lodBias};
        // The flag forces the first upload, when the remembered values do not yet reflect anything
        // sent.
        if (!p->lodBiasSent || bias[0] != p->sentLodBias[0] || bias[1] != p->sentLodBias[1]) {
            glUniform1fv(p->lodBias, 2, bias);
            p->sentLodBias[0] = bias[0];
            p->sentLodBias[1] = bias[1];
            p->lodBiasSent = true;
        }
    }
    // The texture factor, material and global ambient share this version with the lights, so a
    // change to one of them must also move versions.light, or the program keeps the old values.
    if (p->lightVersion != versions.light) {
        const ColorValue tf = UnpackColour(state.render[kRsTextureFactor]);
        glUniform4f(p->tfactor, tf.r, tf.g, tf.b, tf.a);
        if (!screenSpace) UploadLights(*p, state);
        p->lightVersion = versions.light;
    }
}
