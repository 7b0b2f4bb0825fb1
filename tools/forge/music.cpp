// The music: an original 287-second piece at 120 beats a minute, synthesised
// sample by sample (drums, bass, pads, a lead, an arpeggio) and encoded to mp3
// with LAME. Sections change on the beats where the demo changes scene.
//
// Everything is a deterministic function of the sample number: oscillators
// are phase accumulators, envelopes multiply by fixed factors, and the noise
// is a xorshift generator stepped once per sample.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <lame/lame.h>

#include "forge.h"

namespace forge {

namespace {

constexpr int kBeat = kSampleRate / 2;  // samples per beat at 120 bpm
constexpr float kTwoPi = 6.28318531f;

// What plays in a section.
struct Section {
    int startBeat;
    float kick, snare, hats, bass, pad, lead, arp, riser;
    int hatDivision;   // 2: eighths, 4: sixteenths
    bool bassEighths;  // else long notes
    bool halfTime;     // snare on the third beat only
    int progression;
    int melody;  // 0 or 1
};

// Beats of the scene changes: 14 s is beat 28, 28.5 s beat 57, and so on.
const Section kSections[] = {
    // beat kick snare hats bass  pad  lead arp  riser div 8ths half prog mel
    {0, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.25f, 0.0f, 2, false, false, 0, 0},   // logo
    {28, 0.0f, 0.0f, 0.35f, 0.7f, 0.8f, 0.0f, 0.0f, 0.0f, 2, false, false, 0, 0},  // smoke
    {57, 1.0f, 0.0f, 0.5f, 0.8f, 0.7f, 0.0f, 0.35f, 0.0f, 2, true, false, 0, 0},   // panorama
    {80, 1.0f, 0.8f, 0.5f, 0.9f, 0.6f, 0.0f, 0.4f, 0.0f, 4, true, false, 1, 0},    // metaballs I
    {112, 1.0f, 0.8f, 0.5f, 0.9f, 0.6f, 0.6f, 0.0f, 0.0f, 4, true, false, 1, 0},   // metaballs II
    {134, 1.0f, 0.8f, 0.45f, 0.9f, 0.6f, 0.6f, 0.0f, 0.0f, 2, true, false, 2, 1},  // star and torus
    {188, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.0f, 0.8f, 2, false, false, 3, 0},  // picture
    {198, 1.0f, 0.85f, 0.5f, 0.9f, 0.5f, 0.6f, 0.35f, 0.0f, 4, true, false, 0, 0},   // fly-through
    {278, 1.0f, 0.0f, 0.5f, 0.9f, 0.6f, 0.0f, 0.5f, 0.0f, 4, true, false, 1, 0},     // tunnel
    {312, 0.9f, 0.8f, 0.4f, 0.7f, 0.7f, 0.0f, 0.5f, 0.0f, 2, false, true, 3, 0},     // comets
    {340, 1.0f, 0.8f, 0.45f, 0.9f, 0.6f, 0.55f, 0.0f, 0.0f, 2, true, false, 2, 1},   // credits
    {430, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.35f, 0.0f, 2, false, false, 3, 0},   // picture
    {450, 1.0f, 0.9f, 0.55f, 1.0f, 0.5f, 0.65f, 0.35f, 0.0f, 4, true, false, 0, 1},  // greets
    {482, 0.9f, 0.0f, 0.4f, 0.7f, 0.7f, 0.0f, 0.5f, 0.0f, 2, false, false, 1, 0},    // comet echoes
    {538, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.25f, 0.0f, 2, false, false, 0,
     0},  // closing picture
};
constexpr int kSectionCount = int(sizeof kSections / sizeof kSections[0]);

// Four chords a progression, one a bar; three pad notes and a bass note.
struct Chord {
    int pad[3];
    int bass;
};
const Chord kProgressions[4][4] = {
    {{{57, 60, 64}, 45}, {{57, 60, 65}, 41}, {{55, 60, 64}, 48}, {{55, 59, 62}, 43}},  // Am F C G
    {{{57, 62, 65}, 38},
     {{57, 60, 64}, 45},
     {{55, 59, 64}, 40},
     {{57, 60, 64}, 45}},  // Dm Am Em Am
    {{{57, 60, 65}, 41}, {{55, 59, 62}, 43}, {{55, 59, 64}, 40}, {{57, 60, 64}, 45}},  // F G Em Am
    {{{57, 60, 64}, 45},
     {{57, 60, 64}, 41},
     {{57, 62, 65}, 38},
     {{56, 59, 64}, 40}},  // Am Fmaj7 Dm E
};

// Melodies: 32 eighths (four bars), an index into the pentatonic scale or -1.
const int kMelodies[2][32] = {
    {0, -1, 2, 3,  4, -1, 3, 2, 1, -1, 0, -1, 2, 3,  4,  5,
     4, -1, 3, -1, 2, -1, 1, 0, 1, 2,  3, -1, 2, -1, -1, -1},
    {4, 4, -1, 3,  2, -1, 4, 5,  6, -1, 5, 4, 3, -1, -1, -1,
     2, 3, 4,  -1, 3, 2,  1, -1, 0, -1, 1, 2, 0, -1, -1, -1},
};
const int kScale[7] = {69, 72, 74, 76, 79, 81, 84};

float NoteHz(int midi) { return 440.0f * std::pow(2.0f, float(midi - 69) / 12.0f); }
float Decay(float seconds) { return std::exp(-1.0f / (seconds * float(kSampleRate))); }
float Saw(float phase) { return 2.0f * phase - 1.0f; }
float Wrap(float phase) { return phase - std::floor(phase); }

struct Noise {
    uint32_t s = 0x9e3779b9u;
    float Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return float(int32_t(s)) * (1.0f / 2147483648.0f);
    }
};

// Sine from a table, so the inner loop calls no library function.
struct SineTable {
    float v[4097];
    SineTable() {
        for (int i = 0; i <= 4096; ++i)
            v[i] = float(std::sin(double(i) * 6.283185307179586 / 4096.0));
    }
    float operator()(float phase) const {
        float f = Wrap(phase) * 4096.0f;
        int i = int(f);
        return v[i] + (v[i + 1] - v[i]) * (f - float(i));
    }
};

struct OnePole {
    float y = 0.0f;
    float Run(float x, float a) { return y += a * (x - y); }
};

int SectionOf(int beat) {
    int s = 0;
    while (s + 1 < kSectionCount && beat >= kSections[s + 1].startBeat) ++s;
    return s;
}

}  // namespace

const std::vector<float>& SectionTimes() {
    static const std::vector<float> t = [] {
        std::vector<float> v;
        for (int i = 1; i < kSectionCount; ++i) v.push_back(float(kSections[i].startBeat) * 0.5f);
        return v;
    }();
    return t;
}

std::vector<int16_t> SynthesizeMusic() {
    const int total = int(kMusicSeconds) * kSampleRate;
    const float fadeStart = 279.0f, fadeEnd = 286.5f;
    std::vector<int16_t> out(size_t(total) * 2);
    static const SineTable sine;
    Noise noise;
    const float inv = 1.0f / float(kSampleRate);

    // Instrument state.
    float kickEnv = 0, kickPitch = 0, kickPhase = 0, kickGain = 0;
    float snareEnv = 0, snareTone = 0, snarePhase = 0, snareGain = 0;
    float hatEnv = 0, hatGain = 0, hatPrev = 0, hatDecay = Decay(0.03f);
    float crashEnv = 0, crashPrev = 0;
    float bassEnv = 0, bassPhase = 0, bassHz = 55, bassGain = 0, bassCut = 0;
    OnePole bassLp, bassLp2;
    float padPhase[6] = {0, 0.17f, 0.33f, 0.5f, 0.71f, 0.89f};
    float padHz[3] = {220, 261, 329};
    float padTarget[3] = {220, 261, 329};
    float padLevel = 0;
    OnePole padLpL, padLpR;
    float leadEnv = 0, leadPhase = 0, leadHz = 440, leadGate = 0, leadAge = 0;
    OnePole leadLp;
    float arpEnv = 0, arpPhase = 0, arpHz = 440, arpPan = 0.5f;
    std::vector<float> delayL(size_t(kBeat * 3 / 4), 0.0f), delayR(size_t(kBeat * 3 / 4), 0.0f);
    size_t delayPos = 0;

    int lastSixteenth = -1;
    const float kickDecay = Decay(0.16f), kickPitchDecay = Decay(0.03f);
    const float snareDecay = Decay(0.09f), toneDecay = Decay(0.05f);
    const float crashDecay = Decay(0.7f), arpDecay = Decay(0.12f);

    for (int n = 0; n < total; ++n) {
        int sixteenth = int((int64_t(n) * 4) / kBeat);
        int beat = sixteenth / 4;
        int sec = SectionOf(beat);
        const Section& s = kSections[sec];
        int local = sixteenth - s.startBeat * 4;  // sixteenths into the section
        int bar = local / 16;
        const Chord& chord = kProgressions[s.progression][bar % 4];

        if (sixteenth != lastSixteenth) {
            lastSixteenth = sixteenth;
            int inBeat = local % 4, beatInBar = (local / 4) % 4;
            if (local == 0 && sec > 0) crashEnv = 1.0f;  // every section opens with a crash
            if (inBeat == 0 && s.kick > 0.0f) {
                kickEnv = 1.0f;
                kickPitch = 1.0f;
                kickGain = s.kick;
            }
            bool snareHit = s.halfTime ? (inBeat == 0 && beatInBar == 2)
                                       : (inBeat == 0 && (beatInBar == 1 || beatInBar == 3));
            if (snareHit && s.snare > 0.0f) {
                snareEnv = snareTone = 1.0f;
                snareGain = s.snare;
            }
            if (s.hats > 0.0f && (inBeat % (4 / s.hatDivision)) == 0) {
                hatEnv = 1.0f;
                bool open = inBeat == 2;
                hatDecay = Decay(open ? 0.09f : 0.025f);
                hatGain = s.hats * (open ? 0.8f : 0.5f);
            }
            if (s.bass > 0.0f && (s.bassEighths ? inBeat % 2 == 0 : local % 8 == 0)) {
                bassEnv = 1.0f;
                int octave = (s.bassEighths && (local % 8) == 6) ? 12 : 0;
                bassHz = NoteHz(chord.bass + octave);
                bassGain = s.bass;
            }
            for (int v = 0; v < 3; ++v) padTarget[v] = NoteHz(chord.pad[v]);
            if (s.lead > 0.0f && inBeat % 2 == 0) {
                int step = kMelodies[s.melody][(local / 2) % 32];
                if (step >= 0) {
                    leadHz = NoteHz(kScale[step]);
                    leadGate = 1.0f;
                    leadAge = 0.0f;
                } else {
                    leadGate = 0.0f;
                }
            }
            if (s.arp > 0.0f) {
                int k = local % 8;
                int note = chord.pad[k % 3] + 12 + (k >= 3 && k < 6 ? 12 : 0);
                arpHz = NoteHz(note);
                arpEnv = 1.0f;
                arpPan = (k & 1) ? 0.25f : 0.75f;
            }
        }

        float t = float(n) * inv;
        float l = 0.0f, r = 0.0f;

        // Kick: a falling sine.
        if (kickEnv > 1e-4f) {
            float hz = 48.0f + 120.0f * kickPitch;
            kickPhase = Wrap(kickPhase + hz * inv);
            float v = sine(kickPhase) * kickEnv * kickGain * 0.9f;
            l += v;
            r += v;
            kickEnv *= kickDecay;
            kickPitch *= kickPitchDecay;
        }
        float white = noise.Next();
        // Snare: noise and a short tone.
        if (snareEnv > 1e-4f) {
            snarePhase = Wrap(snarePhase + 190.0f * inv);
            float v = (white * 0.55f * snareEnv + sine(snarePhase) * 0.35f * snareTone) * snareGain;
            l += v * 0.9f;
            r += v;
            snareEnv *= snareDecay;
            snareTone *= toneDecay;
        }
        // Hats and crash: high-passed noise.
        float hp = white - hatPrev;
        hatPrev = white;
        if (hatEnv > 1e-4f) {
            float v = hp * hatEnv * hatGain * 0.22f;
            l += v * 0.8f;
            r += v * 1.1f;
            hatEnv *= hatDecay;
        }
        if (crashEnv > 1e-4f) {
            float c = white - crashPrev * 0.6f;
            crashPrev = white;
            float v = c * crashEnv * 0.16f;
            l += v * 1.1f;
            r += v * 0.9f;
            crashEnv *= crashDecay;
        }
        // Bass: a saw through a two-pole low-pass whose cutoff follows the note.
        if (bassGain > 0.0f && s.bass > 0.0f) {
            bassPhase = Wrap(bassPhase + bassHz * inv);
            bassCut = 0.02f + 0.12f * bassEnv;
            float v = bassLp2.Run(bassLp.Run(Saw(bassPhase), bassCut), bassCut);
            float amp = s.bassEighths ? (0.35f + 0.65f * bassEnv) : 0.9f;
            v *= amp * bassGain * 0.55f;
            l += v;
            r += v;
            bassEnv *= 0.99985f;
        }
        // Pad: three notes, two detuned saws each, one per side; the notes
        // glide briefly into each new chord.
        float padWant = s.pad;
        if (t < 6.0f) padWant *= t / 6.0f;
        padLevel += (padWant - padLevel) * 0.00005f;
        {
            float pl = 0.0f, pr = 0.0f;
            for (int v = 0; v < 3; ++v) {
                padHz[v] += (padTarget[v] - padHz[v]) * 0.002f;
                padPhase[v * 2] = Wrap(padPhase[v * 2] + padHz[v] * 1.003f * inv);
                padPhase[v * 2 + 1] = Wrap(padPhase[v * 2 + 1] + padHz[v] * 0.997f * inv);
                pl += Saw(padPhase[v * 2]);
                pr += Saw(padPhase[v * 2 + 1]);
            }
            float sweep = 0.025f + 0.015f * sine(t * 0.05f);
            l += padLpL.Run(pl, sweep) * padLevel * 0.16f;
            r += padLpR.Run(pr, sweep) * padLevel * 0.16f;
        }
        // Lead: a square with vibrato, echoed by the delay.
        float send = 0.0f;
        if (s.lead > 0.0f || leadEnv > 1e-4f) {
            leadAge += inv;
            float target = leadGate * (s.lead > 0.0f ? s.lead : 0.0f);
            leadEnv += (target - leadEnv) * (target > leadEnv ? 0.004f : 0.0006f);
            float vib = 1.0f + 0.004f * sine(leadAge * 5.5f) * std::min(1.0f, leadAge * 3.0f);
            leadPhase = Wrap(leadPhase + leadHz * vib * inv);
            float sq = leadPhase < 0.42f ? 1.0f : -1.0f;
            float v = leadLp.Run(sq, 0.12f) * leadEnv * 0.16f;
            l += v;
            r += v;
            send += v;
        }
        // Arpeggio: a plucked sine pair, panned left and right in turn.
        if (arpEnv > 1e-4f && s.arp > 0.0f) {
            arpPhase = Wrap(arpPhase + arpHz * inv);
            float v = (sine(arpPhase) + 0.3f * sine(arpPhase * 2.0f)) * arpEnv * s.arp * 0.12f;
            l += v * (1.0f - arpPan) * 2.0f;
            r += v * arpPan * 2.0f;
            send += v * 0.7f;
            arpEnv *= arpDecay;
        }
        // Riser before the fly-through: noise swelling over the section.
        if (s.riser > 0.0f) {
            // It stops a half beat before the next section: a moment of
            // silence, then the crash.
            float f = (t - float(s.startBeat) * 0.5f) / 4.75f;
            if (f > 1.0f) f = 0.0f;
            float v = (white * 0.5f + hp * 0.5f) * f * f * s.riser * 0.2f;
            l += v;
            r += v;
        }
        // Ping-pong delay of three sixteenths.
        float dl = delayL[delayPos], dr = delayR[delayPos];
        delayL[delayPos] = send + dr * 0.45f;
        delayR[delayPos] = dl * 0.45f;
        delayPos = (delayPos + 1) % delayL.size();
        l += dl * 0.5f;
        r += dr * 0.5f;

        // Master: fade-in, fade-out by 286.5 s, soft clipping.
        float gain = 0.85f * std::min(1.0f, t / 1.5f);
        if (t > fadeStart) gain *= std::max(0.0f, (fadeEnd - t) / (fadeEnd - fadeStart));
        l *= gain;
        r *= gain;
        l = l / (1.0f + std::fabs(l) * 0.5f);
        r = r / (1.0f + std::fabs(r) * 0.5f);
        out[size_t(n) * 2] = int16_t(std::lrintf(std::clamp(l, -1.0f, 1.0f) * 32767.0f));
        out[size_t(n) * 2 + 1] = int16_t(std::lrintf(std::clamp(r, -1.0f, 1.0f) * 32767.0f));
    }
    return out;
}

Bytes EncodeMusic(const std::vector<int16_t>& pcm) {
    lame_global_flags* gf = lame_init();
    if (!gf) throw std::runtime_error("LAME does not start");
    lame_set_in_samplerate(gf, kSampleRate);
    lame_set_out_samplerate(gf, kSampleRate);
    lame_set_num_channels(gf, 2);
    lame_set_mode(gf, JOINT_STEREO);
    lame_set_brate(gf, 192);
    lame_set_VBR(gf, vbr_off);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 1);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("LAME refuses the encoding parameters");
    }
    // The tag frame at the start is rewritten at the end, so the stream goes
    // to a temporary file opened for update.
    std::FILE* f = std::tmpfile();
    if (!f) {
        lame_close(gf);
        throw std::runtime_error("no temporary file for the mp3");
    }
    const int frames = int(pcm.size() / 2);
    const int chunk = 8192;
    std::vector<unsigned char> buf(size_t(chunk) * 5 / 4 + 7200);
    bool ok = true;
    for (int i = 0; i < frames && ok; i += chunk) {
        int n = std::min(chunk, frames - i);
        std::vector<short> interleaved(pcm.begin() + i * 2, pcm.begin() + (i + n) * 2);
        int got =
            lame_encode_buffer_interleaved(gf, interleaved.data(), n, buf.data(), int(buf.size()));
        ok = got >= 0 && std::fwrite(buf.data(), 1, size_t(got), f) == size_t(got);
    }
    int got = lame_encode_flush(gf, buf.data(), int(buf.size()));
    ok = ok && got >= 0 && std::fwrite(buf.data(), 1, size_t(got), f) == size_t(got);
    if (ok) lame_mp3_tags_fid(gf, f);
    lame_close(gf);
    Bytes out;
    if (ok && std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        std::rewind(f);
        out.resize(size_t(size));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    if (!ok) throw std::runtime_error("writing the mp3 failed");
    return out;
}

}  // namespace forge
