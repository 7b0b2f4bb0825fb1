// The strip grids of the smoke warp, the tunnel and the credits: strips
// that pair each row with the next, screen grids placed over the letterbox,
// rows rewritten and drawn one strip at a time, and the fatal message when
// a buffer cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/screen_quad.h"
#include "scene_fixture.h"
#include "scenes/strip_grid.h"

using namespace scene_testing;

namespace {

class StripGridTest : public SceneTest {};

struct Shape {
    int columns, rows, bufferVertices;
    uint32_t vertexSize, fvf;
};

// The screen grids the scenes make: smoke warp, tunnel (room for seam quads
// after the grid), credits background (vertices without colour).
const Shape kShapes[] = {
    {65, 37, 65 * 37, sizeof(ScreenVertex), kFvfScreen},
    {33, 25, 1650, sizeof(ScreenVertex), kFvfScreen},
    {65, 37, 65 * 37, sizeof(PlainScreenVertex), kFvfScreenTex},
};

}  // namespace

TEST_F(StripGridTest, StripsPairEachRowWithTheNextAndDrawFromTheirFirstVertex) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(testing::Message() << shape.columns << " x " << shape.rows << ", "
                                        << shape.vertexSize << "-byte vertices");
        StripGrid grid = CreateStripGrid(shape.columns, shape.rows, shape.vertexSize, shape.fvf,
                                         shape.bufferVertices, "test");
        ASSERT_NE(grid.vertices, nullptr);
        ASSERT_NE(grid.strips, nullptr);
        EXPECT_EQ(grid.vertices->Length(), shape.bufferVertices * shape.vertexSize);
        PlaceScreenGrid(grid, shape.rows, "test");
        Device().ClearLog();
        UseStripGrid(grid);
        for (int r = 1; r < shape.rows; ++r) DrawGridStrip(grid, r);
        const auto draws = Device().CallsOf(CallKind::DrawIndexedPrimitive);
        ASSERT_EQ(draws.size(), static_cast<size_t>(shape.rows - 1));
        for (int s = 0; s + 1 < shape.rows; ++s) {
            const RecordedCall& d = *draws[static_cast<size_t>(s)];
            EXPECT_EQ(d.args[0], kPtTriangleStrip);
            EXPECT_EQ(d.args[4], static_cast<uint32_t>(2 * shape.columns - 2));
            EXPECT_FALSE(d.outOfRange);
            EXPECT_EQ(d.stride, shape.vertexSize);
            ASSERT_EQ(d.indices.size(), static_cast<size_t>(2 * shape.columns));
            for (int k = 0; k < 2 * shape.columns; ++k) {
                const int row = s + k % 2, column = k / 2;
                ASSERT_EQ(d.indices[static_cast<size_t>(k)],
                          static_cast<uint32_t>(shape.columns * row + column));
                // Placed over the letterbox: 640 wide, 360 high from y 60.
                // Both layouts start with x, y, z, rhw.
                const Fields f = ScreenFields(d, static_cast<uint32_t>(k));
                ASSERT_EQ(f.x, static_cast<float>(column) * 640.0f / (shape.columns - 1));
                ASSERT_EQ(f.y, static_cast<float>(row) * 360.0f / (shape.rows - 1) + 60.0f);
                ASSERT_EQ(f.z, 1.0f);
                ASSERT_EQ(f.rhw, 1.0f);
            }
        }
        ReleaseStripGrid(&grid);
        EXPECT_EQ(Device().liveVertexBuffers, 0);
        EXPECT_EQ(Device().liveIndexBuffers, 0);
        ReleaseStripGrid(&grid);  // safe twice
    }
}

TEST_F(StripGridTest, ARowLockedForRewritingIsThatRowAndNoOther) {
    StripGrid grid = CreateStripGrid(33, 25, sizeof(ScreenVertex), kFvfScreen, 1650, "test");
    PlaceScreenGrid(grid, 25, "test");
    auto* row = static_cast<ScreenVertex*>(LockGridRow(grid, 7));
    ASSERT_NE(row, nullptr);
    for (int d = 0; d < 33; ++d) row[d].diffuse = 0xFF000000u | static_cast<uint32_t>(d);
    UnlockGridRow(grid);
    const auto* data = reinterpret_cast<const ScreenVertex*>(
        static_cast<const RecordedVertexBuffer*>(grid.vertices)->data.data());
    for (int g = 6; g <= 8; ++g)
        for (int d = 0; d < 33; ++d) {
            const ScreenVertex& v = data[33 * g + d];
            EXPECT_EQ(v.diffuse, g == 7 ? (0xFF000000u | static_cast<uint32_t>(d)) : 0u)
                << g << "," << d;
            EXPECT_EQ(v.y, static_cast<float>(g) * 15.0f + 60.0f);  // positions kept
        }
    ReleaseStripGrid(&grid);
}

TEST_F(StripGridTest, PlacedRowsPastTheGridLendZAndRhwToPatchQuads) {
    StripGrid grid = CreateStripGrid(33, 25, sizeof(ScreenVertex), kFvfScreen, 1650, "test");
    PlaceScreenGrid(grid, 49, "test");
    const auto* data = reinterpret_cast<const ScreenVertex*>(
        static_cast<const RecordedVertexBuffer*>(grid.vertices)->data.data());
    for (int n = 25 * 33; n < 49 * 33; ++n) {
        EXPECT_EQ(data[n].z, 1.0f) << n;
        EXPECT_EQ(data[n].rhw, 1.0f) << n;
    }
    EXPECT_EQ(data[49 * 33].rhw, 0.0f);  // beyond the placed rows: untouched
    ReleaseStripGrid(&grid);
}

TEST_F(StripGridTest, ABufferThatCannotBeMadeEndsTheProgramNamingTheGrid) {
    Device().failBufferCreation = true;
    EXPECT_THROW(CreateStripGrid(65, 37, sizeof(ScreenVertex), kFvfScreen, 65 * 37, "smoke grid"),
                 ProcessExit);
    ASSERT_EQ(testing_support::gFatalMessages.size(), 1u);
    EXPECT_EQ(testing_support::gFatalMessages[0], "Could not create the smoke grid vertex buffer");
}
