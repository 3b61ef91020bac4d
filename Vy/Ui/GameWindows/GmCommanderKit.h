// What the hero and pet command panels share (this folder only): the buttons' image lists, made
// with the first button of a kind and closed with the last, their painting, and the rule of a
// target a companion may be sent against.
#pragma once

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Img/ImgFmt.h"

constexpr uint32_t GM_CMD_CHARACTER_VIEW = 219;
constexpr float GM_CMD_BUTTON = 32;
// The panels' client sizes, answered to a measure: they are not resizable, so the game view opens
// them at their measure (placed by its dialog form until the player moves them). The hero panel
// fits a doll of about 64 units over a bottom line of eight slots of about 33; the pet panel a 60-unit
// doll beside its buttons.
constexpr float GM_CMD_HERO_PANEL_WIDTH = 300, GM_CMD_HERO_PANEL_HEIGHT = 100;
constexpr float GM_CMD_PET_PANEL_WIDTH = 300, GM_CMD_PET_PANEL_HEIGHT = 60;

struct GmCmdImageLists
{
    unsigned users = 0;
    HFrameImageList buttons;
    HFrameImageList highlight;

    // 32 x 32 images of the art, and one 32 x 32 highlight.
    void Acquire(uint32_t art, uint32_t highlightArt, const Coord2u& artDims, unsigned count);
    void Release();
};

// The image on content layer 0 and, while hot, the highlight on layer 5: a 32 x 32 square in the
// frame's middle, or over the whole frame.
void GmCmdPaintButton(unsigned frame, const FrameMsgContent& paint, const GmCmdImageLists& lists, unsigned image,
                      bool hot, bool centred);

// A valid agent with a character view of allegiance 2 or 3.
bool GmCmdAttackable(uint32_t agent);
