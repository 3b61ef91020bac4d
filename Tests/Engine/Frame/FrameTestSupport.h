// Harness of the frame tests: frames whose procedure writes a trace (labelled by child code) and
// lets a test hook answer messages.
#pragma once

#include "Engine/Frame/Frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace frtest
{

using Trace = std::vector<std::string>;

// Shared by every frame and test file in the program, in order of arrival. Only SetUp empties it
// here, so a test that checks a later step alone must clear it first.
inline Trace s_trace;
// Answers a message before the tracing procedure does: return true to give `result`.
inline std::function<bool(const FrameMsgHdr&, uintptr_t, uintptr_t, uintptr_t*)> s_hook;

// The child code is looked up when the message arrives; an id that is not valid by then gives "?"
// instead of a lookup.
inline std::string ILabel(unsigned frameId)
{
    return FrameIsValid(frameId) ? std::to_string(FrameGetChildCode(frameId)) : "?";
}

// An empty result tells ITraceProc to leave the message out of the trace.
inline std::string IMsgName(uint32_t msgId)
{
    switch (msgId)
    {
        case FRAME_MSG_CREATE: return "create";
        case FRAME_MSG_CREATED: return "created";
        case FRAME_MSG_DESTROY: return "destroy";
        case FRAME_MSG_CLOSE: return "close";
        case FRAME_MSG_ENABLE: return "enable";
        case FRAME_MSG_SHOW: return "show";
        case FRAME_MSG_LAYOUT: return "layout";
        case FRAME_MSG_MOVED: return "moved";
        case FRAME_MSG_POPUP_ACTIVATE: return "popup";
        case FRAME_MSG_TIMER: return "timer";
        case FRAME_MSG_NOTIFY: return "notify";
        case FRAME_MSG_NOTIFY_SELF: return "self";
        case FRAME_MSG_SIZE_BEGIN: return "sizebegin";
        // Ids from FRAME_MSG_EX up are traced by number, so FRAME_MSG_EX itself gives "m" and its
        // value; other unlisted ids stay silent.
        default: return msgId >= FRAME_MSG_EX ? "m" + std::to_string(msgId) : "";
    }
}

// Traces first, then asks the hook, then falls back to FrameDefProc. A notify with id 7 and child
// code 3, reaching the frame with code 10, is traced as "10:notify:7:3".
inline uintptr_t ITraceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Class messages return before the trace and the hook, so neither sees them.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE || hdr.msgId == FRAME_MSG_CLASS_INIT ||
        hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
        return 0;
    std::string name = IMsgName(hdr.msgId);
    if (!name.empty())
    {
        std::string line = ILabel(hdr.frameId) + ":" + name;
        if (hdr.msgId == FRAME_MSG_NOTIFY || hdr.msgId == FRAME_MSG_NOTIFY_SELF)
        {
            const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
            line += ":" + std::to_string(n->notifyId) + ":" + std::to_string(n->childCode);
        }
        else if (hdr.msgId == FRAME_MSG_ENABLE || hdr.msgId == FRAME_MSG_SHOW ||
                 hdr.msgId == FRAME_MSG_POPUP_ACTIVATE)
            line += ":" + std::to_string(wparam);
        // Pushed before the hook runs, so answered messages are traced too, and whatever the hook
        // sets off comes after this line.
        s_trace.push_back(line);
    }
    uintptr_t result = 0;
    // A hook that returns true without writing a result answers 0.
    if (s_hook && s_hook(hdr, wparam, lparam, &result))
        return result;
    return FrameDefProc(hdr, wparam, lparam);
}

class FrameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_trace.clear();
        s_hook = nullptr;
        FrameInitializeForTests(1024, 768);
    }

    void TearDown() override
    {
        // Dropped before the shutdown, so that messages sent during it cannot run a hook whose
        // captured test locals are gone.
        s_hook = nullptr;
        FrameShutdown();
    }

    static unsigned Create(unsigned parent, uint32_t code, uint32_t styles = 0,
                           const char16_t* name = nullptr)
    {
        return FrameCreate(parent, styles, code, ITraceProc, 0, name);
    }

    // Creates a frame placed at a rect in its parent's client coordinates.
    static unsigned CreateAt(unsigned parent, uint32_t code, Rect rect, uint32_t styles = 0)
    {
        const unsigned id = Create(parent, code, styles);
        // The last argument is a size, not a corner: {100, 100, 400, 300} becomes position 100,
        // 100 and size 300 x 200.
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return id;
    }
};

inline ::testing::AssertionResult IRectEq(const Rect& actual, const Rect& expected)
{
    // Both differences must be below 0.01, so a NaN coordinate never matches.
    auto near = [](float a, float b) { return a - b < 0.01f && b - a < 0.01f; };
    if (near(actual.x0, expected.x0) && near(actual.y0, expected.y0) &&
        near(actual.x1, expected.x1) && near(actual.y1, expected.y1))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x0 << ", " << actual.y0 << ", " << actual.x1 << ", " << actual.y1
           << ") != (" << expected.x0 << ", " << expected.y0 << ", " << expected.x1 << ", "
           << expected.y1 << ")";
}

} // namespace frtest
