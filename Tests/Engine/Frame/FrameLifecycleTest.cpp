/*
 * Drives frames through creation, destruction, closing, enabling and showing, and checks both the
 * order of messages and the state left behind. Messages reach s_hook, where a test can inspect a
 * frame mid-call or interfere, and are recorded as text in s_trace, which is compared as one
 * sequence. An entry starts with the child code of the receiving frame; self and notify entries go
 * on with the notification id, 2 for creation and 3 for destruction, and end with the code of the
 * frame concerned. Creation leaves entries too, so tests interested in later messages clear
 * s_trace first.
 */
#include "FrameTestSupport.h"

#include "Tests/Support/TestSupport.h"

using namespace frtest;

namespace
{

class FrameLifecycleTest : public FrameFixture
{
};

TEST_F(FrameLifecycleTest, CreationBuildsThenNotifiesTheParent)
{
    // Static so that the captureless lambda below can write to them.
    static bool hiddenAtCreate, disabledAtCreate;
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
        // The parent's own creation passes through this hook as well; child code 2 singles out the
        // child. Its code, shown state and enabled state must already be readable while the create
        // message is being handled.
        if (hdr.msgId == FRAME_MSG_CREATE && FrameGetChildCode(hdr.frameId) == 2)
        {
            hiddenAtCreate = !FrameIsShown(hdr.frameId);
            disabledAtCreate = !FrameIsEnabled(hdr.frameId);
        }
        return false;
    };
    const unsigned parent = Create(0, 1);
    const unsigned child = Create(parent, 2, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    EXPECT_EQ(s_trace, (Trace{"1:create", "1:self:2:1", "1:created", "2:create", "2:self:2:2",
                              "1:notify:2:2", "2:created"}));
    EXPECT_TRUE(hiddenAtCreate);
    EXPECT_TRUE(disabledAtCreate);
    // Masked to the three bits of interest, so other state bits may differ without failing the
    // test.
    EXPECT_EQ(FrameGetState(child) & (FRAME_STATE_CREATED | FRAME_STATE_INTERFACE | 0x100),
              FRAME_STATE_CREATED | FRAME_STATE_INTERFACE | 0x100u);
    EXPECT_EQ(FrameGetParent(child), parent);
    // Top-level frames hang under the root, which has an id of its own and no parent.
    const unsigned root = FrameGetParent(parent);
    EXPECT_NE(root, 0u);
    EXPECT_EQ(FrameGetParent(root), 0u);
    // Parent id 0 stands for the root here, as it does in Create(0, 1).
    EXPECT_EQ(FrameGetChild(0, 1), parent);
}

TEST_F(FrameLifecycleTest, DestroyTakesChildrenLastFirstBeforeTheParent)
{
    // The tree is 1 with children 2 and 3, and 4 below 3.
    const unsigned parent = Create(0, 1);
    Create(parent, 2);
    const unsigned b = Create(parent, 3);
    Create(b, 4);
    s_trace.clear();
    FrameDestroy(parent);
    // Announcements run downwards and destroy messages upwards: 3 is announced to itself and its
    // parent before its child 4 is touched, but gets its destroy message after 4 is gone. Sibling
    // 2 follows when the whole branch of 3 is finished, and 1 comes last.
    EXPECT_EQ(s_trace, (Trace{"1:self:3:1", "3:self:3:3", "1:notify:3:3", "4:self:3:4", "3:notify:3:4",
                              "4:destroy", "3:destroy", "2:self:3:2", "1:notify:3:2", "2:destroy",
                              "1:destroy"}));
    EXPECT_FALSE(FrameIsValid(parent));
    EXPECT_FALSE(FrameIsValid(b));
    s_trace.clear();
    FrameDestroy(parent); // already gone: nothing
    EXPECT_TRUE(s_trace.empty());
}

TEST_F(FrameLifecycleTest, DestroyCalledAgainFromInsideItsDestructionIsHarmless)
{
    const unsigned parent = Create(0, 1);
    const unsigned child = Create(parent, 2);
    s_hook = [child](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*) {
        // The parent reacts to the child's destruction by destroying it again.
        if (hdr.msgId == FRAME_MSG_NOTIFY && ((FrameNotifyMsg*)wparam)->notifyId == 3)
            FrameDestroy(child);
        // Also re-enters from the frame's own destroy message, the last point at which the hook
        // hears of it.
        if (hdr.msgId == FRAME_MSG_DESTROY)
            FrameDestroy(hdr.frameId);
        return false;
    };
    s_trace.clear();
    FrameDestroy(child);
    // The nested calls add no entries, so the sequence is that of a single destruction.
    EXPECT_EQ(s_trace, (Trace{"2:self:3:2", "1:notify:3:2", "2:destroy"}));
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_TRUE(FrameIsValid(parent));
}

TEST_F(FrameLifecycleTest, CloseAsksTheFrameThenItsParent)
{
    static int vetoBy;
    // A static keeps its value when the test is repeated in one process, so it is reset before the
    // hook can read it.
    vetoBy = 0;
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*) {
        const uint32_t code = FrameGetChildCode(hdr.frameId);
        // The frame refuses by writing 1 through lparam.
        if (hdr.msgId == FRAME_MSG_CLOSE && code == 2 && vetoBy == 2)
            *(uintptr_t*)lparam = 1;
        if (hdr.msgId == FRAME_MSG_CLOSE && code == 2 && vetoBy == 3)
            FrameDestroy(hdr.frameId);
        // The parent refuses in the same way, but its answer pointer sits one level deeper, in the
        // lparam of the notification that wparam points to.
        if (hdr.msgId == FRAME_MSG_NOTIFY && code == 1 && vetoBy == 1 &&
            ((FrameNotifyMsg*)wparam)->notifyId == FRAME_NOTIFY_CLOSE)
            *(uintptr_t*)((FrameNotifyMsg*)wparam)->lparam = 1;
        return false;
    };
    const unsigned parent = Create(0, 1);
    const unsigned child = Create(parent, 2);
    for (int who : {2, 1})
    {
        // One refusal is enough, whether from the frame (2) or from its parent (1): FrameClose
        // returns 0 and the child lives on for the next round.
        vetoBy = who;
        EXPECT_EQ(FrameClose(child), 0) << who;
        EXPECT_TRUE(FrameIsValid(child));
    }
    vetoBy = 3; // the frame destroys itself when asked
    // A frame that disappears during the question counts as closed, so the result is 1 and not a
    // refusal.
    EXPECT_EQ(FrameClose(child), 1);
    EXPECT_FALSE(FrameIsValid(child));
    vetoBy = 0;
    const unsigned other = Create(parent, 5);
    // With no objection FrameClose destroys the frame itself.
    EXPECT_EQ(FrameClose(other), 1);
    EXPECT_FALSE(FrameIsValid(other));
}

// Frames come and go by the thousand, and a new frame may be given the record a destroyed one
// left: it must start as new, and the old id must stay dead.
TEST_F(FrameLifecycleTest, AFrameMadeAfterOthersWereDestroyedStartsNew)
{
    const unsigned parent = Create(0, 1);
    unsigned gone[3];
    for (unsigned i = 0; i < 3; ++i)
    {
        // Each doomed frame gets settings a new one lacks (hidden, disabled, user data, a depth, a
        // child), so anything left over in a reused record would show up below.
        gone[i] = Create(parent, 10 + i, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
        FrameSetUserData(gone[i], 0xBEEF);
        FrameSetDepth(gone[i], 7);
        Create(gone[i], 20);
    }
    for (const unsigned id : gone)
        FrameDestroy(id);
    // Takes code 10 again, the code of gone[0], so a lookup by code must find the new frame and
    // not the old one.
    const unsigned fresh = Create(parent, 10);
    const unsigned freshChild = Create(fresh, 21);
    for (const unsigned id : gone)
    {
        EXPECT_FALSE(FrameIsValid(id));
        EXPECT_EQ(FrameGetObject(id), nullptr);
        EXPECT_NE(id, fresh);
    }
    EXPECT_TRUE(FrameIsShown(fresh));
    EXPECT_TRUE(FrameIsEnabled(fresh));
    EXPECT_EQ(FrameGetUserData(fresh), 0u);
    EXPECT_EQ(FrameGetChild(parent, 10), fresh);
    EXPECT_EQ(FrameGetChild(parent, 11), 0u);
    EXPECT_EQ(FrameGetChild(fresh, 20), 0u);
    // First and last child being the same frame shows that no old child is still linked in.
    EXPECT_EQ(FrameGetRelative(fresh, FRAME_REL_FIRST_CHILD, 0), freshChild);
    EXPECT_EQ(FrameGetRelative(fresh, FRAME_REL_LAST_CHILD, 0), freshChild);
    EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_FIRST_CHILD, 0), fresh);
    EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_FIRST_BY_DEPTH, 0), fresh);
}

TEST_F(FrameLifecycleTest, EnableAndShowTellOnlyChanges)
{
    const unsigned frame = Create(0, 1);
    s_trace.clear();
    // A new frame is already enabled and shown, so these two calls change nothing and send
    // nothing. Of the remaining four the repeated disable is silent too, which leaves three
    // entries.
    FrameEnable(frame, true);
    FrameShow(frame, true);
    FrameEnable(frame, false);
    FrameEnable(frame, false);
    FrameShow(frame, false);
    FrameEnable(frame, true);
    EXPECT_EQ(s_trace, (Trace{"1:enable:0", "1:show:0", "1:enable:1"}));
    EXPECT_FALSE(FrameIsVisible(frame));
    EXPECT_FALSE(FrameIsShown(frame));
}

TEST_F(FrameLifecycleTest, DisabledAncestorsCountUpToThePopup)
{
    const unsigned outer = Create(0, 1);
    const unsigned popup = Create(outer, 2, FRAME_STYLE_POPUP);
    const unsigned inner = Create(popup, 3);
    FrameEnable(outer, false);
    // The walk goes from inner to popup and stops there, so the disabled outer frame does not
    // count.
    EXPECT_TRUE(FrameIsEnabledInTree(inner));
    FrameEnable(popup, false);
    // The popup itself is still part of the walk. FrameIsEnabled looks at the frame's own setting,
    // hence true below.
    EXPECT_FALSE(FrameIsEnabledInTree(inner));
    EXPECT_TRUE(FrameIsEnabled(inner));
}

TEST_F(FrameLifecycleTest, InterfaceCounterHidesAtBelowZero)
{
    EXPECT_TRUE(FrameIsInterfaceShown());
    FrameShowInterface(false);
    EXPECT_FALSE(FrameIsInterfaceShown());
    FrameShowInterface(true);
    FrameShowInterface(true);
    EXPECT_TRUE(FrameIsInterfaceShown());
    // Two hides now balance two shows, so the counter ends where it began and later tests are not
    // affected.
    FrameShowInterface(false);
}

TEST_F(FrameLifecycleTest, MisuseIsAnAssertion)
{
    const unsigned frame = Create(0, 1);
    // Id 0 is refused here, although FrameGetParent's root can be reached through 0 in calls such
    // as FrameGetChild.
    EXPECT_ASSERT(FrameShow(0, true), "frameId");
    EXPECT_ASSERT(FrameSendMsg(frame, FRAME_MSG_LAYOUT, 0, 0), "msgId >= FRAME_MSG_EX");
    EXPECT_ASSERT(FrameNotifyParent(frame, FRAME_NOTIFY_CLOSE, 0, 0),
                  "notifyId >= FRAME_NOTIFY_EX");
    FrameDestroy(frame);
    // FrameDestroy ignores an id that is already gone; FrameShow asserts on it.
    EXPECT_ASSERT(FrameShow(frame, true), "Validate(id)");
}

} // namespace
