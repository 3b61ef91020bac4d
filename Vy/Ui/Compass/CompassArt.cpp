// The compass's textured pieces: dynamic quads, sprites, the player's arrow and the marker atlases.
#include "Vy/Ui/Compass/CompassArt.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Const/ConstColor.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t ART_MATERIAL_FLAGS = 0x20003E0; // drawn over the world as every frame's art
constexpr int32_t ART_LAYER = 6;
constexpr uint32_t ART_FILE_TEXTURE_FLAGS = 32;   // no mipmaps
constexpr uint32_t ART_SHARP_TEXTURE_FLAGS = 16;  // full detail
constexpr uint32_t ART_ATLAS_TEXTURE_FLAGS = 112; // full detail, no mipmaps, modifiable
constexpr int32_t ART_BLEND = 7;
constexpr uint32_t ART_MODEL_STAGE = 2458;  // texture times the model's colour, moved by its transform
constexpr uint32_t ART_ARROW_STAGE = 402;   // texture times the model's alpha, clamped
constexpr uint32_t ART_MARKER_SORT = 11;
constexpr uint32_t ART_RING_SORT = 11;

// The result is a handle the caller owns and has to close. A null handle is possible as far as
// PaintIcon is concerned, which tests for it.
HGrTexture IFileTexture(uint32_t file, uint32_t flags)
{
    char16_t name[8];
    FileMakeArchivePath(file, name);
    return GrTextureCreateFromFile(name, flags);
}

// Builds a material of a single layer: texture, op and stage are passed by address as arrays of
// one element. Callers close their own texture handle right after this call and use only the
// material from then on.
HGrMaterial IMaterial(HGrTexture texture, int32_t op, uint32_t stage, uint32_t sort)
{
    return GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, ART_MATERIAL_FLAGS, sort);
}

// Transforms are built in the shared GR_TRANSFORM_WORLD slot and then handed to the model, so the
// slot has to be reset first or the model would take on whatever the previous user left there.
void ISetIdentity(HGrModel model)
{
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
}

} // namespace

// ---- Quads ----------------------------------------------------------------------------------

CCompassQuads::CCompassQuads(HGrTexture texture, uint32_t stage, uint32_t sort, int32_t op)
{
    // The format given here must match GrVertexColorUv, because Commit copies m_vertices into the
    // set byte for byte.
    m_dynaset = GrDynasetCreate(GR_FVF_COLOR_UV, 0);
    HGrMaterial material = IMaterial(texture, op, stage, sort);
    // The constructor owns the texture it was given, so it is closed here on every path, including
    // when no dynamic set or model could be made.
    HandleCloseSafe(texture);
    // The same record under the handle type GrModelCreate expects, not a second object: only
    // m_dynaset is closed, in the destructor.
    const HGrGeoset geometry(m_dynaset.rec);
    if (m_dynaset)
        m_model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe(material);
    if (m_model)
    {
        ISetIdentity(m_model);
        GrModelSetLayer(m_model, ART_LAYER);
    }
}

CCompassQuads::~CCompassQuads()
{
    HandleCloseSafe(m_model);
    HandleCloseSafe(m_dynaset);
}

// Appends to the CPU-side lists only; nothing reaches the model until Commit. Vertices go top
// left, top right, bottom left, bottom right. Because frame y grows upward and texture v downward,
// t0 belongs to the upper edge, at.y + half.
void CCompassQuads::Quad(Vec2 at, float half, uint32_t colour, float s0, float t0, float s1, float t1)
{
    // Indices are 16 bits wide, so a quad that would pass the limit is dropped whole instead of
    // wrapping round to earlier vertices. A set holding only quads stops at 16383 of them, 65532
    // vertices.
    if (m_vertices.size() + 4 > 0xFFFF)
        return;
    m_vertices.push_back({at.x - half, at.y + half, 0, colour, s0, t0});
    m_vertices.push_back({at.x + half, at.y + half, 0, colour, s1, t0});
    m_vertices.push_back({at.x - half, at.y - half, 0, colour, s0, t1});
    m_vertices.push_back({at.x + half, at.y - half, 0, colour, s1, t1});
    const uint16_t q = (uint16_t)(m_vertices.size() - 4);
    // Both triangles run clockwise in the y-up frame and share the diagonal from top right to
    // bottom left. The order must stay the same for both if the material ever culls by winding.
    m_indices.insert(m_indices.end(), {q, (uint16_t)(q + 1), (uint16_t)(q + 2), (uint16_t)(q + 2), (uint16_t)(q + 1),
                                       (uint16_t)(q + 3)});
}

// Joins to whatever two vertices were added last, so the pairs of one ribbon must be added one
// after another, with no Quad or other ribbon between them.
void CCompassQuads::Pair(Vec2 left, Vec2 right, uint32_t colour, float v, bool join)
{
    if (m_vertices.size() + 2 > 0xFFFF)
        return;
    m_vertices.push_back({left.x, left.y, 0, colour, 0.0f, v});
    m_vertices.push_back({right.x, right.y, 0, colour, 0.5f, v});
    // The first pair of a ribbon adds only vertices, since there is nothing to connect yet. The
    // size test also guards the index arithmetic below: with just one pair q is 0 and p would wrap
    // to 65534.
    if (!join || m_vertices.size() < 4)
        return;
    const uint16_t q = (uint16_t)(m_vertices.size() - 2), p = (uint16_t)(q - 2);
    m_indices.insert(m_indices.end(), {p, q, (uint16_t)(p + 1), (uint16_t)(p + 1), q, (uint16_t)(q + 1)});
}

// Uploads what Quad and Pair gathered since Clear. The lists are kept afterwards, so a frame that
// skips Clear would add to the old geometry and draw it again.
void CCompassQuads::Commit()
{
    if (!m_dynaset)
        return;
    // A fixed box in the z = 0 plane is passed as the bounds; it is not measured from the
    // vertices.
    const Vec3 lo = {0, 0, 0}, hi = {256, 256, 0};
    // The lock and the index call are made with a count of 0 too, so that an empty fill replaces
    // the previous frame's geometry instead of leaving it on screen.
    void* out = GrDynasetLockVertices(m_dynaset, (unsigned)m_vertices.size());
    if (out && !m_vertices.empty())
        std::memcpy(out, m_vertices.data(), m_vertices.size() * sizeof(GrVertexColorUv));
    GrDynasetUnlockVertices(m_dynaset, &lo, &hi);
    GrDynasetSetIndices(m_dynaset, (unsigned)m_indices.size(), m_indices.empty() ? nullptr : m_indices.data());
}

// ---- Sprites --------------------------------------------------------------------------------

CCompassSprite::CCompassSprite(uint32_t file, uint32_t textureFlags, int32_t op, uint32_t sort)
{
    HGrTexture texture = IFileTexture(file, textureFlags);
    HGrMaterial material = IMaterial(texture, op, ART_MODEL_STAGE, sort);
    HandleCloseSafe(texture);
    // The side is 1 and the centre (0, 0), so the scale given to Place is directly the side in
    // frame units and the sprite turns about its middle.
    const Rect square = {-0.5f, -0.5f, 0.5f, 0.5f};
    m_model = GrBuildRectModel(&square, 0, 1, material);
    HandleCloseSafe(material);
    if (m_model)
    {
        ISetIdentity(m_model);
        GrModelSetLayer(m_model, ART_LAYER);
    }
}

CCompassSprite::~CCompassSprite()
{
    HandleCloseSafe(m_model);
}

// The wish is recorded even when there is no model, so Shown() reports what the caller asked for,
// not whether something can be drawn.
void CCompassSprite::Show(bool shown)
{
    m_shown = shown;
    if (m_model)
        GrModelSetPartsEnabled(m_model, shown ? 1 : 0);
}

void CCompassSprite::Place(Vec2 at, float scale, float angle)
{
    // Written as !(scale > 0) so that NaN is refused along with zero and negative values. A
    // refused call leaves the sprite where it was last placed.
    if (!m_model || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(at.x) || !std::isfinite(at.y))
        return;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // The calls compose so that the last one acts on the vertices first: turn, then scale, then
    // move. With at = (100, 50), scale 20 and no turn, the corner (0.5, 0.5) lands on (110, 60).
    // Translating last instead would scale and turn the position as well.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {at.x, at.y, 0});
    GrTransformScale(GR_TRANSFORM_WORLD, std::fmin(scale, 9999.0f));
    // A non-finite angle only loses the turn; the sprite is still placed, upright.
    if (std::isfinite(angle))
        GrTransformRotate(GR_TRANSFORM_WORLD, angle, {0, 0, -1});
    GrModelSetTransform(m_model, 0);
}

void CCompassSprite::SetColour(uint32_t argb)
{
    if (m_model)
        GrModelSetColor(m_model, argb);
}

// Selects one picture of a texture that holds several. Offset (0, 0) with scale (0.5, 1) maps u
// from 0..1 to 0..0.5, the left half; offset (0.5, 0) with the same scale gives the right half.
void CCompassSprite::SetTexturePart(Vec2 offset, Vec2 scale)
{
    if (!m_model)
        return;
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {offset.x, offset.y, 0});
    GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {scale.x, scale.y, 1});
    GrModelSetTextureTransform(m_model, 0);
}

// ---- Ping rings -----------------------------------------------------------------------------

CCompassPingRing::CCompassPingRing()
{
    HGrTexture texture = IFileTexture(COMPASS_PING_RING_FILE, ART_FILE_TEXTURE_FLAGS);
    HGrMaterial material = IMaterial(texture, GR_TEXOP_ADD_ALPHA, ART_MODEL_STAGE, ART_RING_SORT);
    HandleCloseSafe(texture);
    const Vec3 centre = {0, 0, 0};
    // Built round the origin at unit size; Place moves it to the map disc's middle and scales it
    // by the disc's radius.
    m_model = GrBuildDiscModel(&centre, 1, 16, 1, material); // texture 0..1 across the disc
    HandleCloseSafe(material);
    if (m_model)
    {
        ISetIdentity(m_model);
        GrModelSetLayer(m_model, ART_LAYER);
    }
}

CCompassPingRing::~CCompassPingRing()
{
    HandleCloseSafe(m_model);
}

void CCompassPingRing::Show(bool shown)
{
    if (m_model)
        GrModelSetPartsEnabled(m_model, shown ? 1 : 0);
}

// The geometry always covers the whole map disc; only the texture transform moves with the ping.
// That is how the wave gets cut at the disc's edge without any clipping.
void CCompassPingRing::Place(Vec2 mid, float radius, Vec2 at, float span, uint32_t argb)
{
    // The tests on radius and span also protect the divisions below; NaN fails them too.
    if (!m_model || !(radius > 0) || !(span > 0) || !std::isfinite(at.x) || !std::isfinite(at.y))
        return;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {mid.x, mid.y, 0});
    GrTransformScale(GR_TRANSFORM_WORLD, radius);
    GrModelSetTransform(m_model, 0);
    // The disc's texture point of the ping (v grows downward), then the art's middle there, the
    // art `span` of the disc's texture across.
    const float s = 1 / span;
    // For mid (100, 100), radius 80, at (140, 100) and span 0.5, s is 2 and t is (0.75, 0.5). The
    // offset becomes (-1, -0.5), so u' = -1 + 2u: the art runs from u = 0.5 to u = 1, centred on
    // 0.75, and is 80 units wide on a disc 160 across.
    const Vec2 t = {0.5f + 0.5f * (at.x - mid.x) / radius, 0.5f - 0.5f * (at.y - mid.y) / radius};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {0.5f - s * t.x, 0.5f - s * t.y, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE, s);
    GrModelSetTextureTransform(m_model, 0);
    GrModelSetColor(m_model, argb);
}

// ---- The player's arrow ---------------------------------------------------------------------

CCompassArrow::CCompassArrow(bool observing)
{
    HGrTexture texture = IFileTexture(observing ? COMPASS_OBSERVER_ARROW_FILE : COMPASS_ARROW_FILE, ART_SHARP_TEXTURE_FLAGS);
    HGrMaterial material = IMaterial(texture, ART_BLEND, ART_ARROW_STAGE, 0);
    HandleCloseSafe(texture);
    // The texture coordinates stop 1/64 short of each edge, which leaves the outermost strip of
    // the art undrawn.
    constexpr float lo = 1.0f / 64, hi = 63.0f / 64;
    // The origin is the pivot and the point put on the player's position. It is not the middle of
    // the square: the square reaches 20.5 ahead of it and 11.5 behind.
    const GrVertexColorUv vertices[4] = {{-16, 20.5f, 0, 0xFFFFFFFF, lo, lo}, {16, 20.5f, 0, 0xFFFFFFFF, hi, lo},
                                         {-16, -11.5f, 0, 0xFFFFFFFF, lo, hi}, {16, -11.5f, 0, 0xFFFFFFFF, hi, hi}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_COLOR_UV, vertices, 6, indices, 0);
    if (geoset)
        m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    if (m_model)
    {
        ISetIdentity(m_model);
        GrModelSetLayer(m_model, ART_LAYER);
    }
}

CCompassArrow::~CCompassArrow()
{
    HandleCloseSafe(m_model);
}

void CCompassArrow::Show(bool shown)
{
    m_shown = shown;
    if (m_model)
        GrModelSetPartsEnabled(m_model, shown ? 1 : 0);
}

// The direction must have length 1, because its components fill the rotation directly and another
// length would resize the arrow. (0, 1) leaves the arrow upright; with (1, 0) the tip at (0, 20.5)
// moves to (20.5, 0) relative to `at`, before scaling.
void CCompassArrow::Place(Vec2 at, Vec2 d, float scale)
{
    if (!m_model || !(scale > 0) || !std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(d.x) ||
        !std::isfinite(d.y))
        return;
    // The model's y axis (its point) goes along the direction.
    const float x[4] = {d.y, d.x, 0, at.x}, y[4] = {-d.x, d.y, 0, at.y}, z[4] = {0, 0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, x, y, z);
    GrTransformScale(GR_TRANSFORM_WORLD, std::fmin(scale, 9999.0f));
    GrModelSetTransform(m_model, 0);
}

// ---- Markers --------------------------------------------------------------------------------

CCompassMarkers::~CCompassMarkers()
{
    // Atlas is a plain struct that the vector copies as it grows, so it has no destructor of its
    // own; the texture handle and the quads are released here, once per atlas.
    for (Atlas& atlas : m_atlases)
    {
        HandleCloseSafe(atlas.texture);
        delete atlas.quads;
    }
}

// The flag alone is not enough: an entry added while hidden and not meant for the compass has no
// slot, and so no icon to draw.
bool CCompassMarkers::Visible(uint32_t id) const
{
    const auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.visible && it->second.slot >= 0;
}

// Never creates an entry or a slot. Turning on a marker that has no slot changes nothing on screen
// until Add is called for it again.
void CCompassMarkers::SetVisible(uint32_t id, bool visible)
{
    if (const auto it = m_entries.find(id); it != m_entries.end())
        it->second.visible = visible;
}

int CCompassMarkers::Slot(uint32_t id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? -1 : it->second.slot;
}

void CCompassMarkers::Add(const CharMarker& marker, bool visible)
{
    // The character client keeps markers below its table's limit (and logs the others), so the
    // slots, and with them the atlases, stay bounded: at most one per id below the limit.
    if (!marker.markerId || marker.markerId >= CHAR_MARKER_LIMIT)
        return;
    // try_emplace leaves an existing entry alone, so a marker added again keeps its slot and its
    // place in the atlas.
    Entry& entry = m_entries.try_emplace(marker.markerId, Entry{false, -1}).first->second;
    entry.visible = visible;
    // Bit 1: shown on the compass at all.
    if (!visible && !(marker.value1 & 0x2))
        return;
    if (entry.slot < 0)
    {
        entry.slot = (int)m_slots++;
        // Slots are handed out in sequence, so at most one new atlas is needed at a time. Slots 0
        // to 15 use atlas 0; slot 16 gives index 1 with one atlas present, and a second is made.
        if ((unsigned)entry.slot / COMPASS_ATLAS_ICONS >= m_atlases.size())
        {
            Atlas atlas;
            atlas.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {COMPASS_ATLAS_SIDE, COMPASS_ATLAS_SIDE}, 0,
                                                 ART_ATLAS_TEXTURE_FLAGS);
            // CCompassQuads closes the texture it is given, so it gets a duplicate; the atlas
            // needs its own handle for later painting.
            atlas.quads = new CCompassQuads(HandleDuplicate(atlas.texture), COMPASS_VERTEX_STAGE, ART_MARKER_SORT);
            m_atlases.push_back(atlas);
        }
    }
    // Painted on every Add, not just the first, so a marker whose icon or colour changed is
    // refreshed in place.
    PaintIcon(marker, (unsigned)entry.slot);
}

void CCompassMarkers::PaintIcon(const CharMarker& marker, unsigned slot)
{
    const Atlas& atlas = m_atlases[slot / COMPASS_ATLAS_ICONS];
    const uint32_t file = marker.value3;
    if (!file || !atlas.texture)
        return;
    HGrTexture icon = IFileTexture(file, ART_ATLAS_TEXTURE_FLAGS);
    if (!icon)
    {
        LogMsg(2, "Compass marker %u: icon file %u gives no texture", marker.markerId, file);
        return;
    }
    // The tint changes the loaded icon before it is copied, so the atlas holds finished colours. A
    // value of 0 or one without a dye record leaves the icon untinted.
    if (marker.value2)
        if (const ConstDyeRecord* dye = ConstColorGetInfo(marker.value2))
            GrTextureAdjust(icon, dye->brightness, dye->contrast, dye->hue, dye->saturation, dye->lightness);
    // Slot 22 is cell 6 of atlas 1; with 4 cells to a row its corner is (64, 32). Quad repeats
    // this arithmetic, so the two must change together.
    const unsigned cell = slot % COMPASS_ATLAS_ICONS, row = COMPASS_ATLAS_SIDE / COMPASS_ICON_SIDE;
    GrTextureBlt(atlas.texture, {COMPASS_ICON_SIDE * (cell % row), COMPASS_ICON_SIDE * (cell / row)}, icon, 0);
    HandleClose(icon);
}

void CCompassMarkers::Clear()
{
    for (Atlas& atlas : m_atlases)
        atlas.quads->Clear();
}

// Tests only for a slot, not for the visible flag; callers decide with Visible. Call it between
// Clear and Commit.
void CCompassMarkers::Quad(uint32_t id, Vec2 at, float half, uint8_t alpha)
{
    const int slot = Slot(id);
    if (slot < 0)
        return;
    const unsigned cell = (unsigned)slot % COMPASS_ATLAS_ICONS, row = COMPASS_ATLAS_SIDE / COMPASS_ICON_SIDE;
    // Slot 22 gives s0 = 64 / 128 = 0.5 and t0 = 32 / 128 = 0.25.
    const float s0 = (float)(COMPASS_ICON_SIDE * (cell % row)) / COMPASS_ATLAS_SIDE;
    const float t0 = (float)(COMPASS_ICON_SIDE * (cell / row)) / COMPASS_ATLAS_SIDE;
    // White vertices keep the icon's own colours, with the opacity in the top byte. The 0.25 is
    // one icon's share of the atlas side, 32 / 128, and has to follow if either size changes.
    m_atlases[(unsigned)slot / COMPASS_ATLAS_ICONS].quads->Quad(at, half, (uint32_t)alpha << 24 | 0xFFFFFF, s0, t0,
                                                                 s0 + 0.25f, t0 + 0.25f);
}

void CCompassMarkers::Commit()
{
    for (Atlas& atlas : m_atlases)
        atlas.quads->Commit();
}

// Add can create atlases at any time, so a user of these models has to look again for new ones up
// to Atlases(). An index past the end gives a null handle.
HGrModel CCompassMarkers::Model(unsigned atlas) const
{
    return atlas < m_atlases.size() ? m_atlases[atlas].quads->Model() : HGrModel();
}

const CCompassQuads* CCompassMarkers::Quads(unsigned atlas) const
{
    return atlas < m_atlases.size() ? m_atlases[atlas].quads : nullptr;
}
