// The page control: a tabbed container. Each page is a child frame shown one at a time (child
// code = page code, 0 or more) with a tab button (child code = ~page code, always negative) in a
// row along the top. Clicking a tab selects its page; the control lays the tab row out (the
// widest tabs shrink to fit, or the tabs wrap into further rows), places the pages below it,
// measures itself from its pages, lets a skin restyle tabs and pages (message 92), can hide the
// tab row while it has a single page, and passes the pages' notifications on.
//
// Messages (wparam, lparam):
//   84 (CtlPageRecord*, unsigned* page frame) add a page      85 / 86 (page code) tab off / on
//   87 (-, uint32_t*) the current page code (-1 for none)      88 (page code, unsigned*) its frame
//   89 (tab code, uint32_t*) the page code of a tab            90 (page code, uint32_t*) tab on?
//   91 (page code) select without notification                 92 (hidden, CtlPageMetrics*) skin
// Notifications: 7 the user selected a page (wparam its code); 8 a page notified its parent
// (wparam the CtlPageNotify*).
//
// Interface thread only. Misuse asserts.
#pragma once

#include "Engine/Controls/Ctl.h"

constexpr uint32_t CTLPAGE_STYLE_HIDE_SINGLE_TAB = 0x2000;
constexpr uint32_t CTLPAGE_STYLE_HEIGHT_OF_PAGE = 0x8000;
constexpr uint32_t CTLPAGE_STYLE_WIDTH_OF_PAGE = 0x10000;
constexpr uint32_t CTLPAGE_STYLE_WRAP_TABS = 0x20000;

struct CtlPageRecord
{
    uintptr_t caption; // the tab button's create parameter (a CtlBtnCreateParam*)
    uint32_t pageStyles;
    uint32_t pageCode;
    FrameProc pageProc;
    uintptr_t pageCreateParam;
};

struct CtlPageMetrics
{
    FrameProc pageClass; // stacked on every page, or null
    FrameProc tabClass;  // stacked on every tab button, or null
    float leftMargin;
    float spacing;
    float gapBelowTabs;
    float tabHeight;
    float minTabWidth;
};

struct CtlPageNotify
{
    uint32_t pageCode;
    uint32_t notifyId;
    uintptr_t wparam;
};

uintptr_t CtlPage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The new page's frame.
unsigned CtlPageAddPage(unsigned frameId, const CtlPageRecord& record);
uint32_t CtlPageCodeFromBtn(unsigned frameId, uint32_t btnCode);
