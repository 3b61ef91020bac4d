// The game windows' tests: the controls' input fixture with a fake game (logged in, the
// player's name, territory 0) and the friend client fed as the authentication client feeds it
// (its posted answers), its requests recorded.
#pragma once

#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Friend/Friend.h"
#include "Vy/Ui/GameWindows/GmFriends.h"
#include "Vy/Ui/GameWindows/GmIconRow.h"
#include "Vy/Ui/GameWindows/GmStylist.h"

#include "Base/Os/OsInput.h"
#include "Engine/Event/Event.h"

#include <functional>
#include <map>

#include <cstring>
#include <string>
#include <vector>

namespace gwtest
{

inline std::vector<std::string> s_sent;
inline bool s_loggedIn = true;

inline std::string INarrow16(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 128 ? (char)*text : '?';
    return out;
}

inline const FriendNet kFriendRecorder = {
    [](const char16_t* character, const char16_t* name, uint32_t state)
    { s_sent.push_back("update " + INarrow16(character) + "/" + INarrow16(name) + " " + std::to_string(state)); },
    [](const uint8_t guid[16], const char16_t* name, uint32_t state)
    { s_sent.push_back("update-id " + std::to_string(guid[0]) + "/" + INarrow16(name) + " " + std::to_string(state)); },
    [](const uint8_t guid[16], const char16_t* name)
    { s_sent.push_back("rename " + std::to_string(guid[0]) + " " + INarrow16(name)); },
    [](uint32_t status) { s_sent.push_back("status " + std::to_string(status)); },
};

// The previews' character: nothing equipped, no display flags.
inline const GmDollWorld kDollWorld = {
    [](unsigned, uint32_t* shown) -> uint32_t
    {
        *shown = 0;
        return 0;
    },
    [] { return 0u; },
};

inline const GmWindowsWorld kWorld = {
    [] { return s_loggedIn; },
    []() -> const char16_t* { return u"Aren Vale"; },
    [] { return 0; },
};

// One posted record of the authentication client: {code, target, bytes} then the bytes, handled
// at once as the friend client's event handler handles it.
inline void IPost(uint32_t code, const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> data(12 + record.size());
    const uint32_t head[3] = {code, 0, (uint32_t)record.size()};
    memcpy(data.data(), head, 12);
    memcpy(data.data() + 12, record.data(), record.size());
    EventHandlerHdr hdr = {0, EVENT_POST, (uint32_t)data.size(), nullptr, nullptr};
    FriendOnNetEvent(&hdr, data.data());
}

inline void IPutWord(std::vector<uint8_t>* out, uint32_t v)
{
    for (unsigned k = 0; k < 4; ++k)
        out->push_back((uint8_t)(v >> (8 * k)));
}

inline void IPutGuid(std::vector<uint8_t>* out, uint8_t first, uint8_t second = 0)
{
    for (unsigned k = 0; k < 16; ++k)
        out->push_back(k == 0 ? first : k == 1 ? second : 0);
}

inline void IPutName(std::vector<uint8_t>* out, const std::u16string& name)
{
    for (unsigned at = 0; at < FRIEND_NAME_CHARS; ++at)
    {
        const char16_t c = at < name.size() ? name[at] : 0;
        out->push_back((uint8_t)c);
        out->push_back((uint8_t)(c >> 8));
    }
}

// Event 38: the server's answer to an update (category as the state).
inline void IUpdate(uint32_t error, uint32_t category, uint8_t guid, const std::u16string& character,
                    const std::u16string& name, uint8_t guid2 = 0)
{
    std::vector<uint8_t> r;
    IPutWord(&r, error);
    IPutWord(&r, category);
    IPutGuid(&r, guid, guid2);
    IPutName(&r, character);
    IPutName(&r, name);
    IPost(38, r);
}

// Event 44: a friend's status notice.
inline void IStatus(uint8_t guid, const std::u16string& name, const std::u16string& character, uint32_t status,
                    uint8_t guid2 = 0)
{
    std::vector<uint8_t> r;
    IPutGuid(&r, guid, guid2);
    IPutName(&r, name);
    IPutName(&r, character);
    IPutWord(&r, status);
    IPost(44, r);
}

// Event 39: the answer to a rename.
inline void IRenamed(uint32_t error, uint8_t guid, const std::u16string& name)
{
    std::vector<uint8_t> r;
    IPutWord(&r, error);
    IPutGuid(&r, guid);
    IPutName(&r, name);
    IPost(39, r);
}

// A doll class in place of the real one: keeps the input words (doll message 91) and the ring's
// {colour, at once} (message 86) each frame was last given, and passes everything on.
inline std::map<unsigned, std::vector<uint32_t>> s_dollInputs, s_dollRings;

inline uintptr_t IRecordingDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == 91 && wparam)
        s_dollInputs[hdr.frameId].assign((const uint32_t*)wparam, (const uint32_t*)wparam + 3);
    if (hdr.msgId == 86 && wparam)
        s_dollRings[hdr.frameId].assign((const uint32_t*)wparam, (const uint32_t*)wparam + 2);
    return FrameDefProc(hdr, wparam, lparam);
}

// The model icons (GmModelIconProc) under a frame, at any depth.
inline void IModelIcons(unsigned frame, std::vector<unsigned>* icons)
{
    for (unsigned c = FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(frame, FRAME_REL_NEXT_SIBLING, c))
    {
        if (FrameHasClass(c, GmModelIconProc))
            icons->push_back(c);
        IModelIcons(c, icons);
    }
}

class GameWindowFixture : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_sent.clear();
        s_loggedIn = true;
        GmWindowsWorldSetForTests(&kWorld);
        GmDollSetWorldForTests(&kDollWorld);
        FriendSetNet(&kFriendRecorder);
        FriendClearAll();
    }

    void TearDown() override
    {
        FriendClearAll();
        FriendSetNet(nullptr);
        GmWindowsWorldSetForTests(nullptr);
        GmDollSetWorldForTests(nullptr);
        UiFixture::TearDown();
    }

    // Runs fn on the live context, then lets the interface frame run.
    void Do(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    void Focus(unsigned edit)
    {
        Do([edit] { FrameSetFocus(edit); });
    }

    // Characters as the OS hands them over while a key is held.
    void Type(const std::u16string& text)
    {
        KeyDown(OS_KEY_F1 + 11);
        for (char16_t ch : text)
            Char(ch);
        KeyUp(OS_KEY_F1 + 11);
        Step();
    }

    static std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        out.swap(s_sent);
        return out;
    }

    static std::vector<unsigned> Children(unsigned frame)
    {
        std::vector<unsigned> out;
        for (unsigned c = FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(frame, FRAME_REL_NEXT_SIBLING, c))
            if (!FrameIsDestroying(c))
                out.push_back(c);
        return out;
    }

    // The center of a frame, in the screen's units.
    static void Center(unsigned frame, float* x, float* y)
    {
        const Rect r = FrameGetOuterRect(frame);
        *x = (r.x0 + r.x1) / 2;
        *y = (r.y0 + r.y1) / 2;
    }

    // A button's click as its keys or a program give it (the button needs no place on screen).
    void Press(unsigned button)
    {
        Do([button] { FrameSendMsg(button, 84, 0, 0); });
    }

    void ClickOn(unsigned frame, bool doubleClick = false)
    {
        float x = 0, y = 0;
        Center(frame, &x, &y);
        Click(x, y, doubleClick);
    }
};

} // namespace gwtest
