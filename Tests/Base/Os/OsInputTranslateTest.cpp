// Translation of window records, the key table, the queue and its compaction, and the hooks.
// None of these needs a display.
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Feeds hand-made window records to the input layer and checks the events that come out. Some
// tests call OsInputTranslate directly; others post records to the queue, let compaction run as if
// frames had passed, and read the rest with OsInputGetMsg. The queue and the record of held
// buttons and keys belong to the module and not to a test, so the fixture resets them before and
// after each one. The hook test runs without that fixture and removes its own hooks.
constexpr uintptr_t kWindow = 0x1234;

// The data pointer is passed on as it is. Who frees it depends on the message: for some the
// translation does, for others the receiver of the event.
OsWinMsg Rec(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0, void* data = nullptr)
{
    return {kWindow, message, wParam, lParam, data};
}

// A key record as the X11 side builds it: scan code, extended flag, previous-state flag.
uint32_t KeyLParam(unsigned scan, bool extended = false, bool previous = false)
{
    // Bit 0 is a repeat count of 1, the scan code fills bits 16 to 23, and the two flags are bits
    // 24 and 30. A held A key is KeyLParam(0x1E, false, true) = 0x401E0001. A scan code above 0xFF
    // would spill into the extended flag.
    return 1 | (scan << 16) | (extended ? 1u << 24 : 0) | (previous ? 1u << 30 : 0);
}

// A pattern that no expected result uses, so a field that still holds it was not written.
constexpr uint32_t kUnset = 0xA5A5A5A5;

// An event with marked fields, which lets a test tell "left alone" from "set to 0". Only data
// starts as null.
OsMsg Fresh()
{
    OsMsg m;
    m.type = kUnset;
    m.x = (int32_t)kUnset;
    m.y = (int32_t)kUnset;
    m.code = kUnset;
    m.flags = kUnset;
    m.data = nullptr;
    return m;
}

class OsInputTest : public ::testing::Test
{
protected:
    void SetUp() override { OsInputResetForTests(); }
    void TearDown() override { OsInputResetForTests(); }

    std::vector<OsMsg> Drain()
    {
        // Reads until the queue reports no further event. Records that produce nothing are
        // consumed on the way and do not show up in the result.
        std::vector<OsMsg> out;
        OsMsg m = Fresh();
        while (OsInputGetMsg(&m))
        {
            out.push_back(m);
            // Marked afresh for each event, or a field the next one leaves alone would show the
            // value of the one before.
            m = Fresh();
        }
        return out;
    }
};

TEST_F(OsInputTest, TranslatesRecordsIntoEvents)
{
    struct Case
    {
        // Printed when a check fails, since the record alone would be hard to recognise.
        const char* what;
        OsWinMsg record;
        // The expected return value. With 0 there is no event, and the columns after it are
        // placeholders that are not compared.
        int produced;
        // Coordinates are kept unsigned so that they can hold the marker; a negative one is
        // written as its 32-bit pattern.
        uint32_t type, x, y, code, flags;
    };
    // In the table this stands for a field the translation must not write.
    const uint32_t U = kUnset;
    // Packed values hold x in the low word and y in the high word, each signed for the mouse:
    // 0xFFF6000A is x = 10, y = -10. The key flag 0x4000 is the previous-state bit 30 moved down
    // by 16. Activation looks at the low word only, so 0x00010002 is active and 0x00010000 is not,
    // although both have the minimized word set. Alt+F4 gives no event when pressed but does give
    // one when released. Key 229 is dropped even though its scan code is that of A.
    const Case cases[] = {
        {"char", Rec(0x102, 'a', KeyLParam(0x1E)), 1, OS_MSG_CHAR, U, U, 'a', 0},
        {"repeated char", Rec(0x102, 'a', KeyLParam(0x1E, false, true)), 1, OS_MSG_CHAR, U, U, 'a', 0x4000},
        {"control char", Rec(0x102, 8), 0, 0, 0, 0, 0, 0},
        {"DEL", Rec(0x102, 127), 0, 0, 0, 0, 0, 0},
        {"device arrival", Rec(0x219, 0x8000), 1, OS_MSG_DEVICE_CHANGE, U, U, 1, U},
        {"device removal", Rec(0x219, 0x8004), 1, OS_MSG_DEVICE_CHANGE, U, U, 0, U},
        {"other device change", Rec(0x219, 7), 0, 0, 0, 0, 0, 0},
        {"app notice 0", Rec(0x8000), 1, OS_MSG_APP0, U, U, U, U},
        {"app notice 1", Rec(0x8001), 1, OS_MSG_APP1, U, U, U, U},
        {"dpi", Rec(0x2E0, (144u << 16) | 120u), 1, OS_MSG_DPI_CHANGED, 120, 144, U, U},
        {"key down", Rec(0x100, 'A', KeyLParam(0x1E)), 1, OS_MSG_KEY_DOWN, U, U, 'A', 0},
        {"auto-repeat", Rec(0x100, 'A', KeyLParam(0x1E, false, true)), 1, OS_MSG_KEY_DOWN, U, U, 'A', 0x4000},
        {"key up", Rec(0x101, 'A', KeyLParam(0x1E, false, true)), 1, OS_MSG_KEY_UP, U, U, 'A', 0x4000},
        {"Alt+F4 down", Rec(0x104, 0x73, KeyLParam(0x3E)), 0, 0, 0, 0, 0, 0},
        {"Alt+F4 up", Rec(0x105, 0x73, KeyLParam(0x3E, false, true)), 1, OS_MSG_KEY_UP, U, U, 35, 0x4000},
        {"Alt+Enter down", Rec(0x104, 0x0D, KeyLParam(0x1C)), 0, 0, 0, 0, 0, 0},
        {"Alt+A down", Rec(0x104, 'A', KeyLParam(0x1E)), 1, OS_MSG_KEY_DOWN, U, U, 'A', 0},
        {"input-method key", Rec(0x100, 229, KeyLParam(0x1E)), 0, 0, 0, 0, 0, 0},
        {"print screen", Rec(0x100, 0x2C, KeyLParam(0x37, true)), 1, OS_MSG_KEY_DOWN, U, U, 16, 0},
        {"unknown key", Rec(0x100, 0x13, KeyLParam(0x45)), 1, OS_MSG_KEY_DOWN, U, U, 116, 0},
        {"set focus", Rec(0x7), 1, OS_MSG_SET_FOCUS, U, U, U, U},
        {"kill focus", Rec(0x8), 1, OS_MSG_KILL_FOCUS, U, U, U, U},
        {"raw motion outside relative mode", Rec(0x800B, 0, 0x0002FFFDu), 0, 0, 0, 0, 0, 0},
        {"mouse move", Rec(0x200, 0, 0xFFF6000Au), 1, OS_MSG_MOUSE_MOVE, 10, (uint32_t)-10, U, U},
        {"mouse leave", Rec(0x2A3), 1, OS_MSG_MOUSE_LEAVE, 0, 0, 0, 0},
        {"capture change without buttons", Rec(0x215), 0, 0, 0, 0, 0, 0},
        {"move", Rec(0x3, 0, (20u << 16) | 30u), 1, OS_MSG_MOVE, 30, 20, U, U},
        {"activate app", Rec(0x1C, 1), 1, OS_MSG_ACTIVATE_APP, U, U, 1, U},
        {"activate minimized", Rec(0x6, 0x00010002), 1, OS_MSG_ACTIVATE, U, U, 1, U},
        {"deactivate", Rec(0x6, 0x00010000), 1, OS_MSG_ACTIVATE, U, U, 0, U},
        {"size", Rec(0x5, 0, (480u << 16) | 640u), 1, OS_MSG_SIZE, 640, 480, U, U},
        {"timer", Rec(0x113), 1, OS_MSG_TIMER, U, U, U, U},
        {"touch down", Rec(0x800C, 2, (7u << 16) | 5u), 1, OS_MSG_TOUCH_DOWN, 5, 7, 2, 0},
        {"touch move", Rec(0x800E, 1, (7u << 16) | 5u), 1, OS_MSG_TOUCH_MOVE, 5, 7, 1, 0},
        {"touch up", Rec(0x800D, 0, (7u << 16) | 5u), 1, OS_MSG_TOUCH_UP, 5, 7, 0, 0},
        {"candidates closed", Rec(0x8008), 1, OS_MSG_IME_CANDIDATES_CLOSED, U, U, 0, 0},
        {"reading closed", Rec(0x800A), 1, OS_MSG_IME_READING_CLOSED, U, U, 0, 0},
        {"composition without payload", Rec(0x8005), 0, 0, 0, 0, 0, 0},
        {"candidates without payload", Rec(0x8006), 0, 0, 0, 0, 0, 0},
        {"destroy", Rec(0x2), 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Keeps the rows independent of their order; the capture row, for one, relies on no button
        // being held.
        OsInputResetForTests();
        OsMsg m = Fresh();
        ASSERT_EQ(OsInputTranslate(c.record, &m), c.produced) << c.what;
        if (!c.produced)
            continue;
        EXPECT_EQ(m.type, c.type) << c.what;
        EXPECT_EQ((uint32_t)m.x, c.x) << c.what;
        EXPECT_EQ((uint32_t)m.y, c.y) << c.what;
        EXPECT_EQ(m.code, c.code) << c.what;
        EXPECT_EQ(m.flags, c.flags) << c.what;
    }
}

TEST_F(OsInputTest, KeysAreNamedByPhysicalPosition)
{
    struct Case
    {
        unsigned scan;
        // The same scan code can stand for two keys: 0x47 is Home with this flag and numpad 7
        // without it.
        bool extended;
        unsigned key;
    };
    // Several positions may share a name, as both Shift keys do. A position outside the table
    // still gives an event, with OS_KEY_UNKNOWN as its code.
    const Case cases[] = {
        {0x1E, false, 'A'},        {0x2C, false, 'Z'},         {0x0B, false, '0'},
        {0x02, false, '1'},        {0x3B, false, OS_KEY_F1},   {0x58, false, OS_KEY_F1 + 11},
        {0x1C, false, OS_KEY_ENTER}, {0x1C, true, OS_KEY_NUMPAD_ENTER},
        {0x1D, false, OS_KEY_CTRL}, {0x1D, true, OS_KEY_RIGHT_CTRL},
        {0x38, false, OS_KEY_ALT}, {0x38, true, OS_KEY_RIGHT_ALT},
        {0x2A, false, OS_KEY_SHIFT}, {0x36, false, OS_KEY_SHIFT},
        {0x47, true, OS_KEY_HOME}, {0x47, false, OS_KEY_NUMPAD0 + 7},
        {0x4C, false, OS_KEY_NUMPAD0 + 5}, {0x52, false, OS_KEY_NUMPAD0},
        {0x53, true, OS_KEY_DELETE}, {0x53, false, OS_KEY_NUMPAD_DECIMAL},
        {0x35, false, OS_KEY_SLASH}, {0x35, true, OS_KEY_NUMPAD_DIVIDE},
        {0x37, false, OS_KEY_NUMPAD_MULTIPLY}, {0x4A, false, OS_KEY_NUMPAD_SUBTRACT},
        {0x4E, false, OS_KEY_NUMPAD_ADD}, {0x45, true, OS_KEY_NUM_LOCK},
        {0x29, false, OS_KEY_GRAVE}, {0x28, false, OS_KEY_QUOTE}, {0x2B, false, OS_KEY_BACKSLASH},
        {0x0E, false, OS_KEY_BACKSPACE}, {0x01, false, OS_KEY_ESCAPE}, {0x3A, false, OS_KEY_CAPS_LOCK},
        {0x48, true, OS_KEY_UP}, {0x50, true, OS_KEY_DOWN}, {0x4B, true, OS_KEY_LEFT},
        {0x4D, true, OS_KEY_RIGHT}, {0x49, true, OS_KEY_PAGE_UP}, {0x51, true, OS_KEY_PAGE_DOWN},
        {0xF2, false, OS_KEY_KANA}, {0xF1, false, OS_KEY_KANJI},
        // Not in the table: Pause, Scroll Lock, the Windows keys, the menu key.
        {0x45, false, OS_KEY_UNKNOWN}, {0x46, false, OS_KEY_UNKNOWN},
        {0x5B, true, OS_KEY_UNKNOWN}, {0x5C, true, OS_KEY_UNKNOWN}, {0x5D, true, OS_KEY_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        OsMsg m = Fresh();
        // The virtual key is passed as 0, so the name can come only from the scan code and the
        // extended flag.
        ASSERT_EQ(OsInputTranslate(Rec(0x100, 0, KeyLParam(c.scan, c.extended)), &m), 1);
        EXPECT_EQ(m.code, c.key) << std::hex << c.scan << " ext " << c.extended;
    }
    // Codes that no key produces are absent in the other direction too.
    for (unsigned key : {44u, 47u, 58u, 64u, 107u, 111u, 116u})
        EXPECT_EQ(OsInputVirtualKeyFromKey(key, nullptr), 0u) << key;
}

TEST_F(OsInputTest, PrivateRecordCarriesACompleteEventAndIsFreed)
{
    // Taken from ALLOC because the translation copies the event out and then frees the block
    // itself. The test must neither read nor free it after the call.
    OsMsg* block = (OsMsg*)ALLOC(sizeof(OsMsg));
    *block = {OS_MSG_IME_SELECTION, 4, -1, 2, 6, nullptr};
    OsMsg m = Fresh();
    ASSERT_EQ(OsInputTranslate(Rec(0x8004, 0, 0, block), &m), 1);
    EXPECT_EQ(m.type, (uint32_t)OS_MSG_IME_SELECTION);
    EXPECT_EQ(m.x, 4);
    EXPECT_EQ(m.y, -1);
    EXPECT_EQ(m.code, 2u);
    EXPECT_EQ(m.flags, 6u);

    // For this message the pointer itself travels on in the event. It now belongs to the receiver,
    // which is why the test frees it at the end.
    void* payload = ALLOC(16);
    m = Fresh();
    ASSERT_EQ(OsInputTranslate(Rec(0x8007, 0, 0, payload), &m), 1);
    EXPECT_EQ(m.type, (uint32_t)OS_MSG_IME_CANDIDATES_CHANGED);
    EXPECT_EQ(m.data, payload);
    MemFree(payload);
}

TEST_F(OsInputTest, QueueSkipsRecordsWithoutEvents)
{
    OsInputPostWindowMessage(kWindow, 0x102, 9, 0);          // tab character: nothing
    OsInputPostWindowMessage(kWindow, 0x100, 'B', KeyLParam(0x30));
    OsInputPostWindowMessage(kWindow, 0xF, 0, 0);            // paint: nothing
    OsInputPostWindowMessage(kWindow, 0x113, 0, 0);
    // The first and third records yield nothing. Reading has to step over them: if it reported an
    // empty queue there, Drain would stop before the key or the timer.
    const std::vector<OsMsg> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_KEY_DOWN);
    EXPECT_EQ(got[0].code, (uint32_t)'B');
    EXPECT_EQ(got[1].type, (uint32_t)OS_MSG_TIMER);
    // The two records without an event must have left the queue as well.
    EXPECT_EQ(OsInputQueueBytesForTests(), 0u);
}

TEST_F(OsInputTest, CompactionDropsRecordsUnreadTwoFramesLater)
{
    for (int i = 0; i < 3; ++i)
        OsInputPostWindowMessage(kWindow, 0x113, 0, 0);
    const unsigned queued = OsInputQueueBytesForTests();
    // The first compaction only notes where the queue ends, here after three records, and removes
    // nothing.
    OsInputCompactQueue(kWindow);
    EXPECT_EQ(OsInputQueueBytesForTests(), queued);
    OsInputPostWindowMessage(kWindow, 0x8000, 0, 0);
    // The second one still removes nothing; it notes a new end, now after four records, while the
    // first mark grows one frame older.
    OsInputCompactQueue(kWindow);
    // Records have equal size, so three of them plus one is 4/3 of the earlier count. Multiplying
    // first keeps the integer division exact.
    EXPECT_EQ(OsInputQueueBytesForTests(), queued * 4 / 3);
    // Now the first mark is two compactions old and everything in front of it goes. The notice was
    // queued behind that mark and gets its own two frames.
    OsInputCompactQueue(kWindow);
    // The three timers queued before the first compaction are gone; the notice stays.
    const std::vector<OsMsg> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_APP0);
}

TEST_F(OsInputTest, CompactionRemovesWhatWasReadAndKeepsACloseAtTheCut)
{
    OsInputPostWindowMessage(kWindow, 0x113, 0, 0);
    OsInputPostWindowMessage(kWindow, 0x113, 0, 0);
    OsMsg m;
    // Both timers have to be read, because the check below expects nothing to be left over.
    ASSERT_EQ(OsInputGetMsg(&m), 1);
    ASSERT_EQ(OsInputGetMsg(&m), 1);
    // Reading everything empties the queue at once.
    EXPECT_EQ(OsInputQueueBytesForTests(), 0u);

    OsInputPostWindowMessage(kWindow, 0x113, 0, 0);
    OsInputCompactQueue(kWindow);                      // marks the timer
    OsInputPostWindowMessage(kWindow, 0x10, 0, 0);     // close, queued after the mark
    // Sets a second mark behind the close; the first one, between the timer and the close, is the
    // next to be used.
    OsInputCompactQueue(kWindow);
    OsInputCompactQueue(kWindow);                      // drops exactly the timer
    // The close record now sits at offset 0 and is still there to be read.
    EXPECT_EQ(OsInputQueueBytesForTests(), (unsigned)sizeof(OsWinMsg));
    EXPECT_EQ(OsInputGetMsg(&m), 0);                   // close produces no event
}

// A release must not be compacted away once its press reached the event layer: the key would
// stay held for good.
TEST_F(OsInputTest, CompactionKeepsReleasesOfDeliveredPresses)
{
    // Pressed and read, so from here on the event layer believes that W and the left button are
    // down.
    OsInputPostWindowMessage(kWindow, 0x100, 'W', KeyLParam(0x11));
    OsInputPostWindowMessage(kWindow, 0x201, 0, 0);
    OsMsg m;
    ASSERT_EQ(OsInputGetMsg(&m), 1);
    ASSERT_EQ(m.type, (uint32_t)OS_MSG_KEY_DOWN);
    ASSERT_EQ(OsInputGetMsg(&m), 1);
    ASSERT_EQ(m.type, (uint32_t)OS_MSG_BUTTON_DOWN);

    // The event layer stalls for three frames while releases and other records arrive.
    OsInputPostWindowMessage(kWindow, 0x113, 0, 0);
    // This release and the button release below sit in front of the mark, among records that will
    // be dropped. They must survive because their presses were delivered.
    OsInputPostWindowMessage(kWindow, 0x101, 'W', KeyLParam(0x11, false, true));
    OsInputPostWindowMessage(kWindow, 0x202, 0, 0);
    OsInputPostWindowMessage(kWindow, 0x101, 'E', KeyLParam(0x12, false, true)); // never pressed
    // The press never reaches the event layer, so nobody waits for the release after it and both
    // may go.
    OsInputPostWindowMessage(kWindow, 0x100, 'D', KeyLParam(0x20));              // pressed, dropped
    OsInputPostWindowMessage(kWindow, 0x101, 'D', KeyLParam(0x20, false, true)); // its release
    // The mark falls behind the six records above; the notice posted next lies beyond it.
    OsInputCompactQueue(kWindow);
    OsInputPostWindowMessage(kWindow, 0x8001, 0, 0);
    OsInputCompactQueue(kWindow);
    // The third compaction cuts at that first mark. Of the six records the timer, the release of E
    // and both records of D go, and the two awaited releases stay.
    OsInputCompactQueue(kWindow);

    const std::vector<OsMsg> got = Drain();
    // The kept releases come out in their old order and ahead of the notice that was queued after
    // them.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, (uint32_t)OS_MSG_KEY_UP);
    EXPECT_EQ(got[0].code, (uint32_t)'W');
    EXPECT_EQ(got[1].type, (uint32_t)OS_MSG_BUTTON_UP);
    EXPECT_EQ(got[1].code, (uint32_t)OS_BUTTON_LEFT);
    EXPECT_EQ(got[2].type, (uint32_t)OS_MSG_APP1);

    // With both released, the next stall drops everything as before.
    OsInputPostWindowMessage(kWindow, 0x101, 'W', KeyLParam(0x11, false, true));
    // Three rounds are the shortest stall that drops a record: one to mark it, one to age it, one
    // to cut. The release above is not kept this time, because the drain already delivered one for
    // W.
    for (int i = 0; i < 3; ++i)
        OsInputCompactQueue(kWindow);
    EXPECT_EQ(OsInputQueueBytesForTests(), 0u);
}

TEST_F(OsInputTest, ButtonMaskFollowsEveryButton)
{
    OsMsg m;
    EXPECT_EQ(OsInputTranslate(Rec(0x201), &m), 1); // left down
    EXPECT_EQ(OsInputTranslate(Rec(0x204), &m), 1); // right down
    // Only the left button is released, so the right one is still in the mask when the capture
    // changes.
    EXPECT_EQ(OsInputTranslate(Rec(0x202), &m), 1); // left up
    // Capture change with a button still held: reported once, mask emptied.
    ASSERT_EQ(OsInputTranslate(Rec(0x215), &m), 1);
    EXPECT_EQ(m.type, (uint32_t)OS_MSG_CAPTURE_LOST);
    // The mask was emptied by the first report, so a second capture change has nothing to tell.
    EXPECT_EQ(OsInputTranslate(Rec(0x215), &m), 0);

    // Both side buttons share one message; the high word of wParam tells them apart, 1 for X1 and
    // 2 for X2.
    ASSERT_EQ(OsInputTranslate(Rec(0x20B, 1u << 16, (5u << 16) | 3u), &m), 1);
    EXPECT_EQ(m.code, (uint32_t)OS_BUTTON_X1);
    ASSERT_EQ(OsInputTranslate(Rec(0x20D, 2u << 16), &m), 1);
    EXPECT_EQ(m.code, (uint32_t)OS_BUTTON_X2);
    // 0x20D is the double-click message. It arrives as an ordinary press with flags set to 1.
    EXPECT_EQ(m.flags, 1u);
}

// A hook that leaves a trace: each poll writes its id to the shared log and sends one event with
// that id as the code, so the order of polling and of delivery can be compared. The log is only
// borrowed and must outlive the hook.
struct RecordingHook : OsInputHook
{
    std::vector<int>* log;
    int id;
    bool available;
    bool shown = false;
    RecordingHook(std::vector<int>* l, int i, bool a) : log(l), id(i), available(a) {}
    void Poll(Callback callback, void* context) override
    {
        log->push_back(id);
        // The event lives on this stack frame, so a callback that wants to keep it has to copy
        // what it needs.
        OsMsg m = {OS_MSG_TIMER, 0, 0, (uint32_t)id, 0, nullptr};
        callback(m, context);
    }
    bool IsAvailable() override { return available; }
    // Assigns and returns in one step, so the caller is told that the keyboard was shown.
    bool OskShow(const float*) override { return shown = true; }
    void OskHide() override { shown = false; }
};

TEST(OsInputHooks, ArePolledByPriorityAndServeTheKeyboardFromTheFirstAvailable)
{
    std::vector<int> log;
    // The ids differ from the priorities on purpose: ids 1, 2, 3 and 4 are added with priorities
    // 1, 1000, 10 and 10. Only the one with the highest priority is unavailable.
    RecordingHook low(&log, 1, true), high(&log, 2, false), mid(&log, 3, true), mid2(&log, 4, true);
    OsInputAddHook(&low, 1);
    OsInputAddHook(&high, 1000);
    OsInputAddHook(&mid, 10);
    OsInputAddHook(&mid2, 10); // after the earlier hook of equal priority
    std::vector<uint32_t> delivered;
    // The lambda captures nothing; the vector it fills is handed through the context pointer.
    OsInputPollHooks([](const OsMsg& m, void* c) { ((std::vector<uint32_t>*)c)->push_back(m.code); },
                     &delivered);
    // The highest priority comes first, and hook 2 is polled although it is unavailable.
    // Availability matters only for the on-screen keyboard.
    EXPECT_EQ(log, (std::vector<int>{2, 3, 4, 1}));
    EXPECT_EQ(delivered, (std::vector<uint32_t>{2, 3, 4, 1}));

    const float rect[4] = {0, 0, 10, 10};
    // Hook 2 is passed over as unavailable, and of the two with priority 10 the one added first is
    // chosen.
    EXPECT_TRUE(OsInputOskShow(rect));
    EXPECT_TRUE(mid.shown);
    // Hiding must reach the same hook that was asked to show.
    OsInputOskHide();
    EXPECT_FALSE(mid.shown);

    // The hooks are local variables and no fixture clears the list, so each one has to be removed
    // before the test returns; otherwise the list would keep pointers to dead objects.
    OsInputRemoveHook(&mid);
    OsInputRemoveHook(&mid2);
    OsInputRemoveHook(&low);
    EXPECT_FALSE(OsInputOskShow(rect)); // only the unavailable hook is left
    OsInputRemoveHook(&high);
}

} // namespace
