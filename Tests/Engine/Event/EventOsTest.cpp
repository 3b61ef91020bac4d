/*
 * Checks how raw OS messages become engine events, by comparing text traces. IInject puts messages
 * into the OS input queue, the next run of the live context translates and dispatches them, and
 * IInputTracer writes one line per event into the shared trace. Deliver does one such round and
 * returns the lines without the run's own tick and update. StartTracing must come first, as it
 * makes the context and registers the tracer; a test that needs several contexts calls EndContext
 * between them.
 */
#include "EventTestSupport.h"

#include "Base/Rtl/Mem.h"
#include "Tests/Support/TestSupport.h"

#include <cstdio>

using namespace evtest;

namespace
{

using Trace = std::vector<std::string>;

// Three fixed decimals let positions be compared as text: 40 / 50 becomes "0.800" whatever the
// last bits of the float are.
std::string IFloat(float value)
{
    char text[32];
    snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

// The index counts 4-byte words, as for IU32. Copying the bytes avoids reading them through a
// pointer of another type.
float IFloatAt(const void* data, unsigned index)
{
    float value;
    memcpy(&value, (const uint8_t*)data + 4 * index, 4);
    return value;
}

// Writes the id and then the words that matter for that kind of event, joined by colons. A kind
// not listed shows its single word if its data is exactly 4 bytes long, and otherwise the id
// alone.
void IInputTracer(const EventHandlerHdr* hdr, const void* data)
{
    std::string line = std::to_string(hdr->id);
    auto u = [&](unsigned i) { line += ":" + std::to_string(IU32(data, i)); };
    auto f = [&](unsigned i) { line += ":" + IFloat(IFloatAt(data, i)); };
    switch (hdr->id)
    {
        case EVENT_MOUSE_DELTA:
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_MOUSE_UP:
            u(0), u(1), f(2), f(3), u(4);
            break;
        case EVENT_MOUSE_WHEEL:
            f(0), f(2), f(3);
            break;
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
        case EVENT_CHAR:
            u(0), u(1), u(2);
            break;
        case EVENT_GAMEPAD_AXIS:
            u(0), u(1), f(2), f(3);
            break;
        case EVENT_GAMEPAD_BUTTON_DOWN:
        case EVENT_GAMEPAD_BUTTON_UP:
        case EVENT_CLIENT_SIZE:
            u(0), u(1);
            break;
        case EVENT_TOUCH_DOWN:
        case EVENT_TOUCH_MOVE:
        case EVENT_TOUCH_UP:
            u(0), f(1), f(2), u(4);
            break;
        case EVENT_IME_CANDIDATE_CHANGE:
            line += ":" + std::to_string(hdr->bytes);
            break;
        case EVENT_IME_COMPOSITION:
            line += ":" + std::to_string(hdr->bytes);
            u(8);
            break;
        default:
            if (hdr->bytes == 4)
                u(0);
            break;
    }
    ITrace(line);
}

OsMsg IMsg(uint32_t type, int32_t x = 0, int32_t y = 0, uint32_t code = 0, uint32_t flags = 0,
           void* data = nullptr)
{
    return {type, x, y, code, flags, data};
}

// The record gets a heap copy, since the message is read in a later run, when the caller's own may
// be gone.
void IInject(const OsMsg& msg)
{
    OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&msg, sizeof(msg), 0, __FILE__, __LINE__)});
}

struct OsCase
{
    const char* name;
    std::vector<OsMsg> input;
    Trace events;
};

class EventOsTest : public EventFixture
{
protected:
    // A live context tracing every input event; the next pass delivers what was injected.
    void StartTracing()
    {
        CreateLive();
        Schedule();
        IRunInContext([] {
            // The ids left out are not OS input: they come from the context's own running or from
            // posts and timers.
            for (unsigned id = 0; id < EVENTS; ++id)
                if (id != EVENT_TIMER && id != EVENT_TICK && id != EVENT_UPDATE &&
                    id != EVENT_POST && id != EVENT_START && id != EVENT_QUIT)
                    EventRegisterHandler(id, IInputTracer, 0);
        });
        ScheduleAfter(1);
        // Drops what the start and the registering run traced, so a test sees only its own input.
        s_trace.clear();
    }

    Trace Deliver(const std::vector<OsMsg>& input)
    {
        for (const OsMsg& msg : input)
            IInject(msg);
        s_trace.clear();
        // The step has to be exactly 1 ms: the filter below knows the run's tick and update by
        // their text, "1:1" and "2:1".
        ScheduleAfter(1);
        Trace events;
        for (const std::string& line : s_trace)
            if (line != "1:1" && line != "2:1")
                events.push_back(line);
        return events;
    }

    void EndContext()
    {
        EventQuit();
        ScheduleAfter(1);
        // Quitting is one-way; without this reset the next StartTracing would get no context.
        EventResetForTests();
    }
};

TEST_F(EventOsTest, MapsOsInputToEngineEvents)
{
    // Both blocks are a 32-byte head followed by as many bytes as its counts announce: 4 for the
    // candidates, 3 + 1 for the composition. The sizes must agree with the counts.
    static uint8_t candidates[32 + 4];
    memset(candidates, 0, sizeof(candidates));
    candidates[28] = 4; // string bytes
    static uint8_t composition[32 + 4];
    memset(composition, 0, sizeof(composition));
    composition[24] = 3; // text bytes
    composition[28] = 1; // clause bytes

    // Positions are fractions of the client size with y counted from the bottom: at 100 x 50, the
    // point (25, 9) gives 25 / 100 = 0.250 and (50 - 1 - 9) / 50 = 0.800. The last number of a
    // button event is the mask of held buttons, so buttons 0 and 2 together give 1 + 4 = 5.
    const OsCase cases[] = {
        {"double click, repeated down ignored, up",
         {IMsg(OS_MSG_SIZE, 100, 50), IMsg(OS_MSG_BUTTON_DOWN, 25, 9, 0, 1),
          IMsg(OS_MSG_BUTTON_DOWN, 25, 9, 0, 0), IMsg(OS_MSG_BUTTON_UP, 50, 24, 0)},
         {"39:100:50", "30:0:1:0.250:0.800:1", "33:0:0:0.500:0.500:0"}},
        {"capture lost releases every button with mask 0",
         {IMsg(OS_MSG_SIZE, 100, 50), IMsg(OS_MSG_BUTTON_DOWN, 10, 49, 0),
          IMsg(OS_MSG_BUTTON_DOWN, 10, 49, 2), IMsg(OS_MSG_CAPTURE_LOST)},
         {"39:100:50", "30:0:0:0.100:0.000:1", "30:2:0:0.100:0.000:5", "33:0:0:0.100:0.000:0",
          "33:2:0:0.100:0.000:0"}},
        {"deactivation releases held keys, lowest first",
         {IMsg(OS_MSG_KEY_DOWN, 0, 0, 65), IMsg(OS_MSG_KEY_DOWN, 0, 0, OS_KEY_SHIFT),
          IMsg(OS_MSG_ACTIVATE, 0, 0, 1), IMsg(OS_MSG_ACTIVATE, 0, 0, 0)},
         {"26:65:0:0", "26:2:0:4", "27:2:0:0", "27:65:0:0"}},
        {"a key up without its down is dropped, but Print Screen gets one",
         {IMsg(OS_MSG_KEY_UP, 0, 0, 65), IMsg(OS_MSG_KEY_UP, 0, 0, OS_KEY_PRINT_SCREEN),
          IMsg(OS_MSG_KEY_DOWN, 0, 0, 65, OS_MSG_FLAG_REPEAT)},
         {"26:16:0:0", "27:16:0:0", "26:65:1:0"}},
        {"a move to the same normalised point posts nothing",
         {IMsg(OS_MSG_SIZE, 100, 50), IMsg(OS_MSG_MOUSE_MOVE, 10, 10),
          IMsg(OS_MSG_MOUSE_MOVE, 10, 10), IMsg(OS_MSG_MOUSE_MOVE, 20, 10)},
         {"39:100:50", "32:5:0:0.100:0.780:0", "32:5:0:0.200:0.780:0"}},
        {"wheel, relative motion and characters",
         {IMsg(OS_MSG_SIZE, 200, 100), IMsg(OS_MSG_WHEEL, 100, 49, (uint32_t)-120),
          IMsg(OS_MSG_MOUSE_DELTA, 20, 10), IMsg(OS_MSG_CHAR, 0, 0, 'x', OS_MSG_FLAG_REPEAT)},
         {"39:200:100", "34:-120.000:0.500:0.500", "29:5:0:0.100:-0.100:0", "3:120:1:0"}},
        {"touches start once and end once",
         {IMsg(OS_MSG_SIZE, 100, 50), IMsg(OS_MSG_TOUCH_DOWN, 50, 24, 1),
          IMsg(OS_MSG_TOUCH_DOWN, 50, 24, 1), IMsg(OS_MSG_TOUCH_MOVE, 0, 49, 1),
          IMsg(OS_MSG_TOUCH_UP, 0, 49, 1), IMsg(OS_MSG_TOUCH_UP, 0, 49, 1)},
         {"39:100:50", "43:1:0.500:0.500:2", "44:1:0.000:0.000:2", "45:1:0.000:0.000:0"}},
        {"input-method blocks carry their text",
         {IMsg(OS_MSG_IME_CANDIDATES_CHANGED, 0, 0, 0, 0,
               MemDup(candidates, sizeof(candidates), 0, __FILE__, __LINE__)),
          IMsg(OS_MSG_IME_COMPOSITION, 0, 0, 0, 0,
               MemDup(composition, sizeof(composition), 0, __FILE__, __LINE__)),
          IMsg(OS_MSG_DEVICE_CHANGE, 0, 0, 1), IMsg(OS_MSG_ACTIVATE_APP, 0, 0, 1)},
         {"16:36", "24:40:4", "0:1"}},
    };
    for (const OsCase& c : cases)
    {
        StartTracing();
        EXPECT_EQ(Deliver(c.input), c.events) << c.name;
        EndContext();
    }
}

TEST_F(EventOsTest, ARecordAfterAPayloadCarriesNoneOfIt)
{
    // The focus record's translation writes only its kind: the payload of the composition
    // before it must not come back with it (freed twice).
    StartTracing();
    uint8_t composition[32 + 4] = {};
    composition[24] = 3; // text bytes
    composition[28] = 1; // clause bytes
    IInject(IMsg(OS_MSG_IME_COMPOSITION, 0, 0, 0, 0,
                 MemDup(composition, sizeof(composition), 0, __FILE__, __LINE__)));
    // Queued right behind the composition, so both are translated in the same run; the empty
    // Deliver below only starts that run.
    OsInputPostWindowMessage(0, OS_WM_SETFOCUS, 0, 0);
    EXPECT_EQ(Deliver({}), (Trace{"24:40:4", "38"}));
}

TEST_F(EventOsTest, QueriesFollowTheDispatchedEvents)
{
    StartTracing();
    Deliver({IMsg(OS_MSG_SIZE, 640, 480), IMsg(OS_MSG_DPI_CHANGED, 96, 120),
             IMsg(OS_MSG_KEY_DOWN, 0, 0, 70), IMsg(OS_MSG_BUTTON_DOWN, 1, 1, 2)});
    EXPECT_TRUE(EventIsKeyDown(70));
    EXPECT_FALSE(EventIsKeyDown(71));
    EXPECT_TRUE(EventIsMouseButtonDown(2));
    EXPECT_FALSE(EventIsMouseButtonDown(0));
    EXPECT_EQ(EventGetClientSize().x, 640u);
    EXPECT_EQ(EventGetClientSize().y, 480u);
    EXPECT_EQ(EventGetDpi().y, 120u);
    // The message's code and flags come back as two separate values, 5 and 9.
    Deliver({IMsg(OS_MSG_KEY_UP, 0, 0, 70), IMsg(OS_MSG_IME_STATE, 1, 0, 5, 9)});
    EXPECT_FALSE(EventIsKeyDown(70));
    EXPECT_EQ(EventGetImeValue(), 5u);
    EXPECT_EQ(EventGetImeState(), 9u);
    // Valid keys and buttons end one below the count; asking for the count itself asserts.
    EXPECT_ASSERT(EventIsKeyDown(KEYS), "key < KEYS");
    EXPECT_ASSERT(EventIsMouseButtonDown(BUTTONS), "button < BUTTONS");
}

// A source with one pad in slot 0, which holds a button and a fully pulled trigger for as long as
// it is plugged in. Returning false means that no pad is there.
class IPad : public OsGamepadSource
{
public:
    bool Read(unsigned index, OsGamepadRaw* raw) override
    {
        if (index != 0 || !m_plugged)
            return false;
        *raw = {};
        raw->buttons = OS_PAD_RAW_A;
        raw->leftTrigger = 255;
        return true;
    }
    bool m_plugged = true;
};

TEST_F(EventOsTest, UnpluggedGamepadReleasesEverythingThenDisconnects)
{
    IPad pad;
    OsGamepadSetSource(&pad);
    // The pad is already read during these runs, and its first events go when the trace is
    // cleared. A pad that does not change posts nothing more, so the next delivery is empty.
    StartTracing();
    // The trigger reads as a button bit as well as an axis.
    EXPECT_EQ(Deliver({}), Trace{});
    pad.m_plugged = false;
    // The axis returns to 0 and both buttons go up before the disconnect (12), so no handler is
    // left with a held button. Plugging in again reports the connection (11) first, then the
    // trigger at 255 / 255 = 1.000.
    EXPECT_EQ(Deliver({}), (Trace{"13:0:2:0.000:0.000", "15:0:2", "15:0:512", "12:0"}));
    pad.m_plugged = true;
    EXPECT_EQ(Deliver({}), (Trace{"11:0", "13:0:2:1.000:0.000", "14:0:2", "14:0:512"}));
    // The pad is a local variable, so the source must be replaced before it goes out of scope.
    OsGamepadSetSource(&m_noPads);
}

} // namespace
