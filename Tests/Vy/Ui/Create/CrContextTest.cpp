// The creation context on a fake clock with recording clients: the appearance word, random
// appearances, the spacing of the profession and colour requests, chapters and the ready rule.
#include "Tests/Support/CompositeDataWriter.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Ui/Create/CrContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Stands in for the clock, the random source, the server and the item, message, text and music
// services that a CrContext reaches through CrContextClients, and keeps what it was asked to do.
// CrContextTest resets this state, creates a context on it, and the tests then drive the context
// by calling setters, moving the clock, ticking and confirming. Everything is static because the
// clients are lambdas without captures, so the state outlives a test and must be reset in SetUp.
// Creation may record entries too, which is why tests clear a list just before the step they
// measure.
struct IRecorder
{
    // The clock in milliseconds. It stands still unless a test moves it, so a limit can be checked
    // to the millisecond.
    static inline uint32_t s_now;
    // The next random number. It counts 0, 1, 2 and so on from SetUp, which makes random
    // appearances repeatable.
    static inline uint32_t s_random;
    static inline std::vector<std::string> s_sent;      // "96 chapter profession", "132 slot colour"
    static inline std::vector<uint32_t> s_broadcasts;   // message ids
    // Runs parallel to s_broadcasts: entry i is the wparam of message i. Clearing only one of the
    // two breaks the pairing for a test that reads both by index.
    static inline std::vector<uint32_t> s_broadcastArgs;
    static inline uint32_t s_equipped[9];                // by item equip slot
    static inline uint32_t s_itemSlot[64];               // item id -> item equip slot
    static inline std::vector<unsigned> s_genders;       // the text gender set
    static inline std::vector<uint32_t> s_music;         // music keys started

    static const CrContextClients* Clients()
    {
        // The lambdas fill the members by position. The clock and the random source have the same
        // signature, so swapping them would still compile. The client between the broadcast and
        // the text gender is accepted and ignored, so calls to it leave no trace here.
        static const CrContextClients clients = {
            [] { return s_now; },
            [] { return s_random++; },
            [](uint32_t chapter, uint32_t profession) {
                s_sent.push_back("96 " + std::to_string(chapter) + " " + std::to_string(profession));
            },
            [](uint32_t slot, uint32_t color) {
                s_sent.push_back("132 " + std::to_string(slot) + " " + std::to_string(color));
            },
            [](uint32_t item) { return item < 64 ? s_itemSlot[item] : 9u; },
            [](unsigned slot) { return slot < 9 ? s_equipped[slot] : 0u; },
            [](uint32_t msg, uintptr_t wparam) {
                s_broadcasts.push_back(msg);
                s_broadcastArgs.push_back((uint32_t)wparam);
            },
            [](unsigned, uint32_t) {},
            [](unsigned gender) { s_genders.push_back(gender); },
            [](uint32_t key) { s_music.push_back(key); },
        };
        return &clients;
    }
};

class CrContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IRecorder::s_now = 100000;
        IRecorder::s_random = 0;
        IRecorder::s_sent.clear();
        IRecorder::s_broadcasts.clear();
        IRecorder::s_broadcastArgs.clear();
        IRecorder::s_genders.clear();
        IRecorder::s_music.clear();
        memset(IRecorder::s_equipped, 0, sizeof(IRecorder::s_equipped));
        // 9 is one past the last index of s_equipped, so it stands for no slot. An item answers a
        // colour request only after a test has given it a slot from 0 to 8.
        for (uint32_t& s : IRecorder::s_itemSlot)
            s = 9;
        // The clients go in before the context is created, so that whatever creation asks for
        // already reaches the recorder.
        CrContextSetClients(IRecorder::Clients());
        // Faces and hair styles for every race and profession 1-10: 4 faces, 3 styles.
        CompositeDataWriter writer;
        // One row for each race. The same part fills every entry because the tests depend on the
        // lengths of the lists, not on what the parts contain.
        writer.rows = 3;
        const uint16_t part = writer.AddItem(CompositeDataWriter::Header(1, 1), {});
        for (unsigned row = 0; row < 3; ++row)
            for (unsigned p = 1; p < 11; ++p)
                for (unsigned list : {COMPOSITE_LIST_FACES_SEX0, COMPOSITE_LIST_FACES_SEX1})
                    writer.SetList(row, p, list, {part, part, part, part});
        for (unsigned row = 0; row < 3; ++row)
            for (unsigned p = 1; p < 11; ++p)
                for (unsigned list : {COMPOSITE_LIST_HAIR_SEX0, COMPOSITE_LIST_HAIR_SEX1})
                    writer.SetList(row, p, list, {part, part, part});
        const std::vector<uint8_t> bytes = writer.Bytes();
        // Drops tables that are still loaded, so that the parse below supplies the only data in
        // use.
        CompositeDataFree();
        ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
        m_context = CrContextCreate(7);
        CrContextSetPve(m_context);
    }
    void TearDown() override
    {
        // The context goes first, while its clients and the composite data are still in place.
        // Both are global and would otherwise carry over into the next test.
        CrContextDestroy(m_context);
        CrContextSetClients(nullptr);
        CompositeDataFree();
    }
    // Confirms the outstanding profession request as the server does.
    void Confirm(uint32_t profession)
    {
        // Only one profession request may be out at a time, so a test that leaves this out sees
        // its later profession choices wait.
        CrContextSetProfession(m_context, profession);
    }
    static void Advance(uint32_t ms)
    {
        // Moving the clock sends nothing by itself. A deferred request goes out on a later
        // CrContextTick.
        IRecorder::s_now += ms;
    }
    unsigned Count(uint32_t msg) const
    {
        unsigned n = 0;
        // The comparison adds 1 for a match and 0 otherwise. The count runs from the last clear of
        // s_broadcasts.
        for (uint32_t m : IRecorder::s_broadcasts)
            n += m == msg;
        return n;
    }

    CrContext* m_context = nullptr;
};

TEST_F(CrContextTest, TheBodyScaleGoesRoundTheWordFromMinusEightToSeven)
{
    // The field holds four bits in two's complement: -8 is stored as 8, -1 as 15 and 7 as 7.
    // CrContextGetBodyScale restores the sign, while the general getter returns the raw bits,
    // hence the & 15 below.
    for (int32_t scale = -8; scale <= 7; ++scale)
    {
        CrContextSetAppearanceField(m_context, CR_FIELD_BODY_SCALE, scale);
        EXPECT_EQ(CrContextGetBodyScale(m_context), scale);
        EXPECT_EQ(CrContextGetAppearanceField(m_context, CR_FIELD_BODY_SCALE), (uint32_t)scale & 15);
    }
    // The other fields keep their values through a body-scale change.
    const uint32_t face = CrContextGetAppearanceField(m_context, CR_FIELD_FACE);
    const uint32_t skin = CrContextGetAppearanceField(m_context, CR_FIELD_SKIN_COLOR);
    CrContextSetAppearanceField(m_context, CR_FIELD_BODY_SCALE, 3);
    EXPECT_EQ(CrContextGetAppearanceField(m_context, CR_FIELD_FACE), face);
    EXPECT_EQ(CrContextGetAppearanceField(m_context, CR_FIELD_SKIN_COLOR), skin);
    EXPECT_EQ(CrContextGetAppearanceField(m_context, CR_FIELD_PROFESSION), 1u);
    EXPECT_EQ(CrContextGetAppearanceField(m_context, CR_FIELD_SEX), CrContextGetSex(m_context));
}

TEST_F(CrContextTest, AChangedFieldIsBroadcastOnceAndAnUnchangedOneNotAtAll)
{
    const uint32_t style = CrContextGetAppearanceField(m_context, CR_FIELD_HAIR_STYLE);
    IRecorder::s_broadcasts.clear();
    CrContextSetAppearanceField(m_context, CR_FIELD_HAIR_STYLE, (int32_t)style);
    EXPECT_EQ(Count(CR_MSG_APPEARANCE), 0u);
    // The next of the fixture's three styles, wrapping round: 0 gives 1 and 2 gives 0. It always
    // differs from the current style and always exists.
    CrContextSetAppearanceField(m_context, CR_FIELD_HAIR_STYLE, (int32_t)(style + 1) % 3);
    EXPECT_EQ(Count(CR_MSG_APPEARANCE), 1u);
    EXPECT_EQ(IRecorder::s_broadcastArgs.back(), CR_FIELD_HAIR_STYLE);
}

// Whether the value is the value of one of the first n choices.
bool IIsChoice(unsigned field, uint32_t value, unsigned n, unsigned race, unsigned sex, unsigned profession)
{
    // An appearance word holds values, not list positions, so each choice is converted before it
    // is compared. For the later races a face's value lies beyond its index.
    for (unsigned i = 0; i < n; ++i)
        if (CrAppearanceIndexToValue(field, i, race, sex, profession) == value)
            return true;
    return false;
}

TEST_F(CrContextTest, RandomAppearancesStayInsideTheChoicesAndAreZeroWithoutThem)
{
    unsigned words = 0;
    for (unsigned race = 0; race < 3; ++race)
        for (unsigned sex = 0; sex < 2; ++sex)
            for (unsigned profession = 1; profession < 11; ++profession)
            {
                const uint32_t word = CrRandomAppearance(race, profession, sex);
                // Zero can only mean that there is no appearance, since a real word carries a
                // profession of at least 1.
                if (!word)
                    continue; // no selectable colour for this combination
                ++words;
                EXPECT_EQ(CharCliAppearanceGet(CR_FIELD_RACE, word), race);
                EXPECT_EQ(CharCliAppearanceGet(CR_FIELD_PROFESSION, word), profession);
                EXPECT_EQ(CharCliAppearanceGet(CR_FIELD_SEX, word), sex);
                EXPECT_TRUE(IIsChoice(CR_FIELD_FACE, CharCliAppearanceGet(CR_FIELD_FACE, word), 4, race, sex, profession));
                EXPECT_TRUE(
                    IIsChoice(CR_FIELD_HAIR_STYLE, CharCliAppearanceGet(CR_FIELD_HAIR_STYLE, word), 3, race, sex, profession));
            }
    // The loops cover 3 x 2 x 10 = 60 combinations. Without this bound the test would pass even if
    // every one of them were skipped.
    EXPECT_GT(words, 20u);
    EXPECT_EQ(CrRandomAppearance(0, 0, 0), 0u);
    // With the face and hair lists gone, race 0 and profession 1 no longer have a choice to draw
    // from.
    CompositeDataFree();
    EXPECT_EQ(CrRandomAppearance(0, 1, 0), 0u); // no faces, no hair styles
}

TEST_F(CrContextTest, FacesOfTheLaterRacesAreNumberedAfterTheEarlierOnes)
{
    // The offsets come from the constant tables, not from the four faces of the fixture's
    // composite data. Note the argument order: profession comes before sex here, but after it in
    // CrAppearanceIndexToValue.
    const unsigned c0 = ConstCharGetAppearanceCount(CR_FIELD_FACE, 0, 1, 0);
    const unsigned c1 = ConstCharGetAppearanceCount(CR_FIELD_FACE, 1, 1, 0);
    EXPECT_EQ(CrAppearanceIndexToValue(CR_FIELD_FACE, 2, 0, 0, 1), 2u);
    EXPECT_EQ(CrAppearanceIndexToValue(CR_FIELD_FACE, 2, 1, 0, 1), c0 + 2);
    EXPECT_EQ(CrAppearanceIndexToValue(CR_FIELD_FACE, 2, 2, 0, 1), c0 + c1 + 2);
    // The inverse takes the earlier races' faces off again: c0 + c1 + 2 gives back choice 2.
    EXPECT_EQ(CrAppearanceValueToIndex(CR_FIELD_FACE, c0 + c1 + 2, 2, 0, 1), 2u);
    EXPECT_EQ(CrAppearanceValueToIndex(CR_FIELD_FACE, 1, 2, 0, 1), 1u); // outside race 2: unchanged
    // The body scale and the other fields keep the index.
    EXPECT_EQ(CrAppearanceIndexToValue(CR_FIELD_BODY_SCALE, 5, 2, 0, 1), 5u);
}

TEST_F(CrContextTest, ChoosingAChapterRequestsTheProfessionItKeeps)
{
    // Profession 3 is a core profession: chapter 2 resets it to 1.
    CrContextSetChapter(m_context, 1);
    Confirm(1);
    // More than the 50 ms that must lie between profession requests, so the next choice goes out
    // at once instead of waiting for a tick.
    Advance(100);
    CrContextSetProfessionDeferred(m_context, 3);
    Confirm(3);
    IRecorder::s_sent.clear();
    Advance(100);
    CrContextSetChapter(m_context, 2);
    ASSERT_FALSE(IRecorder::s_sent.empty());
    EXPECT_EQ(IRecorder::s_sent[0], "96 2 1");
    // The colours of the seven equipment slots go again with it.
    EXPECT_EQ(IRecorder::s_sent.size(), 8u);
    Confirm(1);
    // Profession 7 belongs to chapter 2 and stays.
    Advance(100);
    CrContextSetProfessionDeferred(m_context, 7);
    Confirm(7);
    IRecorder::s_sent.clear();
    Advance(100);
    CrContextSetChapter(m_context, 2);
    EXPECT_EQ(IRecorder::s_sent[0], "96 2 7");
    // Campaign and race both count from 0, so chapter 2 gives 1 for each.
    EXPECT_EQ(CrContextGetCampaign(m_context), 1u);
    EXPECT_EQ(CrContextGetAppearanceField(m_context, CR_FIELD_RACE), 1u);
    Confirm(7);
    EXPECT_EQ(CrContextGetProfession(m_context), 7u);
}

TEST_F(CrContextTest, ProfessionRequestsAreFiftyMillisecondsApartAndOneAtATime)
{
    CrContextSetChapter(m_context, 1); // 96 now
    IRecorder::s_sent.clear();
    CrContextSetProfessionDeferred(m_context, 4); // the first is still out: pending
    // Ticking does not help while the first request is unanswered, whatever the clock says.
    CrContextTick(m_context);
    EXPECT_TRUE(IRecorder::s_sent.empty());
    Confirm(1);
    CrContextTick(m_context); // the answer came at once, but 50 ms have not passed
    EXPECT_TRUE(IRecorder::s_sent.empty());
    // The gap is measured from the sending of the last request, not from its answer: a tick at 49
    // ms sends nothing, and at exactly 50 ms the waiting profession goes out.
    Advance(49);
    CrContextTick(m_context);
    EXPECT_TRUE(IRecorder::s_sent.empty());
    Advance(1);
    CrContextTick(m_context);
    ASSERT_FALSE(IRecorder::s_sent.empty());
    EXPECT_EQ(IRecorder::s_sent[0], "96 1 4");
    // A PvP character asks with chapter 0.
    Confirm(4);
    CrContextSetPvp(m_context);
    IRecorder::s_sent.clear();
    // Exactly 50 ms after the last request, so the call itself sends the next one and no tick is
    // needed.
    Advance(50);
    CrContextSetProfessionDeferred(m_context, 2);
    EXPECT_EQ(IRecorder::s_sent[0], "96 0 2");
}

TEST_F(CrContextTest, TwoColourChangesAHundredMillisecondsApartSendOneRequestHalfASecondAfterTheSecond)
{
    CrContextSetChapter(m_context, 1);
    Confirm(1);
    IRecorder::s_sent.clear();
    CrContextSetSlotColor(m_context, 1, 5); // nothing was asked for half a second: sent at once
    ASSERT_EQ(IRecorder::s_sent.size(), 1u);
    EXPECT_EQ(IRecorder::s_sent[0], "132 2 5"); // the torso's item equip slot
    // Item 12 now lies in item equip slot 2, the one named in the request, so its arrival answers
    // the request for the context's slot 1.
    IRecorder::s_itemSlot[12] = 2;
    CrContextOnItemAdded(m_context, 12);
    EXPECT_EQ(CrContextGetSlotItem(m_context, 1), 12u);
    Advance(100);
    // Colour 6 falls within half a second of the first request and has to wait. Colour 7 then
    // replaces it and starts the wait afresh, so 6 is never sent.
    CrContextSetSlotColor(m_context, 1, 6);
    Advance(100);
    CrContextSetSlotColor(m_context, 1, 7);
    EXPECT_TRUE(CrContextIsSlotBusy(m_context, 1));
    const uint32_t second = IRecorder::s_now;
    // Ticks at 0, 7, 14 and so on up to 497 ms, to show that ticking often does not bring the
    // request forward.
    for (; IRecorder::s_now - second < 499; Advance(7))
        CrContextTick(m_context);
    // The loop leaves the clock at 504 ms, past the limit, so it is set back to 499. No tick ran
    // at 504, so the context never saw that time.
    IRecorder::s_now = second + 499;
    CrContextTick(m_context);
    EXPECT_EQ(IRecorder::s_sent.size(), 1u);
    Advance(1);
    CrContextTick(m_context);
    ASSERT_EQ(IRecorder::s_sent.size(), 2u);
    EXPECT_EQ(IRecorder::s_sent[1], "132 2 7");
    CrContextOnItemAdded(m_context, 12);
    EXPECT_FALSE(CrContextIsSlotBusy(m_context, 1));
    // The answered colour must not be sent a second time once another half second has passed.
    Advance(1000);
    CrContextTick(m_context);
    EXPECT_EQ(IRecorder::s_sent.size(), 2u);
}

TEST_F(CrContextTest, APvpCharacterWithNothingInASlotDropsItsDeferredColour)
{
    CrContextSetPvp(m_context);
    CrContextSetChapter(m_context, 1);
    Confirm(1);
    IRecorder::s_sent.clear();
    // The recorder has nothing equipped and no item with a slot. A PvE character in the same
    // position sends its colour, as the test before this one shows; here the request is dropped
    // and the slot does not stay busy.
    CrContextSetSlotColor(m_context, 2, 4);
    EXPECT_FALSE(CrContextIsSlotBusy(m_context, 2));
    Advance(1000);
    CrContextTick(m_context);
    EXPECT_TRUE(IRecorder::s_sent.empty());
}

TEST_F(CrContextTest, OnceCreatedChangesAreStoredButNeverSent)
{
    CrContextSetChapter(m_context, 1);
    Confirm(1);
    CrContextSetCreated(m_context);
    IRecorder::s_sent.clear();
    // Long enough for both spacing rules to have run out, so only the created state can hold the
    // requests back.
    Advance(1000);
    CrContextSetProfessionDeferred(m_context, 2);
    CrContextSetSlotColor(m_context, 0, 7);
    EXPECT_EQ(CrContextGetSlotColor(m_context, 0), 7u);
    for (int i = 0; i < 10; ++i)
    {
        Advance(1000);
        CrContextTick(m_context);
    }
    EXPECT_TRUE(IRecorder::s_sent.empty());
}

TEST_F(CrContextTest, ReadyNeedsAValidNameAndNothingPendingAndIsBroadcastOnChangesOnly)
{
    CrContextSetChapter(m_context, 1); // a request is out
    IRecorder::s_broadcasts.clear();
    CrContextSetNameValid(m_context, true);
    EXPECT_FALSE(CrContextIsReady(m_context));
    // The state was not ready before the name became valid and still is not, so there is no change
    // to tell.
    EXPECT_EQ(Count(CR_MSG_READY), 0u);
    Confirm(1);
    EXPECT_TRUE(CrContextIsReady(m_context));
    EXPECT_EQ(Count(CR_MSG_READY), 1u);
    CrContextSetNameValid(m_context, true);
    EXPECT_EQ(Count(CR_MSG_READY), 1u);
    // A colour request keeps it not ready until it has been answered.
    CrContextSetSlotColor(m_context, 3, 8);
    EXPECT_FALSE(CrContextIsReady(m_context));
    EXPECT_EQ(Count(CR_MSG_READY), 2u);
    Advance(500);
    // Time alone does not make the context ready. The colour request is still unanswered after
    // half a second.
    CrContextTick(m_context);
    EXPECT_FALSE(CrContextIsReady(m_context));
    // Item equip slot 6 belongs to the context's slot 3, so adding item 20 answers that slot's
    // request.
    IRecorder::s_itemSlot[20] = 6;
    CrContextOnItemAdded(m_context, 20);
    EXPECT_TRUE(CrContextIsReady(m_context));
    EXPECT_EQ(Count(CR_MSG_READY), 3u);
    // A pending profession also counts.
    CrContextSetNameValid(m_context, false);
    CrContextSetNameValid(m_context, true);
    CrContextSetProfessionDeferred(m_context, 5);
    EXPECT_FALSE(CrContextIsReady(m_context));
}

TEST_F(CrContextTest, PvpClearsTheModesAndChaptersOtherThanOneClearOptionB)
{
    CrContextSetFlags(m_context, CR_FLAG_MODE_A | CR_FLAG_MODE_B);
    EXPECT_EQ(CrContextGetMode(m_context), 3u);
    // What remains shows the bits of the mode: CR_FLAG_MODE_B counts 1 and CR_FLAG_MODE_A counts
    // 2. Chapter 3 below therefore turns 3 into 2.
    CrContextClearFlags(m_context, CR_FLAG_MODE_A);
    EXPECT_EQ(CrContextGetMode(m_context), 1u);
    CrContextSetFlags(m_context, CR_FLAG_MODE_A);
    CrContextSetChapter(m_context, 3);
    EXPECT_EQ(CrContextGetMode(m_context), 2u);
    CrContextSetPvp(m_context);
    EXPECT_EQ(CrContextGetMode(m_context), 0u);
    EXPECT_TRUE(CrContextIsPvp(m_context));
}

TEST_F(CrContextTest, AProfessionIsOfferedInItsOwnChapterOrWhenItIsACoreProfession)
{
    CrContextSetChapter(m_context, 2);
    for (uint32_t p = 1; p <= 10; ++p)
    {
        // Chapter 0 marks a core profession, which is offered in whatever chapter is chosen.
        const uint32_t chapter = ConstCharGetProfessionChapter(p);
        EXPECT_EQ(CrContextIsProfessionAvailable(m_context, p), chapter == 0 || chapter == 2) << p;
    }
}

TEST_F(CrContextTest, ANewSexSetsTheTextGenderAndTheSameSexDoesNothing)
{
    // The sex is read from the context instead of being assumed, and 1 - sex then gives the other
    // one.
    const uint32_t sex = CrContextGetSex(m_context);
    IRecorder::s_broadcasts.clear();
    IRecorder::s_genders.clear();
    CrContextSetSex(m_context, sex);
    EXPECT_EQ(Count(CR_MSG_SEX), 0u);
    EXPECT_TRUE(IRecorder::s_genders.empty());
    CrContextSetSex(m_context, 1 - sex);
    EXPECT_EQ(CrContextGetSex(m_context), 1 - sex);
    EXPECT_EQ(Count(CR_MSG_SEX), 1u);
    EXPECT_EQ(IRecorder::s_genders, std::vector<unsigned>{1 - sex});
    // The current word is now the other sex's.
    EXPECT_EQ(CrContextGetAppearance(m_context), CrContextGetAppearanceForSex(m_context, 1 - sex));
    EXPECT_EQ(CrContextGetAppearanceField(m_context, CR_FIELD_SEX), 1 - sex);
}

TEST_F(CrContextTest, TheProfessionStepPlaysTheMusicOfTheConfirmedProfession)
{
    CrContextSetChapter(m_context, 1);
    Confirm(1);
    IRecorder::s_broadcasts.clear();
    CrContextSetState(m_context, CR_STATE_PROFESSION);
    EXPECT_EQ(Count(CR_MSG_STATE), 1u);
    // s_music has not been cleared since SetUp, so this also shows that creation, the chapter
    // choice and the confirmation before this step started no music.
    ASSERT_EQ(IRecorder::s_music.size(), 1u);
    const uint32_t first = IRecorder::s_music[0];
    CrContextSetState(m_context, CR_STATE_PROFESSION); // the same step: nothing
    EXPECT_EQ(Count(CR_MSG_STATE), 1u);
    EXPECT_EQ(IRecorder::s_music.size(), 1u);
    // A profession confirmed on this step brings its own music; on another step none.
    Advance(100);
    CrContextSetProfessionDeferred(m_context, 4);
    Confirm(4);
    ASSERT_EQ(IRecorder::s_music.size(), 2u);
    EXPECT_NE(IRecorder::s_music[1], first);
    CrContextSetState(m_context, CR_STATE_SEX);
    Advance(100);
    CrContextSetProfessionDeferred(m_context, 2);
    Confirm(2);
    EXPECT_EQ(IRecorder::s_music.size(), 2u);
}

TEST_F(CrContextTest, EveryChapterChoiceIsToldAndNoChapterDropsThePendingProfession)
{
    IRecorder::s_broadcasts.clear();
    IRecorder::s_broadcastArgs.clear();
    CrContextSetChapter(m_context, 1); // a request is out
    CrContextSetChapter(m_context, 1); // the same chapter: told again, its profession waits
    std::vector<uint32_t> chapters;
    // The chapter choices broadcast other messages as well, so the arguments are picked out by the
    // message at the same index.
    for (size_t i = 0; i < IRecorder::s_broadcasts.size(); ++i)
        if (IRecorder::s_broadcasts[i] == CR_MSG_CHAPTER)
            chapters.push_back(IRecorder::s_broadcastArgs[i]);
    EXPECT_EQ(chapters, (std::vector<uint32_t>{1, 1}));
    CrContextSetProfessionDeferred(m_context, 4);
    CrContextSetNameValid(m_context, true);
    EXPECT_FALSE(CrContextIsReady(m_context));
    // Profession 4 is still waiting behind the unanswered first request. Choosing no chapter
    // discards it but leaves that request out, which is why the context becomes ready only after
    // the confirmation below.
    CrContextSetChapter(m_context, 0);
    EXPECT_EQ(IRecorder::s_broadcasts.back(), CR_MSG_CHAPTER);
    EXPECT_EQ(IRecorder::s_broadcastArgs.back(), 0u);
    Confirm(1);
    EXPECT_TRUE(CrContextIsReady(m_context)); // nothing waits any more
    IRecorder::s_sent.clear();
    // Half a second of ticks is ten times the profession spacing, so a profession that was still
    // waiting would show up.
    for (int i = 0; i < 5; ++i)
    {
        Advance(100);
        CrContextTick(m_context);
    }
    EXPECT_TRUE(IRecorder::s_sent.empty());
}

// The value a chapter list's entry stands for, by the constant tables.
uint32_t IChapterValue(unsigned field, unsigned index, unsigned race, unsigned sex, unsigned profession)
{
    // The style is the only one of the three mappings that depends on the sex. Any field other
    // than hair colour and hair style is treated as skin colour, so callers pass only these three.
    if (field == CR_FIELD_HAIR_COLOR)
        return ConstCharMapHairColorChoiceFromChapter(index, race, profession);
    if (field == CR_FIELD_HAIR_STYLE)
        return ConstCharMapSecondStyleChoiceFromChapter(index, race, profession, sex);
    return ConstCharMapSkinColorChoiceFromChapter(index, race, profession);
}

TEST_F(CrContextTest, ColourAndStyleChoicesOfTheLaterRacesStoreTheirListsValuesAndReadBack)
{
    bool mapped = false;
    for (unsigned field : {CR_FIELD_HAIR_COLOR, CR_FIELD_HAIR_STYLE, CR_FIELD_SKIN_COLOR})
        for (unsigned race = 1; race < 3; ++race)
            for (unsigned sex = 0; sex < 2; ++sex)
                for (unsigned profession = 1; profession < 11; ++profession)
                {
                    const unsigned count = ConstCharGetAppearanceCount(field, race, profession, sex);
                    for (unsigned i = 0; i < count; ++i)
                    {
                        const uint32_t value = CrAppearanceIndexToValue(field, i, race, sex, profession);
                        EXPECT_EQ(value, IChapterValue(field, i, race, sex, profession))
                            << field << " " << race << " " << profession << " " << i;
                        // Back to the first choice of that value (a list may repeat one).
                        const uint32_t back = CrAppearanceValueToIndex(field, value, race, sex, profession);
                        // If a list held the values 4, 7, 4, choice 2 would store 4 and read back
                        // as choice 0. The index may therefore come back smaller, but never
                        // larger, and must still stand for the same value.
                        ASSERT_LE(back, i) << field << " " << race << " " << profession;
                        EXPECT_EQ(CrAppearanceIndexToValue(field, back, race, sex, profession), value)
                            << field << " " << race << " " << profession << " " << i;
                        mapped = true;
                    }
                    // A value no choice of the list stands for comes back as it is.
                    EXPECT_EQ(CrAppearanceValueToIndex(field, 1000, race, sex, profession), 1000u);
                }
    // Fails if every count was 0, in which case the inner checks would never have run.
    EXPECT_TRUE(mapped);
    // Race 0 stores the choice itself.
    EXPECT_EQ(CrAppearanceIndexToValue(CR_FIELD_HAIR_COLOR, 3, 0, 0, 1), 3u);
    EXPECT_EQ(CrAppearanceValueToIndex(CR_FIELD_SKIN_COLOR, 3, 0, 0, 1), 3u);
}

TEST_F(CrContextTest, AChoiceMadeInALaterChapterStoresThatChaptersValue)
{
    CrContextSetChapter(m_context, 3);
    Confirm(1);
    const unsigned sex = CrContextGetSex(m_context);
    for (unsigned field : {CR_FIELD_HAIR_COLOR, CR_FIELD_HAIR_STYLE, CR_FIELD_SKIN_COLOR})
    {
        const unsigned count = ConstCharGetAppearanceCount(field, 2, 1, sex);
        // With at least two choices the last one is not choice 0, so a field that ignored the
        // index would be more likely to show.
        ASSERT_GT(count, 1u) << field;
        // The setter takes the position in the chapter's list, while the getter returns the stored
        // value. Chapter 3 goes with race 2, so the expected value is mapped for that race.
        CrContextSetAppearanceField(m_context, field, (int32_t)(count - 1));
        EXPECT_EQ(CrContextGetAppearanceField(m_context, field), IChapterValue(field, count - 1, 2, sex, 1)) << field;
    }
    // Faces of race 2 come after those of races 0 and 1.
    CrContextSetAppearanceField(m_context, CR_FIELD_FACE, 1);
    EXPECT_EQ(CrContextGetAppearanceField(m_context, CR_FIELD_FACE),
              ConstCharGetAppearanceCount(CR_FIELD_FACE, 0, 1, sex) + ConstCharGetAppearanceCount(CR_FIELD_FACE, 1, 1, sex) +
                  1);
}

TEST_F(CrContextTest, TheChoiceCountsAreTheModelsPartsAndThePalettesEntries)
{
    for (unsigned sex = 0; sex < 2; ++sex)
    {
        // The fixture's composite data: four faces and three hair styles.
        EXPECT_EQ(CrAppearanceChoiceCount(1, sex, 2, CR_FIELD_FACE), 4u);
        EXPECT_EQ(CrAppearanceChoiceCount(1, sex, 2, CR_FIELD_HAIR_STYLE), 3u);
        // The palette calls are used only for the entry counts they write here; the palettes they
        // return are ignored.
        unsigned hair = 0, skin = 0;
        ConstColorHairGetPalette(1, sex, 2, &hair);
        ConstColorSkinGetPalette(1, sex, 2, &skin);
        EXPECT_EQ(CrAppearanceChoiceCount(1, sex, 2, CR_FIELD_HAIR_COLOR), hair);
        EXPECT_EQ(CrAppearanceChoiceCount(1, sex, 2, CR_FIELD_SKIN_COLOR), skin);
        // These fields have no list of parts or colours to choose from, so their count is 0.
        for (unsigned field : {CR_FIELD_PROFESSION, CR_FIELD_RACE, CR_FIELD_BODY_SCALE, CR_FIELD_SEX})
            EXPECT_EQ(CrAppearanceChoiceCount(1, sex, 2, field), 0u) << field;
    }
}

} // namespace
