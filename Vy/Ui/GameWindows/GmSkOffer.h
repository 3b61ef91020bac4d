// The skill dialogs a server's offer or a tome opens:
// - the skill capture dialog (the game view's "DlgSkillCapture" row, on 0x10000052): the defeated
//   bosses' names and the skills they offer; Capture takes the selected skill (91), Decline or
//   closing the dialog declines (90). An owned skill is listed greyed and cannot be taken; a skill
//   learned while the dialog is open turns owned.
// - the skill place dialog ("DlgSkillPlace", on 0x100000A5): the new skill's card and the eight
//   slots of the skill bar; a click chooses a slot and shows the new skill over it, Equip sends the
//   slot (60), any other way out sends -1, so the server always gets one answer.
// - the skill tome window ("SkillTome", on 0x10000103): the account's unlocked skills of the tome's
//   profession and kind; Use sends the tome with the chosen skill (109). It closes when the tome
//   leaves its bag or the character's professions no longer match it.
//
// Interface thread only. The records come from the server: a record missing, an offer without
// bosses, a tome without an item or with a profession past the table, skill ids past the table
// and more than a list's worth of ids are logged; such a dialog closes at the next tick and such
// ids are dropped.
#pragma once

#include "Engine/Frame/Frame.h"

#include <vector>

// The capture offer as the character client broadcasts it (pointer-sized words).
struct GmSkCaptureOffer
{
    uintptr_t bossCount;
    const uint32_t* bosses;
    uintptr_t skillCount;
    const uint32_t* skills;
};

// The skill gained, as the character client broadcasts it: {agent, skill, owned}.
struct GmSkPlaceRecord
{
    uint32_t agent;
    uint32_t skill;
    uint32_t owned;
};

// The tome used, as the item client broadcasts it.
struct GmSkTomeRecord
{
    uint32_t item;
    uint32_t profession;
    uint32_t elite; // the tome teaches only skills with the elite flag (0x4)
};

enum : uint32_t
{
    GM_SKCAPTURE_CHILD_CAPTURE = 0,
    GM_SKCAPTURE_CHILD_DECLINE = 1,
    GM_SKCAPTURE_CHILD_BOSSES = 2,
    GM_SKCAPTURE_CHILD_SKILLS = 3,
    GM_SKCAPTURE_CHILD_HEADING = 4,
    GM_SKCAPTURE_CHILD_INFO = 5,
    GM_SKPLACE_CHILD_TITLE = 0,
    GM_SKPLACE_CHILD_LEARNED = 1,
    GM_SKPLACE_CHILD_CARD = 2,
    GM_SKPLACE_CHILD_NO_ROOM = 3,
    GM_SKPLACE_CHILD_LATER = 4,
    GM_SKPLACE_CHILD_EQUIP = 5,
    GM_SKPLACE_CHILD_CANCEL = 6,
    GM_SKPLACE_CHILD_BORDER = 7,
    GM_SKPLACE_CHILD_NEW_SKILL = 8,
    GM_SKPLACE_CHILD_FIRST_SLOT = 9, // 9-16
    GM_SKTOME_CHILD_USE = 0,
    GM_SKTOME_CHILD_CANCEL = 1,
    GM_SKTOME_CHILD_SKILLS = 2,
    GM_SKTOME_CHILD_INFO = 3,
};
constexpr uint32_t GM_SKCAPTURE_TEXT_ALL_OWNED = 866, GM_SKCAPTURE_TEXT_NONE = 867, GM_SKCAPTURE_TEXT_CHOOSE = 865;
constexpr unsigned GM_SKOFFER_MAX_IDS = 256;

// What the dialogs read and send; tests replace it (null: the clients').
struct GmSkOfferWorld
{
    uint32_t (*controlled)();
    uint32_t (*copies)(uint32_t skill); // owned copies of a skill, 0 when not owned
    const uint16_t* (*agentName)(uint32_t agent);
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    uint32_t (*hotKeySkill)(uint32_t agent, unsigned key);
    const std::vector<uint32_t>* (*unlocked)(); // the account's unlocked skills, one bit each
    bool (*itemValid)(uint32_t item);
    void (*capture)(uint32_t skill);
    void (*decline)();
    void (*place)(uint32_t slot); // -1: put off
    void (*useTome)(uint32_t item, uint32_t skill);
};
void GmSkOfferSetWorldForTests(const GmSkOfferWorld* world);

uintptr_t GmSkillCaptureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkillPlaceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkillPlaceIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkillTomeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
