// The 34 pictures of the pack, painted procedurally: gradients, noise,
// geometry and text. Each picture is a pure function of its slot.

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "forge.h"
#include "noise.h"
#include "text.h"

namespace forge {

namespace {

constexpr float kPi = 3.14159265f;

// Colour ramp through evenly spaced stops.
Rgb Ramp(std::initializer_list<Rgb> stops, float t) {
    std::vector<Rgb> s(stops);
    // Scales t to segment units, so with four stops t = 0.5 becomes 1.5: segment 1, half way
    // through. There must be at least two stops, because a single one would make the index below
    // negative.
    t = Clamp01(t) * float(s.size() - 1);
    // At t = 1 the scaled value equals the last index; capping at size - 2 keeps i + 1 in range.
    // With three stops t becomes 2, i stays 1 and the fraction is 1, which gives exactly the last
    // stop.
    int i = std::min(int(t), int(s.size()) - 2);
    return Mix(s[size_t(i)], s[size_t(i) + 1], t - float(i));
}

// Periodic fbm over a square tile of size n pixels with `cells` base cells.
float TileFbm(int x, int y, int n, int cells, uint32_t seed, int octaves, float gain = 0.5f) {
    // Maps the n pixels of the tile onto `cells` noise cells, and the same number is passed as the
    // period in both axes, so pixel n would land on the same noise as pixel 0. With 256 pixels and
    // 4 cells a cell is 64 pixels wide. Callers may multiply x or y by a whole number to squeeze
    // the grain: the tile then holds several full periods and still joins.
    float s = float(cells) / float(n);
    return Fbm(float(x) * s, float(y) * s, seed, octaves, gain, cells, cells);
}

// Calls f once for each pixel, row by row, and replaces what was there. It is therefore the first
// step of a picture; stars, masks and glows are laid over it afterwards.
void Paint(Picture& p, const std::function<Rgb(int, int)>& f) {
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.Set(x, y, f(x, y));
}

// Paints colour through a mask placed at (ox, oy); colourAt gets picture
// coordinates. Strength scales the coverage.
void PaintMask(Picture& p, const Mask& m, int ox, int oy,
               const std::function<Rgb(int, int)>& colourAt, float strength = 1.0f) {
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            // Uncovered pixels are skipped, so colourAt runs only where the mask has ink. It is
            // asked in picture coordinates, which ties a gradient to the picture rather than to
            // the size of the mask.
            float a = m.At(x, y) * strength;
            if (a > 0.0f) p.Over(ox + x, oy + y, colourAt(ox + x, oy + y), Clamp01(a));
        }
}
// Adds light instead of covering, so the background shows through. The callers use it for the
// blurred copy of a word and then paint the sharp word over it with PaintMask at the same offset.
void AddMask(Picture& p, const Mask& m, int ox, int oy, Rgb c) {
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float a = m.At(x, y);
            if (a > 0.0f) p.Add(ox + x, oy + y, c * a);
        }
}

// A mask padded by pad pixels on every side (room for glows).
Mask Pad(const Mask& m, int pad) {
    // The ink moves by pad in both axes. Centring the padded mask by half its own size still
    // centres the letters, because the margin is equal on both sides.
    Mask out(m.w + 2 * pad, m.h + 2 * pad);
    Stamp(out, m, pad, pad);
    return out;
}

// Adds a Gaussian spot: full colour at the centre, about 37 % at one radius. The box ends at three
// radii, where exp(-9) is near 0.0001 and the cut can't be seen.
void AddGlow(Picture& p, float cx, float cy, float radius, Rgb c) {
    // Limits the box to the picture, so a centre near the border is fine and one far outside
    // leaves an empty loop.
    int x0 = std::max(0, int(cx - radius * 3)), x1 = std::min(p.w - 1, int(cx + radius * 3));
    int y0 = std::max(0, int(cy - radius * 3)), y1 = std::min(p.h - 1, int(cy + radius * 3));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float dx = (float(x) - cx) / radius, dy = (float(y) - cy) / radius;
            p.Add(x, y, c * std::exp(-(dx * dx + dy * dy)));
        }
}

// Stars come from a generator seeded here, so a seed gives the same field on every run. The order
// of the draws (x, y, brightness, tint) is part of the picture: one more draw in the loop would
// move every later star. maxY limits the centres, not the glow around them.
void StarField(Picture& p, uint32_t seed, int count, float maxY, float brightness) {
    Scatter s(seed);
    for (int i = 0; i < count; ++i) {
        float x = s.Range(0, float(p.w)), y = s.Range(0, maxY);
        float b = s.Unit();
        // Cubing makes bright stars rare: a draw of 0.5 gives 0.125, a draw of 0.9 gives 0.73.
        b = b * b * b * brightness;
        Rgb tint = Mix(Hex(0xbfd4ff), Hex(0xfff1d0), s.Unit());
        // Brighter stars are larger too: with b from 0 to 1 the radius runs from 0.6 to 1.8
        // pixels. The 0.4 is a floor that the brightness argument doesn't scale, so even a dim
        // field stays visible.
        AddGlow(p, x, y, 0.6f + b * 1.2f, tint * (0.4f + b));
    }
}

// Darkens what is already in the picture, so it belongs after all other painting; text drawn
// before it is dimmed along with the background.
void Vignette(Picture& p, float strength) {
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float dx = (float(x) / float(p.w) - 0.5f) * 2.0f;
            float dy = (float(y) / float(p.h) - 0.5f) * 2.0f;
            // Distance is measured with both half-sides as 1, so the falloff is an ellipse that
            // follows the picture. The middle, up to 0.5, is untouched. A corner lies at about
            // 1.41, short of 1.6, so the full strength isn't reached.
            float v = 1.0f - strength * Smooth(0.5f, 1.6f, std::sqrt(dx * dx + dy * dy));
            p.Set(x, y, p.Get(x, y) * v);
        }
}

// Sampled shape coverage: inside(x, y) in pixel units, 4 x 4 samples a pixel.
float Coverage(const std::function<bool(float, float)>& inside, int x, int y) {
    // Samples sit at the centres of a 4 x 4 subgrid, at 0.125, 0.375, 0.625 and 0.875 of the
    // pixel. Four hits out of sixteen give a coverage of 0.25.
    int n = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
            if (inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f))
                ++n;
    return float(n) / 16.0f;
}

// Even-odd test: a ray from the point towards larger x flips `in` at each edge it crosses. The
// vertices are a flat x, y list, closed implicitly because j starts at the last vertex. An empty
// list returns false, as the loop doesn't run.
bool InPolygon(const std::vector<float>& xy, float x, float y) {
    bool in = false;
    size_t n = xy.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = xy[i * 2], yi = xy[i * 2 + 1], xj = xy[j * 2], yj = xy[j * 2 + 1];
        // One comparison per end, both strict in the same direction, counts a vertex shared by two
        // edges only once. It also rejects horizontal edges first, so yj - yi can't be zero in the
        // division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// Each of these four accessors loads its font on the first call and hands out the same object from
// then on, so the reference stays valid until the program ends.
const Font& Bold() {
    static Font font("DejaVuSans-Bold.ttf");
    return font;
}
const Font& Light() {
    static Font font("DejaVuSans-ExtraLight.ttf");
    return font;
}
const Font& Regular() {
    static Font font("DejaVuSans.ttf");
    return font;
}
const Font& Serif() {
    static Font font("DejaVuSerif-Italic.ttf");
    return font;
}

// ---------------------------------------------------------------------------
// Title, logo and loading pictures

Picture IntroTitle() {
    Picture p(640, 360);
    Paint(p, [](int x, int y) {
        float fx = float(x) / 640.0f, fy = float(y) / 360.0f;
        // The two frequencies follow the picture's shape: 640 / 3.0 and 360 / 1.7 both give noise
        // cells of about 212 pixels, so the clouds aren't stretched.
        float n = Fbm(fx * 3.0f, fy * 1.7f, 11, 6);
        // A second noise with its own seed picks the nebula's hue, so colour and brightness vary
        // independently.
        float m = Fbm(fx * 2.0f + 5.0f, fy * 2.0f, 12, 5);
        Rgb base = Ramp({Hex(0x05040c), Hex(0x0d0a24), Hex(0x0a0612)}, fy);
        Rgb neb = Mix(Hex(0x3a1060), Hex(0x0f5a70), Smooth(-0.4f, 0.5f, m));
        // Confines the nebula to a horizontal band centred on row 151, close to the title at row
        // 150.
        float band = std::exp(-std::pow((fy - 0.42f) * 3.2f, 2.0f));
        return base + neb * (Smooth(-0.1f, 0.7f, n) * 0.7f * band);
    });
    // Stars go in before the streak and the letters, so that the letters cover them.
    StarField(p, 21, 260, 300, 1.0f);
    // Horizon streak behind the letters.
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            // The fourth power keeps the streak level through the middle and lets it drop towards
            // the sides, where about 41 % is left. Vertically it fades within a few multiples of 7
            // pixels.
            float dy = (float(y) - 150.0f) / 7.0f, dx = (float(x) - 320.0f) / 330.0f;
            p.Add(x, y, Hex(0x6fb6ff) * (0.55f * std::exp(-dy * dy - dx * dx * dx * dx)));
        }
    Mask word = Pad(Bold().Fit("VELLORAN", 520, 90, 6), 24);
    // Centres the word on column 320, row 150, the centre of the streak above. Glow and letters
    // share this offset, which keeps them in register.
    int wx = 320 - word.w / 2, wy = 150 - word.h / 2;
    AddMask(p, Blur(word, 8, 3), wx, wy, Hex(0x2a7fff) * 0.9f);
    // The gradient counts picture rows: row 110 takes the first stop, row 195 the last, and Ramp
    // clamps beyond them. Moving the word vertically means moving these two numbers as well.
    PaintMask(p, word, wx, wy, [](int, int y) {
        return Ramp({Hex(0xffffff), Hex(0xd8ecff), Hex(0x8fb8ff), Hex(0xfff0c0)},
                    (float(y) - 110.0f) / 85.0f);
    });
    Mask sub = Pad(Light().Fit("a real-time demo", 260, 26, 3), 4);
    PaintMask(p, sub, 320 - sub.w / 2, 212, [](int, int) { return Hex(0xc9d6ff); });
    Vignette(p, 0.6f);
    return p;
}

Picture Logo() {
    Picture p(415, 109);
    Mask word = Bold().Fit("VELLORAN", 395, 78, 4);
    // A mask as large as the picture, so that letters, rim and pixels can share the same x and y
    // in the loop below.
    Mask fill(415, 109);
    Stamp(fill, word, 207 - word.w / 2, 54 - word.h / 2);
    // The letters grown and then softened: a shape wider than the fill, which shows as a dark
    // outline wherever the fill ends.
    Mask rim = Blur(Dilate(fill, 4), 1, 2);
    for (int y = 0; y < 109; ++y)
        for (int x = 0; x < 415; ++x) {
            float f = fill.At(x, y), r = rim.At(x, y);
            // No pixel on the picture's border, so the cut edge stays clean.
            if (x < 2 || y < 2 || x > 412 || y > 106) r = f = 0.0f;
            Rgb face = Ramp({Hex(0xffffff), Hex(0xe9ffe0), Hex(0x9be87a), Hex(0x2f8f3a)},
                            (float(y) - 16.0f) / 78.0f);
            float shine = Fbm(float(x) / 40.0f, float(y) / 12.0f, 31, 3) * 0.12f;
            // Fill coverage blends the letter colour into the dark green of the rim. At f = 0.5
            // the pixel is half face, half rim, so the letter's edge runs into its outline without
            // a gap.
            Rgb c = face * (f * (1.0f + shine)) + Hex(0x06210c) * (1.0f - f);
            // Letters are opaque where fully covered; the rim alone reaches at most 85 %.
            float a = std::max(f, r * 0.85f);
            // Writes the four channels directly because this picture needs its own alpha. Where
            // alpha is 0 the colour is set to black too, since c would otherwise hold the rim's
            // green.
            float* px = p.At(x, y);
            px[0] = a > 0.0f ? c.r : 0.0f;
            px[1] = a > 0.0f ? c.g : 0.0f;
            px[2] = a > 0.0f ? c.b : 0.0f;
            px[3] = a;
        }
    return p;
}

Picture Loading() {
    Picture p(640, 360);
    Paint(p, [](int x, int y) {
        float fx = float(x) / 640.0f, fy = float(y) / 360.0f;
        float n = Fbm(fx * 4.0f, fy * 2.2f, 41, 5);
        return Ramp({Hex(0x0b0d14), Hex(0x141a2a), Hex(0x0b0d14)}, fy) * (0.85f + 0.3f * n);
    });
    // Concentric arcs around the word.
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            float dx = float(x) - 320.0f, dy = float(y) - 180.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            // Rings repeat every 36 pixels with their crests at radius 18, 54, 90 and so on. The
            // division by 1.2 makes each one only a few pixels wide.
            float ring = std::exp(-std::pow((std::fmod(r, 36.0f) - 18.0f) / 1.2f, 2.0f));
            // Rings weaken away from the centre, to about 37 % at 170 pixels.
            float fade = std::exp(-r / 170.0f);
            p.Add(x, y, Hex(0x2b5c8a) * (ring * fade * 0.5f));
        }
    Mask word = Pad(Light().Fit("loading", 220, 44, 8), 12);
    // The blurred copy goes down first and the sharp word covers it at the same position.
    AddMask(p, Blur(word, 5, 3), 320 - word.w / 2, 180 - word.h / 2, Hex(0x4aa0ff) * 0.7f);
    PaintMask(p, word, 320 - word.w / 2, 180 - word.h / 2, [](int, int) { return Hex(0xe8f2ff); });
    Mask by = Pad(Bold().Fit("VELLORAN", 120, 16, 3), 2);
    PaintMask(p, by, 320 - by.w / 2, 318, [](int, int) { return Hex(0x6d7fa0); });
    Vignette(p, 0.5f);
    return p;
}

// Paints either bar with one formula by flipping the row. In the top bar row 59 gives fy = 1, in
// the bottom bar row 0 does, so the bright edge always borders the picture between them. Separate
// noise seeds keep the brushed grain from being a mirror image.
Picture Bar(bool top) {
    Picture p(640, 60);
    Paint(p, [top](int x, int y) {
        float fy = float(top ? y : 59 - y) / 59.0f;  // 1 at the edge facing the picture
        float brush = Fbm(float(x) / 90.0f, float(y) / 3.0f, top ? 51u : 52u, 4) * 0.05f;
        Rgb c = Ramp({Hex(0x07080c), Hex(0x10131c), Hex(0x1a2030)}, fy) * (1.0f + brush);
        // A thin line of light centred on fy = 0.95: row 56 of the top bar, row 3 of the bottom
        // one.
        float edge = std::exp(-std::pow((fy - 0.95f) * 40.0f, 2.0f));
        // The line is brightest at the middle column and never falls below 0.4 of that.
        float sweep = 0.4f + 0.6f * std::exp(-std::pow((float(x) - 320.0f) / 260.0f, 2.0f));
        c = c + Hex(0x3c8cff) * (edge * sweep * 0.8f);
        // Small ticks along the bar, a quiet pattern.
        if ((x % 16) == 0 && fy > 0.2f && fy < 0.3f) c = c + Hex(0x202838);
        return c;
    });
    return p;
}

// ---------------------------------------------------------------------------
// Smoke and sphere maps

Picture SmokeGreen() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        // Two tiling noises displace the point at which the third is read, which curls the smoke.
        // Both repeat at the tile border, so the displacement is equal on either side and the seam
        // stays hidden.
        float wx = TileFbm(x, y, 256, 4, 61, 4) * 2.5f;
        float wy = TileFbm(x, y, 256, 4, 62, 4) * 2.5f;
        float s = 4.0f / 256.0f;
        // Calls Fbm directly because the coordinates are no longer whole pixels. The period of 4
        // must match the 4 in s, or the tile would stop repeating.
        float n = Fbm(float(x) * s + wx, float(y) * s + wy, 63, 6, 0.55f, 4, 4);
        float t = Smooth(-0.6f, 0.8f, n);
        // Squaring t keeps much of the tile dark. The factor 1.1 lets the brightest wisps reach
        // the last stop from t of about 0.95 on, and Ramp clamps the rest.
        return Ramp({Hex(0x020a04), Hex(0x0c3a16), Hex(0x2f9a3c), Hex(0xb8ffa8)}, t * t * 1.1f);
    });
    return p;
}

// A sphere map: colour of the environment reflected at each point of a disc.
Picture SphereMap(const std::function<Rgb(float, float, float)>& env) {
    Picture p(256, 256);
    Paint(p, [&](int x, int y) {
        // Pixel centre to -1..1, with y negated so that up is positive, as the environment
        // functions expect.
        float nx = (float(x) + 0.5f - 128.0f) / 128.0f, ny = -(float(y) + 0.5f - 128.0f) / 128.0f;
        float r2 = nx * nx + ny * ny;
        // Points outside the disc are pulled back to its rim, so the corners repeat the rim colour
        // and the square root below never sees a negative number.
        if (r2 > 1.0f) {
            float r = std::sqrt(r2);
            nx /= r;
            ny /= r;
            r2 = 1.0f;
        }
        // The normal faces the viewer. In the middle nz is 1 and the reflection comes straight
        // back as (0, 0, 1); at the rim nz is 0 and it points directly away, (0, 0, -1). As the
        // normal has length 1, env always receives a unit vector.
        float nz = std::sqrt(1.0f - r2);
        // Reflect the view ray (0, 0, -1) about the normal.
        float rx = 2.0f * nz * nx, ry = 2.0f * nz * ny, rz = 2.0f * nz * nz - 1.0f;
        return env(rx, ry, rz);
    });
    return p;
}

Picture YellowSphere() {
    return SphereMap([](float rx, float ry, float rz) {
        float sky = Smooth(-0.3f, 0.9f, ry);
        Rgb c = Ramp({Hex(0x1a0c00), Hex(0x6b3a00), Hex(0xd89a10), Hex(0xfff0a0)}, sky);
        // Cosine of the angle to the light; the three factors form a vector of nearly unit length.
        // The max matters: with an even exponent a negative value would give a second highlight on
        // the opposite side.
        float sun = std::max(0.0f, -0.45f * rx + 0.6f * ry + 0.66f * rz);
        c = c + Hex(0xffffe0) * std::pow(sun, 24.0f);
        // A warm line along the horizon, where the reflected ray is level (ry = 0).
        float band = std::exp(-std::pow(ry * 9.0f, 2.0f));
        return c + Hex(0xffb030) * (band * 0.5f);
    });
}

Picture ChromeSphere() {
    return SphereMap([](float rx, float ry, float rz) {
        Rgb c;
        if (ry > 0.0f) {
            // The square root spends more of the ramp near the horizon: a ray with ry = 0.25 is
            // already half way through the sky colours.
            c = Ramp({Hex(0xf4f6ff), Hex(0x7fb0ff), Hex(0x1f3d9a)}, std::sqrt(ry));
            float cl = Fbm(rx * 3.0f + 4.0f, rz * 3.0f, 71, 4);
            // Clouds thin out towards the zenith through the factor 1 - ry.
            c = Mix(c, Hex(0xffffff), Smooth(0.1f, 0.6f, cl) * (1.0f - ry) * 0.6f);
        } else {
            c = Ramp({Hex(0xffd9b0), Hex(0x9a4a3a), Hex(0x2a1020)}, std::sqrt(-ry));
            // Dividing by the distance below the horizon makes the stripes converge there like
            // lines on a floor. In this branch ry is at most 0, so the divisor is at least 0.05.
            float stripes = 0.5f + 0.5f * std::sin(rx / (0.05f - ry) * 2.0f);
            c = c * (0.85f + 0.15f * stripes);
        }
        float key = std::max(0.0f, -0.5f * rx + 0.55f * ry + 0.67f * rz);
        return c + Hex(0xffffff) * std::pow(key, 40.0f);
    });
}

Picture Cartoon() {
    Picture p(256, 256);
    // Direction to the light: left, up and towards the viewer, who is on the negative z side here.
    // Dividing by ln in the shading brings it to unit length.
    const float lx = -0.5f, ly = 0.62f, lz = -0.6f;
    const float ln = std::sqrt(lx * lx + ly * ly + lz * lz);
    // Shades a ball in four flat steps according to the angle to the light. Faces turned away have
    // a negative d and fall through to the darkest step.
    auto band = [&](float fx, float fy) {
        float nx = (fx - 128.0f) / 128.0f, ny = -(fy - 128.0f) / 128.0f;
        float r2 = nx * nx + ny * ny;
        // Same rim rule as in SphereMap: outside the disc the nearest rim normal is used, which
        // also keeps the square root's argument from going negative.
        if (r2 > 1.0f) {
            float r = std::sqrt(r2);
            nx /= r;
            ny /= r;
            r2 = 1.0f;
        }
        float nz = -std::sqrt(1.0f - r2);  // facing the camera
        float d = (nx * lx + ny * ly + nz * lz) / ln;
        if (d > 0.9f) return 1.0f;
        if (d > 0.5f) return 0.8f;
        if (d > 0.05f) return 0.55f;
        return 0.3f;
    };
    Paint(p, [&](int x, int y) {
        float sum = 0.0f;
        // The steps have hard borders, so each pixel averages a 2 x 2 grid of samples: bit 0 of s
        // selects the column, bit 1 the row. Two samples at 0.8 and two at 0.55 give 0.675.
        for (int s = 0; s < 4; ++s)
            sum += band(float(x) + 0.25f + 0.5f * float(s & 1),
                        float(y) + 0.25f + 0.5f * float(s >> 1));
        float v = sum / 4.0f;
        // v sets the brightness and also how warm the white is, so lit steps lean to cream and
        // dark ones stay neutral.
        return Mix(Hex(0xffffff) * v, Hex(0xfff4e0) * v, v);
    });
    return p;
}

// ---------------------------------------------------------------------------
// Panorama: one 2560 x 360 landscape, cut in five.

Picture Panorama() {
    Picture p(2560, 360);
    // One sun position drives the disc, the haze on the mountains and the glint on the water, so
    // these move together.
    const float sunX = 1720.0f, sunY = 150.0f;
    Paint(p, [&](int x, int y) {
        float fx = float(x), fy = float(y);
        // The sky ramp ends at row 230; below that Ramp clamps to the last colour until mountains
        // and water cover it.
        float t = fy / 230.0f;
        Rgb sky =
            Ramp({Hex(0x0b1030), Hex(0x2a2a6a), Hex(0x8a4a8a), Hex(0xf08a50), Hex(0xffd08a)}, t);
        // Noise cells 260 wide and 45 high give long, flat clouds.
        float cloud = Fbm(fx / 260.0f, fy / 45.0f, 81, 6);
        float cm =
            Smooth(0.05f, 0.5f, cloud) * Smooth(20.0f, 80.0f, fy) * Smooth(240.0f, 120.0f, fy);
        Rgb cloudCol = Mix(Hex(0x3a2450), Hex(0xffb070), Smooth(60.0f, 200.0f, fy));
        sky = Mix(sky, cloudCol, cm * 0.8f);
        float dx = (fx - sunX) / 40.0f, dy = (fy - sunY) / 40.0f;
        float d2 = dx * dx + dy * dy;
        // A hard disc of 40 pixels radius, plus a halo that falls to 37 % of its strength at 120
        // pixels.
        sky = sky + Hex(0xfff0c0) * (d2 < 1.0f ? 1.0f : 0.0f) +
              Hex(0xff9040) * (0.6f * std::exp(-d2 / 9.0f));
        return sky;
    });
    // Mountain ranges, far to near, each a ridge line with its own shade.
    struct Range {
        // base and amp are in rows, scale is pixels per noise cell along x. Rows count downwards,
        // so a smaller number is a higher peak.
        float base, amp, scale;
        uint32_t seed;
        Rgb colour, top;
    };
    // The order matters, since each range is painted over the one before. Nearer ranges start
    // lower, have shorter features and are darker.
    const Range ranges[] = {
        {175.0f, 70.0f, 420.0f, 91, Hex(0x5a4a7a), Hex(0x9a7aa0)},
        {210.0f, 60.0f, 260.0f, 92, Hex(0x32285a), Hex(0x6a4a78)},
        {250.0f, 50.0f, 180.0f, 93, Hex(0x18142e), Hex(0x3a2a4a)},
    };
    // First row of water. The mountains stop above it and the mirror below reads only rows smaller
    // than this.
    const int water = 290;
    for (const Range& r : ranges) {
        for (int x = 0; x < 2560; ++x) {
            // Holding the second coordinate fixed turns the noise into a profile along x.
            float n = Fbm(float(x) / r.scale, 0.5f, r.seed, 6, 0.5f);
            // Folding the noise at zero gives sharp crests wherever it changes sign, with rounded
            // valleys between them.
            float ridge = 1.0f - std::fabs(n);
            // For the far range a ridge of 1 puts the crest at 175 - 70 * 0.7 = row 126, and a
            // ridge of 0 at 175 + 21 = row 196.
            float top = r.base - r.amp * (ridge * ridge - 0.3f);
            for (int y = std::max(0, int(top)); y < water; ++y) {
                // Softens the crest by one pixel. With top = 126.3, row 126 is covered by 0.7 and
                // row 127 completely.
                float cov = Clamp01(float(y) + 1.0f - top);
                // The crest colour changes into the body colour over 60 rows.
                float depth = (float(y) - top) / 60.0f;
                float lit = Fbm(float(x) / 30.0f, float(y) / 30.0f, r.seed + 5u, 3) * 0.15f;
                Rgb c = Mix(r.top, r.colour, Clamp01(depth)) * (1.0f + lit);
                // Haze towards the sun.
                float haze = std::exp(-std::pow((float(x) - sunX) / 500.0f, 2.0f)) * 0.25f;
                c = Mix(c, Hex(0xf09060), haze);
                p.Over(x, y, c, cov);
            }
        }
    }
    // Water: the sky mirrored, darkened, with ripples.
    for (int y = water; y < 360; ++y)
        for (int x = 0; x < 2560; ++x) {
            float depth = float(y - water);
            // Sideways shift of the mirrored image; its limit grows from 2 pixels at the shoreline
            // to almost 16 in the last row, so nearer water looks rougher.
            float ripple =
                Noise2(float(x) / 60.0f, depth * depth / 40.0f, 95) * (2.0f + depth * 0.2f);
            int sx = std::clamp(int(float(x) + ripple), 0, 2559);
            // Reads upwards 1.2 times as fast as it writes downwards: row 290 takes row 289, row
            // 359 takes row 207. The source always lies above the water, so reflections already
            // written are never mirrored again.
            int sy = std::clamp(water - 1 - int(depth * 1.2f), 0, water - 1);
            // Reflections keep 55 % of their light at the shore and about 38 % at the bottom.
            Rgb c = p.Get(sx, sy) * (0.55f - depth / 400.0f);
            // The sun's path on the water lies under sunX and widens from 30 to 99 pixels as it
            // comes nearer.
            float glint = std::exp(-std::pow((float(x) - sunX) / (30.0f + depth), 2.0f));
            float wave = Smooth(0.3f, 0.8f, Noise2(float(x) / 12.0f, depth / 2.0f, 96));
            c = c + Hex(0xffc080) * (glint * wave * 0.7f);
            p.Set(x, y, c);
        }
    return p;
}

// Copies w full-height columns starting at x0. It does no range check of its own, so the caller
// must keep x0 + w within the source.
Picture Crop(const Picture& src, int x0, int w) {
    Picture p(w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, src.Get(x0 + x, y));
    return p;
}

Picture Grid() {
    Picture p(64, 64);
    Paint(p, [](int x, int y) {
        // Brightness by distance to a line at pixel 0, measured across the tile border: pixel 63
        // is at distance 1, like pixel 1. The soft sides of the line therefore continue into the
        // next tile.
        auto line = [](int v) {
            int d = std::min(v, 64 - v);  // distance to the line at 0 (wrapping)
            return d == 0 ? 1.0f : (d == 1 ? 0.25f : (d == 2 ? 0.06f : 0.0f));
        };
        float l = std::max(line(x), line(y));
        // A 3 x 3 spot where the lines meet, split over the four tile corners. Together with the
        // line it brings pixel (0, 0) to 0.95.
        float cross = (std::min(x, 64 - x) <= 1 && std::min(y, 64 - y) <= 1) ? 0.4f : 0.0f;
        return Hex(0x58c8ff) * (l * 0.55f + cross);
    });
    return p;
}

// ---------------------------------------------------------------------------
// Backdrops and stills

Picture MetaBackground() {
    Picture p(640, 360);
    Paint(p, [](int x, int y) {
        float fx = float(x) / 640.0f, fy = float(y) / 360.0f;
        // Centres the backdrop's light at about column 397, row 162. The factor 1.6 widens x to
        // make up for most of the picture's 16:9 shape.
        float dx = (fx - 0.62f) * 1.6f, dy = fy - 0.45f;
        float r = std::sqrt(dx * dx + dy * dy);
        Rgb c = Ramp({Hex(0x1c2450), Hex(0x0e1230), Hex(0x05060e)}, r * 1.3f);
        float haze = Fbm(fx * 3.0f, fy * 2.0f, 101, 5);
        c = c + Hex(0x1a3050) * (Smooth(0.0f, 0.7f, haze) * 0.5f);
        // A faint line every fourth row: rows with y % 4 == 2 get the full 0.02, their neighbours
        // about a third of it.
        float lines = std::exp(-std::pow(std::fmod(fy * 360.0f, 4.0f) - 2.0f, 2.0f)) * 0.02f;
        return c + Hex(0x4080c0) * lines;
    });
    StarField(p, 102, 70, 360, 0.4f);
    return p;
}

Picture Tarrow() {
    Picture p(640, 360);
    const float cx = 320.0f, cy = 200.0f;
    Paint(p, [&](int x, int y) {
        float dx = float(x) - cx, dy = float(y) - cy;
        float a = std::atan2(dy, dx), r = std::sqrt(dx * dx + dy * dy);
        // Twelve rays round the centre. The count must be whole, or a seam would show at the left
        // where atan2 jumps from pi to -pi. The small r term bends the rays slightly.
        float rays = 0.5f + 0.5f * std::cos(a * 12.0f + r * 0.004f);
        // Narrows the cosine to a short transition, so the rays read as flat areas with soft
        // edges.
        float ray = Smooth(0.35f, 0.65f, rays);
        Rgb inner =
            Ramp({Hex(0xfff0a8), Hex(0xffa040), Hex(0xe0406a), Hex(0x5a1a78), Hex(0x1c0c3a)},
                 r / 420.0f);
        Rgb alt = Ramp({Hex(0xffe080), Hex(0xff7a40), Hex(0xb82a6a), Hex(0x3a1260), Hex(0x12082a)},
                       r / 420.0f);
        Rgb c = Mix(alt, inner, ray);
        // Halftone dots that grow towards the edges.
        float cell = 10.0f;
        // Offset from the centre of a 10 x 10 pixel cell, one halftone dot per cell.
        float hx = std::fmod(float(x), cell) - cell * 0.5f,
              hy = std::fmod(float(y), cell) - cell * 0.5f;
        // The radius is 0 up to 120 pixels from the centre and would reach 4.5 at 420; the
        // farthest corner is at about 377.
        float dotR = cell * 0.45f * Smooth(120.0f, 420.0f, r);
        // The added 0.5 gives the dots a one-pixel soft edge. It also means that a dot of radius 0
        // still half covers the pixel at the middle of its cell.
        float dot = Clamp01(dotR - std::sqrt(hx * hx + hy * hy) + 0.5f);
        c = c * (1.0f - 0.25f * dot);
        float n = Fbm(float(x) / 120.0f, float(y) / 120.0f, 111, 4);
        return c * (0.92f + 0.12f * n);
    });
    AddGlow(p, cx, cy, 40.0f, Hex(0xffffff) * 0.5f);
    return p;
}

Picture StillAurora() {
    Picture p(640, 360);
    Paint(p, [](int x, int y) {
        float fx = float(x) / 640.0f, fy = float(y) / 360.0f;
        Rgb c = Ramp({Hex(0x02040c), Hex(0x061430), Hex(0x0c2440)}, fy);
        // Curtains of light: vertical streaks along a wavy band.
        float centre = 0.3f + 0.12f * Fbm(fx * 2.0f, 0.3f, 121, 4);
        float band = std::exp(-std::pow((fy - centre) * 6.0f, 2.0f));
        // Noise cells 16 pixels wide and 240 high, which is what makes the streaks vertical.
        float streak = 0.5f + 0.5f * Fbm(fx * 40.0f, fy * 1.5f, 122, 3);
        // The first factor, with its edges given high to low, fades below the band; the second
        // fades in from above. Their product is a wider, weaker veil around the bright band.
        float tail = Smooth(centre + 0.2f, centre - 0.05f, fy) * Smooth(centre - 0.3f, centre, fy);
        // Green at the lower border of the curtain, turning violet 0.2 of the height above its
        // centre.
        Rgb aur = Mix(Hex(0x30ff9a), Hex(0x9a50ff), Smooth(0.0f, 0.3f, centre - fy + 0.1f));
        return c + aur * (band * streak * 0.9f + tail * streak * 0.35f);
    });
    // Placed between sky and mountains, so the peaks painted next hide the stars behind them.
    StarField(p, 123, 200, 230, 0.7f);
    // Snowy mountains.
    for (int x = 0; x < 640; ++x) {
        float n = Fbm(float(x) / 140.0f, 2.5f, 124, 6);
        float ridge = 1.0f - std::fabs(n);
        // Crests lie between row 160 (ridge 1) and row 250 (ridge 0). From there the rock fills
        // every column to the bottom, which leaves no sky under the lake.
        float top = 250.0f - 90.0f * ridge * ridge;
        for (int y = std::max(0, int(top)); y < 360; ++y) {
            float cov = Clamp01(float(y) + 1.0f - top);
            float slope = Fbm(float(x) / 25.0f, float(y) / 25.0f, 125, 4);
            // Full snow in the top 5 rows below the crest, none after 40, and broken up by the
            // same slope noise that shades the rock.
            float snow = Smooth(40.0f, 5.0f, float(y) - top) * Smooth(-0.2f, 0.3f, slope + 0.2f);
            Rgb rock = Mix(Hex(0x0c1424), Hex(0x1a2a40), Clamp01(0.5f + slope));
            Rgb c = Mix(rock, Hex(0xb8d8f0), snow);
            // A touch of the aurora's green on the upper slopes, gone 60 rows below the crest.
            c = c + Hex(0x30ff9a) * (0.06f * Smooth(60.0f, 0.0f, float(y) - top));
            p.Over(x, y, c, cov);
        }
    }
    // A frozen lake at the foot.
    for (int y = 318; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            // Mirrors around the shore with an offset: row 318 reads row 278, row 359 reads row
            // 237. These lie above the lake, so rows already changed here are never read.
            Rgb refl = p.Get(x, std::max(0, 636 - y - 40)) * 0.35f;
            p.Set(x, y, Mix(p.Get(x, y), refl + Hex(0x0a1a2a), 0.8f));
        }
    return p;
}

Picture StillSunset() {
    Picture p(640, 360);
    const float sunX = 320.0f, sunY = 210.0f, horizon = 236.0f;
    Paint(p, [&](int x, int y) {
        float fx = float(x), fy = float(y);
        Rgb c = Ramp({Hex(0x140a2a), Hex(0x4a1a50), Hex(0xc0405a), Hex(0xff9a50), Hex(0xffe0a0)},
                     fy / horizon);
        float cl = Fbm(fx / 160.0f, fy / 30.0f, 131, 5);
        // Clouds disappear towards the horizon: the second factor falls from 1 at row 120 to 0 at
        // row 236.
        float cm = Smooth(0.1f, 0.55f, cl) * Smooth(horizon, 120.0f, fy);
        c = Mix(c, Mix(Hex(0x2a1030), Hex(0xff7050), fy / horizon), cm * 0.7f);
        float dx = (fx - sunX) / 46.0f, dy = (fy - sunY) / 46.0f;
        float d2 = dx * dx + dy * dy;
        // Multiplying by 8 before clamping gives the disc a narrow soft rim: full inside d2 =
        // 0.875, nothing from 1 on. The sun reaches 46 rows below its centre at 210, so the sea
        // covers its lower part.
        c = c + Hex(0xfff4d0) * Clamp01((1.0f - d2) * 8.0f) +
            Hex(0xff8040) * (0.5f * std::exp(-d2 / 6.0f));
        return c;
    });
    for (int y = int(horizon); y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            float depth = float(y) - horizon;
            float ripple =
                Noise2(float(x) / 40.0f, depth * depth / 60.0f, 132) * (1.0f + depth * 0.15f);
            // The mirror is compressed by 1.5: row 236 reads row 235, row 359 reads row 50. The
            // clamp keeps the source above the horizon, in pixels the loop hasn't changed.
            int sy = std::clamp(int(horizon - depth * 1.5f - 1.0f), 0, int(horizon) - 1);
            int sx = std::clamp(int(float(x) + ripple * 3.0f), 0, 639);
            Rgb c = p.Get(sx, sy) * 0.6f + Hex(0x0a0620);
            float glint = std::exp(-std::pow((float(x) - sunX) / (20.0f + depth * 1.2f), 2.0f));
            float wave = Smooth(0.2f, 0.7f, Noise2(float(x) / 8.0f, depth / 1.5f, 133));
            p.Set(x, y, c + Hex(0xffd090) * (glint * wave));
        }
    Mask thanks = Pad(Serif().Fit("thank you for watching", 300, 28, 1), 6);
    int tx = 320 - thanks.w / 2, ty = 300;
    // A blurred dark copy at the same position, not shifted, surrounds the letters so that they
    // stand out against the glint.
    PaintMask(
        p, Blur(thanks, 3, 2), tx, ty, [](int, int) { return Hex(0x100818); }, 0.7f);
    PaintMask(p, thanks, tx, ty, [](int, int) { return Hex(0xffe8d0); });
    Vignette(p, 0.5f);
    return p;
}

// The tall picture: a night sky at the top, floating islands, the sea, and
// the deep with its light rays at the bottom.
Picture StillTall() {
    Picture p(640, 800);
    const float sea = 470.0f;
    Paint(p, [&](int x, int y) {
        float fx = float(x), fy = float(y);
        // The two halves share one function but not a ramp: above, colours run from the top to the
        // sea line; below, d starts again at 0 and reaches 1 at the bottom.
        if (fy < sea) {
            Rgb c =
                Ramp({Hex(0x03030c), Hex(0x101040), Hex(0x3a2a70), Hex(0xc06a8a), Hex(0xffc09a)},
                     fy / sea);
            float cl = Fbm(fx / 200.0f, fy / 50.0f, 141, 5);
            c = Mix(c, Hex(0xffd0e0) * (fy / sea),
                    Smooth(0.2f, 0.6f, cl) * Smooth(150.0f, 380.0f, fy) * 0.5f);
            return c;
        }
        float d = (fy - sea) / (800.0f - sea);
        Rgb c = Ramp({Hex(0x2a8aa0), Hex(0x0c4a70), Hex(0x062040), Hex(0x020814)}, d);
        // Reading the noise along a fixed row gives shafts instead of spots. The d * 2 shifts them
        // by two cells, so a shaft drifts 60 pixels to the left on its way down.
        float rays = Smooth(0.2f, 0.9f, Fbm(fx / 30.0f + d * 2.0f, 0.5f, 142, 3) + 0.3f);
        float caustic = Fbm(fx / 25.0f, fy / 10.0f, 143, 3);
        return c + Hex(0x60d0ff) * (rays * (1.0f - d) * 0.25f +
                                    Smooth(0.3f, 0.6f, caustic) * (1.0f - d) * 0.12f);
    });
    StarField(p, 144, 260, 300, 1.0f);
    // Moon.
    for (int y = 40; y < 180; ++y)
        for (int x = 420; x < 560; ++x) {
            float dx = float(x) - 490.0f, dy = float(y) - 110.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            // The disc is solid up to a radius of 37 and ends at 38.
            float cov = Clamp01(38.0f - r);
            float crater = Fbm(float(x) / 14.0f, float(y) / 14.0f, 145, 3);
            p.Over(x, y, Mix(Hex(0xf8f0d8), Hex(0xb8b0a0), Smooth(0.0f, 0.6f, crater)), cov);
            // The halo is weighted by 1 - cov, so it lights only the sky around the moon and
            // doesn't wash out the craters.
            p.Add(x, y, Hex(0x8080c0) * (0.35f * std::exp(-r / 30.0f) * (1.0f - cov)));
        }
    // Floating islands: rounded tops, rocky undersides trailing down.
    struct Island {
        // w is half the width and also the depth of the rock under the centre, in pixels.
        float cx, cy, w;
    };
    const Island islands[] = {{150, 300, 110}, {470, 360, 80}, {300, 410, 60}};
    // Advanced after each island, so no two share the same outline.
    uint32_t seed = 146;
    for (const Island& is : islands) {
        for (int y = int(is.cy - 30); y < int(is.cy + is.w * 1.1f); ++y)
            for (int x = int(is.cx - is.w - 4); x < int(is.cx + is.w + 4); ++x) {
                // dx is relative, -1 to 1 across the island, while dy stays in pixels from its
                // centre line.
                float dx = (float(x) - is.cx) / is.w, dy = float(y) - is.cy;
                float n = Fbm(float(x) / 20.0f, float(y) / 20.0f, seed, 4);
                // The upper outline bulges: without noise it is 18 pixels above cy in the middle
                // and 8 at the sides.
                float topEdge = -8.0f + 6.0f * n - 10.0f * (1.0f - dx * dx);
                // The underside narrows quadratically to a tip: half way to the side only a
                // quarter of the depth is left, 27.5 pixels for the island with w = 110.
                float bottomEdge =
                    is.w * 1.0f * (1.0f - std::fabs(dx)) * (1.0f - std::fabs(dx)) + 12.0f * n;
                // Needed because the square in bottomEdge would grow again beyond the sides and
                // paint more rock there.
                if (std::fabs(dx) > 1.0f) continue;
                // Product of two one-pixel ramps, above zero only between the upper and lower
                // outline.
                float cov = Clamp01(dy - topEdge) * Clamp01(bottomEdge - dy);
                if (cov <= 0.0f) continue;
                // The first 6 pixels under the surface are grass, below that rock that darkens
                // with depth.
                Rgb c = dy < topEdge + 6.0f
                            ? Hex(0x3a8a4a)
                            : Mix(Hex(0x6a4a5a), Hex(0x2a1a2a), Clamp01(dy / bottomEdge));
                c = c * (0.85f + 0.3f * n);
                p.Over(x, y, c, cov);
            }
        ++seed;
    }
    // Glowing plankton in the deep.
    Scatter s(147);
    for (int i = 0; i < 120; ++i) {
        float x = s.Range(0, 640), y = s.Range(sea + 40.0f, 790.0f);
        AddGlow(p, x, y, s.Range(0.8f, 2.5f), Hex(0x60ffd0) * s.Range(0.3f, 0.9f));
    }
    return p;
}

// ---------------------------------------------------------------------------
// Tiling material textures of the fly-through set and the tunnel.

Picture MetalPanel() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        // Multiplying y by 8 squeezes the noise vertically into long horizontal brush marks, and
        // the second term adds fine marks the other way. Both factors are whole numbers, so the
        // tile still repeats.
        float brush =
            TileFbm(x, y * 8, 256, 4, 151, 5) * 0.5f + TileFbm(x * 8, y, 256, 64, 152, 2) * 0.12f;
        Rgb c = Mix(Hex(0x5a6470), Hex(0x9aa4b0), 0.5f + brush);
        // Panel seams on the tile border and across the middle.
        auto seam = [](int v) {
            // Distance to the nearest multiple of 128, counted across the border as well: 127 and
            // 129 both give 1. The groove is dark with a bright lip at distance 2, and it divides
            // the tile into four panels.
            int d = std::min(v % 128, 128 - v % 128);
            return d == 0 ? 0.45f : (d == 1 ? 0.75f : (d == 2 ? 1.15f : 1.0f));
        };
        c = c * (seam(x) * seam(y));
        // Rivets near the corners of each panel.
        for (int ry : {10, 118, 138, 246})
            for (int rx : {10, 118, 138, 246}) {
                // The listed positions lie 10 pixels to either side of the seams at 0, 128 and
                // 256, so the pattern stays symmetrical when tiled.
                float dx = float(x - rx), dy = float(y - ry);
                float r = std::sqrt(dx * dx + dy * dy);
                // Shades each rivet along the diagonal: light where dx + dy is -3 or less, dark
                // from +3 on, as if lit from the upper left.
                if (r < 4.0f)
                    c = Mix(Hex(0xc8d0d8), Hex(0x3a4048), Clamp01((dx + dy) / 6.0f + 0.5f));
            }
        return c;
    });
    return p;
}

Picture Sand() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        float warp = TileFbm(x, y, 256, 4, 161, 4) * 1.6f;
        // Twelve whole waves over the height, plus a warp that repeats itself, so the sine is in
        // the same phase at both ends of the tile.
        float ripple = std::sin((float(y) / 256.0f * 12.0f + warp) * 2.0f * kPi);
        float grain = TileFbm(x, y, 256, 64, 162, 2);
        Rgb c = Mix(Hex(0xb88a50), Hex(0xe8c890), 0.5f + 0.3f * ripple + 0.15f * grain);
        return c * (0.95f + 0.1f * TileFbm(x, y, 256, 8, 163, 3));
    });
    return p;
}

Picture DiamondPlate() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        int cx = x % 32, cy = y % 32;
        // Cells alternate like a chessboard. There are eight per side, an even number, so the
        // alternation carries on across the tile border.
        bool odd = ((x / 32 + y / 32) & 1) != 0;
        float u = float(cx) - 15.5f, v = float(cy) - 15.5f;
        // A raised diamond, turned one way or the other per cell.
        float a = odd ? (u + v) * 0.7071f : (u - v) * 0.7071f;
        float b = odd ? (u - v) * 0.7071f : (u + v) * 0.7071f;
        // The bar is 22 pixels long and 6 wide. The side with negative b is brightened and the
        // other darkened, so that it looks raised.
        float inside = (std::fabs(a) < 11.0f && std::fabs(b) < 3.0f) ? 1.0f : 0.0f;
        float light = inside > 0.0f ? (b < 0.0f ? 1.25f : 0.75f) : 1.0f;
        float n = TileFbm(x, y, 256, 8, 171, 4);
        Rgb c = Mix(Hex(0x3a3f46), Hex(0x6a7078), 0.5f + 0.4f * n) * light;
        float scratch = TileFbm(x * 6, y, 256, 32, 172, 2);
        return c * (0.95f + 0.1f * scratch);
    });
    return p;
}

Picture RedSky() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        float wx = TileFbm(x, y, 256, 4, 181, 4);
        // Displaces x by the warp and wraps it into 0..255: 260 becomes 4 and -7 becomes 249. The
        // noise repeats every 256 pixels, so the wrap leaves no mark.
        float n = TileFbm((x + int(wx * 40.0f)) & 255, y, 256, 4, 182, 6, 0.55f);
        float t = Smooth(-0.6f, 0.7f, n);
        return Ramp({Hex(0x2a0608), Hex(0x8a1a10), Hex(0xe05a20), Hex(0xffc070)}, t);
    });
    return p;
}

Picture Doors() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        float grain = TileFbm(x, y * 6, 256, 8, 191, 4) * 0.5f;
        Rgb wood = Mix(Hex(0x4a2a18), Hex(0x8a5a34), 0.5f + grain);
        // Frame on the tile border, two leaves with two panels each.
        if (x < 12 || x > 243 || y < 12 || y > 243)
            return Mix(Hex(0x2a2c30), Hex(0x50545a), 0.5f + grain * 0.5f);
        // These lines come after the frame test and return at once, so their order decides the
        // corners. Dark at the left and top against light at the right and bottom sets the doors
        // back into the frame.
        if (x == 12 || y == 12) return Hex(0x18191c);
        if (x == 243 || y == 243) return Hex(0x7a7e84);
        if (x >= 126 && x <= 129) return Hex(0x1a100a);
        // Column within a leaf, so one set of panel numbers serves both: lx = 17 is x = 29 on the
        // left and x = 147 on the right.
        int lx = x < 128 ? x - 12 : x - 130;
        bool inPanel = (lx > 16 && lx < 98) && ((y > 30 && y < 120) || (y > 136 && y < 226));
        // Outermost rows and columns of a panel, dark above and left, light below and right, which
        // makes the panel look sunken.
        bool bevelTop = inPanel && (y == 31 || y == 137 || lx == 17);
        bool bevelBottom = inPanel && (y == 119 || y == 225 || lx == 97);
        Rgb c = wood;
        // The factors multiply: an upper bevel ends at 0.82 * 0.6, about 0.49 of the wood's
        // colour.
        if (inPanel) c = c * 0.82f;
        if (bevelTop) c = c * 0.6f;
        if (bevelBottom) c = c * 1.35f;
        // Handles.
        int hx = x < 128 ? 116 : 139;
        // A handle 5 pixels wide on either side of the gap, rows 119 to 139, lighter in its upper
        // part.
        if (std::abs(x - hx) <= 2 && y > 118 && y < 140)
            c = Hex(0xd8b060) * (y < 128 ? 1.1f : 0.8f);
        return c;
    });
    return p;
}

Picture Concrete() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        float n = TileFbm(x, y, 256, 8, 201, 6, 0.6f);
        // A separate hash for each pixel, without interpolation, gives single-pixel grains: dark
        // above 0.97, light below 0.02.
        float speck = HashUnit(uint32_t(x), uint32_t(y), 202);
        uint32_t id = 0;
        float cell = Cells(float(x) / 64.0f, float(y) / 64.0f, 203, 4, 4, &id);
        // The crack is a thin line where the cell value passes 0.55. The id limits it to some
        // cells: its low byte must be 154 or more, true for 102 of the 256 values.
        float crack = Smooth(0.06f, 0.0f, std::fabs(cell - 0.55f)) *
                      (float(id & 255) / 255.0f > 0.6f ? 1.0f : 0.0f);
        Rgb c = Mix(Hex(0x6a6862), Hex(0xa8a49a), 0.5f + 0.5f * n);
        if (speck > 0.97f) c = c * 0.7f;
        if (speck < 0.02f) c = c * 1.2f;
        float stain = Smooth(0.2f, 0.6f, TileFbm(x, y, 256, 2, 204, 3));
        // Multiplying by a brownish colour tints the concrete instead of painting over it.
        c = Mix(c, c * Hex(0xb0a080), stain * 0.4f);
        return c * (1.0f - crack * 0.5f);
    });
    return p;
}

Picture TechWall() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        int px = x % 64, py = y % 64;
        float n = TileFbm(x, y, 256, 8, 211, 4);
        Rgb c = Mix(Hex(0x20283a), Hex(0x3a4660), 0.5f + 0.4f * n);
        // Groove at 0, bright lip at 1, and a weaker shadow at 63 just before the next panel's
        // groove.
        auto edge = [](int v) { return v == 0 ? 0.4f : (v == 1 ? 1.4f : (v == 63 ? 0.6f : 1.0f)); };
        c = c * (edge(px) * edge(py));
        // Light strips in some panels, vents in others.
        uint32_t kind = Hash(uint32_t(x / 64), uint32_t(y / 64), 212) % 3;
        // The kind is hashed from the panel's indices, so all its pixels agree on it. The strip
        // covers rows 29 to 35 and falls from full light at row 32 to about 0.63 at its edges.
        if (kind == 0 && px > 8 && px < 56 && py > 28 && py < 36)
            c = Hex(0x60e0ff) * (1.0f - 0.5f * std::fabs(float(py) - 32.0f) / 4.0f);
        // Two dark rows out of every six form the vent slots.
        if (kind == 1 && px > 10 && px < 54 && py > 10 && py < 54 && (py % 6) < 2) c = c * 0.45f;
        // The remaining kind carries a ring between radius 11 and 14 around the panel's centre.
        if (kind == 2) {
            float dx = float(px) - 31.5f, dy = float(py) - 31.5f;
            float r = std::sqrt(dx * dx + dy * dy);
            if (r < 14.0f && r > 11.0f) c = Hex(0xffa040) * 0.9f;
        }
        return c;
    });
    return p;
}

Picture Marble() {
    Picture p(256, 256);
    Paint(p, [](int x, int y) {
        float n = TileFbm(x, y, 256, 4, 221, 6, 0.55f);
        // Stripes along the diagonal, four whole turns per tile in x as well as in y, bent by
        // tiling noise, so they meet at the borders.
        float v = std::sin((float(x + y) / 256.0f * 4.0f + n * 2.2f) * 2.0f * kPi);
        // The veins lie where the sine crosses zero. The sixth power keeps them thin: at |v| = 0.5
        // less than 2 % is left.
        float vein = std::pow(1.0f - std::fabs(v), 6.0f);
        Rgb c = Mix(Hex(0x140c2a), Hex(0x34205a), 0.5f + 0.5f * TileFbm(x, y, 256, 8, 222, 4));
        return c + Hex(0x7a90ff) * (vein * 0.6f);
    });
    return p;
}

// ---------------------------------------------------------------------------
// Sprites

Picture StarSprite() {
    Picture p(64, 64);
    Paint(p, [](int x, int y) {
        float dx = (float(x) - 31.5f) / 31.5f, dy = (float(y) - 31.5f) / 31.5f;
        float r = std::sqrt(dx * dx + dy * dy);
        float core = std::exp(-r * r * 30.0f);
        // Each spike is very thin across its axis and fades evenly along it, down to 0 at the
        // sprite's border.
        float spikeH = std::exp(-std::fabs(dy) * 40.0f) * (1.0f - std::fabs(dx));
        float spikeV = std::exp(-std::fabs(dx) * 40.0f) * (1.0f - std::fabs(dy));
        float d1 = (dx + dy) * 0.7071f, d2 = (dx - dy) * 0.7071f;
        float diag = (std::exp(-std::fabs(d1) * 60.0f) + std::exp(-std::fabs(d2) * 60.0f)) *
                     Clamp01(1.0f - r * 1.6f) * 0.5f;
        float halo = std::exp(-r * r * 6.0f) * 0.35f;
        // The last factor brings the outermost pixels to 0, so the square outline of the sprite
        // doesn't show.
        float v = Clamp01(core + spikeH + spikeV + diag + halo) *
                  Smooth(1.0f, 0.85f, std::max(std::fabs(dx), std::fabs(dy)));
        return Mix(Hex(0xa0c8ff), Hex(0xffffff), core) * v;
    });
    return p;
}

Picture GlowSprite() {
    Picture p(64, 64);
    Paint(p, [](int x, int y) {
        float dx = (float(x) - 31.5f) / 32.0f, dy = (float(y) - 31.5f) / 32.0f;
        float r = std::sqrt(dx * dx + dy * dy);
        // A wide and a narrow Gaussian add up to 1.2 at the centre; the clamp below turns that
        // into a small, fully white core.
        float v = std::exp(-r * r * 8.0f) * 0.8f + std::exp(-r * r * 40.0f) * 0.4f;
        // Forces the glow to 0 at r = 1, which leaves the corners of the square black.
        v *= Smooth(1.0f, 0.8f, r);
        return Hex(0xffffff) * Clamp01(v);
    });
    return p;
}

// ---------------------------------------------------------------------------
// Sheets of labels

// Draws a label into rect r of picture p: text lines stacked, each fitted,
// with a soft coloured glow, everything kept at least `margin` pixels inside.
// alphaSheet: the picture carries alpha (credits and greets).
void DrawLabel(Picture& p, const Rect& r, const std::vector<std::string>& lines,
               const std::vector<float>& weights, Rgb top, Rgb bottom, Rgb glow, int margin,
               bool alphaSheet) {
    int w = r.x1 - r.x0, h = r.y1 - r.y0;
    int innerW = w - 2 * margin, innerH = h - 2 * margin;
    float total = 0.0f;
    for (float wt : weights) total += wt;
    // Rows between lines, at least 2, and none for a single line. weights must have an entry for
    // every line.
    int gap = lines.size() > 1 ? std::max(2, innerH / 14) : 0;
    int textH = innerH - gap * int(lines.size() - 1);
    std::vector<Mask> masks;
    int usedH = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Font& f = i == 0 ? Bold() : Regular();
        // Each line gets its share of the height. A 70-pixel credit cell with margin 2 has 66 rows
        // inside, less a gap of 4, so weights 1.2 and 1.0 give 33 and 28.
        int lineH = int(float(textH) * weights[i] / total);
        // The text is fitted a little smaller than its share, which leaves room for the halo. The
        // first line is bold, the others regular.
        masks.push_back(f.Fit(lines[i], innerW - 6, lineH - 2, i == 0 ? 1 : 2));
        usedH += masks.back().h;
    }
    usedH += gap * int(lines.size() - 1);
    Mask ink(w, h);
    // Centres by the heights the fitted lines really have, since they can come out lower than
    // their share.
    int y = margin + (innerH - usedH) / 2;
    for (const Mask& m : masks) {
        Stamp(ink, m, (w - m.w) / 2, y);
        y += m.h + gap;
    }
    // Nothing may reach the margin band: clear it after the glow.
    Mask halo = Blur(Dilate(ink, 1), 2, 2);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            bool border = xx < margin || yy < margin || xx >= w - margin || yy >= h - margin;
            float f = border ? 0.0f : ink.At(xx, yy);
            float g = border ? 0.0f : halo.At(xx, yy);
            Rgb face = Mix(top, bottom, float(yy) / float(h));
            // Writes straight into the sheet and replaces the whole rectangle, border included, so
            // a label would erase any other that it overlaps.
            float* px = p.At(r.x0 + xx, r.y0 + yy);
            if (alphaSheet) {
                // Dark rim for reading over bright pictures, light face inside.
                float a = Clamp01(std::max(f, g * 0.75f));
                Rgb c = a > 0.0f
                            ? Mix(glow * 0.25f, face,
                                  f / std::max(a, 1e-6f) > 1.0f ? 1.0f : f / std::max(a, 1e-6f))
                            : Rgb{};
                px[0] = c.r;
                px[1] = c.g;
                px[2] = c.b;
                px[3] = a;
            } else {
                // On a black sheet the halo is simply added under the letters as light, and alpha
                // isn't touched.
                Rgb c = glow * (g * 0.6f) + face * f;
                px[0] = c.r;
                px[1] = c.g;
                px[2] = c.b;
            }
        }
}

Picture BlackSheet(int w, int h, bool alpha) {
    Picture p(w, h);
    // Pixels are stored as four floats, so starting at 3 and stepping by 4 clears only the alpha.
    // The space between the labels is then fully transparent.
    if (alpha)
        for (size_t i = 3; i < p.px.size(); i += 4) p.px[i] = 0.0f;
    return p;
}

Picture Captions() {
    Picture p = BlackSheet(1024, 512, false);
    const auto& rects = CaptionRects();
    // 0: metaballs I, 1: metaballs II, 2-4: the three intro strips (3, 2, 1
    // on screen). The intro strips overlap on screen, so each one's words sit
    // in its own part of the strip and together they read as one line.
    DrawLabel(p, rects[0], {"liquid light"}, {1}, Hex(0xfff4c0), Hex(0xffa040), Hex(0xff7020), 3,
              false);
    DrawLabel(p, rects[1], {"soft cubes, hard light"}, {1}, Hex(0xd0f0ff), Hex(0x60a0ff),
              Hex(0x3060ff), 3, false);
    struct Part {
        // Index into CaptionRects, which lists the strips in sheet order and not in reading order.
        int rect;
        const char* text;
        int c0, c1;  // columns of the strip the words stay in
    };
    const Part parts[] = {{4, "velloran", 1, 190}, {2, "in", 180, 270}, {3, "real time", 215, 411}};
    for (const Part& part : parts) {
        Rect r = rects[size_t(part.rect)];
        // Cuts the strip down to the columns of its words: strip 3 spans 1 to 413, and "real time"
        // keeps 215 to 411. The text is fitted and centred within that part.
        Rect sub{std::max(r.x0, part.c0), r.y0, std::min(r.x1, part.c1), r.y1};
        DrawLabel(p, sub, {part.text}, {1}, Hex(0xffffff), Hex(0x9ad0ff), Hex(0x4080ff), 3, false);
    }
    return p;
}

Picture Credits() {
    Picture p = BlackSheet(512, 256, true);
    const auto& rects = CreditRects();
    // Row i belongs to rectangle i of CreditRects and to colour i below, so the three lists must
    // keep the same order and length.
    const char* roles[6][2] = {{"code", "velloran"},      {"music", "velloran"},
                               {"graphics", "velloran"},  {"3d models", "velloran"},
                               {"direction", "velloran"}, {"thank you", "for watching"}};
    const Rgb tops[6] = {Hex(0xffffff), Hex(0xfff0d0), Hex(0xe0ffe0),
                         Hex(0xe0f0ff), Hex(0xffe0f0), Hex(0xffffff)};
    for (size_t i = 0; i < 6; ++i)
        DrawLabel(p, rects[i], {roles[i][0], roles[i][1]}, {1.2f, 1.0f}, tops[i], Hex(0x9ab8e0),
                  Hex(0x000000), 2, true);
    return p;
}

Picture Greets() {
    Picture p = BlackSheet(512, 256, true);
    const auto& rects = GreetRects();
    // Matched by index to GreetRects, whose cells differ in size; reordering the words would
    // squeeze long ones into small cells.
    const char* words[11] = {"greetings to",
                             "every crew",
                             "you",
                             "coders",
                             "musicians",
                             "artists",
                             "sceners",
                             "organisers",
                             "hosts",
                             "trackers",
                             "and everyone who still makes demos"};
    for (size_t i = 0; i < 11; ++i) {
        // Used as the lower colour of the label; the upper one is white. Dividing by 10 lets the
        // eleven words span the whole ramp, the first and last landing exactly on its ends.
        Rgb top =
            Ramp({Hex(0xfff0a0), Hex(0xa0ffd0), Hex(0xa0c8ff), Hex(0xffa0e0)}, float(i) / 10.0f);
        DrawLabel(p, rects[i], {words[i]}, {1}, Hex(0xffffff), top, Hex(0x000000), 2, true);
    }
    return p;
}

// ---------------------------------------------------------------------------
// Icons: 17 bright shapes on black, paletted.

using Shape = std::function<bool(float, float)>;  // unit coordinates -1..1, y down

Shape PolyShape(std::vector<float> pts) {
    // The lambda keeps its own copy of the points, so the shape remains usable after this function
    // returns.
    return [pts](float x, float y) { return InPolygon(pts, x, y); };
}

Shape StarShape(int points, float inner) {
    std::vector<float> pts;
    for (int i = 0; i < points * 2; ++i) {
        // Starts straight up, as y points down here, and alternates between outer and inner radius
        // in equal angles. Five points give ten vertices, 36 degrees apart.
        float a = -kPi / 2.0f + float(i) * kPi / float(points);
        float r = (i & 1) ? inner : 0.98f;
        pts.push_back(r * std::cos(a));
        // A star with five points reaches less far down than up; the shift of 0.08 puts it about
        // midway in its cell.
        pts.push_back(r * std::sin(a) + 0.08f);
    }
    return PolyShape(pts);
}

// Builds the shapes in the order of IconRects; IconSheet pairs them by index. Each one is a
// yes-or-no test, and Coverage supplies the soft edges.
std::vector<Shape> IconShapes() {
    auto circle = [](float cx, float cy, float r) {
        return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; };
    };
    auto ring = [](float r0, float r1) {
        return [=](float x, float y) {
            float d = x * x + y * y;
            return d < r1 * r1 && d > r0 * r0;
        };
    };
    std::vector<Shape> s;
    // 0 drop
    s.push_back([=](float x, float y) {
        // A disc below and a triangle above. At y = 0.3 the triangle is 1.27 * 0.51 = 0.648 wide
        // on each side, almost the disc's 0.65, so the outline joins.
        if (y > 0.3f) return x * x + (y - 0.3f) * (y - 0.3f) < 0.65f * 0.65f;
        return std::fabs(x) < (y + 0.97f) * 0.51f;
    });
    // 1 heart
    s.push_back([=](float x, float y) {
        // Flips y for the implicit heart curve in the next lines, which is negative inside.
        float yy = -y * 1.1f + 0.15f;
        float a = x * x + yy * yy - 0.55f;
        return a * a * a - x * x * yy * yy * yy * 0.9f < 0.0f;
    });
    // 2 bolt
    s.push_back(PolyShape(
        {0.3f, -0.98f, -0.9f, 0.12f, -0.05f, 0.12f, -0.35f, 0.98f, 0.9f, -0.18f, 0.05f, -0.18f}));
    // 3 star
    s.push_back(StarShape(5, 0.42f));
    // 4 smiley
    s.push_back([=](float x, float y) {
        float d = x * x + y * y;
        if (d > 0.92f) return false;
        // The order of the tests makes a filled outline first; within it only eyes and mouth are
        // lit, and the face stays black.
        if (d > 0.72f) return true;
        bool eye = (std::pow(x + 0.32f, 2.0f) + std::pow(y + 0.25f, 2.0f) < 0.025f) ||
                   (std::pow(x - 0.32f, 2.0f) + std::pow(y + 0.25f, 2.0f) < 0.025f);
        float m = x * x + (y - 0.05f) * (y - 0.05f);
        bool mouth = y > 0.15f && m < 0.36f && m > 0.2f;
        return eye || mouth;
    });
    // 5 flower
    s.push_back([=](float x, float y) {
        float r = std::sqrt(x * x + y * y), a = std::atan2(y, x);
        // Five petals whose outline swings between radius 0.28 and 0.96. The small disc fills the
        // notches up to 0.3.
        return r < 0.62f + 0.34f * std::cos(5.0f * a) || r < 0.3f;
    });
    // 6 diamond
    s.push_back([=](float x, float y) {
        return std::fabs(x) + std::fabs(y) < 0.95f &&
               !(std::fabs(x) + std::fabs(y) < 0.45f && std::fabs(x) + std::fabs(y) > 0.3f);
    });
    // 7 exclamation
    s.push_back([=](float x, float y) {
        return (std::fabs(x) < 0.55f - (y + 1.0f) * 0.12f && y > -0.96f && y < 0.45f) ||
               (x * x + (y - 0.8f) * (y - 0.8f) * 3.0f < 0.3f);
    });
    // 8 plus
    s.push_back([=](float x, float y) {
        return (std::fabs(x) < 0.28f && std::fabs(y) < 0.92f) ||
               (std::fabs(y) < 0.28f && std::fabs(x) < 0.92f);
    });
    // 9 target
    s.push_back([=](float x, float y) {
        return ring(0.68f, 0.95f)(x, y) || ring(0.3f, 0.5f)(x, y) || circle(0, 0, 0.14f)(x, y);
    });
    // 10 hexagon outline
    s.push_back([=](float x, float y) {
        auto hex = [](float px, float py, float r) {
            // Folding into one quadrant leaves two edges to test, the flat one and the slanted
            // one. The corners lie on the x axis at distance r.
            float ax = std::fabs(px), ay = std::fabs(py);
            return ay < r * 0.866f && ax * 0.866f + ay * 0.5f < r * 0.866f;
        };
        return hex(x, y, 0.98f) && !hex(x, y, 0.62f);
    });
    // 11 note
    s.push_back([=](float x, float y) {
        bool head = (x + 0.2f) * (x + 0.2f) * 1.0f + (y - 0.62f) * (y - 0.62f) * 2.2f <
                    0.45f * 0.45f * 1.6f;
        bool stem = x > 0.25f && x < 0.6f && y > -0.95f && y < 0.6f;
        bool flag = y > -0.95f && y < -0.45f && x > 0.25f && x < 0.95f - (y + 0.95f) * 0.9f;
        return head || stem || flag;
    });
    // 12 triangle
    s.push_back([=](float x, float y) {
        // The hole is a smaller triangle with the same slopes, so the border has an even thickness
        // along both sides.
        bool outer = y < 0.9f && std::fabs(x) < (y + 0.95f) * 0.52f;
        bool inner = y < 0.6f && std::fabs(x) < (y + 0.35f) * 0.52f;
        return outer && !inner;
    });
    // 13 crescent
    s.push_back([=](float x, float y) {
        return circle(0, 0, 0.95f)(x, y) && !circle(0.38f, -0.2f, 0.72f)(x, y);
    });
    // 14 sun
    s.push_back([=](float x, float y) {
        float r = std::sqrt(x * x + y * y), a = std::atan2(y, x);
        bool rays = r < 0.97f && r > 0.62f && std::cos(8.0f * a) > 0.55f;
        return r < 0.48f || rays;
    });
    // 15 spiral
    s.push_back([=](float x, float y) {
        float r = std::sqrt(x * x + y * y), a = std::atan2(y, x) + kPi;
        if (r > 0.97f) return false;
        // The arm moves outwards by 0.3 per turn. Where the angle jumps from 2 pi to 0, turn
        // changes by exactly 1, which the fraction ignores, so the spiral has no seam.
        float turn = (r - a / (2.0f * kPi) * 0.3f) / 0.3f;
        float frac = turn - std::floor(turn);
        return frac < 0.45f && r > 0.08f;
    });
    // 16 arrow up
    s.push_back(PolyShape({0.0f, -0.97f, 0.95f, 0.0f, 0.35f, 0.0f, 0.35f, 0.97f, -0.35f, 0.97f,
                           -0.35f, 0.0f, -0.95f, 0.0f}));
    return s;
}

// The icon sheet as palette indices: 16 hues x 16 levels, index 0 black.
void IconSheet(std::vector<uint8_t>* indices, std::vector<uint8_t>* palette) {
    palette->assign(768, 0);
    for (int hue = 0; hue < 16; ++hue) {
        // Position on the colour wheel in sixths: 0 is red, 2 green, 4 blue. The three clamped
        // ramps below give the pure hue.
        float h = float(hue) / 16.0f * 6.0f;
        Rgb c{Clamp01(std::fabs(h - 3.0f) - 1.0f), Clamp01(2.0f - std::fabs(h - 2.0f)),
              Clamp01(2.0f - std::fabs(h - 4.0f))};
        c = Mix(c, Rgb{1, 1, 1}, 0.25f);  // bright, a little pastel
        for (int level = 0; level < 16; ++level) {
            // Level 0 is black for each hue, so a hue's lowest entry looks the same as index 0.
            // The top level gets some extra white.
            float v = float(level) / 15.0f;
            Rgb lit = Mix(c * v, Rgb{1, 1, 1}, level == 15 ? 0.2f : 0.0f);
            // Three bytes per entry: hue 2, level 5 is index 37 and starts at byte 111.
            uint8_t* e = &(*palette)[size_t(hue * 16 + level) * 3];
            e[0] = ToByte(lit.r);
            e[1] = ToByte(lit.g);
            e[2] = ToByte(lit.b);
        }
    }
    indices->assign(256 * 256, 0);
    std::vector<Shape> shapes = IconShapes();
    const auto& rects = IconRects();
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Rect& r = rects[i];
        // One pixel of black all round, so linear filtering stays inside.
        float x0 = float(r.x0) + 1.0f, y0 = float(r.y0) + 1.0f;
        float w = float(r.x1 - r.x0) - 2.0f, h = float(r.y1 - r.y0) - 2.0f;
        // Seven has no common factor with 16, so the first sixteen icons all get different hues
        // (0, 7, 14, 5 and so on) and neighbours contrast. The seventeenth returns to hue 0.
        int hue = int((i * 7) % 16);
        for (int y = r.y0 + 1; y < r.y1 - 1; ++y)
            for (int x = r.x0 + 1; x < r.x1 - 1; ++x) {
                // Converts each sample from sheet pixels to the shape's -1..1 range. Width and
                // height are scaled separately, so a shape stretches to fill its cell.
                float cov = Coverage(
                    [&](float px, float py) {
                        return shapes[i]((px - x0) / w * 2.0f - 1.0f, (py - y0) / h * 2.0f - 1.0f);
                    },
                    x, y);
                if (cov <= 0.0f) continue;
                // Light from above: the top of each icon a little brighter.
                float shade = 0.75f + 0.25f * (1.0f - (float(y) - y0) / h);
                // Rounds to the nearest level. A fully covered pixel gives 15 at the top and 11
                // near the bottom. Level 0 isn't written, so the background stays index 0 whatever
                // the hue.
                int level = int(std::lrintf(cov * shade * 15.0f));
                if (level > 0) (*indices)[size_t(y) * 256 + x] = uint8_t(hue * 16 + level);
            }
    }
}

// The landscape is painted on the first call and kept, so the five slots cut from it share the
// work and their edges join.
const Picture& PanoramaStrip() {
    static const Picture strip = Panorama();
    return strip;
}

}  // namespace

// Corners are x0, y0, x1, y1; the drawing loops stop before x1 and y1. The static list keeps the
// returned reference valid.
const std::vector<Rect>& CaptionRects() {
    // In sheet order: metaballs I, metaballs II, then the three intro strips.
    static const std::vector<Rect> r = {{1, 1, 411, 79},
                                        {1, 81, 575, 139},
                                        {1, 141, 413, 195},
                                        {1, 197, 413, 251},
                                        {1, 253, 499, 307}};
    return r;
}

// One cell per credit, in the order of the text list in Credits and not in the order of their
// place on the sheet.
const std::vector<Rect>& CreditRects() {
    static const std::vector<Rect> r = {{0, 0, 186, 70},     {200, 144, 436, 218},
                                        {200, 66, 368, 143}, {0, 70, 192, 139},
                                        {200, 0, 407, 65},   {0, 140, 185, 211}};
    return r;
}

// Eleven cells, one for each entry of the word list in Greets.
const std::vector<Rect>& GreetRects() {
    static const std::vector<Rect> r = {
        {0, 0, 270, 46},      {0, 47, 163, 86},   {0, 87, 64, 122},   {0, 123, 126, 169},
        {0, 170, 138, 212},   {271, 0, 349, 46},  {164, 47, 271, 80}, {139, 170, 269, 210},
        {127, 123, 222, 169}, {272, 47, 363, 86}, {0, 213, 397, 253}};
    return r;
}

const std::vector<Rect>& IconRects() {
    // The table holds x, width, y, height and is converted once, on the first call. The row 33,
    // 43, 0, 48 becomes the corners (33, 0) and (76, 48).
    static const std::vector<Rect> r = [] {
        const int t[17][4] = {{0, 32, 0, 48},    {33, 43, 0, 48},   {76, 23, 0, 48},
                              {99, 59, 0, 48},   {159, 49, 0, 48},  {0, 45, 49, 41},
                              {45, 38, 49, 41},  {85, 16, 49, 41},  {102, 39, 49, 41},
                              {141, 42, 49, 41}, {0, 52, 91, 50},   {52, 24, 91, 50},
                              {76, 40, 91, 50},  {117, 45, 91, 50}, {162, 41, 91, 50},
                              {0, 47, 146, 47},  {50, 30, 146, 47}};
        std::vector<Rect> v;
        for (const auto& e : t) v.push_back({e[0], e[2], e[0] + e[1], e[2] + e[3]});
        return v;
    }();
    return r;
}

// Maps a slot of the pack to its picture and reduces it to 8 bits per channel. An unknown slot
// ends in an exception, not an empty image.
Image8 MakePictureImage(int slot) {
    switch (slot) {
    case 0: return Quantise(IntroTitle());
    case 1: return Quantise(Logo());
    case 2: return Quantise(SmokeGreen());
    case 3:
    case 4:
    case 5:
    case 6:
    // Slots 3 to 7 are neighbouring 512-pixel columns of the same strip; slot 5 starts at column
    // 1024.
    case 7: return Quantise(Crop(PanoramaStrip(), (slot - 3) * 512, 512));
    case 8: return Quantise(Grid());
    case 9: {
        // The palette colour of every index, opaque.
        std::vector<uint8_t> idx, pal;
        IconSheet(&idx, &pal);
        Image8 img;
        img.w = img.h = 256;
        // Fills everything with 255, which settles the alpha; the loop then overwrites only the
        // three colour bytes.
        img.rgba.assign(idx.size() * 4, 255);
        for (size_t i = 0; i < idx.size(); ++i)
            for (size_t c = 0; c < 3; ++c) img.rgba[i * 4 + c] = pal[size_t(idx[i]) * 3 + c];
        return img;
    }
    case 10: return Quantise(MetaBackground());
    case 11: return Quantise(YellowSphere());
    case 12: return Quantise(ChromeSphere());
    case 13: return Quantise(Tarrow());
    case 14: return Quantise(Captions());
    case 15: return Quantise(Cartoon());
    case 16: return Quantise(MetalPanel());
    case 17: return Quantise(Sand());
    case 18: return Quantise(DiamondPlate());
    case 19: return Quantise(RedSky());
    case 20: return Quantise(Doors());
    case 21: return Quantise(Concrete());
    case 22: return Quantise(TechWall());
    case 23: return Quantise(StarSprite());
    case 24: return Quantise(StillAurora());
    case 25: return Quantise(Marble());
    case 26: return Quantise(Credits());
    case 27: return Quantise(StillTall());
    case 28: return Quantise(Greets());
    case 29: return Quantise(GlowSprite());
    case 30: return Quantise(StillSunset());
    case 31: return Quantise(Loading());
    case 32: return Quantise(Bar(true));
    case 33: return Quantise(Bar(false));
    default: throw std::runtime_error("no picture for slot " + std::to_string(slot));
    }
}

Bytes MakePictureFile(int slot) {
    // A slot outside the table is given the Jpeg kind merely to avoid reading past the entries. It
    // then goes on to MakePictureImage, which throws for it.
    const FileKind kind =
        slot >= 0 && slot < kPictureCount ? PackEntries()[size_t(slot)].kind : FileKind::Jpeg;
    // This branch doesn't look at the slot: any entry of kind Gif receives the icon sheet, the
    // picture MakePictureImage builds for slot 9.
    if (kind == FileKind::Gif) {
        // Written from the palette itself, not from the colours.
        std::vector<uint8_t> idx, pal;
        IconSheet(&idx, &pal);
        return EncodeGif(256, 256, idx, pal);
    }
    const Image8 img = MakePictureImage(slot);
    switch (kind) {
    case FileKind::Png: return EncodePng(img, false);
    case FileKind::Tga: return EncodeTga(img);
    // JPEG has no alpha channel, so a picture that relies on its transparency, such as the logo,
    // the credits or the greets, needs one of the other kinds in the pack table.
    default: return EncodeJpeg(img, 92);
    }
}

}  // namespace forge
