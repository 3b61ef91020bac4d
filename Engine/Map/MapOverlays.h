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
