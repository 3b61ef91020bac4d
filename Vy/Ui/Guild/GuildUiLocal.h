// Shared pieces of the guild window's frames.
#pragma once

#include "Vy/Ui/Guild/GuildRules.h"
#include "Vy/Ui/Guild/GuildWindow.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <map>
#include <initializer_list>

namespace guildui
{

constexpr uint32_t COLOR_TITLE = 0xFFFFEAB8;
// The text styles of the guild pages: small print (dates, times, factions), a guild's name in a
// list, and a section's title.
constexpr int32_t TEXT_STYLE_SMALL = 2, TEXT_STYLE_NAME = 7, TEXT_STYLE_TITLE = 8;
constexpr uint32_t COLOR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t COLOR_OFFLINE = 0xFFA0A0A0;
constexpr uint32_t NOTIFY_PRESSED = 7;
constexpr uint32_t BTN_MSG_PRESS = 84;
constexpr uint32_t DLG_NOTIFY_YES = 12;
constexpr uint32_t DLG_NOTIFY_NO = 10;
constexpr uint32_t EDIT_MSG_MAX_LENGTH = 88;
constexpr uint32_t EDIT_MSG_READ_ONLY = 89;
constexpr uint32_t EDIT_MSG_HINT = 90;
constexpr uint32_t LIST_MSG_DESTROY = 86;
constexpr uint32_t LIST_MSG_EMPTY = 91;
constexpr uint32_t LIST_MSG_SORT_ONE = 95;
constexpr uint32_t LIST_MSG_SORT_HANDLER = 98;
constexpr uint32_t LIST_MSG_CLEAR_SELECTION = 100;
constexpr uint32_t LIST_MSG_SELECT = 102;
constexpr uint32_t LIST_NOTIFY_ITEM = 7; // an item's notification passed on (CtlFrameListNotify)
constexpr uint32_t HEADER_MSG_SET_OPEN = 86;
constexpr uint32_t HEADER_MSG_SET_NAME = 87;
constexpr float LINE = 18;
constexpr float HEADER_HEIGHT = 22;
constexpr float INVITE_HEIGHT = 24;
constexpr float MEMBER_ROW = 20;
constexpr float ALLY_ROW = 2 * LINE + 4;

inline unsigned Child(unsigned frame, uint32_t code)
{
    return frame ? FrameGetChild(frame, code) : 0;
}

inline unsigned Text(unsigned parent, uint32_t code, uint32_t styles, const char16_t* name)
{
    return FrameCreate(parent, styles, code, CtlTextProc, 0, name);
}

// An entry's highlight behind its content (it ignores the mouse): the border under the mouse and
// while the entry is selected.
inline unsigned Selection(unsigned entry, uint32_t code, const char16_t* name)
{
    const unsigned selection = FrameCreate(entry, 0, code, GmCtlSelectionProc, 0, name);
    FrameSetDepth(selection, -1);
    return selection;
}

inline void SetCoded(unsigned frame, const uint16_t* coded)
{
    if (frame)
        CtlTextSetCodedText(frame, coded);
}

inline void SetTextId(unsigned frame, uint32_t id)
{
    SetCoded(frame, TextEncodeString(id));
}

inline void SetColor(unsigned frame, uint32_t color)
{
    if (frame)
        FrameSendMsg(frame, CTLTEXT_MSG_SET_COLOR, color, 0);
}

inline void Show(unsigned frame, bool show)
{
    if (frame)
        FrameShow(frame, show);
}

inline void Enable(unsigned frame, bool enable)
{
    if (frame)
        FrameEnable(frame, enable);
}

inline bool IsEnabledShown(unsigned frame)
{
    return frame && FrameIsEnabled(frame) && FrameIsShown(frame);
}

inline float Height(unsigned frame, float width)
{
    return frame && FrameIsShown(frame) ? FrameMeasure(frame, {width, 10000}).y : 0;
}

// A child's place, unless the form its parent applied gives it one: the content's forms lay the
// pages out, and a page lays out itself what no form it has names.
inline void Place(unsigned frame, Vec2 position, Vec2 size)
{
    if (frame && !FrameIsFormControl(frame))
        FrameSetRect(frame, position, size);
}

// Frame units grow upward: a child placed by its distance from the top of a parent of height H.
inline void PlaceTop(unsigned frame, float H, float x, float top, float w, float h)
{
    Place(frame, {x, H - top - h}, {w, h});
}

// Children stacked top-down at their measured heights from y; the last one given fills the rest
// when fillLast. Returns the bottom.
inline float Stack(unsigned parent, std::initializer_list<uint32_t> codes, float width,
                   float height, float y, bool fillLast)
{
    size_t at = 0;
    for (uint32_t code : codes)
    {
        ++at;
        const unsigned child = Child(parent, code);
        if (!child || !FrameIsShown(child))
            continue;
        const float h =
            fillLast && at == codes.size() ? std::max(height - y, 0.0f) : Height(child, width);
        PlaceTop(child, height, 0, y, width, h);
        y += h;
    }
    return y;
}

// The rank of the player and the own guild's stage.
inline uint32_t PlayerRank()
{
    return GuildCliGetPlayerGuildId() ? GuildCliGetPlayerRank() : 0;
}

bool Observing();
// Travel to guild halls is possible (the player's world is not 1).
bool TravelAllowed();
// The travel request without a guild identifier is the one to use (on a guild hall map of a
// guild other than the player's own).
bool UseAltTravel();
// A yes/no question as the frame's child; the dialog tells the frame 12 (yes) or 10 (no).
// A yes/no question; the member actions' questions show the first icon, the others the second.
// The invite edit's and the alliance page's question: the second icon, the button pair, modal and
// popup.
constexpr uint32_t GUILD_CONFIRM_STYLES = 0x254030;
unsigned Confirm(unsigned parent, uint32_t code, const uint16_t* text, uint32_t styles = GUILD_CONFIRM_STYLES);

} // namespace guildui
