// What the skill offer dialogs share: the world they read and the skill list's entries, an owned
// skill listed greyed and marked (kind 3).
#pragma once

#include "Vy/Ui/GameWindows/GmSkOffer.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

constexpr uint32_t GM_SKOFFER_KIND_OWNED = GM_SKLIST_FLAG_DESATURATED | GM_SKLIST_FLAG_MARK_A;
// The size the capture dialog and the tome window measure (opened without a placement of the
// player's they take it, centred); the skill list takes what the texts and buttons leave.
constexpr Vec2 GM_SKOFFER_DIALOG_SIZE = {460, 480};

const GmSkOfferWorld& GmSkOfferGetWorld();
// The entry kind of a skill: owned (3) or 0.
uint32_t GmSkOfferEntryKind(uint32_t skill);
// Adds {skill, its kind} to a skill list; false (nothing added) for a skill id past the table.
bool GmSkOfferAdd(unsigned list, uint32_t skill);
GmSkListEntry GmSkOfferSelection(unsigned list);
