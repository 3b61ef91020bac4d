// String ids of the game windows' own words (group titles, prompts, captions, warnings and the
// chat lines they post). The data archive's string files hold their texts; the realm's content
// writes English ones (Tools/Content).
#pragma once

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GM_TEXT_PERSON_NAME = 99400,        // %str1% the character
    GM_TEXT_PERSON_NAME_FRIEND = 99401, // %str1% the character, %str2% the friend name
    GM_TEXT_PERSON_NAME_GUILD = 99402,  // %str1% the character, %str2% the guild member name
    GM_TEXT_PERSON_NAME_BOTH = 99403,   // %str1%, %str2% friend name, %str3% guild member name
    GM_TEXT_PERSON_ONLINE = 99404,      // %str1% the person
    GM_TEXT_PERSON_OFFLINE = 99405,

    GM_TEXT_FRIENDS_GROUP_FIRST = 99410, // five group titles
    GM_TEXT_FRIENDS_ADD_FRIEND = 99415,
    GM_TEXT_FRIENDS_ADD_IGNORE = 99416,
    GM_TEXT_FRIENDS_STATUS_FIRST = 99417, // statuses 0-3
    GM_TEXT_FRIENDS_STATUS_CAPTION = 99421,
    GM_TEXT_FRIENDS_TWO_NAMES = 99422, // %str1% friend name, %str2% character name
    GM_TEXT_FRIENDS_MAP = 99423,       // %str1% the names, %str2% the map's name (coded)

    GM_TEXT_RENAME_CONFIRM = 99424,
    GM_TEXT_RENAME_CANCEL = 99425,
    GM_TEXT_RENAME_CURRENT = 99426,
    GM_TEXT_RENAME_NEW = 99427,
    GM_TEXT_RENAME_BAD_CHARS = 99428, // %str1% the typed name
    GM_TEXT_RENAME_FILTERED = 99429,  // %str1% the typed name
    GM_TEXT_RENAME_TITLE = 99430,

    GM_TEXT_COMMANDER_MODE_FIRST = 99431,  // the three AI modes' tooltips
    GM_TEXT_COMMANDER_TITLE_HERO = 99434,  // %num1% the number, %str1% professions, %str2% the name
    GM_TEXT_COMMANDER_TITLE = 99435,       // %str1% professions, %str2% the name
    GM_TEXT_COMMANDER_DROP_BUNDLE = 99436, // %str1% the hero, %str2% the bundle
    GM_TEXT_COMMANDER_OUTPOST = 99437,     // %str1% the hero
    GM_TEXT_COMMANDER_RELEASE = 99438,     // %str1% the hero, %str2% the target
    GM_TEXT_COMMANDER_ATTACK = 99439,      // %str1% the hero, %str2% the target
    GM_TEXT_COMMANDER_NO_TARGET = 99440,   // %str1% the hero
    GM_TEXT_COMMANDER_SOME_TARGET = 99441, // a target without a character's name
    GM_TEXT_COMMANDER_NOBODY = 99442,      // an empty name

    GM_TEXT_HELP_GROUP_FIRST = 99443,         // the six groups' names by type
    GM_TEXT_HELP_HEADING_GENERAL = 99449,     // then the other groups' heading
    GM_TEXT_HELP_GENERAL_FIRST = 99451,       // the five general topics
    GM_TEXT_HELP_SEARCH = 99456,
    GM_TEXT_HELP_MISSION_ENTRY = 99457,       // %str1% the mission, %str2% its type
    GM_TEXT_HELP_NAME = 99458,                // %str1%
    GM_TEXT_HELP_EMPTY = 99459,
    GM_TEXT_HELP_MISSION_GAME_FIRST = 99460,  // eight mission types in a game
    GM_TEXT_HELP_MISSION_OUTPOST_FIRST = 99470, // ten in an outpost
};
