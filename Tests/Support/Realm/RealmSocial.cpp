// The party, guild and trade messages as the game server sees them.
#include "Tests/Support/Realm/RealmServer.h"

namespace Realm
{

// Client to game server: party commands and the party search.
const std::vector<Desc> kPartyServerRecv = {
    {152, {}},
    {153, {}},
    {154, {}},
    {155, {Int(1)}},
    {156, {Int(2)}},
    {157, {Int(2)}},
    {158, {Int(2)}},
    {159, {Int(2)}},
    {160, {Int(2)}},
    {161, {String(20)}},
    {162, {}},
    {163, {}},
    {164, {Int(1), String(64)}},
    {165, {Int(1)}},
    {166, {Int(2), Int(4), Int(1)}},
    {167, {}},
    {168, {Int(2)}},
    {169, {Int(2)}},
    {170, {Int(1), String(32), Int(2)}},
    {171, {}},
    {172, {Int(2)}},
    {173, {Int(2)}},
    {174, {Int(1)}},
    {175, {Int(1)}},
};

// The six fields shared by rows 435 and 437, so a change here alters both messages at once. The
// list has no brackets of its own because its commas must separate elements inside the row's
// braces: {435, {REALM_BATTLE_ENTRY}} becomes a row of six descriptors, where a bracketed list
// would not. In the table below, ids step from 473 to 475, so a row's position cannot be worked
// out from its id: 475 is at index 40, not 41. The tables are const at namespace scope and get
// external linkage from the extern declarations in the included header, which has to stay
// included.
#define REALM_BATTLE_ENTRY Int(1), Int(1), String(32), Int(4), Int(1), Int(4)

// Game server to client: party messages.
const std::vector<Desc> kPartyServerSend = {
    {434, {Int(2), Int(1)}},
    {435, {REALM_BATTLE_ENTRY}},
    {436, {}},
    {437, {REALM_BATTLE_ENTRY}},
    {438, {}},
    {439, {Int(1)}},
    {440, {Int(1)}},
    {441, {}},
    {442, {}},
    {443, {Int(2), Int(1), String(122)}},
    {444, {Int(1)}},
    {445, {Int(4)}},
    {446, {Int(1)}},
    {447, {Int(2), Int(2), String(20), Int(1), Int(1)}},
    {448, {Int(2), Int(2)}},
    {449, {Int(2)}},
    {450, {Int(2), Int(2), Int(2), Int(1), Int(1)}},
    {451, {Int(2), Int(2), Int(2)}},
    {452, {Int(2)}},
    {453, {Int(2)}},
    {454, {Int(2)}},
    {455, {Int(2)}},
    {456, {Int(2)}},
    {457, {Int(2)}},
    {458, {Int(1)}},
    {459, {Int(2), Int(2), Int(1)}},
    {460, {Int(2), Int(2)}},
    {461, {Int(2), Int(2)}},
    {462, {Int(2), Int(2)}},
    {463, {Int(2), Int(2)}},
    {464, {Int(2), Int(2)}},
    {465, {Int(2), Int(2), Int(1)}},
    {466, {Int(2)}},
    {467, {Int(2)}},
    {468, {String(122)}},
    {469, {}},
    {470, {Int(1)}},
    {471, {Array(2, 16), Group(16), Int(4), Int(4), Int(4)}},
    {472, {}},
    {473, {Int(1), Int(1), String(122)}},
    {475, {Int(2), Int(1)}},
    {476, {Int(2), Int(2)}},
    {477, {Int(2), Int(2)}},
    {478, {Int(2), Int(2), Int(1), Int(1), Int(1), Int(1), Int(1), String(32), String(20), Int(1), Int(1), Int(1), Int(4)}},
    {479, {Int(2)}},
    {480, {Int(2)}},
    {481, {Int(2), Int(1), Int(1)}},
    {482, {Int(2), Int(1), Int(1)}},
    {483, {Int(1)}},
    {484, {String(122)}},
    {485, {Int(1)}},
    {486, {Int(1)}},
};

// Client to game server: guild commands, each with its transaction id first.
const std::vector<Desc> kGuildServerRecv = {
    {179, {Int(4), String(20)}},
    {180, {Int(4), String(20)}},
    {181, {Int(4), String(32), Int(1)}},
    {182, {Int(4), Block(16), Int(1)}},
    {183, {Int(4), Block(16), Int(1)}},
    {184, {Int(4), String(20)}},
    {185, {Int(4), Int(2)}},
    {186, {Int(4), String(20)}},
    {187, {Int(4)}},
    {188, {Int(4)}},
    {189, {Int(4), String(20)}},
    {190, {Int(4), String(256)}},
    {191, {Int(4), Int(1), String(32)}},
};

// Seven fields in a fixed order, spliced into rows 282, 288 and 289; adding or removing one shifts
// whatever follows in those rows. The run does not start at the same place in each: counting from
// 0, it covers fields 6 to 12 in row 282, 5 to 11 in row 288 and 6 to 12 in row 289. It ends row
// 282, which has 13 fields, while three more follow in row 288 (15 in all) and six more in row 289
// (18 in all). Code that fills these messages by position therefore needs a separate offset for
// each row.
#define REALM_EMBLEM Int(1), Int(1), Int(1), Int(1), Int(1), Int(2), Int(1)

// Game server to client: guild messages.
const std::vector<Desc> kGuildServerSend = {
    {278, {Int(2), Block(16), Int(1), Int(4)}},
    {279, {Block(16)}},
    {280, {Int(2), Block(16), Int(1)}},
    {281, {}},
    {282, {Int(2), Int(1), Int(1), Int(4), String(32), String(6), REALM_EMBLEM}},
    {283, {Int(4), Int(1)}},
    {284, {}},
    {285, {Int(1)}},
    {286, {Int(2), Int(4)}},
    {287, {Int(4), String(64)}},
    {288, {Int(2), Block(16), String(32), String(6), Int(1), REALM_EMBLEM, Int(1), Int(4), Int(1)}},
    {289, {Int(2), Block(16), String(32), String(6), Int(1), Int(1), REALM_EMBLEM, Int(1), Int(4), Int(4), Int(4), Int(4),
           Int(1)}},
    {290, {Int(2), Int(1), Int(4)}},
    {291, {Block(16), String(32), String(6), String(20), Int(4), Int(4), Int(1)}},
    {292, {Block(16), Int(1)}},
    {293, {Int(2), Int(4)}},
    {294, {Int(2), Int(1)}},
    {295, {String(20), String(20), String(20), String(64), Int(4), Int(4), Int(4), Int(4), Int(1)}},
    {296, {String(20)}},
    {297, {String(20)}},
    {298, {String(20)}},
    {299, {Int(4), String(64)}},
    {300, {Int(4), Int(4)}},
    {301, {Int(1)}},
    {302, {Int(2)}},
    {303, {String(256), String(20)}},
    {304, {Int(2), Int(4)}},
    {305, {}},
    {306, {Int(4), Int(1)}},
    {307, {Int(4)}},
    {308, {}},
};

// Client to game server: trade requests.
const std::vector<Desc> kTradeServerRecv = {
    {0, {Int(4)}},
    {1, {}},
    {2, {Int(4), Int(1)}},
    {3, {Int(4)}},
    {4, {}},
    {5, {Int(4), Int(1)}},
    {6, {}},
    {7, {}},
};

// Game server to client: trade messages.
const std::vector<Desc> kTradeServerSend = {
    {0, {Int(4)}},
    {1, {Int(1)}},
    {2, {Int(1), Int(4)}},
    {3, {Int(4)}},
    {4, {Int(4), Int(1)}},
    {5, {Int(4)}},
    {6, {}},
    {7, {}},
    {8, {}},
    {9, {}},
};

} // namespace Realm
