// One layer of the map window: the window keeps an ordered list of them, which is both the draw
// order and the order input reaches them. The window owns its layers and deletes them through
// this base; every layer holds the window's viewport (not owned) and draws through its
// transforms.
//
// The window calls Update once a frame; OnMouseDown from the last layer to the first until one
// returns non-zero (the press is then taken); OnMouseMove, OnUiMsg and OnZoomChanged in list
// order; and at render time every Draw, then every DrawTop. The base does nothing and takes no
// press. Interactive thread.
#pragma once

#include <cstdint>

class GmMapViewport;
struct FrameMouseMsg;

class GmMapLayer
{
public:
    explicit GmMapLayer(GmMapViewport* viewport) : m_viewport(viewport) {}
    virtual ~GmMapLayer() = default;
    GmMapLayer(const GmMapLayer&) = delete;
    GmMapLayer& operator=(const GmMapLayer&) = delete;

    virtual void Update(float /*seconds*/) {}
    // Non-zero: the press is handled and goes no further.
    virtual int OnMouseDown(const FrameMouseMsg& /*msg*/) { return 0; }
    virtual void OnMouseMove(const FrameMouseMsg& /*msg*/) {}
    // The game's interface messages the window subscribed to, unchanged.
    virtual void OnUiMsg(uint32_t /*msgId*/, const void* /*param*/) {}
    virtual void OnZoomChanged() {}
    virtual void Draw() {}
    virtual void DrawTop() {}

protected:
    GmMapViewport* m_viewport;
};
