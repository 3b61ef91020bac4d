// The agent name plate: the profession line's texts by what is known (read back from the coded
// strings as "T<id>{numbers,nested}"), the plate's lines side by side with the gap, and the
// profession-only plate.
#include "Tests/Support/CodedText.h"
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmNamePlate.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstChar.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

namespace
{

using namespace uitest;

// A null string reads as empty text, so a formatter that returns nothing fails the comparison
// instead of being dereferenced.
std::string ICodedForm(const uint16_t* w)
{
    return w ? CodedSegmentForm(CodedReadSegment(w)) : "";
}

class GmNamePlateTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] { ConstStartup(); });
        Step();
    }
};

} // namespace

TEST_F(GmNamePlateTest, TheProfessionLineByWhatIsKnown)
{
    // The profession names' text ids are read from the constant tables, so the expected strings
    // follow the tables when those ids change.
    std::string p1, p2;
    evtest::IRunInContext([&] {
        p1 = "T" + std::to_string(ConstCharGetProfessionName(1));
        p2 = "T" + std::to_string(ConstCharGetProfessionName(2));
    });
    Step();
    // Level -1 means unknown and drops the number from the arguments while the text id stays: {1,
    // 0, 7} gives T825 with 7 and the name, {1, 0, -1} gives T825 with the name alone. Without a
    // primary, a known level gives T705 and an unknown one the bare T1.
    const struct
    {
        uint32_t primary, secondary;
        int32_t level;
        std::string text;
    } cases[] = {
        {1, 2, 20, "T826{20," + p1 + "," + p2 + "}"},
        {1, 2, -1, "T826{" + p1 + "," + p2 + "}"},
        {1, 0, 7, "T825{7," + p1 + "}"},
        {1, 0, -1, "T825{" + p1 + "}"},
        {0, 0, 20, "T705{20}"},
        {0, 2, 20, "T705{20}"}, // a secondary without a primary reads as none
        {0, 0, -1, "T1"},
    };
    for (const auto& c : cases)
    {
        std::string text;
        // The coded string is turned into a std::string within the same context call, so its
        // pointer is not used after the step.
        evtest::IRunInContext([&] { text = ICodedForm(GmFormatProfessions(c.primary, c.secondary, c.level)); });
        Step();
        EXPECT_EQ(text, c.text) << c.primary << " " << c.secondary << " " << c.level;
    }
}

TEST_F(GmNamePlateTest, ItsLinesStandSideBySideAndAProfessionOnlyPlateHasNoName)
{
    const unsigned plate = At(GmNamePlateProc, {100, 100, 600, 140});
    // The last argument gives this plate its own child code, 2, beside the first plate on the same
    // parent.
    const unsigned only = At(GmNamePlateProc, {100, 200, 600, 240}, GM_NAME_PLATE_STYLE_NO_NAME | GM_NAME_PLATE_STYLE_FADED, 0, 2);
    ASSERT_NE(plate, 0u);
    ASSERT_NE(only, 0u);
    const GmProfessionLine line = {1, 0, 5};
    evtest::IRunInContext([&] {
        // The name is sent first but stands to the right of the professions, so the order of the
        // messages does not decide the layout.
        FrameSendMsg(plate, GM_NAME_PLATE_MSG_SET_NAME, (uintptr_t)TextEncodeString(705), 0);
        FrameSendMsg(plate, GM_NAME_PLATE_MSG_SET_PROFESSIONS, (uintptr_t)&line, 0);
        FrameSendMsg(only, GM_NAME_PLATE_MSG_SET_PROFESSIONS, (uintptr_t)&line, 0);
    });
    Steps(3);
    EXPECT_EQ(FrameGetChild(only, GM_NAME_PLATE_CHILD_NAME), 0u);
    EXPECT_NE(FrameGetChild(only, GM_NAME_PLATE_CHILD_PROFESSIONS), 0u);
    EXPECT_EQ(FrameGetOpacity(only), 0.5f);
    const Rect professions = FrameGetOuterRect(FrameGetChild(plate, GM_NAME_PLATE_CHILD_PROFESSIONS));
    const Rect name = FrameGetOuterRect(FrameGetChild(plate, GM_NAME_PLATE_CHILD_NAME));
    EXPECT_FLOAT_EQ(name.x0, professions.x1 + 6);
    Vec2 size = {};
    // The offered width of 500 is not filled: the plate asks for its two lines and the gap of 6
    // between them.
    evtest::IRunInContext([&] { size = FrameMeasure(plate, {500, 40}); });
    Step();
    EXPECT_FLOAT_EQ(size.x, (professions.x1 - professions.x0) + 6 + (name.x1 - name.x0));
}
