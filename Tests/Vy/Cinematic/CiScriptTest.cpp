#include "Tests/Support/GameSession.h"
#include "Vy/Cinematic/CiScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Script bytes written from the format: numbers little-endian, strings UTF-16 with a terminator.
struct CiWriter
{
    std::vector<uint8_t> bytes;

    explicit CiWriter(uint8_t header) { bytes.push_back(header); }
    CiWriter& B1(uint32_t v)
    {
        bytes.push_back((uint8_t)v);
        return *this;
    }
    CiWriter& B2(uint32_t v) { return B1(v).B1(v >> 8); }
    CiWriter& B4(uint32_t v) { return B2(v).B2(v >> 16); }
    CiWriter& S(const std::u16string& text)
    {
        for (char16_t c : text)
            B2(c);
        return B2(0);
    }
    // id, track and time in milliseconds (no group byte: header 0).
    CiWriter& At(uint32_t id, uint32_t track, uint32_t ms) { return B1(id).B1(track).B4(ms); }
};

float IBits(uint32_t w)
{
    float f;
    memcpy(&f, &w, 4);
    return f;
}

// A host that records what the script asks of the world.
struct CiRecorder
{
    std::vector<CinematicOp> ops;
    std::vector<std::pair<uint32_t, uint32_t>> played; // {file, flags}
    float agentPoint[3] = {10, 20, 30};
    float agentHeight = 100;
};
CiRecorder* s_ciRec;

const CinematicHost s_ciRecHost = {
    [](const CinematicOp& op) { s_ciRec->ops.push_back(op); },
    [](uint32_t agent, float position[3], float* height)
    {
        if (agent != 77)
            return false;
        memcpy(position, s_ciRec->agentPoint, 12);
        *height = s_ciRec->agentHeight;
        return true;
    },
    [](float, float) { return 5.0f; },
    [](unsigned type) { return 0.1f * (float)(type + 1); },
    [](uint32_t file, uint32_t flags, const float*)
    {
        s_ciRec->played.push_back({file, flags});
        return (uint32_t)s_ciRec->played.size();
    },
    []() { return 12u; },
};

struct CiHostScope
{
    CiRecorder rec;
    CiHostScope()
    {
        s_ciRec = &rec;
        CinematicSetHost(&s_ciRecHost);
    }
    ~CiHostScope()
    {
        CinematicSetHost(nullptr);
        s_ciRec = nullptr;
    }
};

// Every defined statement with arguments 1, 2, 3... in its value types: the wire types after
// the id (group byte not listed) and the fields they fill.
struct CiCase
{
    uint32_t id;
    std::string types; // 1, 2, 4 bytes or S(tring), after track and time where timed
    bool timed;
};
const CiCase kCiCases[] = {
    {1, "4", true},     {8, "1444", false}, {9, "144", false},  {10, "2", true},   {11, "2", true},
    {12, "21", true},   {13, "112", true},  {14, "41", true},   {15, "441", true}, {16, "41", true},
    {17, "441", true},  {18, "41", true},   {19, "441", true},  {20, "222", true}, {21, "14", true},
    {22, "114", true},  {23, "2211", true}, {24, "1", true},    {25, "11", true},  {26, "1", true},
    {27, "4", true},    {28, "", true},     {29, "11", true},   {30, "11", true},  {31, "111", true},
    {32, "1", true},    {33, "1", true},    {34, "S1", true},   {37, "412", true}, {40, "4S", true},
    {41, "4SS", true},  {44, "41", true},   {50, "44", true},   {51, "44", true},  {52, "444", true},
    {53, "444", true},  {54, "4", true},    {55, "44", true},   {56, "44", true},  {57, "441", true},
    {58, "44", true},   {76, "SS2", true},  {82, "2", true},    {83, "1", true},   {84, "11", true},
    {85, "2", true},    {86, "111", true},  {89, "1", true},    {90, "1", true},
};

unsigned ILogLines(LogQueue* log, int minSeverity)
{
    unsigned lines = 0;
    int severity = 0;
    while (LogQueueRead(log, &severity))
        lines += severity >= minSeverity;
    return lines;
}
} // namespace

TEST(CiCommand, EveryDefinedStatementHasItsLayout)
{
    unsigned defined = 0;
    for (uint32_t id = 0; id < 256; ++id)
        defined += CiCommandIsDefined(id);
    EXPECT_EQ(defined, 49u);
    for (const CiCase& c : kCiCases)
    {
        uint8_t types[8];
        const unsigned count = CiCommandGetArgTypes(c.id, types);
        std::string got;
        for (unsigned at = c.timed ? 2 : 0; at < count; ++at)
            got += types[at] == 3 ? 'S' : types[at] == 0 ? '1' : types[at] == 1 ? '2' : (char)('0' + types[at]);
        EXPECT_EQ(got, c.types) << "statement " << c.id;
        if (c.timed)
        {
            ASSERT_GE(count, 2u);
            EXPECT_EQ(types[0], 0) << "track of " << c.id;
            EXPECT_EQ(types[1], 4) << "time of " << c.id;
        }
    }
}

// A script of every statement kind (header 1: with group bytes) parses into its fields; then the
// bad ones are refused with a log line and the statements before them kept.
TEST(CiScript, ParsesEveryStatementKindAndRefusesBadOnes)
{
    GameSession s({});
    CiHostScope host;
    CiWriter w(1);
    unsigned expected = 0;
    for (const CiCase& c : kCiCases)
    {
        w.B1(c.id);
        if (c.timed)
        {
            w.B1(9).B1(c.id == 28 ? 2 : 0).B4(1500); // group 9; statement 28 alone on track 2
            ++expected;
        }
        uint32_t value = 1;
        for (char t : c.types)
        {
            // Statement 13: category 1, volume 2; every other value counts up.
            if (t == 'S')
                w.S(u"s" + std::u16string(1, (char16_t)('0' + value)));
            else if (t == '1')
                w.B1(value);
            else if (t == '2')
                w.B2(value);
            else
                w.B4(value);
            ++value;
        }
    }
    LogQueue* log = LogQueueCreate(0);
    CiCliScript* script = CiScriptCreate(w.bytes.data(), w.bytes.size());
    EXPECT_EQ(ILogLines(log, 2), 0u);
    const CiStatement* st = nullptr;
    ASSERT_EQ(CiScriptGetStatements(script, &st), expected);
    // Tracks are runs: 0, then 2 (statement 28), then 0 again: the later run of track 0 wins.
    EXPECT_EQ(CiScriptGetTrackCount(script), 3u);
    float point[3];
    ASSERT_TRUE(CiScriptGetPositionToken(script, 1, point));
    EXPECT_EQ(point[0], 2.0f);
    EXPECT_EQ(point[2], 5.0f); // statement 9 asks the terrain; 9 replaced 8's token 1
    for (unsigned at = 0; at < expected; ++at)
    {
        EXPECT_EQ(st[at].group, 9u);
        EXPECT_EQ(st[at].time, 1.5f);
        switch (st[at].kind)
        {
        case 23:
            EXPECT_EQ(IBits(st[at].a), 1.0f);
            EXPECT_FLOAT_EQ(IBits(st[at].b), 2.0f * 3.1415927f / 180.0f);
            EXPECT_FLOAT_EQ(IBits(st[at].c), 3.0f * 3.1415927f / 180.0f);
            EXPECT_EQ(st[at].d, 4u);
            break;
        case 25:
            EXPECT_FLOAT_EQ(IBits(st[at].a), 3.1415927f / 180.0f);
            EXPECT_EQ(st[at].b, 2u);
            break;
        case 41:
            EXPECT_EQ(st[at].a, 1u);
            EXPECT_EQ(std::u16string(CiScriptGetPoolString(script, st[at].b)), u"s2");
            EXPECT_EQ(std::u16string(CiScriptGetPoolString(script, st[at].c)), u"s3");
            break;
        case 37:
            EXPECT_EQ(st[at].a, 1u);
            EXPECT_EQ(st[at].b, 2u);
            EXPECT_EQ(st[at].c, 3u);
            break;
        default:
            break;
        }
    }
    CiScriptDestroy(script);

    // Header 0 reads no group byte; each bad statement stops or is refused with a log line.
    struct Bad
    {
        const char* what;
        CiWriter tail;
        unsigned kept;
    };
    std::vector<Bad> bad;
    bad.push_back({"undefined id 2", CiWriter(0), 1});
    bad.back().tail.At(1, 0, 0).B4(5).B1(2).B1(0).B4(0);
    bad.push_back({"undefined id 94", CiWriter(0), 1});
    bad.back().tail.At(1, 0, 0).B4(5).B1(94);
    bad.push_back({"id 200", CiWriter(0), 1});
    bad.back().tail.At(1, 0, 0).B4(5).B1(200);
    bad.push_back({"cut number", CiWriter(0), 1});
    bad.back().tail.At(1, 0, 0).B4(5).At(1, 0, 0).B2(5);
    bad.push_back({"unended string", CiWriter(0), 1});
    bad.back().tail.At(1, 0, 0).B4(5).At(34, 0, 0).B2('a').B2('b');
    bad.push_back({"13 category 4", CiWriter(0), 2});
    bad.back().tail.At(1, 0, 0).B4(5).At(13, 0, 0).B1(4).B1(50).B2(10).At(1, 0, 0).B4(6);
    bad.push_back({"13 volume 101", CiWriter(0), 2});
    bad.back().tail.At(13, 0, 0).B1(3).B1(101).B2(10).At(13, 0, 0).B1(3).B1(100).B2(10).At(1, 0, 0).B4(6);
    bad.push_back({"no bytes", CiWriter(0), 0});
    bad.back().tail.bytes.clear();
    for (const Bad& b : bad)
    {
        ILogLines(log, 2);
        CiCliScript* sc = CiScriptCreate(b.tail.bytes.data(), b.tail.bytes.size());
        EXPECT_EQ(ILogLines(log, 2), 1u) << b.what;
        EXPECT_EQ(CiScriptGetStatements(sc, &st), b.kept) << b.what;
        CiScriptDestroy(sc);
    }
    LogQueueDestroy(log);
}

TEST(CiYawPair, TurnsTheShorterWayUnlessTold)
{
    struct Case
    {
        float cur, next;
        uint32_t flags;
        float expectNext;
        uint32_t expectTurn;
    };
    const Case cases[] = {
        {3.0f, -3.0f, 0, 3.2831855f, CINE_MODE_YAW_UP},   // through pi, upwards
        {-3.0f, 3.0f, 0, -3.2831855f, CINE_MODE_YAW_DOWN}, // through -pi, downwards
        {1.0f, 2.0f, 0, 2.0f, CINE_MODE_YAW_UP},
        {2.0f, 1.0f, 0, 1.0f, CINE_MODE_YAW_DOWN},
        {1.0f, 2.0f, CINE_MODE_YAW_DOWN, 2.0f - 6.2831855f, CINE_MODE_YAW_DOWN}, // told: the long way
        {7.0f, 0.5f, 0, 0.5f, CINE_MODE_YAW_DOWN},         // 7.0 wraps to 0.7168147
        {1.0f, 1.0f, 0, 1.0f, 0},                          // equal: no turn at all
    };
    for (const Case& c : cases)
    {
        float cur = c.cur, next = c.next;
        uint32_t flags = c.flags;
        CiYawPair(&cur, &next, &flags);
        EXPECT_NEAR(next, c.expectNext, 1e-5f) << c.cur << " to " << c.next;
        EXPECT_EQ(flags & (CINE_MODE_YAW_UP | CINE_MODE_YAW_DOWN), c.expectTurn) << c.cur << " to " << c.next;
        EXPECT_TRUE(flags & CINE_MODE_RESOLVED);
    }
}

namespace
{
// The game view's answer to the camera capture: camera at (0, -100, 50), look-at at the origin,
// field of view 1.0.
uintptr_t ICiCameraView(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CINE_MSG_CAMERA_QUERY)
    {
        CinematicCameraQuery* q = (CinematicCameraQuery*)wparam;
        q->position[0] = 0;
        q->position[1] = -100;
        q->position[2] = 50;
        q->lookAt[0] = q->lookAt[1] = q->lookAt[2] = 0;
        *q->fov = 1.0f;
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

double IDeg(double degrees)
{
    return degrees * 3.14159265358979 / 180.0;
}
} // namespace

// Camera samples at fixed times: a turn from yaw 172 to -172 degrees that goes up through pi,
// distance and pitch interpolated, an eased field of view clamped on output, a look-at point
// moving between two position tokens.
TEST(CiScript, CameraSamplesAtFixedTimes)
{
    GameSession s({});
    CiHostScope host;
    FrameRegisterMsg(FrameCreate(0, 0, 2, ICiCameraView, 0, nullptr), CINE_MSG_CAMERA_QUERY);
    CiWriter w(0);
    w.B1(8).B1(1).B4(100).B4(200).B4(50); // position token 1
    w.B1(8).B1(2).B4(300).B4(200).B4(50); // position token 2
    w.At(23, 0, 0).B2(100).B2((uint16_t)172).B1(10).B1(0);
    w.At(23, 0, 1000).B2(200).B2((uint16_t)-172).B1(30).B1(1); // interpolate, linear
    w.At(25, 0, 0).B1(20).B1(0);                               // 20 degrees: clamped on output
    w.At(25, 0, 2000).B1(116).B1(9);                           // eased in
    w.At(30, 0, 0).B1(1).B1(0);
    w.At(30, 0, 1000).B1(2).B1(1);
    CiCliScript* script = CiScriptCreate(w.bytes.data(), w.bytes.size());
    CiScriptStart(script);
    CiScriptStartTrack(script, 0);

    struct Sample
    {
        float advance;
        double distance, yaw, pitch;
        double look[3];
        double fov;
        bool moving;
    };
    const double yawFrom = IDeg(172), yawTo = IDeg(-172) + 2 * 3.14159265358979;
    // The field of view eases in from 20 to 116 degrees: below 30 degrees it shows as 75.
    const double fov20 = IDeg(20), fov116 = IDeg(116);
    const Sample samples[] = {
        {0.0f, 100, yawFrom, IDeg(10), {100, 200, 50}, 1.308997, true},
        {0.5f, 150, (yawFrom + yawTo) / 2, IDeg(20), {200, 200, 50}, 1.308997, true},
        {0.5f, 200, IDeg(-172), IDeg(30), {300, 200, 50}, fov20 + 0.125 * (fov116 - fov20), false},
        {1.0f, 200, IDeg(-172), IDeg(30), {300, 200, 50}, fov116, false},
    };
    for (const Sample& sample : samples)
    {
        CiScriptAdvance(script, sample.advance);
        CiCamera cam;
        uint32_t flags = 0;
        CiScriptCamera(script, &cam, &flags);
        const double t = CiScriptGetTime(script);
        for (unsigned at = 0; at < 3; ++at)
            EXPECT_NEAR(cam.lookAt[at], sample.look[at], 1e-3) << "t=" << t;
        const double expect[3] = {
            sample.look[0] + std::cos(sample.yaw) * std::cos(sample.pitch) * sample.distance,
            sample.look[1] + std::sin(sample.yaw) * std::cos(sample.pitch) * sample.distance,
            sample.look[2] - std::sin(sample.pitch) * sample.distance,
        };
        for (unsigned at = 0; at < 3; ++at)
            EXPECT_NEAR(cam.position[at], expect[at], 2e-2) << "t=" << t << " axis " << at;
        EXPECT_NEAR(cam.fov, sample.fov, 1e-4) << "t=" << t;
        EXPECT_EQ((flags & 2) != 0, sample.moving) << "t=" << t;
    }
    CiScriptDestroy(script);
}

TEST(CiScript, StartingTracksCapturesTheGameCameraAndRestartsTheClock)
{
    GameSession s({});
    CiHostScope host;
    FrameRegisterMsg(FrameCreate(0, 0, 2, ICiCameraView, 0, nullptr), CINE_MSG_CAMERA_QUERY);
    CiWriter w(0);
    w.At(24, 1, 500).B1(1); // back to the game camera, interpolated
    w.At(10, 1, 200).B2(1500);
    CiCliScript* script = CiScriptCreate(w.bytes.data(), w.bytes.size());
    CiScriptStart(script);
    // Sound types saved and put at scale 1.
    EXPECT_EQ(host.rec.ops.size(), 7u); // callback, key, five scales
    CiScriptAdvance(script, 3.0f);
    CiScriptStartTrack(script, 1);
    EXPECT_EQ(CiScriptGetTime(script), 0.0f);
    EXPECT_EQ(CiScriptGetPendingActions(script), 1u);
    CiScriptAdvance(script, 0.25f);
    EXPECT_EQ(CiScriptGetPendingActions(script), 0u);
    CiCamera cam;
    uint32_t flags = 0;
    CiScriptCamera(script, &cam, &flags);
    // The captured camera: 100 back and 50 up from the origin, fov reset to 75 degrees.
    EXPECT_NEAR(cam.position[1], -100.0f, 1e-3f);
    EXPECT_NEAR(cam.position[2], 50.0f, 1e-3f);
    EXPECT_NEAR(cam.fov, 1.308997f, 1e-6f);
    // A track past the table does nothing.
    CiScriptStartTrack(script, 7);
    EXPECT_FALSE(CiScriptIsDone(script));
    CiScriptRequestEnd(script);
    EXPECT_TRUE(CiScriptIsDone(script));
    CiScriptDestroy(script);
}

TEST(CiScript, ActionsReachTheInterfaceAndTheHost)
{
    GameSession s({
        {CINE_MSG_FADE,
         [](uintptr_t w)
         {
             const CinematicFadeMsg* m = (const CinematicFadeMsg*)w;
             char text[64];
             snprintf(text, sizeof(text), "%g %08x %u", m->seconds, m->color, m->mode);
             return std::string(text);
         }},
        {CINE_MSG_TEXT,
         [](uintptr_t w)
         {
             const CinematicTextMsg* m = (const CinematicTextMsg*)w;
             std::string text;
             for (const char16_t* c = m->text; *c; ++c)
                 text += (char)*c;
             return text + " " + std::to_string(m->ms);
         }},
    });
    CiHostScope host;
    CiWriter w(0);
    w.At(11, 0, 0).B2(2000);
    w.At(12, 0, 0).B2(500).B1(3);
    w.At(12, 0, 0).B2(500).B1(10);
    w.At(34, 0, 0).S(u"Hark").B1(4);
    w.At(41, 0, 0).B4(6).S(u"Hello").S(u"Later");
    w.At(13, 0, 0).B1(2).B1(50).B2(300);
    w.At(15, 0, 0).B4(6).B4(0x2345).B1(50);
    w.At(51, 0, 0).B4(6).B4(9);
    w.At(54, 0, 0).B4(8); // unbound token: nothing
    w.At(86, 0, 0).B1(50).B1(20).B1(5);
    w.At(27, 0, 0).B4(6);
    CiCliScript* script = CiScriptCreate(w.bytes.data(), w.bytes.size());
    CiScriptBindCharacter(script, 6, 77, u"Ayla");
    CiScriptStart(script);
    host.rec.ops.clear();
    CiScriptStartTrack(script, 0);
    CiScriptAdvance(script, 0.0f);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007d 2 ff000000 7", "1000007d 0.5 23288cff 4",
                                                   "1000007d 0.5 ff000000 7", "10000077 Hark 4000",
                                                   "10000077 Ayla: Hello 10000"}));
    CiScriptSpeechCallback();
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000077 Ayla: Later 10000"}));

    ASSERT_EQ(host.rec.played.size(), 1u);
    EXPECT_EQ(host.rec.played[0], (std::pair<uint32_t, uint32_t>{0x2345, 0x2001}));
    std::vector<std::string> ops;
    for (const CinematicOp& op : host.rec.ops)
        ops.push_back(std::to_string(op.op) + " " + std::to_string(op.agent) + " " + std::to_string(op.i[0]) + " " +
                      std::to_string(op.i[1]) + " " + std::to_string(op.i[2]) + " " + std::to_string(op.f[0]));
    EXPECT_EQ(ops, (std::vector<std::string>{
                       "1 0 3 300 0 0.500000",        // category 2 is sound type 3, at half over 300 ms
                       "5 0 1 0 0 0.500000",          // the sound at half volume
                       "11 77 9 1 0 0.000000",        // animate, looping
                       "21 0 255 85 0 0.500000",      // post-processing with fade colour 5
                   }));
    // Action 27: the view's height less 80 lowers the camera.
    CiCamera cam;
    uint32_t flags = 0;
    CiScriptCamera(script, &cam, &flags);
    EXPECT_EQ(cam.position[2], -20.0f);
    s.ErrorLines(); // the zero distance of a camera never captured is logged
    CiScriptDestroy(script);
    s.Trace();
}

TEST(CiScript, GroupRunsAreBoundedAndStopTheScript)
{
    GameSession s({});
    CiHostScope host;
    // Two statements of kind 90 in group 5 run group 5 again with a - 1 each: 2^255 actions.
    CiWriter w(1);
    w.B1(90).B1(5).B1(0).B4(0).B1(255);
    w.B1(90).B1(5).B1(0).B4(0).B1(255);
    w.B1(10).B1(6).B1(0).B4(0).B2(1);
    CiCliScript* script = CiScriptCreate(w.bytes.data(), w.bytes.size());
    CiScriptStart(script);
    CiScriptStartTrack(script, 0);
    s.ErrorLines();
    CiScriptAdvance(script, 0.0f);
    EXPECT_EQ(s.ErrorLines(), 1u);
    EXPECT_EQ(CiScriptGetPendingActions(script), 0u);
    EXPECT_TRUE(CiScriptIsDone(script));
    CiScriptDestroy(script);

    // A run with a = 1 schedules its group once; the copies with a = 0 do nothing.
    CiWriter once(1);
    once.B1(90).B1(5).B1(0).B4(0).B1(1);
    once.B1(10).B1(5).B1(1).B4(100).B2(1);
    script = CiScriptCreate(once.bytes.data(), once.bytes.size());
    CiScriptStart(script);
    CiScriptStartTrack(script, 0);
    CiScriptAdvance(script, 0.0f);
    EXPECT_EQ(CiScriptGetPendingActions(script), 1u); // the fade at 0.1 s
    CiScriptAdvance(script, 0.1f);
    EXPECT_EQ(CiScriptGetPendingActions(script), 0u);
    EXPECT_FALSE(CiScriptIsDone(script));
    EXPECT_EQ(s.ErrorLines(), 0u);
    CiScriptDestroy(script);
}
