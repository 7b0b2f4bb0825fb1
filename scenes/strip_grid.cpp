/*
 * Builds a vertex grid and its strip indices, then lets a scene refill and draw it row by row.
 * Creation fixes the indices for good and placement writes positions once; after that a frame
 * binds the grid, locks, writes and unlocks a row, and from the second row on draws the strip
 * joining it to the row above. Setup failures end the program, while a failed row lock is left to
 * the caller.
 */
#include "scenes/strip_grid.h"
#include "device/screen_geometry.h"

#include <cstring>
#include <string>

#include "platform/fatal_error.h"

namespace {

// Does not return, so the code after each call can rely on the buffer or lock it tested.
[[noreturn]] void Fail(const char* verb, const char* what, const char* buffer) {
    const std::string message = std::string("Could not ") + verb + " the " + what + " " + buffer;
    FatalError(message.c_str());
}

uint32_t RowBytes(const StripGrid& grid) {
    return static_cast<uint32_t>(grid.columns) * grid.vertexSize;
}

}  // namespace

StripGrid CreateStripGrid(int columns, int rows, uint32_t vertexSize, uint32_t fvf,
                          int bufferVertices, const char* what) {
    StripGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.bufferVertices = bufferVertices;
    grid.vertexSize = vertexSize;
    const uint32_t vertexBytes = static_cast<uint32_t>(bufferVertices) * vertexSize;
    if (gDevice->CreateVertexBuffer(vertexBytes, kUsageDynamic, fvf, kPoolSystemMem,
                                    &grid.vertices) != kOk ||
        !grid.vertices) {
        grid.vertices = nullptr;
        Fail("create", what, "vertex buffer");
    }
    // Each strip uses every vertex of its two rows once: 65 columns give 130 indices, and 37 rows
    // give 36 strips, 4680 indices in all.
    const int stripIndices = 2 * columns;
    const uint32_t indexBytes = static_cast<uint32_t>((rows - 1) * stripIndices) * sizeof(uint16_t);
    if (gDevice->CreateIndexBuffer(indexBytes, kUsageWriteOnly, kFmtIndex16, kPoolManaged,
                                   &grid.strips) != kOk ||
        !grid.strips) {
        grid.strips = nullptr;
        Fail("create", what, "index buffer");
    }
    void* data = nullptr;
    if (grid.strips->Lock(0, indexBytes, &data, kLockNone) != kOk || !data)
        Fail("fill", what, "index buffer");
    // Indices are 16-bit and count from the start of the buffer, so columns x rows must not exceed
    // 65536.
    auto* index = static_cast<uint16_t*>(data);
    for (int s = 0; s < rows - 1; ++s) {
        for (int j = 0; j < columns; ++j) {
            *index++ = static_cast<uint16_t>(columns * s + j);        // upper vertex
            *index++ = static_cast<uint16_t>(columns * (s + 1) + j);  // lower vertex
        }
    }
    grid.strips->Unlock();
    return grid;
}

void ReleaseStripGrid(StripGrid* grid) {
    if (grid->vertices) grid->vertices->Release();
    if (grid->strips) grid->strips->Release();
    grid->vertices = nullptr;
    grid->strips = nullptr;
}

// Run this before writing any row, since the discard lock gives up the old contents. The caller
// keeps placedRows x columns within bufferVertices; the tunnel's 49 x 33 = 1617 fits its 1650.
void PlaceScreenGrid(const StripGrid& grid, int placedRows, const char* what) {
    void* data = nullptr;
    const uint32_t bytes = static_cast<uint32_t>(grid.bufferVertices) * grid.vertexSize;
    if (grid.vertices->Lock(0, bytes, &data, kLockDiscard) != kOk || !data)
        Fail("fill", what, "vertex buffer");
    auto* base = static_cast<uint8_t*>(data);
    // Spans count gaps, not points, so both dimensions must be at least 2. With 33 columns the
    // step is 640 / 32 = 20 pixels.
    const float columnSpan = static_cast<float>(grid.columns - 1);
    const float rowSpan = static_cast<float>(grid.rows - 1);
    for (int i = 0; i < placedRows; ++i) {
        for (int j = 0; j < grid.columns; ++j) {
            const float position[4] = {
                static_cast<float>(j) * kScreenWidth / columnSpan,
                static_cast<float>(i) * kLetterboxHeight / rowSpan + kLetterboxTop, 1.0f, 1.0f};
            // Copies just the leading 16 bytes; colour and texture coordinates are left for the
            // row writers.
            std::memcpy(base + static_cast<size_t>(grid.columns * i + j) * grid.vertexSize,
                        position, sizeof position);
        }
    }
    grid.vertices->Unlock();
}

void UseStripGrid(const StripGrid& grid) {
    gDevice->SetStreamSource(0, grid.vertices, grid.vertexSize);
    gDevice->SetIndices(grid.strips, 0);
}

void* LockGridRow(const StripGrid& grid, int row) {
    void* data = nullptr;
    if (grid.vertices->Lock(static_cast<uint32_t>(row) * RowBytes(grid), RowBytes(grid), &data,
                            kLockNoOverwrite) != kOk)
        return nullptr;
    return data;
}

void UnlockGridRow(const StripGrid& grid) { grid.vertices->Unlock(); }

// With 65 columns, row 2 draws strip 1: lowest vertex 65, 130 vertices, first index 130, 128
// triangles.
void DrawGridStrip(const StripGrid& grid, int row) {
    const uint32_t stripIndices = 2 * static_cast<uint32_t>(grid.columns);
    const uint32_t strip = static_cast<uint32_t>(row - 1);
    gDevice->DrawIndexedPrimitive(kPtTriangleStrip, static_cast<uint32_t>(grid.columns) * strip,
                                  stripIndices, stripIndices * strip, stripIndices - 2);
}
