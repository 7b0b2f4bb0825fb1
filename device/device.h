// The graphics device: the fixed-function drawing vocabulary the whole demo
// speaks. Scenes, loaders and engines call only what is declared here; no GL
// type or header appears in it. Two back ends implement it: OpenGL
// (device/gl_device.*) and a recorder for tests (device/recording_device.*).
//
// Conventions kept from the device the demo was written for:
// - matrices are row-vector (v' = v * M), translation in row 4;
// - colours are packed 32-bit A8R8G8B8 (bytes B, G, R, A in memory);
// - the numeric values of every state, format and flag below are those of
//   the classic fixed-function API, so recorded calls read like the
//   demo's own description of them;
// - results of drawing calls are ignored by callers; only creation and
//   capability queries report failure (kOk / kFail).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- results
using DeviceResult = int32_t;
constexpr DeviceResult kOk = 0;
constexpr DeviceResult kFail = -1;

// ---------------------------------------------------------------- render states
enum RenderState : uint32_t {
    kRsZEnable = 7,        // 0/1
    kRsFillMode = 8,       // FillMode
    kRsShadeMode = 9,      // ShadeMode
    kRsZWriteEnable = 14,  // 0/1
    kRsAlphaTestEnable = 15,
    kRsSrcBlend = 19,   // Blend
    kRsDestBlend = 20,  // Blend
    kRsCullMode = 22,   // Cull
    kRsZFunc = 23,      // Cmp
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsDitherEnable = 26,
    kRsAlphaBlendEnable = 27,  // 0/1
    kRsFogEnable = 28,
    kRsSpecularEnable = 29,  // 0/1
    kRsTextureFactor = 60,   // packed colour
    kRsClipping = 136,
    kRsLighting = 137,               // 0/1
    kRsAmbient = 139,                // packed colour, global ambient
    kRsColorVertex = 141,            // 0/1
    kRsLocalViewer = 142,            // 0/1
    kRsNormalizeNormals = 143,       // 0/1
    kRsDiffuseMaterialSource = 145,  // MaterialSource
    kRsSpecularMaterialSource = 146,
    kRsAmbientMaterialSource = 147,
    kRsEmissiveMaterialSource = 148,
};

enum Cull : uint32_t { kCullNone = 1, kCullCW = 2, kCullCCW = 3 };

enum Cmp : uint32_t {
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};

enum Blend : uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendSrcAlphaSat = 11,
    // Source factors only: they set the destination factor too.
    kBlendBothSrcAlpha = 12,     // source alpha, inverse source alpha
    kBlendBothInvSrcAlpha = 13,  // inverse source alpha, source alpha
};

// Whether the draws of a scene reach the target (BeginScene). A state-only
// scene keeps every state, resource and buffer write as usual but draws
// nothing, so a run moves on without pictures (a seek) and the frames after
// it draw exactly as if it had been drawn.
enum SceneDraws : uint32_t { kSceneDrawn = 0, kSceneStateOnly = 1 };

enum FillMode : uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };

enum ShadeMode : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
enum MaterialSource : uint32_t { kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2 };

// ---------------------------------------------------------------- texture stages
// Stages 0 and 1 are used.
enum TextureStageState : uint32_t {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssTexCoordIndex = 11,  // set index | TexCoordGen
    kTssAddressU = 13,       // TextureAddress
    kTssAddressV = 14,
    kTssMagFilter = 16,  // TextureFilter
    kTssMinFilter = 17,
    kTssMipFilter = 18,
    kTssTextureTransformFlags = 24,  // TextureTransformFlags
    kTssColorArg0 = 26,
    kTssAlphaArg0 = 27,
};

enum TextureOp : uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendTextureAlphaPm = 15,  // arg1 + arg2 * (1 - texture alpha)
    kTopBlendCurrentAlpha = 16,
    kTopMultiplyAdd = 25,  // arg1 * arg2 + arg0
    kTopLerp = 26,         // arg0 * arg1 + (1 - arg0) * arg2
};

// Texture arguments: a selector in the low four bits plus modifiers.
enum TextureArg : uint32_t {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaSelectMask = 0x0F,
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
};

enum TextureFilter : uint32_t { kTexfNone = 0, kTexfPoint = 1, kTexfLinear = 2 };
enum TextureAddress : uint32_t {
    kTaddressWrap = 1,
    kTaddressMirror = 2,
    kTaddressClamp = 3,
    kTaddressBorder = 4,
};

// Texture coordinate generation, or'ed into kTssTexCoordIndex.
enum TexCoordGen : uint32_t {
    kTciPassThru = 0,
    kTciCameraSpaceNormal = 0x10000,
    kTciCameraSpacePosition = 0x20000,
    kTciCameraSpaceReflectionVector = 0x30000,
};

enum TextureTransformFlags : uint32_t {
    kTtffDisable = 0,
    kTtffCount1 = 1,
    kTtffCount2 = 2,
    kTtffCount3 = 3,
    kTtffCount4 = 4,
    kTtffProjected = 256,
};

// ---------------------------------------------------------------- transforms
enum TransformType : uint32_t {
    kTsView = 2,
    kTsProjection = 3,
    kTsTexture0 = 16,
    kTsTexture1 = 17,
    kTsWorld = 256,
};

// Row-major 4 x 4: m[r][c] is element _(r+1)(c+1); translation in m[3][0..2].
struct Matrix {
    float m[4][4];
    bool operator==(const Matrix&) const = default;
};

// a times b: for row vectors, v * (a * b) applies a first. Each element is
// summed in single precision over k = 0..3 in that order.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
// The 4 x 4 identity.
Matrix IdentityMatrix();

struct Vector3 {
    float x, y, z;
    bool operator==(const Vector3&) const = default;
};

struct ColorValue {
    float r, g, b, a;
    bool operator==(const ColorValue&) const = default;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power;
    bool operator==(const Material&) const = default;
};

enum LightType : uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };

struct Light {
    LightType type;
    ColorValue diffuse, specular, ambient;
    Vector3 position;   // world space, point and spot lights
    Vector3 direction;  // world space, directional and spot lights
    float range;        // point light cut-off distance
    float falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;
    bool operator==(const Light&) const = default;
};

constexpr uint32_t kMaxLights = 8;

struct Viewport {
    uint32_t x, y, width, height;  // render-target pixels
    float minZ, maxZ;
    bool operator==(const Viewport&) const = default;
};

// ---------------------------------------------------------------- vertex formats
// A vertex format is a bit set; see device/vertex_format.h for the layout.
enum VertexFormatBits : uint32_t {
    kFvfXyz = 0x002,
    kFvfXyzRhw = 0x004,
    kFvfNormal = 0x010,
    kFvfDiffuse = 0x040,
    kFvfSpecular = 0x080,
    kFvfTex1 = 0x100,
    kFvfTex2 = 0x200,
};

// The codes the demo draws with.
constexpr uint32_t kFvfPosNormal = 18;               // xyz, normal
constexpr uint32_t kFvfPosDiffuse = 66;              // xyz, diffuse
constexpr uint32_t kFvfScreenColour = 68;            // xyzrhw, diffuse
constexpr uint32_t kFvfScreenTex = 260;              // xyzrhw, uv
constexpr uint32_t kFvfPosNormalTex = 274;           // xyz, normal, uv
constexpr uint32_t kFvfScreen = 324;                 // xyzrhw, diffuse, uv
constexpr uint32_t kFvfPosNormalDiffuseTex = 338;    // xyz, normal, diffuse, uv
constexpr uint32_t kFvfPosDiffuseSpecularTex = 450;  // xyz, diffuse, specular, uv
constexpr uint32_t kFvfPosTex2 = 514;                // xyz, two uv sets

enum PrimitiveType : uint32_t {
    kPtPointList = 1,
    kPtLineList = 2,
    kPtLineStrip = 3,
    kPtTriangleList = 4,
    kPtTriangleStrip = 5,
    kPtTriangleFan = 6,
};

// Vertices consumed by `count` primitives of a type.
uint32_t VertexCountOf(PrimitiveType type, uint32_t count);

// ---------------------------------------------------------------- formats, pools, flags
enum Format : uint32_t {
    kFmtUnknown = 0,
    kFmtR8G8B8 = 20,
    kFmtA8R8G8B8 = 21,
    kFmtX8R8G8B8 = 22,
    kFmtR5G6B5 = 23,
    kFmtX1R5G5B5 = 24,
    kFmtA1R5G5B5 = 25,
    kFmtA4R4G4B4 = 26,
    kFmtP8 = 41,
    kFmtD32 = 71,
    kFmtD24S8 = 75,
    kFmtD24X8 = 77,
    kFmtD16 = 80,
    kFmtIndex16 = 101,
    kFmtIndex32 = 102,
};

enum Pool : uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2 };

enum Usage : uint32_t {
    kUsageNone = 0,
    kUsageWriteOnly = 0x8,
    kUsageDynamic = 0x200,
    kUsageDepthStencil = 0x2,
};

enum LockFlags : uint32_t {
    kLockNone = 0,
    kLockReadOnly = 0x10,
    kLockNoOverwrite = 0x1000,
    kLockDiscard = 0x2000,
};

enum ClearFlags : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

// ---------------------------------------------------------------- resources
struct LevelDesc {
    Format format;
    uint32_t width, height;
};

struct LockedRect {
    int32_t pitch;  // bytes from one row to the next
    void* bits;
};

// A texture with one or more mip levels. Released exactly once by its owner.
class Texture {
public:
    virtual ~Texture() = default;
    virtual uint32_t GetLevelCount() const = 0;
    virtual DeviceResult GetLevelDesc(uint32_t level, LevelDesc* desc) const = 0;
    // Locks the whole level for writing; rows are `pitch` bytes apart.
    virtual DeviceResult LockRect(uint32_t level, LockedRect* locked, uint32_t flags) = 0;
    virtual DeviceResult UnlockRect(uint32_t level) = 0;
    virtual void Release() = 0;
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    // Locks `size` bytes from `offset` (size 0 = to the end). DISCARD gives
    // fresh storage; NOOVERWRITE promises not to touch data already drawn.
    virtual DeviceResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual DeviceResult Unlock() = 0;
    virtual uint32_t Length() const = 0;
    virtual void Release() = 0;
};

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    virtual DeviceResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual DeviceResult Unlock() = 0;
    virtual uint32_t Length() const = 0;
    virtual void Release() = 0;
};

// ---------------------------------------------------------------- capabilities
constexpr uint32_t kDevCapsHwTransformAndLight = 0x10000;

struct DeviceCaps {
    uint32_t adapterOrdinal;
    uint32_t devCaps;
    uint32_t maxTextureWidth, maxTextureHeight;
};

struct DisplayMode {
    uint32_t width, height;
    uint32_t refreshRate;  // Hz, 0 = adapter default
    Format format;
};

// ---------------------------------------------------------------- the device state
// Every state the Set calls leave on a device: what a draw depends on
// besides its own arguments. One record, kept by the device's front end
// (the Device class below) for both back ends; a snapshot's device part is
// a copy of it. The resources are the caller's, named by pointer; they must
// be alive when the record is applied.
struct DeviceState {
    static constexpr uint32_t kRenderStates = 256;  // RenderState values are below this
    static constexpr uint32_t kStageStates = 32;    // TextureStageState values are below this
    static constexpr uint32_t kStages = 2;          // texture stages the device runs

    uint32_t render[kRenderStates];         // by RenderState
    uint32_t stage[kStages][kStageStates];  // by stage, then TextureStageState
    Texture* textures[kStages];
    Matrix world, view, projection;
    Matrix texture[kStages];  // texture transforms of stages 0 and 1
    Material material;
    Light lights[kMaxLights];
    bool lightEnabled[kMaxLights];
    Viewport viewport;
    uint32_t fvf;  // vertex format of the next draw
    VertexBuffer* streamSource;
    uint32_t streamStride;
    IndexBuffer* indices;
    uint32_t baseVertexIndex;

    // Out-of-range states read as 0.
    uint32_t Render(RenderState state) const;
    uint32_t Stage(uint32_t stage, TextureStageState state) const;
    // The transform of `type`; an unknown type gives the world transform.
    const Matrix& Transform(TransformType type) const;
    bool operator==(const DeviceState&) const = default;
};

// A call on the device state, as the back end hears of it just before it
// takes effect (device/device_state.cpp).
enum class StateCallKind : uint8_t {
    GetViewport,
    SetViewport,
    SetRenderState,
    SetTextureStageState,
    SetTexture,
    SetTransform,
    SetMaterial,
    SetLight,
    LightEnable,
    SetVertexShader,
    SetStreamSource,
    SetIndices,
    ApplyStateBlock,
};

struct StateCall {
    StateCallKind kind;
    // The call's numeric arguments in order: SetRenderState {state, value};
    // SetTextureStageState {stage, state, value}; SetTexture {stage};
    // SetTransform {type}; SetLight {index}; LightEnable {index, enable};
    // SetVertexShader {fvf}; SetStreamSource {stream, stride}; SetIndices
    // {baseVertexIndex}.
    uint32_t args[3];
    const void* object;  // the texture or buffer the call names
    // What the call passes or reads by pointer, where it does; else null.
    const Matrix* matrix;
    const Material* material;
    const Light* light;
    const Viewport* viewport;
    // The state will differ once the call is done. False for a call that
    // sets a value already held, reads, or is refused.
    bool changes;
};

// ---------------------------------------------------------------- the device
// The front end: the state record and every call that reads, sets, captures
// or applies it are written once, here and in device/device_state.cpp; a
// back end reads the record (State) when it draws, and hears of each state
// call (OnStateCall). The back ends implement the frame, resource and
// drawing calls.
class Device {
public:
    virtual ~Device() = default;

    // Frame
    virtual DeviceResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
    virtual DeviceResult BeginScene(SceneDraws draws) = 0;
    virtual DeviceResult EndScene() = 0;
    virtual DeviceResult Present() = 0;
    DeviceResult GetViewport(Viewport* viewport);
    DeviceResult SetViewport(const Viewport* viewport);
    virtual DeviceResult GetDeviceCaps(DeviceCaps* caps) = 0;
    virtual DeviceResult GetDisplayMode(DisplayMode* mode) = 0;
    // Whether textures of `textureFormat` can be made while the display runs
    // in `displayFormat` (the adapter's format check for textures).
    virtual DeviceResult CheckTextureFormat(Format displayFormat, Format textureFormat) = 0;

    // State. A state, stage, transform or light index out of range is
    // refused (kFail) and changes nothing.
    DeviceResult SetRenderState(RenderState state, uint32_t value);
    DeviceResult SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value);
    DeviceResult SetTexture(uint32_t stage, Texture* texture);
    DeviceResult SetTransform(TransformType type, const Matrix* matrix);
    DeviceResult SetMaterial(const Material* material);
    DeviceResult SetLight(uint32_t index, const Light* light);
    DeviceResult LightEnable(uint32_t index, bool enable);
    DeviceResult SetVertexShader(uint32_t fvf);

    // Resources
    virtual DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, Format format, Pool pool,
                                       Texture** texture) = 0;
    virtual DeviceResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                            Pool pool, VertexBuffer** buffer) = 0;
    virtual DeviceResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format,
                                           Pool pool, IndexBuffer** buffer) = 0;
    // Stream 0 is the only one.
    DeviceResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride);
    DeviceResult SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex);

    // Drawing. A draw from user memory unsets the stream source.
    virtual DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                         const void* vertices, uint32_t stride) = 0;
    virtual DeviceResult DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                                       uint32_t primitiveCount) = 0;
    virtual DeviceResult DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex,
                                              uint32_t numVertices, uint32_t startIndex,
                                              uint32_t primitiveCount) = 0;

    // State blocks: the whole state copied out, and put back.
    DeviceResult CaptureStateBlock(DeviceState* block) const;
    DeviceResult ApplyStateBlock(const DeviceState& block);
    // The state as the calls so far have left it (device defaults first).
    const DeviceState& State() const { return state_; }

    virtual void Release() = 0;

protected:
    // A new device holds the defaults (device/device_defaults.h).
    Device();
    // Told of every state call, before it takes effect.
    virtual void OnStateCall(const StateCall& call) = 0;
    // For a back end's draw from user memory: stream 0 is unset.
    void UnsetStreamSource();
    // For a resource going away: the state no longer names it. True when it
    // named it as a stage's texture.
    bool ForgetResource(const void* resource);

private:
    // Tells the back end of `call`, then writes `value` to `slot`; a null
    // slot refuses the call.
    template <typename T>
    DeviceResult Write(StateCall call, T* slot, const T& value);

    DeviceState state_;  // written only by the calls above (device/device_state.cpp)
};

// The one device of the process: null until the display device is created,
// released by the shutdown sequence. Tests install a recorder here.
extern Device* gDevice;
