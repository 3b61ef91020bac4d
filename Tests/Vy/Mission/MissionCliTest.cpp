/*
 * Drives the mission client through GameSession, which plays the server. A test sends numbered
 * messages and then looks at three things: the replies the client sent, the trace of messages it
 * gave the interface, and the state its getters return. Sent, Trace and ErrorLines each hand over
 * what has gathered since their last call, so a test also calls them to start from nothing. The
 * map load message needs an answer, which comes from s_mapResult and has to be set before the
 * message that causes the load.
 */
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handles.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Realm;

namespace
{
// The answer to the next map load: 0 refuses the map, 1 takes it. It keeps its value from one test
// to the next, so each test that loads a map sets it first.
uint32_t s_mapResult;

std::string IFormatMapLoad(uintptr_t wparam)
{
    const MissionMapLoad* load = (const MissionMapLoad*)wparam;
    *load->result = s_mapResult;
    char line[160];
    snprintf(line, sizeof(line), "file %x mission %u map %u at %.1f,%.1f facing %.7f spawn %u",
             ExtractArchiveFileId(load->path, nullptr), load->mission, load->map, load->x, load->y, load->facing, load->spawn);
    return line;
}

// Keeps just the low byte of each character, which is enough for the plain ASCII texts used here.
// The text must not be null and must end in a zero.
std::string IText(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += (char)*text;
    return out;
}

// Maps each message to the function that words its payload. A null formatter leaves the identifier
// and a space, as in "1000008c ".
std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    return {
        {MISSION_MSG_MAP_LOAD, IFormatMapLoad},
        {MISSION_MSG_PLAYER_FLAGS, nullptr},
        {MISSION_MSG_NOTICE,
         [](uintptr_t w)
         {
             const MissionNotice* n = (const MissionNotice*)w;
             char colour[16];
             snprintf(colour, sizeof(colour), " %08x", n->colour);
             return IText(n->text) + colour;
         }},
        {MISSION_MSG_TEXT, [](uintptr_t w) { return "'" + IText(((const MissionTextPayload*)w)->text) + "'"; }},
        {MISSION_MSG_VALUE_404,
         [](uintptr_t w)
         {
             const uint32_t* p = (const uint32_t*)w;
             return std::to_string(p[0]) + "," + std::to_string(p[1]);
         }},
        {MISSION_MSG_DISTRICT, [](uintptr_t w) { return std::to_string(w); }},
        {MISSION_MSG_REPLY_138, nullptr},
    };
}

// Floats travel as 32-bit words, so the bit pattern is copied instead of the number being
// converted: 1.5 becomes 0x3FC00000, not 1.
uint32_t IBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Message 420: player, mission, map, district, language, observe, map file, position, facing,
// spawn, name, server time.
std::vector<Value> IEnter(uint32_t mission, uint32_t map, uint32_t observe, uint32_t mapFile,
                          uint32_t facing)
{
    // Player 77, district 3, language 5, spawn 4 and the name are the same in each enter; the
    // session tests expect these numbers back from the getters and in the trace.
    return {W(77),          W(mission),     W(map),     W(3),    W(5), W(observe), W(mapFile),
            WS({IBits(1.5f), IBits(-2.0f)}), W(0), W(facing), W(4), T(u"Ayla Vern"),
            B({0, 0, 0, 0, 0, 0, 0, 0})};
}

std::vector<uint16_t> IIds(const std::vector<Message>& sent)
{
    std::vector<uint16_t> ids;
    for (const Message& m : sent)
        ids.push_back(m.id);
    return ids;
}
} // namespace

TEST(MissionCliTables, SendSizesMatchTheWireFormat)
{
    const std::map<uint32_t, unsigned> expected = {
        {136, 4}, {137, 4},  {138, 4}, {139, 56}, {140, 4}, {141, 12}, {142, 8},  {143, 4},
        {144, 20}, {145, 12}, {146, 120}, {147, 8}, {148, 8}, {149, 8}, {150, 16},
    };
    unsigned count = 0;
    const MsgSendDesc* table = MissionCliGetSendTable(&count);
    ExpectSendSizes(table, count, expected);
}

// Message 410 carries the game server's load (the bits of a float) and tick rate, kept for the
// network graph.
TEST(MissionCliSession, TheServersLoadIsKeptForTheNetworkGraph)
{
    GameSession s(IRecorded());
    ASSERT_TRUE(s.Connected());
    ASSERT_TRUE(s.Send(410, {W(IBits(0.375f)), W(48)}));
    float load = 0;
    uint32_t rate = 0;
    NetGameClientGetServerPerf(&load, &rate);
    EXPECT_FLOAT_EQ(load, 0.375f);
    EXPECT_EQ(rate, 48u);
    // Puts the pair back to zero so that this test's numbers are not left for a later one.
    NetGameClientSetServerPerf(0, 0);
}

TEST(MissionCliSession, EnterMapLoadAndInterfaceMessages)
{
    GameSession s(IRecorded());
    ASSERT_TRUE(s.Connected());

    // Before an enter the client holds 877 and 2, the first mission and map numbers out of range.
    // The server cannot set them: the test of hostile values below has both refused.
    EXPECT_EQ(MissionCliGetMission(), 877u);
    EXPECT_EQ(MissionCliGetMap(), 2u);
    EXPECT_EQ(MissionCliGetDistrict(), -1);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 18u);

    // A map the game view refuses is reported with 140; one it takes after an enter is not
    // acknowledged, one it takes after a change is (144 with the client's identifier).
    s_mapResult = 0;
    ASSERT_TRUE(s.Send(420, IEnter(12, MISSION_MAP_OUTPOST, 0, 0x1234, 255)));
    EXPECT_EQ(IIds(s.Sent()), std::vector<uint16_t>{140});
    s_mapResult = 1;
    ASSERT_TRUE(s.Send(420, IEnter(13, MISSION_MAP_GAME, 0, 0x1235, 0)));
    EXPECT_TRUE(s.Sent().empty());
    // A change brings a new map file and position but no mission, so the trace shows file 1236
    // still with mission 13 and map 1.
    ASSERT_TRUE(s.Send(405, {W(0x1236), WS({IBits(8.0f), IBits(9.0f)}), W(0), W(0), W(1),
                             B({0, 0, 0, 0, 0, 0, 0, 0})}));
    const std::vector<Message> acks = s.Sent();
    ASSERT_EQ(IIds(acks), std::vector<uint16_t>{144});
    EXPECT_EQ(acks[0].values[0].bytes.size(), 16u);

    EXPECT_EQ(MissionCliGetMission(), 13u);
    EXPECT_EQ(MissionCliGetPlayerMission(), 13u);
    EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetDistrict(), 3);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 5u);
    EXPECT_EQ(MissionCliGetPlayerId(), 77u);
    EXPECT_EQ(IText(MissionCliGetPlayerName()), "Ayla Vern");

    // Player flags: bits 1 and 2 of 366.
    ASSERT_TRUE(s.Send(366, {W(6)}));
    EXPECT_EQ(MissionCliHasPlayerFlag4(), 1);
    EXPECT_EQ(MissionCliIsGameMaster(), 1);
    // Going from 6 to 2 drops bit 2 and keeps bit 1, which is enough to end the game master state.
    ASSERT_TRUE(s.Send(366, {W(2)}));
    EXPECT_EQ(MissionCliIsGameMaster(), 0);

    // Texts collected by 431 and shown by 378 (red when not positive), then an empty 379.
    ASSERT_TRUE(s.Send(431, {T(u"Half ")}));
    ASSERT_TRUE(s.Send(431, {T(u"done")}));
    ASSERT_TRUE(s.Send(378, {W(0)}));
    ASSERT_TRUE(s.Send(379, {}));
    // Only the value 2 sets the second word of the payload: the trace has 0,1 for it and 0,0 for 1
    // and 3.
    for (uint32_t value : {2u, 1u, 3u})
        ASSERT_TRUE(s.Send(404, {W(value)}));
    // Changes the district alone; the language stays 5 from the enter, as checked below.
    ASSERT_TRUE(s.Send(432, {W(9)}));
    ASSERT_TRUE(s.Send(394, {}));
    EXPECT_EQ(IIds(s.Sent()), std::vector<uint16_t>{138});
    EXPECT_EQ(MissionCliGetDistrict(), 9);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 5u);

    // Facing: byte 255 is 2 x 3.1415927 radians.
    const std::vector<std::string> expected = {
        "10000098 file 1234 mission 12 map 0 at 1.5,-2.0 facing 6.2831855 spawn 4",
        "10000098 file 1235 mission 13 map 1 at 1.5,-2.0 facing 0.0000000 spawn 4",
        "10000098 file 1236 mission 13 map 1 at 8.0,9.0 facing 0.0000000 spawn 1",
        "1000008c ",
        "1000008c ",
        "10000029 Half done ffff0000",
        "100000a2 ''",
        "1000009a 0,1",
        "1000009a 0,0",
        "1000009a 0,0",
        "100000c5 9",
        "10000095 ",
    };
    std::vector<std::string> trace = s.Trace();
    ASSERT_EQ(trace.size(), expected.size());
    EXPECT_EQ(trace, expected);
}

// A refused map leaves the archive without any id linked to its file, so that the whole map is
// fetched again; another file between the linked ids stays.
TEST(MissionCliSession, RefusedMapRemovesEveryLinkedId)
{
    GameSession s({{MISSION_MSG_MAP_LOAD, IFormatMapLoad}});
    const HArchive archive = s.Archive();
    for (uint32_t id : {0x2000u, 0x2002u})
    {
        HFile file = FileOpenArchiveId(archive, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        // The last byte comes from the id, so the two files differ in content.
        const uint8_t bytes[4] = {1, 2, 3, (uint8_t)id};
        FileWrite(file, bytes, sizeof(bytes));
        HandleClose(file);
    }
    // Ids 0x2001 and 0x2003 now name the file of 0x2000. The map is then requested by 0x2001, so
    // the removal has to find the other two ids through the file they share; 0x2002 has a file of
    // its own.
    ASSERT_TRUE(ExeFileLink(FileGetExeObject(archive), 0x2001, 0x2000));
    ASSERT_TRUE(ExeFileLink(FileGetExeObject(archive), 0x2003, 0x2000));

    s_mapResult = 0;
    ASSERT_TRUE(s.Send(420, IEnter(12, MISSION_MAP_OUTPOST, 0, 0x2001, 0)));
    EXPECT_EQ(IIds(s.Sent()), std::vector<uint16_t>{140});
    for (uint32_t id : {0x2000u, 0x2001u, 0x2003u})
        EXPECT_FALSE(FileIdExists(archive, id, 0)) << std::hex << id;
    EXPECT_TRUE(FileIdExists(archive, 0x2002, 0));
}

TEST(MissionCliSession, ObservingAndReset)
{
    GameSession s({{MISSION_MSG_MAP_LOAD, IFormatMapLoad}});
    s_mapResult = 1;
    ASSERT_TRUE(s.Send(420, IEnter(20, MISSION_MAP_OUTPOST, 0, 0x1000, 0)));
    // An observed game leaves the mission last played as it was.
    ASSERT_TRUE(s.Send(409, {W(78), W(30), W(MISSION_MAP_GAME), W(1), W(2), W(1)}));
    EXPECT_EQ(MissionCliIsObserver(), 1);
    EXPECT_EQ(MissionCliGetMission(), 30u);
    EXPECT_EQ(MissionCliGetPlayerMission(), 20u);
    EXPECT_EQ(MissionCliGetPlayerMap(), (uint32_t)MISSION_MAP_OUTPOST);
    ASSERT_TRUE(s.Send(427, {W(44)}));
    ASSERT_TRUE(s.Send(391, {W(45)}));
    // Leaves a collected piece of text that no 378 has shown yet when the reset comes.
    ASSERT_TRUE(s.Send(431, {T(u"left over")}));

    MissionCliReset();
    EXPECT_EQ(MissionCliGetMission(), 877u);
    EXPECT_EQ(MissionCliGetMap(), 2u);
    EXPECT_EQ(MissionCliGetDistrict(), -1);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 18u);
    EXPECT_EQ(MissionCliIsObserver(), 0);
    EXPECT_EQ(MissionCliIsGameMaster(), 0);
    EXPECT_EQ(MissionCliGetAccountValue(), 0u);
    EXPECT_EQ(MissionCliGetPlayerName()[0], 0);
    EXPECT_EQ(MissionCliIsTravelPending(), 0);
    // What survives a reset.
    EXPECT_EQ(MissionCliGetPlayerMission(), 20u);
    // The observed game did replace the player id (78 instead of 77), although it left the
    // player's mission at 20.
    EXPECT_EQ(MissionCliGetPlayerId(), 78u);
    EXPECT_EQ(MissionCliGetStatusValue(), 45u);
}

TEST(MissionCliGetGameType, FirstMatchingRowOfFlagAndType)
{
    GameSession s({});
    // Find missions of the types the table names and check a few rows against it.
    struct Case
    {
        // The flag picks between rows of one type: type 5 gives 3 without it and 4 with it.
        // GAME_TYPES is the answer when no row matches, as for type 4 with the flag set.
        uint32_t type, flag, gameType;
    } cases[] = {{13, 0, 0}, {5, 0, 3}, {5, 1, 4}, {12, 1, 8}, {4, 0, 2}, {4, 1, GAME_TYPES}};
    for (const Case& c : cases)
    {
        // MISSIONS means not found yet, and the loop ends at the first mission of the wanted type.
        // A type that no mission has is passed over, because the function under test takes a
        // mission and not a type.
        uint32_t mission = MISSIONS;
        for (uint32_t m = 0; m < MISSIONS && mission == MISSIONS; ++m)
            if (ConstMissionGetClientData(m)->mapType == c.type)
                mission = m;
        if (mission == MISSIONS)
            continue;
        EXPECT_EQ(MissionCliGetGameType(mission, c.flag), c.gameType) << "type " << c.type;
    }
}

TEST(MissionCliSession, HostileValuesAreLoggedAndDropped)
{
    GameSession s({{MISSION_MSG_MAP_LOAD, IFormatMapLoad}});
    s_mapResult = 1;
    struct Case
    {
        const char* what;
        uint16_t id;
        std::vector<Value> values;
    } cases[] = {
        {"mission at its cap", 420, IEnter(877, 0, 0, 0x1000, 0)},
        {"map kind at its cap", 420, IEnter(5, 2, 0, 0x1000, 0)},
        {"map file 0", 420, IEnter(5, 0, 0, 0, 0)},
        {"enter without load, mission past its cap", 409, {W(1), W(0xFFFF), W(0), W(0), W(0), W(0)}},
        {"map change to map file 0", 405, {W(0), WS({0, 0}), W(0), W(0), W(0), B({0, 0, 0, 0, 0, 0, 0, 0})}},
    };
    // Empties the count, so that each case below sees its own line and no earlier one.
    s.ErrorLines();
    for (const Case& c : cases)
    {
        // The message itself is well formed and the send succeeds; it is the value that gets
        // refused, with one log line and no map load in the trace.
        ASSERT_TRUE(s.Send(c.id, c.values)) << c.what;
        EXPECT_EQ(s.ErrorLines(), 1u) << c.what;
        EXPECT_TRUE(s.Trace().empty()) << c.what;
    }
    // The session goes on.
    ASSERT_TRUE(s.Send(420, IEnter(6, 0, 0, 0x1000, 0)));
    EXPECT_EQ(MissionCliGetMission(), 6u);
    EXPECT_EQ(s.Trace().size(), 1u);
}
