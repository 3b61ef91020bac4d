// The template list over a temporary user-data folder: folders before templates with ".." first,
// names in natural order, the templates a target cannot take greyed and sorted last, folder
// navigation, the selection messages, and records added and removed while it shows.
#include "Tests/Vy/Ui/Templates/TemplatesStoreFixture.h"

#include <gtest/gtest.h>

using namespace tmpltest;

namespace
{

class TemplatesListTest : public TemplatesStoreFixture
{
protected:
    unsigned List(uint32_t agent = 0)
    {
        const unsigned list = Open(TemplatesListProc, {50, 50, 450, 450});
        Do([&] {
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, agent, 0);
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_SKILL, 0);
        });
        return list;
    }
    void Send(unsigned list, uint32_t msg, uintptr_t w = 0)
    {
        Do([&] { FrameSendMsg(list, msg, w, 0); });
    }
};

} // namespace

TEST(TemplatesListOrder, FoldersFirstThenApplicableTemplatesInNaturalOrder)
{
    struct Case
    {
        TemplatesListKey a, b;
        bool after;
    };
    const Case cases[] = {
        {{false, 1, false, u"Build10"}, {false, 2, false, u"Build2"}, true},
        {{false, 2, false, u"Build2"}, {false, 1, false, u"Build10"}, false},
        {{false, 1, false, u"build"}, {false, 2, false, u"Build"}, true}, // upper case first
        {{false, 1, false, u"A"}, {true, 3, false, u"Z"}, true},          // folders first
        {{true, 3, false, u"A"}, {true, 0, false, u".."}, true},          // the parent entry first
        {{true, 0, false, u".."}, {true, 3, false, u"A"}, false},
        {{false, 1, false, u"A"}, {false, 2, true, u"B"}, false},          // greyed last
        {{false, 1, true, u"A"}, {false, 2, false, u"B"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplatesListAfter(c.a, c.b), c.after) << INarrow(c.a.name) << " / " << INarrow(c.b.name);
}

TEST(TemplatesListOrder, LeavingAFolderCutsTheLastPart)
{
    EXPECT_EQ(TemplatesListParentPath(u"\\Ladder\\Old\\"), u"\\Ladder\\");
    EXPECT_EQ(TemplatesListParentPath(u"\\Ladder\\"), u"\\");
    EXPECT_EQ(TemplatesListParentPath(u"\\"), u"\\");
    EXPECT_EQ(TemplatesListStoreName(u"\\Ladder\\"), u"Ladder\\");
    EXPECT_EQ(TemplatesListStoreName(u"\\"), u"");
}

TEST_F(TemplatesListTest, BrowsesFoldersAndKeepsTheSelectionThroughAReload)
{
    Save(u"Build10");
    Save(u"Build2");
    Save(u"Ladder\\Old\\Ancient");
    Save(u"Ladder\\Sword");
    const unsigned list = List();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Ladder", "Build2", "Build10"}));
    EXPECT_EQ(Path(list), u"\\");

    // {0, 0} at the root clears the selection; a template's id selects it.
    const uint32_t build2 = IdOf(list, "Build2");
    TemplatesListSel sel = {build2, 1};
    Send(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel);
    EXPECT_EQ(Sel(list).id, build2);
    Send(list, TEMPLATES_LIST_MSG_RELOAD);
    EXPECT_EQ(Sel(list).id, IdOf(list, "Build2")); // still selected after the reload
    sel = {0, 0};
    Send(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel);
    EXPECT_EQ(Sel(list).id, 0u);
    EXPECT_EQ(Sel(list).isTemplate, 1u);

    sel = {IdOf(list, "Ladder"), 0};
    Send(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel);
    Send(list, TEMPLATES_LIST_MSG_OPEN);
    EXPECT_EQ(Path(list), u"\\Ladder\\");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "Old", "Sword"}));
    sel = {IdOf(list, "Old"), 0};
    Send(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel);
    Send(list, TEMPLATES_LIST_MSG_OPEN);
    EXPECT_EQ(Path(list), u"\\Ladder\\Old\\");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "Ancient"}));

    // {0, 0} in a subfolder selects "..", which leads one level up.
    sel = {0, 0};
    Send(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel);
    EXPECT_EQ(Sel(list).isTemplate, 0u);
    EXPECT_EQ(Sel(list).id, 0u);
    Send(list, TEMPLATES_LIST_MSG_OPEN);
    EXPECT_EQ(Path(list), u"\\Ladder\\");
    Send(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel);
    Send(list, TEMPLATES_LIST_MSG_OPEN);
    EXPECT_EQ(Path(list), u"\\");
}

TEST_F(TemplatesListTest, TemplatesTheTargetCannotTakeAreGreyAndLast)
{
    Save(u"Alpha", 2);
    Save(u"Beta", 1);
    const unsigned list = List(kMe);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Beta", "Alpha*"}));
    Send(list, TEMPLATES_LIST_MSG_SET_AGENT, 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "Beta"}));
    // A template saved or deleted elsewhere shows up or goes at once.
    Save(u"Gamma");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    const uint32_t alpha = IdOf(list, "Alpha");
    Do([&] {
        unsigned error = 0;
        EXPECT_TRUE(AccountCliTemplateDelete(alpha, &error));
    });
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Beta", "Gamma"}));
}

TEST_F(TemplatesListTest, EachEntryShowsItsKindsIconBeforeItsName)
{
    Save(u"Ladder\\Old\\Ancient");
    Save(u"Ladder\\Sword");
    const unsigned list = List();
    TemplatesListSel sel = {IdOf(list, "Ladder"), 0};
    Send(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel);
    Send(list, TEMPLATES_LIST_MSG_OPEN);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"..", "Old", "Sword"}));
    // The icons' art: a folder, the parent folder, a template; each 16 x 16, 2 units in from the
    // left edge and 4 below the top one. The entry's client area lies 1 in from either side, 2
    // above the bottom, up to the top; the drawing is recorded from the client area's corner.
    const std::map<std::string, unsigned> icons = {{"..", 1}, {"Old", 0}, {"Sword", 2}};
    for (const Entry& e : Entries(list))
    {
        const Rect r = FrameGetOuterRect(e.frame);
        const Rect c = FrameGetClientRect(e.frame);
        EXPECT_EQ((std::vector<float>{c.x0 - r.x0, c.y0 - r.y0, r.x1 - c.x1, r.y1 - c.y1}),
                  (std::vector<float>{1, 2, 1, 0}))
            << e.name;
        const float h = r.y1 - r.y0;
        std::vector<std::string> drawn;
        for (const std::string& line : Redraw(e.frame))
            if (line.rfind("image:", 0) == 0)
                drawn.push_back(line);
        const float x = -1, y = -2; // the outer rect's corner from the client area's
        EXPECT_EQ(drawn, std::vector<std::string>{"image:918730:" + std::to_string(icons.at(e.name)) + "@0:" +
                                                  ctltest::IRectText({x + 2, y + h - 20, x + 18, y + h - 4})})
            << e.name;
    }
}
