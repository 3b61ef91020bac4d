// The attribute tooltip's text by section styles (values, lowering with and without its refund
// warning, raising with the points short), the name and description without a section, and the
// open tooltip rebuilt for its own agent's and attribute's changes only.
#include "Tests/Support/CodedText.h"
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmTipCharAttrib.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"

#include <gtest/gtest.h>

using namespace gwtest;

namespace
{

CharAttrib s_entry = {};
int32_t s_points = 0;
bool s_refunds = true;

const GmTipCharAttribWorld kAttribWorld = {
    [](uint32_t agent, unsigned attrib) -> const CharAttrib*
    { return agent == 70 && attrib == s_entry.attrib ? &s_entry : nullptr; },
    [](uint32_t) { return s_points; },
    [] { return s_refunds; },
};

// The segments of a coded string joined by CONCAT_CODED (2), each as "id{type=value...}" with the
// nested segments by id. Value words are 0x100 and up and literal runs hold no word below 10, so a
// word 2 always joins two segments.
std::string ISegments(const uint16_t* coded)
{
    std::string out;
    while (coded && *coded)
    {
        std::vector<uint16_t> piece;
        while (*coded && *coded != 2)
            piece.push_back(*coded++);
        piece.push_back(0);
        const uint16_t* w = piece.data();
        const CodedSegment s = CodedReadSegment(w);
        out += (out.empty() ? "" : " ") + std::to_string(s.id);
        std::string params;
        for (const auto& [type, value] : s.numbers)
            params += (params.empty() ? "" : ",") + std::to_string(type) + "=" + std::to_string((int32_t)value);
        for (const auto& [type, id] : s.nested)
            params += (params.empty() ? "" : ",") + std::to_string(type) + "=#" + std::to_string(id);
        if (!params.empty())
            out += "{" + params + "}";
        if (*coded == 2)
            ++coded;
    }
    return out;
}

class GmTipCharAttribTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        GmTipCharAttribSetWorldForTests(&kAttribWorld);
        s_entry = {4, 5, 7, 2, 3};
        s_points = 1;
        s_refunds = true;
    }
    void TearDown() override
    {
        GmTipCharAttribSetWorldForTests(nullptr);
        GameWindowFixture::TearDown();
    }

    static std::string Built(uint32_t styles)
    {
        TArray<uint16_t> text;
        return ISegments(GmTipCharAttribBuild(styles, 70, 4, &text));
    }
};

} // namespace

TEST_F(GmTipCharAttribTest, SectionsByStyle)
{
    const std::string name = "#" + std::to_string(ConstAttribGetNameTextId(4));
    struct Case
    {
        uint32_t styles;
        int32_t value, points;
        bool refunds;
        std::string text;
    };
    const Case cases[] = {
        // Values and raising: an empty line between; 3 to raise with 1 left is 2 short.
        {0x1000 | 0x4000, 7, 1, true, "708{1=5,2=7,10=" + name + "} 2 2 711{1=3,2=5,3=6,10=" + name + "} 712{1=2,10=" + name + "}"},
        {0x1000, 5, 1, true, "707{1=5,2=5,10=" + name + "}"},
        {0x1000, -3, 1, true, "708{1=5,2=0,10=" + name + "}"}, // a negative value shows as 0
        {0x4000, 7, 3, true, "711{1=3,2=5,3=6,10=" + name + "}"}, // enough points
        // Lowering: no refund outside an outpost (or with the state flag) adds the warning.
        {0x2000, 7, 1, true, "709{1=2,2=5,3=4,10=" + name + "}"},
        {0x2000, 7, 1, false, "709{1=2,2=5,3=4,10=" + name + "} 710"},
        {0x2000 | 0x4000, 7, 0, false,
         "709{1=2,2=5,3=4,10=" + name + "} 710 2 2 711{1=3,2=5,3=6,10=" + name + "} 712{1=3,10=" + name + "}"},
        // No section: the name and the description.
        {0, 7, 1, true, std::to_string(ConstAttribGetNameTextId(4)) + " 2 " + std::to_string(ConstAttribGetDescriptionTextId(4))},
    };
    for (const Case& c : cases)
    {
        s_entry.value = c.value;
        s_points = c.points;
        s_refunds = c.refunds;
        EXPECT_EQ(Built(c.styles), c.text) << std::hex << c.styles;
    }
}

TEST_F(GmTipCharAttribTest, TheOpenTipFollowsItsOwnAgentAndAttribute)
{
    const GmTipCharAttribCreate create = {70, 4};
    const unsigned tip = At(GmTipCharAttribProc, {100, 100, 500, 300}, GM_TIP_ATTRIB_VALUES, (uintptr_t)&create);
    Steps(2);
    const unsigned text = FrameGetChild(tip, GM_TIP_ATTRIB_CHILD_TEXT);
    auto shown = [text]
    {
        TArray<uint16_t> coded;
        FrameSendMsg(text, 88, 0, (uintptr_t)&coded);
        return ISegments(coded.Ptr());
    };
    const std::string name = "#" + std::to_string(ConstAttribGetNameTextId(4));
    EXPECT_EQ(shown(), "708{1=5,2=7,10=" + name + "}");
    struct Change
    {
        uint32_t msg, agent, attrib;
        bool rebuilt;
    };
    const Change changes[] = {
        {CHAR_MSG_ATTRIB_CHANGED, 71, 4, false}, // another agent
        {CHAR_MSG_ATTRIB_CHANGED, 70, 5, false}, // another attribute
        {CHAR_MSG_ATTRIB_CHANGED, 70, 4, true},
        {CHAR_MSG_ATTRIB_POINTS, 71, 0, false},
        {CHAR_MSG_ATTRIB_POINTS, 70, 0, true},
    };
    int32_t value = 7;
    for (const Change& c : changes)
    {
        s_entry.value = ++value;
        CharAttrib other = {c.attrib, 0, 0, 0, 0};
        Do(
            [&c, &other]
            {
                if (c.msg == CHAR_MSG_ATTRIB_CHANGED)
                {
                    const uintptr_t payload[2] = {c.agent, (uintptr_t)&other};
                    FrameBroadcastMsg(c.msg, (uintptr_t)payload, 0);
                }
                else
                {
                    const uint32_t payload[2] = {c.agent, 4};
                    FrameBroadcastMsg(c.msg, (uintptr_t)payload, 0);
                }
            });
        if (c.rebuilt)
            EXPECT_EQ(shown(), "708{1=5,2=" + std::to_string(value) + ",10=" + name + "}");
        else
            EXPECT_NE(shown(), "708{1=5,2=" + std::to_string(value) + ",10=" + name + "}") << c.agent << " " << c.attrib;
    }
    // No record, or an attribute past the table: an empty tip, no crash.
    const GmTipCharAttribCreate bad = {70, CHAR_ATTRIBS};
    for (const GmTipCharAttribCreate* create2 : {&bad, (const GmTipCharAttribCreate*)nullptr})
    {
        const unsigned empty = At(GmTipCharAttribProc, {100, 100, 500, 300}, GM_TIP_ATTRIB_VALUES, (uintptr_t)create2, 3);
        Steps(2);
        TArray<uint16_t> coded;
        FrameSendMsg(FrameGetChild(empty, GM_TIP_ATTRIB_CHILD_TEXT), 88, 0, (uintptr_t)&coded);
        EXPECT_EQ(ISegments(coded.Count() ? coded.Ptr() : nullptr), "");
    }
}
