// Key sessions: which frame each key press, release and character reaches.
#include "FrameInputSupport.h"

#include "Tests/Support/TestSupport.h"

#include <cstring>

namespace
{

using intest::Trace;

constexpr uint32_t KEY_CTRL = 1;
constexpr uint32_t KEY_SHIFT = 2;
constexpr uint32_t KEY_F5 = 36;
constexpr uint32_t KEY_Q = 70;
constexpr uint32_t KEY_W = 71;

class FrameKeyTest : public intest::FrameInputFixture
{
protected:
    void SetUp() override
    {
        FrameInputFixture::SetUp();
        m_edit = Create(0, 30, {100, 100, 200, 200});
        m_other = Create(0, 31, {300, 100, 400, 200});
        Step();
    }


    unsigned m_edit = 0;
    unsigned m_other = 0;
};

struct IRankCase
{
    const char* name;
    bool focusEdit;
    uint32_t key;
    uint32_t flags;      // of the other frame's registration
    uint32_t modifier;   // a modifier key held first, or KEYS for none
    const char* receiver; // of the key's press, "" for none
};

TEST_F(FrameKeyTest, RegistrationsRankAgainstTheFocus)
{
    const IRankCase cases[] = {
        {"F5 registered elsewhere beats the focus", true, KEY_F5, 0, KEYS, "31"},
        {"a letter registered elsewhere goes to the focus", true, KEY_Q, 0, KEYS, "30"},
        {"the priority flag beats the focus", true, KEY_Q, FRAME_KEY_PRIORITY, KEYS, "31"},
        {"Shift registered without flags matches Shift", false, KEY_SHIFT, 0, KEYS, "31"},
        {"Ctrl required but not held", false, KEY_Q, FRAME_KEY_CTRL, KEYS, ""},
        {"Ctrl required and held", false, KEY_Q, FRAME_KEY_CTRL, KEY_CTRL, "31"},
        {"exact modifiers: Shift held spoils a plain one", false, KEY_Q, 0, KEY_SHIFT, ""},
        {"any modifiers", false, KEY_Q, FRAME_KEY_ANY_MODIFIERS, KEY_SHIFT, "31"},
    };
    for (const IRankCase& c : cases)
    {
        FrameSetFocus(c.focusEdit ? m_edit : 0);
        FrameRegisterKey(m_other, c.key, c.flags);
        if (c.modifier < KEYS)
            KeyDown(c.modifier);
        Step();
        KeyDown(c.key);
        const Trace down = Step();
        KeyUp(c.key);
        const Trace up = Step();
        const std::string who = c.receiver;
        EXPECT_EQ(down, who.empty() ? Trace{} : Trace{who + ":kdown:" + std::to_string(c.key)})
            << c.name;
        EXPECT_EQ(up, who.empty() ? Trace{} : Trace{who + ":kup:" + std::to_string(c.key)})
            << c.name;
        if (c.modifier < KEYS)
            KeyUp(c.modifier);
        FrameUnregisterAllKeys(m_other);
        Step();
    }
}

TEST_F(FrameKeyTest, AmongRegistrationsTheFrameDrawnLaterWins)
{
    const unsigned later = Create(0, 32, {500, 100, 600, 200});
    Step();
    FrameRegisterKey(later, KEY_Q, 0);
    FrameRegisterKey(m_other, KEY_Q, 0);
    Run({{[] { KeyDown(KEY_Q); }, {"32:kdown:70"}}});
    // A registration for any modifiers gives way to one that asks for exactly these.
    FrameUnregisterAllKeys(later);
    FrameRegisterKey(later, KEY_W, FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(m_other, KEY_W, 0);
    Run({{[] { KeyDown(KEY_W); }, {"31:kdown:71"}}});
}

TEST_F(FrameKeyTest, ReleasesGoToTheFrameThatTookThePress)
{
    const unsigned later = Create(0, 32, {500, 100, 600, 200});
    FrameSetFocus(m_edit);
    Step();
    Run({
        {[] { KeyDown(KEY_Q); }, {"30:kdown:70"}},
        {[&] { FrameSetFocus(later); }, {}},
        {[] { KeyUp(KEY_Q); }, {"30:kup:70"}},
        {[] { KeyDown(KEY_Q); }, {"32:kdown:70"}},
        {[] { KeyDown(KEY_Q); }, {}}, // a second first press of a held key is dropped
        {[] { KeyDown(KEY_Q, true); }, {"32:kdown:70:r"}},
    });
}

TEST_F(FrameKeyTest, CharactersFollowThePressOrAHook)
{
    FrameSetFocus(m_edit);
    FrameRegisterKey(m_other, KEY_Q, FRAME_KEY_PRIORITY);
    Step();
    Run({
        // The press went to the registration: the focus does not type it.
        {[] { KeyDown(KEY_Q); Char(u'q'); }, {"31:kdown:70"}},
        {[] { KeyUp(KEY_Q); }, {"31:kup:70"}},
        {[] { KeyDown(KEY_W); Char(u'w'); }, {"30:kdown:71", "30:char:119"}},
        {[] { KeyUp(KEY_W); }, {"30:kup:71"}},
        // Repeats reach a registration only when it asks for them.
        {[] { KeyDown(KEY_Q); KeyDown(KEY_Q, true); KeyUp(KEY_Q); }, {"31:kdown:70", "31:kup:70"}},
    });
    FrameRegisterKey(m_other, KEY_W, FRAME_KEY_PRIORITY | FRAME_KEY_REPEAT);
    Run({{[] { KeyDown(KEY_W); KeyDown(KEY_W, true); KeyUp(KEY_W); },
          {"31:kdown:71", "31:kdown:71:r", "31:kup:71"}}});
    // A hook takes every character before the focus.
    FrameRegisterKeyHook(m_other, 0);
    Run({{[] { Char(u'x'); }, {"31:char:120"}}});
    FrameUnregisterKeyHook(m_other);
    Run({{[] { Char(u'x'); }, {}}}); // and the focus holds no key: nothing types
}

TEST_F(FrameKeyTest, AModalFrameTakesTheFocusAndGivesItBack)
{
    FrameSetFocus(m_edit);
    FrameRegisterKey(m_other, KEY_F5, 0);
    Step();
    const unsigned modal = Create(0, 50, {0, 0, 1024, 768}, FRAME_STYLE_MODAL);
    const unsigned inside = Create(modal, 51, {10, 10, 20, 20});
    Step();
    EXPECT_EQ(FrameGetFocus(), 0u);
    Run({
        {[] { KeyDown(KEY_F5); KeyUp(KEY_F5); }, {}}, // the registration lies outside it
    });
    FrameRegisterKey(inside, KEY_F5, 0);
    Run({{[] { KeyDown(KEY_F5); KeyUp(KEY_F5); }, {"51:kdown:36", "51:kup:36"}}});
    intest::s_trace.clear();
    FrameDestroy(modal);
    EXPECT_EQ(intest::s_trace, (Trace{"30:focus:1"}));
    EXPECT_EQ(FrameGetFocus(), m_edit);

    // Its saved focus went meanwhile: nobody has the focus afterwards.
    const unsigned second = Create(0, 52, {0, 0, 10, 10}, FRAME_STYLE_MODAL);
    FrameDestroy(m_edit);
    FrameDestroy(second);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST_F(FrameKeyTest, RemappedKeysTakeTheMeaningOfAnother)
{
    uint32_t table[KEYS];
    FrameGetKeyRemapTable(KEYS, table);
    for (uint32_t key = 0; key < KEYS; ++key)
    {
        unsigned index = 0;
        uint32_t osKey = 0;
        ASSERT_TRUE(FrameEnumRemappedKeys(key, &index, &osKey));
        EXPECT_EQ(osKey, key);
        EXPECT_FALSE(FrameEnumRemappedKeys(key, &index, &osKey)); // exactly one each
    }
    table[KEY_W] = KEY_Q;
    FrameRegisterKey(m_other, KEY_Q, 0);
    FrameRegisterMsg(m_other, FRAME_MSG_KEY_REMAP);
    FrameSetKeyRemapTable(KEYS, table);
    Run({
        {[] { KeyDown(KEY_W); }, {"31:kdown:70"}},
        {[] { KeyUp(KEY_W); }, {"31:kup:70"}},
    });
    unsigned index = 0;
    uint32_t osKey = 0;
    std::vector<uint32_t> keys;
    while (FrameEnumRemappedKeys(KEY_Q, &index, &osKey))
        keys.push_back(osKey);
    EXPECT_EQ(keys, (std::vector<uint32_t>{KEY_Q, KEY_W}));
    EXPECT_ASSERT(FrameSetKeyRemapTable(10, table), "count == arrsize(s_remapTable)");
}

// Key actions lie above the physical keys: a frame registers one and gets it when a physical key
// remapped to it is pressed, ahead of the focus.
TEST_F(FrameKeyTest, KeyActionsAboveThePhysicalKeysArriveThroughTheRemap)
{
    constexpr uint32_t ACTION_SCREENSHOT = 174, ACTION_LAST = FRAME_KEY_CODES - 1;
    uint32_t table[KEYS];
    FrameGetKeyRemapTable(KEYS, table);
    table[KEY_W] = ACTION_SCREENSHOT;
    table[KEY_F5] = ACTION_LAST;
    FrameSetKeyRemapTable(KEYS, table);
    FrameSetFocus(m_edit);
    FrameRegisterKey(m_other, ACTION_SCREENSHOT, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(m_other, ACTION_LAST, 0);
    Run({
        {[] { KeyDown(KEY_SHIFT); }, {"30:kdown:2"}},
        {[] { KeyDown(KEY_W); }, {"31:kdown:174"}},
        {[] { KeyUp(KEY_W); }, {"31:kup:174"}},
        {[] { KeyUp(KEY_SHIFT); }, {"30:kup:2"}},
        {[] { KeyDown(KEY_F5); }, {"31:kdown:511"}},
        {[] { KeyUp(KEY_F5); }, {"31:kup:511"}},
    });
    // Without the registration the physical key is the focus's again.
    FrameUnregisterKey(m_other, ACTION_SCREENSHOT, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
    Run({
        {[] { KeyDown(KEY_W); }, {"30:kdown:71"}},
        {[] { KeyUp(KEY_W); }, {"30:kup:71"}},
    });
    EXPECT_ASSERT(FrameRegisterKey(m_other, FRAME_KEY_CODES, 0), "key < FRAME_KEY_CODES");
}

TEST_F(FrameKeyTest, HidingTheFocusClearsItAndDestroyingATakerEndsItsPress)
{
    FrameSetFocus(m_edit);
    Step();
    Run({
        {[&] { FrameShow(m_edit, false); }, {}},
        {[] { KeyDown(KEY_Q); }, {}},
    });
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_EQ(FrameSetFocus(m_edit), 0); // a hidden frame cannot take it
    KeyUp(KEY_Q);
    Step();
    FrameShow(m_edit, true);
    FrameSetFocus(m_edit);
    KeyDown(KEY_Q);
    Step();
    FrameDestroy(m_edit);
    Run({{[] { KeyUp(KEY_Q); }, {}}});
}

TEST_F(FrameKeyTest, InputMethodMessagesReachTheFocus)
{
    FrameSetFocus(m_edit);
    Step();
    // A composition block: five words, the sixth (extra data follows), text and extra byte
    // counts; then the text and the extra data.
    uint8_t block[32 + 4 + 2];
    const uint32_t words[8] = {7, 2, 3, 4, 5, 1, 4, 2};
    memcpy(block, words, 32);
    memcpy(block + 32, u"hi", 4);
    block[36] = 0x5A;
    block[37] = 0;
    intest::IPostOs({OS_MSG_IME_STATE, 0, 0, 9, 3, nullptr});
    intest::IPostOs({OS_MSG_IME_COMPOSITION, 0, 0, 0, 0, MemDup(block, sizeof(block), 0, __FILE__, __LINE__)});
    EXPECT_EQ(Step(), (Trace{"30:imemode:9,3", "30:imecomp:7:hi:1:90"}));
}

} // namespace
