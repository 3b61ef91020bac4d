// Agent shadows: a map overlay under each character view, positioned every frame.
//
// A shadow shows either the shared blob picture (archive file 9087, a soft spot sized from the
// model's second extent) or the agent's own silhouette, rendered each frame from the direction of
// the map's light into a texture of a small pool (1, 9 or 32 render targets by quality level).
// Silhouette textures go to the shadows nearest the focus agent: once per frame the draw-list
// builder starts a proximity transition when the nearest set changed, which fades the losing and
// gaining shadows out over 0.25 s, hands the textures over and fades them in again. A priority
// shadow (the controlled agent's) sorts first and is given a texture at once when made. A model too
// large for a silhouette (scaled radius 150 or height 200 and more) is a blob for life. The
// darkness follows the map's light; shadows fade out between eye distance 1000 and
// AvShadowDistanceMax. While a cinematic plays the agent view holds the level at 1 (blobs).
//
// Quality levels 0 and 1 give blobs only; 2 one 128 x 128 texture, 3 (the start) nine, 4 thirty-two
// of 256 x 256. Without render-target support every shadow is a blob. The level survives
// AvShadowShutdown; one set while the module is down takes effect at the next start.
//
// Shadows are reached through HShadow handles; closing the handle destroys the shadow (its
// overlay closed, its texture given back). Cost: the silhouette render draws the model twice
// (scratch target, then the shadow's texture) for at most the pool's size of shadows a frame.
// Programming errors (a group popped empty, a level above 4, a shadow joining a transition twice)
// assert. Threads: the agent view's frame thread only; nothing locks.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

struct EnvLightGroup;

constexpr uint32_t AV_SHADOW_BLOB_FILE = 9087;
constexpr unsigned AV_SHADOW_QUALITY_START = 3;

void AvShadowInitialize();
void AvShadowShutdown();

HShadow AvShadowCreate(HModel model, const Vec3* position, bool priority);
// True when the silhouette was rendered: the model has then been advanced by seconds x speed,
// and the caller advances it by 0 in its own update.
bool AvShadowUpdate(HShadow shadow, HModel model, const Vec3* position, uint32_t plane, float seconds, float speed,
                    float eyeDistance);
// Fades the shadow out over the seconds (0: stops any fade).
void AvShadowFadeOut(HShadow shadow, float seconds);

unsigned AvShadowGetQuality();
void AvShadowSetQuality(unsigned level); // 0..4
// Beyond this eye distance the caller closes the shadow: 2500 when the ShadowQuality preference
// is 4, else 1500 (whatever level is in force).
constexpr unsigned AV_SHADOW_PREF = 4; // the ShadowQuality enumerated preference
float AvShadowDistanceMax();

// Once per frame from the draw-list builder: the focus is the agent's view position, or the
// origin without a view. AvShadowUpdateProximityAt takes the point itself.
void AvShadowUpdateProximity(uint32_t focusAgent);
void AvShadowUpdateProximityAt(const Vec3& focus);
// Once per frame from the agent-view update: ends the running transition once its first shadow
// has faded out.
void AvShadowEndTransition();

// The darkness of a shadow under the light (null: no light): how much of the overlay's colour is
// taken away, at most 0.75.
float AvShadowDarkness(const EnvLightGroup* light);

// Tests and diagnostics.
struct AvShadowInfo
{
    int32_t group;        // -1: blob
    int32_t textureIndex; // -1: blob
    float alpha;
    bool inTransition;
    bool hasOverlay;
    uint32_t overlayColor; // ARGB, 0 without an overlay
    bool overlayHidden;    // its measured shape is empty
};
AvShadowInfo AvShadowGetInfo(HShadow shadow);
unsigned AvShadowGetPoolSize();        // render-target textures in the pool
unsigned AvShadowGetTransitionCount(); // shadows in the running transition
