// Chunk geometry: the shared 33 x 33 vertex buffer, the near buffer of four vertices a cell with
// the texture blend's coordinates, sample normals, and the error bytes of the boxes.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Space.h"

#include <cmath>

// Turns a terrain's height samples into the data one chunk is drawn and split by. Normals come
// from height differences between neighbouring samples and feed both vertex builders: the shared
// one refills the update manager's staging array, the near one replaces its near block with four
// separate vertices a cell. Both remember the chunk they were built for, and they read heights one
// sample past the chunk's last cell. Separately, the error pass measures how far the ground strays
// from two flat triangles over each split box and stores one byte a box.
void TrnCalcSampleNormal(const Terrain* terrain, unsigned x, unsigned y, Vec3* normal)
{
    const TrnMap& map = terrain->map;
    const float h = TrnMapHeight(&map, x, y);
    // At a map edge the missing neighbour takes the sample's own height, which halves the slope
    // there because the divisor stays the same.
    const float left = x ? TrnMapHeight(&map, x - 1, y) : h;
    const float right = x < terrain->dims.x ? TrnMapHeight(&map, x + 1, y) : h;
    const float up = y ? TrnMapHeight(&map, x, y - 1) : h;
    // Rows run towards smaller world y, hence up - down below. The result is the slope normal
    // scaled by -2: it is not unit length and its z is negative.
    const float down = y < terrain->dims.y ? TrnMapHeight(&map, x, y + 1) : h;
    *normal = {(right - left) / TRN_XY_DIST, (up - down) / TRN_XY_DIST, -2.0f};
}

void TrnBuildSharedVertices(Terrain* terrain, Coord2u coord)
{
    TrnUpdateMgr& u = terrain->update;
    // Only the coordinate is compared, so changed heights show up here only once stagingCoord no
    // longer names this chunk.
    if (u.stagingCoord.x == coord.x && u.stagingCoord.y == coord.y)
        return;
    const TrnTables& t = TrnGetTables();
    const unsigned x0 = coord.x * TRN_CHUNK_SIZE, y0 = coord.y * TRN_CHUNK_SIZE;
    const float wx = terrain->mapRect.x0 + (float)coord.x * TRN_CHUNK_WORLD;
    const float wy = terrain->mapRect.y1 - (float)coord.y * TRN_CHUNK_WORLD;
    for (unsigned r = 0; r < TRN_CHUNK_VERTEX_SIDE; ++r)
    {
        MapGridRowCursor<float> cursor;
        cursor.Begin(&terrain->map.heights, x0, y0 + r, x0 + TRN_CHUNK_VERTEX_SIDE, y0 + r + 1);
        for (unsigned c = 0; c < TRN_CHUNK_VERTEX_SIDE; ++c, cursor.Next())
        {
            // vertexOrder maps the row-major sample number to its slot in the buffer, so the loops
            // can follow the height grid while the buffer keeps its own order.
            TrnSharedVertex& v = u.staging[t.vertexOrder[r * TRN_CHUNK_VERTEX_SIDE + c]];
            v.x = wx + TRN_XY_DIST * (float)c;
            v.y = wy - TRN_XY_DIST * (float)r;
            v.z = *cursor.cell;
            Vec3 n;
            TrnCalcSampleNormal(terrain, x0 + c, y0 + r, &n);
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
            v.u = t.texCoord[c];
            v.v = t.texCoord[r];
        }
    }
    u.stagingCoord = coord;
}

void TrnBuildNearVertices(Terrain* terrain, Coord2u coord)
{
    TrnUpdateMgr& u = terrain->update;
    // The block is replaced on each call, so pointers into the previous one end here.
    FREE(u.nearBlock);
    u.nearBlock = (TrnNearVertex*)ALLOC(TRN_NEAR_VERTICES * sizeof(TrnNearVertex));
    u.nearCoord = coord;
    const uint8_t* corners = TrnTexMgrCorners(terrain, coord);
    TrnTexMgrSeed(terrain, coord);
    const unsigned x0 = coord.x * TRN_CHUNK_SIZE, y0 = coord.y * TRN_CHUNK_SIZE;
    // Up to four cells share a sample, so its normal is worked out once here and looked up below.
    Vec3* normals = (Vec3*)SpaceAlloc(TRN_VERTICES * sizeof(Vec3), 0);
    for (unsigned r = 0; r < TRN_CHUNK_VERTEX_SIDE; ++r)
        for (unsigned c = 0; c < TRN_CHUNK_VERTEX_SIDE; ++c)
            TrnCalcSampleNormal(terrain, x0 + c, y0 + r, &normals[r * TRN_CHUNK_VERTEX_SIDE + c]);
    const float wx = terrain->mapRect.x0 + (float)coord.x * TRN_CHUNK_WORLD;
    const float wy = terrain->mapRect.y1 - (float)coord.y * TRN_CHUNK_WORLD;
    const TrnMap& map = terrain->map;
    TrnNearVertex* v = u.nearBlock;
    for (unsigned r = 0; r < TRN_CHUNK_SIZE; ++r)
        for (unsigned c = 0; c < TRN_CHUNK_SIZE; ++c, v += 4)
        {
            const unsigned sx[4] = {c, c + 1, c, c + 1}, sy[4] = {r, r, r + 1, r + 1};
            uint8_t tileIds[4];
            for (unsigned k = 0; k < 4; ++k)
            {
                TrnNearVertex& vk = v[k];
                vk.x = wx + TRN_XY_DIST * (float)sx[k];
                vk.y = wy - TRN_XY_DIST * (float)sy[k];
                vk.z = TrnMapHeight(&map, x0 + sx[k], y0 + sy[k]);
                const Vec3& n = normals[sy[k] * TRN_CHUNK_VERTEX_SIDE + sx[k]];
                vk.nx = n.x, vk.ny = n.y, vk.nz = n.z;
                // 0.03125 is 1 / 32, so cu and cv run from 0 to 1 across the chunk.
                vk.cu = (float)sx[k] * 0.03125f;
                vk.cv = (float)sy[k] * 0.03125f;
                tileIds[k] = map.tiles.Cell(x0 + sx[k], y0 + sy[k]);
            }
            TrnBlendNearCell(terrain, tileIds, corners[r * TRN_CHUNK_SIZE + c], TrnMapCellBits(&map, x0 + c, y0 + r), v);
        }
    SpaceFree(normals);
}

namespace
{

// Corners are local to the box (w is its world width), and the diagonal runs from top right to
// bottom left.
unsigned IBoxError(const Terrain* terrain, unsigned x, unsigned y, unsigned s, float w)
{
    const TrnMap& map = terrain->map;
    const Vec3 a = {0, 0, TrnMapHeight(&map, x, y)};
    const Vec3 b = {w, 0, TrnMapHeight(&map, x + s, y)};
    const Vec3 c = {0, -w, TrnMapHeight(&map, x, y + s)};
    const Vec3 d = {w, -w, TrnMapHeight(&map, x + s, y + s)};
    Plane p0, p1;
    MathPlaneFromPoints(&p0, a, b, c);
    MathPlaneFromPoints(&p1, c, b, d);
    float sum = 0;
    for (unsigned i = 0; i <= s; ++i)
    {
        MapGridRowCursor<float> cursor;
        cursor.Begin(&map.heights, x, y + i, x + s + 1, y + i + 1);
        for (unsigned j = 0; j <= s; ++j, cursor.Next())
        {
            // Samples with i + j = s lie on the diagonal, which belongs to both planes, so either
            // would do.
            const Plane& p = i + j <= s ? p0 : p1;
            const float e = p.nx * (TRN_XY_DIST * (float)j) + p.ny * (-TRN_XY_DIST * (float)i) + p.nz * *cursor.cell + p.d;
            sum += e * e;
        }
    }
    float root = sum;
    MathSqrt(&root);
    float samples = (float)((s + 1) * (s + 1));
    // The root of the summed squares is divided by the sample count. With s = 2 and only the
    // centre off its plane by 9, that is 4 x 9 / 9 = 4.
    const unsigned error = MathRoundU(4 * root * MathReciprocal(&samples));
    return error < 255 ? error : 255;
}

} // namespace

void TrnChunkCalcErrors(Terrain* terrain, TrnChunk* chunk)
{
    const TrnTables& t = TrnGetTables();
    const unsigned x0 = chunk->coord.x * TRN_CHUNK_SIZE, y0 = chunk->coord.y * TRN_CHUNK_SIZE;
    for (unsigned b = 0; b < TRN_SPLIT_BOXES; ++b)
    {
        // Corner and size come from the shared tables in cells, so the box numbering must stay
        // that of the tables.
        const unsigned s = t.boxSize[b];
        chunk->errorField[b] = (uint8_t)IBoxError(terrain, x0 + t.boxCorner[b].x, y0 + t.boxCorner[b].y, s,
                                                  (float)s * TRN_XY_DIST);
    }
}
