// A small software rasteriser for previews of the meshes and tracks: the
// contact sheet shows them, and the checks use it to see that windings,
// outlines and camera paths work under the culling the scenes use.
#pragma once

#include <functional>
#include <vector>

#include "geometry.h"
#include "image.h"

namespace forge {

enum class Cull { None, Clockwise, CounterClockwise };

struct Target {
    int w = 0, h = 0;
    std::vector<Rgb> colour;
    std::vector<float> depth;
    std::vector<int> coverage;  // how many triangles wrote each pixel
    Target(int width, int height)
        : w(width),
          h(height),
          colour(size_t(width) * height),
          depth(size_t(width) * height, 1.0f),
          coverage(size_t(width) * height, 0) {}
};

// Colour of a vertex, given it and its normal in camera space.
using Shade = std::function<Rgb(const MeshVertex&, const Vec3& cameraNormal)>;

// Draws the mesh with depth test less-or-equal and depth writes, the given
// culling (clockwise on screen, y down, as the device counts it), and
// per-vertex colours interpolated across each triangle.
void DrawMesh(Target& t, const Mesh& m, const Matrix& world, const Matrix& view,
              const Matrix& projection, Cull cull, const Shade& shade);

// The projections of the three mesh scenes (left-handed, 16:9).
Matrix StarTorusView();
Matrix StarTorusProjection();
Matrix FusionProjection(bool wide);
Matrix GreetsProjection();

}  // namespace forge
