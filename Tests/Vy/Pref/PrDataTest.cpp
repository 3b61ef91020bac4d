#include "Tests/Support/TestSupport.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/PrData.h"
#include "Vy/Pref/Pref.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes Build(unsigned location)
{
    TArray<uint8_t> record;
    PrefDataBuild(location, &record);
    return Bytes(record.Ptr(), record.Ptr() + record.Count());
}

void Apply(unsigned location, const Bytes& record)
{
    PrefDataApply(location, (unsigned)record.size(), record.data());
}

// The payload of the section with that tag in a current record.
Bytes Section(const Bytes& record, char tag)
{
    for (size_t at = 2; at + 3 <= record.size();)
    {
        const size_t size = record[at + 1] | record[at + 2] << 8;
        if (record[at] == (uint8_t)tag)
            return Bytes(record.begin() + at + 3, record.begin() + at + 3 + size);
        at += 3 + size;
    }
    ADD_FAILURE() << "no section " << tag;
    return {};
}

PrefWindow Window(unsigned pref)
{
    PrefWindow window;
    PrefGetWindow(pref, &window);
    return window;
}

class PrData : public ::testing::Test
{
protected:
    void SetUp() override { PrefResetForTests(); }
    void TearDown() override { PrConstSetMappingSource(nullptr); }
};

TEST_F(PrData, CharacterRecordMatchesItsBytesAndReadsBack)
{
    PrefSetFlagRaw(11, 1, 0); // id 36
    PrefSetFlagRaw(48, 1, 0); // id 6
    const Bytes expected = {
        0x05, 0x00,                                     // version 5
        'f', 0x11, 0x00, 0x08,                          // 8 bytes per set: highest id 58
        0xC0, 0x3C, 0x00, 0x00, 0x10, 0x00, 0x00, 0x04, // present: ids 6, 7, 10-13, 36, 58
        0x40, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, // set: ids 6 and 36
        's', 0x00, 0x00,                                // no string of the character
        'v', 0x01, 0x00, 0x00,                          // no value of the character
        'w', 0x12, 0x00, 0x0C,                          // 12 bytes: highest id 94
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40,          // window id 94, closed by default
        0x60, 0x00, 0x00, 0x00, 0x00,                   // short pairs of zeros
    };
    EXPECT_EQ(Build(PREF_LOCATION_CHAR), expected);

    PrefResetForTests();
    Apply(PREF_LOCATION_CHAR, expected);
    EXPECT_EQ(PrefGetFlag(11), 1u);
    EXPECT_EQ(PrefGetFlag(48), 1u);
    EXPECT_EQ(PrefGetFlag(12), 0u);
    // An account record's rows are not the character's: the same section changes nothing there.
    PrefResetForTests();
    Apply(PREF_LOCATION_ACCT, {0x08, 0x00, 'f', 0x11, 0x00, 0x08, 0xC0, 0x3C, 0, 0, 0x10, 0, 0, 0x04, 0x40, 0, 0,
                               0, 0x10, 0, 0, 0});
    EXPECT_EQ(PrefGetFlag(48), 0u);
}

TEST_F(PrData, ValuesTakeTheSmallestSizeCode)
{
    PrefSetValueRaw(29, 7, 0);     // id 33: 7 in 4 bits, code 0
    PrefSetValueRaw(3, 8, 0);      // id 29: 8 in 8 bits, code 1
    PrefSetValueRaw(4, 40000, 0);  // id 30: 40000 in 32 bits, code 3
    const Bytes expected = {
        0x08,                                     // 8 bytes: highest account id 40
        0x00, 0x00, 0x00, 0xEF, 0x03, 0x01, 0x00, 0x00, // ids 24-27, 29-33, 40
        0x00, 0x00, 0x00, 0x21, 0x0C, 0xC4, 0x09, 0x00, 0x00, 0x00, 0x1C, 0x00,
    };
    const Bytes record = Build(PREF_LOCATION_ACCT);
    EXPECT_EQ(Section(record, 'v'), expected);
    PrefResetForTests();
    Apply(PREF_LOCATION_ACCT, record);
    EXPECT_EQ(PrefGetValue(29), 7u);
    EXPECT_EQ(PrefGetValue(3), 8u);
    EXPECT_EQ(PrefGetValue(4), 40000u);
}

TEST_F(PrData, MappedValuesTravelAsTheirStoredForm)
{
    static const PrefMapping sorts[] = {{0, 10}, {1, 20}, {2, 2}};
    PrConstSetMappingSource([](unsigned pref, const PrefMapping** table, unsigned* count)
                            {
                                *table = sorts;
                                *count = 3;
                            });
    PrefSetValueRaw(0, 1, 0); // AutoTournPartySort, id 27
    EXPECT_EQ(PrefGetStoredValue(0), 20u);
    const Bytes record = Build(PREF_LOCATION_ACCT);
    PrefResetForTests();
    PrefSetValueRaw(0, 2, 0);
    EXPECT_EQ(PrefGetStoredValue(0), 2u); // equal forms keep no pair
    Apply(PREF_LOCATION_ACCT, record);
    EXPECT_EQ(PrefGetValue(0), 1u);
    PrefSetStoredValue(0, 99, 0); // unknown stored value: the first pair's client value
    EXPECT_EQ(PrefGetValue(0), 0u);
    EXPECT_EQ(PrefGetStoredValue(0), 10u);
}

TEST_F(PrData, WindowsPackShortOrLongAndSkipOpenPlacedOnes)
{
    struct Case
    {
        PrefWindow window;
        Bytes packed; // empty: not written
    };
    const Case cases[] = {
        {{0x05, 100, 0, 354, 0}, {0x63, 100, 254, 0x00, 0x00}},          // x 100, w 254: short
        {{0x05, 127, 0, 381, 0}, {0x43, 127, 0, 254, 0, 0x00, 0x00}},    // x 127: long
        {{0x01, -5, 3, 300, 9}, {0x41, 0xFB, 0xFF, 0x27, 0x01, 0x03, 0x0C}}, // w 295: long X, short Y
        {{0x03, 1, 2, 3, 4}, {}},                                          // open and placed: skipped
        {{0x43, 1, 2, 3, 4}, {0xE1, 1, 4, 2, 6}},                          // bit 6 keeps it
        {{0x14, 50, 0, 10, 0}, {0x6A, 50, 0, 0, 0}},                       // bit 2 first; w -40 -> 0
    };
    for (const Case& c : cases)
    {
        PrefResetForTests();
        for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref)
            if (PrConstGetWindowInfo(pref)->location == PREF_LOCATION_ACCT)
                PrefSetWindowRaw(pref, {0x03, 0, 0, 0, 0}, 0); // every window skipped ...
        PrefSetWindowRaw(0, c.window, 0);                      // ... but row 0 (id 49)
        const Bytes w = Section(Build(PREF_LOCATION_ACCT), 'w');
        ASSERT_EQ(w.size(), 1 + 16 + c.packed.size());
        EXPECT_EQ(w[1 + 6], c.packed.empty() ? 0x00 : 0x02); // id 49
        EXPECT_EQ(Bytes(w.begin() + 17, w.end()), c.packed);
    }
}

TEST_F(PrData, PackedWindowsReadBackToTheirPlacement)
{
    const PrefWindow windows[] = {
        {0x05, 100, 0, 354, 0},   // bit 2: x and x + w
        {0x29, 10, 20, 0, 40},    // bits 3 and 5 with bit 0: bit 3 decides
        {0x11, 300, 0, 200, 0},   // bit 4: x = c, a = x + w
        {0x41, -100, -20, 700, 900},
    };
    for (const PrefWindow& window : windows)
    {
        PrefResetForTests();
        PrefSetWindowRaw(0, window, 0);
        const Bytes record = Build(PREF_LOCATION_ACCT);
        PrefResetForTests();
        Apply(PREF_LOCATION_ACCT, record);
        EXPECT_TRUE(PrefWindowEqual(Window(0), window))
            << Window(0).flags << " " << Window(0).a << " " << Window(0).b << " " << Window(0).c << " "
            << Window(0).d;
    }
}

TEST_F(PrData, StringsAndKeyBindingsRoundTrip)
{
    const std::u16string longText(300, u'x');
    PrefSetStringRaw(1, longText.c_str(), 0); // SlotOrder, account
    EXPECT_EQ(std::u16string(PrefGetString(1)), longText.substr(0, 254));
    uint32_t keys[PREF_KEYS];
    std::copy(ConstKeyGetDefaultBindings(), ConstKeyGetDefaultBindings() + PREF_KEYS, keys);
    keys[3] = keys[3] + 1;
    keys[116] = 0x1234;
    PrefSetKeyMapRaw(PREF_KEYS, keys, 0);
    const Bytes record = Build(PREF_LOCATION_ACCT);
    const Bytes s = Section(record, 's');
    ASSERT_EQ(s.size(), 1 + 2 * 255u);
    EXPECT_EQ(s[0], 255);
    const Bytes k = Section(record, 'K');
    const Bytes expectedKeys = {2, 0, 3, 0, (uint8_t)keys[3], (uint8_t)(keys[3] >> 8), 116, 0, 0x34, 0x12};
    EXPECT_EQ(k, expectedKeys);

    PrefResetForTests();
    Apply(PREF_LOCATION_ACCT, record);
    EXPECT_EQ(std::u16string(PrefGetString(1)), longText.substr(0, 254));
    EXPECT_EQ(PrefGetKeyMap()[3], keys[3]);
    EXPECT_EQ(PrefGetKeyMap()[116], 0x1234u);
    EXPECT_EQ(Build(PREF_LOCATION_ACCT), record);
}

TEST_F(PrData, WalkSkipsUnknownSectionsAndStopsAtBadOnes)
{
    // An unknown tag is skipped by its size; the flags after it apply (id 3 is flag 23).
    Apply(PREF_LOCATION_ACCT, {0x08, 0x00, 'Z', 0x03, 0x00, 0xAA, 0xBB, 0xCC, 'f', 0x03, 0x00, 0x01, 0x08, 0x08});
    EXPECT_EQ(PrefGetFlag(23), 1u);
    // A binding with a command index past the table ends the walk after the ones before it.
    PrefResetForTests();
    Apply(PREF_LOCATION_ACCT, {0x08, 0x00, 'K', 0x0A, 0x00, 0x02, 0x00, 0x05, 0x00, 0x09, 0x00, 117, 0x00, 0x01,
                               0x00, 'f', 0x03, 0x00, 0x01, 0x08, 0x08});
    EXPECT_EQ(PrefGetKeyMap()[5], 9u);
    EXPECT_EQ(PrefGetFlag(23), 0u);
    // Newer versions are ignored.
    Apply(PREF_LOCATION_ACCT, {0x09, 0x00, 'f', 0x03, 0x00, 0x01, 0x08, 0x08});
    EXPECT_EQ(PrefGetFlag(23), 0u);
    // A value section of more than 252 bytes of ids is malformed.
    Bytes tooWide = {0x08, 0x00, 'v', 0x00, 0x01, 253};
    tooWide.resize(tooWide.size() + 253 + 8, 0xFF);
    Apply(PREF_LOCATION_ACCT, tooWide);
    EXPECT_EQ(PrefGetValue(29), 0u);
}

TEST_F(PrData, OlderAccountRecordsAreUpgraded)
{
    // Version 1: 16-bit flags 0x48 become present 0x78, value 0x08; byte bindings copied.
    Apply(PREF_LOCATION_ACCT, {0x01, 0x00, 'f', 0x48, 0x00, 'k', 0x01, 0x05, 0x09});
    EXPECT_EQ(PrefGetFlag(23), 1u); // id 3
    EXPECT_EQ(PrefGetFlag(47), 0u); // id 4
    EXPECT_EQ(PrefGetFlag(22), 0u); // id 5
    EXPECT_EQ(PrefGetKeyMap()[5], 9u);

    // Version 2: {present, value}.
    PrefResetForTests();
    Apply(PREF_LOCATION_ACCT, {0x02, 0x00, 'f', 0x30, 0x00, 0x10, 0x00});
    EXPECT_EQ(PrefGetFlag(47), 1u);
    EXPECT_EQ(PrefGetFlag(22), 0u);

    // Version 3: windows of rows 44 to 72 lose their open bit; the others keep it.
    PrefResetForTests();
    Apply(PREF_LOCATION_ACCT, {0x03, 0x00, 's', 0x03, 'a', 0, 'b', 0, 0, 0, 'w', 0x04, 0x80, 0x00, 0x00, 0x02, 0x61,
                               0, 0, 0, 0, 0x61, 0, 0, 0, 0});
    EXPECT_EQ(Window(10).flags, 1u); // id 7
    EXPECT_EQ(Window(50).flags, 0u); // id 25
    EXPECT_EQ(std::u16string(PrefGetString(1)), u"ab");

    // A version-3 tag that the step does not know spoils the record.
    PrefResetForTests();
    Apply(PREF_LOCATION_ACCT, {0x03, 0x00, 'f', 0x02, 0x08, 0x00, 0x08, 0x00, 'Q'});
    EXPECT_EQ(PrefGetFlag(23), 0u);
}

TEST_F(PrData, RecordsOfOnlyTheVersionResetTheWindowsOfThatVersion)
{
    struct Case
    {
        uint8_t version;
        std::vector<unsigned> reset;
    };
    const Case cases[] = {{4, {19, 59}}, {5, {7}}, {6, {76}}, {7, {58}}, {8, {}}, {3, {}}};
    for (const Case& c : cases)
    {
        PrefResetForTests();
        for (unsigned pref : {7u, 19u, 58u, 59u, 76u})
            PrefSetWindowRaw(pref, {0x41, 5, 6, 7, 8}, 0);
        Apply(PREF_LOCATION_ACCT, {c.version, 0x00});
        for (unsigned pref : {7u, 19u, 58u, 59u, 76u})
        {
            PrefWindow expected{0x41, 5, 6, 7, 8};
            if (std::find(c.reset.begin(), c.reset.end(), pref) != c.reset.end())
                PrefWindowGetDefault(pref, &expected);
            EXPECT_TRUE(PrefWindowEqual(Window(pref), expected)) << "version " << +c.version << " pref " << pref;
        }
    }
}

TEST_F(PrData, OlderCharacterRecordsAreUpgraded)
{
    // Version 4: 'f' {present, value} becomes the current section; bindings and windows drop.
    Apply(PREF_LOCATION_CHAR, {0x04, 0x00, 'f', 0xC0, 0x3C, 0x40, 0x04, 'k', 0x01, 0x02, 0x03, 'w', 0x01, 0x01,
                               0x61, 0, 0, 0, 0});
    EXPECT_EQ(PrefGetFlag(48), 1u); // id 6
    EXPECT_EQ(PrefGetFlag(13), 1u); // id 10
    EXPECT_EQ(PrefGetFlag(49), 0u); // id 7
    EXPECT_EQ(PrefGetKeyMap()[2], ConstKeyGetDefaultBindings()[2]);
    // Version 3: 'f' {x} with x both present and value.
    PrefResetForTests();
    Apply(PREF_LOCATION_CHAR, {0x03, 0x00, 'f', 0x00, 0x04});
    EXPECT_EQ(PrefGetFlag(13), 1u); // id 10
    EXPECT_EQ(PrefGetFlag(15), 0u); // id 12
}

// Every prefix of every record is read within its bounds and never ends the client.
TEST_F(PrData, TruncationAtEveryOffsetFailsCleanly)
{
    PrefSetFlagRaw(23, 1, 0);
    PrefSetStringRaw(1, u"abc", 0);
    PrefSetValueRaw(4, 40000, 0);
    PrefSetWindowRaw(0, {0x05, 127, 0, 381, 0}, 0);
    uint32_t keys[PREF_KEYS];
    std::copy(ConstKeyGetDefaultBindings(), ConstKeyGetDefaultBindings() + PREF_KEYS, keys);
    keys[7] = 1;
    PrefSetKeyMapRaw(PREF_KEYS, keys, 0);
    const std::vector<std::pair<unsigned, Bytes>> records = {
        {PREF_LOCATION_ACCT, Build(PREF_LOCATION_ACCT)},
        {PREF_LOCATION_CHAR, Build(PREF_LOCATION_CHAR)},
        {PREF_LOCATION_ACCT, {0x01, 0x00, 'f', 0x48, 0x00, 'k', 0x02, 0x05, 0x09, 0x06, 0x01}},
        {PREF_LOCATION_ACCT, {0x03, 0x00, 's', 0x03, 'a', 0, 'b', 0, 0, 0, 'w', 0x04, 0x80, 0x00, 0x00, 0x02, 0x61, 0,
                              0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        {PREF_LOCATION_CHAR, {0x02, 0x00, 0x07, 0x01, 0x02}},
        {PREF_LOCATION_CHAR, {0x04, 0x00, 'f', 0xC0, 0x3C, 0x40, 0x04, 'k', 0x01, 0x02, 0x03, 'w', 0x01, 0x01, 0x01, 0,
                              0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [location, record] : records)
        for (size_t length = 0; length <= record.size(); ++length)
        {
            PrefResetForTests();
            const Bytes prefix(record.begin(), record.begin() + length);
            // Copied to a buffer of its own length, so that the address checker sees any overrun.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[length ? length : 1]);
            std::copy(prefix.begin(), prefix.end(), exact.get());
            PrefDataApply(location, (unsigned)length, exact.get());
        }
    PrefResetForTests();
    Apply(PREF_LOCATION_ACCT, records[0].second);
    EXPECT_EQ(Build(PREF_LOCATION_ACCT), records[0].second);
}

TEST_F(PrData, SendHandsTheRecordToTheServersProcedure)
{
    EXPECT_EQ(PrefDataSend(PREF_LOCATION_CHAR), 0);
    static Bytes s_sent;
    PrefDataSetSendProc([](unsigned location, const uint8_t* record, unsigned bytes)
                        {
                            s_sent.assign(record, record + bytes);
                            return location == PREF_LOCATION_CHAR ? 1 : 0;
                        });
    EXPECT_EQ(PrefDataSend(PREF_LOCATION_CHAR), 1);
    EXPECT_EQ(s_sent, Build(PREF_LOCATION_CHAR));
    EXPECT_EQ(PrefDataSend(PREF_LOCATION_ACCT), 0);
    PrefDataSetSendProc(nullptr);
    EXPECT_ASSERT(PrefDataSend(PREF_LOCATION_LOCAL),
                  "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
}

} // namespace
