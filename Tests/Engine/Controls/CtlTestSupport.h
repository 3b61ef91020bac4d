// Harness of the control tests: the real frame system drawing on the recording back end under a
// live event context on the test clock, input fed in as the OS layer hands it over, a font whose
// every character advances the same width, coded strings that decode to given texts, parents
// that trace the notifications of their children, and a recording skin: a class stacked above a
// control that writes the element, text, metric and paint requests the control sends itself and
// may answer them.
#pragma once

#include "Tests/Engine/Frame/FrameDrawSupport.h"
#include "Tests/Engine/Frame/FrameTestSupport.h"
#include "Tests/Engine/Gr/Fnt/FntTestEncoder.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Os.h"
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestSupport.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ctltest
{

using Trace = std::vector<std::string>;

// The fixed font: every character advances CHAR_W units on a LINE_H-unit line (characters
// without a glyph take the space's width, which equals the glyphs' advance).
constexpr float CHAR_W = 6;
constexpr float LINE_H = 24;
// Text style 1 uses the built-in font at BIG_LINE_H units and is named "Big".
constexpr int32_t BIG_STYLE = 1;
constexpr float BIG_LINE_H = 30;

inline Trace s_trace;
// Answers a message the skin sees before it is recorded; true to answer with *result.
inline std::function<bool(const FrameMsgHdr&, uintptr_t, uintptr_t, uintptr_t*)> s_skinHook;
// Answers a message the parent sees; true to answer with *result.
inline std::function<bool(const FrameMsgHdr&, uintptr_t, uintptr_t, uintptr_t*)> s_parentHook;

inline std::string ICode(unsigned frameId)
{
    return FrameIsValid(frameId) ? std::to_string((int32_t)FrameGetChildCode(frameId)) : "?";
}

inline std::string INum(float v)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", v);
    return text;
}

// A measure as "w x h".
inline std::string ISize(const Vec2& size)
{
    return INum(size.x) + "x" + INum(size.y);
}

inline std::string IRect(const Rect& r)
{
    return "(" + INum(r.x0) + "," + INum(r.y0) + "," + INum(r.x1) + "," + INum(r.y1) + ")";
}

inline std::string INarrow(const char16_t* text, unsigned count)
{
    std::string out;
    for (unsigned i = 0; i < count && text[i]; ++i)
        out += text[i] < 128 ? (char)text[i] : '#';
    return out;
}

inline std::string INarrow(const std::u16string& text)
{
    return INarrow(text.c_str(), (unsigned)text.size());
}

// The skin: "<code>:e<element>:<layer>:<rect>" for element requests (element 0, the background,
// is left out), "<code>:m<msg>" for a control message sent to the control (with ":<text>" for a
// text record's text), "<code>:paint:<mask>" for content requests.
inline uintptr_t ISkinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    uintptr_t result = 0;
    if (s_skinHook && s_skinHook(hdr, wparam, lparam, &result))
        return result;
    const std::string code = ICode(hdr.frameId);
    if (hdr.msgId == FRAME_MSG_ELEMENT)
    {
        const FrameElementMsg* e = (const FrameElementMsg*)wparam;
        if (e->element)
            s_trace.push_back(code + ":e" + std::to_string(e->element) + ":" +
                              std::to_string(e->layer) + ":" + IRect(e->rect));
    }
    else if (hdr.msgId == FRAME_MSG_PAINT)
        s_trace.push_back(code +
                          ":paint:" + std::to_string(((const FrameMsgContent*)wparam)->layers));
    return FrameDefProc(hdr, wparam, lparam);
}

// Records the control messages given in `texts` as text records, the others plainly.
inline std::vector<uint32_t> s_textMsgs;
inline std::vector<uint32_t> s_recordedMsgs;

inline uintptr_t IMsgSkinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId >= FRAME_MSG_EX &&
        std::find(s_recordedMsgs.begin(), s_recordedMsgs.end(), hdr.msgId) != s_recordedMsgs.end())
    {
        std::string line = ICode(hdr.frameId) + ":m" + std::to_string(hdr.msgId);
        if (std::find(s_textMsgs.begin(), s_textMsgs.end(), hdr.msgId) != s_textMsgs.end())
        {
            const FrameTextMsg* t = (const FrameTextMsg*)wparam;
            line += ":" + INarrow(t->text, t->value) + ":" + IRect(t->rect) + ":f" +
                    std::to_string(t->values[0]) + ":x" + std::to_string(t->values[1]) +
                    (t->values[2] ? ":hidden" : "");
        }
        s_trace.push_back(line);
    }
    return ISkinProc(hdr, wparam, lparam);
}

// A parent that traces its children's notifications: "<child code>:n<id>:<wparam>".
inline uintptr_t IParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    uintptr_t result = 0;
    if (s_parentHook && s_parentHook(hdr, wparam, lparam, &result))
        return result;
    if (hdr.msgId == FRAME_MSG_NOTIFY &&
        ((const FrameNotifyMsg*)wparam)->notifyId >= FRAME_NOTIFY_EX)
    {
        const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
        s_trace.push_back(std::to_string((int32_t)n->childCode) + ":n" +
                          std::to_string(n->notifyId) + ":" + std::to_string((intptr_t)n->wparam));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Pumps the text cache of the calling thread's context until no decode waits (5 s at most).
inline bool IPumpDecodes()
{
    return WaitUntil(
        []
        {
            TextUpdate(16);
            return TextGetDecodeCounts(nullptr, nullptr) == 0;
        });
}

// The screen is 1280 x 960 pixels, one frame unit each; points are in frame units, y up.
class CtlFixture : public frtest::FrameDeviceFixture
{
protected:
    void SetUp() override
    {
        FrameDeviceFixture::SetUp();
        s_trace.clear();
        s_skinHook = nullptr;
        s_parentHook = nullptr;
        s_textMsgs.clear();
        s_recordedMsgs.clear();
        StartLive();
        frtest::IPostClientSize(1280, 960);
        ScheduleAfter(16);
        // The test's own calls run in a property context of their own (text decodes, fonts).
        m_prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_prop);
        m_log = LogQueueCreate(0);
        m_recorder->TakeDump();
        SetUpFont();
        SetUpStrings();
        CtlStartup();
    }

    void TearDown() override
    {
        s_skinHook = nullptr;
        s_parentHook = nullptr;
        // Frames go first, in the test's context, so that their pending decodes are cancelled.
        PropContextSet(m_prop);
        FrameShutdown();
        CtlShutdown();
        FrameFontResetForTests();
        LogQueueDestroy(m_log);
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
        EndContext();
        ExeIoShutdown();
        FrameDeviceFixture::TearDown();
    }

    // Face 0: block glyphs 5 pixels wide over the 24-pixel cell for '!' to '~' (spacing 1, the
    // space 6): every character advances 6. Face 1: the built-in font at 30.
    void SetUpFont()
    {
        FrameFontResetForTests();
        std::vector<uint8_t> glyphs;
        for (char16_t ch = 0x21; ch < 0x7F; ++ch)
        {
            const std::vector<uint8_t> glyph = BlockGlyph(5, 24, 0, 24);
            glyphs.insert(glyphs.end(), glyph.begin(), glyph.end());
        }
        WriteFileBytes(m_dir.File("fixed.fnt"), glyphs);
        m_fontFile = FromUtf8(m_dir.File("fixed.fnt"));
        const FrameFontExtents fixed = {5, 24};
        const char16_t* names[] = {m_fontFile.c_str()};
        const FrameFontRange ranges[] = {{0x21, 0x7E}};
        FrameFontRegister(0, 0, 0, 0, &fixed, 1, names, ranges, 0);
        const FrameFontExtents big = {0, 30};
        FrameFontRegister(0, 0, 1, 0, &big, 0, nullptr, nullptr, 0);
        const uint32_t white = 0xFFFFFFFF;
        FrameTextStyleRegister(0, 0, 0, &white, u"Body");
        FrameTextStyleRegister(BIG_STYLE, 1, 0, &white, u"Big");
        FrameFontFlushCache();
    }

    // String 0 shows its literal parameter. Strings 4, 8 and 12 ("later %str1%") live in files
    // 1 to 3, which do not exist until Arrive writes them: their decodes wait until then.
    void SetUpStrings()
    {
        TextSetDownloadFunc(nullptr, 4);
        std::vector<std::u16string> names;
        for (unsigned i = 0; i < 4; ++i)
            names.push_back(ProgramPathOf(IStringFile(i)));
        WriteFileBytes(
            IStringFile(0),
            strfile::File({strfile::RawRecord(u"%str1%"), strfile::RawRecord(u"OK"),
                           strfile::RawRecord(u"Cancel"), strfile::RawRecord(u"_Apply")}));
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : names)
            pointers.push_back(name.c_str());
        TextSetLanguageFiles(0, (unsigned)pointers.size(), pointers.data());
        // The first file is read now, so that decodes of its strings complete at once.
        TextDecode(
            TextEncodeString(1), [](void*, const char16_t*) {}, nullptr);
        EXPECT_TRUE(IPumpDecodes());
    }

    std::string IStringFile(unsigned i) const
    {
        return m_dir.File("strings" + std::to_string(i) + ".str");
    }

    // Writes string file 1, 2 or 3 and pumps the decodes to their end (every decode waiting must
    // be for a file that exists by then).
    bool Arrive(unsigned file = 1)
    {
        WriteFileBytes(IStringFile(file),
                       strfile::File({strfile::RawRecord(u"later %str1%"), strfile::EmptyRecord(),
                                      strfile::EmptyRecord(), strfile::EmptyRecord()}));
        return IPumpDecodes();
    }

    // A coded string that decodes at once to the text (kept by the fixture).
    const uint16_t* Coded(const std::u16string& text)
    {
        return Keep(TextEncodeStringArgs(0, 7, text.c_str(), 0));
    }
    // A coded string of file 1, 2 or 3: it decodes to "later <text>" once the file is read.
    const uint16_t* CodedLater(const std::u16string& text, unsigned file = 1)
    {
        return Keep(TextEncodeStringArgs(4 * file, 7, text.c_str(), 0));
    }
    static std::vector<strfile::Bytes> ILaterFile()
    {
        return {strfile::RawRecord(u"later %str1%"), strfile::EmptyRecord(), strfile::EmptyRecord(),
                strfile::EmptyRecord()};
    }
    const uint16_t* CodedId(unsigned id) { return Keep(TextEncodeString(id)); }

    const uint16_t* Keep(const uint16_t* coded)
    {
        std::vector<uint16_t> words;
        do
            words.push_back(*coded);
        while (*coded++);
        m_coded.push_back(words);
        return m_coded.back().data();
    }

    // One interface frame: the OS input posted since the last one, tick, layout and drawing;
    // the trace of what happened.
    Trace Step(uint32_t ms = 16)
    {
        ScheduleAfter(ms);
        PropContextSet(m_prop);
        return Take();
    }

    static Trace Take()
    {
        Trace out = s_trace;
        s_trace.clear();
        return out;
    }

    // Lines of the trace that start with the prefix.
    static Trace Only(const Trace& trace, const std::string& prefix)
    {
        Trace out;
        for (const std::string& line : trace)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    // A parent frame covering most of the screen that traces notifications.
    unsigned Parent(uint32_t code = 100, Rect rect = {0, 0, 1000, 900})
    {
        const unsigned id = FrameCreate(0, 0, code, IParentProc, 0, nullptr);
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return id;
    }

    static void Place(unsigned frameId, Rect rect)
    {
        FrameSetRect(frameId, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
    }

    // Stacks the recording skin; the messages named are recorded (text records among them).
    static void Skin(unsigned frameId, std::vector<uint32_t> recorded = {},
                     std::vector<uint32_t> texts = {})
    {
        s_recordedMsgs.insert(s_recordedMsgs.end(), recorded.begin(), recorded.end());
        s_textMsgs.insert(s_textMsgs.end(), texts.begin(), texts.end());
        FrameAddClass(frameId, IMsgSkinProc, 0);
    }

    // Input as the OS layer hands it over, for the next Step.
    static int32_t Px(float x) { return (int32_t)x; }
    static int32_t Py(float y) { return 959 - (int32_t)y; }
    static void PostOs(const OsMsg& msg)
    {
        OsInputPostMsg(
            {0, OS_WM_IME_OSMSG, 0, 0, MemDup(&msg, sizeof(msg), 0, __FILE__, __LINE__)});
    }
    static void Move(float x, float y) { PostOs({OS_MSG_MOUSE_MOVE, Px(x), Py(y), 0, 0, nullptr}); }
    static void Down(float x, float y)
    {
        PostOs({OS_MSG_BUTTON_DOWN, Px(x), Py(y), 0, 0, nullptr});
    }
    static void Up(float x, float y) { PostOs({OS_MSG_BUTTON_UP, Px(x), Py(y), 0, 0, nullptr}); }
    static void KeyDown(uint32_t key) { PostOs({OS_MSG_KEY_DOWN, 0, 0, key, 0, nullptr}); }
    static void KeyUp(uint32_t key) { PostOs({OS_MSG_KEY_UP, 0, 0, key, 0, nullptr}); }

    // Presses and releases the left button at a point, one interface frame each.
    Trace Click(float x, float y)
    {
        Down(x, y);
        Trace all = Step();
        Up(x, y);
        for (const std::string& line : Step())
            all.push_back(line);
        return all;
    }
    Trace Key(uint32_t key)
    {
        KeyDown(key);
        Trace all = Step();
        KeyUp(key);
        for (const std::string& line : Step())
            all.push_back(line);
        return all;
    }

    // The language changed: every text is decoded again; the decodes carry key 1 or 0.
    static void Redecode(bool keyOne) { FrameSetScaleOption(0, keyOne ? 0x3 : 0x1); }

    // Whether the log received a line containing the text since the last call.
    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }

    // Every log line since the last call.
    std::vector<std::u16string> LogLines()
    {
        std::vector<std::u16string> lines;
        int severity;
        while (const char16_t* line = LogQueueRead(m_log, &severity))
            lines.push_back(line);
        return lines;
    }

    PropContext* m_prop = nullptr;
    LogQueue* m_log = nullptr;
    TempDir m_dir;
    std::u16string m_fontFile;
    std::vector<std::vector<uint16_t>> m_coded;
};

// ---- Input sessions ---------------------------------------------------------------------------
// CtlInputFixture, for controls driven by input sessions (scroll bars, views, sliders, lists,
// edits): a parent under the whole screen that logs its children's notifications, a recording
// skin that logs into the same log (so the order of requests and notifications shows), input
// helpers for wheels, characters, modified keys and double clicks, strings named to the live
// context as well (so that controls made inside input handlers decode there; its cache is pumped
// every interface frame) and an on-screen keyboard provider that logs what it is asked.

using Log = std::vector<std::string>;

// Skin requests and parent notifications in the order they happened.
inline Log s_log;
// Answers a message reaching a skin before it logs it: true to return *result.
inline std::function<bool(const FrameMsgHdr&, uintptr_t, uintptr_t, uintptr_t*)> s_answer;
// Control messages that carry a text record (FrameTextMsg) and are logged as texts.
inline std::set<uint32_t> s_logTextMsgs;
// Control messages the skins log by number (metric queries).
inline std::set<uint32_t> s_logQueryMsgs;
// Runs when the logging parent gets a notification (after it logged it).
inline std::function<void(const FrameNotifyMsg&)> s_onNotify;

// A number as "%g" writes it.
inline std::string INumText(float v)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", v);
    return text;
}

// "x0,y0,x1,y1" (-0 written as 0).
inline std::string IRectText(const Rect& r)
{
    auto n = [](float v) { return INumText(v == 0 ? 0.0f : v); };
    return n(r.x0) + "," + n(r.y0) + "," + n(r.x1) + "," + n(r.y1);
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
    else if (s_logTextMsgs.count(hdr.msgId))
    {
        const FrameTextMsg& t = *(const FrameTextMsg*)wparam;
        const unsigned count = t.value == 0xFFFFFFFF ? 0xFFFFFFFF : t.value;
        s_log.push_back(code + ":t" + std::to_string(hdr.msgId) + ":" + INarrow(t.text, count) +
                        ":f" + std::to_string(t.values[0]) + ":" + IRectText(t.rect));
    }
    else if (s_logQueryMsgs.count(hdr.msgId))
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

constexpr uint32_t CTL_TEST_PUMP_CODE = 0x7EEE0000;
constexpr uint32_t CTL_TEST_PARENT_CODE = 1000;

class CtlInputFixture : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_log.clear();
        s_answer = nullptr;
        s_logTextMsgs.clear();
        s_logQueryMsgs.clear();
        s_onNotify = nullptr;
        s_liveDecodes = 0;
        OsClipboardResetForTests();
        // The live context reads the same string files, string 0 once before the test.
        std::vector<std::u16string> names;
        for (unsigned i = 0; i < 4; ++i)
            names.push_back(ProgramPathOf(IStringFile(i)));
        evtest::IRunInContext(
            [names]
            {
                std::vector<const char16_t*> pointers;
                for (const std::u16string& name : names)
                    pointers.push_back(name.c_str());
                TextSetDownloadFunc(nullptr, 4);
                TextSetLanguageFiles(0, (unsigned)pointers.size(), pointers.data());
                TextDecode(
                    TextEncodeString(1), [](void*, const char16_t*) {}, nullptr);
                EXPECT_TRUE(IPumpDecodes());
            });
        const unsigned pump = FrameCreate(0, 0, CTL_TEST_PUMP_CODE, ICtlTextPumpProc, 0, nullptr);
        FrameSetMouseFlags(pump, 0, FRAME_MOUSE_ALL);
        FrameRegisterMsg(pump, FRAME_MSG_PREPARE);
        m_parent = FrameCreate(0, 0, CTL_TEST_PARENT_CODE, ICtlParentProc, 0, nullptr);
        FrameSetRect(m_parent, {0, 0}, {1280, 960});
        FrameSetMouseFlags(m_parent, 0, FRAME_MOUSE_ALL);
        Step();
        s_log.clear();
    }

    void TearDown() override
    {
        s_answer = nullptr;
        s_onNotify = nullptr;
        if (m_hookAdded)
            OsInputRemoveHook(&m_keyboard);
        OsClipboardResetForTests();
        CtlFixture::TearDown();
    }

    // A control under the logging parent at a rect of its client.
    unsigned Make(FrameProc proc, uint32_t styles, const Rect& rect, uintptr_t createParam = 0,
                  uint32_t code = 1)
    {
        const unsigned id = FrameCreate(m_parent, styles, code, proc, createParam, nullptr);
        if (id && FrameIsValid(id))
            Place(id, rect);
        return id;
    }

    // Stacks the recording skin on a frame.
    static void Skin(unsigned frameId) { FrameAddClass(frameId, ICtlSkinProc, 0); }

    // One interface frame of `ms` (input posted before it is handled in it).
    void Step(uint32_t ms = 16) { CtlFixture::Step(ms); }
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

    // Input as the OS reports it, in frame units (y up).
    static void Down(float x, float y, bool doubleClick = false, uint32_t osButton = 0)
    {
        PostOs({OS_MSG_BUTTON_DOWN, Px(x), Py(y), osButton, doubleClick ? 1u : 0u, nullptr});
    }
    static void Up(float x, float y, uint32_t osButton = 0)
    {
        PostOs({OS_MSG_BUTTON_UP, Px(x), Py(y), osButton, 0, nullptr});
    }
    static void Wheel(float x, float y, int32_t delta)
    {
        PostOs({OS_MSG_WHEEL, Px(x), Py(y), (uint32_t)delta, 0, nullptr});
    }
    static void Char(char16_t ch) { PostOs({OS_MSG_CHAR, 0, 0, ch, 0, nullptr}); }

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

    // String file 1 appears and the live context's decodes run to their end (a few interface
    // frames); one more frame lays out and paints what they brought.
    void Decode()
    {
        EXPECT_TRUE(Arrive(1));
        Step();
        for (int i = 0; i < 300 && s_liveDecodes; ++i)
            Step();
        EXPECT_EQ(s_liveDecodes, 0u) << "decodes still waiting";
        Step();
    }

    CtlKeyboardHook* Keyboard()
    {
        if (!m_hookAdded)
            OsInputAddHook(&m_keyboard, 100);
        m_hookAdded = true;
        return &m_keyboard;
    }

    unsigned m_parent = 0;
    CtlKeyboardHook m_keyboard;
    bool m_hookAdded = false;
};

} // namespace ctltest
