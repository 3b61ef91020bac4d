// The bundle panel (GmBundleProc): while the controlled character carries a bundle item the HUD
// shows a button that drops it. The button fades in (0.15 s) when a bundle is picked up and out
// when it is dropped or cleared; a press asks the game server to drop the bundle. Another agent's
// bundle changes nothing; picking up a second bundle keeps the button as it is. Interface thread
// only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_BUNDLE_CHILD_BUTTON = 0,
    GM_BUNDLE_BUTTON_TEXT = 762,
    GM_BUNDLE_BUTTON_STYLES = 0x40380,
};

constexpr float GM_BUNDLE_FADE_SECONDS = 0.15f;

uintptr_t GmBundleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
