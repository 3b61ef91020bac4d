// The dye window over a fake item client: Apply sends the dyes in slot order and closes; a single
// dye dropped into a second slot leaves the first; two of one colour disable Apply; which items may
// be dyed; a dye leaving its bag empties its slot.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmDye.h"

#include "Engine/Frame/FrameInput.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/UiStart.h"

#include <gtest/gtest.h>

#include <map>

using namespace gwtest;

namespace
{

struct IItem
{
    uint32_t type, code, quantity, flags;
    bool held;
};
// Dyes 100 (colour 5, one of it), 101 and 102 (colour 6, three), 103 (colour 0); items to dye 200
// (held), 201 (not held), 202 (flag 0x200).
const std::map<uint32_t, IItem> s_items = {
    {100, {10, 5, 1, 0, true}},  {101, {10, 6, 3, 0, true}},  {102, {10, 6, 3, 0, true}}, {103, {10, 0x10, 1, 0, true}},
    {200, {2, 0, 1, 0, true}},   {201, {2, 0, 1, 0, false}},  {202, {2, 0, 1, 0x200, true}},
};
std::vector<std::string> s_mixes;
unsigned s_soundsPlayed;

const IItem* IFind(uint32_t id)
{
    const auto it = s_items.find(id);
    return it == s_items.end() ? nullptr : &it->second;
}

const GmDyeWorld kDyeWorld = {
    [](uint32_t item, uint32_t* code)
    {
        const IItem* i = IFind(item);
        *code = i && i->type == 10 ? i->code : 0;
        return i && i->type == 10;
    },
    [](uint32_t item) { return IFind(item) ? IFind(item)->type : 0u; },
    [](uint32_t item) { return IFind(item) ? IFind(item)->quantity : 0u; },
    [](uint32_t item) { return IFind(item) ? IFind(item)->flags : 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t item) { return IFind(item) && IFind(item)->held; },
    [](uint32_t item) { return IFind(item) ? 2u : 9u; },
    [](uint32_t item, unsigned count, const uint32_t* dyes)
    {
        std::string line = std::to_string(item) + ":";
        for (unsigned n = 0; n < count; ++n)
            line += " " + std::to_string(dyes[n]);
        s_mixes.push_back(line);
    },
    nullptr,
    [] { return 0x5A17u; },
};

// The pictures a world with item pictures made, by the item they were created for, and the
// appearance words the dolls were given, by frame.
std::vector<uint32_t> s_pictures;
std::map<unsigned, uint32_t> s_looks;

uintptr_t IPictureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uintptr_t create = wparam ? *(const uintptr_t*)wparam : 0;
        s_pictures.push_back(create ? ((const GmItemImageCreate*)create)->itemId : 0);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t ILookDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == GM_DOLL_MSG_LOOK)
        s_looks[hdr.frameId] = (uint32_t)wparam;
    return FrameDefProc(hdr, wparam, lparam);
}

class GmDyeWindowTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        s_mixes.clear();
        s_pictures.clear();
        s_looks.clear();
        s_soundsPlayed = 0;
        UiSetSoundHookForTests([](const char16_t*, bool) { ++s_soundsPlayed; });
        GmDyeSetWorldForTests(&kDyeWorld);
    }

    void TearDown() override
    {
        GmDyeSetWorldForTests(nullptr);
        GmWindowsSetDollProc(nullptr);
        UiSetSoundHookForTests(nullptr);
        GameWindowFixture::TearDown();
    }

    unsigned Open(uint32_t dye, uint32_t item, uint32_t code = 62)
    {
        const GmDyeCreate create = {dye, item};
        const unsigned w = At(GmDyeWindowProc, {100, 60, 500, 660}, 0, (uintptr_t)&create, code);
        Steps(2);
        return w;
    }

    // An inventory item dragged from the empty screen onto a slot (the slots laid out in a row).
    void Drop(unsigned w, unsigned slot, uint32_t item)
    {
        Do([w]
           {
               for (unsigned s = 0; s < GM_DYE_SLOTS; ++s)
                   FrameSetRect(FrameGetChild(w, GM_DYE_CHILD_SLOT_FIRST + s), {20 + 90.0f * s, 500}, {64, 64});
           });
        float x = 0, y = 0;
        Center(FrameGetChild(w, GM_DYE_CHILD_SLOT_FIRST + slot), &x, &y);
        Move(1100, 900);
        Step();
        Down(1100, 900);
        Step();
        Do([this, item] { FrameDragStart(m_parent, 0, 0, GM_DYE_DRAG_ITEM, &item, sizeof item); });
        Move(x, y);
        Step();
        Up(x, y);
        Steps(2);
    }

    static bool ApplyUsable(unsigned w) { return FrameIsEnabled(FrameGetChild(w, GM_DYE_CHILD_APPLY)); }
};

} // namespace

TEST_F(GmDyeWindowTest, ApplySendsTheDyesInSlotOrder)
{
    const unsigned w = Open(101, 200);
    Drop(w, 3, 100);
    ASSERT_TRUE(ApplyUsable(w));
    Press(FrameGetChild(w, GM_DYE_CHILD_APPLY));
    EXPECT_EQ(s_mixes, std::vector<std::string>{"200: 101 100"});
    EXPECT_EQ(s_soundsPlayed, 1u);
    EXPECT_FALSE(FrameIsValid(w) && !FrameIsDestroying(w));

    // Cancel sends nothing and is silent.
    const unsigned w2 = Open(101, 200, 63);
    Press(FrameGetChild(w2, GM_DYE_CHILD_CANCEL));
    EXPECT_EQ(s_mixes.size(), 1u);
    EXPECT_EQ(s_soundsPlayed, 1u);
}

// A filled slot names its dye's colours in a tooltip; emptied, by a drag out or a dye leaving the
// bag, it has none.
TEST_F(GmDyeWindowTest, FilledSlotsHaveATooltip)
{
    const unsigned w = Open(101, 200);
    const unsigned first = FrameGetChild(w, GM_DYE_CHILD_SLOT_FIRST), second = FrameGetChild(w, GM_DYE_CHILD_SLOT_FIRST + 1);
    EXPECT_TRUE(FrameHasTip(first));
    EXPECT_FALSE(FrameHasTip(second));
    Drop(w, 1, 103);
    EXPECT_TRUE(FrameHasTip(second));
    Do([] {
        const uint32_t words[4] = {1, 103, 0, 0};
        FrameBroadcastMsg(ITEM_MSG_REMOVE, (uintptr_t)words, 0);
    });
    EXPECT_FALSE(FrameHasTip(second));
    EXPECT_TRUE(FrameHasTip(first));
}

TEST_F(GmDyeWindowTest, MixesAndTheirWarnings)
{
    const unsigned w = Open(100, 200);
    EXPECT_TRUE(ApplyUsable(w));
    // The one dye of 100 moves to the slot it is dropped on.
    Drop(w, 2, 100);
    Press(FrameGetChild(w, GM_DYE_CHILD_APPLY));
    EXPECT_EQ(s_mixes, std::vector<std::string>{"200: 100"});

    const unsigned w2 = Open(101, 200, 63);
    Drop(w2, 1, 102); // colour 6 twice
    EXPECT_FALSE(ApplyUsable(w2));
    Drop(w2, 2, 103); // a two-colour dye with single ones
    EXPECT_FALSE(ApplyUsable(w2));
    Drop(w2, 2, 100); // 6, 6, 5: allowed
    EXPECT_TRUE(ApplyUsable(w2));
    // A dye that leaves its bag empties its slot.
    Do([] {
        const uint32_t words[4] = {1, 100, 0, 0};
        FrameBroadcastMsg(ITEM_MSG_REMOVE, (uintptr_t)words, 0);
    });
    EXPECT_FALSE(ApplyUsable(w2)); // 6, 6 again
}

TEST_F(GmDyeWindowTest, WhichItemsMayBeDyed)
{
    EXPECT_EQ(GmDyeCanDyeItem(200), 1);
    for (const uint32_t item : {0u, 100u, 201u, 202u, 999u})
        EXPECT_EQ(GmDyeCanDyeItem(item), 0) << item;
    // Without an item to dye there is nothing to apply.
    const unsigned w = Open(100, 201);
    EXPECT_FALSE(ApplyUsable(w));
}

// The preview dresses the player's own figure; a dye pressed out of its slot leaves the slot at
// once and its 52 x 64 picture follows the pointer, held at its middle, until the drag ends.
TEST_F(GmDyeWindowTest, ThePreviewWearsThePlayersLookAndADraggedDyeItsPicture)
{
    GmDyeWorld world = kDyeWorld;
    world.slotImage = IPictureProc;
    GmDyeSetWorldForTests(&world);
    GmWindowsSetDollProc(ILookDollProc);
    const unsigned w = Open(101, 200);
    EXPECT_EQ(s_looks[FrameGetChild(w, GM_DYE_CHILD_PREVIEW)], 0x5A17u);

    const unsigned slot = FrameGetChild(w, GM_DYE_CHILD_SLOT_FIRST);
    Do([slot] { FrameSetRect(slot, {20, 500}, {64, 64}); });
    float x = 0, y = 0;
    Center(slot, &x, &y);
    s_pictures.clear();
    Move(x, y);
    Step();
    Down(x, y);
    Steps(2);
    const unsigned picture = FrameGetChild(0, FRAME_CHILD_DRAG);
    ASSERT_NE(picture, 0u);
    EXPECT_EQ(s_pictures, std::vector<uint32_t>{101});
    Move(400, 300);
    Steps(2);
    const Rect at = FrameGetOuterRect(picture);
    EXPECT_FLOAT_EQ(at.x1 - at.x0, 52);
    EXPECT_FLOAT_EQ(at.y1 - at.y0, 64);
    EXPECT_NEAR((at.x0 + at.x1) / 2, 400, 1);
    EXPECT_NEAR((at.y0 + at.y1) / 2, 300, 1);
    EXPECT_FALSE(ApplyUsable(w)); // the slot is empty while the dye is held

    Up(1100, 900);
    Steps(2);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), 0u);
    EXPECT_FALSE(ApplyUsable(w));
}
