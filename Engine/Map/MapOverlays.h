// Overlay handles of the current map (HMapOverlay, key 'ovrl'): each handle holds one reference
// to an overlay of the map's overlay system (Engine/Map/Overlay/MapOverlay.h, which says what the
// operations do); closing the handle drops it. Every overlay handle must be closed before its map
// is freed. The map's thread only; a map must be current for the create calls.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Map/Overlay/MapOverlay.h"

// textures: layerCount texture handles (duplicated); layerFlags may be null.
HMapOverlay MapCreateOverlayRect(const Rect& rect, unsigned layerCount, const HGrTexture* textures,
                                 const uint32_t* layerFlags);
HMapOverlay MapCreateOverlayCircle(float radius, unsigned layerCount, const HGrTexture* textures,
                                   const uint32_t* layerFlags);
// The overlay behind a handle (asserts the handle's kind); its operations are MapOverlay*.
CMapOverlay* MapOverlayFromHandle(HMapOverlay overlay);

// The operations on an overlay through its handle (what each does: MapOverlay.h). Hidden overlays
// are neither rebuilt nor drawn until shown again.
void MapHideOverlay(HMapOverlay overlay);
void MapShowOverlay(HMapOverlay overlay);
void MapSetOverlayColor(HMapOverlay overlay, uint32_t argb);
void MapSetOverlayAlpha(HMapOverlay overlay, uint8_t alpha);
void MapSetOverlayParams(HMapOverlay overlay, unsigned count, const MapOverlayParam* params);
// position: plane 0 the ground, another a prop's path plane; direction: the unit vector (dx, dy)
// a rectangle is turned to.
void MapSetOverlayPosition(HMapOverlay overlay, const MapOverlayPosition& position, const Vec2& direction);
void MapSetOverlayRect(HMapOverlay overlay, const Rect& rect);
void MapSetOverlayRadius(HMapOverlay overlay, float radius);
void MapSetOverlayLayerTexture(HMapOverlay overlay, unsigned layerIndex, HGrTexture texture);
// 0 < scale <= 1 (asserts "scale <= 1.0f"): the layers' textures drawn that much smaller.
void MapSetOverlayScale(HMapOverlay overlay, float scale);
// A duplicate of the layer's texture (layerIndex below the layer count; the caller closes it).
HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, unsigned layerIndex);
