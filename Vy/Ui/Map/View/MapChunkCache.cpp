/*
 * Keeps a map of chunk tiles and moves each one from an open file to a textured model.
 * EnsureVisible creates tiles and stamps them with the clock, LoadStep turns a ready file into a
 * model, Tick retries the queue and runs the fades, and Expire drops tiles by their stamp. The
 * queue and fading lists hold keys into the map, so a tile must leave both before its entry is
 * erased. File, device and explored-cell access goes through a table of functions, which the
 * caller may replace.
 */
#include "Vy/Ui/Map/View/MapChunkCache.h"
#include "Vy/Ui/Map/View/MapModels.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"

#include <algorithm>

namespace {

constexpr uint32_t CHUNK_TEXTURE_FLAGS = 0x21;

void* IChunkOpen(uint32_t world, uint32_t x, uint32_t y)
{
    // The world and the chunk are checked against their limits before the tables are read with
    // them.
    if (world >= WORLDS)
        return nullptr;
    const ConstWorldData* w = ConstWorldGetData(world);
    if (x >= w->chunkCX || y >= w->chunkCY)
        return nullptr;
    const ConstArchiveName* name = ConstWorldMapGetChunkTile(world, {x, y});
    if (!name)
        return nullptr;
    char16_t path[5] = {name->chars[0], name->chars[1], name->chars[2], name->chars[3], 0};
    // The raw record leaves as an opaque pointer that the cache now owns and gives back through
    // the table's close function.
    return FileOpen(path, 1, nullptr).rec;
}

bool IChunkReady(void* file)
{
    return FileIsReady(HFile((HandleRec*)file)) != 0;
}

HGrTexture IChunkTexture(void* file)
{
    const HFile h((HandleRec*)file);
    unsigned bytes = 0;
    void* data = FileLockData(h, &bytes);
    const HGrTexture texture = data ? MapTextureFromMemory(data, bytes, CHUNK_TEXTURE_FLAGS) : HGrTexture();
    // Unlocking happens whether or not the data could be locked or decoded.
    FileUnlockData(h, data);
    return texture;
}

void IChunkClose(void* file)
{
    HandleClose(HFile((HandleRec*)file));
}

bool IChunkValidate(HGrMaterial material)
{
    return GrDeviceValidateMaterial(HGrDevice(), material);
}

MapExploredGrid IChunkExplored()
{
    const CharBitSet bits = CharCliGetMapBits();
    const CharMapDims* dims = CharCliGetMapDims();
    // Without map dimensions the grid is reported as 0 x 0.
    return {bits.words, bits.count, dims ? dims->x : 0, dims ? dims->y : 0};
}

constexpr MapChunkFiles kDefaultChunkFiles = {IChunkOpen, IChunkReady, IChunkTexture, IChunkClose, IChunkValidate,
                                              IChunkExplored};

HGrMaterial IChunkMaterial(HGrTexture tile, HGrTexture detail)
{
    const int32_t bufferOp = 7;
    const uint32_t stageCount = 2, stageArgs[2] = {9, 514}, texFlags[2] = {0x180, 0x180};
    const HGrTexture textures[2] = {tile, detail};
    // The tile image reads coordinate array 0 and the detail texture array 1, so the chunk
    // geometry has to supply both.
    const int32_t colorOps[2] = {0, 0}, alphaOps[2] = {16, 13}, arrays[2] = {0, 1}, transforms[2] = {-1, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, stageArgs, textures, colorOps, alphaOps, texFlags,
                                  arrays, transforms, MAP_MATERIAL_FLAGS, 0);
}

} // namespace


const MapChunkFiles& MapChunkDefaultFiles()
{
    return kDefaultChunkFiles;
}

CMapChunkCache::CMapChunkCache(uint32_t world, uint32_t chunkCX, uint32_t chunkCY, HGrTexture detail,
                               const MapChunkFiles* files)
    : m_files(files ? files : &kDefaultChunkFiles),
      m_detail(detail ? HandleDuplicate(detail) : HGrTexture()),
      m_world(world),
      m_chunkCX(chunkCX),
      m_chunkCY(chunkCY)
{
}

CMapChunkCache::~CMapChunkCache()
{
    for (auto& [key, tile] : m_tiles)
        Destroy(&tile);
    m_tiles.clear();
    HandleCloseSafe(m_detail);
}

// Frees what the tile holds and takes its key out of both lists, but leaves the map entry to the
// caller. A key left behind would make Tick's lookup insert a blank tile.
void CMapChunkCache::Destroy(MapChunkTile* tile)
{
    if (tile->file)
        m_files->close(tile->file);
    tile->file = nullptr;
    HandleCloseSafe(tile->model);
    tile->model = HGrModel();
    const uint64_t key = Key(tile->x, tile->y);
    m_queue.remove(key);
    m_fading.remove(key);
}

const MapChunkTile* CMapChunkCache::Find(uint32_t x, uint32_t y) const
{
    auto it = m_tiles.find(Key(x, y));
    return it == m_tiles.end() ? nullptr : &it->second;
}

// Must be given the same clock as Expire, because the stamps written here are what Expire measures
// against.
void CMapChunkCache::EnsureVisible(int firstX, int firstY, unsigned columns, unsigned rows, float clock)
{
    for (unsigned i = 0; i < rows; ++i)
        for (unsigned j = 0; j < columns; ++j)
        {
            const int64_t x = (int64_t)firstX + j, y = (int64_t)firstY + i;
            if (x < 0 || y < 0 || x >= m_chunkCX || y >= m_chunkCY)
                continue;
            const uint64_t key = Key((uint32_t)x, (uint32_t)y);
            auto it = m_tiles.find(key);
            if (it != m_tiles.end())
            {
                it->second.lastUse = clock;
                continue;
            }
            // After a refusal, tiles already present are still stamped above, but no new ones are
            // made.
            if (!m_materialFlags)
                continue;
            // The tile is entered before its file is opened, so a failed open is remembered and
            // not repeated on every call while the chunk is in view.
            MapChunkTile& tile = m_tiles[key];
            tile = {(uint32_t)x, (uint32_t)y, MAP_CHUNK_FADE, nullptr, clock, HGrModel()};
            tile.file = m_files->open(m_world, tile.x, tile.y);
            if (!tile.file)
                continue;
            // The opening fills at once what has arrived; the rest waits in the queue.
            if (m_firstFill && LoadStep(&tile))
                tile.fade = 0;
            else
                m_queue.push_back(key);
        }
    // Cleared after the first call even if nothing could be loaded, so several tiles can be
    // finished in one go just that once.
    m_firstFill = false;
}

int CMapChunkCache::LoadStep(MapChunkTile* tile)
{
    ASSERT(!tile->model && tile->file);
    // A tile whose file is not ready stays as it is and is tried again; so does every tile once
    // the material has been refused.
    if (!m_materialFlags || !m_files->ready(tile->file))
        return 0;
    const HGrTexture texture = m_files->texture(tile->file);
    // An image that does not decode ends the load: the file is closed and 1 is returned, so the
    // tile leaves the queue without a model. After a successful decode the file stays with the
    // tile until Destroy.
    if (!texture)
    {
        m_files->close(tile->file);
        tile->file = nullptr;
        return 1;
    }
    HGrMaterial material = IChunkMaterial(texture, m_detail);
    // Bit 0 is set only in the untried state, so the device is asked once, with the first material
    // created; the answer then holds for all tiles.
    if (material && (m_materialFlags & 1))
    {
        if (m_files->validate(material))
            m_materialFlags = 2;
        else
        {
            m_materialFlags = 0;
            HandleClose(material);
            material = HGrMaterial();
        }
    }
    if (material)
    {
        // The geometry is built from the explored cells as they are now; later changes reach the
        // model through RebuildRange.
        const HGrGeoset geoset = MapGeoChunk(tile->x, tile->y, m_files->explored());
        if (geoset)
        {
            tile->model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            HandleClose(geoset);
            MapModelSetIdentity(tile->model);
        }
        HandleClose(material);
    }
    HandleClose(texture);
    return 1;
}

void CMapChunkCache::Tick(float seconds)
{
    // Files that are not ready are passed over, so a slow one does not hold up those behind it.
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
    {
        MapChunkTile& tile = m_tiles[*it];
        if (!LoadStep(&tile))
            continue;
        // The key is copied first because erasing invalidates the iterator, which is also why the
        // loop must end here.
        const uint64_t key = *it;
        m_queue.erase(it);
        if (tile.model)
            m_fading.push_back(key);
        break;
    }
    // A tile finished above loses its first share of the fade in this same call. With steps of 0.1
    // seconds, 0.25 goes to 0.15, 0.05 and below 0, so it leaves the list on the third.
    for (auto it = m_fading.begin(); it != m_fading.end();)
    {
        MapChunkTile& tile = m_tiles[*it];
        tile.fade -= seconds;
        it = tile.fade <= 0 ? m_fading.erase(it) : std::next(it);
    }
}

void CMapChunkCache::Expire(float clock)
{
    for (auto it = m_tiles.begin(); it != m_tiles.end();)
    {
        // A tile last stamped at 5 goes once the clock reaches 15.
        if (clock - it->second.lastUse >= MAP_CHUNK_EXPIRY)
        {
            // Destroy comes before the erase because it reads the key's coordinates from the tile.
            Destroy(&it->second);
            it = m_tiles.erase(it);
        }
        else
            ++it;
    }
}

void CMapChunkCache::RebuildRange(int x0, int y0, int x1, int y1)
{
    // Negative starts are clamped to 0, as keys are unsigned; an empty or reversed range does
    // nothing.
    for (int y = std::max(0, y0); y < y1; ++y)
        for (int x = std::max(0, x0); x < x1; ++x)
        {
            auto it = m_tiles.find(Key((uint32_t)x, (uint32_t)y));
            // Tiles without a model are skipped: those still queued will read the current explored
            // cells when they load.
            if (it == m_tiles.end() || !it->second.model)
                continue;
            // If no geometry can be made, the model keeps what it had.
            const HGrGeoset geoset = MapGeoChunk((uint32_t)x, (uint32_t)y, m_files->explored());
            if (!geoset)
                continue;
            GrModelSetGeometry(it->second.model, 0, geoset);
            HandleClose(geoset);
        }
}
