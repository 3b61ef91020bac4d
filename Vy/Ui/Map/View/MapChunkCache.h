// The cache of the map view's chunk tiles: one image per 512 x 512 map-unit chunk around the
// visible window. A tile is made when its chunk comes into the window, becomes a model once its
// file has arrived (at most one a frame, in order), fades in over a quarter second, and is released
// 10 seconds after it was last in the window.
//
// A tile is built only once its file is ready: the window opening fills at once the tiles whose
// files are there and leaves the others in the load queue, which retries them each frame, so the
// interface never waits for a chunk that is still downloading. A chunk without a file, or whose
// image does not decode, keeps a tile without a model until it expires (no retry while in view).
// When the device refuses the chunk material no further tile is made. Interactive thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Vy/Ui/Map/View/MapExplored.h"

#include <cstdint>
#include <list>
#include <map>

constexpr float MAP_CHUNK_FADE = 0.25f;
constexpr float MAP_CHUNK_EXPIRY = 10;

// What the cache reads of files, the device and the character (the default: the archive's chunk
// files of the world, the current device, the character's explored cells).
struct MapChunkFiles
{
    // The chunk's open file; null when the world lists none or it cannot be opened.
    void* (*open)(uint32_t world, uint32_t x, uint32_t y);
    bool (*ready)(void* file);
    // The decoded image as a texture; null when it does not decode.
    HGrTexture (*texture)(void* file);
    void (*close)(void* file);
    bool (*validate)(HGrMaterial material);
    MapExploredGrid (*explored)();
};
const MapChunkFiles& MapChunkDefaultFiles();


struct MapChunkTile
{
    uint32_t x, y;
    float fade;
    void* file;
    float lastUse;
    HGrModel model;
};

class CMapChunkCache
{
public:
    // detail: the shading texture of every tile (a reference is kept); files may be null (the
    // default).
    CMapChunkCache(uint32_t world, uint32_t chunkCX, uint32_t chunkCY, HGrTexture detail,
                   const MapChunkFiles* files);
    ~CMapChunkCache();
    CMapChunkCache(const CMapChunkCache&) = delete;
    CMapChunkCache& operator=(const CMapChunkCache&) = delete;

    // The chunks of the window (columns x rows from the first chunk) at the view's clock.
    void EnsureVisible(int firstX, int firstY, unsigned columns, unsigned rows, float clock);
    // Finishes at most one queued load and advances the fades.
    void Tick(float seconds);
    // Releases the tiles not in the window for 10 seconds.
    void Expire(float clock);
    // New geometry for the loaded tiles of the chunk range (end-exclusive).
    void RebuildRange(int x0, int y0, int x1, int y1);

    const MapChunkTile* Find(uint32_t x, uint32_t y) const;
    unsigned TileCount() const { return (unsigned)m_tiles.size(); }
    unsigned QueuedCount() const { return (unsigned)m_queue.size(); }
    bool Refused() const { return m_materialFlags == 0; }
    // The models of the loaded tiles (not new handles).
    template <typename F>
    void ForEachModel(F f) const
    {
        for (const auto& [key, tile] : m_tiles)
            if (tile.model)
                f(tile);
    }

private:
    static uint64_t Key(uint32_t x, uint32_t y) { return (uint64_t)y << 32 | x; }
    // 1 when the tile's load is over (with or without a model), 0 to try again.
    int LoadStep(MapChunkTile* tile);
    void Destroy(MapChunkTile* tile);

    const MapChunkFiles* m_files;
    HGrTexture m_detail;
    std::map<uint64_t, MapChunkTile> m_tiles;
    std::list<uint64_t> m_fading;
    std::list<uint64_t> m_queue;
    uint32_t m_materialFlags = 1; // 1 untried, 2 accepted, 0 refused
    uint32_t m_world;
    uint32_t m_chunkCX, m_chunkCY;
    bool m_firstFill = true;
};
