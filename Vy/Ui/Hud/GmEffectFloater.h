// The effect floater (GmEffectFloaterProc): a short-lived frame that animates one image (a quad
// model) along three keyed tracks, opacity, position and scale, and notifies its parent (code
// GM_FLOATER_NOTIFY_DONE) once when the longest track has run. The effect monitor makes new
// effect and upkeep icons pop in with it.
//
// Keys carry the time since the previous key (the first key's time is not used: it starts at 0)
// and how the value moves from the previous key to this one: GM_EASE_LINEAR, GM_EASE_IN (t^3),
// GM_EASE_OUT (t^(1/3)); any other kind holds the previous value until the key's time. Past the
// last key a track keeps its last value. The floater ticks on the frame system's update tick;
// with frame style GM_FLOATER_STYLE_FRACTIONS sizes and positions are fractions of the frame.
//
// Interface thread only. A missing create record, an empty track and a reversed image rect are
// assertions.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <vector>

enum : uint32_t
{
    GM_EASE_HOLD = 0,
    GM_EASE_LINEAR = 1,
    GM_EASE_IN = 2,
    GM_EASE_OUT = 3,
};

constexpr uint32_t GM_FLOATER_STYLE_FRACTIONS = 0x1000;
constexpr uint32_t GM_FLOATER_NOTIFY_DONE = 7;
constexpr unsigned GM_FLOATER_LAYER = 5;

struct GmFloaterKey
{
    float time; // seconds since the previous key
    uint32_t kind;
    float value;
};

struct GmFloaterPointKey
{
    float time;
    uint32_t kind;
    float x, y;
};

struct GmFloaterCreate
{
    HGrModel model; // the floater keeps a duplicate
    Rect rect;      // the image's own rect
    Vec2 baseSize;
    const GmFloaterKey* opacityKeys;
    unsigned opacityCount;
    const GmFloaterPointKey* positionKeys;
    unsigned positionCount;
    const GmFloaterKey* scaleKeys;
    unsigned scaleCount;
};

// A track with absolute key times.
class GmFloaterTrack
{
public:
    void Load(const GmFloaterKey* keys, unsigned count);
    void Load(const GmFloaterPointKey* keys, unsigned count);
    float Length() const { return m_keys.empty() ? 0 : m_keys.back().time; }
    Vec2 Evaluate(float time) const; // y is 0 for a track of one value

private:
    struct IKey
    {
        float time;
        uint32_t kind;
        Vec2 value;
    };
    std::vector<IKey> m_keys;
};

// Moves p toward v by the ease kind at t in 0..1.
float GmFloaterEase(uint32_t kind, float p, float v, float t);

uintptr_t GmEffectFloaterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The tracks of the effect monitor's icons (base size 1 x 1, frame styles 0x1080); `effects`
// picks the smaller swell of the effects frame.
void GmFloaterMonitorCreate(HGrModel model, const Rect& rect, bool effects, GmFloaterCreate* out);
