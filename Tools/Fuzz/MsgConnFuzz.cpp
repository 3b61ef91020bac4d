// The receive path of a message connection with the authentication and game tables: input
// before the handshake (handshake packets, then whatever follows), and plain stream bytes after
// it (enciphered here with the server's side of the key, so the decoder sees the input as
// written). The first byte picks the table and the mode, the second the size of the blocks the
// input arrives in.
#include "Base/Crypt/Cpt.h"
#include "Net/Proto/GcProto.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/Realm/RealmKey.h"

#include <cstring>
#include <vector>

namespace
{
const uint8_t s_contribution[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

int IAccept(const void*, void*)
{
    return 1;
}

int INotify(void*, unsigned code)
{
    return code == 0;
}

void IRegister(unsigned protocol, void (*get)(GcProtoTables*))
{
    GcProtoTables tables;
    get(&tables);
    std::vector<MsgRecvDesc> rows;
    for (unsigned at = 0; at < tables.recvCount; ++at)
        rows.push_back({tables.recv[at].cmds, tables.recv[at].count, IAccept});
    MsgChannelRegister(protocol, nullptr, tables.send, tables.sendCount, rows.data(),
                       tables.recvCount);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_registered = []
    {
        IRegister(GC_PROTOCOL_AUTH, GcAuthProtoGet);
        IRegister(GC_PROTOCOL_GAME, GcGameProtoGet);
        return true;
    }();
    (void)s_registered;
    if (size < 2)
        return 0;
    const unsigned protocol = data[0] & 1 ? GC_PROTOCOL_AUTH : GC_PROTOCOL_GAME;
    const bool afterHandshake = data[0] & 2;
    const unsigned block = data[1] ? data[1] : 1460;
    data += 2;
    size -= 2;

    MsgConn* mc = MsgConnCreate(nullptr, protocol, INotify, 0, nullptr, sizeof(s_contribution),
                                s_contribution);
    std::vector<uint8_t> input(data, data + size);
    if (afterHandshake)
    {
        uint8_t reply[22] = {1, 22};
        memcpy(reply + 2, s_contribution, 20);
        MsgConnReceive(mc, reply, sizeof(reply), nullptr);
        const std::vector<uint8_t> key =
            Realm::MixKey(std::vector<uint8_t>(s_contribution, s_contribution + 20));
        CptRc4 cipher;
        CptRc4Init(&cipher, key.data(), (unsigned)key.size());
        CptRc4Process(&cipher, input.data(), input.data(), input.size());
    }
    for (size_t at = 0; at < input.size(); at += block)
    {
        const size_t take = input.size() - at < block ? input.size() - at : block;
        if (!MsgConnReceive(mc, input.data() + at, (unsigned)take, nullptr))
            break;
    }
    MsgConnDestroy(mc, false, 0);
    return 0;
}
