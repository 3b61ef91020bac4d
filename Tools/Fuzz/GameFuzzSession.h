// The game session the game clients' fuzz targets share: a property context with the frame
// system, a message connection whose handshake is answered with the target's own contribution,
// and the cipher that enciphers what the target feeds it, in blocks of one network read. Included
// by one fuzz target per program, so its names stay in that program's anonymous namespace.
#pragma once

#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/Realm/RealmKey.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr unsigned kBlock = 1460;

void IDiscard(void*, const void*, unsigned)
{
}

struct ISession
{
    PropContext* context = nullptr;
    MsgConn* mc = nullptr;
    CptRc4 cipher;
};

// Opens the connection alone, keyed from the contribution and made the game command layer's
// connection, in the current property context (a live event context's, with its frames).
inline void IOpenConnection(ISession* s, const uint8_t (&contribution)[20])
{
    s->mc = MsgConnCreate(nullptr, 0, nullptr, 0, nullptr, sizeof(contribution), contribution);
    MsgConnSetOutputForTests(s->mc, IDiscard, nullptr);
    uint8_t reply[22] = {1, 22};
    memcpy(reply + 2, contribution, 20);
    MsgConnReceive(s->mc, reply, sizeof(reply), nullptr);
    const std::vector<uint8_t> key = Realm::MixKey(std::vector<uint8_t>(contribution, contribution + 20));
    CptRc4Init(&s->cipher, key.data(), (unsigned)key.size());
    GcGameCmdSetConnForTests(s->mc);
}

// Opens the session: context, frames and the connection.
inline void IOpen(ISession* s, const uint8_t (&contribution)[20])
{
    s->context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s->context);
    FrameInitializeForTests(640, 480);
    IOpenConnection(s, contribution);
}

inline void ICloseConnection(ISession* s)
{
    GcGameCmdSetConnForTests(nullptr);
    MsgConnDestroy(s->mc, false, 0);
}

inline void IClose(ISession* s)
{
    ICloseConnection(s);
    FrameShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(s->context);
}

// Enciphers the plain messages gathered and feeds them to the connection, then empties them.
void IReceive(ISession* s, std::vector<uint8_t>* plain)
{
    CptRc4Process(&s->cipher, plain->data(), plain->data(), plain->size());
    for (size_t at = 0; at < plain->size(); at += kBlock)
    {
        const size_t take = plain->size() - at < kBlock ? plain->size() - at : kBlock;
        if (!MsgConnReceive(s->mc, plain->data() + at, (unsigned)take, nullptr))
            break;
    }
    plain->clear();
}
} // namespace
