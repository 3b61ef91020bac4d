// The server's end of one message connection, without a socket: feed it what the client sent,
// take what it answers. It runs the server's side of the key agreement (OpenSSL big numbers) and
// of the stream cipher (OpenSSL RC4), decodes the client's messages by the server's receive table
// and encodes its own by the send table.
#pragma once

#include "Tests/Support/Realm/RealmKey.h"
#include "Tests/Support/Realm/RealmWire.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <cstdint>
#include <vector>

namespace Realm
{

// The server's secret of the key agreement (its public value is in the deployment header).
extern const uint8_t kServerSecret[64];

// The 20-byte connection key from the client's public value and the server's contribution.
std::vector<uint8_t> AgreeKey(const std::vector<uint8_t>& clientPublic,
                              const uint8_t contribution[20]);

class Peer
{
public:
    Peer(std::vector<Desc> recvTable, std::vector<Desc> sendTable, uint32_t contributionSeed);

    enum class State
    {
        WaitKey,   // before the client's key packet
        Encrypted, // after the server's key packet went out
        Failed,    // bad input from the client
    };

    // Takes bytes from the client; decoded messages collect in Received().
    void Input(const uint8_t* data, size_t bytes);
    // The answer to the client's key packet (empty until it arrived); made by Input.
    const std::vector<uint8_t>& KeyReply() const { return m_keyReply; }
    // A refusal packet instead of the key: sent in place of KeyReply when set before Input.
    void RefuseWith(uint32_t code) { m_refuse = true, m_refuseCode = code; }

    // Enciphered wire bytes of a message (false when the values do not fit).
    bool Send(uint16_t id, const std::vector<Value>& values, std::vector<uint8_t>* out);
    // Enciphers raw stream bytes (for hostile input).
    void SendRaw(const std::vector<uint8_t>& plain, std::vector<uint8_t>* out);

    State GetState() const { return m_state; }
    std::vector<Message>& Received() { return m_received; }
    const std::vector<uint8_t>& ConnectionKey() const { return m_key; }

private:
    std::vector<Desc> m_recvTable, m_sendTable;
    uint32_t m_seed;
    State m_state = State::WaitKey;
    std::vector<uint8_t> m_handshake, m_stream, m_keyReply, m_key;
    bool m_refuse = false;
    uint32_t m_refuseCode = 0;
    RC4_KEY m_recv, m_send;
    std::vector<Message> m_received;
};

} // namespace Realm
