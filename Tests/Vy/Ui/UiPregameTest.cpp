// The pregame frame: what it forwards of its children's notifications, its slots (added with good
// and bad summaries, deleted, renamed, selected by name), its state by child, the scene named by
// the preference and the way back to the login.
#include "Vy/Ui/UiPregame.h"

#include "Engine/Frame/Frame.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiPregameBackdrop.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiPregameCamera.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

struct Notice
{
    uint32_t id;
    uintptr_t wparam;
    uintptr_t lparam;
};
std::vector<Notice> s_notices;
std::vector<std::pair<uint32_t, std::u16string>> s_selectMsgs;

uintptr_t IGameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& msg = *(const FrameNotifyMsg*)wparam;
        if (msg.notifyId >= 7) // not the frame system's own created and destroyed notices
            s_notices.push_back({msg.notifyId, msg.wparam, msg.lparam});
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The selection screen: answers the selected slot and records the names it is told.
uintptr_t ISelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_CH_SELECT_MSG_GET_SELECTED)
    {
        *(uint32_t*)lparam = (uint32_t)-1;
        return 1;
    }
    if (hdr.msgId == UI_CH_SELECT_MSG_SELECTED)
    {
        s_selectMsgs.push_back({hdr.msgId, wparam ? std::u16string((const char16_t*)wparam) : u"(null)"});
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

NetCharacter ICharacter(const char16_t* name, std::vector<uint8_t> summary)
{
    NetCharacter c = {};
    for (unsigned i = 0; name[i] && i < 20; ++i)
        c.name[i] = name[i];
    c.dataBytes = (uint32_t)summary.size();
    for (size_t i = 0; i < summary.size() && i < sizeof(c.data); ++i)
        c.data[i] = summary[i];
    return c;
}

class UiPregameTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        emtest::EngineModelTest::SetUp();
        FrameInitializeForTests(640, 480);
        PrefResetForTests();
        SetScene(1); // chapter 2: no login camera path
        UiPregameSetScreens({nullptr, ISelectProc, nullptr});
        s_notices.clear();
        s_selectMsgs.clear();
        m_game = FrameCreate(0, 0, 5, IGameProc, 0, nullptr);
    }
    void TearDown() override
    {
        FrameShutdown();
        EXPECT_EQ(UiPregameGet(), nullptr);
        UiPregameSetScreens({});
        DownloadApiResetForTests(); // the music's request
        emtest::EngineModelTest::TearDown();
    }
    // The pregame on its login screen (a login parameter) or on selection (none).
    UiPregameScene* Open(bool login)
    {
        static const uint32_t loginParam = 1;
        m_pregame = FrameCreate(m_game, 0, 5, UiPregameFrameProc, login ? (uintptr_t)&loginParam : 0, nullptr);
        return UiPregameGet();
    }
    uintptr_t NotifyFrom(uint32_t child, uint32_t id, uintptr_t wparam = 0, uintptr_t lparam = 0)
    {
        return FrameNotifyParent(FrameGetChild(m_pregame, child), id, wparam, lparam);
    }
    // "PregameScene" as the preference layer sets and announces it.
    static void SetScene(uint32_t value)
    {
        PrefSetValueRaw(44, value, 0);
        FrameBroadcastMsg(PREF_MSG_VALUE_CHANGED, 44, value);
    }
    uint32_t State()
    {
        uint32_t state = 0;
        FrameSendMsg(m_pregame, UI_PREGAME_MSG_GET_STATE, 0, (uintptr_t)&state);
        return state;
    }
    void AddSlot(const NetCharacter& character)
    {
        CUiChModel* model = new CUiChModel;
        model->IncRef();
        const UiPregameAddSlot add = {&character, model};
        NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_ADD_SLOT, (uintptr_t)&add);
        model->DecRef(); // the slot keeps its own
    }

    unsigned m_game = 0, m_pregame = 0;
};

} // namespace

TEST_F(UiPregameTest, ChildNotificationsReachTheGameFrameRenumbered)
{
    Open(true);
    EXPECT_EQ(State(), UI_PREGAME_STATE_LOGIN);
    // The login screen's done points at its pointer to the kept reply; the Game frame gets the
    // reply and its length.
    const uint8_t reply[NET_LOGIN_RECORD_BYTES] = {};
    const uint8_t* kept = reply;
    NotifyFrom(UI_PREGAME_CHILD_LOGIN, 7, (uintptr_t)&kept);
    NotifyFrom(UI_PREGAME_CHILD_LOGIN, 8, 0x80);
    NotifyFrom(UI_PREGAME_CHILD_LOGIN, 9, 0x90);
    FrameSendMsg(m_pregame, UI_PREGAME_MSG_LOGIN_DONE, 0, 0);
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_SELECT);
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT);
    NotifyFrom(UI_PREGAME_CHILD_SELECT, 13, 0xD);
    NotifyFrom(UI_PREGAME_CHILD_SELECT, 17, 0x11);
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_PLAY, 0xF);
    const std::vector<std::pair<uint32_t, uintptr_t>> expected = {{12, (uintptr_t)reply}, {7, 0x80}, {10, 0},  {8, 0},
                                                                  {11, 0xD},  {14, 0x11}, {13, 0xF}};
    ASSERT_EQ(s_notices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(s_notices[i].id, expected[i].first) << i;
        EXPECT_EQ(s_notices[i].wparam, expected[i].second) << i;
    }
    EXPECT_EQ(s_notices[0].lparam, (uintptr_t)NET_LOGIN_RECORD_BYTES);
}

TEST_F(UiPregameTest, SlotsAreAddedDeletedRenamedAndSelectedByName)
{
    UiPregameScene* scene = Open(false);
    ASSERT_TRUE(scene);
    AddSlot(ICharacter(u"Aril Venn", {0}));          // the one-byte form: a valid default summary
    AddSlot(ICharacter(u"Broken One", {9, 9, 9}));   // does not decode
    AddSlot(ICharacter(u"Cato", {}));
    ASSERT_EQ(scene->charSlots.Count(), 3u);
    EXPECT_TRUE(Logged(u"Character summary invalid for 'Broken One'."));
    EXPECT_EQ(scene->charSlots[1].summary.chapter, 1u); // shown with the defaults
    CUiChModel* broken = scene->charSlots[1].model;
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->m_refCount.load(), 1);

    // Selecting by name: the slot becomes the selected one and the selection screen is told.
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_SELECT, (uintptr_t)u"Broken One");
    EXPECT_EQ(scene->selectedSlot, 1);
    ASSERT_EQ(s_selectMsgs.size(), 1u);
    EXPECT_EQ(s_selectMsgs[0].second, u"Broken One");
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_SELECT, (uintptr_t)u"Nobody");
    EXPECT_EQ(scene->selectedSlot, -1);
    EXPECT_EQ(s_selectMsgs.back().second, u"(null)");
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_SELECT, (uintptr_t)u"Broken One");

    // A deleted character's slot keeps its place, without model or name.
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_DELETED, (uintptr_t)u"Broken One");
    EXPECT_EQ(scene->charSlots.Count(), 3u);
    EXPECT_EQ(scene->charSlots[1].model, nullptr);
    EXPECT_EQ(scene->charSlots[1].name[0], 0);
    EXPECT_EQ(scene->selectedSlot, -1);

    // Renames: the slot of the old name takes the new one; an old name no slot holds is logged
    // and changes nothing.
    UiPregameRename rename = {};
    std::u16string(u"Cato").copy(rename.oldName, 4);
    std::u16string(u"Twenty Characters Xy").copy(rename.newName, 20);
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_RENAMED, (uintptr_t)&rename);
    EXPECT_EQ(UiPregameFindSlot(scene, u"Twenty Characters Xy"), 2);
    // A name of the full 20 characters has no terminator in its slot; the screen is told it
    // terminated.
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_SELECT, (uintptr_t)u"Twenty Characters Xy");
    EXPECT_EQ(scene->selectedSlot, 2);
    EXPECT_EQ(s_selectMsgs.back().second, u"Twenty Characters Xy");
    UiPregameRename unknown = {};
    std::u16string(u"Zed").copy(unknown.oldName, 3);
    std::u16string(u"Other").copy(unknown.newName, 5);
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_RENAMED, (uintptr_t)&unknown);
    EXPECT_TRUE(Logged(u"a rename of 'Zed'"));
    EXPECT_EQ(UiPregameFindSlot(scene, u"Other"), -1);
    EXPECT_EQ(UiPregameFindSlot(scene, u"Aril Venn"), 0);
}

TEST_F(UiPregameTest, TheSceneFollowsThePreferenceExceptWhileTheChoiceIsOpen)
{
    UiPregameScene* scene = Open(false);
    // A viewport of its own, without which the frame system never asks it for the scene.
    EXPECT_TRUE(FrameTestStyles(m_pregame, FRAME_STYLE_VIEWPORT));
    EXPECT_EQ(scene->chapterShown, 1u);
    EXPECT_FALSE(scene->chapter->LocksCamera());
    SetScene(0); // chapter 1, which locks the camera
    EXPECT_EQ(scene->chapterShown, 0u);
    EXPECT_TRUE(scene->chapter->LocksCamera());
    EXPECT_EQ(scene->cameraMode, PREGAME_CAMERA_MODE_SELECT); // the mode applied again

    AddSlot(ICharacter(u"Aril Venn", {0}));
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_CREATE, 0);
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_CREATE);
    EXPECT_EQ(scene->cameraMode, PREGAME_CAMERA_MODE_OVERVIEW);
    const PreEnvironment* before = scene->chapter;
    SetScene(3);
    EXPECT_EQ(scene->chapter, before);
    EXPECT_EQ(scene->chapterShown, 0u);
    // Back from the choice: the scene is built then.
    NotifyFrom(UI_PREGAME_CHILD_CHOICE, 7);
    EXPECT_EQ(scene->chapterShown, 3u);
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_SELECT);
    EXPECT_EQ(scene->cameraMode, PREGAME_CAMERA_MODE_SELECT);
}

TEST_F(UiPregameTest, LeavingForTheLoginDropsTheSlotsAndTurnsTheCameraBack)
{
    UiPregameScene* scene = Open(false);
    AddSlot(ICharacter(u"Aril Venn", {0}));
    NotifyFrom(UI_PREGAME_CHILD_SELECT, UI_CH_SELECT_NOTIFY_SELECT, (uintptr_t)u"Aril Venn");
    const uint32_t stay[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)stay, 0); // a zero word: nothing happens
    EXPECT_EQ(State(), UI_PREGAME_STATE_CHAR_SELECT);
    const uint32_t leave[2] = {1, 0};
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)leave, 0);
    EXPECT_EQ(scene->charSlots.Count(), 0u);
    EXPECT_EQ(scene->selectedSlot, -1);
    EXPECT_EQ(State(), UI_PREGAME_STATE_LOGIN);
    EXPECT_EQ(scene->cameraMode, PREGAME_CAMERA_MODE_OVERVIEW);
    EXPECT_FLOAT_EQ(scene->lookAtOffset.target.y, 75);

    uint32_t creation = 0;
    FrameSendMsg(m_pregame, UI_PREGAME_MSG_GET_CREATION_SLOT, 0, (uintptr_t)&creation);
    EXPECT_EQ(creation, (uint32_t)-1);
}
