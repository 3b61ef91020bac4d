#include "Tests/Support/GameSession.h"
#include "Vy/Cinematic/CiScript.h"
#include "Vy/Cinematic/CinematicCli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

namespace
{
std::vector<std::string> s_cineOps;

const CinematicHost s_cineHost = {
    [](const CinematicOp& op)
    {
        if (op.op == CINE_OP_DOWNLOADS_SUSPEND || op.op == CINE_OP_MAP_CINEMATIC || op.op == CINE_OP_VIEW_CINEMATIC)
            s_cineOps.push_back(std::to_string(op.op) + ":" + std::to_string(op.i[0]));
    },
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The cinematic client joins the game clients once, before the first context.
struct CineSession : GameSession
{
    static std::map<uint32_t, Formatter> Registered(std::map<uint32_t, Formatter> recorded)
    {
        static const bool s_once = []
        {
            GameClientsRegisterOnce();
            CinematicCliRegister();
            MissionCliAddLeaveStep(CinematicCliReset);
            return true;
        }();
        (void)s_once;
        return recorded;
    }
    explicit CineSession(std::map<uint32_t, Formatter> recorded) : GameSession(Registered(std::move(recorded)))
    {
        CinematicSetHost(&s_cineHost);
        s_cineOps.clear();
    }
    ~CineSession() { CinematicSetHost(nullptr); }
};

std::map<uint32_t, GameSession::Formatter> ICineRecorded()
{
    return {
        {CINE_MSG_STARTED, [](uintptr_t w) { return std::to_string(w); }},
        {CINE_MSG_ENDED, nullptr},
        {CINE_MSG_BEGIN_FLAG, nullptr},
        {CINE_MSG_VALUES,
         [](uintptr_t w)
         {
             const uint32_t* p = (const uint32_t*)w;
             return std::to_string(p[0]) + "," + std::to_string(p[1]);
         }},
    };
}

std::vector<std::string> IOps()
{
    std::vector<std::string> out;
    out.swap(s_cineOps);
    return out;
}
} // namespace

TEST(CinematicCli, BeginTwiceReplacesTheFirst)
{
    CineSession s(ICineRecorded());
    EXPECT_FALSE(CinematicCliIsActive());
    // Values before playback tell nobody; a skip without a script sends nothing.
    CinematicCliRequestSkip();
    EXPECT_TRUE(s.Sent().empty());
    ASSERT_TRUE(s.Send(257, {W(1)}));
    ASSERT_TRUE(s.Send(255, {W(3), W(4)}));
    ASSERT_TRUE(s.Send(257, {W(0)}));
    EXPECT_TRUE(CinematicCliIsActive());
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000076 0", "1000007b ", "10000075 3,4", "1000007a ",
                                                   "10000076 0"}));
    EXPECT_EQ(IOps(), (std::vector<std::string>{"23:1", "24:1", "25:1", "23:0", "24:0", "25:0", "23:1", "24:1",
                                                "25:1"}));
    CinematicCliRequestSkip();
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 99);

    // 254 then an update: playback ends in that update, with flag bit 0.
    ASSERT_TRUE(s.Send(254, {}));
    float position[3], lookAt[3], fov = 0;
    uint32_t flags = 0;
    CinematicCliUpdate(0.016f, position, lookAt, &fov, &flags);
    EXPECT_EQ(flags & CINE_FLAG_ENDED, CINE_FLAG_ENDED);
    EXPECT_FALSE(CinematicCliIsActive());
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007a "}));
    EXPECT_EQ(IOps(), (std::vector<std::string>{"23:0", "24:0", "25:0"}));
}

TEST(CinematicCli, ChunksMakeAScriptThatPlaysWhenStarted)
{
    CineSession s(ICineRecorded());
    // Statement 10 on track 0 at 100 ms, split over two chunks; an empty chunk ends the script.
    ASSERT_TRUE(s.Send(260, {B({0, 10, 0, 100})}));
    ASSERT_TRUE(s.Send(260, {B({0, 0, 0, 1, 0})}));
    EXPECT_FALSE(CinematicCliIsActive());
    ASSERT_TRUE(s.Send(260, {B({})}));
    EXPECT_TRUE(CinematicCliIsActive());
    EXPECT_TRUE(s.Trace().empty());
    ASSERT_TRUE(s.Send(255, {W(1), W(2)})); // not started: nothing
    ASSERT_TRUE(s.Send(258, {W(1), W(40), T(u"Ayla")}));
    ASSERT_TRUE(s.Send(259, {}));
    ASSERT_TRUE(s.Send(256, {W(0)}));
    ASSERT_TRUE(s.Send(261, {}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000076 1"}));
    float position[3], lookAt[3], fov = 0;
    uint32_t flags = 0;
    CinematicCliUpdate(0.05f, position, lookAt, &fov, &flags);
    EXPECT_EQ(flags & CINE_FLAG_ENDED, 0u); // the action at 100 ms is still pending
    CinematicCliUpdate(0.05f, position, lookAt, &fov, &flags);
    EXPECT_EQ(flags & CINE_FLAG_ENDED, CINE_FLAG_ENDED);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007a "}));

    // A 260 with no bytes and no earlier chunk makes an empty script.
    ASSERT_TRUE(s.Send(260, {B({})}));
    EXPECT_TRUE(CinematicCliIsActive());
    // Chunks while a script exists end it first.
    ASSERT_TRUE(s.Send(260, {B({0})}));
    EXPECT_FALSE(CinematicCliIsActive());
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007a "}));
    // The reset forgets the bytes and tells nobody.
    ASSERT_TRUE(s.Send(257, {W(0)}));
    s.Trace();
    IOps();
    CinematicCliReset();
    EXPECT_FALSE(CinematicCliIsActive());
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_EQ(IOps(), (std::vector<std::string>{"23:0", "24:0", "25:0"}));
}

// Hostile server: messages that need a script without one, and more script bytes than a script
// may have, are logged and dropped; the connection stays.
TEST(CinematicCli, HostileMessagesAreLoggedAndDropped)
{
    CineSession s(ICineRecorded());
    s.ErrorLines();
    ASSERT_TRUE(s.Send(256, {W(1)}));
    ASSERT_TRUE(s.Send(258, {W(1), W(2), T(u"x")}));
    ASSERT_TRUE(s.Send(259, {}));
    ASSERT_TRUE(s.Send(261, {}));
    EXPECT_EQ(s.ErrorLines(), 4u);
    EXPECT_FALSE(CinematicCliIsActive());

    const std::vector<uint8_t> chunk(1024, 0);
    for (unsigned at = 0; at < CINE_SCRIPT_BYTES_LIMIT / 1024; ++at)
        ASSERT_TRUE(s.Send(260, {B(chunk)}));
    EXPECT_EQ(s.ErrorLines(), 0u);
    ASSERT_TRUE(s.Send(260, {B(chunk)}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    // A script of a megabyte of zero bytes: statement id 0 is undefined, refused with a log line.
    ASSERT_TRUE(s.Send(260, {B({})}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    EXPECT_TRUE(CinematicCliIsActive());
    EXPECT_TRUE(s.Connected());
}
