// The device's front end: the one state record and every call that reads,
// sets, captures or applies it, for both back ends. Each call tells the back
// end first (OnStateCall: the OpenGL back end issues what it gathered under
// the old state and marks its caches, the recorder logs the call), then
// writes the record.
#include <cstring>

#include "device/device.h"
#include "device/device_defaults.h"

namespace {

// Packs the kind and up to three numbers, with the pointers null and the flag false; callers fill
// in what applies to their call.
StateCall CallOf(StateCallKind kind, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0) {
    return StateCall{kind, {a0, a1, a2}, nullptr, nullptr, nullptr, nullptr, nullptr, false};
}

// The matrix a transform type names in a state record (const or not); null
// for a type the device keeps no matrix for.
template <typename State>
auto* TransformSlot(State& state, TransformType type) {
    // The default case casts its null because a deduced return type must be the same in every
    // return; a bare nullptr would not compile.
    switch (type) {
    case kTsWorld: return &state.world;
    case kTsView: return &state.view;
    case kTsProjection: return &state.projection;
    case kTsTexture0: return &state.texture[0];
    case kTsTexture1: return &state.texture[1];
    default: return static_cast<decltype(&state.world)>(nullptr);
    }
}

// Bitwise, as the values reach the back end.
template <typename T>
bool Differs(const T& a, const T& b) {
    // Comparing bytes makes 0.0f and -0.0f different, and a NaN equal to itself when its bits
    // match.
    return std::memcmp(&a, &b, sizeof a) != 0;
}

}  // namespace

// An out-of-range state reads as 0, which a caller cannot tell from a stored 0.
uint32_t DeviceState::Render(RenderState state) const {
    return state < kRenderStates ? render[state] : 0;
}

uint32_t DeviceState::Stage(uint32_t s, TextureStageState state) const {
    return s < kStages && state < kStageStates ? stage[s][state] : 0;
}

// A reference cannot be null, so a type without a matrix falls back to world. The result refers
// into this record and follows later writes to it.
const Matrix& DeviceState::Transform(TransformType type) const {
    const Matrix* slot = TransformSlot(*this, type);
    return slot ? *slot : world;
}

Device::Device() : state_(DefaultDeviceState()) {}

// Shared path of the setters for a single slot. A null slot means an argument was out of range:
// the back end still hears of the call, with changes false, and the caller gets kFail.
template <typename T>
DeviceResult Device::Write(StateCall call, T* slot, const T& value) {
    // Compared before the store below; afterwards the two would always match.
    call.changes = slot && Differs(*slot, value);
    OnStateCall(call);
    if (!slot) return kFail;
    *slot = value;
    return kOk;
}

// Even this read is announced to the back end, with changes left false.
DeviceResult Device::GetViewport(Viewport* viewport) {
    StateCall call = CallOf(StateCallKind::GetViewport);
    call.viewport = &state_.viewport;
    OnStateCall(call);
    *viewport = state_.viewport;
    return kOk;
}

DeviceResult Device::SetViewport(const Viewport* viewport) {
    StateCall call = CallOf(StateCallKind::SetViewport);
    call.viewport = viewport;
    return Write(call, &state_.viewport, *viewport);
}

DeviceResult Device::SetRenderState(RenderState state, uint32_t value) {
    // Checked first so that no address is formed beyond the array.
    const bool valid = state < DeviceState::kRenderStates;
    return Write(CallOf(StateCallKind::SetRenderState, state, value),
                 valid ? &state_.render[state] : nullptr, value);
}

DeviceResult Device::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
    const bool valid = stage < DeviceState::kStages && state < DeviceState::kStageStates;
    return Write(CallOf(StateCallKind::SetTextureStageState, stage, state, value),
                 valid ? &state_.stage[stage][state] : nullptr, value);
}

// Only the pointer is stored and compared, so setting the same texture again is no change even if
// its contents differ.
DeviceResult Device::SetTexture(uint32_t stage, Texture* texture) {
    StateCall call = CallOf(StateCallKind::SetTexture, stage);
    call.object = texture;
    return Write(call, stage < DeviceState::kStages ? &state_.textures[stage] : nullptr, texture);
}

DeviceResult Device::SetTransform(TransformType type, const Matrix* matrix) {
    StateCall call = CallOf(StateCallKind::SetTransform, type);
    call.matrix = matrix;
    return Write(call, TransformSlot(state_, type), *matrix);
}

DeviceResult Device::SetMaterial(const Material* material) {
    StateCall call = CallOf(StateCallKind::SetMaterial);
    call.material = material;
    return Write(call, &state_.material, *material);
}

DeviceResult Device::SetLight(uint32_t index, const Light* light) {
    StateCall call = CallOf(StateCallKind::SetLight, index);
    call.light = light;
    return Write(call, index < kMaxLights ? &state_.lights[index] : nullptr, *light);
}

// The flag is kept apart from the light's values, so SetLight does not switch a light on.
DeviceResult Device::LightEnable(uint32_t index, bool enable) {
    return Write(CallOf(StateCallKind::LightEnable, index, enable ? 1 : 0),
                 index < kMaxLights ? &state_.lightEnabled[index] : nullptr, enable);
}

DeviceResult Device::SetVertexShader(uint32_t fvf) {
    return Write(CallOf(StateCallKind::SetVertexShader, fvf), &state_.fvf, fvf);
}

// Buffer and stride change together, so this repeats Write's steps for two fields. Only stream 0
// is accepted.
DeviceResult Device::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
    const bool valid = stream == 0;
    StateCall call = CallOf(StateCallKind::SetStreamSource, stream, stride);
    call.object = buffer;
    // The same buffer with its stride going from 24 to 32 counts as a change.
    call.changes = valid && (state_.streamSource != buffer || state_.streamStride != stride);
    OnStateCall(call);
    if (!valid) return kFail;
    state_.streamSource = buffer;
    state_.streamStride = stride;
    return kOk;
}

DeviceResult Device::SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
    StateCall call = CallOf(StateCallKind::SetIndices, baseVertexIndex);
    call.object = buffer;
    // A new base index alone is a change, as it shifts which vertices the same indices pick.
    call.changes = state_.indices != buffer || state_.baseVertexIndex != baseVertexIndex;
    OnStateCall(call);
    state_.indices = buffer;
    state_.baseVertexIndex = baseVertexIndex;
    return kOk;
}

// Copies the whole record without calling OnStateCall. The block keeps plain pointers to textures
// and buffers, so those must still exist when it is applied.
DeviceResult Device::CaptureStateBlock(DeviceState* block) const {
    *block = state_;
    return kOk;
}

DeviceResult Device::ApplyStateBlock(const DeviceState& block) {
    StateCall call = CallOf(StateCallKind::ApplyStateBlock);
    // Set without comparing, so applying an identical block also counts as a change.
    call.changes = true;
    OnStateCall(call);
    state_ = block;
    return kOk;
}

// Writes the record only; OnStateCall is not involved.
void Device::UnsetStreamSource() {
    state_.streamSource = nullptr;
    state_.streamStride = 0;
}

// Clears the record's pointers to a resource. The result is true only if it was bound as a
// texture; a match on a buffer alone returns false.
bool Device::ForgetResource(const void* resource) {
    bool texture = false;
    // No early exit, since one texture can be bound to several stages.
    for (Texture*& t : state_.textures) {
        if (t == resource) {
            t = nullptr;
            texture = true;
        }
    }
    if (state_.streamSource == resource) state_.streamSource = nullptr;
    if (state_.indices == resource) state_.indices = nullptr;
    return texture;
}
