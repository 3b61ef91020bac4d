/*
 * Draws map markers as textured quads, with icon pixels, page geosets and the model going stale
 * separately. A marker update gives the marker a slot, paints its icon into a page texture at once
 * and drops the page's geoset when a quad must be added or change its transparency. The next
 * Update rebuilds the dropped geosets and swaps them into the model, or creates a new model after
 * a page was added, so Draw shows such a change only after Update. Hit tests walk the same slots
 * but ask the marker world for current positions.
 */
#include "Vy/Ui/Map/GmMapMarkerLayer.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Map/GmMapLayerArt.h"

#include <cmath>

namespace {

constexpr uint32_t MARKER_TEXTURE_FLAGS = 112; // full detail, no mipmaps, modifiable
constexpr int32_t MARKER_PAGE_TEXOP = 7;
constexpr uint32_t MARKER_PAGE_STAGE = 66;
constexpr uint32_t MARKER_MATERIAL_FLAGS = 0x20003E0;
constexpr int32_t MARKER_LAYER = 6;
constexpr unsigned MARKER_PAGE_ROW = MARKER_PAGE_SIDE / MARKER_ICON_SIDE;

const GmMapMarkerWorld kDefaultMarkerWorld = {
    CharCliMarkerEnum,
    CharCliMarkerGet,
    MissionCliIsObserver,
    CharCliSendMsg67,
    AvGetObservedMarker,
};

// Never null, since GmMapMarkerSetWorld turns null into the default; the methods call through it
// unchecked.
const GmMapMarkerWorld* s_markerWorld = &kDefaultMarkerWorld;

bool IMarkerVisible(const GmMapViewport& viewport, const CharMarker& marker)
{
    // GmMapIsExplored is asked only when neither the flag nor the static image has settled the
    // answer.
    return (GmMapMarkerFlags(marker) & GM_MAP_MARKER_ALWAYS_SHOWN) || GmMapUsesStaticImage() ||
           GmMapIsExplored(GmMapWorldToMap(viewport.Area(), {marker.location.x, marker.location.y}));
}

} // namespace

void GmMapMarkerSetWorld(const GmMapMarkerWorld* world)
{
    // Only the pointer is kept, so the caller's struct must stay alive until another is set.
    s_markerWorld = world ? world : &kDefaultMarkerWorld;
}

const GmMapMarkerWorld& GmMapMarkerGetWorld()
{
    return *s_markerWorld;
}

Vec2 GmMapTipOffset(Vec2 p, float width, float height)
{
    // The centre (0, 0) of an 800 x 600 frame gives x = 0.5 * 800 + 32 = 432 and y = (0.5 - 1) *
    // 600 - 32 = -332; y points up, so places below the top edge are negative.
    return {(p.x + 1) / 2 * width + 32, ((p.y + 1) / 2 - 1) * height - 32};
}

void GmMapLayerHover(const GmMapViewport& viewport, const FrameMouseMsg& msg, uint32_t id, const uint16_t* text,
                     uint32_t* hovered)
{
    // An id without a text takes the other branch, so *hovered is not set for a marker that has no
    // tip to show.
    if (id && text)
    {
        *hovered = id;
        const char16_t* tip = (const char16_t*)text;
        FrameSetTip(viewport.FrameId(), 0, UiTipTextFrameProc, (uintptr_t)tip, StrBytes(tip));
        const Vec2 size = viewport.FrameSize();
        const Vec2 offset = GmMapTipOffset({msg.x, msg.y}, size.x, size.y);
        FrameSetTipPosition(viewport.FrameId(), 10, 10, &offset);
    }
    else if (*hovered)
    {
        *hovered = 0;
        FrameClearTip(viewport.FrameId());
    }
}

GmMapMarkerLayer::GmMapMarkerLayer(GmMapViewport* viewport) : GmMapLayer(viewport)
{
    m_highlight = GmMapLayerSquareModel(MARKER_HIGHLIGHT_FILE, 4, 0, 0x20003E0, 0);
    // The highlight may be null; Update and Draw test for that too.
    if (m_highlight)
        GrModelSetLayer(m_highlight, MARKER_LAYER);
    // Takes in the markers that exist already, since the message registered next names one marker
    // at a time.
    UpdateAll();
    FrameRegisterMsg(m_viewport->FrameId(), GM_MAP_UI_MARKER);
}

GmMapMarkerLayer::~GmMapMarkerLayer()
{
    HandleCloseSafe(m_highlight);
    HandleCloseSafe(m_markers);
    for (Page& page : m_pages)
    {
        HandleCloseSafe(page.geoset);
        HandleCloseSafe(page.material);
        HandleCloseSafe(page.texture);
    }
}

void GmMapMarkerLayer::UpdateAll()
{
    unsigned cursor = 0;
    CharMarker marker;
    while (s_markerWorld->markerEnum(&cursor, &marker))
        UpdateMarker(marker.markerId);
}

void GmMapMarkerLayer::AddPage()
{
    // The null geoset makes the next Update build one, and m_dirty makes it create a new model, as
    // the present one has no part for this page.
    Page page{};
    page.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {MARKER_PAGE_SIDE, MARKER_PAGE_SIDE}, 0,
                                        MARKER_TEXTURE_FLAGS);
    page.material = GrMaterialCreate(1, &page.texture, &MARKER_PAGE_TEXOP, &MARKER_PAGE_STAGE, nullptr, nullptr,
                                     MARKER_MATERIAL_FLAGS, 0);
    m_pages.push_back(page);
    m_dirty = true;
}

void GmMapMarkerLayer::DropPageGeoset(uint32_t icon)
{
    // Icon 37 lies on page 37 / 16 = 2. The handle is reset after closing because null is what
    // Update and BuildPages look for.
    const size_t page = icon / MARKER_PAGE_IMAGE_COUNT;
    if (page < m_pages.size())
    {
        HandleCloseSafe(m_pages[page].geoset);
        m_pages[page].geoset = HGrGeoset();
    }
}

void GmMapMarkerLayer::UpdateMarker(uint32_t markerId)
{
    if (!markerId)
        return;
    auto it = m_slots.find(markerId);
    CharMarker marker;
    if (!s_markerWorld->markerGet(markerId, &marker))
    {
        // Gone: the icon keeps its cell, its quad turns transparent.
        if (it != m_slots.end())
        {
            it->second.visible = false;
            DropPageGeoset(it->second.icon);
        }
        return;
    }
    const bool visible = IMarkerVisible(*m_viewport, marker);
    if (it == m_slots.end())
    {
        // Icons 0, 16, 32 and so on start a page, which must exist before PaintIcon indexes
        // m_pages. m_nextIcon only grows, so a cell is not given to a second marker.
        if (m_nextIcon % MARKER_PAGE_IMAGE_COUNT == 0)
            AddPage();
        it = m_slots.emplace(markerId, Slot{m_nextIcon++, visible}).first;
        DropPageGeoset(it->second.icon);
    }
    else if (it->second.visible != visible)
    {
        it->second.visible = visible;
        DropPageGeoset(it->second.icon);
    }
    // Runs even when visibility is unchanged, as the icon or colour may differ; new pixels need no
    // new geoset.
    PaintIcon(it->second.icon, marker);
}

void GmMapMarkerLayer::PaintIcon(uint32_t icon, const CharMarker& marker)
{
    const uint32_t file = GmMapMarkerIcon(marker);
    const Page& page = m_pages[icon / MARKER_PAGE_IMAGE_COUNT];
    // On this and the next early return the cell keeps the pixels it had.
    if (!file || !page.texture)
        return;
    char16_t name[8];
    FileMakeArchivePath(file, name);
    const HGrTexture picture = GrTextureCreateFromFile(name, MARKER_TEXTURE_FLAGS);
    if (!picture)
    {
        LogMsg(2, "Map marker %u: icon file %u gives no texture", marker.markerId, file);
        return;
    }
    if (const uint32_t colour = GmMapMarkerColour(marker))
    {
        const ConstDyeRecord* dye = ConstColorGetInfo(colour);
        GrTextureAdjust(picture, dye->brightness, dye->contrast, dye->hue, dye->saturation, dye->lightness);
    }
    // Icon 22 is cell 6 of page 1: column 6 % 4 = 2, row 6 / 4 = 1, so the picture lands at pixel
    // (64, 32).
    const unsigned cell = icon % MARKER_PAGE_IMAGE_COUNT;
    GrTextureBlt(page.texture, {MARKER_ICON_SIDE * (cell % MARKER_PAGE_ROW), MARKER_ICON_SIDE * (cell / MARKER_PAGE_ROW)},
                 picture, 0);
    HandleClose(picture);
}

void GmMapMarkerLayer::BuildPages()
{
    // Half an icon's side in map units. Dividing by the zoom keeps icons 32 pixels wide on screen:
    // at zoom 2 this is 32 / 4 = 8.
    const float s = (float)MARKER_ICON_SIDE / (2 * m_viewport->GetZoom());
    std::vector<std::vector<GmMapLayerVertex>> lists(m_pages.size());
    for (std::vector<GmMapLayerVertex>& list : lists)
        list.reserve(4 * MARKER_PAGE_IMAGE_COUNT);
    for (const auto& [id, slot] : m_slots)
    {
        std::vector<GmMapLayerVertex>& list = lists[slot.icon / MARKER_PAGE_IMAGE_COUNT];
        // At most 60 vertices may be there before a quad adds 4, which holds a page to 16 quads.
        ASSERT(list.size() <= 4 * (MARKER_PAGE_IMAGE_COUNT - 1));
        CharMarker marker;
        Vec2 p{0, 0};
        // A removed marker keeps a quad at (0, 0); UpdateMarker has marked its slot invisible, so
        // the quad gets alpha 0.
        if (s_markerWorld->markerGet(id, &marker))
            p = GmMapWorldToMap(m_viewport->Area(), {marker.location.x, marker.location.y});
        const uint32_t colour = slot.visible ? 0xFFFFFFFF : 0x00FFFFFF;
        const unsigned cell = slot.icon % MARKER_PAGE_IMAGE_COUNT;
        // Matches the cell PaintIcon wrote: icon 22 gives u 0.5 to 0.75 and v 0.25 to 0.5. Quads
        // are listed by marker id, not by cell, so these coordinates alone tie a quad to its icon.
        const float u0 = (float)(MARKER_ICON_SIDE * (cell % MARKER_PAGE_ROW)) / MARKER_PAGE_SIDE;
        const float v0 = (float)(MARKER_ICON_SIDE * (cell / MARKER_PAGE_ROW)) / MARKER_PAGE_SIDE;
        const float u1 = u0 + (float)MARKER_ICON_SIDE / MARKER_PAGE_SIDE;
        const float v1 = v0 + (float)MARKER_ICON_SIDE / MARKER_PAGE_SIDE;
        // Map y is negated here and for the highlight in Update, so the two line up.
        list.push_back({p.x - s, -p.y + s, 0, colour, u0, v0});
        list.push_back({p.x + s, -p.y + s, 0, colour, u1, v0});
        list.push_back({p.x - s, -p.y - s, 0, colour, u0, v1});
        list.push_back({p.x + s, -p.y - s, 0, colour, u1, v1});
    }
    for (size_t n = m_pages.size(); n-- > 0;)
    {
        Page& page = m_pages[n];
        if (page.geoset)
            continue;
        const std::vector<GmMapLayerVertex>& vertices = lists[n];
        // Holds because UpdateMarker adds a page only when it then puts a slot on it.
        ASSERT_TEXT(vertices.size(), "vertices->Count()");
        ASSERT_TEXT(vertices.size() % 4 == 0, "0 == (vertices->Count() % 4)");
        std::vector<uint16_t> indices(vertices.size() / 4 * 6);
        for (uint16_t k = 0; k < vertices.size() / 4; ++k)
            GmMapLayerQuadIndices(k, &indices[6 * k]);
        page.geoset = GrGeosetCreate((unsigned)vertices.size(), (GrFvf)GR_FVF_COLOR_UV, vertices.data(),
                                     (unsigned)indices.size(), indices.data(), 0);
        // When m_dirty is set the model may have no part n yet, and Update is about to replace it
        // with one made from these geosets.
        if (m_markers && !m_dirty && page.geoset)
            GrModelSetGeometry(m_markers, (unsigned)n, page.geoset);
    }
}

void GmMapMarkerLayer::Update(float)
{
    bool complete = true;
    for (const Page& page : m_pages)
        complete = complete && page.geoset;
    // Geosets come first, since creating the model below asserts that each page has one.
    if (!complete)
        BuildPages();
    if (m_dirty)
    {
        std::vector<HGrGeoset> geosets;
        std::vector<HGrMaterial> materials;
        for (const Page& page : m_pages)
        {
            ASSERT_TEXT(page.geoset, "page->geoset");
            ASSERT_TEXT(page.material, "page->material");
            geosets.push_back(page.geoset);
            materials.push_back(page.material);
        }
        HandleCloseSafe(m_markers);
        m_markers = GrModelCreate((unsigned)m_pages.size(), geosets.data(), materials.data(), nullptr, nullptr);
        if (m_markers)
        {
            GmMapLayerPlaceModel(m_markers, {0, 0}, 1);
            GrModelSetLayer(m_markers, MARKER_LAYER);
        }
        m_dirty = false;
    }
    // Placed on each Update, so the highlight keeps up with the marker's position and the zoom.
    if (const uint32_t focus = s_markerWorld->focusMarker(); focus && m_highlight)
    {
        CharMarker marker;
        const int result = s_markerWorld->markerGet(focus, &marker);
        ASSERT_TEXT(result, "result");
        const Vec2 p = GmMapWorldToMap(m_viewport->Area(), {marker.location.x, marker.location.y});
        GmMapLayerPlaceModel(m_highlight, {p.x, -p.y}, (float)MARKER_ICON_SIDE / m_viewport->GetZoom());
    }
}

uint32_t GmMapMarkerLayer::HitTest(Vec2 framePoint) const
{
    const Vec2 p = m_viewport->FrameToMap(framePoint);
    // The pixel radius in map units: at zoom 2 it is 6.5, and best starts at 42.25 because
    // distances are compared squared.
    const float radius = MARKER_HIT_PIXELS / m_viewport->GetZoom();
    float best = radius * radius;
    uint32_t found = 0;
    for (const auto& [id, slot] : m_slots)
    {
        CharMarker marker;
        if (!slot.visible || !s_markerWorld->markerGet(id, &marker))
            continue;
        const Vec2 m = GmMapWorldToMap(m_viewport->Area(), {marker.location.x, marker.location.y});
        const float d = (m.x - p.x) * (m.x - p.x) + (m.y - p.y) * (m.y - p.y);
        // The strict test leaves out a point exactly on the radius, and of two equally near
        // markers keeps the lower id, which the ordered map yields first.
        if (d < best)
        {
            best = d;
            found = id;
        }
    }
    return found;
}

int GmMapMarkerLayer::OnMouseDown(const FrameMouseMsg& msg)
{
    const uint32_t id = HitTest({msg.x, msg.y});
    if (!id)
        return 0;
    // A hit returns 1 for everyone, but only an observer's click is sent.
    if (s_markerWorld->isObserver())
        s_markerWorld->sendPick(id);
    return 1;
}

void GmMapMarkerLayer::OnMouseMove(const FrameMouseMsg& msg)
{
    const uint32_t id = HitTest({msg.x, msg.y});
    // Movement within one marker does nothing, so its tip is not set again each time.
    if (id == m_hovered)
        return;
    CharMarker marker;
    const bool found = id && s_markerWorld->markerGet(id, &marker);
    GmMapLayerHover(*m_viewport, msg, id, found ? marker.name : nullptr, &m_hovered);
}

void GmMapMarkerLayer::OnUiMsg(uint32_t msgId, const void* param)
{
    // For GM_MAP_UI_MARKER the pointer's value is the marker id itself, not an address.
    const uintptr_t wparam = (uintptr_t)param;
    if (msgId == GM_MAP_UI_EXPLORED)
        UpdateAll();
    else if (msgId == GM_MAP_UI_MARKER)
        UpdateMarker((uint32_t)wparam);
}

void GmMapMarkerLayer::OnZoomChanged()
{
    for (Page& page : m_pages)
    {
        // Quad size depends on the zoom, so each page must be rebuilt. m_dirty is left alone, as
        // the model can take the new geosets in place.
        HandleCloseSafe(page.geoset);
        page.geoset = HGrGeoset();
    }
}

void GmMapMarkerLayer::Draw()
{
    const bool followed = s_markerWorld->focusMarker() != 0 && m_highlight;
    if (!m_markers && !followed)
        return;
    m_viewport->ApplyTransforms();
    HGrModel models[2];
    unsigned count = 0;
    // The highlight goes first so that the icons are drawn over it.
    if (followed)
        models[count++] = m_highlight;
    if (m_markers)
        models[count++] = m_markers;
    GrModelUpdateFrustums(count, models);
    GrDeviceDrawModels(HGrDevice(), count, models, 0);
}
