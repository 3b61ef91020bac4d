// The inventory slot on the real item client, fed by the realm's codec: what using an item hands
// the slot (targeting mode and cursor picture) and plays, the cursor a drag's source shows for
// each kind and answer, the drop sounds and the slot's gamepad flags.
#include "Tests/Support/GameSession.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Frame/FrameGamepadLocal.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

namespace
{

constexpr uint32_t USABLE = 0x1000000;

std::u16string IArt(uint32_t fileId)
{
    char16_t name[UI_ART_NAME_CHARS];
    return UiArtName(fileId, name);
}

std::vector<std::u16string> s_sounds;

std::string IWords(uintptr_t wparam, unsigned count)
{
    const uint32_t* p = (const uint32_t*)wparam;
    std::string text;
    for (unsigned at = 0; at < count; ++at)
        text += (at ? "," : "") + std::to_string(p[at]);
    return text;
}

// Inventory 7 with a backpack (bag 1, bag slot 0) of 8 slots; items are placed in it by the tests.
struct SlotSession : GameSession
{
    SlotSession()
        : GameSession({{0x10000195, [](uintptr_t w) { return IWords(w, 2); }},
                       {0x100001A6, [](uintptr_t w) { return IWords(w, 4); }}})
    {
        EXPECT_TRUE(Send(0x144, {W(7), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(0), W(1), W(8), W(0)}));
        Sent();
        s_sounds.clear();
        UiSetSoundHookForTests([](const char16_t* name, bool)
                               { s_sounds.push_back(name ? name : u""); });
        m_parent = FrameCreate(0, 0, 0x7E000101, FrameDefProc, 0, nullptr);
    }
    ~SlotSession() { UiSetSoundHookForTests(nullptr); }

    // An item of the type, flags and dye with a tool kind (code 606) unless it is INV_TOOL_KINDS,
    // placed at the index of the backpack.
    void Item(uint32_t item, uint32_t type, uint32_t flags, uint32_t dye, uint32_t toolKind,
              uint32_t index)
    {
        Coded(item, type, flags, dye, toolKind == INV_TOOL_KINDS ? 0 : Code(606, toolKind), index);
    }
    // A code word of an item: the code and its argument.
    static uint32_t Code(uint32_t code, uint32_t arg) { return code << 20 | arg << 8; }
    // The same with one code word (0: none).
    void Coded(uint32_t item, uint32_t type, uint32_t flags, uint32_t dye, uint32_t code,
               uint32_t index)
    {
        std::vector<Value> v = {W(item), W(0x1000), W(type), W(0), W(dye), W(0),
                                W(0),    W(flags),  W(10),   W(0), W(1),   T(u"\x01F4")};
        if (!code)
            v.push_back(W(0));
        else
            v.insert(v.end(), {W(1), W(code)});
        EXPECT_TRUE(Send(0x161, v));
        EXPECT_TRUE(Send(0x13e, {W(7), W(item), W(1), W(index)}));
        EXPECT_EQ(ErrorLines(), 0u);
    }

    unsigned m_parent = 0;
};

// What the slot was told to target with: control message 91 seen by a class above the slot's.
struct ITarget
{
    bool told;
    uint32_t mode;
    const void* picture; // the picture's object
};
ITarget s_target;

uintptr_t ITargetSpyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == INV_SLOT_MSG_TARGET && wparam)
    {
        const uintptr_t* pair = (const uintptr_t*)wparam;
        s_target.told = true;
        s_target.mode = (uint32_t)pair[0];
        s_target.picture = pair[1] ? HandleGetObject(*(const HGrTexture*)pair[1]) : nullptr;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

const void* IPicture(uint32_t cursor)
{
    const HGrTexture texture = InvSlotCursorPicture(cursor);
    return texture ? HandleGetObject(texture) : nullptr;
}

// A slot whose procedure the test calls itself, on a frame of its own.
struct DirectSlot
{
    explicit DirectSlot(unsigned parent)
        : frame(FrameCreate(parent, 0, 0x7E000102, FrameDefProc, 0, nullptr))
    {
        Call(FRAME_MSG_CREATE, 0);
    }
    ~DirectSlot()
    {
        Call(FRAME_MSG_DESTROY, 0);
        FrameDestroy(frame);
    }
    uintptr_t Call(uint32_t msg, uintptr_t w)
    {
        const FrameMsgHdr hdr = {frame, msg, &instance, 0, 0, 0};
        return InvSlotProc(hdr, w, 0);
    }

    unsigned frame;
    uintptr_t instance = 0;
};

} // namespace

// A double click on a usable item puts its slot into targeting with the use's mode and cursor
// picture (a tinted copy for a dye), or uses it at once, and plays the pick-up sound of dyes and
// tools.
TEST(InvSlot, UsingAnItemTargetsWithItsModeAndPictureAndPlaysItsSound)
{
    SlotSession s;
    const unsigned bag = FrameCreate(s.m_parent, 0x300, 0, InvBagProc, 0, nullptr);
    ASSERT_NE(bag, 0u);
    const unsigned slot = FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 3);
    ASSERT_NE(slot, 0u);
    FrameAddClass(slot, ITargetSpyProc, 0);
    const void* tool1 = IPicture(INV_CURSOR_TOOL1);
    const void* tool2 = IPicture(INV_CURSOR_TOOL2);
    const void* dye = IPicture(INV_CURSOR_DYE);
    ASSERT_TRUE(tool1 && tool2 && dye);
    ASSERT_TRUE(tool1 != tool2 && tool2 != dye && tool1 != dye);

    const void* const TINTED = &s_target; // any picture but the three shared ones
    struct Row
    {
        const char* what;
        uint32_t type, dye, tool;
        bool targets;
        uint32_t mode;
        const void* picture;
        uint32_t sound; // 0 none
        bool usedNow;
    };
    const Row rows[] = {
        {"an upgrade", 8, 0, INV_TOOL_KINDS, true, INV_DRAG_UPGRADE, tool1, 0, false},
        {"a dye", 10, 0x1234, INV_TOOL_KINDS, true, INV_DRAG_DYE, TINTED, INV_SOUND_DYE_PICK,
         false},
        {"a plain dye", 21, 0, INV_TOOL_KINDS, true, INV_DRAG_DYE_PLAIN, dye, 0, false},
        {"a tool of kind 1", 29, 0, 1, true, INV_DRAG_TOOL, tool2, INV_SOUND_TOOL_PICK, false},
        {"a kit of kind 3", 29, 0, 3, true, INV_DRAG_KIT, nullptr, INV_SOUND_TOOL_PICK, false},
        {"a tool of kind 4", 29, 0, 4, true, INV_DRAG_TOOL, tool1, INV_SOUND_TOOL_PICK, false},
        {"a tool of kind 7", 29, 0, 7, false, 0, nullptr, INV_SOUND_TOOL_PICK, true},
        {"a scroll", 9, 0, INV_TOOL_KINDS, false, 0, nullptr, 0, true},
        {"armour", 4, 0, INV_TOOL_KINDS, false, 0, nullptr, 0, false},
    };
    uint32_t item = 300;
    for (const Row& r : rows)
    {
        ++item;
        s.Item(item, r.type, USABLE, r.dye, r.tool, 3);
        s_target = {};
        s_sounds.clear();
        const Vec2 point = {5, 5};
        FrameNotifyParent(slot, INV_SLOT_NOTIFY_DOUBLE, (uintptr_t)&point, 0);
        EXPECT_EQ(s_target.told, r.targets) << r.what;
        EXPECT_EQ(s_target.mode, r.mode) << r.what;
        if (r.picture == TINTED)
        {
            EXPECT_NE(s_target.picture, nullptr) << r.what;
            EXPECT_TRUE(s_target.picture != tool1 && s_target.picture != tool2 &&
                        s_target.picture != dye)
                << r.what;
        }
        else
            EXPECT_EQ(s_target.picture, r.picture) << r.what;
        EXPECT_EQ(s_sounds, r.sound ? std::vector<std::u16string>{IArt(r.sound)}
                                    : std::vector<std::u16string>{})
            << r.what;
        bool usedNow = false;
        for (const Message& m : s.Sent())
            usedNow = usedNow || m.id == 0x70;
        EXPECT_EQ(usedNow, r.usedNow) << r.what;
        if (r.targets)
            FrameDragCancel();
        EXPECT_TRUE(s.Send(0x14d, {W(7), W(item)})); // the item goes
    }
    FrameDestroy(bag);
}

// The cursor at the source of a drag: the drop or refused cursor for items and bags, the
// targeting cursor with the used item's picture (or the refusal mark) for targeting, and the two
// kit cursors by the target's code.
TEST(InvSlot, TheSourcesCursorFollowsTheKindAndTheTargetsCode)
{
    SlotSession s;
    s.Item(300, 29, USABLE, 0, 4, 0);
    DirectSlot slot(s.m_parent);
    ASSERT_NE(slot.instance, 0u);
    slot.Call(INV_SLOT_MSG_ITEM, 300);
    const HGrTexture picture = InvSlotCursorPicture(INV_CURSOR_TOOL1);
    ASSERT_TRUE(picture);
    const uintptr_t pair[2] = {INV_DRAG_TOOL, (uintptr_t)&picture};
    slot.Call(INV_SLOT_MSG_TARGET, (uintptr_t)pair);

    const GmSkSlotDragCursor accepted = GmSkSlotDragCursorFor(1),
                             refused = GmSkSlotDragCursorFor(0);
    const void* const OVERLAY = &slot; // the picture handed over with the targeting
    struct Row
    {
        uint32_t kind;
        int32_t code;
        uint32_t art;
        uint32_t markFile; // 0 none
        const void* pictureObject;
    };
    const Row rows[] = {
        {INV_DRAG_ITEM, 3, accepted.art, 0, nullptr},
        {INV_DRAG_ITEM, 0, refused.art, refused.picture, nullptr},
        {INV_DRAG_BAG, 6, accepted.art, 0, nullptr},
        {INV_DRAG_UPGRADE, 2, INV_CURSOR_TARGET_ART, 0, OVERLAY},
        {INV_DRAG_DYE, 7, INV_CURSOR_TARGET_ART, 0, OVERLAY},
        {INV_DRAG_TOOL, 13, INV_CURSOR_TARGET_ART, 0, OVERLAY},
        {INV_DRAG_DYE_PLAIN, 0, INV_CURSOR_TARGET_ART, refused.picture, nullptr},
        {INV_DRAG_KIT, 11, INV_CURSOR_KIT2_ART, 0, nullptr},
        {INV_DRAG_KIT, 12, INV_CURSOR_KIT1_ART, 0, nullptr},
        {INV_DRAG_KIT, 8, INV_CURSOR_KIT1_ART, 0, nullptr},
        {INV_DRAG_KIT, 0, INV_CURSOR_KIT1_ART, refused.picture, nullptr},
    };
    for (const Row& r : rows)
    {
        FrameDragMsg move = {};
        move.kind = r.kind;
        move.acceptance = (uintptr_t)r.code;
        slot.Call(FRAME_MSG_DRAG_MOVE, (uintptr_t)&move);
        FrameOwnCursor cursor = {};
        ASSERT_TRUE(FrameGetOwnCursor(slot.frame, &cursor));
        const std::string what = std::to_string(r.kind) + "/" + std::to_string(r.code);
        EXPECT_EQ(std::u16string(cursor.art), IArt(r.art)) << what;
        EXPECT_EQ(std::u16string(cursor.pictureFile), r.markFile ? IArt(r.markFile) : u"") << what;
        EXPECT_EQ(cursor.pictureObject,
                  r.pictureObject == OVERLAY ? HandleGetObject(picture) : nullptr)
            << what;
    }
    FrameDragCancel();
}

// What is dropped on another item: a tool is used on it and a dye is mixed into another dye, each
// with its sound; a dye on armour asks for the dye window; a dye on itself is refused; an upgrade
// for a weapon (item flag 0x100000: confirmation kind 1) sounds as its kind of component and asks
// the game view to start it.
TEST(InvSlot, ToolsDyesAndUpgradesDroppedOnItems)
{
    SlotSession s;
    s.Item(300, 29, USABLE, 0, 1, 0);
    s.Item(301, 4, 0, 0, INV_TOOL_KINDS, 1);
    s.Item(302, 10, USABLE, 0x1234, INV_TOOL_KINDS, 2);
    s.Item(303, 10, USABLE, 0x4321, INV_TOOL_KINDS, 3);
    s.Coded(304, 8, USABLE | 0x100000, 0, SlotSession::Code(603, 2), 4); // for item type 2
    s.Item(305, 2, 0, 0, INV_TOOL_KINDS, 5); // a sword
    struct Row
    {
        const char* what;
        uint32_t kind, dragged, target;
        int32_t code;
        uint32_t wire;  // the message sent (0 none)
        uint32_t sound; // 0 none
        std::vector<std::string> trace;
    };
    const Row rows[] = {
        {"a tool on armour", INV_DRAG_TOOL, 300, 301, INV_DROP_TOOL, 0x6C, INV_SOUND_TOOL_USE, {}},
        {"a dye on another dye", INV_DRAG_DYE, 302, 303, INV_DROP_DYE, 0x6A, INV_SOUND_DYE_MIX, {}},
        {"a dye on armour", INV_DRAG_DYE, 302, 301, INV_DROP_DYE, 0, 0, {"10000195 302,301"}},
        {"a dye on itself", INV_DRAG_DYE, 302, 302, INV_DROP_REFUSED, 0, 0, {}},
        {"an upgrade on a sword", INV_DRAG_UPGRADE, 304, 305, INV_DROP_UPGRADE, 0, INV_SOUND_UPGRADE_FIRST,
         {"100001a6 0,1,304,305"}},
        {"an upgrade on armour", INV_DRAG_UPGRADE, 304, 301, INV_DROP_REFUSED, 0, 0, {}},
    };
    for (const Row& r : rows)
    {
        DirectSlot slot(s.m_parent);
        slot.Call(INV_SLOT_MSG_ITEM, r.target);
        int32_t code = -1;
        FrameDragMsg drag = {};
        drag.kind = r.kind;
        drag.data = (uintptr_t)&r.dragged;
        drag.acceptance = (uintptr_t)&code;
        slot.Call(FRAME_MSG_DRAG_OVER, (uintptr_t)&drag);
        EXPECT_EQ(code, r.code) << r.what;
        s_sounds.clear();
        s.Trace();
        if (code)
            slot.Call(FRAME_MSG_DROP, (uintptr_t)&drag);
        std::vector<uint32_t> wire;
        for (const Message& m : s.Sent())
            wire.push_back(m.id);
        EXPECT_EQ(wire, r.wire ? std::vector<uint32_t>{r.wire} : std::vector<uint32_t>{}) << r.what;
        EXPECT_EQ(s_sounds, r.sound ? std::vector<std::u16string>{IArt(r.sound)}
                                    : std::vector<std::u16string>{})
            << r.what;
        EXPECT_EQ(s.Trace(), r.trace) << r.what;
    }
}

// A slot can be reached and clicked with the gamepad.
TEST(InvSlot, ASlotTakesTheGamepad)
{
    SlotSession s;
    FrameGamepadEnable();
    DirectSlot slot(s.m_parent);
    EXPECT_EQ(IFrameGet(slot.frame)->gamepad.flags,
              FRAME_GAMEPAD_FOCUSABLE | FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP);
}
