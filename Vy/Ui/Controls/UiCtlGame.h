// The game's own small controls: the drop menu, the selection band, the mode icon and the
// scaled image, the hide control and the hover fade, web links and address buttons, the hint
// panel, the group header and the shy text, the placement handle and the statistics row, and the
// corner button. Each is a frame procedure windows pass to FrameCreate or FrameAddClass (those
// built on a binding template keep their object in the instance slot); their art is content
// named by file id, as the skins' (UiCtl.h).
//
// Interface thread only; nothing is locked. Out-of-range ids (web address, quest, mission,
// skill, profession, icon), missing create parameters and answer pointers are assertions.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"

// ---- Drop menu --------------------------------------------------------------------------------
// A frame with a button: pressing it opens a list of entries below it (child
// UI_DROP_MENU_CHILD_LIST, a frame list in the tooltip look), the owner fills the list when told
// it opened (notification 7) with messages 84-86, choosing an entry closes the list and tells the
// owner its value (notification 8, after the list is gone). Pressing the button again, message
// 88 or disabling the menu closes it; for one render tick after closing, a press of the button
// does not open it again. The drawing of the button's elements (1 checked face, 2 unchecked
// face, 3 hover, 4 and 5 the checked and unchecked value) belongs to a class the owner puts on
// the button.

struct UiDropMenuCreate
{
    FrameProc buttonProc; // usually UiCtlDropMenuButtonProc
    uintptr_t buttonCreateParam;
};

// wparam of messages 84 and 85; the entry frame's create parameter is a pointer to the record.
struct UiDropMenuEntry
{
    uintptr_t value;     // the entry frame's user word
    FrameProc entryProc; // null: UiCtlDropMenuEntryFrameProc
    FrameProc iconProc;  // may be null
    uintptr_t iconCreateParam;
    const uint16_t* codedText; // may be null
};

enum : uint32_t
{
    UI_DROP_MENU_CHILD_BUTTON = 0,
    UI_DROP_MENU_CHILD_LIST = 1,
    UI_DROP_MENU_MSG_ADD = 84,          // wparam -> UiDropMenuEntry
    UI_DROP_MENU_MSG_ADD_DISABLED = 85, // wparam -> UiDropMenuEntry
    UI_DROP_MENU_MSG_ADD_DIVIDER = 86,  // lparam = item procedure or null
    UI_DROP_MENU_MSG_GET_BUTTON = 87,   // lparam -> unsigned
    UI_DROP_MENU_MSG_REFRESH = 88,      // clears the open list and asks the owner again
    UI_DROP_MENU_MSG_SET_VALUE = 89,    // wparam: the button's value
    UI_DROP_MENU_NOTIFY_OPENED = 7,
    UI_DROP_MENU_NOTIFY_CHOSEN = 8, // wparam: the chosen entry's value
};

// The button's messages: 84 highlighted, 85 value, 86 checked (wparam non-zero to set).
enum : uint32_t
{
    UI_DROP_BUTTON_MSG_HIGHLIGHT = 84,
    UI_DROP_BUTTON_MSG_VALUE = 85,
    UI_DROP_BUTTON_MSG_CHECK = 86,
};
constexpr uint32_t UI_DROP_BUTTON_STYLE_TRANSPARENT = 0x1000;

// Divider styles.
constexpr uint32_t UI_DIVIDER_STYLE_VERTICAL = 0x4000;
constexpr uint32_t UI_DIVIDER_STYLE_SHORT = 0x2000;
constexpr uint32_t UI_DIVIDER_STYLE_ALT = 0x1000;

uintptr_t UiCtlDropMenuFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlDropMenuButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlDropMenuEntryFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlDividerFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A face class of drop-menu buttons and entry icons (over UiCtlDropMenuButtonProc): its three
// image lists, shared by all its frames, are made from their art on the class's first frame
// (asserting "!sm_backgroundImageList", "!sm_iconImageList", "!sm_highlightImageList") and closed
// with its last; it measures side x side and hands every element to draw.
struct UiDropMenuFaceArt
{
    uint32_t art;
    unsigned format;
    uint32_t texOp, texFlags;
    uint32_t imgWidth, imgHeight, artWidth, artHeight;
    unsigned count;
};
struct UiDropMenuFaces
{
    UiDropMenuFaceArt art[3]; // background, icon, highlight
    float side;
    void (*draw)(unsigned frameId, const FrameElementMsg& element, const UiDropMenuFaces& faces);
    HFrameImageList lists[3];
};
uintptr_t UiCtlDropMenuFaceProc(UiDropMenuFaces* faces, const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Adds an entry to the open list (asserts "listFrame" when it is closed); the entry's frame.
unsigned UiCtlDropMenuAddEntry(unsigned menuId, const UiDropMenuEntry& entry, bool disabled);

// ---- Selection band, mode icon, scaled image --------------------------------------------------

constexpr uint32_t UI_ANIM_SELECTION_STYLE_THIN = 0x1000;
uintptr_t UiCtlAnimSelectionFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Mode icons 0-3; UI_MODE_ICONS shows none. Messages: 84 (icon) sets it, 85 (wparam non-zero)
// attaches the icon's tooltip, 0 removes it.
constexpr uint32_t UI_MODE_ICONS = 4;
uintptr_t UiCtlModeIconFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The engine image-list control (its messages: 87 sets the list and image) drawn fitted to the
// frame; create parameter the fit mode (its low byte). The image-list control itself starts
// without an image.
enum : uint32_t
{
    UI_SCALED_IMAGE_NATURAL = 0, // the image-list control's own drawing
    UI_SCALED_IMAGE_STRETCH = 1, // any mode but these: stretched over the frame
    UI_SCALED_IMAGE_COVER = 2,   // grown to cover the frame, centred
    UI_SCALED_IMAGE_FIT = 3,     // shrunk to fit inside it, centred
};
uintptr_t UiCtlScaledImageFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Hide control and hover fade --------------------------------------------------------------
// UiCtlHideUiProc: a check button; while it is checked, 1 s after the player's last input a 10 s
// countdown runs in its caption and then the mouse cursor and the interface are hidden until the
// next input. One lives at a time (a new one destroys the old one's frame). Control message 85
// (wparam non-zero) arms it like checking the button.
// UiCtlHoverFadeProc: a container drawn at 70 % opacity that fades to full while the mouse is
// over it or one of its descendants (0.2 s each way).

uintptr_t UiCtlHideUiProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlHoverFadeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Web links and address buttons ------------------------------------------------------------
// UiCtlUrlFrameProc: a text button for one of UI_URL_BUTTONS fixed addresses (create parameter
// and message 95: the row). UiCtlWebLinkFrameProc: a text button (child 0) that opens a web
// address by id or the reference wiki's page of a game object, the address shown as its tooltip;
// a new link opens web address 4. UiCtlCalloutBtnFrameProc: a game button (child 0) in a tooltip
// box; control messages go to the button.

constexpr uint32_t UI_URL_BUTTONS = 26;
enum : uint32_t
{
    UI_URL_MSG_SET = 95,
    UI_WEB_LINK_MSG_URL = 84,           // wparam: web address id
    UI_WEB_LINK_MSG_QUEST = 85,         // wparam: challenge id
    UI_WEB_LINK_MSG_GUILD = 86,         // wparam: const char16_t* guild name (copied)
    UI_WEB_LINK_MSG_MISSION = 87,       // wparam -> UiWebLinkMission
    UI_WEB_LINK_MSG_SKILL = 88,         // wparam: skill id
    UI_WEB_LINK_MSG_PROFESSION = 89,    // wparam: profession id
    UI_WEB_LINK_MSG_GET_CAPTION = 90,   // lparam -> TArray<char16_t>
    UI_WEB_LINK_MSG_GET_AVAILABLE = 91, // lparam -> uint32_t
    UI_WEB_LINK_MSG_SET_CAPTION = 92,   // wparam: coded text
};
struct UiWebLinkMission
{
    uint32_t missionId;
    uint32_t missionMap; // 0 outpost, 1 mission map
};

uintptr_t UiCtlUrlFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// UiUrlLinkClassProc: a class added to a text button (FrameAddClass, flags 0) that gives it the
// look of the front end's links: UI_LINK_COLOR, UI_LINK_HOVER_COLOR under the pointer.
constexpr uint32_t UI_LINK_COLOR = 0xFFFFEAB8;
constexpr uint32_t UI_LINK_HOVER_COLOR = 0xFFFFF5DF;
uintptr_t UiUrlLinkClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlWebLinkFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlCalloutBtnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Hint panel, group header, shy text -------------------------------------------------------

constexpr uint32_t UI_HINT_CLOSE_BOX = 0x1;
constexpr uint32_t UI_HINT_WARNING = 0x2;
constexpr uint32_t UI_HINT_ALT = 0x4;
uintptr_t UiCtlHintFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Group header: create parameter the coded name. Children 0 "CheckOpen", 1 "TxtName". Messages:
// 84 (lparam -> uint32_t) open state, 85 (lparam -> TArray<char16_t>) the name, 86 (open) sets
// it, 87 (coded text) the name. Notifications: 7 (wparam 1 opened, 0 closed), 8 (the name's
// text decode, its key).
constexpr uint32_t UI_GROUP_HEADER_STYLE_STATIC = 0x1000;   // no toggle, a disabled name
constexpr uint32_t UI_GROUP_HEADER_STYLE_NO_MOUSE = 0x2000; // the name ignores the mouse
uintptr_t UiCtlGroupHeaderFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Shy text: a text label that fades to 20 % while the mouse is over its partner (the sibling
// with the child code of message 92; -1 none).
uintptr_t UiCtlTextShyFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Placement handle and stat row ------------------------------------------------------------
// UiCtlPlaceFrameProc (create parameter -> UiPlaceHandleCreate): the layout mode's handle over a
// movable window (its client, a sibling): it follows the client's rect, draws its outline, eight
// resize handles (hit codes 4-11) and title, moves and resizes it with the mouse or nudges it by
// a screen pixel with the arrow keys (28-31), and stores the result in the client's window
// preference. Broadcasts: UI_MSG_LAYOUT_MODE_END destroys it, UI_MSG_LAYOUT_MODE_SHOW (wparam)
// shows or hides it.
// UiCtlStatFrameProc: a name (child 0) and a boxed value (child 1); messages 84 (coded name), 85
// (coded value), 86 (signed number value).

constexpr uint32_t UI_MSG_LAYOUT_MODE_END = 0x10000179;
constexpr uint32_t UI_MSG_LAYOUT_MODE_SHOW = 0x1000017A;
struct UiPlaceHandleCreate
{
    uint32_t clientCode;
    uint32_t windowPref;
};
// The 8 x 8 square of a handle (hit codes 4-11) of a rect, or the rect itself (12).
Rect UiCtlPlaceHandleRect(uint32_t hitCode, const Rect& rect);

uintptr_t UiCtlPlaceFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlStatFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlStatValueFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlHeaderBandFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlPlusBtnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlLabelFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Corner button ----------------------------------------------------------------------------
// A button whose clickable part is one side of a diagonal of its rect, so that four can share a
// square. It asks itself with message 95 (lparam -> UiCornerBtnShape) for its corner (0-3) and
// split fraction (0.5 unless the owner answers otherwise).

struct UiCornerBtnShape
{
    uint32_t corner;
    float fraction;
};
constexpr uint32_t UI_CORNER_BTN_MSG_SHAPE = 95;
// Whether the point (x, y) of a w x h button hits it.
bool UiCtlCornerBtnHits(uint32_t corner, float fraction, float x, float y, float w, float h);
uintptr_t UiCtlCornerBtnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
