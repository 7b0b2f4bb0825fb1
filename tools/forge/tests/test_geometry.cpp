// Windings, outlines and camera paths of the generated meshes and tracks,
// checked by rendering them the way the scenes do (clockwise culling under
// the scenes' mirrored view matrices) with the preview rasteriser.

#include <algorithm>
#include <cmath>
#include <map>

#include "forge_test_support.h"
#include "preview.h"

using namespace forge;

namespace {

// Signed volume (positive when faces wind outward) and whether every edge
// is shared by exactly two triangles running it in opposite directions.
void Orientation(const Mesh& m, double* volume, bool* consistent) {
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    double v = 0.0;
    // Positions are compared by value: a closed surface may repeat vertices.
    std::map<std::array<float, 3>, uint32_t> ids;
    auto id = [&](uint32_t pos) {
        auto p = m.vertices[m.indices[pos]].p;
        auto it = ids.emplace(p, uint32_t(ids.size())).first;
        return it->second;
    };
    for (const auto& t : ExpandTriangles(m)) {
        const Vec3& a = m.vertices[m.indices[t[0]]].p;
        const Vec3& b = m.vertices[m.indices[t[1]]].p;
        const Vec3& c = m.vertices[m.indices[t[2]]].p;
        v += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
              double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
              double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
             6.0;
        uint32_t i[3] = {id(t[0]), id(t[1]), id(t[2])};
        for (int k = 0; k < 3; ++k) edges[{i[k], i[(k + 1) % 3]}]++;
    }
    *consistent = true;
    for (const auto& [e, n] : edges)
        if (n != 1 || edges.count({e.second, e.first}) == 0 || edges.at({e.second, e.first}) != 1)
            *consistent = false;
    *volume = v;
}

TEST(ForgeMeshes, ClosedMeshesWindOutwardAndOutlinesInward) {
    struct Case {
        const char* mesh;
        bool outward;
    };
    for (Case c : {Case{"star", true}, Case{"torus", true}, Case{"star-outline", false},
                   Case{"torus-outline", false}}) {
        double volume;
        bool consistent;
        Orientation(BuildMeshes(c.mesh)[0], &volume, &consistent);
        EXPECT_TRUE(consistent) << c.mesh;
        EXPECT_EQ(volume > 0.0, c.outward) << c.mesh << " volume " << volume;
    }
    for (const Mesh& box : BuildMeshes("cubes")) {
        double volume;
        bool consistent;
        Orientation(box, &volume, &consistent);
        EXPECT_TRUE(consistent);
        EXPECT_GT(volume, 0.0);
    }
}

TEST(ForgeMeshes, StarAndTorusAreAbout80To100UnitsAcross) {
    for (const char* name : {"star", "torus"}) {
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        const Mesh mesh = BuildMeshes(name)[0];
        for (const MeshVertex& v : mesh.vertices)
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], v.p[size_t(i)]);
                hi[i] = std::max(hi[i], v.p[size_t(i)]);
            }
        float across = std::max(hi[0] - lo[0], hi[2] - lo[2]);
        EXPECT_GE(across, 80.0f) << name;
        EXPECT_LE(across, 100.0f) << name;
    }
}

Matrix SceneWorld(float t) {
    float a = 1.7f * (std::sin(0.22f * t) + 1.0f), b = 1.9f * std::sin(0.52f * t),
          c = 2.1f * std::sin(0.42f * t);
    float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
          cc = std::cos(c);
    return {cc * cb,
            sc * cb,
            -sb,
            0,
            cc * sb * sa - sc * ca,
            sc * sb * sa + cc * ca,
            cb * sa,
            0,
            cc * sb * ca + sc * sa,
            sc * sb * ca - cc * sa,
            cb * ca,
            0,
            0,
            100.0f * std::cos(t),
            0,
            1};
}

// Renders the shaded mesh white and the outline black, as the scene does:
// the object stays visible and a black rim surrounds it.
TEST(ForgeMeshes, OutlineFormsARimAndLeavesTheObjectVisible) {
    for (const char* pair : {"star", "torus"}) {
        Mesh shaded = BuildMeshes(pair)[0];
        Mesh outline = BuildMeshes(std::string(pair) + "-outline")[0];
        for (float t : {70.0f, 72.5f, 75.0f, 84.0f, 87.5f, 91.0f}) {
            SCOPED_TRACE(std::string(pair) + " at " + std::to_string(t));
            Matrix world = SceneWorld(t);
            Shade white = [](const MeshVertex&, const Vec3&) { return Rgb{1, 1, 1}; };
            Shade black = [](const MeshVertex&, const Vec3&) { return Rgb{0, 0, 0}; };
            Target alone(640, 360), both(640, 360);
            DrawMesh(alone, shaded, world, StarTorusView(), StarTorusProjection(), Cull::Clockwise,
                     white);
            DrawMesh(both, shaded, world, StarTorusView(), StarTorusProjection(), Cull::Clockwise,
                     white);
            DrawMesh(both, outline, world, StarTorusView(), StarTorusProjection(), Cull::Clockwise,
                     black);
            int object = 0, kept = 0, rim = 0, edge = 0, edgeWithRim = 0;
            auto covered = [&](const Target& tg, int x, int y) {
                return x >= 0 && y >= 0 && x < 640 && y < 360 &&
                       tg.coverage[size_t(y) * 640 + x] > 0;
            };
            for (int y = 0; y < 360; ++y)
                for (int x = 0; x < 640; ++x) {
                    size_t i = size_t(y) * 640 + x;
                    bool in = alone.coverage[i] > 0;
                    // Fully in view: nothing touches the frame's border.
                    if (in) {
                        ASSERT_TRUE(x > 0 && y > 0 && x < 639 && y < 359);
                        ++object;
                        kept += both.colour[i].r > 0.5f;
                        bool boundary = !covered(alone, x - 1, y) || !covered(alone, x + 1, y) ||
                                        !covered(alone, x, y - 1) || !covered(alone, x, y + 1);
                        if (boundary) {
                            ++edge;
                            bool near = false;
                            for (int dy = -2; dy <= 2; ++dy)
                                for (int dx = -2; dx <= 2; ++dx)
                                    near = near || (covered(both, x + dx, y + dy) &&
                                                    !covered(alone, x + dx, y + dy));
                            edgeWithRim += near;
                        }
                    } else if (both.coverage[i] > 0) {
                        ++rim;
                    }
                }
            ASSERT_GT(object, 2000);
            // Thin edges seen edge-on let a little of the rim's far side
            // show over them; the object itself stays visible.
            EXPECT_GT(float(kept), 0.9f * float(object)) << "outline covers the object";
            EXPECT_GT(rim, edge / 2) << "no rim";
            EXPECT_GT(float(edgeWithRim), 0.95f * float(edge)) << "rim has gaps";
        }
    }
}

Key KeyAt(const std::vector<Key>& track, float f) {
    int k = std::min(int(f), int(track.size()) - 2);
    float m = f - float(k);
    Key out;
    for (int i = 0; i < 3; ++i)
        out.p[size_t(i)] = track[size_t(k)].p[size_t(i)] +
                           (track[size_t(k) + 1].p[size_t(i)] - track[size_t(k)].p[size_t(i)]) * m;
    for (int i = 0; i < 4; ++i)
        out.q[size_t(i)] = track[size_t(k)].q[size_t(i)] +
                           (track[size_t(k) + 1].q[size_t(i)] - track[size_t(k)].q[size_t(i)]) * m;
    return out;
}

// Along the part of each camera path the fly-through uses, the set closes
// round the camera: with correct windings every pixel is drawn, and the
// camera keeps clear of walls, pillars and the beacon.
TEST(ForgeTracks, FlyThroughCamerasSeeTheSetAllRound) {
    std::vector<Mesh> set = BuildMeshes("fusion");
    struct Window {
        DataFile track;
        float from, to;
        bool wide;
    };
    for (Window w :
         {Window{kFileCamera1, 0.0f, 25.0f, false}, Window{kFileCamera2, 25.0f, 31.0f, true},
          Window{kFileCamera3, 31.0f, 40.0f, true}}) {
        std::vector<Key> track = BuildTrack(w.track);
        for (float s = w.from; s < w.to; s += 0.75f) {
            SCOPED_TRACE(std::string(DataFileName(w.track)) + " at " + std::to_string(99.0f + s) +
                         " s");
            Key k = KeyAt(track, s * 30.0f);
            const Vec3& p = k.p;
            bool corridor =
                p[2] > -1200.0f && std::fabs(p[0]) < 90.0f && p[1] > 10.0f && p[1] < 150.0f;
            bool hall = p[2] < -1210.0f && p[2] > -2590.0f && std::fabs(p[0]) < 490.0f &&
                        p[1] > 10.0f && p[1] < 410.0f;
            ASSERT_TRUE(corridor || hall) << p[0] << " " << p[1] << " " << p[2];
            for (float px : {-250.0f, 250.0f})
                for (float pz : {-1500.0f, -1900.0f, -2300.0f})
                    ASSERT_GT(std::hypot(p[0] - px, p[2] - pz), 60.0f) << "camera in a pillar";
            ASSERT_GT(std::hypot(std::hypot(p[0], p[2] + 1900.0f), p[1] - 130.0f), 90.0f)
                << "camera in the beacon";
            Target t(160, 90);
            Matrix view = CameraMatrix(k);
            Shade any = [](const MeshVertex&, const Vec3&) { return Rgb{1, 1, 1}; };
            for (const Mesh& m : set)
                DrawMesh(t, m, m.world, view, FusionProjection(w.wide), Cull::Clockwise, any);
            int holes = int(std::count(t.coverage.begin(), t.coverage.end(), 0));
            ASSERT_EQ(holes, 0);
        }
    }
}

// The greets camera keeps all three tumbling boxes wholly in view.
TEST(ForgeTracks, GreetsBoxesStayInView) {
    std::vector<Mesh> boxes = BuildMeshes("cubes");
    std::vector<Key> camera = BuildTrack(kFileCamera4);
    std::vector<std::vector<Key>> tracks;
    for (DataFile f : {kFileBox1, kFileBox2, kFileBox3}) tracks.push_back(BuildTrack(f));
    Matrix proj = GreetsProjection();
    for (int key = 0; key < kTrackKeys; key += 25) {
        Matrix vp = Multiply(CameraMatrix(camera[size_t(key)]), proj);
        for (size_t b = 0; b < 3; ++b) {
            Matrix world = ObjectMatrix(tracks[b][size_t(key)]);
            Matrix wvp = Multiply(world, vp);
            for (const MeshVertex& v : boxes[b].vertices) {
                float x = v.p[0] * wvp[0] + v.p[1] * wvp[4] + v.p[2] * wvp[8] + wvp[12];
                float y = v.p[0] * wvp[1] + v.p[1] * wvp[5] + v.p[2] * wvp[9] + wvp[13];
                float w = v.p[0] * wvp[3] + v.p[1] * wvp[7] + v.p[2] * wvp[11] + wvp[15];
                ASSERT_GT(w, 20.0f) << "box " << b << " key " << key;
                ASSERT_LT(std::fabs(x / w), 0.95f) << "box " << b << " key " << key;
                ASSERT_LT(std::fabs(y / w), 0.95f) << "box " << b << " key " << key;
            }
            // Clockwise culling leaves the box's near faces drawn.
            Target t(320, 180);
            Shade any = [](const MeshVertex&, const Vec3&) { return Rgb{1, 1, 1}; };
            DrawMesh(t, boxes[b], world, CameraMatrix(camera[size_t(key)]), proj, Cull::Clockwise,
                     any);
            Target reversed(320, 180);
            DrawMesh(reversed, boxes[b], world, CameraMatrix(camera[size_t(key)]), proj,
                     Cull::CounterClockwise, any);
            int front = int(
                std::count_if(t.coverage.begin(), t.coverage.end(), [](int c) { return c > 0; }));
            int back = int(std::count_if(reversed.coverage.begin(), reversed.coverage.end(),
                                         [](int c) { return c > 0; }));
            ASSERT_GT(front, 100);
            ASSERT_NEAR(front, back, front / 50 + 4) << "silhouette from front and back faces";
            // Front faces are nearer than back faces.
            float nearFront = *std::min_element(t.depth.begin(), t.depth.end());
            float nearBack = *std::min_element(reversed.depth.begin(), reversed.depth.end());
            ASSERT_LT(nearFront, nearBack);
        }
    }
}

}  // namespace
