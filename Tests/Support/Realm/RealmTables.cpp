// The authentication protocol and the game connection level as the servers see them.
#include "Tests/Support/Realm/RealmServer.h"

namespace Realm
{
namespace
{
// Shorthand for the 4-byte integer field of the tables below. An entry is a message id and its
// fields in wire order, and values are matched to those fields by position alone, so inserting or
// swapping a field shifts the values after it. Sizes follow from the list: id 9 of
// kGameServerRecv, with two of these fields, takes 2 + 4 + 4 = 10 bytes. A Group has to stand in
// front of what it repeats: in id 26 of kAuthServerSend a count of 3 gives 2 + 4 + 1 + 3 * 2 = 13
// bytes.
Field I4()
{
    // Int(4) and Words(1) give the same four bytes and both keep their value in words[0], so
    // choosing one or the other in a table changes nothing on the wire. Words can also cover
    // several words in one Value.
    return Int(4);
}
// A fixed-size block with the secret flag set, used by ids 5, 25 and 57 of kAuthServerRecv. The
// encoder and decoder do not read the flag, so id 25 is 2 + 4 + 4 + 20 + 20 = 50 bytes, just as
// with plain blocks. No length goes on the wire, so a value of another size makes Encode fail.
Field Secret(unsigned bytes)
{
    // Block's second argument defaults to false, so the flag has to be passed here for the
    // description to differ from a plain block.
    return Block(bytes, true);
}
} // namespace

// Client to authentication server.
const std::vector<Desc> kAuthServerRecv = {
    {0, {I4()}},
    {1, {String(32), String(32)}},
    {2, {I4(), Block(16)}},
    {4, {I4()}},
    {5, {I4(), I4(), Secret(20), Secret(20), String(64)}},
    {6, {I4(), I4()}},
    {7, {I4(), String(20)}},
    {8, {I4(), String(20)}},
    {9, {I4(), String(20), Array(1, 64)}},
    {10, {I4(), String(20)}},
    {11, {I4(), I4(), I4(), I4()}},
    {12, {I4(), I4(), Block(16)}},
    {13, {I4()}},
    {14, {I4()}},
    {16, {I4()}},
    {17, {String(256)}},
    {20, {I4(), I4(), String(64), String(64), String(256)}},
    {22, {I4()}},
    {23, {I4()}},
    {24, {I4(), String(64)}},
    {25, {I4(), I4(), Secret(20), Secret(20)}},
    {26, {I4(), I4(), String(20), String(20)}},
    {27, {I4(), Block(16), String(20)}},
    {32, {I4(), Array(1, 512)}},
    {33, {I4(), I4()}},
    {34, {I4()}},
    {35, {I4()}},
    {37, {I4(), I4(), I4(), I4(), I4(), Block(16)}},
    {38, {Int(1)}},
    {39, {I4()}},
    {40, {I4(), String(28), String(28), String(32), String(32), String(12), String(28), String(28)}},
    {41, {I4(), I4(), I4(), I4(), I4(), I4()}},
    {42, {I4(), String(20), String(20)}},
    {44, {I4(), Block(8), I4(), Array(4, 128), Array(4, 128)}},
    {45, {I4()}},
    {46, {}},
    {49, {I4()}},
    {53, {I4()}},
    {55, {I4(), String(20), String(20)}},
    {56, {I4(), Block(16), Block(16), String(20), String(32)}},
    {57, {I4(), Secret(20), String(64)}},
};

// Authentication server to client.
const std::vector<Desc> kAuthServerSend = {
    {0, {I4()}},
    {1, {I4(), I4()}},
    {2, {I4(), I4()}},
    {3, {I4(), I4()}},
    {4, {I4(), String(2048)}},
    {7, {I4(), Block(16), I4(), String(20), Array(1, 64)}},
    {8, {I4(), I4(), Block(24), I4()}},
    {9, {I4(), I4(), I4(), Block(24), I4()}},
    {10, {I4(), I4(), Block(16), String(20)}},
    {11, {I4(), Block(16), String(20), String(20)}},
    {12, {I4(), String(20), String(256)}},
    {13, {I4(), I4(), String(256), String(256)}},
    {16, {I4(), I4(), Block(16), String(20), String(20), String(256)}},
    {17, {I4(), I4(), I4(), Block(8), Block(8), Block(16), Block(16), I4(), Array(1, 200), Int(1), I4()}},
    {18, {I4(), I4(), Block(16), String(20), String(20), String(256)}},
    {19, {I4()}},
    {20, {I4(), I4()}},
    {22, {I4(), Array(1, 2048)}},
    {23, {Array(1, 4096)}},
    {24, {I4(), Block(8), Block(8), Array(1, 200)}},
    {26, {I4(), Group(11), Int(1), Int(1)}},
    {27, {I4(), I4(), I4(), I4()}},
    {28, {I4(), I4()}},
    {29, {I4(), I4(), I4()}},
    {32, {I4(), Int(2), Int(1), Int(1), String(20)}},
    {33, {I4(), Int(2), Int(1), Int(1), String(20)}},
    {35, {I4(), I4(), Block(16), Block(16), Block(16), String(16)}},
    {38, {I4(), I4()}},
};

// Client to game server (connection level and the two reports; 12 and 13: the server's time
// ticks stopped and came back).
const std::vector<Desc> kGameServerRecv = {
    {8, {}},
    {9, {I4(), I4()}},
    {10, {Block(16), I4(), I4(), I4(), Block(12), I4(), I4(), I4(), I4(), I4(), I4(), I4(), String(64), String(20)}},
    {11, {Block(16), I4(), I4(), I4(), I4(), String(16), String(128)}},
    {12, {}},
    {13, {}},
};

// Game server to client.
const std::vector<Desc> kGameServerSend = {
    {10, {I4(), I4()}},
    {11, {I4()}},
    {12, {}},
    {13, {I4()}},
    {14, {I4(), I4(), String(256), String(256)}},
    // Agents: ids, times, tokens and float bits as 4-byte integers, planes as 2, defs, flags and
    // facing modes as 1; a float as one word, a position or direction as two.
    {30, {I4()}},
    {31, {I4()}},
    {32, {I4(), I4(), Int(1), Int(1), Words(2), Int(2), Words(2), Int(1), Words(1), Words(1), I4(), I4(), I4(),
          I4(), I4(), I4(), I4(), Words(2), Words(2), Int(2), I4(), Words(2), Int(2)}},
    {33, {I4()}},
    {34, {I4(), I4()}},
    {35, {I4(), I4()}},
    {36, {I4(), I4()}},
    {37, {I4(), Words(2), Int(1)}},
    {38, {I4(), Int(1)}},
    {39, {I4(), Words(1)}},
    {40, {I4()}},
    {41, {I4(), Words(2), Int(2), Int(2)}},
    {42, {I4(), Words(2), Int(2), Int(2), I4()}},
    {43, {I4(), Words(1), Int(1)}},
    {44, {I4(), Words(2), Int(2)}},
    {45, {I4()}},
    {46, {I4(), I4(), I4()}},
    {47, {I4(), I4()}},
};

} // namespace Realm
