// The map view's drawing: its layers queued in groups, then the chosen marker alone.
#include "Vy/Ui/Map/View/GmMapView.h"

#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include <algorithm>
#include <cmath>

namespace {

// Packs the channels as 0xAARRGGBB. Each is cut to its low byte, so a value above 255 wraps
// instead of saturating.
uint32_t IDrawColour(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

uint32_t IDrawWhite(unsigned alpha)
{
    return IDrawColour(255, 255, 255, alpha);
}

// The same value goes into colour and alpha, so a layer that works by its colour weakens too: 128
// gives 0x80808080, where IDrawWhite gives 0x80FFFFFF.
uint32_t IDrawGrey(unsigned e)
{
    return IDrawColour(e, e, e, e);
}

} // namespace

// The colour is set on the model at once, not stored in the list, so a model queued twice in a
// frame would be drawn with the later colour both times.
void GmMapView::Queue(HGrModel model, uint32_t argb)
{
    if (!model)
        return;
    GrModelSetColor(model, argb);
    Append(model);
}

void GmMapView::Draw()
{
    UpdateFootprints();
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // Moves the view's lower left corner to the origin. For a view of x 100 to 300 and y 50 to
    // 150, map point (100, 150) is the model point (100, -150) and lands on (0, 0), while (300,
    // 50) lands on (200, 100).
    GrTransformTranslate(GR_TRANSFORM_VIEW, {-m_view.x0, m_view.y1, 0});
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, m_view.x1 - m_view.x0, m_view.y1 - m_view.y0}, 1);

    const unsigned a = (unsigned)std::floor(m_transparency * 255);
    // The parchment is only coloured here; whichever layer comes first appends it, so that it lies
    // beneath the tiles.
    if (m_parchment)
        GrModelSetColor(m_parchment, IDrawWhite(a));
    const float b = m_blend;
    if (b == 0)
        AddSatelliteLayer(1);
    else
    {
        // The fourth root brings the chunks in early: at blend 0.0625 they already have factor
        // 0.5, while the satellite layer still has 0.9375.
        AddChunkLayer(std::sqrt(std::sqrt(b)));
        if (b < 1)
            AddSatelliteLayer(1 - b);
    }
    for (HGrModel model : m_frontierModels)
        Queue(model, IDrawWhite(a));
    CloseGroup();
    const unsigned e = (unsigned)std::floor(b * 255 * m_transparency);
    Queue(m_overlay, IDrawGrey(e));
    CloseGroup();
    if (m_flags & GM_MAP_VIEW_FLAG_DRIFT)
    {
        // Drift A is fully shown up to blend 0.75 and gone from 0.95.
        const unsigned k = (unsigned)std::floor(std::clamp(1 - (b - 0.75f) / 0.2f, 0.0f, 1.0f) * 255 * m_transparency);
        // The shadow is queued before the clouds, so the clouds lie over it.
        Queue(m_driftB, IDrawGrey(e));
        Queue(m_driftA, IDrawWhite(k));
    }
    if (m_footprintsShown && m_footprintCount)
        Queue(m_footprints, IDrawGrey(e));
    // The border comes last in the list because it has to cover the layers queued before it.
    Queue(m_fadeBorder, IDrawGrey(a));
    CloseGroup();

    GrModelUpdateFrustums((unsigned)m_drawList.size(), m_drawList.data());
    // m_groups holds offsets into the draw list, beginning with 0. Offsets 0, 1, 7 mean one model
    // and then six; equal neighbours are an empty group, which is skipped.
    for (size_t g = 0; g + 1 < m_groups.size(); ++g)
    {
        const uint32_t first = m_groups[g], end = m_groups[g + 1];
        if (end > first)
            m_env.draw(end - first, m_drawList.data() + first);
    }
    m_drawList.clear();
    m_groups.assign(1, 0);
}

void GmMapView::AddChunkLayer(float f)
{
    if (m_parchment)
        Append(m_parchment);
    CloseGroup();
    for (unsigned i = 0; i < m_rows; ++i)
        for (unsigned j = 0; j < m_columns; ++j)
        {
            // The first chunk can be negative and j is unsigned, so the sum is made in 64 bits; in
            // 32 bits it would wrap and the test below would miss it.
            const int64_t x = (int64_t)m_firstX + j, y = (int64_t)m_firstY + i;
            if (x < 0 || y < 0)
                continue;
            const MapChunkTile* tile = m_chunks.Find((uint32_t)x, (uint32_t)y);
            if (!tile || !tile->model)
                continue;
            float alpha = m_transparency * f;
            // The remaining fade counts down from 0.25, so a tile with 0.1 seconds left is drawn
            // at 0.6 of the layer's alpha.
            if (tile->fade > 0)
                alpha *= 1 - tile->fade / MAP_CHUNK_FADE;
            Queue(tile->model, IDrawWhite((unsigned)std::floor(alpha * 255)));
        }
    CloseGroup();
    m_drawnMarker = GmMapPresent(m_markers[0].position) ? 0 : 1;
    m_drawnMarkerAlpha = (unsigned)std::floor(m_transparency * 255 * f) & 0xFF;
}

void GmMapView::AddSatelliteLayer(float f)
{
    // At full strength no chunk layer has run, so the parchment is appended here; in a mixture it
    // is already in the list.
    if (f == 1)
    {
        if (m_parchment)
            Append(m_parchment);
        CloseGroup();
    }
    const unsigned alpha = (unsigned)std::floor(m_transparency * 255 * f);
    Queue(m_satellite, IDrawWhite(alpha));
    CloseGroup();
    // In a mixture this runs after the chunk layer and replaces its choice, so marker 1 is drawn
    // with the satellite layer's alpha.
    m_drawnMarker = 1;
    m_drawnMarkerAlpha = alpha;
}

// Draws the marker that the last Draw chose, with the view and projection that Draw set up, so it
// has to follow Draw.
void GmMapView::DrawMarker()
{
    const unsigned m = m_drawnMarker;
    if (m == GM_MAP_NO_MARKER || !GmMapPresent(m_markers[m].position) || !m_markers[m].model)
        return;
    const Marker& marker = m_markers[m];
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {marker.position.x, -marker.position.y, 0});
    GrTransformScale(GR_TRANSFORM_WORLD, GM_MAP_MARKER_SIZE * m_markerScale);
    GrTransformRotate(GR_TRANSFORM_WORLD, marker.angle, {0, 0, -1});
    GrModelSetTransform(marker.model, 0);
    const float dx = marker.position.x - m_reference.x, dy = marker.position.y - m_reference.y;
    const float d2 = dx * dx + dy * dy;
    // Close to the reference point the alpha falls in proportion to distance: at 18 units it is
    // halved, at 0 it is 0. The result overwrites the stored alpha, so a second call without a
    // Draw between would fade it again.
    if (m_blend == 1 && d2 <= GM_MAP_MARKER_FADE * GM_MAP_MARKER_FADE)
        m_drawnMarkerAlpha = (uint32_t)std::floor((float)m_drawnMarkerAlpha * std::sqrt(d2) / GM_MAP_MARKER_FADE);
    GrModelSetColor(marker.model, IDrawWhite(m_drawnMarkerAlpha));
    GrModelUpdateFrustums(1, &marker.model);
    m_env.draw(1, &marker.model);
}
