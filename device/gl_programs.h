// The generated programs of the OpenGL back end: one per program key,
// compiled on first use and kept, each with its uniform locations and the
// versions of the uniform groups it last received.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "device/device.h"
#include "device/gl_program_key.h"
#include "device/gl_state_cache.h"

struct GlProgram {
    GLuint id = 0;
    GLint screen, viewportSize, worldView, proj, normalMat, texMat, tfactor;
    GLint matDiffuse, matAmbient, matSpecular, matEmissive, power, globalAmbient;
    GLint lightCount, lType, lDiffuse, lSpecular, lAmbient, lPos, lDir, lAtt, lSpot;
    GLint lodBias;  // -1 where samplers carry the bias
    // Versions of the uniform groups last sent (0: never), and the
    // viewport size last sent.
    uint64_t transformVersion = 0, lightVersion = 0, frameVersion = 0;
    float sentViewport[2] = {-1.0f, -1.0f};
    // The level-of-detail biases last sent, where the shader applies them.
    float sentLodBias[2] = {0.0f, 0.0f};
    bool lodBiasSent = false;
};

// Versions of the uniform groups of the device state: each goes up when a
// Set call changes a value of its group.
struct UniformVersions {
    uint64_t transform = 1;  // world, view, projection, texture matrices
    uint64_t light = 1;      // material, lights, ambient, texture factor, view
    uint64_t frame = 1;      // the target's size and scale
};

class GlProgramCache {
public:
    // The program of the key, built on first use; null when it does not
    // compile (the message goes to standard error once).
    GlProgram* Get(const ProgramKey& key, GlStateCache* cache);
    void DeleteAll();
    size_t Size() const { return programs_.size(); }

private:
    std::unordered_map<std::string, GlProgram> programs_;
};

// Makes the program current and sends the uniforms whose group changed
// since it last received them.
void UploadUniforms(GlStateCache* cache, GlProgram* program, const DeviceState& state,
                    const UniformVersions& versions, bool screenSpace, uint32_t targetWidth,
                    uint32_t targetHeight, uint32_t scale);
