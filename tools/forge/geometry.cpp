// The pack's meshes and tracks. Winding: a triangle is front-facing when its
// corners run counter-clockwise seen from the side its normal points to
// (right-handed (b - a) x (c - a)); the demo's camera matrices mirror, so
// under clockwise culling exactly those triangles are drawn.

#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "noise.h"

namespace forge {

namespace {

constexpr float kPi = 3.14159265f;

Vec3 Add(Vec3 a, Vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Scale(Vec3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float Dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 Normalise(Vec3 a) {
    float l = std::sqrt(Dot(a, a));
    return l > 0.0f ? Scale(a, 1.0f / l) : Vec3{0, 1, 0};
}

uint32_t Argb(float r, float g, float b) {
    auto c = [](float v) { return uint32_t(std::lrintf(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Builds an indexed triangle list, turning each triangle to face `hint`.
struct Builder {
    Mesh m;
    uint16_t Vertex(const MeshVertex& v) {
        if (m.vertices.size() >= 65536) throw std::runtime_error("mesh too large");
        m.vertices.push_back(v);
        return uint16_t(m.vertices.size() - 1);
    }
    void Tri(uint16_t a, uint16_t b, uint16_t c, Vec3 hint) {
        Vec3 n =
            Cross(Sub(m.vertices[b].p, m.vertices[a].p), Sub(m.vertices[c].p, m.vertices[a].p));
        if (Dot(n, hint) < 0.0f) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    // One triangle-list range over every index written so far from `from`.
    void ListRange(size_t from) {
        m.ranges.push_back(
            {kTriangleList, uint32_t(from), uint32_t((m.indices.size() - from) / 3)});
    }
    // Area-weighted vertex normals from the faces.
    void SmoothNormals() {
        for (auto& v : m.vertices) v.n = {0, 0, 0};
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            auto& a = m.vertices[m.indices[i]];
            auto& b = m.vertices[m.indices[i + 1]];
            auto& c = m.vertices[m.indices[i + 2]];
            Vec3 n = Cross(Sub(b.p, a.p), Sub(c.p, a.p));
            a.n = Add(a.n, n);
            b.n = Add(b.n, n);
            c.n = Add(c.n, n);
        }
        for (auto& v : m.vertices) v.n = Normalise(v.n);
    }
};

// ---------------------------------------------------------------------------
// Star and torus for the cartoon scene. The camera looks along +y with +z up,
// so both lie in the x-z plane, facing the camera at rest.

Mesh Star() {
    Builder b;
    const int kPoints = 5, kSub = 6, kRings = 7;
    const float outer = 46.0f, inner = 19.0f, thick = 17.0f;
    std::vector<Vec3> rim;
    for (int i = 0; i < kPoints * 2; ++i) {
        float a0 = kPi / 2.0f + float(i) * kPi / float(kPoints);
        float a1 = kPi / 2.0f + float(i + 1) * kPi / float(kPoints);
        float r0 = (i & 1) ? inner : outer, r1 = (i & 1) ? outer : inner;
        Vec3 p0{r0 * std::cos(a0), 0, r0 * std::sin(a0)},
            p1{r1 * std::cos(a1), 0, r1 * std::sin(a1)};
        for (int s = 0; s < kSub; ++s)
            rim.push_back(Add(p0, Scale(Sub(p1, p0), float(s) / float(kSub))));
    }
    const int n = int(rim.size());
    auto colour = [](float radial) {
        return Argb(1.0f, 0.93f - 0.25f * radial, 0.45f - 0.35f * radial);
    };
    // Rings from the front centre (side -y, facing the camera) to the rim and
    // on to the back centre.
    std::vector<std::vector<uint16_t>> rings;
    auto ringAt = [&](float f, float side) {
        std::vector<uint16_t> r;
        float height = thick * std::pow(std::max(0.0f, 1.0f - f * f), 0.7f);
        for (int i = 0; i < n; ++i) {
            MeshVertex v;
            v.p = Scale(rim[size_t(i)], f);
            v.p[1] = side * height;
            v.diffuse = colour(f);
            r.push_back(b.Vertex(v));
        }
        return r;
    };
    MeshVertex front, back;
    front.p = {0, -thick, 0};
    back.p = {0, thick, 0};
    front.diffuse = back.diffuse = colour(0.0f);
    uint16_t cf = b.Vertex(front), cb = b.Vertex(back);
    for (int k = 1; k <= kRings; ++k) rings.push_back(ringAt(float(k) / float(kRings), -1.0f));
    for (int k = kRings - 1; k >= 1; --k) rings.push_back(ringAt(float(k) / float(kRings), 1.0f));
    // Outward hint per triangle: away from the centre plane and out radially.
    auto hint = [&](uint16_t a, uint16_t c) {
        Vec3 mid = Scale(Add(b.m.vertices[a].p, b.m.vertices[c].p), 0.5f);
        return Vec3{mid[0] * 0.05f, mid[1], mid[2] * 0.05f};
    };
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        b.Tri(cf, rings.front()[size_t(i)], rings.front()[size_t(j)], {0, -1, 0});
        b.Tri(cb, rings.back()[size_t(i)], rings.back()[size_t(j)], {0, 1, 0});
    }
    for (size_t k = 0; k + 1 < rings.size(); ++k)
        for (int i = 0; i < n; ++i) {
            int j = (i + 1) % n;
            uint16_t a = rings[k][size_t(i)], c = rings[k][size_t(j)];
            uint16_t d = rings[k + 1][size_t(i)], e = rings[k + 1][size_t(j)];
            Vec3 h = hint(a, e);
            // Rim ring: the outward direction is radial.
            if (std::fabs(h[1]) < 1e-3f) h = Vec3{b.m.vertices[a].p[0], 0, b.m.vertices[a].p[2]};
            b.Tri(a, d, e, h);
            b.Tri(a, e, c, h);
        }
    b.ListRange(0);
    b.SmoothNormals();
    return b.m;
}

Mesh Torus() {
    Builder b;
    const int kMajor = 40, kMinor = 18;
    const float major = 34.0f, minor = 13.0f;
    for (int i = 0; i < kMajor; ++i)
        for (int j = 0; j < kMinor; ++j) {
            float a = 2.0f * kPi * float(i) / float(kMajor),
                  c = 2.0f * kPi * float(j) / float(kMinor);
            Vec3 centre{major * std::cos(a), 0, major * std::sin(a)};
            Vec3 n{std::cos(c) * std::cos(a), std::sin(c), std::cos(c) * std::sin(a)};
            MeshVertex v;
            v.p = Add(centre, Scale(n, minor));
            v.n = n;
            float h = float(i) / float(kMajor) * 6.0f;
            v.diffuse = Argb(0.55f + 0.45f * std::cos(h * kPi / 3.0f),
                             0.55f + 0.45f * std::cos((h - 2.0f) * kPi / 3.0f),
                             0.55f + 0.45f * std::cos((h - 4.0f) * kPi / 3.0f));
            b.Vertex(v);
        }
    auto at = [&](int i, int j) {
        return uint16_t(((i + kMajor) % kMajor) * kMinor + (j + kMinor) % kMinor);
    };
    for (int i = 0; i < kMajor; ++i)
        for (int j = 0; j < kMinor; ++j) {
            uint16_t a = at(i, j), c = at(i + 1, j), d = at(i, j + 1), e = at(i + 1, j + 1);
            Vec3 h = b.m.vertices[a].n;
            b.Tri(a, c, e, h);
            b.Tri(a, e, d, h);
        }
    b.ListRange(0);
    return b.m;  // analytic normals kept
}

// The outline: the same shape pushed out along its normals, wound the other
// way, so only its far side is drawn, as a rim round the shaded object.
Mesh Outline(const Mesh& shaded, float push) {
    Mesh m = shaded;
    for (auto& v : m.vertices) {
        v.p = Add(v.p, Scale(v.n, push));
        v.n = Scale(v.n, -1.0f);
        v.diffuse = 0xFF000000u;
    }
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
        std::swap(m.indices[i + 1], m.indices[i + 2]);
    return m;
}

// ---------------------------------------------------------------------------
// The fusion set: a corridor (along -z, y up) opening into a pillared hall.

constexpr int kSlotMetal01 = 16, kSlotSand = 17, kSlotMetal02 = 18, kSlotRedSky = 19,
              kSlotDoors = 20, kSlotConcrete = 21;

struct Light {
    Vec3 p;
    Vec3 colour;
    float range;
};

const std::vector<Light>& SetLights() {
    static const std::vector<Light> lights = [] {
        std::vector<Light> l;
        for (int i = 0; i < 6; ++i)
            l.push_back(
                {{0.0f, 150.0f, -100.0f - 200.0f * float(i)}, {1.0f, 0.86f, 0.66f}, 190.0f});
        l.push_back({{0.0f, 130.0f, -1900.0f}, {0.45f, 0.75f, 1.0f}, 650.0f});
        l.push_back({{-350.0f, 380.0f, -1500.0f}, {1.0f, 0.55f, 0.35f}, 520.0f});
        l.push_back({{350.0f, 380.0f, -2300.0f}, {1.0f, 0.55f, 0.35f}, 520.0f});
        return l;
    }();
    return lights;
}

// Bakes diffuse and specular colours at a world position and normal.
void Bake(MeshVertex& v, Vec3 wp, Vec3 wn) {
    Vec3 d{0.16f, 0.16f, 0.2f};  // ambient
    Vec3 s{0, 0, 0};
    for (const Light& l : SetLights()) {
        Vec3 to = Sub(l.p, wp);
        float dist = std::sqrt(Dot(to, to));
        float lambert = std::max(0.0f, Dot(wn, Scale(to, 1.0f / std::max(dist, 1e-3f))));
        float att = 1.0f / (1.0f + (dist / l.range) * (dist / l.range));
        d = Add(d, Scale(l.colour, lambert * att * 0.9f));
        float glow = std::exp(-(dist * dist) / (l.range * l.range * 0.35f));
        s = Add(s, Scale(l.colour, glow * lambert * 0.22f));
    }
    // Kept below 213 so the loader's 1.2 brightening does not clip much.
    auto cap = [](float x) { return std::min(x, 0.82f); };
    v.diffuse = Argb(cap(d[0]), cap(d[1]), cap(d[2]));
    v.specular = Argb(cap(s[0]), cap(s[1]), cap(s[2]));
}

// A rectangle origin + s*eu + t*ev, tessellated nu x nv, facing `facing`,
// texture planar: u along eu per `tile` units, v along ev.
void Panel(Builder& b, Vec3 origin, Vec3 eu, Vec3 ev, int nu, int nv, Vec3 facing, float tileU,
           float tileV, const Matrix& world) {
    size_t from = b.m.indices.size();
    size_t base = b.m.vertices.size();
    float lu = std::sqrt(Dot(eu, eu)), lv = std::sqrt(Dot(ev, ev));
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            float s = float(i) / float(nu), t = float(j) / float(nv);
            MeshVertex v;
            v.p = Add(origin, Add(Scale(eu, s), Scale(ev, t)));
            v.n = Normalise(facing);
            v.u = s * lu / tileU;
            v.v = t * lv / tileV;
            Bake(v, TransformPoint(v.p, world), v.n);
            b.Vertex(v);
        }
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            uint16_t a = uint16_t(base + size_t(j) * (nu + 1) + i);
            uint16_t c = uint16_t(a + 1), d = uint16_t(a + nu + 1), e = uint16_t(d + 1);
            b.Tri(a, c, e, facing);
            b.Tri(a, e, d, facing);
        }
    (void)from;
}

Mesh Object(int slot, const Matrix& world) {
    Mesh m;
    m.slot = slot;
    m.world = world;
    return m;
}

Matrix Translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
Matrix RotationY(float a, Vec3 t) {
    float c = std::cos(a), s = std::sin(a);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, t[0], t[1], t[2], 1};
}

// Walls as triangle lists, from a builder of panels.
Mesh Finish(Builder& b, int slot, const Matrix& world) {
    b.m.slot = slot;
    b.m.world = world;
    b.ListRange(0);
    return b.m;
}

// A pillar: one triangle strip round its side, in local coordinates with
// its foot at the origin.
Mesh Pillar(Vec3 at) {
    Mesh m = Object(kSlotMetal01, Translation(at[0], at[1], at[2]));
    const int seg = 20;
    const float r = 30.0f, h = 420.0f;
    for (int i = 0; i <= seg; ++i) {
        float a = 2.0f * kPi * float(i % seg) / float(seg);
        Vec3 n{std::cos(a), 0, std::sin(a)};
        for (int k = 0; k < 2; ++k) {
            MeshVertex v;
            // Strip order: for each angle first the foot, then the top; the
            // first triangle (foot i, top i, foot i+1) faces outward.
            v.p = {r * n[0], k == 0 ? 0.0f : h, r * n[2]};
            v.n = n;
            v.u = float(i) / float(seg) * 3.0f;
            v.v = (k == 0 ? 0.0f : h) / 128.0f;
            Bake(v, Add(v.p, at), v.n);
            m.vertices.push_back(v);
            m.indices.push_back(uint16_t(m.indices.size()));
        }
    }
    m.ranges.push_back({kTriangleStrip, 0, uint32_t(m.indices.size() - 2)});
    // A collar at the foot, as a second strip.
    size_t base = m.indices.size();
    for (int i = 0; i <= seg; ++i) {
        float a = 2.0f * kPi * float(i % seg) / float(seg);
        Vec3 n{std::cos(a), 0, std::sin(a)};
        for (int k = 0; k < 2; ++k) {
            MeshVertex v;
            float rr = k == 0 ? r + 12.0f : r + 2.0f, y = k == 0 ? 0.0f : 22.0f;
            v.p = {rr * n[0], y, rr * n[2]};
            v.n = Normalise({n[0], 0.5f, n[2]});
            v.u = float(i) / float(seg) * 3.0f;
            v.v = y / 64.0f;
            Bake(v, Add(v.p, at), v.n);
            m.vertices.push_back(v);
            m.indices.push_back(uint16_t(m.indices.size()));
        }
    }
    m.ranges.push_back({kTriangleStrip, uint32_t(base), uint32_t(m.indices.size() - base - 2)});
    return m;
}

// The beacon in the middle of the hall: an untextured crystal lit from
// inside, coloured by its vertices alone.
Mesh Beacon() {
    Builder b;
    Matrix world = RotationY(0.5f, {0.0f, 130.0f, -1900.0f});
    const Vec3 tips[6] = {{0, 70, 0},  {0, -70, 0}, {38, 0, 0},
                          {-38, 0, 0}, {0, 0, 38},  {0, 0, -38}};
    const int faces[8][3] = {{0, 2, 4}, {0, 4, 3}, {0, 3, 5}, {0, 5, 2},
                             {1, 4, 2}, {1, 3, 4}, {1, 5, 3}, {1, 2, 5}};
    for (const auto& f : faces) {
        Vec3 n = Normalise(Cross(Sub(tips[f[1]], tips[f[0]]), Sub(tips[f[2]], tips[f[0]])));
        Vec3 centre = Scale(Add(Add(tips[f[0]], tips[f[1]]), tips[f[2]]), 1.0f / 3.0f);
        if (Dot(n, centre) < 0.0f) n = Scale(n, -1.0f);
        uint16_t idx[3];
        for (int k = 0; k < 3; ++k) {
            MeshVertex v;
            v.p = tips[f[k]];
            v.n = n;
            float up = (v.p[1] + 70.0f) / 140.0f;
            v.diffuse = Argb(0.35f + 0.4f * up, 0.6f + 0.2f * up, 0.8f);
            v.specular = Argb(0.1f, 0.25f * up, 0.35f * up);
            idx[k] = b.Vertex(v);
        }
        b.Tri(idx[0], idx[1], idx[2], centre);
    }
    return Finish(b, -1, world);
}

// Ceiling lamps of the corridor: flat glowing boxes, untextured.
Mesh Lamps() {
    Builder b;
    for (const Light& l : SetLights()) {
        if (l.p[2] < -1150.0f) continue;
        float y = 157.0f, z = l.p[2];
        MeshVertex v;
        v.diffuse = Argb(0.8f, 0.74f, 0.6f);
        v.specular = Argb(0.3f, 0.26f, 0.18f);
        uint16_t q[4];
        const float xs[4] = {-30, 30, -30, 30}, zs[4] = {-12, -12, 12, 12};
        for (int k = 0; k < 4; ++k) {
            v.p = {xs[k], y, z + zs[k]};
            v.n = {0, -1, 0};
            q[k] = b.Vertex(v);
        }
        b.Tri(q[0], q[1], q[3], {0, -1, 0});
        b.Tri(q[0], q[3], q[2], {0, -1, 0});
    }
    return Finish(b, -1, Translation(0, 0, 0));
}

std::vector<Mesh> Fusion() {
    const Matrix id = Translation(0, 0, 0);
    std::vector<Mesh> out;
    const float cw = 100.0f, ch = 160.0f, cl = 1200.0f;  // corridor half width, height, length
    const float hw = 500.0f, hh = 420.0f, h0 = -1200.0f, h1 = -2600.0f;  // hall
    {                                                                    // corridor floor
        Builder b;
        Panel(b, {-cw, 0, 0}, {2 * cw, 0, 0}, {0, 0, -cl}, 4, 24, {0, 1, 0}, 128, 128, id);
        out.push_back(Finish(b, kSlotConcrete, id));
    }
    {  // corridor ceiling
        Builder b;
        Panel(b, {-cw, ch, 0}, {2 * cw, 0, 0}, {0, 0, -cl}, 4, 24, {0, -1, 0}, 100, 100, id);
        out.push_back(Finish(b, kSlotMetal02, id));
    }
    {  // corridor walls and the wall behind the start
        Builder b;
        Panel(b, {-cw, 0, 0}, {0, 0, -cl}, {0, ch, 0}, 24, 4, {1, 0, 0}, 160, 160, id);
        Panel(b, {cw, 0, 0}, {0, 0, -cl}, {0, ch, 0}, 24, 4, {-1, 0, 0}, 160, 160, id);
        Panel(b, {-cw, 0, 0}, {2 * cw, 0, 0}, {0, ch, 0}, 4, 4, {0, 0, -1}, 160, 160, id);
        out.push_back(Finish(b, kSlotMetal01, id));
    }
    {  // doors along the corridor, a little in front of the walls
        Builder b;
        for (int i = 0; i < 4; ++i) {
            float z = -180.0f - 280.0f * float(i);
            Panel(b, {-cw + 1.0f, 0, z}, {0, 0, -90}, {0, 130, 0}, 1, 2, {1, 0, 0}, 90, 130, id);
            Panel(b, {cw - 1.0f, 0, z - 140.0f}, {0, 0, -90}, {0, 130, 0}, 1, 2, {-1, 0, 0}, 90,
                  130, id);
        }
        out.push_back(Finish(b, kSlotDoors, id));
    }
    // The hall is built around its own centre and placed by its matrix.
    const Matrix hall = Translation(0, 0, (h0 + h1) * 0.5f);
    const float hz = (h0 - h1) * 0.5f;
    {  // hall floor
        Builder b;
        Panel(b, {-hw, 0, hz}, {2 * hw, 0, 0}, {0, 0, -2 * hz}, 10, 14, {0, 1, 0}, 96, 96, hall);
        out.push_back(Finish(b, kSlotSand, hall));
    }
    {  // hall ceiling: an open red sky
        Builder b;
        Panel(b, {-hw, hh, hz}, {2 * hw, 0, 0}, {0, 0, -2 * hz}, 10, 14, {0, -1, 0}, 700, 700,
              hall);
        out.push_back(Finish(b, kSlotRedSky, hall));
    }
    {  // hall walls, the front one round the corridor's mouth
        Builder b;
        Panel(b, {-hw, 0, hz}, {0, 0, -2 * hz}, {0, hh, 0}, 14, 6, {1, 0, 0}, 200, 200, hall);
        Panel(b, {hw, 0, hz}, {0, 0, -2 * hz}, {0, hh, 0}, 14, 6, {-1, 0, 0}, 200, 200, hall);
        Panel(b, {-hw, 0, -hz}, {2 * hw, 0, 0}, {0, hh, 0}, 10, 6, {0, 0, 1}, 200, 200, hall);
        Panel(b, {-hw, 0, hz}, {hw - cw, 0, 0}, {0, hh, 0}, 4, 6, {0, 0, -1}, 200, 200, hall);
        Panel(b, {cw, 0, hz}, {hw - cw, 0, 0}, {0, hh, 0}, 4, 6, {0, 0, -1}, 200, 200, hall);
        Panel(b, {-cw, ch, hz}, {2 * cw, 0, 0}, {0, hh - ch, 0}, 2, 4, {0, 0, -1}, 200, 200, hall);
        out.push_back(Finish(b, kSlotConcrete, hall));
    }
    for (float x : {-250.0f, 250.0f})
        for (float z : {-1500.0f, -1900.0f, -2300.0f}) out.push_back(Pillar({x, 0.0f, z}));
    out.push_back(Beacon());
    out.push_back(Lamps());
    return out;
}

// ---------------------------------------------------------------------------
// The three boxes of the greets scene, centred on their own origins.

std::vector<Mesh> Cubes() {
    std::vector<Mesh> out;
    for (float size : {64.0f, 50.0f, 78.0f}) {
        Builder b;
        float h = size * 0.5f;
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f}) {
                Vec3 n{0, 0, 0};
                n[size_t(axis)] = sign;
                Vec3 u{0, 0, 0}, v{0, 0, 0};
                u[size_t((axis + 1) % 3)] = size;
                v[size_t((axis + 2) % 3)] = size;
                Vec3 o = Scale(n, h);
                o = Sub(o, Scale(Add(u, v), 0.5f));
                uint16_t q[4];
                for (int k = 0; k < 4; ++k) {
                    MeshVertex vx;
                    vx.p = Add(o, Add(Scale(u, float(k & 1)), Scale(v, float(k >> 1))));
                    vx.n = n;
                    q[k] = b.Vertex(vx);
                }
                b.Tri(q[0], q[1], q[3], n);
                b.Tri(q[0], q[3], q[2], n);
            }
        b.ListRange(0);
        out.push_back(b.m);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Tracks

// A unit quaternion (x, y, z, w) whose object matrix has the rows right, up
// and back (the camera looks along -back).
std::array<float, 4> QuatFromRows(Vec3 r0, Vec3 r1, Vec3 r2) {
    float m[3][3] = {{r0[0], r0[1], r0[2]}, {r1[0], r1[1], r1[2]}, {r2[0], r2[1], r2[2]}};
    float tr = m[0][0] + m[1][1] + m[2][2];
    float x, y, z, w;
    if (tr > 0.0f) {
        float s = std::sqrt(tr + 1.0f) * 2.0f;
        w = 0.25f * s;
        x = (m[1][2] - m[2][1]) / s;
        y = (m[2][0] - m[0][2]) / s;
        z = (m[0][1] - m[1][0]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        x = 0.25f * s;
        w = (m[1][2] - m[2][1]) / s;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[2][0] + m[0][2]) / s;
    } else if (m[1][1] > m[2][2]) {
        float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        y = 0.25f * s;
        w = (m[2][0] - m[0][2]) / s;
        x = (m[0][1] + m[1][0]) / s;
        z = (m[1][2] + m[2][1]) / s;
    } else {
        float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        z = 0.25f * s;
        w = (m[0][1] - m[1][0]) / s;
        x = (m[2][0] + m[0][2]) / s;
        y = (m[1][2] + m[2][1]) / s;
    }
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    return {x / l, y / l, z / l, w / l};
}

Key LookKey(Vec3 eye, Vec3 target, Vec3 up) {
    Vec3 back = Normalise(Sub(eye, target));
    Vec3 right = Normalise(Cross(up, back));
    Vec3 upv = Cross(back, right);
    return {eye, QuatFromRows(right, upv, back)};
}

// Catmull-Rom through points spaced evenly over [0, 1].
Vec3 Spline(const std::vector<Vec3>& pts, float t) {
    float f = std::clamp(t, 0.0f, 1.0f) * float(pts.size() - 1);
    int i = std::min(int(f), int(pts.size()) - 2);
    float u = f - float(i);
    auto at = [&](int k) { return pts[size_t(std::clamp(k, 0, int(pts.size()) - 1))]; };
    Vec3 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    Vec3 out;
    for (int c = 0; c < 3; ++c) {
        float a = p1[c], b = 0.5f * (p2[c] - p0[c]), d = 0.5f * (p3[c] - p1[c]);
        float e = p2[c];
        out[size_t(c)] = a + b * u + (3.0f * (e - a) - 2.0f * b - d) * u * u +
                         (2.0f * (a - e) + b + d) * u * u * u;
    }
    return out;
}

// Keeps neighbouring quaternions on the same side, so keys interpolate the
// short way round.
void MakeContinuous(std::vector<Key>& keys) {
    for (size_t i = 1; i < keys.size(); ++i) {
        const auto& a = keys[i - 1].q;
        auto& b = keys[i].q;
        if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0.0f)
            for (float& c : b) c = -c;
    }
}

// Seconds of key i: 30 keys a second for the fly-through, the whole track
// over 16 s for the greets.
float FlyTime(int i) { return float(i) / 30.0f; }
float GreetsTime(int i) { return float(i) * 16.0f / float(kTrackKeys - 1); }

std::vector<Key> Camera1() {
    // Down the corridor and out into the hall (used for its first 25 s).
    const std::vector<Vec3> eye = {{0, 80, -40},      {22, 74, -300},    {-24, 92, -560},
                                   {18, 70, -820},    {-6, 96, -1080},   {0, 150, -1380},
                                   {120, 220, -1620}, {180, 240, -1800}, {150, 220, -2000}};
    const std::vector<Vec3> look = {{0, 80, -400},    {-10, 70, -700}, {20, 95, -900},
                                    {-10, 80, -1200}, {0, 110, -1500}, {0, 130, -1900},
                                    {0, 130, -1900},  {0, 130, -1900}, {0, 130, -1900}};
    std::vector<Key> k;
    for (int i = 0; i < kTrackKeys; ++i) {
        float t = FlyTime(i) / 40.0f;
        k.push_back(LookKey(Spline(eye, t), Spline(look, t), {0, 1, 0}));
    }
    return k;
}

std::vector<Key> Camera2() {
    // A wide sweep round the beacon between the two rows of pillars
    // (used from 25 s to 31 s).
    std::vector<Key> k;
    for (int i = 0; i < kTrackKeys; ++i) {
        float t = std::clamp(FlyTime(i), 24.0f, 32.0f) - 25.0f;
        float a = -2.2f + 0.32f * t;
        Vec3 eye{360.0f * std::sin(a), 250.0f - 22.0f * t, -1900.0f + 360.0f * std::cos(a)};
        Vec3 target{40.0f * std::sin(a + 1.2f), 140.0f, -1900.0f};
        k.push_back(LookKey(eye, target, {0, 1, 0}));
    }
    return k;
}

std::vector<Key> Camera3() {
    // Low along the hall between beacon and pillars, rising towards the
    // corridor's mouth (used from 31 s to 40 s).
    const std::vector<Vec3> eye = {{-120, 60, -2480},  {-130, 55, -2200}, {-110, 70, -1900},
                                   {-120, 110, -1620}, {-60, 180, -1420}, {0, 220, -1320}};
    std::vector<Key> k;
    for (int i = 0; i < kTrackKeys; ++i) {
        float t = (std::clamp(FlyTime(i), 30.0f, 40.0f) - 30.0f) / 10.0f;
        Vec3 e = Spline(eye, t);
        // Looking along the path: its direction over a short stretch round t.
        Vec3 dir =
            Sub(Spline(eye, std::min(1.0f, t + 0.05f)), Spline(eye, std::max(0.0f, t - 0.05f)));
        Vec3 target = Add(e, Add(Scale(Normalise(dir), 200.0f), {25.0f, -20.0f, 0.0f}));
        k.push_back(LookKey(e, target, {0, 1, 0}));
    }
    return k;
}

std::vector<Key> Camera4() {
    // A slow turn round the three boxes.
    std::vector<Key> k;
    for (int i = 0; i < kTrackKeys; ++i) {
        float t = GreetsTime(i);
        float a = 0.35f + 0.055f * t;
        Vec3 eye{290.0f * std::sin(a), 35.0f + 20.0f * std::sin(t * 0.3f), 290.0f * std::cos(a)};
        k.push_back(LookKey(eye, {0, 0, 0}, {0, 1, 0}));
    }
    return k;
}

std::vector<Key> BoxTrack(int box) {
    std::vector<Key> k;
    const float phase = 2.0944f * float(box);
    const Vec3 axis = Normalise(Vec3{0.3f + 0.4f * float(box), 1.0f - 0.3f * float(box), 0.5f});
    for (int i = 0; i < kTrackKeys; ++i) {
        float t = GreetsTime(i);
        float a = phase + 0.45f * t;
        Vec3 p{70.0f * std::cos(a), 14.0f * std::sin(1.1f * t + phase), 70.0f * std::sin(a)};
        float spin = (0.9f + 0.25f * float(box)) * t + phase;
        float s = std::sin(spin * 0.5f);
        k.push_back({p, {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(spin * 0.5f)}});
    }
    return k;
}

}  // namespace

std::vector<Mesh> BuildMeshes(const std::string& which) {
    if (which == "star") return {Star()};
    if (which == "torus") return {Torus()};
    if (which == "star-outline") return {Outline(Star(), 2.6f)};
    if (which == "torus-outline") return {Outline(Torus(), 2.2f)};
    if (which == "fusion") return Fusion();
    if (which == "cubes") return Cubes();
    throw std::runtime_error("no mesh " + which);
}

std::vector<Key> BuildTrack(DataFile file) {
    std::vector<Key> k;
    switch (file) {
    case kFileCamera1: k = Camera1(); break;
    case kFileCamera2: k = Camera2(); break;
    case kFileCamera3: k = Camera3(); break;
    case kFileCamera4: k = Camera4(); break;
    case kFileBox1:
    case kFileBox2:
    case kFileBox3: k = BoxTrack(file - kFileBox1); break;
    default: throw std::runtime_error(std::string("no track ") + DataFileName(file));
    }
    MakeContinuous(k);
    return k;
}

std::vector<std::array<uint32_t, 3>> ExpandTriangles(const Mesh& m) {
    std::vector<std::array<uint32_t, 3>> t;
    for (const DrawRange& r : m.ranges) {
        for (uint32_t i = 0; i < r.count; ++i) {
            uint32_t s = r.start;
            if (r.type == kTriangleList)
                t.push_back({s + 3 * i, s + 3 * i + 1, s + 3 * i + 2});
            else if (i % 2 == 0)
                t.push_back({s + i, s + i + 1, s + i + 2});
            else
                t.push_back({s + i + 1, s + i, s + i + 2});
        }
    }
    return t;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[size_t(i * 4 + k)] * b[size_t(k * 4 + j)];
            r[size_t(i * 4 + j)] = s;
        }
    return r;
}

Vec3 TransformPoint(const Vec3& p, const Matrix& m) {
    return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
            p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

Matrix ObjectMatrix(const Key& k) {
    float x = k.q[0], y = k.q[1], z = k.q[2], w = k.q[3];
    float n = x * x + y * y + z * z + w * w;
    float s = n > 0.0f ? 2.0f / n : 0.0f;
    float xs = x * s, ys = y * s, zs = z * s;
    float wx = w * xs, wy = w * ys, wz = w * zs, xx = x * xs, xy = x * ys, xz = x * zs;
    float yy = y * ys, yz = y * zs, zz = z * zs;
    return {1 - (yy + zz), xy + wz, xz - wy,       0, xy - wz, 1 - (xx + zz), yz + wx, 0,
            xz + wy,       yz - wx, 1 - (xx + yy), 0, k.p[0],  k.p[1],        k.p[2],  1};
}

Matrix CameraMatrix(const Key& k) {
    Matrix o = ObjectMatrix(k);
    Matrix v{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[size_t(i * 4 + j)] = o[size_t(j * 4 + i)];
    for (int j = 0; j < 3; ++j)
        v[size_t(12 + j)] =
            -(k.p[0] * v[size_t(j)] + k.p[1] * v[size_t(4 + j)] + k.p[2] * v[size_t(8 + j)]);
    for (int i = 0; i < 4; ++i) v[size_t(i * 4 + 2)] = -v[size_t(i * 4 + 2)];
    v[15] = 1.0f;
    return v;
}

}  // namespace forge
