// The compass's textured pieces, each one model the compass frame adds to its content: the agents'
// dots (one dynamic set over a texture of two dot kinds), a textured square placed, turned and
// tinted each frame (the target ring and the quest star or arrow), the player's arrow, and the map
// markers' icons gathered sixteen to a 128 x 128 atlas so that every marker of an atlas draws in
// one dynamic set. Coordinates are the compass frame's client units, y up.
//
// A texture whose file the archive lacks gives the graphics core's placeholder; nothing here
// fails. Interface thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Vy/Char/CharCli.h"

#include <map>
#include <vector>

constexpr uint32_t COMPASS_DOT_FILE = 50465;   // a round dot (left half) and a diamond (right)
constexpr uint32_t COMPASS_RING_FILE = 50470;  // the same two kinds as rings (50466 is the flag sound)
constexpr uint32_t COMPASS_QUEST_FILE = 111829; // the star (left half) and the rim arrow (right)
constexpr uint32_t COMPASS_ARROW_FILE = 23867, COMPASS_OBSERVER_ARROW_FILE = 158487;
constexpr uint32_t COMPASS_PING_CENTRE_FILE = 50468; // the spot at a ping's point
constexpr uint32_t COMPASS_PING_RING_FILE = 49225;   // the wave going out from it
constexpr uint32_t COMPASS_VERTEX_STAGE = 482; // texture times the vertices' colour and alpha, clamped
constexpr unsigned COMPASS_ATLAS_SIDE = 128, COMPASS_ICON_SIDE = 32;
constexpr unsigned COMPASS_ATLAS_ICONS = (COMPASS_ATLAS_SIDE / COMPASS_ICON_SIDE) * (COMPASS_ATLAS_SIDE / COMPASS_ICON_SIDE);
static_assert(COMPASS_ATLAS_ICONS == 16);

// Quads and ribbons over one texture in one dynamic set, refilled each frame.
class CCompassQuads
{
public:
    // texture: taken (closed with the quads); null draws the core's placeholder.
    CCompassQuads(HGrTexture texture, uint32_t stage, uint32_t sort, int32_t op = GR_TEXOP_BLEND);
    ~CCompassQuads();
    CCompassQuads(const CCompassQuads&) = delete;
    CCompassQuads& operator=(const CCompassQuads&) = delete;

    void Clear()
    {
        m_vertices.clear();
        m_indices.clear();
    }
    // A square of half side `half` round a point, its texture square from (s0, t0) to (s1, t1).
    void Quad(Vec2 at, float half, uint32_t colour, float s0, float t0, float s1, float t1);
    // A ribbon's next pair of points, across the texture from u = 0 (left) to u = 0.5 (right) at
    // height v; `join` ties it to the pair before with two triangles.
    void Pair(Vec2 left, Vec2 right, uint32_t colour, float v, bool join);
    void Commit();
    unsigned Count() const { return (unsigned)(m_vertices.size() / 4); }
    const std::vector<GrVertexColorUv>& Vertices() const { return m_vertices; }
    HGrModel Model() const { return m_model; }

private:
    HGrDynaset m_dynaset;
    HGrModel m_model;
    std::vector<GrVertexColorUv> m_vertices;
    std::vector<uint16_t> m_indices;
};

// A square of side 1 round (0, 0) over an archive texture: placed, turned (counter-clockwise,
// radians), tinted and shown each frame; its texture coordinates moved to a part of the texture.
class CCompassSprite
{
public:
    // One layer over the file's texture, times the model's colour, moved by its texture transform.
    CCompassSprite(uint32_t file, uint32_t textureFlags, int32_t op, uint32_t sort);
    ~CCompassSprite();
    CCompassSprite(const CCompassSprite&) = delete;
    CCompassSprite& operator=(const CCompassSprite&) = delete;

    void Show(bool shown);
    bool Shown() const { return m_shown; }
    void Place(Vec2 at, float scale, float angle);
    void SetColour(uint32_t argb);
    // Texture coordinates u' = offset.x + scale.x u, v' = offset.y + scale.y v.
    void SetTexturePart(Vec2 offset, Vec2 scale);
    HGrModel Model() const { return m_model; }

private:
    HGrModel m_model;
    bool m_shown = true;
};

// A ping's ring: a disc over the compass's map disc, textured with the ring art (added to what lies
// under it) scaled and moved so that the art's square lies round the ping's point; the disc's edge
// cuts it off.
class CCompassPingRing
{
public:
    CCompassPingRing();
    ~CCompassPingRing();
    CCompassPingRing(const CCompassPingRing&) = delete;
    CCompassPingRing& operator=(const CCompassPingRing&) = delete;

    void Show(bool shown);
    // The disc round `mid` of radius `radius`; the art's square round frame point `at`, `span`
    // of the disc's diameter across (above 0), tinted.
    void Place(Vec2 mid, float radius, Vec2 at, float span, uint32_t argb);
    HGrModel Model() const { return m_model; }

private:
    HGrModel m_model;
};

// The player's arrow: 32 x 32 units, its point 20.5 ahead of its centre, over the arrow art of
// the player (or the observer's).
class CCompassArrow
{
public:
    explicit CCompassArrow(bool observing);
    ~CCompassArrow();
    CCompassArrow(const CCompassArrow&) = delete;
    CCompassArrow& operator=(const CCompassArrow&) = delete;

    void Show(bool shown);
    bool Shown() const { return m_shown; }
    // Pointing along a frame direction (unit), scaled.
    void Place(Vec2 at, Vec2 direction, float scale);
    HGrModel Model() const { return m_model; }

private:
    HGrModel m_model;
    bool m_shown = true;
};

// The markers' icons. Each marker takes an icon slot the first time it is added and keeps it (a
// marker taken away keeps its slot, undrawn); slot s lives in atlas s / 16 at
// ((s mod 4) x 32, ((s / 4) mod 4) x 32). Markers are kept by id, so a far id costs one entry;
// ids at or past the character client's limit take none, so there are at most 64 atlases.
class CCompassMarkers
{
public:
    CCompassMarkers() = default;
    ~CCompassMarkers();
    CCompassMarkers(const CCompassMarkers&) = delete;
    CCompassMarkers& operator=(const CCompassMarkers&) = delete;

    // Adds or refreshes a marker: its visibility, and its icon (the third value's file, tinted by
    // the second value's colour) painted into its slot. A marker neither visible nor shown on the
    // compass takes no slot.
    void Add(const CharMarker& marker, bool visible);
    bool Known(uint32_t id) const { return m_entries.count(id) != 0; }
    bool Visible(uint32_t id) const;
    void SetVisible(uint32_t id, bool visible);
    // The slot of a marker, or -1.
    int Slot(uint32_t id) const;

    void Clear();
    // The marker's icon, `half` units each way round a frame point, at an opacity.
    void Quad(uint32_t id, Vec2 at, float half, uint8_t alpha);
    void Commit();
    unsigned Atlases() const { return (unsigned)m_atlases.size(); }
    HGrModel Model(unsigned atlas) const;
    const CCompassQuads* Quads(unsigned atlas) const;

private:
    struct Entry
    {
        bool visible;
        int slot; // -1 until it has one
    };
    struct Atlas
    {
        HGrTexture texture; // kept to paint icons into
        CCompassQuads* quads;
    };
    void PaintIcon(const CharMarker& marker, unsigned slot);

    std::map<uint32_t, Entry> m_entries;
    std::vector<Atlas> m_atlases;
    unsigned m_slots = 0;
};
