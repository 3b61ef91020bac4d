// The formation panel of the party window's picture test: a leader's own party in an outpost, where
// it lies and the texts it reads, shared by the window test (Tests/Vy/Ui/Party/Gles) and the
// reference program that draws the golden picture from these values with raw OpenGL ES
// (Tools/UiGolden/MakeFormationGolden). Coordinates are screen pixels with y up, one frame unit a
// pixel. Header-only, standard C++ alone.
#pragma once

#include "Tests/Support/Ui/SceneBox.h"

#include <cstdint>

namespace formationscene
{

using uiscene::Box;

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF182028;

// The panel: plain (no window around it), its rect on the screen.
constexpr Box PANEL = {380, 120, 640, 660};

// The party: local player LOCAL leads, with player OTHER, OTHER's hero HERO and the henchman
// HENCHMAN, in an outpost (no match type) whose missions take PARTY_SIZE; the party mode may be
// chosen (it is off), the start menu offers the party search, nothing is selected or targeted,
// the local player is not ready and has no heroes to bring.
constexpr uint32_t LOCAL = 1, OTHER = 2;
constexpr uint32_t LOCAL_AGENT = 10, OTHER_AGENT = 20, HERO = 70, HENCHMAN = 90, HERO_ID = 3;
constexpr uint32_t PARTY_SIZE = 8;

// The texts, by id, as the string files hold them; every other text is empty (the health bars'
// number among them: their points are not written). The names are texts of their own (the party
// client hands coded names over). In the block font a text shows as its length, so the captions
// and names of one column differ in length.
struct Text
{
    uint32_t id;
    const char16_t* text;
};
constexpr uint32_t TEXT_REMOVE = 1209, TEXT_LEAVE = 1212, TEXT_SEARCH = 57810, TEXT_ENTER = 31437;
constexpr uint32_t TEXT_MODE_OFF = 64897;
constexpr uint32_t NAME_LOCAL = 5001, NAME_OTHER = 5002, NAME_HERO = 5003, NAME_HENCHMAN = 5004;
constexpr Text TEXTS[] = {
    {TEXT_REMOVE, u"Kick"},     {TEXT_LEAVE, u"Leave"},     {TEXT_SEARCH, u"Search"},
    {TEXT_ENTER, u"Enter Now"}, {TEXT_MODE_OFF, u"Normal"}, {NAME_LOCAL, u"Ash"},
    {NAME_OTHER, u"Bree Moss"}, {NAME_HERO, u"Cole"},       {NAME_HENCHMAN, u"Dagmar"},
};

// Where the pointer rests during the picture: off the panel.
constexpr float POINTER_X = 900, POINTER_Y = 40;

} // namespace formationscene
