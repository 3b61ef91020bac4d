// Tile textures: the expanded tile file (its image, the sheet of blend pieces, the average colour
// and a trailer), its one-time conversion, the solid substitute, and the tile atlas of the near
// chunks.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"

namespace
{

constexpr unsigned TILE_FULL = 256;   // HTILE_TEXEL_CX / CY
constexpr unsigned TILE_SHEET = 128;  // LTILE_TEXEL_CX / CY
// At the fourth level a 32-texel piece is down to 4 texels, exactly one DXT3 block. The sheet
// stops there because one level further neighbouring pieces would have to share a block.
constexpr unsigned TILE_SHEET_LEVELS = 4;
constexpr unsigned TILE_PIECE = 32;
// The sixth level still gives a tile 256 >> 5 = 8 texels a side, so tiles lie next to each other
// in the atlas on whole blocks at each of its levels.
constexpr unsigned ATLAS_LEVELS = 6;
constexpr uint32_t TILE_TRAILER_MAGIC = 0x41545458;
// The trailer closes the file with three little-endian words: the byte count of the leading image,
// a zero and the magic. IConvert writes them and IReadExpanded checks them.
constexpr unsigned TILE_TRAILER_BYTES = 12;
constexpr unsigned TILE_CONTAINER_TYPE = 7;
constexpr uint32_t TILE_CHUNK_SHEET = 1;
constexpr uint32_t TILE_CHUNK_COLOR = 2;
constexpr unsigned DXT3_BLOCK = 16;

// The blocks of a DXT3 level, row by row.
inline uint8_t* IBlock(void* level, unsigned side, unsigned bx, unsigned by)
{
    // The side must be a multiple of 4. With side 64, block (3, 2) starts at (2 * 16 + 3) * 16 =
    // 560 bytes.
    return (uint8_t*)level + ((size_t)by * (side / 4) + bx) * DXT3_BLOCK;
}

// A DXT3 block turned by 180 degrees: texel t becomes texel 15 - t, alpha and colour indices alike.
void ITurnBlock(const uint8_t* in, uint8_t* out)
{
    // Bytes 0 to 7 hold 4 alpha bits per texel, bytes 8 to 11 the two end colours, bytes 12 to 15
    // a 2-bit index per texel. Reversing the texel order turns rows and columns together, as 15 -
    // (4 * row + col) equals 4 * (3 - row) + (3 - col). The end colours have no position and are
    // copied as they are.
    const uint64_t alpha = LeLoad64(in);
    const uint32_t indices = LeLoad32(in + 12);
    uint64_t a = 0;
    uint32_t i = 0;
    for (unsigned t = 0; t < 16; ++t)
    {
        a |= (alpha >> (4 * t) & 15) << (4 * (15 - t));
        i |= (indices >> (2 * t) & 3) << (2 * (15 - t));
    }
    LeStore64(out, a);
    MemCopy(out + 8, in + 8, 4);
    LeStore32(out + 12, i);
}

// The sheet pieces: which quadrant of the 64 x 64 level (turned or not) is copied, and which is
// laid over it by its alpha. Quadrants q(x, y) are numbered x + 2 y.
constexpr int8_t Q00 = 0, Q10 = 1, Q01 = 2, Q11 = 3, NONE = -1;

// Fills every block of a DXT3 level chain with one block.
void IFillBlocks(void** bits, Coord2u dims, unsigned levels, const uint8_t* block)
{
    for (unsigned l = 0; l < levels; ++l)
    {
        // Levels of 2 and 1 texels still occupy one whole block, hence the lower bound of 1.
        const unsigned w = std::max(1u, (dims.x >> l) / 4), h = std::max(1u, (dims.y >> l) / 4);
        for (unsigned i = 0; i < w * h; ++i)
            MemCopy((uint8_t*)bits[l] + (size_t)i * DXT3_BLOCK, block, DXT3_BLOCK);
    }
}

// Builds a block of a single colour: all indices are 0, so every texel selects color0 and color1
// never shows. alpha4 must be 0 to 15; it is put in both halves of the byte, so 15 fills the alpha
// part with 0xFF.
void ISolidBlock(uint8_t* block, uint16_t color0, uint16_t color1, unsigned alpha4)
{
    MemSet(block, (int)(alpha4 | alpha4 << 4), 8);
    LeStore16(block + 8, color0);
    LeStore16(block + 10, color1);
    LeStore32(block + 12, 0);
}

// The tile's average colour: the last level's block, the colour its first texel selects, packed.
uint16_t IAverageColor(void* const* full)
{
    const uint8_t* block = (const uint8_t*)full[GrImageCalcLevelCount({TILE_FULL, TILE_FULL}) - 1];
    const unsigned c0 = LeLoad16(block + 8), c1 = LeLoad16(block + 10);
    const unsigned index = LeLoad32(block + 12) & 3;
    // Widens a 5 or 6 bit channel to 8 bits by repeating its top bits at the bottom, so the full
    // range is reached: 31 gives 255, and 16 gives 128 | 4 = 132.
    auto expand = [](unsigned c, unsigned shift, unsigned bits)
    {
        const unsigned v = c >> shift & ((1u << bits) - 1);
        return bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4);
    };
    unsigned out[3];
    const unsigned shifts[3] = {11, 5, 0}, widths[3] = {5, 6, 5};
    for (unsigned k = 0; k < 3; ++k)
    {
        const unsigned a = expand(c0, shifts[k], widths[k]), b = expand(c1, shifts[k], widths[k]);
        // DXT3 colour blocks have four colours whatever the order of c0 and c1, so the end colours
        // are not compared as they would be for DXT1.
        const unsigned palette[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        out[k] = palette[index];
    }
    // Rounds back to 5:6:5 as the inverse of expand. For 5 bits, 132 gives (132 - 4 + 4) / 8 = 16
    // and 255 gives (255 - 7 + 4) / 8 = 31.
    const unsigned r = (out[0] - out[0] / 32 + 4) / 8, g = (out[1] - out[1] / 64 + 2) / 4, b = (out[2] - out[2] / 32 + 4) / 8;
    return (uint16_t)((r > 31 ? 31 : r) << 11 | (g > 63 ? 63 : g) << 5 | (b > 31 ? 31 : b));
}

// The sheet of 16 pieces from a full image's 64 x 64 level and its turned copy.
void** IBuildSheet(void* const* full)
{
    const unsigned fullLevels = GrImageCalcLevelCount({TILE_FULL, TILE_FULL});
    // The 64 x 64 level and below, as an image of their own, and its turned copy.
    void* const* plain = full + 2;
    const unsigned plainLevels = fullLevels - 2;
    void** turned = GrImageAlloc(GR_FORMAT_DXT3, {64, 64}, plainLevels, nullptr);
    // Each 32 x 32 quadrant is turned in its own place, not the image as a whole, so quadrant
    // numbers mean the same in both copies. In quadrant 1, block (8, 0) goes to (15, 7), and
    // ITurnBlock turns the texels inside it.
    for (unsigned q = 0; q < 4; ++q)
    {
        const unsigned qx = (q & 1) * 8, qy = (q >> 1) * 8;
        for (unsigned by = 0; by < 8; ++by)
            for (unsigned bx = 0; bx < 8; ++bx)
                ITurnBlock(IBlock(plain[0], 64, qx + bx, qy + by), IBlock(turned[0], 64, qx + 7 - bx, qy + 7 - by));
    }
    // Only the top level was turned block by block. The smaller ones are derived from it and are
    // needed below for the sheet's lower levels.
    GrImageGenerateMips(turned, nullptr, GR_FORMAT_DXT3, {64, 64}, 1, plainLevels, 0.0f);
    void** sheet = GrImageAlloc(GR_FORMAT_DXT3, {TILE_SHEET, TILE_SHEET}, TILE_SHEET_LEVELS, nullptr);
    for (unsigned piece = 0; piece < 16; ++piece)
    {
        // The piece number is its place on the sheet, row by row. Piece 1 comes from quadrant 3 of
        // the turned copy: at level 0 it reads from (32, 32) and lands at (32, 0).
        const TrnPieceSource& src = g_trnPieces[piece];
        const unsigned px = piece % 4, py = piece / 4;
        for (unsigned level = 0; level < TILE_SHEET_LEVELS; ++level)
        {
            const unsigned side = TILE_PIECE >> level; // texels of a piece at this level
            const unsigned sheetSide = TILE_SHEET >> level, plainSide = 64 >> level;
            void* const* first = src.firstTurned ? turned : plain;
            const unsigned fx = (unsigned)(src.first & 1) * side, fy = (unsigned)(src.first >> 1) * side;
            // Source and target both start on block borders, as side is 32, 16, 8 or 4, so whole
            // blocks are moved without being encoded again.
            for (unsigned by = 0; by < side / 4; ++by)
                for (unsigned bx = 0; bx < side / 4; ++bx)
                    MemCopy(IBlock(sheet[level], sheetSide, px * side / 4 + bx, py * side / 4 + by),
                            IBlock(first[level], plainSide, fx / 4 + bx, fy / 4 + by), DXT3_BLOCK);
            if (src.over != NONE)
            {
                void* const* over = src.overTurned ? turned : plain;
                const unsigned ox = (unsigned)(src.over & 1) * side, oy = (unsigned)(src.over >> 1) * side;
                // The blend needs the first quadrant already in place, since it mixes with what
                // the sheet holds there.
                GrImageBlt(sheet + level, nullptr, GR_FORMAT_DXT3, {px * side, py * side}, {sheetSide, sheetSide},
                           over + level, nullptr, GR_FORMAT_DXT3, {ox, oy, ox + side, oy + side},
                           {plainSide, plainSide}, 1, GR_BLT_BLEND);
            }
        }
    }
    // plain is not freed: it points into the caller's image.
    GrImageFree(turned);
    return sheet;
}

// The decoded content of an expanded file. It has no destructor, so whoever holds it must either
// call IFreeParts or take over the two images, as TrnTileLoad does.
struct ITileParts
{
    void** full = nullptr;
    void** sheet = nullptr;
    uint16_t color = 0;
};

// Also works on parts that are partly filled or empty, and clears the pointers so that a second
// call does nothing.
void IFreeParts(ITileParts* parts)
{
    if (parts->full)
        GrImageFree(parts->full);
    if (parts->sheet)
        GrImageFree(parts->sheet);
    parts->full = parts->sheet = nullptr;
}

// Reads an expanded tile file: its image, the sheet and the colour; false on any mismatch.
bool IReadExpanded(unsigned bytes, const uint8_t* data, ITileParts* parts)
{
    if (bytes < TILE_TRAILER_BYTES)
        return false;
    // The file is the image of n bytes, then the container, then the trailer. The size test above
    // keeps this pointer inside the data.
    const uint8_t* trailer = data + bytes - TILE_TRAILER_BYTES;
    if (LeLoad32(trailer + 8) != TILE_TRAILER_MAGIC || LeLoad32(trailer + 4) != 0)
        return false;
    const uint32_t n = LeLoad32(trailer);
    // Without this test a too large n would wrap the subtraction below. With 1000 bytes and n =
    // 700 the container has 1000 - 12 - 700 = 288.
    if (n > bytes - TILE_TRAILER_BYTES)
        return false;
    const unsigned containerBytes = bytes - TILE_TRAILER_BYTES - n;
    if (RiffGetType(data + n, containerBytes) != TILE_CONTAINER_TYPE)
        return false;
    // The container is opened over the caller's buffer with the no-copy flag, and it is closed
    // again before this function returns, so data need not outlive the call.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, containerBytes, data + n);
    bool ok = false;
    unsigned sheetBytes = 0, colorBytes = 0;
    const void* sheetData = RiffChunkLock(riff, TILE_CHUNK_SHEET, &sheetBytes);
    const void* colorData = RiffChunkLock(riff, TILE_CHUNK_COLOR, &colorBytes);
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    if (sheetData && colorData && colorBytes == 2 &&
        GrImageLoadFromMemory(sheetBytes, sheetData, &parts->sheet, nullptr, &format, &dims, &levels))
    {
        // More levels than needed are accepted, fewer are not. A sheet that loads but fails here
        // is released at the end of the function.
        ok = format == GR_FORMAT_DXT3 && dims.x == TILE_SHEET && dims.y == TILE_SHEET && levels >= TILE_SHEET_LEVELS;
        parts->color = LeLoad16((const uint8_t*)colorData);
    }
    if (sheetData)
        RiffChunkUnlock(riff, TILE_CHUNK_SHEET);
    if (colorData)
        RiffChunkUnlock(riff, TILE_CHUNK_COLOR);
    HandleClose(riff);
    if (ok)
    {
        ok = GrImageLoadFromMemory(n, data, &parts->full, nullptr, &format, &dims, &levels) &&
             format == GR_FORMAT_DXT3 && dims.x == TILE_FULL && dims.y == TILE_FULL;
        // A short mip chain is completed from its first missing level, because TrnTileAtlasPlace
        // copies the full chain.
        if (ok && levels < GrImageCalcLevelCount(dims))
            GrImageGenerateMips(parts->full, nullptr, GR_FORMAT_DXT3, dims, levels, 0, 0.0f);
    }
    if (!ok)
        IFreeParts(parts);
    return ok;
}

// Converts a plain DXT3 256 x 256 image into the expanded file; false when it is not one.
bool IConvert(unsigned bytes, const void* data, TArray<uint8_t>* out)
{
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    if (!GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return false;
    if (format != GR_FORMAT_DXT3 || dims.x != TILE_FULL || dims.y != TILE_FULL)
    {
        GrImageFree(bits);
        return false;
    }
    const unsigned full = GrImageCalcLevelCount(dims);
    // The smaller levels are made anew from the top one, even if the source brought its own.
    // IBuildSheet and IAverageColor rely on the complete chain.
    GrImageGenerateMips(bits, nullptr, GR_FORMAT_DXT3, dims, 1, full, 0.0f);
    out->SetCount(0);
    GrImageSaveToBuffer(out, u"attx", bits, nullptr, GR_FORMAT_DXT3, dims, full);
    // Must be read before the container is appended: this is the image's size alone, and through
    // the trailer it tells the reader where the container starts.
    const uint32_t n = out->Count();
    void** sheet = IBuildSheet(bits);
    HRiff riff = RiffCreate(TILE_CONTAINER_TYPE);
    TArray<uint8_t> image(0x10000);
    GrImageSaveToBuffer(&image, u"dds", sheet, nullptr, GR_FORMAT_DXT3, {TILE_SHEET, TILE_SHEET}, TILE_SHEET_LEVELS);
    TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, TILE_CHUNK_SHEET);
    chunk->Append(image.Ptr(), image.Count());
    RiffChunkEndWrite(riff, TILE_CHUNK_SHEET);
    chunk = RiffChunkBeginWrite(riff, TILE_CHUNK_COLOR);
    LeAppend16(chunk, IAverageColor(bits));
    RiffChunkEndWrite(riff, TILE_CHUNK_COLOR);
    RiffSave(riff, out);
    HandleClose(riff);
    LeAppend32(out, n);
    LeAppend32(out, 0);
    LeAppend32(out, TILE_TRAILER_MAGIC);
    GrImageFree(sheet);
    GrImageFree(bits);
    return true;
}

} // namespace

// Sources of the 16 sheet pieces in sheet order: the base quadrant, the one blended over it or
// NONE, then whether each is taken from the turned copy. Piece 13, in column 1 of row 3, is
// quadrant 0 as it stands with the turned quadrant 3 over it.
const TrnPieceSource g_trnPieces[16] = {
    {Q00, Q00, 1, 0}, {Q11, NONE, 1, 0}, {Q10, NONE, 0, 0}, {Q00, NONE, 1, 0},
    {Q10, NONE, 1, 0}, {Q01, NONE, 0, 0}, {Q10, Q10, 1, 0}, {Q01, Q10, 0, 0},
    {Q11, NONE, 0, 0}, {Q11, Q11, 1, 0}, {Q01, NONE, 1, 0}, {Q00, Q11, 1, 0},
    {Q00, NONE, 0, 0}, {Q00, Q11, 0, 1}, {Q00, Q10, 0, 0}, {Q01, Q01, 1, 0},
};

// Gives the expanded form of a tile file in out. Data that already reads as expanded is copied
// unchanged, so converting twice does no harm; its images are decoded just for that check and
// dropped. On false, out keeps what it held.
bool TrnConvertTileTexture(unsigned bytes, const void* data, TArray<uint8_t>* out)
{
    ASSERT_TEXT(out, "out");
    if (!data || !bytes)
        return false;
    ITileParts parts;
    if (IReadExpanded(bytes, (const uint8_t*)data, &parts))
    {
        IFreeParts(&parts);
        out->SetCount(0);
        out->Append((const uint8_t*)data, bytes);
        return true;
    }
    return IConvert(bytes, data, out);
}

// Makes an opaque white tile with the same image sizes as a loaded one, so callers need not tell
// them apart. The caller owns it and releases it with TrnTileFree.
TrnTileTexture* TrnTileMakeSolid(const char16_t* name)
{
    TrnTileTexture* tile = new TrnTileTexture;
    tile->name.Append(name, StrLen(name) + 1);
    uint8_t white[DXT3_BLOCK];
    ISolidBlock(white, 0xFFFF, 0x0000, 15);
    tile->full = GrImageAlloc(GR_FORMAT_DXT3, {TILE_FULL, TILE_FULL}, 0, nullptr);
    IFillBlocks(tile->full, {TILE_FULL, TILE_FULL}, GrImageCalcLevelCount({TILE_FULL, TILE_FULL}), white);
    tile->sheet = GrImageAlloc(GR_FORMAT_DXT3, {TILE_SHEET, TILE_SHEET}, TILE_SHEET_LEVELS, nullptr);
    IFillBlocks(tile->sheet, {TILE_SHEET, TILE_SHEET}, TILE_SHEET_LEVELS, white);
    tile->averageColor = 0xFFFF;
    return tile;
}

// Loads a tile and does not report failure: a missing or unusable file gives the solid tile under
// the same name. A plain image is converted in memory and the result written back over the file,
// so the next load can skip the conversion.
TrnTileTexture* TrnTileLoad(const char16_t* name)
{
    unsigned error = 0;
    HFile file = FileOpen(name, FILE_OPEN_READ, &error);
    ITileParts parts;
    bool ok = false;
    if (file)
    {
        unsigned bytes = 0;
        const uint8_t* data = (const uint8_t*)FileLockData(file, &bytes);
        ok = data && IReadExpanded(bytes, data, &parts);
        if (!ok && data && bytes)
        {
            char16_t display[260];
            FileGetDisplayName(name, display, 260);
            LogMsgW(LOG_PERF, u"Bloating terrain texture: '%s'", display);
            TArray<uint8_t> converted(0x10000);
            if (IConvert(bytes, data, &converted))
            {
                // The converted bytes go through the same reader as a file, so both ways fill
                // parts alike.
                ok = IReadExpanded(converted.Count(), converted.Ptr(), &parts);
                // The file is unlocked and closed first because the same name is opened for
                // writing below. Clearing file keeps the cleanup further down from closing it
                // twice.
                FileUnlockData(file, data);
                data = nullptr;
                HandleClose(file);
                file = HFile();
                // Best effort: when the file cannot be written the converted data still serves.
                if (HFile out = FileOpen(name, FILE_OPEN_WRITE, &error))
                {
                    FileWrite(out, converted.Ptr(), converted.Count());
                    HandleClose(out);
                }
            }
        }
        if (file)
        {
            FileUnlockData(file, data);
            HandleClose(file);
        }
    }
    if (!ok)
    {
        char16_t display[260];
        FileGetDisplayName(name, display, 260);
        LogMsgW(LOG_ERROR, u"Terrain texture '%s' failed to load.Solid texture substituted.", display);
        return TrnTileMakeSolid(name);
    }
    TrnTileTexture* tile = new TrnTileTexture;
    tile->name.Append(name, StrLen(name) + 1);
    // The images change owner here; parts goes out of scope without freeing them.
    tile->full = parts.full;
    tile->sheet = parts.sheet;
    tile->averageColor = parts.color;
    return tile;
}

// Releases a tile from TrnTileLoad or TrnTileMakeSolid with its images. Null is accepted.
void TrnTileFree(TrnTileTexture* tile)
{
    if (!tile)
        return;
    if (tile->full)
        GrImageFree(tile->full);
    if (tile->sheet)
        GrImageFree(tile->sheet);
    delete tile;
}

// ---- Atlas --------------------------------------------------------------------------------------

void TrnTileAtlasFree(TrnTileAtlas* atlas)
{
    // Resetting to a default atlas drops the handle and the slot position together, so
    // TrnTileAtlasSetUp can call this before each new layout.
    HandleCloseSafe(atlas->texture);
    *atlas = TrnTileAtlas();
}

// Lays out a power-of-two grid with room for count tiles and the empty one, then, for an
// interactive terrain, creates the texture and fills slot 0. Tiles are added afterwards with
// TrnTileAtlasPlace.
void TrnTileAtlasSetUp(Terrain* terrain, unsigned count)
{
    TrnTileAtlas* atlas = &terrain->tex.atlas;
    TrnTileAtlasFree(atlas);
    ASSERT_TEXT(count <= TRN_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    unsigned k = 0;
    // Finds the smallest k with 2^k >= count + 1; an odd k gives x the extra factor of two. For 20
    // tiles, 21 slots need k = 5, so the grid is 8 x 4.
    while ((1u << k) < count + 1)
        ++k;
    atlas->slots = {1u << (k - k / 2), 1u << (k / 2)};
    atlas->uStep = 1.0f / (float)atlas->slots.x;
    atlas->vStep = 1.0f / (float)atlas->slots.y;
    atlas->next = {0, 0};
    // Without a texture the grid and steps are still valid, and TrnTileAtlasPlace still hands out
    // coordinates. Slot 0 is then not reserved.
    if (!terrain->tex.interactive)
        return;
    const Coord2u dims = {atlas->slots.x * TILE_FULL, atlas->slots.y * TILE_FULL};
    atlas->texture = GrTextureCreateEmpty(GR_FORMAT_DXT3, dims, ATLAS_LEVELS,
                                          GR_TEXTURE_PRELOAD | GR_TEXTURE_FORCE_MIP_LEVELS |
                                              GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_FULL_DETAIL);
    // Slot 0: the empty tile, clear and mid grey.
    TrnTileTexture empty;
    uint8_t block[DXT3_BLOCK];
    ISolidBlock(block, 0x8410, 0x8410, 0);
    empty.full = GrImageAlloc(GR_FORMAT_DXT3, {TILE_FULL, TILE_FULL}, 0, nullptr);
    IFillBlocks(empty.full, {TILE_FULL, TILE_FULL}, GrImageCalcLevelCount({TILE_FULL, TILE_FULL}), block);
    // This must be the first placement, as next is still (0, 0). The tile is a local, which works
    // because its image is copied.
    TrnTileAtlasPlace(atlas, &empty);
    GrImageFree(empty.full);
    empty.full = nullptr;
    // The centre of the slot, far from the neighbouring tiles. In an 8 x 4 grid it is (0.0625,
    // 0.125).
    atlas->emptyU = empty.atlasU + atlas->uStep / 2;
    atlas->emptyV = empty.atlasV + atlas->vStep / 2;
}

// Gives the tile the next free slot, row by row, and copies its image there if the atlas has a
// texture. The tile keeps its own image; only the coordinates in it change.
void TrnTileAtlasPlace(TrnTileAtlas* atlas, TrnTileTexture* tile)
{
    ASSERT_TEXT(atlas->next.y < atlas->slots.y, "m_advTilePos.y < m_tileDims.y");
    tile->atlasU = (float)atlas->next.x * atlas->uStep;
    tile->atlasV = (float)atlas->next.y * atlas->vStep;
    if (atlas->texture)
    {
        const unsigned levels = GrImageCalcLevelCount({TILE_FULL, TILE_FULL});
        // The temporary texture takes ownership of the images it is given, so it gets a copy and
        // tile->full stays with the tile.
        void** copy = GrImageAlloc(GR_FORMAT_DXT3, {TILE_FULL, TILE_FULL}, 0, nullptr);
        for (unsigned l = 0; l < levels; ++l)
        {
            // The 2 and 1 texel levels are stored as one block, so their size is taken as 4.
            const unsigned side = std::max(4u, TILE_FULL >> l);
            MemCopy(copy[l], tile->full[l], (size_t)(side / 4) * (side / 4) * DXT3_BLOCK);
        }
        const HGrTexture texture =
            GrTextureCreate(copy, GR_FORMAT_DXT3, {TILE_FULL, TILE_FULL}, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
        GrTextureBlt(atlas->texture, {atlas->next.x * TILE_FULL, atlas->next.y * TILE_FULL}, texture, 0);
        HandleClose(texture);
    }
    // After the last column the next row begins. Once the grid is full, next.y equals slots.y and
    // the assertion above catches a further call.
    if (++atlas->next.x == atlas->slots.x)
    {
        atlas->next.x = 0;
        ++atlas->next.y;
    }
}
