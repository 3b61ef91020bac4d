// The model display controls.
//
// CtlDragModelProc shows one ready-made render model in its content (the picture that follows the
// mouse while dragging). Create parameter: null or a pointer to an HGrModel. Message 84 (HGrModel*
// or null, -) replaces the model (null clears it). The control holds a duplicate of the handle,
// draws it on content layer 4 of a request that paints layer 5 (mask 0x20), starts with no mouse
// flags and never calls the default procedure.
//
// Ctl3dModelProc loads an engine model from a model file, lights it with one directional light,
// looks at it from a settable eye point and draws it in the frame's 3D pass; it can play the
// model's sequences and arranges and measures its child frames with its layout object (Ui::CLayout,
// bound to the frame; this control adds no nodes to it, so it measures nothing of its own). The frame
// system sends the 3D pass to viewports only: create the frame with FRAME_STYLE_VIEWPORT. Before
// the first 3D pass the owner sets a model and a light with a non-zero intensity; a pass without
// either is a misuse (asserted). A model file that cannot be drawn still shows the engine model's
// placeholder. Messages (senders below):
//   84 (const Vec3*, -) the eye position
//   85 (const Ctl3dModelLight*, -) the light; both intensities 0: no light
//   87 (const char16_t* const*, -) the model file (the previous model is released first)
//   88 (const Ctl3dModelSeq*, -) plays a sequence of the model by id
//   89 (const Vec3*, -) the point looked at
// Each pass advances the model by the elapsed render time (at most one second), draws it with
// the frame's perspective (30 degrees, far plane 1000), the view from the eye to the target with
// up (0, 0, -1) and the light enabled only while it draws, over a cleared depth buffer.
//
// Interface thread only, like every control.
#pragma once

#include "Engine/Controls/Ctl.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// Layer 5 is the one the drag model answers; its model goes on layer 4.
constexpr uint32_t CTL_DRAG_MODEL_PAINT_MASK = 0x20;
constexpr unsigned CTL_DRAG_MODEL_LAYER = 4;

struct Ctl3dModelLight
{
    uint8_t color[3];
    float intensity;
    Vec3 direction;
    uint8_t secondColor[3];
    float secondIntensity;
};

struct Ctl3dModelSeq
{
    uint32_t id;
    uint32_t flags; // MdlSeq.h play flags
};

uintptr_t CtlDragModelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t Ctl3dModelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

void CtlDragModelSet(unsigned frameId, HGrModel model);
void Ctl3dModelSetEye(unsigned frameId, const Vec3& eye);
void Ctl3dModelSetTarget(unsigned frameId, const Vec3& target);
void Ctl3dModelSetLight(unsigned frameId, const Ctl3dModelLight& light);
void Ctl3dModelSetModel(unsigned frameId, const char16_t* fileName);
void Ctl3dModelPlaySequence(unsigned frameId, uint32_t id, uint32_t flags);
