// The build windows' own words (the content tool writes their English) and what their files share.
#pragma once

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Deck/Deck.h"

enum : uint32_t
{
    DECK_TEXT_TITLE = 99480,
    DECK_TEXT_TITLE_CH5 = 99481,
    DECK_TEXT_TITLE_NAME = 99482,   // %str1% the title, %str2% the agent's name
    DECK_TEXT_POINTS = 99483,       // %num1% available, %num2% the second figure
    DECK_TEXT_PAIR = 99484,         // %str1% primary, %str2% secondary
    DECK_TEXT_HERO_ROW = 99485,     // %str1% the row
    DECK_TEXT_HERO_ROW_FLAG = 99486, // %str1% the row
    DECK_TEXT_CAPTION = 99487,
    DECK_TEXT_EMPTY = 99488,
    DECK_TEXT_MAP = 99489,
    DECK_TEXT_MAP_CH5 = 99490,
    DECK_TEXT_LIST_TITLE = 99491, // %str1% the agent's name
    DECK_TEXT_SLOT_EMPTY = 99492,
    DECK_TEXT_SLOT_EMPTY_CH5 = 99493,
    DECK_TEXT_SEALED = 99494,
    DECK_TEXT_SLOT = 99495,   // %str1% the name, %str2% the description
    DECK_TEXT_SUMMARY = 99496, // %str1% the slot text, in the summary's grey
    DECK_TEXT_ATTRIBS = 99498,
    DECK_TEXT_EMPTY_TEXT = 1,
};

// The toggle's faces: four 64 x 16 images one above another (at rest, lit, pressed, pressed and lit).
constexpr uint32_t DECK_ART_TOGGLE = 919576;

constexpr uint32_t PREF_MSG_CHANGED = PREF_MSG_FLAG_CHANGED; // wparam the flag, lparam its value

// A record of word fields whose first word names what it is about (an agent, a preference flag).
inline bool DeckRecordIs(uintptr_t record, uint32_t first)
{
    return record && ((const uint32_t*)record)[0] == first;
}

// A piece's agent from DECK_MSG_SET_AGENT: true when it is another one (the piece refreshes).
inline bool DeckTakeAgent(uint32_t* agent, uintptr_t wparam)
{
    if (wparam == *agent)
        return false;
    *agent = (uint32_t)wparam;
    return true;
}
