// The realm's creation map over a loopback game session: the client's mission, character and item
// clients send their requests, the realm's creation game answers with its own codec, and the
// client's broadcasts show what arrived. Expected records come from the wire format: the summary
// of version 7 is {u16 version, u16 mission, u32 mission value, u32 appearance, 16 bytes hall,
// u32 bits (chapter 0-3, level 4-8, PvP 9), u8 item count, 4 unused}.
#include "Tests/Support/GameSession.h"

#include "Tools/Realm/RealmCreation.h"
#include "Vy/Item/ItemCli.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Realm::Message;

std::string INarrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    return {
        {MISSION_MSG_REPLY_138, nullptr},
        {MISSION_MSG_CHAR_CREATED,
         [](uintptr_t w)
         {
             const MissionCharCreated& c = *(const MissionCharCreated*)w;
             return INarrow(c.name) + "," + std::to_string(c.value) + "," + std::to_string(c.summaryBytes);
         }},
        {MISSION_MSG_CHAR_REFUSED, [](uintptr_t w) { return std::to_string(*(const uint32_t*)w); }},
        {CHAR_MSG_PROFESSIONS,
         [](uintptr_t w)
         {
             const uint32_t* p = (const uint32_t*)w;
             return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
         }},
    };
}

class RealmCreationTest : public ::testing::Test
{
protected:
    RealmCreationTest() : s(IRecorded())
    {
        account.name = "ann@orrendel.test";
        account.accountId = Realm::AccountStore::NewId();
    }

    // The realm serves what the client sent; the ids it answered with, in order.
    std::vector<uint16_t> Serve()
    {
        std::vector<uint16_t> answered;
        for (const Message& m : s.Sent())
        {
            std::string note;
            bool stored = false;
            const bool handled = Realm::CreationOnMessage(
                state, *target, m,
                [&](uint16_t id, const std::vector<Realm::Value>& values)
                {
                    answered.push_back(id);
                    sentValues.push_back(values);
                    EXPECT_TRUE(s.Send(id, values)) << id;
                },
                &note, &stored);
            EXPECT_TRUE(handled) << m.id;
            stores += stored;
        }
        return answered;
    }

    GameSession s;
    Realm::Account account;
    Realm::Account* target = &account; // where the realm keeps what is created
    Realm::CreationState state;
    std::vector<std::vector<Realm::Value>> sentValues;
    unsigned stores = 0;
};

TEST_F(RealmCreationTest, TheGameOpensAndAProfessionOrAColourIsAnsweredWithTheCharactersUpdates)
{
    Realm::CreationBegin([&](uint16_t id, const std::vector<Realm::Value>& v) { EXPECT_TRUE(s.Send(id, v)); });
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000095 "}));
    EXPECT_EQ(Serve(), std::vector<uint16_t>{}); // the client's 138

    CharCliSendCreate96(2, 7);
    std::vector<uint16_t> expected = {183};
    expected.insert(expected.end(), 7, 0x15e);
    EXPECT_EQ(Serve(), expected);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000004e 1,7,0"}));
    EXPECT_EQ(state.chapter, 2u);
    // The seven items, each the slot's: {item, file, type, file ext, dye, ...}.
    for (unsigned slot = 0; slot < 7; ++slot)
        EXPECT_EQ(sentValues[1 + slot][0].words[0], 0x7000u + slot);

    sentValues.clear();
    ItemCliRequestEquipColor(6, 9);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{0x15e}));
    ASSERT_EQ(sentValues.size(), 1u);
    EXPECT_EQ(sentValues[0][0].words[0], 0x7006u);
    EXPECT_EQ(sentValues[0][4].words[0], 9u);

    // Requests out of bounds are answered with nothing and change nothing.
    struct Case
    {
        uint16_t id;
        uint32_t a, b;
    };
    const Case bad[] = {{96, 4, 1}, {96, 1, 0}, {96, 1, 11}, {132, 9, 1}, {132, 0, 14}};
    for (const Case& c : bad)
    {
        std::string note;
        bool stored = true;
        unsigned answers = 0;
        EXPECT_TRUE(Realm::CreationOnMessage(state, account, {c.id, {Realm::W(c.a), Realm::W(c.b)}},
                                             [&](uint16_t, const std::vector<Realm::Value>&) { ++answers; }, &note,
                                             &stored));
        EXPECT_EQ(answers, 0u) << c.id << " " << c.a << " " << c.b;
        EXPECT_FALSE(stored);
    }
    EXPECT_EQ(state.chapter, 2u);
    EXPECT_EQ(state.profession, 7u);
    EXPECT_EQ(state.colors[0], 0u);
}

TEST_F(RealmCreationTest, AGoodNameIsCreatedAndKeptABadOneIsRefusedWith104)
{
    CharCliSendCreate96(1, 3);
    Serve();
    s.Trace();
    sentValues.clear();
    const uint8_t appearance[8] = {0x21, 0x43, 0x35, 0x07, 0, 0, 0, 0};
    MissionCliSendCreateCharacter(u"Ann Bell", appearance, 2);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{392}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000096 Ann Bell,0,37"}));
    ASSERT_EQ(account.characters.size(), 1u);
    EXPECT_EQ(stores, 1u);
    const Realm::Character& c = account.characters[0];
    EXPECT_EQ(c.name, u"Ann Bell");
    // The record carries the id the account keeps and the summary as the selection will read it.
    EXPECT_EQ(sentValues[0][0].bytes, std::vector<uint8_t>(c.id.begin(), c.id.end()));
    std::vector<uint8_t> summary(37, 0);
    summary[0] = 7;
    summary[4] = 0x62, summary[5] = 0x77, summary[6] = 0x65, summary[7] = 0x6E; // no mission's value
    summary[8] = 0x21, summary[9] = 0x43, summary[10] = 0x35, summary[11] = 0x07;
    summary[28] = 1 | 1 << 4; // chapter 1, level 1
    EXPECT_EQ(c.data, summary);
    EXPECT_EQ(sentValues[0][3].bytes, summary);

    // A name the realm does not accept, or the account's own again, is refused with 104.
    for (const char16_t* name : {u"Al", u"Ann  Bell", u"Ann3", u" Ann", u"Ann Bell"})
    {
        Realm::CreationState fresh;
        state = fresh;
        MissionCliSendCreateCharacter(name, appearance, 1);
        EXPECT_EQ(Serve(), (std::vector<uint16_t>{395})) << INarrow(name);
        EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000097 104"})) << INarrow(name);
    }
    EXPECT_EQ(account.characters.size(), 1u);
    EXPECT_EQ(stores, 1u);
}

// A PvP character (chapter 0) is made at level 20 with its PvP bit; the account store keeps it, so
// the next session's list has it with the same id and summary.
TEST_F(RealmCreationTest, TheCreatedCharacterIsListedAfterTheStoreIsReadAgain)
{
    TempDir dir;
    std::string error;
    Realm::AccountStore store;
    ASSERT_TRUE(store.Load(dir.Path(), &error)) << error;
    target = &store.Ensure("ann@orrendel.test", "secret");
    CharCliSendCreate96(0, 5);
    Serve();
    const uint8_t appearance[8] = {5, 0, 0x0A, 0, 0, 0, 0, 0};
    MissionCliSendCreateCharacter(u"Cora Dane", appearance, 3);
    Serve();
    ASSERT_EQ(target->characters.size(), 1u);
    const Realm::Id16 id = target->characters[0].id;
    ASSERT_TRUE(store.Save(&error)) << error;

    Realm::AccountStore next;
    ASSERT_TRUE(next.Load(dir.Path(), &error)) << error;
    Realm::Account* again = next.Find("ann@orrendel.test");
    ASSERT_TRUE(again);
    Realm::Character* c = Realm::FindCharacter(*again, u"Cora Dane");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, id);
    ASSERT_EQ(c->data.size(), 37u);
    EXPECT_EQ(c->data[28] | c->data[29] << 8, 0 | 20 << 4 | 1 << 9);
}

} // namespace
