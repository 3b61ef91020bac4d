// A hostile server against the quest, map, score, title, observer, cinematic and gadget messages:
// each row is refused with one log line of severity 2 and changes nothing that the next rows see;
// the connection stays up.
#include "Tests/Support/GameSession.h"
#include "Tests/Vy/Gadget/GadgetTestClients.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Cinematic/CinematicCli.h"
#include "Vy/Gadget/GadgetCli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

namespace
{
struct HostileSession : GameSession
{
    // Called for the base constructor's argument so that the clients are registered before
    // GameSession is built. The empty map means no client messages are formatted for a trace.
    static std::map<uint32_t, Formatter> Registered()
    {
        GadgetTestRegisterOnce();
        return {};
    }
    HostileSession() : GameSession(Registered()) {}
};

// One message to send and the text that names it when a check fails.
struct HostileRow
{
    const char* what;
    uint16_t id;
    std::vector<Value> values;
};
} // namespace

TEST(HostileServer, GameStateMessagesAreLoggedAndDropped)
{
    // All rows share this session, so anything a refused row left behind would carry over into the
    // later rows and the closing checks.
    HostileSession s;
    const std::u16string badCoded(1, u'\x0004');
    // The values fit each message's field layout, so Send succeeds and the refusal is about a
    // value or the current state. 0x10000 by 0x10000 cells is 2^32, which wraps to 0 in 32 bits.
    // The order matters for chunk 138: no map is coming because the three 139 rows before it were
    // refused. The cinematic rows likewise rely on no script having been started.
    const std::vector<HostileRow> rows = {
        {"quest add with a bad coded name", 80, {W(1), W(0), T(badCoded), T(u""), T(u""), W(0)}},
        {"quest done past the done bits", 74, {W(0xFFFFFFFF)}},
        {"description of an unknown quest", 76, {W(5), T(u"a"), T(u"b")}},
        {"location of an unknown quest", 83, {W(5), WS({0, 0}), W(0), W(0)}},
        {"marker id past the table", 141, {W(0xFFFFFFFF), WS({0, 0}), W(0), W(0), W(0), W(0), T(u"")}},
        {"marker id 0", 141, {W(0), WS({0, 0}), W(0), W(0), W(0), W(0), T(u"")}},
        {"explored map of 2^32 cells", 139, {W(0x10000), W(0x10000), W(0)}},
        {"explored map x not a multiple of 32", 139, {W(48), W(16), W(0)}},
        {"explored map byte count past its bands", 139, {W(32), W(16), W(0xFFFFFFFF)}},
        {"explored map chunk with no map coming", 138, {B({1, 2, 3, 4})}},
        {"score history of 0x55555556 slices", 193, {W(0x55555556), W(1)}},
        {"score slice out of sequence", 194, {W(7), W(1)}},
        {"title tier past the table", 243, {W(0x40000000), W(0), W(0), T(u"\x0105")}},
        {"title past the constant table", 246, {W(48), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), W(0), T(u""), T(u"")}},
        {"displayed title of a player past the table", 244, {W(0xFFFF), W(1)}},
        {"observer marker past the table", 173, {W(100), W(0)}},
        {"cinematic track without a script", 256, {W(0)}},
        {"cinematic token without a script", 258, {W(1), W(1), T(u"x")}},
        {"cinematic start without a script", 259, {}},
        {"cinematic end without a script", 261, {}},
        {"gadget kind past the table", 263, {W(0x80000000), W(0), W(0), W(0), T(u"")}},
        {"gadget kind without view past the table", 264, {W(0x80000000)}},
        {"prop state past the sequence table", 270, {W(1), W(200), W(0)}},
        {"prop tint of an unknown team", 272, {W(1), W(0x4444)}},
    };
    // Discards lines logged while the session was set up, so that the first row starts from zero.
    s.ErrorLines();
    for (const HostileRow& row : rows)
    {
        ASSERT_TRUE(s.Send(row.id, row.values)) << row.what;
        // Reading the count resets it, so each row must log exactly one line of its own. EXPECT
        // lets the remaining rows run after a mismatch, while a failed Send ends the test.
        EXPECT_EQ(s.ErrorLines(), 1u) << row.what;
    }
    EXPECT_TRUE(s.Connected());
    // The getters confirm that the refused values were not stored: no map size, done bits, gadget
    // kinds or running cinematic.
    EXPECT_EQ(CharCliGetMapDims()->x, 0u);
    EXPECT_EQ(CharCliChallengeGetDoneBits().count, 0u);
    EXPECT_EQ(GadgetCliGetKindCount(), 0u);
    EXPECT_FALSE(CinematicCliIsActive());
    unsigned cursor = 0;
    CharMarker marker;
    // Enumeration from cursor 0 returns 0 at once, so neither marker row, id 0 nor id 0xFFFFFFFF,
    // left an entry.
    EXPECT_EQ(CharCliMarkerEnum(&cursor, &marker), 0);
}
