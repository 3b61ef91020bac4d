// The character card selector: the art by the place a character was last, cards by name (select,
// delete keeping the place, rename), no portraits on a device without render targets and eleven
// cards sharing the eight portraits on one with them.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Engine/Gr/GrDevice.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/Pregame/UiChCardSelector.h"
#include "Vy/Ui/UiChModel.h"

#include <string>

namespace
{

using namespace uitest;

NetCharacter IRecord(const std::u16string& name)
{
    NetCharacter c = {};
    name.copy(c.name, 20);
    c.dataBytes = 1; // the empty summary
    return c;
}


class UiChCardSelectorTest : public UiFixture
{
protected:
    unsigned Selector(const std::vector<std::u16string>& names)
    {
        const unsigned selector = At(UiChCardSelectorProc, {0, 0, 600, 200}, 0, 0);
        for (const std::u16string& name : names)
        {
            if (name.empty())
            {
                const UiChCardAdd empty = {nullptr, nullptr};
                FrameSendMsg(selector, UI_CH_CARDS_MSG_ADD, (uintptr_t)&empty, 0);
                continue;
            }
            const NetCharacter record = IRecord(name);
            CUiChModel* model = new CUiChModel;
            model->IncRef();
            const UiChCardAdd add = {&record, model};
            FrameSendMsg(selector, UI_CH_CARDS_MSG_ADD, (uintptr_t)&add, 0);
            model->DecRef(); // the card keeps its own
        }
        return selector;
    }
    static int32_t Selected(unsigned selector)
    {
        int32_t index = -2;
        FrameSendMsg(selector, UI_CH_CARDS_MSG_GET_SELECTED, 0, (uintptr_t)&index);
        return index;
    }
};

} // namespace

TEST_F(UiChCardSelectorTest, TheArtFollowsThePlaceTheCharacterWasLast)
{
    EXPECT_EQ(UiChCardArt(false, 0), 164404u); // a summary that did not decode
    EXPECT_EQ(UiChCardArt(true, 877), 164404u);
    // The art of each mission type, as the selection screen's table gives it.
    const uint32_t byType[27] = {164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
                                 164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
                                 283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400};
    unsigned checked = 0;
    for (uint32_t mission = 0; mission < 877; ++mission)
        if (const ConstMissionClientData* row = ConstMissionGetClientData(mission))
        {
            const uint32_t expected = row->mapType < 27 ? byType[row->mapType] : 164404u;
            EXPECT_EQ(UiChCardArt(true, mission), expected) << mission;
            ++checked;
        }
    EXPECT_GT(checked, 0u);
}

TEST_F(UiChCardSelectorTest, CardsAreFoundByNameAndADeletedOneKeepsItsPlace)
{
    const unsigned selector = Selector({u"Aril Venn", u"", u"Cato"});
    FrameSendMsg(selector, UI_CH_CARDS_MSG_SELECT, (uintptr_t)u"Cato", 0);
    EXPECT_EQ(Selected(selector), 2);
    FrameSendMsg(selector, UI_CH_CARDS_MSG_SELECT, (uintptr_t)u"Nobody", 0); // nothing changes
    EXPECT_EQ(Selected(selector), 2);

    char16_t names[40] = {};
    std::u16string(u"Cato").copy(names, 4);
    std::u16string(u"Cato Renamed").copy(names + 20, 12);
    FrameSendMsg(selector, UI_CH_CARDS_MSG_RENAME, (uintptr_t)names, 0);
    FrameSendMsg(selector, UI_CH_CARDS_MSG_SELECT, (uintptr_t)u"Cato Renamed", 0);
    EXPECT_EQ(Selected(selector), 2);

    FrameSendMsg(selector, UI_CH_CARDS_MSG_DELETED, (uintptr_t)u"Aril Venn", 0);
    FrameSendMsg(selector, UI_CH_CARDS_MSG_SELECT, (uintptr_t)u"Aril Venn", 0);
    EXPECT_EQ(Selected(selector), 2); // no card has the name now
    FrameSendMsg(selector, UI_CH_CARDS_MSG_SELECT, (uintptr_t)u"Cato Renamed", 0);
    EXPECT_EQ(Selected(selector), 2); // the deleted card's place is still there
}

TEST_F(UiChCardSelectorTest, WithoutRenderTargetsNoCardTakesAPortrait)
{
    std::vector<std::u16string> names;
    for (char16_t c = u'A'; c < u'A' + 11; ++c)
        names.push_back(std::u16string(u"Hero ") + c);
    const unsigned selector = Selector(names);
    for (unsigned i = 0; i < 10; ++i)
        Step();
    int32_t owners[UI_CH_CARDS_TARGETS];
    bool portraits = true;
    UiChCardSelectorTargetsForTests(selector, owners, &portraits);
    EXPECT_FALSE(portraits); // the test device reports no render targets
    for (int32_t owner : owners)
        EXPECT_EQ(owner, -1);
    // Every card shows the empty card, a character's as well as an empty slot's.
    std::vector<int32_t> faces;
    UiChCardSelectorFacesForTests(selector, &faces);
    EXPECT_EQ(faces, std::vector<int32_t>(11, -1));
}

// Eleven characters on a device with render targets: eight portraits go round. Each card on the
// control's path shows a portrait of its own; a card whose target passes to another shows the
// empty card, never the other's portrait, and is drawn again when it is back on the path.
TEST_F(UiChCardSelectorTest, ElevenCardsShareTheEightPortraitsAndNoTwoShowOne)
{
    // The device the selector is made on, and the one it draws on.
    const auto withTargets = [] {
        GrDeviceSetModeMetric(HGrDevice(), GR_MODE_WINDOWED, GR_METRIC_CAPS, GR_CAPS_RENDER_TARGETS);
        GrDeviceSetMode(HGrDevice(), GR_MODE_WINDOWED);
    };
    withTargets();
    evtest::IRunInContext(withTargets);
    std::vector<std::u16string> names;
    for (char16_t c = u'A'; c < u'A' + 11; ++c)
        names.push_back(std::u16string(u"Hero ") + c);
    const unsigned selector = Selector(names);
    const unsigned control = FrameGetChild(selector, UI_CH_CARDS_CHILD_CONTROL);
    // What the cards show after the selection of card `chosen` has scrolled into view; the cards
    // on the path then.
    auto settle = [&](int chosen, std::vector<int32_t>* faces) {
        if (chosen >= 0)
            FrameSendMsg(selector, UI_CH_CARDS_MSG_SELECT, (uintptr_t)names[(unsigned)chosen].c_str(), 0);
        for (unsigned i = 0; i < 60; ++i)
            Step();
        int32_t owners[UI_CH_CARDS_TARGETS];
        bool portraits = false;
        UiChCardSelectorTargetsForTests(selector, owners, &portraits);
        EXPECT_TRUE(portraits);
        UiChCardSelectorFacesForTests(selector, faces);
        EXPECT_EQ(faces->size(), 11u);
        std::vector<unsigned> onPath;
        for (unsigned i = 0; i < faces->size(); ++i)
        {
            uint32_t on = 0;
            FrameSendMsg(control, UI_CARD_MSG_IS_ON_PATH, i, (uintptr_t)&on);
            const int32_t face = (*faces)[i];
            if (on)
            {
                onPath.push_back(i);
                EXPECT_GE(face, 0) << "card " << i << " is on the path without its portrait";
            }
            if (face >= 0)
            {
                EXPECT_EQ(owners[face], (int32_t)i) << "card " << i << " shows another's portrait";
            }
        }
        return onPath;
    };
    std::vector<int32_t> faces;
    // Seven of the eleven stand on the path at first (places 0 to 1 of 8, the row centred).
    EXPECT_EQ(settle(-1, &faces), (std::vector<unsigned>{2, 3, 4, 5, 6, 7, 8}));
    // The last card chosen: the row scrolls to its end and the cards coming in take targets,
    // the eighth and then the first, whose card (the leftmost shown before) goes back to empty.
    const std::vector<unsigned> right = settle(10, &faces);
    EXPECT_EQ(right.back(), 10u);
    EXPECT_EQ(faces[2], -1);
    // Back to the first card: the cards that gave their targets away are drawn again.
    const std::vector<unsigned> left = settle(0, &faces);
    EXPECT_EQ(left.front(), 0u);
    EXPECT_GE(faces[2], 0);
}

// The band behind the cards: two halves meeting in the middle along the bottom, 256 high, each
// 502 wide, or half the selector when it is narrower than 1004.
TEST_F(UiChCardSelectorTest, TheBandBehindTheCardsMeetsInTheMiddleAndNarrowsWithTheSelector)
{
    const struct
    {
        float width;
        Rect left, right;
    } cases[] = {
        {1200, {98, 0, 600, 256}, {600, 0, 1102, 256}},
        {1004, {0, 0, 502, 256}, {502, 0, 1004, 256}},
        {600, {0, 0, 300, 256}, {300, 0, 600, 256}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        const unsigned selector = Selector({u"Abel"});
        FrameSetRect(selector, {0, 0}, {c.width, 160});
        std::vector<std::string> band;
        for (const std::string& line : Redraw(selector))
            if (line.rfind("art:200570:", 0) == 0)
                band.push_back(line);
        EXPECT_EQ(band, (std::vector<std::string>{"art:200570:0@0:" + IRectText(c.left),
                                                  "art:200570:0@0:" + IRectText(c.right)}));
        FrameDestroy(selector);
        Step();
    }
}
