// What the quest windows share among themselves.
#pragma once

#include "Vy/Ui/Quest/Quest.h"

#include "Base/Rtl/Array.h"
#include "Vy/Ui/UiCtlInstance.h"

enum : uint32_t
{
    QUEST_TEXT_EMPTY = 1,
    QUEST_TEXT_TITLE = 1116,
    QUEST_TEXT_ABANDON = 1117,
    QUEST_TEXT_ABANDON_CONFIRM = 1118,
    QUEST_TEXT_ABANDON_OUTPOST_ONLY = 1119,
    QUEST_TEXT_LIST_HEADING = 1120,
    QUEST_TEXT_NAME_WRAPPED = 1121,
    QUEST_TEXT_MISSION_ENTRY = 1122,
    QUEST_TEXT_GROUP_MISSION = 1123,
    QUEST_TEXT_GROUP1 = 1124,
    QUEST_TEXT_GROUP_CATEGORY = 1125,
    QUEST_TEXT_LOCATION = 1126,
    QUEST_TEXT_LOCATION_MISSION = 1127,
    QUEST_TEXT_PAGE_HEADING = 1128,
    QUEST_TEXT_GROUP_CATEGORY_ALT = 71288,
    QUEST_TEXT_KEEP = 73947,
    QUEST_TEXT_TRACKER_FIRST = 79592,
    QUEST_TEXT_TRACKER_MORE = 79593,
    QUEST_TEXT_YES = 23,
    QUEST_TEXT_NO = 24,
    QUEST_PICTURE_FILE = 164483,
    QUEST_COLOR_HEADING = 0xFFFFEAB8,
    QUEST_COLOR_TEXT = 0xFFF0F0F0,
    QUEST_COLOR_DONE = 0xFFA0A0A0,
    TEXTML_MSG_SET_COLOR = 92,
    TEXTML_NOTIFY_DECODED = 10,
    // Asks a log, list or group for the frame to focus first (QuestFocusOwner); answers its id.
    QUEST_MSG_FIRST_FOCUS = 120,
};

// The log, the list and the groups: each names the frame inside it that takes the focus first.
class QuestFocusOwner : public UiCtlInstance
{
public:
    virtual unsigned FirstFocusFrame() const = 0;
};

// The entry code of a tag inside its group, and back.
uint32_t QuestEntryCode(const QuestTag& tag);
QuestTag QuestTagOfEntryCode(uint32_t code);
// A coded text as the text controls take it: an empty one becomes the empty text.
const uint16_t* QuestCoded(const char16_t* coded);
// A text of the frame finished decoding: it and the frames above it, up to the window, lay out
// again (a text measures nothing until it is decoded).
void QuestRelayoutUp(unsigned frame, unsigned levels);
// The tag a list or page answers through lparam.
QuestTag QuestAskTag(unsigned frame, uint32_t msg);
