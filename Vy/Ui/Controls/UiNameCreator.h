// The name entry control: an edit field, the choice of naming mode when the account's territory
// offers more than one, a hint for the mode, a status line and one line per naming rule saying
// whether the entered name keeps it, all brought up to date on every keystroke. The rules
// themselves are the name module's (GmName.h): this control asks it and shows its verdict.
//
// Three creator types: 0 and 1 (character names; 1 with the long lengths) share their modes and
// rules; 2 (tags) has its own modes, always the rule set 0x73 and no hint. Create parameter: the
// creator type. The parent hears notification 7 whenever the name or the mode changed.
//
// Each rule line shows a tick when the name keeps the rule and a cross when it breaks it.
//
// Messages: UI_NAME_MSG_GET_NAME (wparam capacity in characters, lparam char16_t* buffer),
// UI_NAME_MSG_GET_LENGTH (lparam uint32_t*), UI_NAME_MSG_IS_VALID (lparam uint32_t*: 1 when the
// last check failed no rule), UI_NAME_MSG_RELEASE_FOCUS.
//
// Interface thread. A creator type above 2 and a rule set the table does not cover are
// assertions.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned NAME_CREATOR_TYPES = 3;
constexpr unsigned RULE_CHECKS = 6;
constexpr unsigned UI_NAME_MAX_CHARS = 32;
constexpr uint32_t UI_NAME_MODE_NONE = 5;
constexpr uint32_t UI_NAME_TAG_RULES = 0x73;

enum : uint32_t
{
    UI_NAME_MSG_GET_NAME = 84,
    UI_NAME_MSG_GET_LENGTH = 85,
    UI_NAME_MSG_IS_VALID = 86,
    UI_NAME_MSG_RELEASE_FOCUS = 87,
};

enum : uint32_t
{
    UI_NAME_CHILD_MODES = 0,
    UI_NAME_CHILD_EDIT = 1,
    UI_NAME_CHILD_HINT = 2,
    UI_NAME_CHILD_MODE_LABEL = 3,
    UI_NAME_CHILD_STATUS = 4,
    UI_NAME_CHILD_RULES = 5, // + rule check
    CHILD_RULES_CHECK_TERM = UI_NAME_CHILD_RULES + RULE_CHECKS,
};

// The rule checks a rule set shows, in the order they are listed; the count.
unsigned UiNameRuleChecks(uint32_t ruleFlags, unsigned checks[RULE_CHECKS]);
// The rule flags that make up a rule check.
uint32_t UiNameRuleCheckFlags(unsigned ruleCheck);
// The text of a rule line (text 3 before a mode is known).
uint32_t UiNameRuleTextId(unsigned ruleCheck, unsigned creatorType, uint32_t mode, bool satisfied);
uint32_t UiNameModeTextId(uint32_t mode);
// 0: no hint.
uint32_t UiNameModeHintTextId(uint32_t mode, unsigned creatorType);
uint32_t UiNameRules(uint32_t mode, unsigned creatorType);

// The name module's verdict on a name in a mode: the marks of the edit field (1 where the name
// module replaced the character or its copy had already ended), the rules that failed and the
// count of English letters still free.
struct UiNameVerdict
{
    uint32_t marks[UI_NAME_MAX_CHARS];
    unsigned length;
    uint32_t failedRules;
    uint32_t vacantEnglish;
};
void UiNameCheck(const char16_t* name, uint32_t mode, unsigned creatorType, UiNameVerdict* out);
// The status line's text: too long, or letters left, or fine.
uint32_t UiNameStatusTextId(const UiNameVerdict& verdict);

uintptr_t UiNameCreatorFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A rule line: child 0 the tick (image 1) or the cross (image 3) of a 64 x 64 art of four 32 x 32
// images, child 1 the rule's text. Message 84 (wparam the mode, UI_NAME_MODE_NONE before one is
// known) words the text for the mode; 85 (wparam 1 kept, 0 broken) sets the image and the text.
constexpr uint32_t UI_NAME_RULE_ART = 134741;
constexpr unsigned UI_NAME_RULE_IMAGE_SATISFIED = 1;
constexpr unsigned UI_NAME_RULE_IMAGE_VIOLATED = 3;
struct UiNameRuleParam
{
    unsigned ruleCheck;
    unsigned creatorType;
};
uintptr_t UiNameRuleFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
