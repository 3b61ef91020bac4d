// The concise skill text offer: a one-time question whether skill descriptions show in their
// concise or their full form, with one example skill (345) shown both ways, each over its button.
//
// Children: 0 the concise button (text 81865), 1 the full button (text 81866), 2 the explanation
// (text 81867), 3 the concise example (text 81868 with the skill's name and concise description),
// 4 the full example (text 81869, the full description). A choice stores account preference 50
// (concise descriptions: 1 concise, 0 full), clears preference 37 (the offer is pending), tells
// the parent 7 (concise) or 8 (full) and closes the dialog. The dialog is never narrower than 400
// units.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    ACT_CONCISE_BTN_CONCISE = 0,
    ACT_CONCISE_BTN_FULL = 1,
    ACT_CONCISE_EXPLANATION = 2,
    ACT_CONCISE_EXAMPLE_CONCISE = 3,
    ACT_CONCISE_EXAMPLE_FULL = 4,
};

enum : uint32_t
{
    ACT_CONCISE_NOTIFY_CONCISE = 7,
    ACT_CONCISE_NOTIFY_FULL = 8,
};

constexpr unsigned ACT_CONCISE_PREF_PENDING = 37;
constexpr unsigned ACT_CONCISE_PREF_CONCISE = 50;
constexpr uint32_t ACT_CONCISE_SKILL = 345;

uintptr_t ActConciseOfferProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The size the dialog asks for: its texts measured at the wider of its buttons (at least 400),
// the widest child, and the five heights with six text heights of gaps.
Vec2 ActConciseOfferMeasure(unsigned frameId);
