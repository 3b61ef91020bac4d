// A game session for tests of the game clients: the client's game connection (a MsgConn of
// protocol 0 without a socket, made the connection of the game commands) joined to the server's
// end of a loopback realm (Realm::Peer with the realm's own tables and codec), the clients'
// contexts in a property context of their own, and a recorder of the interface messages they
// broadcast, with a data archive of its own as the default archive. Header-only; the test links
// the clients, the game commands and TestsSupportRealm.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgDeploy.h"
#include "Tests/Support/GameClients.h"
#include "Tests/Support/Realm/RealmPeer.h"
#include "Tests/Support/Realm/RealmServer.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The log lines of severity 2 or more that `log` has not read yet; it reads them.
inline unsigned LogQueueCountErrors(LogQueue* log)
{
    unsigned lines = 0;
    int severity = 0;
    while (LogQueueRead(log, &severity))
        lines += severity >= LOG_ERROR;
    return lines;
}

class GameSession
{
public:
    // Formats the first argument of an interface message (its payload) for the trace.
    using Formatter = std::function<std::string(uintptr_t wparam)>;

    // Where the session's clients live: a property context, frame system and archive of the
    // session's own, or the live event context it is made in (a window test's, which has its
    // frame system, archive and clock already).
    enum class Home
    {
        OWN,
        LIVE_CONTEXT,
    };

    // The clients register once per process, before any context exists, as the client's start
    // does (a live-context session's test calls GameClientsRegisterOnce before starting it).
    explicit GameSession(std::map<uint32_t, Formatter> recorded, Home home = Home::OWN)
        : m_home(home)
    {
        if (home == Home::OWN)
        {
            GameClientsRegisterOnce();
            m_archive.Open(m_dir.File("Vy.dat")); // the client's identifier is kept there
            m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
            PropContextSet(m_context);
            // No event context runs a session, so its clock is never started: once the event
            // module has given contexts its slot (any earlier test on a live context), creating
            // this one selects the context clock, and every reader would find it unstarted.
            TimeUseOsClock();
            FrameInitializeForTests(640, 480);
        }
        s_self = this;
        m_recorded = std::move(recorded);
        const unsigned frame = FrameCreate(0, 0, 1, IRecord, 0, nullptr);
        for (const auto& [id, format] : m_recorded)
            FrameRegisterMsg(frame, id);

        const uint8_t seed[20] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};
        m_conn = MsgConnCreate(nullptr, 0, INotify, MSG_KEY_PARAM_BYTES, MSG_KEY_PARAMS.bytes,
                               sizeof(seed), seed);
        MsgConnSetOutputForTests(m_conn, IOutput, this);
        unsigned publicBytes = 0;
        const uint8_t* pub = MsgConnGetPublic(m_conn, &publicBytes);
        std::vector<uint8_t> keyPacket = {0, (uint8_t)(publicBytes + 2)};
        keyPacket.insert(keyPacket.end(), pub, pub + publicBytes);
        m_peer.Input(keyPacket.data(), keyPacket.size());
        const std::vector<uint8_t>& reply = m_peer.KeyReply();
        MsgConnReceive(m_conn, reply.data(), (unsigned)reply.size(), this);
        GcGameCmdSetConnForTests(m_conn);
        m_log = LogQueueCreate(0);
    }

    ~GameSession()
    {
        LogQueueDestroy(m_log);
        GcGameCmdSetConnForTests(nullptr);
        MsgConnDestroy(m_conn, false, 0);
        s_self = nullptr;
        if (m_home == Home::LIVE_CONTEXT)
            return;
        FrameShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    bool Connected() const { return MsgConnGetMode(m_conn) == MSGCONN_MODE_ENCRYPTED; }

    // The server sends a message; false when the realm's codec refuses the values or the client
    // fails the connection.
    bool Send(uint16_t id, const std::vector<Realm::Value>& values)
    {
        std::vector<uint8_t> bytes;
        if (!m_peer.Send(id, values, &bytes))
            return false;
        return MsgConnReceive(m_conn, bytes.data(), (unsigned)bytes.size(), this) != 0;
    }
    // Raw plain stream bytes from the server (cut or hostile messages).
    bool SendRaw(const std::vector<uint8_t>& plain)
    {
        std::vector<uint8_t> bytes;
        m_peer.SendRaw(plain, &bytes);
        return MsgConnReceive(m_conn, bytes.data(), (unsigned)bytes.size(), this) != 0;
    }

    // What the client sent since the last call, decoded by the realm's tables.
    std::vector<Realm::Message> Sent()
    {
        MsgConnFlush(m_conn);
        std::vector<Realm::Message> out;
        out.swap(m_peer.Received());
        return out;
    }

    // The interface trace since the last call: one line per recorded message.
    std::vector<std::string> Trace()
    {
        std::vector<std::string> out;
        out.swap(m_trace);
        return out;
    }

    // Log lines of severity 2 or more since the last call.
    unsigned ErrorLines() { return LogQueueCountErrors(m_log); }

    MsgConn* Conn() const { return m_conn; }
    HArchive Archive() const { return m_archive.Get(); }

private:
    static int INotify(void*, unsigned) { return 1; }
    static void IOutput(void* param, const void* data, unsigned bytes)
    {
        ((GameSession*)param)->m_peer.Input((const uint8_t*)data, bytes);
    }
    static uintptr_t IRecord(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (s_self)
        {
            auto it = s_self->m_recorded.find(hdr.msgId);
            if (it != s_self->m_recorded.end())
            {
                char id[16];
                snprintf(id, sizeof(id), "%08x", hdr.msgId);
                s_self->m_trace.push_back(std::string(id) + " " + (it->second ? it->second(wparam) : ""));
            }
        }
        return FrameDefProc(hdr, wparam, lparam);
    }

    inline static GameSession* s_self;
    Home m_home;
    TempDir m_dir;
    CTestArchive m_archive;
    PropContext* m_context = nullptr;
    MsgConn* m_conn = nullptr;
    Realm::Peer m_peer{Realm::SessionServerRecv(), Realm::SessionServerSend(), 0x5eed};
    std::map<uint32_t, Formatter> m_recorded;
    std::vector<std::string> m_trace;
    LogQueue* m_log = nullptr;
};

// Checks every row of a send table against the unpacked sizes its wire format gives.
inline void ExpectSendSizes(const MsgSendDesc* table, unsigned count,
                            const std::map<uint32_t, unsigned>& expected)
{
    ASSERT_EQ(count, expected.size());
    for (unsigned at = 0; at < count; ++at)
        EXPECT_EQ(MsgFieldsGetSize(table[at].cmds, table[at].count, MSG_FIELD_LIMIT_SMALL),
                  expected.at(table[at].cmds[0]))
            << "message " << table[at].cmds[0];
}
