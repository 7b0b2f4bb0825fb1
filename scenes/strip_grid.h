// A grid of vertices drawn as triangle strips, one strip between each pair
// of neighbouring rows: the vertices in a dynamic system-memory vertex
// buffer, the strips' indices in an index buffer written once. The smoke
// warp, the tunnel and both layers of the credits keep a grid like this and
// rewrite it one row at a time, drawing each strip as soon as both of its
// rows are written.
#pragma once

#include <cstdint>

#include "device/device.h"

struct StripGrid {
    VertexBuffer* vertices = nullptr;
    IndexBuffer* strips = nullptr;
    int columns = 0;          // vertices in a row
    int rows = 0;             // rows of the grid: rows - 1 strips
    int bufferVertices = 0;   // room in the vertex buffer, at least columns x rows
    uint32_t vertexSize = 0;  // bytes per vertex
    bool operator==(const StripGrid&) const = default;
};

// Makes both buffers: room for `bufferVertices` vertices (the tunnel keeps
// patch quads after its grid) and the indices of the rows - 1 strips, strip
// s pairing vertex j of row s with vertex j of row s + 1. Ends the program
// through FatalError with "Could not create the <what> vertex buffer" (or
// index buffer, or "Could not fill the <what> index buffer") on failure.
StripGrid CreateStripGrid(int columns, int rows, uint32_t vertexSize, uint32_t fvf,
                          int bufferVertices, const char* what);
// Releases both buffers; safe on a grid never made or already released.
void ReleaseStripGrid(StripGrid* grid);

// For a grid of screen vertices (x, y, z, rhw first in every vertex) over
// the letterbox: vertex j of row i at x = j * 640 / (columns - 1) and
// y = i * 360 / (rows - 1) + 60, z and rhw 1, for the first `placedRows`
// rows (rows past the grid only lend their z and rhw to patch quads).
// Ends the program through FatalError naming `what` when the buffer cannot
// be locked.
void PlaceScreenGrid(const StripGrid& grid, int placedRows, const char* what);

// Binds the grid's vertices as stream 0 and its indices.
void UseStripGrid(const StripGrid& grid);
// Locks row `row` for rewriting (no-overwrite): its first vertex, or null
// when the lock fails (the row then keeps what it held).
void* LockGridRow(const StripGrid& grid, int row);
void UnlockGridRow(const StripGrid& grid);
// Draws the strip between rows `row - 1` and `row` (row >= 1).
void DrawGridStrip(const StripGrid& grid, int row);
