// Floating texts over agents (names, numbers, icons): frames whose behaviour lives in element
// objects of one base type. Every element sits in the master list from its construction to its
// destruction; once per interface update the game view runs the overlap pass (AtLayoutUpdate),
// which asks every element for its rectangle, sorts the visible ones by their vertical centre and
// pushes overlapping ones apart towards larger y, then moves each frame to its final position.
//
// The element kinds (names, damage numbers...) and the avoidance step that moves texts out of
// the way of the interface come with the game view; until then the base element computes no
// rectangle of its own (its owner sets it), the avoidance step does nothing, and the floating
// text's frame procedure is the frame system's default.
//
// Interface thread. The pass allocates nothing: elements move between two intrusive sorted lists
// used on alternate passes.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"

constexpr uint32_t AT_FLAG_EXCLUDED = 0x4; // left out of the overlap pass
constexpr uint32_t AT_FLAG_IMAGE = 0x80;   // an image element

class CAtBase
{
public:
    // Links the element into the master list.
    explicit CAtBase(unsigned frameId);
    virtual ~CAtBase() = default;
    CAtBase(const CAtBase&) = delete;
    CAtBase& operator=(const CAtBase&) = delete;

    // Brings the rectangle and position up to date for this update.
    virtual void UpdateRect() {}

    uint32_t m_value = 0;
    Vec2 m_position = {0, 0}; // where the frame goes
    Rect m_rect = {0, 0, 0, 0}; // same coordinates as the position
    uint32_t m_flags = 0;
    unsigned m_frameId;
    Vec2 m_contentOffset = {0, 0};
    TLink m_masterLink;
    TLink m_sortLink; // in at most one sorted list
};

// The master list, in creation order.
TList<CAtBase>& AtGetElements();

// Once per interface update: the avoidance step, then the overlap pass.
void AtLayoutUpdate();
void AtAvoidUpdate();
void AtBaseEdgeUpdate();

// The frame procedure the game view gives the floating texts' frames.
uintptr_t AtFloatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtFloatFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtBaseFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A floating image: one image of an image list drawn at an offset inside its frame, which
// measures the image's size plus its offset. Created with a pointer to this record; the frame
// takes no input.
struct AtImageCreate
{
    uint32_t value;
    HFrameImageList imageList;
    uint32_t imageIndex;
    Vec2 offset;
    Vec2 size;
};
uintptr_t AtImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
