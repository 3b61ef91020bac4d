/*
 * Moves map overlays through timed changes of visibility, alpha and scale. AvDecalAdd stores a
 * duplicate handle with age 0 and sets the starting look; AvDecalUpdate then adds the frame's time
 * to each age and lets IStep act on the overlay, which clears a flag once its change is finished.
 * The list is created by the first add and freed by AvDecalShutdown, and its order is not kept,
 * since a removed entry is replaced by the last one.
 */
#include "Vy/AgentView/AvDecal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapOverlays.h"

#include <algorithm>
#include <cmath>

namespace
{

struct DecalClass
{
    float showAt, lifetime;
    float scaleStart, scaleEnd;
    float fadeInStart, fadeInEnd;
    float fadeOutStart, fadeOutEnd;
    float scaleFrom, scaleTo;
    uint32_t color; // its alpha byte is the full alpha
    const char16_t* textureName;
};

// Equal start and end times make a step instead of a ramp: in the second row any age above 0 is
// already past fadeInEnd, so alpha goes straight to 0x80 and the division by a zero span is not
// reached.
const DecalClass s_decalClass[AV_DECAL_CLASSES] = {
    {0, 180, 0, 0, 0, 1, 160, 180, 1, 1, 0xFFFFFFFF, nullptr},
    {0, 30, 0, 0, 0, 0, 20, 30, 1, 1, 0x80000000, nullptr},
};
HGrTexture s_decalTexture[AV_DECAL_CLASSES];

struct Decal
{
    uint32_t decalClass;
    HMapOverlay overlay;
    float age;
    uint32_t flags;
};
TArray<Decal>* s_decals;

constexpr float AV_DECAL_MIN_SCALE = 1e-3f;

uint8_t IRamp(uint32_t full, float fraction)
{
    return (uint8_t)std::lround((float)full * fraction);
}

void IStep(Decal& d, const DecalClass& c)
{
    const uint32_t full = c.color >> 24;
    if (d.flags & AV_DECAL_FLAG_SCALE)
    {
        float scale = c.scaleTo;
        if (d.age > c.scaleEnd)
            d.flags &= ~AV_DECAL_FLAG_SCALE;
        else if (d.age > c.scaleStart)
            scale = c.scaleFrom + (d.age - c.scaleStart) / (c.scaleEnd - c.scaleStart) * (c.scaleTo - c.scaleFrom);
        // The pass that clears the flag still comes through here and applies scaleTo, because an
        // age past scaleEnd is also past scaleStart.
        if (d.age > c.scaleStart)
            MapSetOverlayScale(d.overlay, std::clamp(scale, AV_DECAL_MIN_SCALE, 1.0f));
    }
    if (d.flags & AV_DECAL_FLAG_FADE_IN)
    {
        if (d.age > c.fadeInEnd)
        {
            MapSetOverlayAlpha(d.overlay, (uint8_t)full);
            d.flags &= ~AV_DECAL_FLAG_FADE_IN;
        }
        else if (d.age > c.fadeInStart)
        {
            MapSetOverlayAlpha(d.overlay, IRamp(full, (d.age - c.fadeInStart) / (c.fadeInEnd - c.fadeInStart)));
        }
    }
    if (d.flags & AV_DECAL_FLAG_FADE_OUT)
    {
        if (d.age > c.fadeOutEnd)
        {
            MapHideOverlay(d.overlay);
            d.flags &= ~AV_DECAL_FLAG_FADE_OUT;
        }
        else if (d.age > c.fadeOutStart)
        {
            // For class 0 at age 165 the factor is 1 - 5 / 20 = 0.75, and 255 * 0.75 rounds to
            // 191.
            MapSetOverlayAlpha(d.overlay,
                               IRamp(full, 1.0f - (d.age - c.fadeOutStart) / (c.fadeOutEnd - c.fadeOutStart)));
        }
    }
    // Showing comes last, so the overlay appears with the alpha and scale already set for this
    // age.
    if ((d.flags & AV_DECAL_FLAG_NOT_SHOWN) && d.age > c.showAt)
    {
        MapShowOverlay(d.overlay);
        d.flags &= ~AV_DECAL_FLAG_NOT_SHOWN;
    }
}

} // namespace

void AvDecalInitialize()
{
    for (unsigned i = 0; i < AV_DECAL_CLASSES; ++i)
        if (s_decalClass[i].textureName && !s_decalTexture[i])
            s_decalTexture[i] = GrTextureCreateFromFile(s_decalClass[i].textureName, 32);
}

void AvDecalShutdown()
{
    if (s_decals)
    {
        for (Decal& d : *s_decals)
            HandleClose(d.overlay);
        delete s_decals;
        s_decals = nullptr;
    }
    for (HGrTexture& texture : s_decalTexture)
        HandleCloseSafe(texture);
}

void AvDecalUpdate(float seconds)
{
    if (!s_decals)
        return;
    TArray<Decal>& decals = *s_decals;
    unsigned count = decals.Count();
    for (unsigned i = 0; i < count;)
    {
        Decal& d = decals[i];
        ASSERT_TEXT(d.decalClass < AV_DECAL_CLASSES, "ptr->decalClass < arrsize(s_decalClass)");
        const DecalClass& c = s_decalClass[d.decalClass];
        d.age += seconds;
        IStep(d, c);
        if (d.age > c.lifetime)
        {
            HandleClose(d.overlay);
            // The index stays put because the entry moved in has not been aged this frame. With
            // three decals and the first expired, the third moves to slot 0, count becomes 2 and
            // slot 0 is looked at again.
            d = decals[--count]; // the last one is examined next, in this slot
            continue;
        }
        ++i;
    }
    decals.SetCount(count);
}

void AvDecalAdd(uint32_t decalClass, HMapOverlay overlay, uint32_t flags)
{
    ASSERT_TEXT(decalClass < AV_DECAL_CLASSES, "ptr->decalClass < arrsize(s_decalClass)");
    if (!s_decals)
        s_decals = new TArray<Decal>;
    const DecalClass& c = s_decalClass[decalClass];
    const HMapOverlay own = HandleDuplicate(overlay);
    MapSetOverlayColor(own, (flags & AV_DECAL_FLAG_FADE_IN) ? c.color & 0x00FFFFFFu : c.color);
    if (flags & AV_DECAL_FLAG_NOT_SHOWN)
        MapHideOverlay(own);
    s_decals->Add({decalClass, own, 0, flags});
}

unsigned AvDecalGetCount()
{
    return s_decals ? s_decals->Count() : 0;
}
