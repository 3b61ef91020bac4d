// Harness of the input tests: the frame system under a live event context on the test clock,
// input fed in as the OS layer hands it over (so it crosses the event layer's mapping into
// engine events), and frames whose procedure writes the input messages they get as trace lines
// "<child code>:<message>[:<details>]".
#pragma once

#include "Tests/Engine/Event/EventTestSupport.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Mem.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace intest
{

using Trace = std::vector<std::string>;

inline Trace s_trace;
// Runs before the tracing procedure's default handling; return true to answer with *result.
inline std::function<bool(const FrameMsgHdr&, uintptr_t, uintptr_t, uintptr_t*)> s_hook;
// Element answered by frames' hit tests, by child code, for points in their outer rect (0: the
// default result). A frame's hit test may also be shaped by s_hook.
inline std::function<uint32_t(uint32_t code, Vec2 local, Vec2 size)> s_elements;

inline std::string ILabel(unsigned frameId)
{
    return FrameIsValid(frameId) ? std::to_string((int32_t)FrameGetChildCode(frameId)) : "?";
}

inline std::string INum(float v)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", std::fabs(v) < 0.0005f ? 0.0f : v);
    return text;
}

inline std::string IMouse(const char* name, uintptr_t wparam, bool amount = false)
{
    const FrameMouseMsg* m = (const FrameMouseMsg*)wparam;
    std::string line = name;
    line += amount ? ":" + INum(FrameMouseMsgAmount(*m)) : ":b" + std::to_string(m->button);
    line += ":v" + std::to_string(m->value);
    if (m->flags & FRAME_MOUSE_FLAG_DOUBLE)
        line += ":dbl";
    return line;
}

inline std::string IDrag(const char* name, uintptr_t wparam, bool toTarget)
{
    const FrameDragMsg* d = (const FrameDragMsg*)wparam;
    std::string line = std::string(name) + ":k" + std::to_string(d->kind);
    if (!toTarget)
        line += ":a" + std::to_string((int32_t)(intptr_t)d->acceptance);
    return line;
}

// A release carries 1 in the repeat word (0 when the frame was released by destruction).
inline std::string IKey(const char* name, uintptr_t wparam, bool release = false)
{
    const FrameKeyMsg* k = (const FrameKeyMsg*)wparam;
    std::string line = std::string(name) + ":" + std::to_string(k->key);
    if (release ? !k->repeat : k->repeat != 0)
        line += release ? ":gone" : ":r";
    return line;
}

inline std::string ITouch(const char* name, uintptr_t wparam)
{
    const FrameTouchMsg* t = (const FrameTouchMsg*)wparam;
    return std::string(name) + ":" + std::to_string(t->index) + ":v" + std::to_string(t->value);
}

// The trace line of an input message, or "" for messages the sessions do not follow.
inline std::string IDescribe(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_MOUSE_DOWN: return IMouse("down", wparam);
        case FRAME_MSG_MOUSE_UP: return IMouse("up", wparam);
        case FRAME_MSG_MOUSE_MOVE: return IMouse("move", wparam);
        case FRAME_MSG_MOUSE_WHEEL: return IMouse("wheel", wparam, true);
        case FRAME_MSG_MOUSE_HSCROLL: return IMouse("hscroll", wparam, true);
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
        {
            const FrameMouseMsg* m = (const FrameMouseMsg*)wparam;
            return "captured:" + INum(m->x) + "," + INum(m->y);
        }
        case FRAME_MSG_MOUSE_HOVER: return "hover:" + std::to_string(wparam);
        case FRAME_MSG_DRAG_END: return IDrag("dragend", wparam, false);
        case FRAME_MSG_DRAG_MOVE: return IDrag("dragmove", wparam, false);
        case FRAME_MSG_DROP: return IDrag("drop", wparam, true);
        case FRAME_MSG_DRAG_OVER: return IDrag("dragover", wparam, true);
        case FRAME_MSG_DRAG_TARGET: return "target:" + std::to_string(wparam);
        case FRAME_MSG_KEY_DOWN: return IKey("kdown", wparam);
        case FRAME_MSG_KEY_UP: return IKey("kup", wparam, true);
        case FRAME_MSG_CHAR: return IKey("char", wparam);
        case FRAME_MSG_FOCUS: return "focus:" + std::to_string(wparam);
        case FRAME_MSG_IME_MODE:
        {
            const FrameMsgPair* p = (const FrameMsgPair*)wparam;
            return "imemode:" + std::to_string(p->a) + "," + std::to_string(p->b);
        }
        case FRAME_MSG_IME_COMPOSITION:
        {
            const FrameImeCompositionMsg* c = (const FrameImeCompositionMsg*)wparam;
            std::string text;
            for (uint32_t i = 0; i < c->textChars; ++i)
                text += (char)c->text[i];
            return "imecomp:" + std::to_string(c->block[0]) + ":" + text + ":" +
                   std::to_string(c->extra) + ":" +
                   (c->extraData ? std::to_string(*(const uint8_t*)c->extraData) : "none");
        }
        case FRAME_MSG_TOUCH_DOWN: return ITouch("tdown", wparam);
        case FRAME_MSG_TOUCH_MOVE: return ITouch("tmove", wparam);
        case FRAME_MSG_TOUCH_UP: return ITouch("tup", wparam);
        case FRAME_MSG_TOUCH_CANCEL: return ITouch("tcancel", wparam);
        case FRAME_MSG_NONCLIENT:
        {
            const FrameNonclientMsg* n = (const FrameNonclientMsg*)wparam;
            return "nc:" + std::to_string(n->clickElement) + "," + std::to_string(n->trackElement);
        }
        case FRAME_MSG_MOVE_BEGIN: return "movebegin";
        case FRAME_MSG_MOVE_END: return "moveend";
        case FRAME_MSG_SIZE_BEGIN: return "sizebegin";
        case FRAME_MSG_SIZE_END: return "sizeend";
        case FRAME_MSG_NONCLIENT_TOGGLE:
            return "toggle:" + std::to_string(((const FrameToggleMsg*)wparam)->value);
        case FRAME_MSG_CLOSE: return "close";
        case FRAME_MSG_GAMEPAD_ACTION:
            return "action:" + std::to_string(((const FrameGamepadButtonMsg*)wparam)->button);
        case FRAME_MSG_GAMEPAD_BUTTON_DOWN:
            return "pdown:" + std::to_string(((const FrameGamepadButtonMsg*)wparam)->button);
        case FRAME_MSG_GAMEPAD_BUTTON_UP:
            return "pup:" + std::to_string(((const FrameGamepadButtonMsg*)wparam)->button);
        case FRAME_MSG_GAMEPAD_AXIS:
            return "axis:" + std::to_string(((const FrameGamepadAxisMsg*)wparam)->binding);
        case FRAME_MSG_GAMEPAD_MODIFIER:
        {
            const FrameMsgPair* p = (const FrameMsgPair*)wparam;
            return "modifier:" + std::to_string(p->a) + "," + std::to_string(p->b);
        }
        case FRAME_MSG_GAMEPAD_BINDINGS: return "bindings";
        case FRAME_MSG_GAMEPAD_CURSOR: return "gpcursor:" + std::to_string(wparam);
        case FRAME_MSG_CURSOR_SHOW: return "cursorshow:" + std::to_string(wparam);
        case FRAME_MSG_MOUSE_FOCUS:
        {
            const FrameMsgPair* p = (const FrameMsgPair*)wparam;
            return "mousefocus:" + ILabel(p->a) + "," + (p->b ? ILabel(p->b) : "0");
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
            if (n->notifyId == FRAME_NOTIFY_CLICK)
                return "click:" + std::to_string(n->childCode);
            if (n->notifyId == FRAME_NOTIFY_TAP)
                return "tap:" + std::to_string(n->childCode);
            return "";
        }
        default:
            (void)lparam;
            return "";
    }
}

inline uintptr_t ITraceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE || hdr.msgId == FRAME_MSG_CLASS_INIT ||
        hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
        return 0;
    const std::string line = IDescribe(hdr, wparam, lparam);
    if (!line.empty())
        s_trace.push_back(ILabel(hdr.frameId) + ":" + line);
    uintptr_t result = 0;
    if (s_hook && s_hook(hdr, wparam, lparam, &result))
        return result;
    if (hdr.msgId == FRAME_MSG_HIT_TEST && s_elements)
    {
        FrameMsgHitTest* test = (FrameMsgHitTest*)wparam;
        if (test->result == 1)
            if (const uint32_t element =
                    s_elements(FrameGetChildCode(hdr.frameId), test->point, test->size))
                test->result = element;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

inline void IStartFrames(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    FrameInitializeForTests(1024, 768);
}

inline void IPostOs(const OsMsg& msg)
{
    OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&msg, sizeof(msg), 0, __FILE__, __LINE__)});
}

// A pad whose state the test sets.
class IPad : public OsGamepadSource
{
public:
    bool Read(unsigned index, OsGamepadRaw* raw) override
    {
        if (index != 0 || !m_plugged)
            return false;
        *raw = m_raw;
        return true;
    }
    bool m_plugged = false;
    OsGamepadRaw m_raw = {};
};

// One step of a session: the input, and the trace lines it must give in its interface frame.
struct ISessionStep
{
    std::function<void()> input;
    Trace expected;
};

// The screen is 1024 x 768 pixels, one frame unit each; points are in frame units, y up.
class FrameInputFixture : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        s_trace.clear();
        s_hook = nullptr;
        s_elements = nullptr;
        evtest::s_context = EventCreateContext(IStartFrames, 0, nullptr, nullptr);
        Schedule();
        IPostOs({OS_MSG_SIZE, 1024, 768, 0, 0, nullptr});
        Step();
    }

    void TearDown() override
    {
        s_hook = nullptr;
        s_elements = nullptr;
        FrameShutdown();
        OsGamepadSetSource(&m_noPads);
        EventFixture::TearDown();
    }

    // A frame tracing its input, placed at a rect of its parent's client.
    static unsigned Create(unsigned parent, uint32_t code, Rect rect, uint32_t styles = 0)
    {
        const unsigned id = FrameCreate(parent, styles, code, ITraceProc, 0, nullptr);
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return id;
    }

    // One interface frame: the OS input posted since the last one, then tick and update.
    // Non-client element reports (which every frame under the mouse gets) are left out unless
    // the fixture follows them.
    Trace Step(uint32_t ms = 16)
    {
        s_trace.clear();
        ScheduleAfter(ms);
        Trace out;
        for (const std::string& line : s_trace)
            if (m_followNonclient || line.find(":nc:") == std::string::npos)
                out.push_back(line);
        s_trace.clear();
        return out;
    }

    void Run(const std::vector<ISessionStep>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            steps[i].input();
            EXPECT_EQ(Step(), steps[i].expected) << "step " << i;
        }
    }

    bool m_followNonclient = false;

    // Pixels of the 1024 x 768 client, row 0 at the top.
    static int32_t Px(float x) { return (int32_t)x; }
    static int32_t Py(float y) { return 767 - (int32_t)y; }

    static void Move(float x, float y) { IPostOs({OS_MSG_MOUSE_MOVE, Px(x), Py(y), 0, 0, nullptr}); }
    // OS button numbers: 0 left, 1 middle, 2 right.
    static void Down(float x, float y, uint32_t osButton = 0, bool doubleClick = false)
    {
        IPostOs({OS_MSG_BUTTON_DOWN, Px(x), Py(y), osButton, doubleClick ? 1u : 0u, nullptr});
    }
    static void Up(float x, float y, uint32_t osButton = 0)
    {
        IPostOs({OS_MSG_BUTTON_UP, Px(x), Py(y), osButton, 0, nullptr});
    }
    static void Wheel(float x, float y, int32_t delta)
    {
        IPostOs({OS_MSG_WHEEL, Px(x), Py(y), (uint32_t)delta, 0, nullptr});
    }
    static void KeyDown(uint32_t key, bool repeat = false)
    {
        IPostOs({OS_MSG_KEY_DOWN, 0, 0, key, repeat ? OS_MSG_FLAG_REPEAT : 0u, nullptr});
    }
    static void KeyUp(uint32_t key) { IPostOs({OS_MSG_KEY_UP, 0, 0, key, 0, nullptr}); }
    static void Char(char16_t ch) { IPostOs({OS_MSG_CHAR, 0, 0, ch, 0, nullptr}); }
    static void Touch(uint32_t type, uint32_t index, float x, float y)
    {
        IPostOs({type, Px(x), Py(y), index, 0, nullptr});
    }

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

    evtest::INoPads m_noPads;
};

} // namespace intest
