// The party views' frame fixture: the controls' input fixture over the fake party and search
// worlds, with the composition messages broadcast as the party client broadcasts them and error
// log lines counted.
#pragma once

#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlList.h"
#include "Vy/Ui/Hud/GmTarget.h"
#include "Vy/Ui/Party/PtRoster.h"

#include <string>
#include <string_view>
#include <vector>

namespace pttest
{

class PtFixture : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ISearchReset();
        m_log = LogQueueCreate(0);
        m_selections.clear();
        ctltest::s_onNotify = [this](const FrameNotifyMsg& n)
        {
            if (n.notifyId == PT_ROSTER_NOTIFY_SELECTION && n.wparam)
            {
                const PartySelection& s = *(const PartySelection*)n.wparam;
                m_selections.push_back(std::to_string(s.memberType) + "," + std::to_string(s.selected) + "," +
                                       std::to_string(s.value));
            }
        };
    }

    void TearDown() override
    {
        ctltest::s_onNotify = nullptr;
        LogQueueDestroy(m_log);
        PtWorldSetForTests(nullptr);
        PtSearchWorldSetForTests(nullptr);
        GmStatusWorldSetForTests(nullptr);
        UiFixture::TearDown();
    }

    // A party composition message {party, word} broadcast and let run.
    void Broadcast(uint32_t msg, uintptr_t party, uintptr_t word = 0, uintptr_t word2 = 0)
    {
        const uintptr_t payload[3] = {party, word, word2};
        FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
        Step();
    }

    // The party views' error lines since the last call.
    unsigned ErrorLines()
    {
        unsigned lines = 0;
        int severity = 0;
        while (const char16_t* line = LogQueueRead(m_log, &severity))
            lines += severity >= LOG_ERROR && std::u16string_view(line).find(u"Party") != std::u16string_view::npos;
        return lines;
    }

    // The count notifications (7) since the last call.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> out;
        for (const std::string& line : ctltest::s_log)
            if (line.rfind("n7:", 0) == 0)
                out.push_back(line);
        ctltest::s_log.clear();
        return out;
    }

    std::vector<std::string> TakeSelections()
    {
        std::vector<std::string> out;
        out.swap(m_selections);
        return out;
    }

    static uint32_t Dirty(unsigned roster)
    {
        uint32_t dirty = 7;
        FrameSendMsg(roster, PT_ROSTER_MSG_DIRTY, (uintptr_t)&dirty, 0);
        return dirty;
    }

    static unsigned Entry(unsigned roster, uint32_t list, uint32_t code)
    {
        const unsigned frame = FrameGetChild(roster, list);
        return frame ? CtlFrameListGetItemFrameId(frame, code) : 0;
    }

    static unsigned Items(unsigned roster, uint32_t list)
    {
        const unsigned frame = FrameGetChild(roster, list);
        unsigned n = 0;
        for (unsigned c = frame ? FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0) : 0; c;
             c = FrameGetRelative(frame, FRAME_REL_NEXT_SIBLING, c))
            n += !FrameIsDestroying(c);
        return n;
    }

    void ClickOn(unsigned frame)
    {
        ASSERT_TRUE(frame);
        const Rect r = FrameGetOuterRect(frame);
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        Step();
    }

    // The button of an entry's agent bar.
    static unsigned BarButton(unsigned entry) { return FrameGetChild(FrameGetChild(entry, PT_PLAYER_CHILD_BAR), 0); }

    LogQueue* m_log = nullptr;
    std::vector<std::string> m_selections;
};

} // namespace pttest
