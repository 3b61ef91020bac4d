// The template storage menu: which entries it offers for a type and an agent, which are disabled
// (an open window of the entry's own type, loading in an explorable area), and what choosing one
// asks the game view for.
#include "Tests/Vy/Ui/Templates/TemplatesStoreFixture.h"

#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Templates/TemplatesCode.h"
#include "Vy/Ui/Templates/TemplatesStorageMenu.h"
#include "Vy/Ui/Templates/TemplatesWindows.h"

#include <gtest/gtest.h>

#include <set>

using namespace tmpltest;

namespace
{

unsigned s_open = 99; // the one template dialog reported open

bool IOpen(unsigned dialog)
{
    return dialog == s_open;
}

// "index+" for an enabled entry, "index-" for a disabled one.
std::string IShow(const std::vector<TemplatesMenuEntry>& entries)
{
    std::string out;
    for (const TemplatesMenuEntry& e : entries)
        out += std::to_string(e.index) + (e.enabled ? "+" : "-") + " ";
    return out;
}

std::vector<std::string> s_requests;

uintptr_t IRequests(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const uintptr_t* r = (const uintptr_t*)wparam;
    if (hdr.msgId == TEMPLATES_MSG_OPEN_CODE)
    {
        const TemplatesCodeCreate& c = *(const TemplatesCodeCreate*)wparam;
        s_requests.push_back("code " + std::to_string(c.sourceAgent) + " " + std::to_string(c.type) +
                             (c.code && !*c.code && !c.name ? " empty" : ""));
    }
    else if (hdr.msgId == TEMPLATES_MSG_OPEN_LOAD || hdr.msgId == TEMPLATES_MSG_OPEN_SAVE)
        s_requests.push_back(std::string(hdr.msgId == TEMPLATES_MSG_OPEN_LOAD ? "load " : "save ") + std::to_string(r[0]) +
                             " " + std::to_string(r[1]));
    else if (hdr.msgId == TEMPLATES_MSG_OPEN_MANAGE)
        s_requests.push_back("manage " + std::to_string(r[0]));
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

TEST(TemplatesStorageMenuEntries, OffersWhatTheTypeAndAgentAllow)
{
    struct Case
    {
        uint32_t type, agent;
        bool explorable;
        unsigned open;
        const char* entries;
    };
    const Case cases[] = {
        {0, 10, false, 99, "1+ 3+ 2+ 0+ "},
        {0, 0, false, 99, "2+ 0+ "},                   // no agent: manage and code
        {2, 10, false, 99, "2+ "},                     // no type: manage alone
        {0, 10, true, 99, "1- 3+ 2+ 0+ "},             // no loading in an explorable area
        {1, 10, false, 2, "1- 3+ 2+ 0+ "},             // the equipment load window is open
        {0, 10, false, 2, "1+ 3+ 2+ 0+ "},             // ... which does not concern skills
        {0, 10, false, 1, "1+ 3+ 2+ 0- "},             // the skill code window is open
        {1, 10, false, 1, "1+ 3+ 2+ 0+ "},
        {1, 10, false, 4, "1+ 3+ 2- 0+ "},             // manage concerns every type
        {0, 10, false, 6, "1+ 3- 2+ 0+ "},
    };
    for (const Case& c : cases)
    {
        s_open = c.open;
        EXPECT_EQ(IShow(TemplatesStorageMenuEntries(c.type, c.agent, c.explorable, IOpen)), c.entries)
            << c.type << " " << c.agent << " " << c.explorable << " " << c.open;
    }
}

class TemplatesStorageMenuTest : public TemplatesStoreFixture
{
};

TEST_F(TemplatesStorageMenuTest, ChoosingAnEntryAsksTheGameViewForItsWindow)
{
    s_requests.clear();
    Do([] {
        const unsigned catcher = FrameCreate(0, 0, 0x7EEE0079, IRequests, 0, nullptr);
        for (uint32_t msg : {(uint32_t)TEMPLATES_MSG_OPEN_CODE, (uint32_t)TEMPLATES_MSG_OPEN_LOAD,
                             (uint32_t)TEMPLATES_MSG_OPEN_SAVE, (uint32_t)TEMPLATES_MSG_OPEN_MANAGE})
            FrameRegisterMsg(catcher, msg);
    });
    const unsigned menu = Open(TemplatesStorageMenuProc, {50, 50, 90, 90});
    Do([&] {
        FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_AGENT, kMe, 0);
        FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_TYPE, 1, 0);
        const unsigned drop = FrameGetChild(menu, TEMPLATES_MENU_CHILD_DROP);
        for (uint32_t index : {0u, 1u, 2u, 3u})
            FrameNotifyParent(drop, UI_DROP_MENU_NOTIFY_CHOSEN, index, 0);
    });
    EXPECT_EQ(s_requests, (std::vector<std::string>{"code 10 1 empty", "load 1 10", "manage 1", "save 1 10"}));
}

// The faces the button and the entries draw: the resting background and the menu's own icon, then,
// once the button is pressed open, the open background, the icon's highlighted form and one icon
// per entry (load 1, save 2, manage 3, code 4; an icon i is image 2i of the icon list).
TEST_F(TemplatesStorageMenuTest, TheButtonAndEntriesDrawTheirFaces)
{
    const unsigned menu = Open(TemplatesStorageMenuProc, {50, 50, 90, 90});
    Do([&] {
        FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_AGENT, kMe, 0);
        FrameSendMsg(menu, TEMPLATES_MENU_MSG_SET_TYPE, 0, 0);
    });
    // "<art>:<image>@<layer>" of every image list image drawn since the last call.
    auto faces = [&] {
        std::multiset<std::string> out;
        for (const std::string& line : Drawn())
            for (const char* art : {"image:918732:", "image:918734:", "image:152636:"})
                if (line.rfind(art, 0) == 0)
                    out.insert(line.substr(6, line.find(':', line.find('@')) - 6));
        return out;
    };
    Step();
    Drawn();
    Do([&] { FrameClearContent(FrameGetChild(FrameGetChild(menu, TEMPLATES_MENU_CHILD_DROP), 0)); });
    Step();
    EXPECT_EQ(faces(), (std::multiset<std::string>{"918734:0@0", "918732:0@1"}));

    Down(70, 70);
    Up(70, 70);
    Steps(4);
    const std::multiset<std::string> open = faces();
    EXPECT_EQ(open.count("918734:1@0"), 1u);
    EXPECT_EQ(open.count("918732:1@1"), 1u);
    for (const char* entry : {"918732:2@1", "918732:4@1", "918732:6@1", "918732:8@1"})
        EXPECT_EQ(open.count(entry), 1u) << entry;
}
