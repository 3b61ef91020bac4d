// The game's tooltip frames, for FrameSetTip: a fixed coded text, or a live text that a source
// object builds from game state and builds again whenever one of the game-wide messages it names
// arrives while the tip is open. Both sit over the tooltip skin (UiCtlTipFrameProc) and hold one
// marked-up text child (code 0) that never takes the mouse. The text wraps at 400 units, 200 with
// UI_TIP_WIDTH_NARROW or 600 with UI_TIP_WIDTH_WIDE in the styles given to FrameSetTip, or at
// the width offered when that is narrower.
//
// A window passes UiTipTextFrameProc with a coded text and its size in bytes (StrBytes of the
// text), or UiTipSourceFrameProc with a UiTipSourceCreate record and its size. The live tip owns
// its source from creation to destruction.
//
// Interface thread only. A tip created without its parameter or a source record without a
// factory is an assertion.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

constexpr uint32_t UI_TIP_WIDTH_NARROW = 0x1000;
constexpr uint32_t UI_TIP_WIDTH_WIDE = 0x2000;
constexpr uint32_t UI_TIP_CHILD_TEXT = 0;

// The state a live tooltip describes.
class CUiTipSource
{
public:
    virtual ~CUiTipSource() = default;
    // The coded text (a text buffer of the thread, valid until the interface recycles them).
    virtual const uint16_t* GetText() = 0;
    // True when the message means the text must be built again.
    virtual bool OnFrameMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) = 0;
    // Appends the game-wide messages (0x10000000 + n) the text depends on.
    virtual void GetMsgIds(TArray<uint32_t>* msgIds) = 0;
};

struct UiTipSourceCreate;
using UiTipSourceFactory = CUiTipSource* (*)(const UiTipSourceCreate* record);

struct UiTipSourceCreate
{
    UiTipSourceFactory factory;
    uint32_t value; // what the source describes (an effect, a party, a skill...)
};

uintptr_t UiTipTextFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiTipSourceFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// FrameSetTip with a fixed coded text (copied by the frame system).
void UiTipSetText(unsigned frameId, uint32_t styles, const uint16_t* codedText);
