// The compass window: its frame procedure, the per-frame update of its parts and its drawing as
// one mesh of coloured triangles over a white texture, rebuilt every frame.
#include "Vy/Ui/Compass/Compass.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvFlag.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Compass/CompassArt.h"
#include "Vy/Ui/Compass/CompassCanvas.h"
#include "Vy/Ui/Compass/CompassCommand.h"
#include "Vy/Ui/Compass/CompassQuestEffect.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{

constexpr float PI = 3.14159265358979f;
constexpr unsigned MESH_LAYER = 4;
// The dark disc that stands for the map when there is none, under every mark as the map is: its
// translucent triangles would otherwise sort after the strokes' and the dots' in the mesh's layer.
constexpr unsigned DISC_LAYER = 3;
constexpr unsigned TEXT_LAYER = 6;
constexpr uint32_t DISC_COLOUR = 0xD0101418;
constexpr uint32_t INTERFACE_MATERIAL_FLAGS = 0x20003E0; // drawn over the world as every frame's art
constexpr uint32_t RIM_COLOUR = 0xFFB09060;
constexpr uint32_t COMPASS_COMMAND_TIMER = 0;
// The cursors while a flag is placed, by flag, and over a frame that refuses the drop.
constexpr uint32_t FLAG_CURSORS[COMPASS_FLAGS + 1] = {265536, 265538, 265540, 265542, 265538,
                                                      265538, 265538, 265538, 265536};
constexpr uint32_t NO_DROP_CURSOR = 89820;
constexpr uint32_t COMPASS_FLAG_SOUND = 50466; // a flag was placed
constexpr uint32_t COMPASS_PING_SOUND = 63533;  // a ping came, heard while the compass shows
constexpr uint32_t COMPASS_QUEST_SOUND = 122702; // a new quest objective announced
// The party's make-up changed (henchmen or heroes came or went, a new leader): the buttons redraw.
constexpr uint32_t COMPASS_PARTY_MSGS[] = {PARTY_MSG_HENCHMAN_ADDED, PARTY_MSG_HENCHMAN_REMOVED, PARTY_MSG_HERO_ADDED,
                                           PARTY_MSG_HERO_REMOVED, PARTY_MSG_LEADER};
// The command buttons' art: 27 images of 64 x 64 (CompassButtonImage); flag buttons drawn in
// content layer 5, the clear button in layer 2.
constexpr uint32_t COMPASS_BUTTON_ART = 256681;
constexpr unsigned COMPASS_BUTTON_IMAGES = 27;
constexpr unsigned BUTTON_LAYER = 5, CLEAR_BUTTON_LAYER = 2;
// The flags' art: eight 32 x 32 images, the party flag's and heroes 1-3's, then the same lit (over
// a marker); the other heroes take hero 1's. A flag is a square of 32 units on a 256-unit compass
// round its point, drawn in content layer 8.
constexpr uint32_t COMPASS_FLAG_ART = 256682;
constexpr unsigned COMPASS_FLAG_IMAGES = 8;
constexpr unsigned FLAG_LAYER = 8;
// Behind the buttons, under the disc: a square over the buttons' square (content layer 4).
constexpr uint32_t COMPASS_BUTTON_OVERLAY_ART = 256680;
// The buttons' tooltips by kind: clear every flag, a placed flag, the party flag (for the
// party's leader), a hero's flag (the hero's name its text parameter); 7 none.
constexpr uint32_t COMPASS_TIP_TEXTS[7] = {24, 0xCA1D, 0xC53F, 0xCA36, 0xC540, 0xC540, 0xC540};
constexpr unsigned COMPASS_NO_TIP = 7;
constexpr unsigned ROSE_LAYER = 5;
constexpr unsigned QUEST_LAYER = 8;  // the quest star and the player's arrow, over the rose
constexpr unsigned MARKER_LAYER = 9; // the markers' icons, over everything
constexpr uint32_t COMPASS_STATIC_MAP_FLAG = 0x40000; // of the mission's flags: its own image is the map
constexpr uint32_t COMPASS_MARKER_SHOWN = 0x2;  // of a marker's first value
constexpr uint32_t COMPASS_MARKER_ALWAYS = 0x1; // shown even where unexplored
// The squared distance, in sides of the square, within which a marker is under a point.
constexpr double COMPASS_MARKER_HIT = 0.002197265625;
constexpr uint32_t COMPASS_QUEST_EFFECT_CHILD = 0;
constexpr float COMPASS_QUEST_EFFECT_SIZE = 65, COMPASS_QUEST_EFFECT_SCALE = 65;
// The quest messages that set the objective: added or changed, made active, located.
constexpr uint32_t COMPASS_QUEST_TARGET_MSGS[] = {CHAR_MSG_QUEST_ADDED, CHAR_MSG_QUEST_ACTIVE_MOVED,
                                                  CHAR_MSG_QUEST_ACTIVATED, CHAR_MSG_QUEST_LOCATED};
constexpr uint32_t RING_COLOUR = 0xFFFFFF00;
constexpr uint32_t DOT_TEXTURE_FLAGS = 32, SHARP_TEXTURE_FLAGS = 16;
constexpr uint32_t DOT_SORT = 10, SPRITE_SORT = 11, STROKE_SORT = 4;
constexpr unsigned PING_LAYER = 8;   // the pings' waves and spots
constexpr float PING_SPOT = 19.2f;   // a ping's spot across, on a 256-unit compass
constexpr uint32_t FLAG_COLOURS[COMPASS_FLAGS] = {0xFF40A0FF, 0xFF60E060, 0xFFE0E040, 0xFFE06060,
                                                  0xFF60E060, 0xFF60E060, 0xFF60E060, 0xFF60E060};

// The agent classes drawn as dots, in drawing order, and their style: 1 dimmed, 2 the second
// texture column (drawn as a diamond), 0 plain.
struct DotClass
{
    uint32_t query;
    unsigned style;
};
constexpr DotClass DOT_CLASSES[] = {{0xFC0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2},
                                    {0x1F808, 0},  {0x5F900, 0},  {0x801, 0}};

// ---- The game's side ------------------------------------------------------------------------

Vec2 IPosition(uint32_t agent)
{
    Vec3 p = {0, 0, 0};
    AvGetPosition(&p, agent);
    return {p.x, p.y};
}

Vec2 ICameraDirection()
{
    Vec3 v = {0, 0, 0};
    GmCamGetViewVector(&v, false);
    return {v.x, v.y};
}

bool ILocked()
{
    return PrefGetFlag(COMPASS_PREF_LOCK) != 0;
}

void ICollect(uint32_t query, std::vector<uint32_t>* out)
{
    TArray<uint32_t> agents;
    AvCollectAgents(query, &agents);
    out->assign(agents.Ptr(), agents.Ptr() + agents.Count());
}

uint32_t INameColour(uint32_t agent)
{
    const CAvChar* ch = AvFindChar(agent);
    return ch ? ch->GetNameColor(false) : 0xFFE0E0E0;
}

bool IQuest(uint32_t* id, Vec2* objective)
{
    CharLocation location = {INFINITY, INFINITY, 0, 0};
    if (!CharCliQuestGetActive(id, &location, nullptr))
        return false;
    *objective = {location.x, location.y};
    return std::isfinite(location.x) || std::isfinite(location.y);
}

void ISend(uint32_t strokeId, unsigned count, const CompassKnot* knots)
{
    int32_t pairs[2 * COMPASS_KNOTS_PER_MESSAGE];
    for (unsigned i = 0; i < count && i < COMPASS_KNOTS_PER_MESSAGE; ++i)
    {
        pairs[2 * i] = knots[i].x;
        pairs[2 * i + 1] = knots[i].y;
    }
    CharCliSendCompassDraw(strokeId, count, pairs);
}

bool IGroundHit(Vec2 screen, CharMapPoint* out)
{
    Vec3 hit;
    uint32_t plane = 0;
    if (!GmCamScreenRayHit(screen, &hit, &plane))
        return false;
    *out = {hit.x, hit.y, plane};
    return true;
}

// The agent of hero k (1 the first), 0 when there is none.
uint32_t IHeroAgent(unsigned k)
{
    unsigned cursor = 0, index = 0;
    while (const CharHero* hero = CharCliHeroEnum(&cursor))
        if (++index == k)
            return hero->agent;
    return 0;
}

void IGameSendFlag(uint32_t heroAgent, const CharMapPoint& point)
{
    if (heroAgent)
        CharCliSendCompassMsg26(heroAgent, point);
    else
        CharCliSendCompassMsg27(point);
}

void IGroundFlag(unsigned flag, const CharMapPoint* point)
{
    if (point)
        AvFlagSet(flag, {point->x, point->y, point->plane});
    else
        AvFlagClear(flag);
}

void IUiSound(uint32_t file)
{
    char16_t name[UI_ART_NAME_CHARS];
    HandleCloseSafe(UiPlaySound(UiArtName(file, name), false));
}

void IFlagSound()
{
    char16_t name[UI_ART_NAME_CHARS];
    HandleCloseSafe(UiPlaySound(UiArtName(COMPASS_FLAG_SOUND, name), false));
}

bool IObserving()
{
    return MissionCliIsObserver() != 0;
}

// The map shows the mission's own image instead of the explored world map.
bool IStaticMap()
{
    if (MissionCliIsObserver())
        return true;
    return CompassMapGameSource().ownImage() && (MissionCliGetMissionFlags() & COMPASS_STATIC_MAP_FLAG) &&
           MissionCliGetMap() != MISSION_MAP_OUTPOST;
}

bool IExplored(Vec2 world)
{
    const CharMapDims* dims = CharCliGetMapDims();
    if (!dims || !dims->x)
        return true;
    const CompassMapSource& map = CompassMapGameSource();
    const Rect rect = map.mapRect();
    // The own image's texels (observing, or a static map away from outposts) or the world map's.
    int32_t area[4];
    if (IStaticMap())
    {
        area[0] = area[1] = 0;
        area[2] = (int32_t)std::fmin(std::fmax(std::floor((rect.x1 - rect.x0) / COMPASS_KNOT_UNITS), 0.0f), 1e9f);
        area[3] = (int32_t)std::fmin(std::fmax(std::floor((rect.y1 - rect.y0) / COMPASS_KNOT_UNITS), 0.0f), 1e9f);
    }
    else
    {
        const CompassTexelRect r = map.worldMapRect();
        area[0] = r.x0, area[1] = r.y0, area[2] = r.x1, area[3] = r.y1;
    }
    const CharBitSet bits = CharCliGetMapBits();
    return CompassMarkerExplored(world, rect, area, dims->x, dims->y, bits.words, bits.count);
}

// Flags the character client already holds: the party flag, or hero k's (its point's x and y
// +infinity: none).
bool IPlacedFlag(unsigned flag, Vec2* at)
{
    Vec2 p = {INFINITY, INFINITY};
    if (flag == 0)
    {
        CharLocation target;
        CharCliGetMapTargetLocation(&target);
        p = {target.x, target.y};
    }
    else
    {
        unsigned cursor = 0, index = 0;
        while (const CharHero* hero = CharCliHeroEnum(&cursor))
            if (++index == flag)
            {
                memcpy(&p.x, &hero->point[0], sizeof(float));
                memcpy(&p.y, &hero->point[1], sizeof(float));
                break;
            }
    }
    *at = p;
    return std::isfinite(p.x) || std::isfinite(p.y);
}

bool ILeader()
{
    return PartyCliIsLeader() != 0;
}

const uint16_t* IHeroName(unsigned k)
{
    const uint32_t agent = IHeroAgent(k);
    return agent ? CharCliAgentGetName(agent) : nullptr;
}

bool ILeadsFollowers()
{
    const uint32_t party = PartyCliGetPartyId();
    return PartyCliIsLeader() && (PartyCliGetHenchmanCount(party) || PartyCliGetHeroCount(party));
}

const CompassWorld s_gameWorld = {AvGetControlledAgent, AvValidate, IPosition, ICameraDirection,
                                      ILocked, ICollect, INameColour, AvSelectGetTarget, IQuest, ISend,
                                      TimeGetMs, CharCliMarkerEnum, MissionCliGetMap, IGroundHit,
                                      IHeroAgent, IGameSendFlag, IGroundFlag, IFlagSound, IObserving,
                                      ILeadsFollowers, &CompassMapGameSource(), IStaticMap, IExplored,
                                      IPlacedFlag, AvGetObservedMarker, ILeader, IHeroName, IUiSound};
CompassWorld s_customWorld;
const CompassWorld* s_world = &s_gameWorld;

bool IAgentValid(uint32_t agent)
{
    return s_world->validate(agent);
}

Vec2 IAgentPosition(uint32_t agent)
{
    return s_world->position(agent);
}

void ICanvasSend(uint32_t strokeId, unsigned count, const CompassKnot* knots)
{
    s_world->send(strokeId, count, knots);
}

// ---- The mesh -------------------------------------------------------------------------------

class CMesh
{
public:
    CMesh()
    {
        m_dynaset = GrDynasetCreate(GR_FVF_COLOR_UV, 0);
        const uint32_t white = 0xFFFFFFFF;
        HGrTexture texture = GrTextureCreateSolidColorEx(&white, 0);
        const int32_t op = GR_TEXOP_BLEND;
        // The texture's white times each vertex's colour and alpha.
        const uint32_t texFlags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE | GR_TEXFLAG_ARG_ALPHA_DIFFUSE;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, INTERFACE_MATERIAL_FLAGS, 0);
        const HGrGeoset geometry(m_dynaset.rec);
        m_model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HandleCloseSafe(material);
        HandleCloseSafe(texture);
        if (m_model)
        {
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(m_model, 0);
            GrModelSetLayer(m_model, 6);
        }
    }
    ~CMesh()
    {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_dynaset);
    }

    void Clear()
    {
        m_vertices.clear();
        m_indices.clear();
    }
    uint16_t Vertex(Vec2 p, uint32_t colour)
    {
        m_vertices.push_back({p.x, p.y, 0, colour, 0.5f, 0.5f});
        return (uint16_t)(m_vertices.size() - 1);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        m_indices.insert(m_indices.end(), {a, b, c});
    }
    void Quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, uint32_t ca, uint32_t cb, uint32_t cc, uint32_t cd)
    {
        if (m_vertices.size() > 60000)
            return;
        const uint16_t i = Vertex(a, ca), j = Vertex(b, cb), k = Vertex(c, cc), l = Vertex(d, cd);
        Triangle(i, j, k);
        Triangle(k, j, l);
    }
    void Disc(Vec2 c, float r, uint32_t colour, unsigned segments)
    {
        const uint16_t centre = Vertex(c, colour);
        for (unsigned i = 0; i < segments; ++i)
        {
            const float a0 = 2 * PI * (float)i / (float)segments, a1 = 2 * PI * (float)(i + 1) / (float)segments;
            const uint16_t p = Vertex({c.x + r * std::cos(a0), c.y + r * std::sin(a0)}, colour);
            const uint16_t q = Vertex({c.x + r * std::cos(a1), c.y + r * std::sin(a1)}, colour);
            Triangle(centre, p, q);
        }
    }
    void Ring(Vec2 c, float r, float width, uint32_t colour, unsigned segments)
    {
        for (unsigned i = 0; i < segments; ++i)
        {
            const float a0 = 2 * PI * (float)i / (float)segments, a1 = 2 * PI * (float)(i + 1) / (float)segments;
            const Vec2 u0 = {std::cos(a0), std::sin(a0)}, u1 = {std::cos(a1), std::sin(a1)};
            Quad({c.x + (r - width) * u0.x, c.y + (r - width) * u0.y}, {c.x + r * u0.x, c.y + r * u0.y},
                 {c.x + (r - width) * u1.x, c.y + (r - width) * u1.y}, {c.x + r * u1.x, c.y + r * u1.y}, colour,
                 colour, colour, colour);
        }
    }
    void Commit()
    {
        if (!m_dynaset)
            return;
        if (m_vertices.empty())
        {
            const Vec3 zero = {0, 0, 0};
            GrDynasetLockVertices(m_dynaset, 0);
            GrDynasetUnlockVertices(m_dynaset, &zero, &zero);
            GrDynasetSetIndices(m_dynaset, 0, nullptr);
            return;
        }
        void* out = GrDynasetLockVertices(m_dynaset, (unsigned)m_vertices.size());
        memcpy(out, m_vertices.data(), m_vertices.size() * sizeof(GrVertexColorUv));
        const Vec3 lo = {-4096, -4096, -1}, hi = {4096, 4096, 1};
        GrDynasetUnlockVertices(m_dynaset, &lo, &hi);
        GrDynasetSetIndices(m_dynaset, (unsigned)m_indices.size(), m_indices.data());
    }
    HGrModel Model() const { return m_model; }

private:
    HGrDynaset m_dynaset;
    HGrModel m_model;
    std::vector<GrVertexColorUv> m_vertices;
    std::vector<uint16_t> m_indices;
};

// The map under the disc: a disc model over the map's texels, solid black until the first
// texture; the texture is remade when the window moves, its coordinates turned and shifted with
// the centre every frame.
class CMapDisc
{
public:
    explicit CMapDisc(const CompassMapSource& source) : m_map(source)
    {
        const uint32_t black = 0xFF000000;
        HGrMaterial material = GrMaterialCreateSolidColorEx(&black, INTERFACE_MATERIAL_FLAGS, 0);
        const Vec3 centre = {0, 0, 0};
        m_model = GrBuildDiscModel(&centre, COMPASS_DISC_RADIUS, 16, 0, material);
        HandleCloseSafe(material);
        if (m_model)
            GrModelSetLayer(m_model, 6);
    }
    ~CMapDisc() { HandleCloseSafe(m_model); }
    CMapDisc(const CMapDisc&) = delete;
    CMapDisc& operator=(const CMapDisc&) = delete;

    void Update(Vec2 centre, Vec2 rotation)
    {
        if (!m_model)
            return;
        if (m_map.Scroll(centre))
        {
            void* level = (void*)m_map.Bits().data();
            HGrTexture texture = GrTextureCreate(&level, GR_FORMAT_DXT1, {COMPASS_MAP_SIZE, COMPASS_MAP_SIZE}, 1,
                                                 GR_TEXTURE_FULL_DETAIL);
            const int32_t op = GR_TEXOP_LOAD;
            const uint32_t texFlags = 0xE00; // transformed coordinates
            HGrMaterial material =
                GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, INTERFACE_MATERIAL_FLAGS, 0);
            if (material)
                GrModelSetMaterial(m_model, 0, material);
            HandleCloseSafe(material);
            HandleCloseSafe(texture);
        }
        float rows[3][4];
        const float scale = CompassMapTextureAxes(centre, rotation, m_map.MapWorld(), rows);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, rows[0], rows[1], rows[2]);
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTextureTransform(m_model, 0);
    }
    // At the square's centre, as wide as its shorter side.
    HGrModel Placed(const Rect& square) const
    {
        const float side = std::fmin(square.x1 - square.x0, square.y1 - square.y0);
        if (!m_model || !(side > 0))
            return HGrModel();
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {(square.x0 + square.x1) / 2, (square.y0 + square.y1) / 2, 0});
        GrTransformScale(GR_TRANSFORM_WORLD, side);
        GrModelSetTransform(m_model, 0);
        return m_model;
    }

private:
    CCompassMap m_map;
    HGrModel m_model;
};

// The compass's face: one square model with three layers, the rose (texture transform 0) turning
// with the compass, the glass and the shading over it (transform 1) fixed, north up.
class CRose
{
public:
    CRose()
    {
        HGrTexture textures[3];
        for (unsigned i = 0; i < 3; ++i)
        {
            char16_t name[8];
            FileMakeArchivePath(ROSE_FILES[i], name);
            textures[i] = GrTextureCreateFromFile(name, GR_TEXTURE_FULL_DETAIL);
        }
        const int32_t ops[3] = {GR_TEXOP_BLEND, GR_TEXOP_BLEND, GR_TEXOP_MODULATE_2X};
        const uint32_t flags[3] = {0x980, 0x980, 0x100980}; // clamped, transformed coordinates
        const int32_t transforms[3] = {0, 1, 1};
        HGrMaterial material =
            GrMaterialCreate(3, textures, ops, flags, nullptr, transforms, INTERFACE_MATERIAL_FLAGS, 15);
        for (HGrTexture& t : textures)
            HandleCloseSafe(t);
        const Rect unit = {0, 0, 1, 1};
        m_model = GrBuildRectModel(&unit, 0, 0, material); // coordinates -1 to 1 over the square
        HandleCloseSafe(material);
        if (!m_model)
            return;
        GrModelSetLayer(m_model, 6);
        ISetAxes({0, 1});
        GrModelSetTextureTransform(m_model, 1);
    }
    ~CRose() { HandleCloseSafe(m_model); }
    CRose(const CRose&) = delete;
    CRose& operator=(const CRose&) = delete;

    void Turn(Vec2 rotation)
    {
        if (!m_model)
            return;
        ISetAxes(rotation);
        GrModelSetTextureTransform(m_model, 0);
    }
    HGrModel Placed(const Rect& square) const
    {
        const float side = square.x1 - square.x0;
        if (!m_model || !(side > 0))
            return HGrModel();
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {square.x0, square.y0, 0});
        GrTransformScale(GR_TRANSFORM_WORLD, side);
        GrModelSetTransform(m_model, 0);
        return m_model;
    }

private:
    // The square's -1 to 1 onto the texture's 0 to 1, turned as the map is.
    static void ISetAxes(Vec2 rotation)
    {
        const float x[4] = {rotation.y, rotation.x, 0, 0.5f}, y[4] = {rotation.x, -rotation.y, 0, 0.5f},
                    z[4] = {0, 0, 1, 0};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, x, y, z);
        GrTransformScale(GR_TRANSFORM_TEXTURE, 0.5f);
    }
    static constexpr uint32_t ROSE_FILES[3] = {143016, 143015, 143017}; // rose, glass, shading
    HGrModel m_model;
};

// A flag's model: a square of side 1 round (0, 0) over its image of the flag art.
HGrModel IFlagModel(HFrameImageList art, unsigned flag, bool lit)
{
    const unsigned image = (flag < 4 ? flag : 1) + (lit ? 4 : 0);
    Vec2 dims = {0, 0}, pos = {0, 0};
    HGrMaterial material = FrameImageListGetImage(art, image, &dims, &pos);
    if (!material)
        return HGrModel();
    const struct
    {
        float x, y, z, u, v;
    } vertices[4] = {{-0.5f, 0.5f, 0, pos.x, pos.y},
                     {0.5f, 0.5f, 0, pos.x + dims.x, pos.y},
                     {-0.5f, -0.5f, 0, pos.x, pos.y + dims.y},
                     {0.5f, -0.5f, 0, pos.x + dims.x, pos.y + dims.y}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), vertices, 6, indices, 0);
    HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : HGrModel();
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    if (model)
        GrModelSetLayer(model, 6);
    return model;
}

// The backing of the command buttons: one square over the buttons' square, its art the right
// way up (texture y down), drawn under the disc.
class CButtonOverlay
{
public:
    CButtonOverlay()
    {
        char16_t name[8];
        FileMakeArchivePath(COMPASS_BUTTON_OVERLAY_ART, name);
        HGrTexture texture = GrTextureCreateFromFile(name, GR_TEXTURE_FULL_DETAIL);
        const int32_t op = GR_TEXOP_BLEND;
        const uint32_t flags = 0x980; // clamped, transformed coordinates
        const int32_t transform = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform, INTERFACE_MATERIAL_FLAGS, 15);
        HandleCloseSafe(texture);
        const Rect unit = {0, 0, 1, 1};
        m_model = GrBuildRectModel(&unit, 0, 0, material);
        HandleCloseSafe(material);
        if (!m_model)
            return;
        GrModelSetLayer(m_model, 6);
        const float x[4] = {1, 0, 0, 0.5f}, y[4] = {0, -1, 0, 0.5f}, z[4] = {0, 0, 1, 0};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, x, y, z);
        GrTransformScale(GR_TRANSFORM_TEXTURE, 0.5f);
        GrModelSetTextureTransform(m_model, 0);
    }
    ~CButtonOverlay() { HandleCloseSafe(m_model); }
    CButtonOverlay(const CButtonOverlay&) = delete;
    CButtonOverlay& operator=(const CButtonOverlay&) = delete;

    // Over the square of side `side` at the top of a frame `top` high.
    HGrModel Placed(float side, float top) const
    {
        if (!m_model || !(side > 0))
            return HGrModel();
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, top - side, 0});
        GrTransformScale(GR_TRANSFORM_WORLD, side);
        GrModelSetTransform(m_model, 0);
        return m_model;
    }

private:
    HGrModel m_model;
};

uint32_t IWithAlpha(uint32_t argb, float alpha)
{
    const float a = std::fmax(0.0f, std::fmin(1.0f, alpha));
    return (argb & 0xFFFFFF) | ((uint32_t)((float)(argb >> 24) * a) << 24);
}

// A marker shows on the compass with its shown bit (1), and then always with bit 0, on a static
// map, or where the area round it is explored.
bool IMarkerVisible(const CharMarker& marker)
{
    if (!(marker.value1 & COMPASS_MARKER_SHOWN))
        return false;
    if ((marker.value1 & COMPASS_MARKER_ALWAYS) || s_world->staticMap())
        return true;
    return s_world->explored({marker.location.x, marker.location.y});
}

// ---- The compass ----------------------------------------------------------------------------

bool IMarkerGet(uint32_t id, CharMarker* out);

struct Compass
{
    explicit Compass(unsigned frame) : frameId(frame), canvas({ICanvasSend, IAgentValid, IAgentPosition}, s_world->nowMs())
    {
        buttonArt = UiImageListCreate(COMPASS_BUTTON_ART, 2, GR_TEXOP_BLEND, 18, {64, 64}, {256, 512}, COMPASS_BUTTON_IMAGES);
        flagArt = UiImageListCreate(COMPASS_FLAG_ART, 17, GR_TEXOP_BLEND, 18, {32, 32}, {128, 64}, COMPASS_FLAG_IMAGES);
        if (s_world->map)
        {
            map = std::make_unique<CMapDisc>(*s_world->map);
            rose = std::make_unique<CRose>();
        }
        char16_t name[8];
        FileMakeArchivePath(COMPASS_DOT_FILE, name);
        dots = std::make_unique<CCompassQuads>(GrTextureCreateFromFile(name, DOT_TEXTURE_FLAGS), COMPASS_VERTEX_STAGE,
                                               DOT_SORT);
        ring = std::make_unique<CCompassSprite>(COMPASS_RING_FILE, DOT_TEXTURE_FLAGS, GR_TEXOP_ADD_ALPHA, SPRITE_SORT);
        ring->SetColour(RING_COLOUR);
        ring->Show(false);
        star = std::make_unique<CCompassSprite>(COMPASS_QUEST_FILE, SHARP_TEXTURE_FLAGS, GR_TEXOP_BLEND, SPRITE_SORT);
        star->Show(false);
        arrow = std::make_unique<CCompassArrow>(s_world->observing());
        arrow->Show(false);
        FileMakeArchivePath(COMPASS_DOT_FILE, name);
        strokes = std::make_unique<CCompassQuads>(GrTextureCreateFromFile(name, SHARP_TEXTURE_FLAGS),
                                                  COMPASS_VERTEX_STAGE, STROKE_SORT, GR_TEXOP_ADD_ALPHA);
        for (unsigned k = 0; k < COMPASS_MAX_PINGS; ++k)
        {
            pingRings[k] = std::make_unique<CCompassPingRing>();
            pingRings[k]->Show(false);
            pingCentres[k] = std::make_unique<CCompassSprite>(COMPASS_PING_CENTRE_FILE, DOT_TEXTURE_FLAGS,
                                                              GR_TEXOP_ADD_ALPHA, SPRITE_SORT);
            pingCentres[k]->Show(false);
        }
    }
    ~Compass()
    {
        for (HGrModel& model : flagModels)
            HandleCloseSafe(model);
        HandleCloseSafe(flagArt);
        HandleCloseSafe(buttonArt);
    }
    Compass(const Compass&) = delete;
    Compass& operator=(const Compass&) = delete;

    unsigned frameId;
    Vec2 size = {0, 0};
    Vec2 viewDir = {0, 1};
    Vec2 centre = {0, 0};
    CCompassCanvas canvas;
    CompassCommand command;
    CMesh mesh;
    CMesh disc; // the dark disc without a map
    std::unique_ptr<CCompassQuads> dots;   // the agents, over the map
    std::unique_ptr<CCompassSprite> ring;  // round the highlighted agent's dot
    std::unique_ptr<CCompassSprite> star;  // the quest objective: a star inside, an arrow on the rim
    std::unique_ptr<CCompassArrow> arrow;  // the player, under the lock
    std::unique_ptr<CCompassQuads> strokes; // ribbons across the round dot of the dots' art
    // The pings' waves and spots, one of each a ping, the unused hidden.
    std::unique_ptr<CCompassPingRing> pingRings[COMPASS_MAX_PINGS];
    std::unique_ptr<CCompassSprite> pingCentres[COMPASS_MAX_PINGS];
    CCompassMarkers markers;
    std::unique_ptr<CMapDisc> map; // none: the disc is drawn dark
    std::unique_ptr<CRose> rose;   // with the map
    float questAngle = 0;
    CompassSnapshot snapshot = {};
    uint32_t hoveredMarker = 0; // drawn at full opacity while a flag is dragged over it
    uint32_t tipMarker = 0;     // the marker whose name is the tooltip
    // The command buttons, made by the first drawing in an explorable area with heroes and kept
    // (shown disabled) when that ceases.
    bool buttons = false;
    unsigned hoveredButton = COMPASS_NO_BUTTON;
    bool clearHovered = false;
    unsigned tipKind = COMPASS_NO_TIP; // the buttons' tooltip shown
    unsigned pingsHeard = 0;           // the canvas's pings already sounded
    std::unique_ptr<CButtonOverlay> overlay; // made with the buttons
    HFrameImageList buttonArt;
    HFrameImageList flagArt;
    HGrModel flagModels[COMPASS_FLAGS]; // of the placed flags, each keeping the look it was made with
    UiSpring2 smoothing = {0.5f, {0, 0}, {0, 0}, {0, 0}}; // the shown centre while observing

    Rect Square() const { return CompassSquare(size); }
    CompassView View() const
    {
        return {centre, s_world->locked() ? Vec2{0, 1} : viewDir};
    }
    void Update(float seconds);
    void Build(const CompassView& view, float seconds);
};

void Compass::Update(float seconds)
{
    // Round the controlled agent; without one, round the marker the agent view follows; else
    // where it was.
    CharMarker focus;
    if (const uint32_t agent = s_world->controlled(); agent && s_world->validate(agent))
    {
        const Vec2 p = s_world->position(agent);
        if (std::isfinite(p.x) && std::isfinite(p.y))
            smoothing.target = p;
    }
    else if (const uint32_t id = s_world->focusMarker(); id && IMarkerGet(id, &focus) &&
                                                         std::isfinite(focus.location.x) && std::isfinite(focus.location.y))
        smoothing.target = {focus.location.x, focus.location.y};
    // An observer's compass glides after the watched agent; a player's stays on its own.
    if (s_world->observing())
        UiSmoothDampStep2(&smoothing, seconds);
    else
        smoothing.current = smoothing.target, smoothing.velocity = {0, 0};
    if (std::isfinite(smoothing.current.x) && std::isfinite(smoothing.current.y))
        centre = smoothing.current;
    else
        smoothing.current = centre, smoothing.velocity = {0, 0};
    Vec2 dir = s_world->cameraDirection();
    const float len2 = dir.x * dir.x + dir.y * dir.y;
    if (len2 > 0.001f && std::isfinite(len2))
    {
        const float len = std::sqrt(len2);
        viewDir = {dir.x / len, dir.y / len};
    }
    const CompassView view = View();
    if (map)
        map->Update(centre, view.rotation);
    if (rose)
        rose->Turn(view.rotation);
    if (canvas.Update(s_world->nowMs(), seconds, Square(), view))
        FrameClearContent(frameId);
    // New pings sound once a frame, and only on a compass the player sees.
    if (canvas.PingsAdded() != pingsHeard)
    {
        pingsHeard = canvas.PingsAdded();
        FrameClearContent(frameId); // the new pings' models join the picture
        if (FrameIsVisible(frameId))
            s_world->sound(COMPASS_PING_SOUND);
    }
    Build(view, seconds);
}

void Compass::Build(const CompassView& view, float seconds)
{
    const Rect sq = Square();
    const float side = std::fmin(sq.x1 - sq.x0, sq.y1 - sq.y0);
    const Vec2 mid = {(sq.x0 + sq.x1) / 2, (sq.y0 + sq.y1) / 2};
    CompassSnapshot& snap = snapshot;
    snap = {};
    snap.square = sq;
    snap.view = view;
    mesh.Clear();
    disc.Clear();
    if (side <= 0)
    {
        mesh.Commit();
        disc.Commit();
        return;
    }

    // The face: the dark disc (the map's when there is one), its rim and the rose's ticks (north
    // marked).
    if (!map)
        disc.Disc(mid, COMPASS_DISC_RADIUS * side, DISC_COLOUR, 48);
    disc.Commit();
    mesh.Ring(mid, COMPASS_DISC_RADIUS * side + side * 0.03f, side * 0.03f, RIM_COLOUR, 48);
    for (unsigned k = 0; k < 16; ++k)
    {
        const float a = 2 * PI * (float)k / 16;
        // World direction of the tick, turned like every compass point.
        const Vec2 w = {std::sin(a), std::cos(a)};
        const Vec2 d = {w.x * view.rotation.y - w.y * view.rotation.x, w.x * view.rotation.x + w.y * view.rotation.y};
        const float r0 = COMPASS_DISC_RADIUS * side * (k % 4 ? 0.93f : 0.86f), r1 = COMPASS_DISC_RADIUS * side;
        const Vec2 n = {-d.y, d.x};
        const float h = side * (k == 0 ? 0.012f : 0.005f);
        mesh.Quad({mid.x + d.x * r0 - n.x * h, mid.y + d.y * r0 - n.y * h}, {mid.x + d.x * r0 + n.x * h, mid.y + d.y * r0 + n.y * h},
                  {mid.x + d.x * r1 - n.x * h, mid.y + d.y * r1 - n.y * h}, {mid.x + d.x * r1 + n.x * h, mid.y + d.y * r1 + n.y * h},
                  k == 0 ? 0xFFE04030 : 0xA0D0C0A0, k == 0 ? 0xFFE04030 : 0xA0D0C0A0, k == 0 ? 0xFFE04030 : 0xA0D0C0A0,
                  k == 0 ? 0xFFE04030 : 0xA0D0C0A0);
    }

    // Strokes: ribbons through their points (Catmull-Rom), 1.92 units a side on a 256 compass,
    // across the dots' round dot: its top at the first point, its bottom at the last, its middle
    // row between.
    const float halfWidth = 1.92f * side / 256.0f;
    strokes->Clear();
    for (const CompassStrokeDraw& stroke : canvas.Strokes())
    {
        const std::vector<Vec2>& p = stroke.points;
        const size_t n = p.size();
        Vec2 prevTangent = {0, 0};
        bool first = true;
        for (size_t i = 0; i + 1 < n; ++i)
        {
            const Vec2 p0 = p[i ? i - 1 : 0], p1 = p[i], p2 = p[i + 1], p3 = p[std::min(i + 2, n - 1)];
            for (unsigned s = 0; s < 4 || (i + 2 == n && s == 4); ++s)
            {
                const float t = (float)s * 0.25f;
                const Vec2 a = {(-p0.x + 3 * p1.x - 3 * p2.x + p3.x) / 2, (-p0.y + 3 * p1.y - 3 * p2.y + p3.y) / 2};
                const Vec2 b = {(2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x) / 2, (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y) / 2};
                const Vec2 c = {(p2.x - p0.x) / 2, (p2.y - p0.y) / 2};
                Vec2 at = {((a.x * t + b.x) * t + c.x) * t + p1.x, ((a.y * t + b.y) * t + c.y) * t + p1.y};
                Vec2 tan = {(3 * a.x * t + 2 * b.x) * t + c.x, (3 * a.y * t + 2 * b.y) * t + c.y};
                // Keep the ribbon inside the drawing circle.
                const Vec2 off = {at.x - mid.x, at.y - mid.y};
                const float r = std::sqrt(off.x * off.x + off.y * off.y), rmax = COMPASS_DRAW_RADIUS * (sq.x1 - sq.x0);
                if (r > rmax)
                    at = {mid.x + off.x * rmax / r, mid.y + off.y * rmax / r};
                const float tl = std::sqrt(tan.x * tan.x + tan.y * tan.y);
                tan = tl > 1e-6f ? Vec2{tan.x / tl, tan.y / tl} : prevTangent;
                if (tan.x * prevTangent.x + tan.y * prevTangent.y < 0)
                    tan = {-tan.x, -tan.y};
                prevTangent = tan;
                const Vec2 o = {-tan.y * halfWidth, tan.x * halfWidth};
                const float intensity = s == 4 ? stroke.intensity[i + 1] : stroke.intensity[i];
                const uint32_t colour = IWithAlpha(stroke.colour, intensity);
                const Vec2 l = {at.x - o.x, at.y - o.y}, rr = {at.x + o.x, at.y + o.y};
                const float v = first ? 0.0f : s == 4 ? 0.5f : 0.25f;
                strokes->Pair(l, rr, colour, v, !first);
                first = false;
            }
        }
        ++snap.strokes;
    }
    strokes->Commit();

    // Agents inside the disc: a dot each over the dots' texture, its name colour (halved in
    // style 1), the diamond column in style 2; later classes draw over earlier ones.
    const uint32_t controlled = s_world->controlled();
    const bool locked = s_world->locked();
    const uint32_t highlighted = s_world->observing() ? controlled : s_world->target();
    const float dotHalf = side * 6.0f / 256.0f;
    std::vector<uint32_t> agents;
    dots->Clear();
    ring->Show(false);
    for (const DotClass& cls : DOT_CLASSES)
    {
        agents.clear();
        s_world->collect(cls.query, &agents);
        for (uint32_t agent : agents)
        {
            if ((locked && agent == controlled) || !s_world->validate(agent))
                continue;
            Vec2 at;
            if (!CompassWorldToFrame(sq, view, s_world->position(agent), COMPASS_DISC_RADIUS, false, &at))
                continue;
            uint32_t colour = s_world->nameColour(agent) | 0xFF000000;
            if (cls.style == 1)
                colour = 0xFF000000 | ((colour >> 1) & 0x7F7F7F);
            const float s0 = cls.style == 2 ? 0.5f : 0.0f;
            dots->Quad(at, dotHalf, colour, s0, 0, s0 + 0.5f, 0.484375f);
            snap.dots.push_back({agent, at, colour});
            if (agent == highlighted && highlighted)
            {
                ring->Place(at, 3 * dotHalf, 0);
                ring->SetTexturePart({s0, 0}, {0.5f, 0.5f});
                ring->Show(true);
                snap.ringShown = true;
                snap.ringAt = at;
            }
        }
    }
    dots->Commit();

    // The player's arrow under the lock, along the view.
    arrow->Show(false);
    if (locked && controlled && s_world->validate(controlled))
    {
        Vec2 at;
        CompassWorldToFrame(sq, view, s_world->position(controlled), INFINITY, false, &at);
        const Vec2 d = {viewDir.x * view.rotation.y - viewDir.y * view.rotation.x,
                        viewDir.x * view.rotation.x + viewDir.y * view.rotation.y};
        if (std::isfinite(at.x) && std::isfinite(at.y))
        {
            arrow->Place(at, d, side * 0.6f / 256.0f);
            arrow->Show(true);
            snap.arrowShown = true;
            snap.arrowAt = at;
        }
    }

    // Command flags, on the rim when far: a model each, made when the flag comes (lit over a
    // marker) and closed when it goes.
    bool flagsChanged = false;
    for (unsigned k = 0; k < COMPASS_FLAGS; ++k)
    {
        const CompassFlag& flag = canvas.Flag(k);
        if (flag.placed && !flagModels[k])
            flagModels[k] = IFlagModel(flagArt, k, flag.highlighted), flagsChanged = true;
        else if (!flag.placed && flagModels[k])
        {
            HandleClose(flagModels[k]);
            flagModels[k] = HGrModel();
            flagsChanged = true;
        }
    }
    if (flagsChanged)
        FrameClearContentLayers(frameId, 1u << FLAG_LAYER);
    for (unsigned k = 0; k < COMPASS_FLAGS; ++k)
    {
        const CompassFlag& flag = canvas.Flag(k);
        if (!flag.placed)
            continue;
        Vec2 at;
        CompassWorldToFrame(sq, view, flag.world, COMPASS_DISC_RADIUS, true, &at);
        const uint32_t colour = flag.highlighted ? 0xFFFFFFFF : FLAG_COLOURS[k];
        snap.flags.push_back({k, at, colour});
        if (const HGrModel model = flagModels[k])
        {
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, {at.x, at.y, 0});
            GrTransformScale(GR_TRANSFORM_WORLD, side * 32.0f / 256.0f);
            GrModelSetTransform(model, 0);
        }
    }

    // Map markers shown on the compass (flag bit 1) in explored parts: their icons, faded near
    // the middle, on the rim when far. A marker met for the first time takes its icon slot.
    unsigned cursor = 0;
    CharMarker marker;
    markers.Clear();
    const float iconHalf = side * 16.0f / 256.0f;
    while (s_world->marker(&cursor, &marker))
    {
        if (!markers.Known(marker.markerId))
            markers.Add(marker, IMarkerVisible(marker));
        const Vec2 world = {marker.location.x, marker.location.y};
        if (!markers.Visible(marker.markerId) || !std::isfinite(world.x) || !std::isfinite(world.y))
            continue;
        Vec2 at;
        CompassWorldToFrame(sq, view, world, COMPASS_DISC_RADIUS, true, &at);
        const double dx = (double)world.x - view.centre.x, dy = (double)world.y - view.centre.y;
        const float r = (float)(std::sqrt(dx * dx + dy * dy) * COMPASS_DISC_RADIUS / COMPASS_WORLD_RADIUS);
        const uint8_t alpha = CompassMarkerAlpha(r, marker.markerId == hoveredMarker);
        markers.Quad(marker.markerId, at, iconHalf, alpha);
        snap.markers.push_back({marker.markerId, at, (uint32_t)alpha << 24 | 0xFFFFFF});
    }
    markers.Commit();

    // The quest objective: a star spinning inside the disc, an arrow on the rim pointing to it
    // outside (one turn in 16 seconds).
    uint32_t questId = 0;
    Vec2 objective;
    star->Show(false);
    if (s_world->quest(&questId, &objective))
    {
        questAngle -= seconds * 0.0625f * 2 * PI;
        questAngle = std::fmod(questAngle, 2 * PI);
        if (questAngle < 0)
            questAngle += 2 * PI;
        Vec2 at;
        const bool inside = CompassWorldToFrame(sq, view, objective, COMPASS_DISC_RADIUS, true, &at);
        const float phi = std::atan2(at.y - mid.y, at.x - mid.x);
        snap.questShown = std::isfinite(at.x) && std::isfinite(at.y);
        snap.questOnRim = !inside;
        snap.questAt = at;
        const float scale = 16.0f * side / 256.0f;
        if (snap.questShown && inside)
        {
            const float dist = std::sqrt((at.x - mid.x) * (at.x - mid.x) + (at.y - mid.y) * (at.y - mid.y)) / side;
            const uint32_t alpha = dist < 0.1015625f ? (uint32_t)std::floor(dist * 255 / 0.1015625f) : 255;
            star->SetTexturePart({0, 0}, {0.5f, 1});
            star->SetColour(std::min(alpha, 255u) << 24 | 0xFFFFFF);
            star->Place(at, (1.0f + 0.2f * std::sin(8 * questAngle)) * scale, phi + questAngle);
            star->Show(true);
        }
        else if (snap.questShown)
        {
            star->SetTexturePart({0.5f, 0}, {0.5f, 1});
            star->SetColour(0xFFFFFFFF);
            star->Place(at, (1.5f + 0.1f * std::sin(12 * questAngle)) * scale, phi);
            star->Show(true);
        }
    }

    // Pings: a wave going out over the disc each second and a spot at the point (on the drawing
    // circle when beyond it), 19.2 units on a 256 compass.
    const std::vector<CompassPingDraw> pings = canvas.Pings(sq, view);
    for (unsigned k = 0; k < COMPASS_MAX_PINGS; ++k)
    {
        const bool shown = k < pings.size();
        pingRings[k]->Show(shown);
        pingCentres[k]->Show(shown);
        if (!shown)
            continue;
        const CompassPingDraw& ping = pings[k];
        pingRings[k]->Place(mid, COMPASS_DISC_RADIUS * side, ping.ringAt, ping.ringSpan,
                            (ping.colour & 0xFFFFFF) | (uint32_t)ping.ringAlpha << 24);
        pingCentres[k]->Place(ping.centre, side * PING_SPOT / 256.0f, 0);
        pingCentres[k]->SetColour((ping.colour & 0xFFFFFF) | (uint32_t)ping.centreAlpha << 24);
    }
    snap.pings = (unsigned)canvas.PingList().size();
    snap.waitingKnots = canvas.WaitingKnots();
    mesh.Commit();
}

// The command buttons exist in explorable areas for a player with heroes or leading a party with
// followers.
bool ICommandButtons()
{
    return s_world->mapKind() != MISSION_MAP_OUTPOST && (s_world->heroAgent(1) != 0 || s_world->leadsFollowers());
}

// A marker within 12 pixels of a 256-pixel compass (scaled with the square) of a frame point, as
// drawn last: the nearest, of equal distances the lower id; 0 for none.
uint32_t IMarkerUnder(const Compass& compass, Vec2 point, Vec2* at = nullptr)
{
    const CompassSnapshot& snap = compass.snapshot;
    const float height = snap.square.y1 - snap.square.y0;
    uint32_t best = 0;
    float bestD2 = INFINITY;
    if (!(height > 0))
        return 0;
    for (const CompassDot& m : snap.markers)
    {
        const float dx = (m.at.x - point.x) / height, dy = (m.at.y - point.y) / height;
        const float d2 = dx * dx + dy * dy;
        if (d2 < COMPASS_MARKER_HIT && (d2 < bestD2 || (d2 == bestD2 && m.agent < best)))
        {
            best = m.agent;
            bestD2 = d2;
            if (at)
                *at = m.at;
        }
    }
    return best;
}

// The shown marker at a world point: the nearest within about 519 units (12 pixels of a 256-pixel
// compass), of equal distances the higher id; 0 for none.
uint32_t IMarkerNear(Compass& compass, Vec2 world, CharMarker* found = nullptr)
{
    unsigned cursor = 0;
    CharMarker marker;
    uint32_t best = 0;
    double bestD2 = INFINITY;
    while (s_world->marker(&cursor, &marker))
    {
        if (!compass.markers.Known(marker.markerId))
            compass.markers.Add(marker, IMarkerVisible(marker));
        if (!compass.markers.Visible(marker.markerId))
            continue;
        const double scale = COMPASS_DISC_RADIUS / COMPASS_WORLD_RADIUS;
        const double dx = ((double)marker.location.x - world.x) * scale, dy = ((double)marker.location.y - world.y) * scale;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= COMPASS_MARKER_HIT && (d2 < bestD2 || (d2 == bestD2 && marker.markerId > best)))
        {
            best = marker.markerId;
            bestD2 = d2;
            if (found)
                *found = marker;
        }
    }
    return best;
}

// The marker's record by id; false when it is gone.
bool IMarkerGet(uint32_t id, CharMarker* out)
{
    unsigned cursor = 0;
    while (s_world->marker(&cursor, out))
        if (out->markerId == id)
            return true;
    return false;
}


bool ICommandable(unsigned k)
{
    if (s_world->mapKind() == MISSION_MAP_OUTPOST)
        return false;
    return k == 0 ? s_world->heroAgent(1) != 0 || s_world->leadsFollowers() : k < COMPASS_FLAGS && s_world->heroAgent(k) != 0;
}

// Sends flag k to a world point (x and y +infinity: the flag is taken away). Flags are commanded
// only in explorable areas, and only for a hero that is still there; false when nothing was sent.
bool ISendFlag(unsigned k, const CharMapPoint& point)
{
    if (k >= COMPASS_FLAGS || s_world->mapKind() != MISSION_MAP_GAME)
        return false;
    uint32_t agent = 0;
    if (k && !(agent = s_world->heroAgent(k)))
        return false;
    s_world->sendFlag(agent, point);
    return true;
}

void IClearFlag(Compass& compass, unsigned k)
{
    if (k >= COMPASS_FLAGS || !compass.canvas.Flag(k).placed)
        return;
    if (ISendFlag(k, {INFINITY, INFINITY, 0}))
        compass.canvas.FlagRemoved(k);
}

void IClearFlags(Compass& compass)
{
    for (unsigned k = 0; k < COMPASS_FLAGS; ++k)
        IClearFlag(compass, k);
}

void IApply(Compass& compass, uint32_t actions, unsigned key)
{
    if (actions & COMPASS_DO_STOP_TIMER)
        FrameKillTimer(compass.frameId, COMPASS_COMMAND_TIMER);
    if (actions & COMPASS_DO_START_TIMER)
        FrameSetTimer(compass.frameId, COMPASS_COMMAND_TIMER, COMPASS_COMMAND_KEY_SECONDS);
    if (actions & COMPASS_DO_CLEAR_FLAG)
        IClearFlag(compass, key);
    if (actions & COMPASS_DO_CANCEL_DRAG)
        FrameDragCancel();
    if (actions & COMPASS_DO_REDRAW)
        FrameClearContent(compass.frameId);
}

// The tooltip of the marker under a dragged flag (`at` its drawn point): its name, 12 units from it
// toward the middle of the screen; none without a marker or a name.
void IMarkerTip(Compass& compass, uint32_t id, Vec2 at)
{
    if (id == compass.tipMarker)
        return;
    compass.tipMarker = id;
    CharMarker marker;
    if (!id || !IMarkerGet(id, &marker) || !marker.name || !marker.name[0])
    {
        FrameClearTip(compass.frameId);
        return;
    }
    const char16_t* tip = (const char16_t*)marker.name;
    FrameSetTip(compass.frameId, 0, UiTipTextFrameProc, (uintptr_t)tip, StrBytes(tip));
    const Rect client = FrameGetClientRect(compass.frameId);
    const Vec2 middle = FrameToScreenFraction({(client.x0 + client.x1) / 2, (client.y0 + client.y1) / 2});
    // From the frame's bottom-left corner (root y grows upward): a compass in the upper half hangs
    // the tip below the marker by its top corner, one in the lower half stands it above.
    const bool left = middle.x < 0.5f, upper = middle.y > 0.5f;
    const uint32_t corner = (upper ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM) | (left ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT);
    const Vec2 position = {at.x + (left ? 12.0f : -12.0f), at.y + (upper ? -12.0f : 12.0f)};
    FrameSetTipPosition(compass.frameId, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, corner, &position);
}

void IMarkerTipEnd(Compass& compass)
{
    compass.hoveredMarker = 0;
    if (compass.tipMarker)
        FrameClearTip(compass.frameId);
    compass.tipMarker = 0;
}

// Whether flag k is placed: the party flag, or the flag of a hero that is there.
bool IFlagPlaced(const Compass& compass, unsigned k)
{
    return k < COMPASS_FLAGS && compass.canvas.Flag(k).placed && (k == 0 || s_world->heroAgent(k));
}

bool IAnyFlagPlaced(const Compass& compass)
{
    for (unsigned k = 0; k < COMPASS_FLAGS; ++k)
        if (IFlagPlaced(compass, k))
            return true;
    return false;
}

CompassZone IButtonZone(const Compass& compass, Vec2 point)
{
    const Rect sq = compass.Square();
    return CompassFindButton(sq.x1 - sq.x0, compass.size.y, point, IAnyFlagPlaced(compass));
}

// The buttons take the points of their ring, whatever the angle, and any point while one is lit.
bool IButtonsClaim(const Compass& compass, Vec2 point)
{
    return compass.buttons && (compass.hoveredButton != COMPASS_NO_BUTTON || compass.clearHovered ||
                               IButtonZone(compass, point).inRing);
}

void IButtonsHover(Compass& compass, Vec2 point)
{
    if (!compass.buttons)
        return;
    const CompassZone zone = IButtonZone(compass, point);
    if (zone.button != COMPASS_NO_BUTTON && !ICommandable(zone.button))
        return;
    if (zone.button == compass.hoveredButton && zone.clear == compass.clearHovered)
        return;
    compass.hoveredButton = zone.button;
    compass.clearHovered = zone.clear;
    FrameClearContent(compass.frameId);
}

void IButtonsDraw(Compass& compass, uint32_t layers)
{
    const Rect sq = compass.Square();
    const float side = sq.x1 - sq.x0, top = compass.size.y;
    const unsigned commandFlag = compass.command.commandFlag;
    if (layers & (1u << MESH_LAYER))
    {
        if (!compass.overlay)
            compass.overlay = std::make_unique<CButtonOverlay>();
        if (const HGrModel overlay = compass.overlay->Placed(side, top))
            UiAddModels(compass.frameId, 1, &overlay, MESH_LAYER);
    }
    if (layers & (1u << BUTTON_LAYER))
        for (unsigned i = 0; i < 4; ++i)
        {
            const unsigned image = CompassButtonImage(i, !ICommandable(i), compass.hoveredButton == i,
                                                      IFlagPlaced(compass, i), commandFlag);
            UiAddImage(compass.frameId, CompassButtonRect(side, top, i), compass.buttonArt, image, BUTTON_LAYER);
        }
    if (layers & (1u << CLEAR_BUTTON_LAYER))
        UiAddImage(compass.frameId, CompassButtonRect(side, top, 4), compass.buttonArt,
                   CompassClearButtonImage(IAnyFlagPlaced(compass), compass.clearHovered), CLEAR_BUTTON_LAYER);
}

// The tooltip of the button under the mouse: what the clear button does, or the flag's (its hero
// named). It hangs below the buttons' square toward the middle of the screen. Only the buttons'
// own tip is taken away when the mouse leaves them.
void IButtonsTip(Compass& compass)
{
    const unsigned button = compass.hoveredButton;
    unsigned kind = COMPASS_NO_TIP;
    if (compass.clearHovered)
        kind = 0;
    else if (button < 4)
        kind = IFlagPlaced(compass, button) ? 1 : button == 0 ? (s_world->leader() ? 3 : 2) : 3 + button;
    if (kind == COMPASS_NO_TIP)
    {
        if (compass.tipKind != COMPASS_NO_TIP)
            FrameClearTip(compass.frameId);
        compass.tipKind = COMPASS_NO_TIP;
        return;
    }
    if (kind == compass.tipKind && FrameHasTip(compass.frameId))
        return;
    compass.tipKind = kind;
    const uint16_t* name = kind >= 4 ? s_world->heroName(button) : nullptr;
    UiTipSetText(compass.frameId, 0,
                 name ? TextEncodeStringArgs(COMPASS_TIP_TEXTS[kind], TEXT_PARAM_CODED_FIRST, name, 0)
                      : TextEncodeString(COMPASS_TIP_TEXTS[kind]));
    const Rect sq = compass.Square();
    const float side = sq.x1 - sq.x0;
    const Rect client = FrameGetClientRect(compass.frameId);
    const bool right = FrameToScreenFraction({client.x0, client.y0}).x > 0.25f;
    const Vec2 offset = {(right ? 0.25f : -0.25f) * side, 0.1f * side};
    FrameSetTipPosition(compass.frameId, FRAME_TIP_BOTTOM | (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT),
                        FRAME_TIP_TOP | (right ? FRAME_TIP_RIGHT : FRAME_TIP_LEFT), &offset);
}

// A click released on the buttons (or beside them): what the compass must then do.
uint32_t IButtonClick(Compass& compass, Vec2 point)
{
    const CompassZone zone = IButtonZone(compass, point);
    if (zone.button != COMPASS_NO_BUTTON && !ICommandable(zone.button))
    {
        compass.command.commandFlag = COMPASS_NO_FLAG;
        return COMPASS_DO_REDRAW;
    }
    if (zone.clear)
    {
        IClearFlags(compass);
        compass.command.commandFlag = COMPASS_NO_FLAG;
        return COMPASS_DO_REDRAW;
    }
    if (zone.button == COMPASS_NO_BUTTON)
        return compass.command.Stop();
    return compass.command.Choose(zone.button);
}

// The quest flash stays over the objective's star (hidden while no star shows).
void IPlaceQuestEffect(const Compass& compass)
{
    const unsigned effect = FrameGetChild(compass.frameId, COMPASS_QUEST_EFFECT_CHILD);
    if (!effect)
        return;
    const CompassSnapshot& snap = compass.snapshot;
    FrameShow(effect, snap.questShown);
    if (snap.questShown)
        FrameSetRect(effect, {snap.questAt.x - COMPASS_QUEST_EFFECT_SIZE / 2, snap.questAt.y - COMPASS_QUEST_EFFECT_SIZE / 2},
                     {COMPASS_QUEST_EFFECT_SIZE, COMPASS_QUEST_EFFECT_SIZE});
}

Compass* IFromHdr(const FrameMsgHdr& hdr)
{
    return hdr.param ? (Compass*)*hdr.param : nullptr;
}

std::vector<Compass*> s_compasses;

} // namespace

void CompassSetWorld(const CompassWorld* world)
{
    if (!world)
    {
        s_world = &s_gameWorld;
        return;
    }
    s_customWorld = *world;
    // The members a replacement leaves out answer "none" and do nothing.
    CompassWorld& w = s_customWorld;
    if (!w.mapKind)
        w.mapKind = [] { return (uint32_t)MISSION_MAP_OUTPOST; };
    if (!w.groundHit)
        w.groundHit = [](Vec2, CharMapPoint*) { return false; };
    if (!w.heroAgent)
        w.heroAgent = [](unsigned) { return 0u; };
    if (!w.sendFlag)
        w.sendFlag = [](uint32_t, const CharMapPoint&) {};
    if (!w.groundFlag)
        w.groundFlag = [](unsigned, const CharMapPoint*) {};
    if (!w.flagSound)
        w.flagSound = [] {};
    if (!w.observing)
        w.observing = [] { return false; };
    if (!w.leadsFollowers)
        w.leadsFollowers = [] { return false; };
    if (!w.staticMap)
        w.staticMap = [] { return false; };
    if (!w.explored)
        w.explored = [](Vec2) { return true; };
    if (!w.placedFlag)
        w.placedFlag = [](unsigned, Vec2*) { return false; };
    if (!w.focusMarker)
        w.focusMarker = [] { return 0u; };
    if (!w.leader)
        w.leader = [] { return false; };
    if (!w.heroName)
        w.heroName = [](unsigned) { return (const uint16_t*)nullptr; };
    if (!w.sound)
        w.sound = [](uint32_t) {};
    s_world = &s_customWorld;
}

bool CompassGetSnapshot(unsigned frameId, CompassSnapshot* out)
{
    for (Compass* c : s_compasses)
        if (c->frameId == frameId)
        {
            *out = c->snapshot;
            out->tipKind = c->tipKind;
            return true;
        }
    return false;
}

uintptr_t CompassFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    Compass* compass = IFromHdr(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            compass = new Compass(hdr.frameId);
            *hdr.param = (uintptr_t)compass;
            // Flags placed before the compass was made stand on it at once, none lit.
            for (unsigned k = 0; k < COMPASS_FLAGS; ++k)
                if (Vec2 at; s_world->placedFlag(k, &at))
                    compass->canvas.FlagMoved(k, at, false);
            s_compasses.push_back(compass);
            for (uint32_t msg : {(uint32_t)FRAME_MSG_PREPARE, (uint32_t)COMPASS_UI_MSG_DRAW, (uint32_t)COMPASS_UI_MSG_PING,
                                 (uint32_t)COMPASS_UI_MSG_HERO_FLAG, (uint32_t)COMPASS_UI_MSG_PARTY_FLAG,
                                 (uint32_t)COMPASS_UI_MSG_PARTY_CALL, (uint32_t)CHAR_MSG_MARKER,
                                 (uint32_t)CHAR_MSG_MAP_EXPLORED})
                FrameRegisterMsg(hdr.frameId, msg);
            for (const uint32_t msg : COMPASS_QUEST_TARGET_MSGS)
                FrameRegisterMsg(hdr.frameId, msg);
            for (const uint32_t msg : COMPASS_PARTY_MSGS)
                FrameRegisterMsg(hdr.frameId, msg);
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (compass)
            {
                std::erase(s_compasses, compass);
                delete compass;
            }
            *hdr.param = 0;
            return 0;
        default: break;
    }
    if (!compass)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            compass->size = {paint.clientWidth, paint.clientHeight};
            compass->buttons = compass->buttons || ICommandButtons();
            if (compass->buttons)
            {
                IButtonsDraw(*compass, paint.layers);
                IButtonsTip(*compass);
            }
            if (compass->rose && (paint.layers & (1u << ROSE_LAYER)))
                if (const HGrModel face = compass->rose->Placed(compass->Square()))
                    UiAddModels(hdr.frameId, 1, &face, ROSE_LAYER);
            if ((paint.layers & (1u << DISC_LAYER)) && !compass->map)
                if (const HGrModel model = compass->disc.Model())
                    UiAddModels(hdr.frameId, 1, &model, DISC_LAYER);
            if (paint.layers & (1u << MESH_LAYER))
            {
                compass->Build(compass->View(), 0);
                if (compass->map)
                    if (const HGrModel disc = compass->map->Placed(compass->Square()))
                        UiAddModels(hdr.frameId, 1, &disc, MESH_LAYER);
                // The dots and the ring over the map, under the strokes, pings and flags.
                const HGrModel over[4] = {compass->dots->Model(), compass->ring->Model(), compass->mesh.Model(),
                                          compass->strokes->Model()};
                for (const HGrModel& model : over)
                    if (model)
                        UiAddModels(hdr.frameId, 1, &model, MESH_LAYER);
            }
            if (paint.layers & (1u << QUEST_LAYER))
            {
                for (const HGrModel& model : {compass->star->Model(), compass->arrow->Model()})
                    if (model)
                        UiAddModels(hdr.frameId, 1, &model, QUEST_LAYER);
                static_assert(PING_LAYER == QUEST_LAYER);
                // The live pings' (a ping coming or going clears the content).
                const size_t pings = std::min<size_t>(compass->canvas.PingList().size(), COMPASS_MAX_PINGS);
                for (unsigned k = 0; k < pings; ++k)
                    for (const HGrModel& model : {compass->pingRings[k]->Model(), compass->pingCentres[k]->Model()})
                        if (model)
                            UiAddModels(hdr.frameId, 1, &model, PING_LAYER);
            }
            static_assert(FLAG_LAYER == QUEST_LAYER); // the flags over the quest's star and the arrow
            if (paint.layers & (1u << FLAG_LAYER))
                for (const HGrModel& model : compass->flagModels)
                    if (model)
                        UiAddModels(hdr.frameId, 1, &model, FLAG_LAYER);
            if (paint.layers & (1u << MARKER_LAYER))
                for (unsigned i = 0; i < compass->markers.Atlases(); ++i)
                    if (const HGrModel model = compass->markers.Model(i))
                        UiAddModels(hdr.frameId, 1, &model, MARKER_LAYER);
            if (paint.layers & (1u << TEXT_LAYER))
            {
                // The north letter, turned with the rose.
                const Rect sq = compass->Square();
                const float side = std::fmin(sq.x1 - sq.x0, sq.y1 - sq.y0);
                const CompassView view = compass->View();
                const Vec2 mid = {(sq.x0 + sq.x1) / 2, (sq.y0 + sq.y1) / 2};
                const Vec2 d = {-view.rotation.x, view.rotation.y};
                const float r = COMPASS_DISC_RADIUS * side * 0.72f;
                const Vec2 at = {mid.x + d.x * r, mid.y + d.y * r};
                UiDrawText(hdr.frameId, u"N", 1, {at.x - 10, at.y - 10, at.x + 10, at.y + 10}, 0x11, 0, 0xFFE04030,
                           TEXT_LAYER);
            }
            return 0;
        }
        case FRAME_MSG_PREPARE:
        {
            const float seconds = wparam ? std::fmin(*(const float*)wparam, 1.0f) : 0.0f;
            const CompassView before = compass->View();
            if (compass->command.startDrag)
            {
                compass->command.startDrag = false;
                FrameDragStart(hdr.frameId, 0, FRAME_DRAG_DROP_ON_PRESS, 0, nullptr, 0);
                FrameClearContent(hdr.frameId);
            }
            compass->Update(seconds);
            IPlaceQuestEffect(*compass);
            const CompassView after = compass->View();
            if (before.rotation.x != after.rotation.x || before.rotation.y != after.rotation.y)
                FrameClearContentLayers(hdr.frameId, 1u << TEXT_LAYER);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& msg = *(FrameMsgMeasure*)wparam;
            msg.result = CompassMeasure({msg.availableWidth, msg.availableHeight});
            return 0;
        }
        case FRAME_MSG_HIT_TEST_CLIENT:
        {
            FrameMsgHitTest& test = *(FrameMsgHitTest*)wparam;
            compass->size = test.size;
            test.result = IButtonsClaim(*compass, test.point) || IMarkerUnder(*compass, test.point) != 0 ||
                          CompassInDisc(compass->Square(), test.point);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (m.button == 0 && std::isfinite(m.x) && std::isfinite(m.y) && !IButtonsClaim(*compass, {m.x, m.y}) &&
                CompassInDisc(compass->Square(), {m.x, m.y}))
                compass->canvas.MouseDown(CompassFrameToWorld(compass->Square(), compass->View(), {m.x, m.y}),
                                          s_world->nowMs());
            return 0;
        }
        case FRAME_MSG_MOUSE_MOVE:
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (hdr.msgId == FRAME_MSG_MOUSE_MOVE && std::isfinite(m.x) && std::isfinite(m.y))
                IButtonsHover(*compass, {m.x, m.y});
            if (hdr.msgId == FRAME_MSG_MOUSE_MOVE && std::isfinite(m.x) && std::isfinite(m.y))
                compass->canvas.MouseMove(CompassFrameToWorld(compass->Square(), compass->View(), {m.x, m.y}),
                                          s_world->nowMs());
            return 0;
        }
        case FRAME_MSG_MOUSE_UP:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            const bool finite = std::isfinite(m.x) && std::isfinite(m.y);
            if (finite)
            {
                compass->command.pendingFlag = COMPASS_NO_FLAG;
                FrameKillTimer(hdr.frameId, COMPASS_COMMAND_TIMER);
                if (compass->buttons)
                    IApply(*compass, IButtonClick(*compass, {m.x, m.y}), COMPASS_NO_FLAG);
            }
            const Vec2 at = finite ? CompassFrameToWorld(compass->Square(), compass->View(), {m.x, m.y}) : Vec2{INFINITY, INFINITY};
            compass->canvas.MouseUp(at, s_world->nowMs());
            return 0;
        }
        case FRAME_MSG_MOUSE_HOVER:
            if (!wparam && (compass->hoveredButton != COMPASS_NO_BUTTON || compass->clearHovered))
            {
                compass->hoveredButton = COMPASS_NO_BUTTON;
                compass->clearHovered = false;
                FrameClearContent(hdr.frameId);
            }
            if (!wparam && compass->canvas.Drawing())
                compass->canvas.MouseUp({INFINITY, INFINITY}, s_world->nowMs());
            return 0;
        case COMPASS_UI_MSG_DRAW:
        {
            if (!wparam)
                return 0;
            const CharMinimapDrawMsg& msg = *(const CharMinimapDrawMsg*)wparam;
            if (msg.knotCount > COMPASS_KNOTS_PER_MESSAGE || (msg.knotCount && !msg.knots))
                return 0;
            CompassKnot knots[COMPASS_KNOTS_PER_MESSAGE];
            for (unsigned i = 0; i < msg.knotCount; ++i)
                knots[i] = {(int32_t)msg.knots[2 * i], (int32_t)msg.knots[2 * i + 1]};
            compass->canvas.AddKnots((int32_t)msg.playerId, (int32_t)msg.value, msg.knotCount, knots, s_world->nowMs());
            return 0;
        }
        case COMPASS_UI_MSG_PING:
        {
            if (!wparam)
                return 0;
            const uint32_t* p = (const uint32_t*)wparam;
            // The knot's coordinates are signed 16-bit values.
            const CompassKnot knot = {(int16_t)(p[0] & 0xFFFF), (int16_t)(p[1] & 0xFFFF)};
            compass->canvas.AddPing(CompassKnotWorld(knot), p[2] ? p[2] : COMPASS_PING_COLOUR, 0, 0);
            FrameClearContent(hdr.frameId);
            return 0;
        }
        case COMPASS_MSG_GROUND_CLICK:
        case COMPASS_MSG_WORLD_POINT:
        {
            const unsigned k = compass->command.commandFlag;
            if (hdr.msgId == COMPASS_MSG_GROUND_CLICK && lparam)
                *(uint32_t*)lparam = k != COMPASS_NO_FLAG;
            if (k == COMPASS_NO_FLAG)
                return 0;
            if (wparam)
            {
                const float* xy = (const float*)wparam;
                CharMapPoint point;
                if (hdr.msgId == COMPASS_MSG_WORLD_POINT)
                    point = *(const CharMapPoint*)wparam;
                else if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]) || !s_world->groundHit({xy[0], xy[1]}, &point))
                    point = {INFINITY, INFINITY, 0};
                // A point that is not finite would take the flag away: nothing is sent for it.
                if (std::isfinite(point.x) && std::isfinite(point.y))
                    ISendFlag(k, point);
            }
            compass->command.commandFlag = COMPASS_NO_FLAG;
            FrameClearContent(hdr.frameId);
            return 0;
        }
        case COMPASS_MSG_COMMAND:
        {
            const unsigned k = wparam < COMPASS_NO_FLAG ? (unsigned)wparam : COMPASS_NO_FLAG;
            const bool placed = k < COMPASS_FLAGS && compass->canvas.Flag(k).placed;
            IApply(*compass, compass->command.Key(k, ICommandButtons(), ICommandable(k), placed), k);
            return 0;
        }
        case COMPASS_MSG_GUIDE_PATH:
            if (const CompassGuidePath* path = (const CompassGuidePath*)wparam)
                compass->canvas.SetGuidePath(path->count, path->points, s_world->nowMs());
            return 0;
        case COMPASS_MSG_CLEAR_FLAGS:
            IClearFlags(*compass);
            IApply(*compass, compass->command.Stop(), COMPASS_NO_FLAG);
            return 0;
        case COMPASS_MSG_PLACING:
            if (lparam)
                *(uint32_t*)lparam = compass->command.commandFlag != COMPASS_NO_FLAG;
            return 0;
        case COMPASS_MSG_COMMAND_FLAG:
            if (lparam)
                *(uint32_t*)lparam = compass->command.commandFlag;
            return 0;
        case COMPASS_MSG_FLAG_PLACED:
            if (lparam)
                *(uint32_t*)lparam = wparam < COMPASS_FLAGS && IFlagPlaced(*compass, (unsigned)wparam);
            return 0;
        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer*)wparam)->timerId == COMPASS_COMMAND_TIMER)
                IApply(*compass, compass->command.Timer(), COMPASS_NO_FLAG);
            return 0;
        case FRAME_MSG_DRAG_MOVE:
        {
            const FrameDragMsg& drag = *(const FrameDragMsg*)wparam;
            if (drag.kind != 0)
                return 0;
            char16_t name[UI_ART_NAME_CHARS];
            const uint32_t cursor = drag.acceptance ? FLAG_CURSORS[std::min(compass->command.commandFlag, COMPASS_NO_FLAG)]
                                                    : NO_DROP_CURSOR;
            FrameSetCursorArt(hdr.frameId, UiArtName(cursor, name), {0, 0});
            return 0;
        }
        case FRAME_MSG_DRAG_END:
        {
            const FrameDragMsg& drag = *(const FrameDragMsg*)wparam;
            if (drag.kind != 0)
                return 0;
            FrameClearCursor(hdr.frameId);
            IMarkerTipEnd(*compass);
            if (!drag.acceptance)
                IApply(*compass, compass->command.Stop() & ~COMPASS_DO_CANCEL_DRAG, COMPASS_NO_FLAG);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER:
        {
            FrameDragMsg& drag = *(FrameDragMsg*)wparam;
            if (drag.kind != 0)
                return 0;
            if (drag.acceptance)
                *(int32_t*)drag.acceptance = 1;
            IButtonsHover(*compass, {drag.x, drag.y});
            Vec2 at = {0, 0};
            if (const uint32_t hovered = IMarkerUnder(*compass, {drag.x, drag.y}, &at); hovered != compass->hoveredMarker)
            {
                compass->hoveredMarker = hovered;
                FrameClearContent(hdr.frameId);
            }
            IMarkerTip(*compass, compass->hoveredMarker, at);
            return 0;
        }
        case FRAME_MSG_DRAG_TARGET:
            if (!wparam)
                IMarkerTipEnd(*compass);
            return 0;
        case FRAME_MSG_DROP:
        {
            const FrameDragMsg& drag = *(const FrameDragMsg*)wparam;
            if (drag.kind != 0 || !std::isfinite(drag.x) || !std::isfinite(drag.y))
                return 0;
            const unsigned k = compass->command.commandFlag;
            const CompassZone zone = compass->buttons ? IButtonZone(*compass, {drag.x, drag.y})
                                                      : CompassZone{COMPASS_NO_BUTTON, false, false};
            if (zone.button != COMPASS_NO_BUTTON && !ICommandable(zone.button))
            {
                compass->command.commandFlag = COMPASS_NO_FLAG;
                FrameClearContent(hdr.frameId);
                return 0;
            }
            if (drag.modifiers & 1)
            {
                // With the modifier a drop takes the flag (every flag when none is chosen) away.
                if (k == COMPASS_NO_FLAG)
                    IClearFlags(*compass);
                else
                    IClearFlag(*compass, k);
            }
            else if (zone.clear)
                IClearFlags(*compass);
            else if (zone.button != COMPASS_NO_BUTTON)
            {
                // A drop on another flag's button goes on placing that flag; on its own, stops.
                if (zone.button != k)
                {
                    compass->command.commandFlag = zone.button;
                    compass->command.startDrag = true;
                    FrameClearContent(hdr.frameId);
                    return 0;
                }
            }
            else if (const uint32_t id = IMarkerUnder(*compass, {drag.x, drag.y}))
            {
                // A flag dropped on a marker goes to the marker's own point.
                CharMarker marker;
                if (k != COMPASS_NO_FLAG && IMarkerGet(id, &marker))
                    ISendFlag(k, {marker.location.x, marker.location.y, marker.location.plane});
            }
            else if (k != COMPASS_NO_FLAG && CompassInDisc(compass->Square(), {drag.x, drag.y}))
            {
                // The flag moves when the game server says it did.
                const Vec2 world = CompassFrameToWorld(compass->Square(), compass->View(), {drag.x, drag.y});
                ISendFlag(k, {world.x, world.y, 0});
            }
            IApply(*compass, compass->command.Stop() & ~COMPASS_DO_CANCEL_DRAG, COMPASS_NO_FLAG);
            return 0;
        }
        case CHAR_MSG_QUEST_ADDED:
        case CHAR_MSG_QUEST_ACTIVE_MOVED:
        case CHAR_MSG_QUEST_ACTIVATED:
        case CHAR_MSG_QUEST_LOCATED:
        {
            if (!wparam)
                return 0;
            const CharChallengeMsg& msg = *(const CharChallengeMsg*)wparam;
            uint32_t active = 0;
            Vec2 objective;
            s_world->quest(&active, &objective);
            if (active && active != msg.id)
                return 0;
            // A new objective is announced by a flash over its star.
            if (std::isfinite(msg.location.x) || std::isfinite(msg.location.y))
            {
                if (const unsigned old = FrameGetChild(hdr.frameId, COMPASS_QUEST_EFFECT_CHILD))
                    FrameDestroy(old);
                const float scale = COMPASS_QUEST_EFFECT_SCALE;
                if (const unsigned effect = FrameCreate(hdr.frameId, 0, COMPASS_QUEST_EFFECT_CHILD, CompassQuestEffectProc,
                                                        (uintptr_t)&scale, nullptr))
                {
                    FrameSetDepth(effect, 1);
                    IPlaceQuestEffect(*compass);
                }
                s_world->sound(COMPASS_QUEST_SOUND);
            }
            return 0;
        }
        case CHAR_MSG_MARKER:
        {
            // A marker set or changed: its visibility and icon again (a removed one stays undrawn).
            CharMarker marker;
            if (IMarkerGet((uint32_t)wparam, &marker))
                compass->markers.Add(marker, IMarkerVisible(marker));
            return 0;
        }
        case CHAR_MSG_MAP_EXPLORED:
        {
            // One walk of the markers: each the compass knows is shown or hidden afresh.
            unsigned cursor = 0;
            CharMarker marker;
            while (s_world->marker(&cursor, &marker))
                if (compass->markers.Known(marker.markerId))
                    compass->markers.SetVisible(marker.markerId, IMarkerVisible(marker));
            return 0;
        }
        case PARTY_MSG_HENCHMAN_ADDED:
        case PARTY_MSG_HENCHMAN_REMOVED:
        case PARTY_MSG_HERO_ADDED:
        case PARTY_MSG_HERO_REMOVED:
        case PARTY_MSG_LEADER:
            FrameClearContent(hdr.frameId);
            return 0;
        case COMPASS_UI_MSG_PARTY_CALL:
            if (wparam && ((const uint32_t*)wparam)[1])
                compass->canvas.AddPing({0, 0}, COMPASS_PING_COLOUR, ((const uint32_t*)wparam)[1], 1);
            return 0;
        case COMPASS_UI_MSG_PARTY_FLAG:
        case COMPASS_UI_MSG_HERO_FLAG:
        {
            if (!wparam)
                return 0;
            const uint32_t* words = (const uint32_t*)wparam;
            unsigned flag = 0;
            if (hdr.msgId == COMPASS_UI_MSG_HERO_FLAG)
            {
                // The flag of the hero's place among the first seven; any other agent is ignored.
                flag = COMPASS_FLAGS;
                for (unsigned k = 1; k < COMPASS_FLAGS && flag == COMPASS_FLAGS; ++k)
                    if (const uint32_t agent = s_world->heroAgent(k); agent && agent == words[0])
                        flag = k;
                if (flag >= COMPASS_FLAGS)
                    return 0;
                ++words;
            }
            CharMapPoint point;
            memcpy(&point.x, words, sizeof(float));
            memcpy(&point.y, words + 1, sizeof(float));
            point.plane = words[2];
            if (std::isfinite(point.x) || std::isfinite(point.y) || point.plane)
            {
                compass->canvas.FlagMoved(flag, {point.x, point.y}, IMarkerNear(*compass, {point.x, point.y}) != 0);
                s_world->flagSound();
                s_world->groundFlag(flag, &point);
            }
            else
            {
                compass->canvas.FlagRemoved(flag);
                s_world->groundFlag(flag, nullptr);
            }
            FrameClearContent(hdr.frameId);
            return 0;
        }
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}
