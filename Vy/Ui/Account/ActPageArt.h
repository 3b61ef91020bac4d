// The account pages' backing art: a class added to a page (the account creation window's e-mail
// page, the account editing window's explanation and web pages) that, as the page is drawn, lays
// art 191398 (class flag 1 clear) or 191400 (set) over the top 380 units of the page, from its
// left edge to 8 units short of its right edge. Its colours are adjusted first by a brightness and
// contrast pair the class flags choose: 4 the second pair, 8 the third, else the first (which
// leaves them): {(0, 1), (-3, 1), (-1.6, 0.46)} for 191398, {(0, 1), (-3, 1), (-2.5, 1)} for
// 191400.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t ACT_PAGE_ART_OTHER = 0x1; // art 191400
constexpr uint32_t ACT_PAGE_ART_DARK = 0x4;  // the second pair
constexpr uint32_t ACT_PAGE_ART_DEEP = 0x8;  // the third pair

struct ActPageArtLook
{
    uint32_t art;
    float brightness;
    float contrast;
};
ActPageArtLook ActPageArtChoose(uint32_t classFlags);
// Where the art lies on a page of the client size given.
Rect ActPageArtRect(float clientWidth, float clientHeight);

uintptr_t ActPageArtClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
