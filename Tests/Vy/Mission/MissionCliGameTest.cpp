// Travel between game servers: the game client's results (event 36 with kinds 29 to 31) against
// the loopback game server's messages, the resume record in the data archive and the leave
// sequence.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Mission/MissionCliManifest.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

using namespace Realm;

namespace
{
// What travel asked of the game client's authentication side.
std::vector<std::string> Travels_net;

// Two lowercase digits per byte with no separator, so bytes 0x12 0x34 give "1234". The buffer only
// has to hold two digits and the terminator.
std::string TravelIHex(const uint8_t* bytes, unsigned n)
{
    std::string out;
    char b[4];
    for (unsigned i = 0; i < n; ++i)
    {
        snprintf(b, sizeof(b), "%02x", bytes[i]);
        out += b;
    }
    return out;
}

// Every entry appends one text line to Travels_net instead of touching a network, so a test
// compares both the calls and their order. Only the first 2 target bytes and the first 3 record
// bytes are printed, and the unnamed parameters are not recorded at all. The extra value is
// printed as signed, so 0xFFFFFFFF reads as -1.
const MissionCliNet TravelkNet = {
    [] { Travels_net.push_back("travel default"); },
    [](int32_t code, uint32_t v1, uint32_t v2, int territory, const char16_t*, const uint8_t*,
       const uint8_t* target, uint32_t extra)
    {
        Travels_net.push_back("travel " + std::to_string(code) + " " + std::to_string(v1) + " " + std::to_string(v2) +
                        " " + std::to_string(territory) + " " + TravelIHex(target, 2) + " " + std::to_string((int32_t)extra));
    },
    [](uint32_t p, uint32_t q, const uint8_t record[24], uint32_t r, uint32_t, uint32_t t)
    {
        Travels_net.push_back("connect " + std::to_string(p) + " " + std::to_string(q) + " " + TravelIHex(record, 3) + " " +
                        std::to_string(r) + " " + std::to_string(t));
    },
    [](uint32_t kind) { Travels_net.push_back("cancel " + std::to_string(kind)); },
    [](int territory) { Travels_net.push_back("territory " + std::to_string(territory)); },
};

uint32_t Travels_textLanguage, Travels_audioLanguage;
// Preference 10 answers with the text language and 11 with the audio language, from the two
// globals a test sets beforehand. Any other number gives 0.
uint32_t TravelIPref(unsigned pref)
{
    return pref == 10 ? Travels_textLanguage : pref == 11 ? Travels_audioLanguage : 0;
}

unsigned Travels_leaveSteps;
std::vector<uint32_t> Travels_leaveSeen; // the mission when each leave step ran
void TravelILeaveStep()
{
    ++Travels_leaveSteps;
    Travels_leaveSeen.push_back(MissionCliGetMission());
}

// Reads n 32-bit words straight from the address in w, so the caller must not ask for more words
// than the message holds. The result is decimal and comma separated, such as "20,5".
std::string TravelIWords(uintptr_t w, unsigned n)
{
    const uint32_t* p = (const uint32_t*)w;
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(p[i]);
    return out;
}

// The game client's result event: EVENT_POST {kind, 0, bytes} and the record.
void TravelIPost(uint32_t kind, const std::vector<uint8_t>& record)
{
    // The three header words take bytes 0 to 11 and the record follows. This is why the record
    // builders below count their offsets from 12.
    std::vector<uint8_t> data(12 + record.size());
    const uint32_t head[3] = {kind, 0, (uint32_t)record.size()};
    memcpy(data.data(), head, 12);
    memcpy(data.data() + 12, record.data(), record.size());
    uint32_t stop = 0;
    const EventHandlerHdr hdr = {0, EVENT_POST, (uint32_t)data.size(), &stop, nullptr};
    MissionCliOnGameEvent(&hdr, data.data());
}

// The offset is that of the whole event, so 12 is taken off to reach the record. It must be at
// least 12 and leave room for four bytes: offset 92 writes bytes 80 to 83, the last word of an
// 84-byte record.
void TravelIPut(std::vector<uint8_t>& r, unsigned at, uint32_t v)
{
    memcpy(r.data() + at - 12, &v, 4);
}

// Kind 29: result, connect value, mission, extra, server record, connect parameter (offsets of
// the event with its 12-byte header).
std::vector<uint8_t> TravelITravelResult(uint32_t result, uint32_t connectValue, uint32_t mission)
{
    std::vector<uint8_t> r(84);
    TravelIPut(r, 12, result);
    TravelIPut(r, 16, connectValue);
    TravelIPut(r, 20, mission);
    // 0xEE is 238, the number that ends the traced result in ResultsOtherThanSuccess.
    TravelIPut(r, 24, 0xEE);
    // Each byte differs from its neighbours, so a copy that starts at the wrong place shows up.
    // Read as a little-endian word, the first four bytes a0 a1 a2 a3 are 2745344416, the number in
    // the expected traces.
    for (unsigned i = 0; i < 24; ++i)
        r[68 - 12 + i] = (uint8_t)(0xA0 + i);
    TravelIPut(r, 92, 33);
    return r;
}

// Only the result and the server record are filled in. The other bytes stay zero, and the traced
// result of a connect ends in 0.
std::vector<uint8_t> TravelIConnectResult(uint32_t result)
{
    std::vector<uint8_t> r(48);
    TravelIPut(r, 12, result);
    for (unsigned i = 0; i < 24; ++i)
        r[24 - 12 + i] = (uint8_t)(0xA0 + i);
    return r;
}

std::vector<uint8_t> TravelIClosed(uint32_t reason)
{
    std::vector<uint8_t> r(4);
    TravelIPut(r, 12, reason);
    return r;
}

// Gives the first match in table order, whichever of the listed types it has. MISSIONS, one past
// the last valid index, means that none was found.
uint32_t TravelIMissionOfType(std::initializer_list<uint32_t> types)
{
    for (uint32_t m = 0; m < MISSIONS; ++m)
        for (uint32_t t : types)
            if (ConstMissionGetClientData(m)->mapType == t)
                return m;
    return MISSIONS;
}

// An empty vector stands for a file that does not open as well as for one without data, so the
// tests use it to check that the record is gone.
std::vector<uint8_t> TravelIReadFile(HArchive archive, uint32_t id)
{
    std::vector<uint8_t> out;
    HFile file = FileOpenArchiveId(archive, id, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return out;
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    // The bytes are copied while the lock is held, because the pointer belongs to the file.
    if (data)
        out.assign((const uint8_t*)data, (const uint8_t*)data + bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return out;
}

struct TravelTravelSession : GameSession
{
    // Each pair names an interface message to trace and the function that prints its words. In the
    // travel result, word 0 is the result and word 1 starts the 24-byte server record, so the word
    // at byte 28 is the one just after that record. The guild reset has no printer and shows as
    // its number and a space.
    TravelTravelSession()
        : GameSession({{MISSION_MSG_CONNECTING, [](uintptr_t w) { return TravelIWords(w, 3); }},
                       {MISSION_MSG_TRAVEL_RESULT, [](uintptr_t w) { return TravelIWords(w, 2) + ".." + TravelIWords(w + 28, 1); }},
                       {MISSION_MSG_CONNECTION_CLOSED, [](uintptr_t w) { return TravelIWords(w, 1); }},
                       {GUILD_MSG_RESET, nullptr}})
    {
        // The list is a global and would otherwise still hold lines from the test before.
        Travels_net.clear();
        MissionCliSetNet(&TravelkNet);
        MissionCliSetPrefSource(TravelIPref);
        MissionCliAddLeaveStep(TravelILeaveStep);
        TimeUseContextClock();
        // 600,000,000 seconds after 2001 is exactly minute 10,000,000, so the minute stored in a
        // resume record can be checked without rounding.
        TimeContextStart(TimeSeconds2001ToFileTime(600 * 1000000), 1000);
    }
    // The clock, the net table and the preference source are set outside this object, so they are
    // put back for whatever test runs next.
    ~TravelTravelSession()
    {
        TimeUseOsClock();
        MissionCliSetNet(nullptr);
        MissionCliSetPrefSource(nullptr);
    }
    // Swapping empties the list as it is read, so each check sees only the calls made since the
    // previous one.
    std::vector<std::string> Net()
    {
        std::vector<std::string> out;
        out.swap(Travels_net);
        return out;
    }
};
} // namespace

// Follows one travel from request to redirect to connect by posting each result by hand. A second
// connect arrives in the middle to show that it is held back, and message 409 is then repeated
// with different preferences to see which languages go out.
TEST(MissionCliTravel, TravelConnectReadyAndLanguageFallbacks)
{
    TravelTravelSession s;
    const uint32_t region = TravelIMissionOfType({2, 14, 18});
    ASSERT_LT(region, MISSIONS);
    const uint8_t target[16] = {0x12, 0x34};
    MissionCliTravel(5, target);
    EXPECT_EQ(MissionCliIsTravelPending(), 1);
    EXPECT_EQ(s.Net(), std::vector<std::string>{"travel 5 0 0 -3 1234 -1"});
    TravelIPost(29, TravelITravelResult(0, 21, region));
    EXPECT_EQ(s.Net(), std::vector<std::string>{"connect 21 " + std::to_string(region) + " a0a1a2 33 0"});
    EXPECT_EQ(MissionCliIsTravelPending(), 1); // connecting

    // A connect from the server while one runs waits for the result.
    ASSERT_TRUE(s.Send(421, {B(std::vector<uint8_t>(24, 0xB0)), W(41), W(0xFE), W(region), W(1), W(42)}));
    // Only the territory changes at this point. A "connect 41" line here would mean that the
    // second connect had not waited for the first.
    EXPECT_EQ(s.Net(), std::vector<std::string>{"territory -2"});
    TravelIPost(30, TravelIConnectResult(0));
    EXPECT_EQ(MissionCliIsConnected(), 1);
    // The held connect keeps the values of its own message: 41, the 0xB0 record and 42, not the 21
    // and 33 of the first.
    EXPECT_EQ(s.Net(), std::vector<std::string>{"connect 41 " + std::to_string(region) + " b0b0b0 42 0"});
    // The deferred connect started; the connection is not ready yet, so entering sends nothing.
    ASSERT_TRUE(s.Send(409, {W(1), W(region), W(MISSION_MAP_GAME), W(1), W(0), W(0)}));
    EXPECT_TRUE(s.Sent().empty());
    // Its result: ready and entered, the language choice goes out.
    Travels_textLanguage = 12; // above 10: 0
    Travels_audioLanguage = 12;
    TravelIPost(30, TravelIConnectResult(0)); // logged: already connected
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 145);
    EXPECT_EQ(sent[0].values[0].words[0], 0u);
    EXPECT_EQ(sent[0].values[1].words[0], 0u);

    // Language fallbacks: a language that is not a text or audio language is sent as 0.
    uint32_t audio = 0, notAudio = 11;
    // notAudio starts at 11, just outside the languages tried here, and that value also marks
    // "none found yet". Were all ten audio languages, 11 would remain and still be expected to
    // fall back to 0.
    for (uint32_t l = 1; l <= 10; ++l)
    {
        if (LangIsAudioLanguage(l) && !audio)
            audio = l;
        if (!LangIsAudioLanguage(l) && notAudio == 11)
            notAudio = l;
    }
    ASSERT_NE(audio, 0u);
    struct Case
    {
        // Text and audio are judged separately: 7 falls back to 0 while the audio choice beside it
        // is kept. The last case pairs 10, the highest number accepted, with 11, which is already
        // too high.
        uint32_t text, audio, sentText, sentAudio;
    } cases[] = {{7, audio, 0, audio}, {3, audio, 3, audio}, {3, notAudio, 3, 0}, {10, 11, 10, 0}};
    for (const Case& c : cases)
    {
        Travels_textLanguage = c.text;
        Travels_audioLanguage = c.audio;
        ASSERT_TRUE(s.Send(409, {W(1), W(region), W(MISSION_MAP_GAME), W(1), W(0), W(0)}));
        sent = s.Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].values[0].words[0], c.sentText) << c.text;
        EXPECT_EQ(sent[0].values[1].words[0], c.sentAudio) << c.audio;
    }
    // 393: entered without resume; the ready message is 137.
    ASSERT_TRUE(s.Send(393, {}));
    sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 137);
    EXPECT_EQ(s.ErrorLines(), 1u); // the second successful connect

    const std::string r = std::to_string(region);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000111 " + r + ",0,1", "10000112 0,2745344416..0",
                                                   "10000111 " + r + ",0,1", "10000112 0,2745344416..0"}));
}

// Posts results by hand with no connection ever made, then compares all the calls in one list, so
// a call too many fails the test as surely as a missing one.
TEST(MissionCliTravel, ResultsOtherThanSuccess)
{
    TravelTravelSession s;
    // Default travel then result 20: no redirect for kind 1, the interface gets the result.
    MissionCliTravelDefault(1);
    TravelIPost(29, TravelITravelResult(20, 0, 0));
    // Travel to a map then result 20: a redirect by game type 1.
    const uint8_t target[16] = {};
    MissionCliTravel(6, target);
    TravelIPost(29, TravelITravelResult(20, 0, 0));
    TravelIPost(29, TravelITravelResult(1, 0, 0)); // cancelled: nothing
    // A mission past the table refuses the connect with a log line.
    TravelIPost(29, TravelITravelResult(0, 1, MISSIONS));
    EXPECT_EQ(MissionCliIsTravelPending(), 0);
    MissionCliRedirect(17, 3, -3, 0, -1); // no such game type: logged, nothing sent
    // 0x25 is 37, the code in the expected "travel 37" lines.
    MissionCliRedirect(0x25, 3, -3, 0, -1);
    MissionCliCancelPending();
    MissionCliCancelPending(); // once
    // The last travel is sent again with the same values even though it was just cancelled, hence
    // the second "travel 37" line after "cancel 15".
    MissionCliRetryTravel();
    EXPECT_EQ(s.Net(), (std::vector<std::string>{"travel default", "travel 6 0 0 -3 0000 -1", "travel 1 0 0 -3 0000 -1",
                                                 "travel 37 3 0 -3 0000 -1", "cancel 15",
                                                 "travel 37 3 0 -3 0000 -1"}));
    // One line is for the mission past the table and one for game type 17.
    EXPECT_EQ(s.ErrorLines(), 2u);
    // Only the default travel reaches the interface. The second result 20 became a redirect and
    // result 1 was dropped.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000112 20,2745344416..238"}));

    // 401: a redirect by the mission's game type; a mission past the table is logged.
    ASSERT_TRUE(s.Send(401, {W(0xFFFF)}));
    // The count is of lines since the last call, so the two checked above are not in it.
    EXPECT_EQ(s.ErrorLines(), 1u);
    EXPECT_TRUE(s.Net().empty());
}

// Takes one record through its whole life: written while connected, written again on the loss,
// used for a resume nine minutes later and refused at eleven. The clock only moves by the steps
// given here, so every minute value is exact.
TEST(MissionCliResume, RecordWrittenOnErrorAndResumedWithinTenMinutes)
{
    TravelTravelSession s;
    const uint32_t region = TravelIMissionOfType({2, 14, 18});
    ASSERT_LT(region, MISSIONS);
    const uint8_t guid[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    // The GUID has to be set before the record is written, since bytes 49 to 64 carry it.
    MissionCliSetCharacterGuid(guid);
    MissionCliTravel(5, guid);
    TravelIPost(29, TravelITravelResult(0, 21, region));
    TravelIPost(30, TravelIConnectResult(0));
    ASSERT_TRUE(s.Send(409, {W(1), W(region), W(MISSION_MAP_GAME), W(1), W(0), W(0)}));
    // Message 398 makes the client write the record; the next test gets one from it without
    // sending 409.
    ASSERT_TRUE(s.Send(398, {}));
    s.Sent();

    // The record: 73 bytes, version 1, this build, the connect values, the CRC of bytes 0..68.
    std::vector<uint8_t> record = TravelIReadFile(s.Archive(), MISSION_RESUME_FILE_ID);
    ASSERT_EQ(record.size(), 73u);
    EXPECT_EQ(record[0], 1);
    uint32_t word;
    // The one-byte version puts every later field at an odd offset, so the words are copied out
    // rather than read through a cast pointer.
    memcpy(&word, &record[1], 4);
    EXPECT_EQ(word, BuildGetId());
    memcpy(&word, &record[5], 4);
    EXPECT_EQ(word, 21u);
    memcpy(&word, &record[9], 4);
    EXPECT_EQ(word, region);
    memcpy(&word, &record[13], 4);
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(record[17], 0xA0);
    EXPECT_EQ(memcmp(&record[49], guid, 16), 0);
    memcpy(&word, &record[65], 4);
    EXPECT_EQ(word, 600u * 1000000 / 60);
    memcpy(&word, &record[69], 4);
    EXPECT_EQ(word, (uint32_t)crc32(0, record.data(), 69));

    // Lost with an error: written once more, then the player leaves: every client resets.
    const unsigned stepsBefore = Travels_leaveSteps;
    Travels_leaveSeen.clear();
    // One minute passes so that the second record can be told from the first: its minute must be
    // 10,000,001.
    TimeContextAdvance(60000);
    TravelIPost(31, TravelIClosed(7));
    EXPECT_EQ(Travels_leaveSteps, stepsBefore + 1);
    EXPECT_EQ(Travels_leaveSeen, std::vector<uint32_t>{MISSIONS}); // after the mission client's own reset
    EXPECT_EQ(MissionCliIsConnected(), 0);
    EXPECT_EQ(MissionCliGetMission(), MISSIONS);
    EXPECT_EQ(MissionCliManifestGetType(), MANIFEST_TYPES);
    record = TravelIReadFile(s.Archive(), MISSION_RESUME_FILE_ID);
    ASSERT_EQ(record.size(), 73u);
    memcpy(&word, &record[65], 4);
    EXPECT_EQ(word, 600u * 1000000 / 60 + 1);

    // Nine minutes later the record is good: the prompt's query names it, and resume connects.
    TimeContextAdvance(9 * 60000);
    MissionResumeInfo info;
    ASSERT_EQ(MissionCliGetResumeInfo(&info), 1);
    EXPECT_EQ(info.mission, region);
    EXPECT_EQ(info.minutesAgo, 9u);
    EXPECT_EQ(MissionCliResumeRecordMatches(guid), 1);
    uint8_t server[24];
    MissionCliGetResumeServer(server);
    EXPECT_EQ(server[23], 0xA0 + 23);
    // Drops the calls made so far, so the check after the resume sees its connect alone.
    s.Net();
    // Kept for the last check of this test. Reading it now also leaves only the resume's own
    // messages for the next read.
    const std::vector<std::string> trace = s.Trace();
    // The guilds of before go first, then the connection starts.
    ASSERT_EQ(MissionCliResume(), 1);
    EXPECT_EQ(s.Net(), std::vector<std::string>{"connect 21 " + std::to_string(region) + " a0a1a2 33 0"});
    const std::vector<std::string> resumed = s.Trace();
    ASSERT_EQ(resumed.size(), 2u);
    EXPECT_EQ(resumed[0], "100000cc ");
    EXPECT_EQ(resumed[1].substr(0, 8), "10000111");
    // Eleven minutes: stale.
    TimeContextAdvance(2 * 60000);
    EXPECT_EQ(MissionCliGetResumeInfo(&info), 0);
    EXPECT_EQ(MissionCliResume(), 0);
    MissionCliGetResumeServer(server);
    // The buffer still held 0xB7 here from the first query, so the 0 shows that the call clears it
    // when there is no usable record.
    EXPECT_EQ(server[23], 0);
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[2], "10000110 7");
}

TEST(MissionCliResume, OtherLossesAndShutdownDeleteTheRecord)
{
    TravelTravelSession s;
    const uint32_t region = TravelIMissionOfType({2, 14, 18});
    const uint8_t target[16] = {};
    // Only the pass with 1 posts a loss. The pass with 7 stops after its record is written, which
    // leaves the client connected for the shutdown below.
    for (uint32_t reason : {1u, 7u})
    {
        MissionCliTravel(5, target);
        TravelIPost(29, TravelITravelResult(0, 21, region));
        TravelIPost(30, TravelIConnectResult(0));
        ASSERT_TRUE(s.Send(398, {}));
        // Without this, finding no file later would not prove that it had been deleted.
        ASSERT_EQ(TravelIReadFile(s.Archive(), MISSION_RESUME_FILE_ID).size(), 73u);
        if (reason == 1)
        {
            TravelIPost(31, TravelIClosed(1));
            EXPECT_TRUE(TravelIReadFile(s.Archive(), MISSION_RESUME_FILE_ID).empty());
            EXPECT_EQ(MissionCliIsConnected(), 0);
        }
    }
    // Shutdown while connected leaves the game and deletes the record.
    const unsigned stepsBefore = Travels_leaveSteps;
    MissionCliShutdown();
    EXPECT_EQ(Travels_leaveSteps, stepsBefore + 1);
    EXPECT_EQ(MissionCliIsConnected(), 0);
    EXPECT_TRUE(TravelIReadFile(s.Archive(), MISSION_RESUME_FILE_ID).empty());
    EXPECT_EQ(MissionCliGetResumeInfo(nullptr), 0);
}

// Builds one good record, then changes one thing per case, in the bytes or in what the reader is
// told, and expects each to be refused.
TEST(MissionCliResume, RecordsThatAreNotValid)
{
    MissionResumeRecord r{};
    r.buildId = 38024;
    r.connectMission = 4;
    r.minutes = 1000;
    uint8_t bytes[MISSION_RESUME_BYTES];
    MissionCliResumeBuild(r, bytes);
    EXPECT_EQ(MissionCliResumeParse(bytes, 73, 38024, 1000, nullptr), 1);
    // Ten minutes is still accepted; the first case below shows that eleven is not.
    EXPECT_EQ(MissionCliResumeParse(bytes, 73, 38024, 1010, nullptr), 1);
    struct Case
    {
        const char* what;
        unsigned at;
        // Writing 1 at offset 0 puts back the version already there, so those cases differ only in
        // length, build or time.
        uint8_t value;
        unsigned count;
        uint32_t build, now;
    } cases[] = {
        {"eleven minutes old", 0, 1, 73, 38024, 1011},
        {"from the future", 0, 1, 73, 38024, 999},
        {"another build", 0, 1, 73, 38025, 1000},
        {"version 2", 0, 2, 73, 38024, 1000},
        {"a bad CRC", 70, 0x5A, 73, 38024, 1000},
        {"a changed value", 9, 5, 73, 38024, 1000},
        {"72 bytes", 0, 1, 72, 38024, 1000},
    };
    for (const Case& c : cases)
    {
        uint8_t copy[MISSION_RESUME_BYTES];
        memcpy(copy, bytes, sizeof(copy));
        // The CRC is not computed again. Setting byte 9 to 5 changes the mission from 4 to 5 and
        // no longer fits the stored CRC, while byte 70 lies inside the CRC itself.
        copy[c.at] = c.value;
        EXPECT_EQ(MissionCliResumeParse(copy, c.count, c.build, c.now, nullptr), 0) << c.what;
    }
}
