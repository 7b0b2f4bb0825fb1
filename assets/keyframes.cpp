// Keyframe track loading and sampling.
#include "assets/keyframes.h"

#include <cmath>
#include <cstring>

#include "assets/data_file.h"

// Reads tracks of position and quaternion keys, and turns a fractional key position into a matrix.
// KeyIndex splits the position into a key number and a fraction, InterpolateKey blends two
// neighbouring keys with them, and a matrix builder takes the blended key. The object and camera
// builders share one rotation; the camera's is then inverted and its z axis negated.
bool ParseKeyframeTrack(const uint8_t* bytes, size_t size, KeyframeTrack* track,
                        std::string* fault) {
    ByteReader r(bytes, size);
    uint32_t count = 0;
    const uint8_t* keys = nullptr;
    if (r.U32(&count, "key count")) keys = r.Take(count, sizeof(Key), "keys");
    if (!r.Failed() && count == 0) r.Fail("holds no keys");
    if (r.Failed()) {
        *fault = r.Fault();
        return false;
    }
    // Sized only after Take has found all the keys in the image, so a false count can't ask for a
    // huge allocation.
    track->keys.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        float v[7];
        for (int c = 0; c < 7; ++c) {
            const uint32_t bits = LoadU32(keys + static_cast<size_t>(i) * sizeof(Key) + c * 4u);
            std::memcpy(&v[c], &bits, 4);
        }
        track->keys[i] = Key{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    }
    return true;
}

KeyframeTrack LoadKeyframeTrack(const char* name, uint32_t* keyCount) {
    const std::vector<uint8_t> bytes = ReadDataFile(name, DataKind::Keyframes);
    KeyframeTrack track;
    std::string fault;
    if (!ParseKeyframeTrack(bytes.data(), bytes.size(), &track, &fault)) DataFileFault(name, fault);
    if (keyCount) *keyCount = static_cast<uint32_t>(track.keys.size());
    return track;
}

// Clearing alone would keep the vector's capacity, so shrink_to_fit asks for the memory back too.
void ReleaseKeyframeTrack(KeyframeTrack* track) {
    track->keys.clear();
    track->keys.shrink_to_fit();
}

KeyPosition KeyIndex(float f, uint32_t keyCount) {
    // Both branches give f - 0.5; the first is formed as (f + 0.5) - 1.
    const float g = f > 0.0f ? (f + 0.5f) - 1.0f : f - 0.5f;
    // f = 2.3 gives g = 1.8, so k = 2 and m = 0.3. A whole f is a tie: 2.0 gives k = 2, m = 0, but
    // 3.0 gives g = 2.5, so k = 2 and m = 1, which still blends to key 3.
    const float rounded = std::nearbyint(g);              // ties to even
    if (!(rounded >= 0.0f)) return KeyPosition{0, 0.0f};  // negative f, or NaN
    if (keyCount == 0) return KeyPosition{0, 0.0f};
    // Compared as floats before the cast, because converting a float too large for uint32_t is
    // undefined.
    if (rounded >= static_cast<float>(keyCount)) return KeyPosition{keyCount - 1, 0.0f};
    const uint32_t k = static_cast<uint32_t>(rounded);
    return KeyPosition{k, f - static_cast<float>(k)};
}

Key InterpolateKey(const KeyframeTrack& track, uint32_t k, float m) {
    const size_t count = track.keys.size();
    if (count == 0) return Key{};
    const size_t ia = k < count ? k : count - 1;
    // At the last key b is the same key as a, so m has no effect there.
    const size_t ib = ia + 1 < count ? ia + 1 : count - 1;
    const Key& a = track.keys[ia];
    const Key& b = track.keys[ib];
    auto lerp = [m](float x, float y) { return x + (y - x) * m; };
    return Key{lerp(a.px, b.px), lerp(a.py, b.py), lerp(a.pz, b.pz), lerp(a.qx, b.qx),
               lerp(a.qy, b.qy), lerp(a.qz, b.qz), lerp(a.qw, b.qw)};
}

namespace {

// The products of a quaternion scaled by 2 / |q|^2; a zero quaternion
// leaves `identity` set.
struct Rotation {
    bool identity;
    float wx, wy, wz, xx, xy, xz, yy, yz, zz;
};

Rotation RotationOf(const Key& key) {
    const float x = key.qx, y = key.qy, z = key.qz, w = key.qw;
    const float n = x * x + y * y + z * z + w * w;
    Rotation r{};
    if (n == 0.0f) {
        r.identity = true;
        return r;
    }
    // Dividing by the squared length makes any length work: (0, 0, 2, 2) gives n = 8 and s = 0.25,
    // so wz = zz = 1, a quarter turn about z.
    const float s = 2.0f / n;
    const float xs = x * s, ys = y * s, zs = z * s;
    r.wx = w * xs;
    r.wy = w * ys;
    r.wz = w * zs;
    r.xx = x * xs;
    r.xy = x * ys;
    r.xz = x * zs;
    r.yy = y * ys;
    r.yz = y * zs;
    r.zz = z * zs;
    return r;
}

// The object's 3x3 rotation (row-vector convention) into rows 0..2.
void WriteObjectRotation(const Rotation& r, Matrix* out) {
    // Sets only the diagonal, so `out` must arrive zeroed, as both callers pass it.
    if (r.identity) {
        for (int i = 0; i < 3; ++i) out->m[i][i] = 1.0f;
        return;
    }
    out->m[0][0] = 1.0f - (r.yy + r.zz);
    out->m[0][1] = r.xy + r.wz;
    out->m[0][2] = r.xz - r.wy;
    out->m[1][0] = r.xy - r.wz;
    out->m[1][1] = 1.0f - (r.xx + r.zz);
    out->m[1][2] = r.yz + r.wx;
    out->m[2][0] = r.xz + r.wy;
    out->m[2][1] = r.yz - r.wx;
    out->m[2][2] = 1.0f - (r.xx + r.yy);
}

}  // namespace

Matrix ObjectMatrixFromKey(const Key& key) {
    Matrix out{};
    WriteObjectRotation(RotationOf(key), &out);
    out.m[3][0] = key.px;
    out.m[3][1] = key.py;
    out.m[3][2] = key.pz;
    out.m[3][3] = 1.0f;
    return out;
}

Matrix CameraMatrixFromKey(const Key& key) {
    Matrix object{};
    WriteObjectRotation(RotationOf(key), &object);
    Matrix out{};
    // A rotation's inverse is its transpose.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i][j] = object.m[j][i];
    }
    for (int j = 0; j < 3; ++j) {
        // Uses the transposed rows just written, so it must follow that loop. It must also precede
        // the z negation, which covers this row too: an unrotated camera at z = 5 gets -5 here and
        // 5 after it, and a point at z = 3 lands at -3 + 5 = 2, in front.
        out.m[3][j] = -(key.px * out.m[0][j] + key.py * out.m[1][j] + key.pz * out.m[2][j]);
    }
    out.m[3][3] = 1.0f;
    // Turn the camera's z axis round.
    for (int i = 0; i < 4; ++i) out.m[i][2] = -out.m[i][2];
    return out;
}
