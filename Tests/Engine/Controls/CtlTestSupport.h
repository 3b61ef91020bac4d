// Harness of the control tests: the real frame system in a live event context on the test clock,
// drawing on the recording back end at 1024 x 768 (one unit a pixel); input posted as the OS
// layer hands it over; a font whose every printable ASCII character advances the same distance;
// coded strings decoded from a string file of the tests' own; a recording skin (a class stacked
// on a control that logs the elements, texts and metric queries the control sends to its own top
// class and may answer them) and a parent that logs its children's notifications; an on-screen
// keyboard hook that logs what it is asked.
//
// Decoding: coded strings made with Coded() name string 1, "%str1%", with the text as its
// literal parameter; the fixture has it cached in both the test thread's and the live
// context's text contexts, so its decodes complete as they are asked. CodedLate() names string 17,
// the same text in a second file that each test starts without: its decodes wait until the test
// writes the file (ReleaseLateStrings) and the text cache of the live context, pumped every
// interface frame, finds it (Decode).
#pragma once

#include "Tests/Engine/Frame/FrameDeviceSupport.h"
#include "Tests/Engine/Frame/FrameInputSupport.h"
#include "Tests/Engine/Frame/FrameTestSupport.h"
#include "Tests/Engine/Gr/Fnt/FntTestEncoder.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Os.h"
#include "Base/Os/OsInput.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestSupport.h"

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ctltest
{

using Log = std::vector<std::string>;

// The test font: a cell of CTL_TEST_LINE pixels, every character 0x21-0x7E a full block
// CTL_TEST_GLYPH pixels wide. The font's derived spacing ((cell + 23) / 24 = 1) and space width
// ((cell + 3) / 4 = 6) make every character, the blank too, advance CTL_TEST_ADVANCE units.
constexpr unsigned CTL_TEST_LINE = 24;
constexpr unsigned CTL_TEST_GLYPH = 5;
constexpr float CTL_TEST_ADVANCE = 6;
constexpr unsigned CTL_TEST_STRING_LITERAL = 1;
constexpr unsigned CTL_TEST_STRING_LATE = 17;
constexpr unsigned CTL_TEST_STRINGS_PER_FILE = 16;

// ---- Process-wide files -----------------------------------------------------------------------

struct ICtlFiles
{
    TempDir dir;
    std::u16string font;
    std::u16string strings;
    std::u16string late;

    ICtlFiles()
    {
        std::vector<uint8_t> glyphs;
        for (char16_t ch = 0x20; ch < 0x7F; ++ch)
        {
            const std::vector<uint8_t> glyph =
                BlockGlyph(CTL_TEST_GLYPH, CTL_TEST_LINE, 0, CTL_TEST_LINE);
            glyphs.insert(glyphs.end(), glyph.begin(), glyph.end());
        }
        WriteFileBytes(dir.File("ctlfont.dat"), glyphs);
        font = ProgramPathOf(dir.File("ctlfont.dat"));
        WriteFileBytes(dir.File("ctlstrings.str"),
                       strfile::File({strfile::EmptyRecord(), strfile::RawRecord(u"%str1%")}));
        strings = ProgramPathOf(dir.File("ctlstrings.str"));
        late = ProgramPathOf(dir.File("ctllate.str"));
    }
};

inline ICtlFiles& IFiles()
{
    static ICtlFiles s_files;
    return s_files;
}

// Names the string file to the current text context.
inline void IUseStrings()
{
    const char16_t* names[] = {IFiles().strings.c_str(), IFiles().late.c_str()};
    TextSetDownloadFunc(nullptr, CTL_TEST_STRINGS_PER_FILE);
    TextSetLanguageFiles(0, 2, names);
}

// Runs the text cache until no decode waits (5 s at most).
inline bool IPumpText(unsigned stepMs = 16)
{
    return WaitUntil(
        [&]
        {
            TextUpdate(stepMs);
            return TextGetDecodeCounts(nullptr, nullptr) == 0;
        });
}

// The coded string of a text (a copy: the text system's buffers are recycled).
inline std::vector<uint16_t> Coded(const std::u16string& text,
                                   unsigned id = CTL_TEST_STRING_LITERAL)
{
    const uint16_t* coded = TextEncodeStringArgs(id, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0);
    std::vector<uint16_t> words;
    do
        words.push_back(*coded);
    while (*coded++ != TERM_FINAL);
    TextRecycleBuffers();
    return words;
}

inline std::vector<uint16_t> CodedLate(const std::u16string& text)
{
    return Coded(text, CTL_TEST_STRING_LATE);
}

// Decodes string 1 once in the current text context and runs its cache until the string is
// in (the file is read by the I/O threads): later decodes of it complete as they are asked.
inline void IWarmText()
{
    struct Done
    {
        bool done = false;
    } result;
    const std::vector<uint16_t> coded = Coded(u"warm");
    TextDecode(
        coded.data(), [](void* param, const char16_t*) { ((Done*)param)->done = true; }, &result);
    WaitUntil(
        [&]
        {
            if (!result.done)
                TextUpdate(16);
            return result.done;
        });
}

// The test thread's text context knows the file and keeps string 1 cached.
inline void IWarmTestThreadText()
{
    static bool s_named = false;
    if (!s_named)
    {
        IUseStrings();
        s_named = true;
    }
    IWarmText();
}

// ---- Logs -------------------------------------------------------------------------------------

// Skin requests and parent notifications in the order they happened.
inline Log s_log;
// Answers a message reaching a skin before it logs it: true to return *result.
inline std::function<bool(const FrameMsgHdr&, uintptr_t, uintptr_t, uintptr_t*)> s_answer;
// Control messages that carry a text record (FrameTextMsg) and are logged as texts.
inline std::set<uint32_t> s_textMsgs;
// Control messages the skins log by number (metric queries).
inline std::set<uint32_t> s_queryMsgs;
// Runs when the logging parent gets a notification (after it logged it).
inline std::function<void(const FrameNotifyMsg&)> s_onNotify;

inline std::string INum(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v == 0 ? 0.0f : v);
    return text;
}

inline std::string IRectText(const Rect& r)
{
    return INum(r.x0) + "," + INum(r.y0) + "," + INum(r.x1) + "," + INum(r.y1);
}

inline std::string INarrow(const char16_t* text, unsigned count)
{
    std::string out;
    for (unsigned i = 0; i < count && text[i]; ++i)
        out += text[i] < 128 ? (char)text[i] : '#';
    return out;
}

inline std::string ICode(unsigned frameId)
{
    return FrameIsValid(frameId) ? std::to_string((int32_t)FrameGetChildCode(frameId)) : "?";
}

// Stacked on a control: "<code>:e<element>@<layer>:<rect>" for element requests,
// "<code>:t<msg>:<text>:f<format>:<rect>" for text records, "<code>:q<msg>" for metric queries.
inline uintptr_t ICtlSkinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE || hdr.msgId == FRAME_MSG_CLASS_INIT ||
        hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN || hdr.msgId == FRAME_MSG_CREATE ||
        hdr.msgId == FRAME_MSG_DESTROY)
        return 0;
    const std::string code = ICode(hdr.frameId);
    if (hdr.msgId == FRAME_MSG_ELEMENT)
    {
        const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
        s_log.push_back(code + ":e" + std::to_string(e.element) + "@" + std::to_string(e.layer) +
                        ":" + IRectText(e.rect));
    }
    else if (s_textMsgs.count(hdr.msgId))
    {
        const FrameTextMsg& t = *(const FrameTextMsg*)wparam;
        const unsigned count = t.value == 0xFFFFFFFF ? 0xFFFFFFFF : t.value;
        s_log.push_back(code + ":t" + std::to_string(hdr.msgId) + ":" + INarrow(t.text, count) +
                        ":f" + std::to_string(t.values[0]) + ":" + IRectText(t.rect));
    }
    else if (s_queryMsgs.count(hdr.msgId))
        s_log.push_back(code + ":q" + std::to_string(hdr.msgId));
    uintptr_t result = 0;
    if (s_answer && s_answer(hdr, wparam, lparam, &result))
        return result;
    return FrameDefProc(hdr, wparam, lparam);
}

// The parent of the controls under test: "n<id>:<child code>:<wparam>" per notification from
// FRAME_NOTIFY_EX up.
inline uintptr_t ICtlParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE || hdr.msgId == FRAME_MSG_CLASS_INIT ||
        hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
        return 0;
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId >= FRAME_NOTIFY_EX)
        {
            s_log.push_back("n" + std::to_string(n.notifyId) + ":" +
                            std::to_string((int32_t)n.childCode) + ":" +
                            std::to_string((intptr_t)n.wparam));
            if (s_onNotify)
                s_onNotify(n);
        }
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Decodes the live context's text context still waits for, as of its last interface frame.
inline unsigned s_liveDecodes = 0;

// The decodes of the live context finish as its interface frames run.
inline uintptr_t ICtlTextPumpProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PREPARE)
    {
        TextUpdate((unsigned)(*(const float*)wparam * 1000));
        s_liveDecodes = TextGetDecodeCounts(nullptr, nullptr);
    }
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE || hdr.msgId == FRAME_MSG_CLASS_INIT ||
        hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
        return 0;
    return FrameDefProc(hdr, wparam, lparam);
}

constexpr uint32_t CTL_TEST_PUMP_CODE = 0x7EEE0000;

inline void ICtlStart(const EventHandlerHdr* hdr, const void* data)
{
    frtest::IStartFramesOnDevice(hdr, data);
    IUseStrings();
    IWarmText();
    const unsigned pump = FrameCreate(0, 0, CTL_TEST_PUMP_CODE, ICtlTextPumpProc, 0, nullptr);
    FrameSetMouseFlags(pump, 0, FRAME_MOUSE_ALL);
    FrameRegisterMsg(pump, FRAME_MSG_PREPARE);
}

// An on-screen keyboard provider that shows a keyboard whenever it is asked.
struct CtlKeyboardHook final : OsInputHook
{
    Log calls;
    bool accept = true;
    void Poll(Callback, void*) override {}
    bool IsAvailable() override { return true; }
    bool OskShow(const float rect[4]) override
    {
        calls.push_back("show:" + IRectText({rect[0], rect[1], rect[2], rect[3]}));
        return accept;
    }
    void OskHide() override { calls.push_back("hide"); }
};

class CtlFixture : public frtest::FrameDeviceFixture
{
protected:
    void SetUp() override
    {
        FrameDeviceFixture::SetUp();
        s_log.clear();
        s_answer = nullptr;
        s_textMsgs.clear();
        s_queryMsgs.clear();
        s_onNotify = nullptr;
        intest::s_trace.clear();
        std::remove(IFiles().dir.File("ctllate.str").c_str());
        intest::s_hook = nullptr;
        OsClipboardResetForTests();
        IWarmTestThreadText();
        FrameFontResetForTests();
        evtest::s_context = EventCreateContext(ICtlStart, 0, nullptr, nullptr);
        Schedule();
        frtest::IPostClientSize(1024, 768);
        ScheduleAfter(16);
        const char16_t* names[] = {IFiles().font.c_str()};
        const FrameFontExtents extents = {(int32_t)CTL_TEST_GLYPH + 1, (int32_t)CTL_TEST_LINE};
        const FrameFontRange range = {0x20, 0x7E};
        FrameFontRegister(0, 0, 0, 0, &extents, 1, names, &range, 0);
        m_parent = FrameCreate(0, 0, 1000, ICtlParentProc, 0, nullptr);
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        FrameSetMouseFlags(m_parent, 0, FRAME_MOUSE_ALL);
        Step();
    }

    void TearDown() override
    {
        s_answer = nullptr;
        s_onNotify = nullptr;
        if (m_hookAdded)
            OsInputRemoveHook(&m_keyboard);
        EndContext();
        FrameFontResetForTests();
        OsClipboardResetForTests();
        FrameDeviceFixture::TearDown();
        ExeIoShutdown();
    }

    // A control under the logging parent at a rect of its client.
    unsigned Make(FrameProc proc, uint32_t styles, const Rect& rect, uintptr_t createParam = 0,
                  uint32_t code = 1)
    {
        const unsigned id = FrameCreate(m_parent, styles, code, proc, createParam, nullptr);
        if (id && FrameIsValid(id))
            FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return id;
    }

    // Stacks the recording skin on a frame.
    static void Skin(unsigned frameId) { FrameAddClass(frameId, ICtlSkinProc, 0); }

    // One interface frame of `ms` (input posted before it is handled in it).
    void Step(uint32_t ms = 16) { ScheduleAfter(ms); }
    void Steps(unsigned count, uint32_t ms = 16)
    {
        for (unsigned i = 0; i < count; ++i)
            Step(ms);
    }

    // The log since the last take, only lines whose text after the child code starts with one
    // of the prefixes (all lines without prefixes); the rest is dropped.
    static Log Take(std::initializer_list<const char*> prefixes = {})
    {
        Log out;
        for (const std::string& line : s_log)
        {
            bool keep = prefixes.size() == 0;
            const size_t colon = line.find(':');
            const std::string body = line[0] == 'n' ? line : line.substr(colon + 1);
            for (const char* p : prefixes)
                keep = keep || body.rfind(p, 0) == 0;
            if (keep)
                out.push_back(line);
        }
        s_log.clear();
        return out;
    }

    // Input as the OS reports it, in frame units of the 1024 x 768 client (y up).
    static void Move(float x, float y)
    {
        intest::IPostOs({OS_MSG_MOUSE_MOVE, Px(x), Py(y), 0, 0, nullptr});
    }
    static void Down(float x, float y, bool doubleClick = false, uint32_t osButton = 0)
    {
        intest::IPostOs(
            {OS_MSG_BUTTON_DOWN, Px(x), Py(y), osButton, doubleClick ? 1u : 0u, nullptr});
    }
    static void Up(float x, float y, uint32_t osButton = 0)
    {
        intest::IPostOs({OS_MSG_BUTTON_UP, Px(x), Py(y), osButton, 0, nullptr});
    }
    static void Wheel(float x, float y, int32_t delta)
    {
        intest::IPostOs({OS_MSG_WHEEL, Px(x), Py(y), (uint32_t)delta, 0, nullptr});
    }
    static void KeyDown(uint32_t key) { intest::IPostOs({OS_MSG_KEY_DOWN, 0, 0, key, 0, nullptr}); }
    static void KeyUp(uint32_t key) { intest::IPostOs({OS_MSG_KEY_UP, 0, 0, key, 0, nullptr}); }
    static void Char(char16_t ch) { intest::IPostOs({OS_MSG_CHAR, 0, 0, ch, 0, nullptr}); }

    // A key pressed and released with modifiers held, one interface frame.
    void Key(uint32_t key, std::initializer_list<uint32_t> modifiers = {})
    {
        for (uint32_t m : modifiers)
            KeyDown(m);
        KeyDown(key);
        KeyUp(key);
        for (uint32_t m : modifiers)
            KeyUp(m);
        Step();
    }
    // Types the characters, one interface frame.
    void Type(const std::u16string& text)
    {
        for (char16_t ch : text)
            Char(ch);
        Step();
    }
    // A left click at a point: press and release in two frames.
    void Click(float x, float y, bool doubleClick = false)
    {
        Down(x, y, doubleClick);
        Step();
        Up(x, y);
        Step();
    }

    // The live context's decodes run to their end (a few interface frames), and one more frame
    // lays out and paints what they brought.
    void Decode()
    {
        Step();
        for (int i = 0; i < 300 && s_liveDecodes; ++i)
            Step();
        EXPECT_EQ(s_liveDecodes, 0u) << "decodes still waiting";
        Step();
    }

    // The second string file appears: waiting decodes of the live context can complete.
    static void ReleaseLateStrings()
    {
        WriteFileBytes(IFiles().dir.File("ctllate.str"),
                       strfile::File({strfile::EmptyRecord(), strfile::RawRecord(u"%str1%")}));
    }

    CtlKeyboardHook* Keyboard()
    {
        if (!m_hookAdded)
            OsInputAddHook(&m_keyboard, 100);
        m_hookAdded = true;
        return &m_keyboard;
    }

    static int32_t Px(float x) { return (int32_t)x; }
    static int32_t Py(float y) { return 767 - (int32_t)y; }

    unsigned m_parent = 0;
    CtlKeyboardHook m_keyboard;
    bool m_hookAdded = false;
};

} // namespace ctltest
