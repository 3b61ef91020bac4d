/*
 * Shows the party's and the heroes' flags as textured quads, each with its own model so that it
 * can be moved and hidden alone. The constructor reads the flags once from the world table; after
 * that, interface messages move them. Both ways go through SetFlag, which stores the position,
 * picks the picture row and places the model. A zoom change only repeats the placing.
 */
#include "Vy/Ui/Map/GmMapAreaLayers.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Map/GmMapViewport.h"

#include <cstring>

namespace {

constexpr uint32_t FLAG_STAGE = 0x192;

// The layout must match GR_FVF_COLOR_UV, as the array goes to the geoset unchanged.
struct IFlagVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(IFlagVertex) == 24);

// The words hold the bits of two floats; copying the bytes reads them without converting their
// values or breaking aliasing rules.
Vec2 IFlagWordsPosition(const uint32_t* words)
{
    Vec2 p;
    memcpy(&p.x, &words[0], 4);
    memcpy(&p.y, &words[1], 4);
    return p;
}

Vec2 IHeroFlag(const CharHero& hero)
{
    return IFlagWordsPosition(hero.point);
}

} // namespace

HGrGeoset GmMapFlagGeometry(unsigned index, bool near)
{
    // Flag 2 near a marker, for example, takes u 0.5 to 0.75 and v 0.5 to 1. The caller closes the
    // returned geoset.
    const float left = (float)index * 0.25f, right = left + 0.25f;
    const float top = near ? 0.5f : 0.0f, bottom = top + 0.5f;
    const float h = GM_MAP_FLAG_HALF;
    const IFlagVertex v[4] = {
        {-h, h, 0, 0xFFFFFFFF, left, top},
        {h, h, 0, 0xFFFFFFFF, right, top},
        {-h, -h, 0, 0xFFFFFFFF, left, bottom},
        {h, -h, 0, 0xFFFFFFFF, right, bottom},
    };
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, (GrFvf)GR_FVF_COLOR_UV, v, 6, indices, 0);
}

GmMapFlagLayer::GmMapFlagLayer(GmMapViewport* viewport) : GmMapLayer(viewport)
{
    const HGrTexture art = MapTextureFromFile(GM_MAP_FLAG_ART_FILE, GR_TEXTURE_FULL_DETAIL);
    m_material = MapMaterialCreate(art, 7, FLAG_STAGE, 0);
    HandleCloseSafe(art);
    for (unsigned i = 0; i < GM_MAP_FLAGS; ++i)
    {
        // Each slot must be absent and have its model before SetFlag runs below, because SetFlag
        // shows or hides that model.
        m_flags[i] = {HGrModel(), {GM_MAP_ABSENT, GM_MAP_ABSENT}, false};
        const HGrGeoset geoset = GmMapFlagGeometry(i, false);
        if (geoset && m_material)
            m_flags[i].model = GrModelCreate(1, &geoset, &m_material, nullptr, nullptr);
        HandleCloseSafe(geoset);
    }
    const GmMapLayerWorld& world = GmMapLayerGetWorld();
    SetFlag(0, world.partyFlag());
    unsigned cursor = 0;
    // One cursor runs through the heroes, so slot 1 is the first hero enumerated. Slots left over
    // are set absent.
    for (unsigned i = 1; i < GM_MAP_FLAGS; ++i)
    {
        const CharHero* hero = world.heroEnum(&cursor);
        SetFlag(i, hero ? IHeroFlag(*hero) : Vec2{GM_MAP_ABSENT, GM_MAP_ABSENT});
    }
}

GmMapFlagLayer::~GmMapFlagLayer()
{
    for (Flag& f : m_flags)
        HandleCloseSafe(f.model);
    HandleCloseSafe(m_material);
}

bool GmMapFlagLayer::NearMarker(Vec2 position) const
{
    const GmMapLayerWorld& world = GmMapLayerGetWorld();
    const bool seeAll = GmMapUsesStaticImage() != 0;
    unsigned cursor = 0;
    CharMarker marker{};
    while (world.markerEnum(&cursor, &marker))
    {
        const Vec2 at{marker.location.x, marker.location.y};
        // A marker in land not yet explored does not count, unless the map shows everything.
        if (!(marker.value1 & 1) && !seeAll && !GmMapIsExplored(GmMapWorldToMap(m_viewport->Area(), at)))
            continue;
        // Squared distances avoid a root, and the limit itself is outside: an offset of (300, 200)
        // gives 130000, below 147456, and is near, while (300, 240) gives 147600 and is not.
        const float dx = at.x - position.x, dy = at.y - position.y;
        if (dx * dx + dy * dy < GM_MAP_FLAG_NEAR * GM_MAP_FLAG_NEAR)
            return true;
    }
    return false;
}

// The position is stored even without a model, so FlagPosition stays right. The picture row is
// chosen only here; markers that change later do not alter it until the flag is set again.
void GmMapFlagLayer::SetFlag(unsigned index, Vec2 position)
{
    Flag& flag = m_flags[index];
    flag.position = position;
    if (!flag.model)
        return;
    if (!GmMapPresent(position))
    {
        GrModelSetPartsEnabled(flag.model, 0);
        return;
    }
    GrModelSetPartsEnabled(flag.model, 1);
    flag.near = NearMarker(position);
    const HGrGeoset geoset = GmMapFlagGeometry(index, flag.near);
    if (geoset)
    {
        // The model takes the new quad in place of the old one, and the local handle is closed
        // here.
        GrModelSetGeosets(flag.model, 1, &geoset);
        HandleClose(geoset);
    }
    PlaceFlag(index);
}

// Needs a model and a present position. Scaling by 1 / zoom keeps the flag's size on screen: at
// zoom 2 its half side of 16 becomes 8 map units.
void GmMapFlagLayer::PlaceFlag(unsigned index)
{
    const Flag& flag = m_flags[index];
    const Vec2 p = GmMapWorldToMap(m_viewport->Area(), flag.position);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {p.x, -p.y, 0});
    GrTransformScale(GR_TRANSFORM_WORLD, 1 / m_viewport->GetZoom());
    GrModelSetTransform(flag.model, 0);
}

void GmMapFlagLayer::OnUiMsg(uint32_t msgId, const void* param)
{
    if (!param)
        return;
    if (msgId == GM_MAP_MSG_PARTY_FLAG)
    {
        const CharLocation& at = *(const CharLocation*)param;
        SetFlag(0, {at.x, at.y});
        return;
    }
    if (msgId != GM_MAP_MSG_HERO_FLAG)
        return;
    const uint32_t* words = (const uint32_t*)param;
    // Slots follow the enumeration order, as in the constructor, so a fourth or later hero gets an
    // index of 4 or more and is ignored.
    unsigned index = 1, cursor = 0;
    while (const CharHero* hero = GmMapLayerGetWorld().heroEnum(&cursor))
    {
        if (hero->agent == words[0])
            break;
        ++index;
    }
    if (index < GM_MAP_FLAGS)
        SetFlag(index, IFlagWordsPosition(words + 1));
}

// The scale depends on the zoom, so each placed flag needs a new transform. Absent ones are
// skipped, as their coordinates give no usable place.
void GmMapFlagLayer::OnZoomChanged()
{
    for (unsigned i = 0; i < GM_MAP_FLAGS; ++i)
        if (m_flags[i].model && m_flags[i].position.x != GM_MAP_ABSENT &&
            m_flags[i].position.y != GM_MAP_ABSENT)
            PlaceFlag(i);
}

void GmMapFlagLayer::Draw()
{
    HGrModel models[GM_MAP_FLAGS];
    unsigned count = 0;
    // Hidden flags are passed along too; their disabled parts keep them from showing.
    for (const Flag& f : m_flags)
        if (f.model)
            models[count++] = f.model;
    if (!count)
        return;
    m_viewport->ApplyTransforms();
    GrModelUpdateFrustums(count, models);
    GrDeviceDrawModels(HGrDevice(), count, models, 0);
}
