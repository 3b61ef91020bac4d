// What the party views' files share among themselves.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Party/PtUtil.h"

constexpr uint32_t PT_TEXT_NO_NAME = 704, PT_TEXT_RANKED_TEAM = 2655;
constexpr uint32_t PT_TEXT_READY = 65933, PT_TEXT_NOT_READY = 68603;
// The class flags the party panels give the tooltip-box class they wear.
constexpr uint32_t PT_TIP_CLASS_FLAGS = 16;
constexpr uint32_t PT_TEXT_NAME_LINE = 1222, PT_TEXT_PROFESSION = 825, PT_TEXT_PROFESSION_LEVEL = 826;

struct CharHeroData;
template <class T>
class TArray;

// A hero's line: text 1222 {its coded professions with the level, its own name or else its
// standard one}.
const uint16_t* PtHeroLine(TArray<uint16_t>* out, const CharHeroData& data);
// A henchman's line: text 1222 {the agent's coded professions with its level, its name}; either
// is empty when unknown.
const uint16_t* PtHenchmanLine(TArray<uint16_t>* out, uint32_t agent);

// Lays out the frame and every ancestor again (an entry's size changed).
inline void PtRelayoutUp(unsigned frame)
{
    for (; frame; frame = FrameGetParent(frame))
        FrameRequestLayout(frame);
}

// The coded name, or the "no name" text when it is missing or empty.
inline const uint16_t* PtNameOr(const uint16_t* name)
{
    return name && name[0] ? name : TextEncodeString(PT_TEXT_NO_NAME);
}

// A team's name, with its ladder rank when it has one.
inline const uint16_t* PtTeamDisplayName(uint32_t party)
{
    const PtWorld& w = PtWorldGet();
    const uint16_t* name = w.teamName(party);
    if (!name)
        name = TextEncodeString(1);
    const uint32_t rank = w.teamRank(party);
    return rank ? TextEncodeStringArgs(PT_TEXT_RANKED_TEAM, TEXT_PARAM_NUMBER_FIRST, rank, TEXT_PARAM_CODED_FIRST, name, 0)
                : name;
}

// Enables or disables every item of a frame list.
inline void PtEnableItems(unsigned list, bool enable)
{
    for (unsigned item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
         item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
        FrameEnable(item, enable);
}

// Stacks a shown child at full `width` below those already stacked from the top edge of a frame
// `height` high, raised by `lift` from its place; height < 0 only measures. Adds the child's
// height and `gapAfter` to *used.
inline void PtStackTop(unsigned child, float width, float height, float* used, float gapAfter = 0, float lift = 0)
{
    if (!child || !FrameIsShown(child))
        return;
    const float h = FrameMeasure(child, {width, 0}).y;
    if (height >= 0)
        FrameSetRect(child, {0, height - *used - h + lift}, {width, h});
    *used += h + gapAfter;
}
