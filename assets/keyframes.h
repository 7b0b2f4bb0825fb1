// Keyframe tracks (.q3k): a camera's or an object's placement sampled at
// evenly spaced moments, and their sampling into view and world matrices.
//
// File: K (unsigned 32-bit), then K keys of seven little-endian floats:
// position x, y, z and a rotation quaternion x, y, z, w (any length; the
// matrix builders divide by its squared length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"

struct Key {
    float px, py, pz;      // position
    float qx, qy, qz, qw;  // rotation quaternion, not necessarily unit length
    bool operator==(const Key&) const = default;
};
static_assert(sizeof(Key) == 28);

// Keys in file order. Each track keeps its own count: sampling clamps to
// the track itself, so a track shorter than its neighbours holds its last
// key instead of reading past its end.
struct KeyframeTrack {
    std::vector<Key> keys;
    bool operator==(const KeyframeTrack&) const = default;
};

// Key number and fraction between key k and key k + 1.
struct KeyPosition {
    uint32_t k;
    float m;  // 0..1
};

// Pure parse of a file image. False with `fault` set when the file is
// short or holds no keys. Bytes after the last key are ignored.
bool ParseKeyframeTrack(const uint8_t* bytes, size_t size, KeyframeTrack* track,
                        std::string* fault);

// Loads a track by its data name ("pr0n\\camera1.q3k"); a missing, short or
// empty file ends the program through FatalError naming the file. `keyCount`,
// when given, receives the file's key count.
KeyframeTrack LoadKeyframeTrack(const char* name, uint32_t* keyCount = nullptr);
void ReleaseKeyframeTrack(KeyframeTrack* track);

// Key position f (keys, f >= 0) to (k, m): f - 0.5 rounded to nearest even
// gives k, m = f - k. From k >= K on the track holds its last key (k = K - 1,
// m = 0). A negative f holds the first key.
KeyPosition KeyIndex(float f, uint32_t keyCount);

// Componentwise a + (b - a) m of keys k and k + 1, no normalisation. The
// key after the last is the last key, and k past the track's end is its
// last key. An empty track gives the zero key.
Key InterpolateKey(const KeyframeTrack& track, uint32_t k, float m);

// View matrix of a camera at the key: the inverse of its placement with the
// camera's z axis turned round (points on the key's -z axis lie in front).
Matrix CameraMatrixFromKey(const Key& key);
// World matrix of an object at the key: rotation, then translation.
Matrix ObjectMatrixFromKey(const Key& key);
