/*
 * Plays the server's side of an enciphered connection purely on byte buffers. Input first gathers
 * the client's key packet, derives the key through AgreeKey and MixKey and leaves the answer in
 * m_keyReply; from then on it deciphers bytes and decodes them into m_received. Send encodes and
 * enciphers the other direction. The two RC4 states advance with the bytes they process, so each
 * direction must be handled once and in wire order.
 */
#include "Tests/Support/Realm/RealmPeer.h"

#include "Net/Msg/MsgDeploy.h"

#include <openssl/bn.h>

#include <cstring>

namespace Realm
{

// Little-endian; generator ^ secret mod modulus is the deployment header's server public value.
const uint8_t kServerSecret[64] = {
    0x66, 0x43, 0xC8, 0xFD, 0x15, 0x74, 0x82, 0x64, 0xAB, 0x88, 0x63, 0x7A, 0xB5, 0x46, 0x7A, 0x61,
    0xFC, 0xD7, 0x04, 0x47, 0x1E, 0x66, 0x80, 0xBA, 0x06, 0x5D, 0xA4, 0x78, 0x5D, 0x7D, 0x09, 0xB0,
    0xC2, 0x31, 0x3B, 0x27, 0xCB, 0x49, 0xD1, 0xEF, 0x36, 0xB7, 0xA1, 0x8B, 0xEE, 0xB3, 0x10, 0x7D,
    0x7D, 0x74, 0xDD, 0xFD, 0x73, 0x64, 0x9E, 0xD0, 0x88, 0xA9, 0x3D, 0x6C, 0xEA, 0xB3, 0x74, 0x0E,
};

// Raises the client's value to kServerSecret modulo MSG_KEY_MODULUS and XORs the lowest 20 bytes
// of the result with the contribution; the numbers are little-endian.
std::vector<uint8_t> AgreeKey(const std::vector<uint8_t>& clientPublic,
                              const uint8_t contribution[20])
{
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* a = BN_lebin2bn(clientPublic.data(), (int)clientPublic.size(), nullptr);
    BIGNUM* b = BN_lebin2bn(kServerSecret, 64, nullptr);
    BIGNUM* p = BN_lebin2bn(MSG_KEY_MODULUS, 64, nullptr);
    BIGNUM* shared = BN_new();
    BN_mod_exp(shared, a, b, p, ctx);
    uint8_t bytes[64];
    // Pads with zeros at the high end, so a small result still fills all 64 bytes.
    BN_bn2lebinpad(shared, bytes, sizeof(bytes));
    BN_free(a);
    BN_free(b);
    BN_free(p);
    BN_free(shared);
    BN_CTX_free(ctx);
    std::vector<uint8_t> key(20);
    for (unsigned at = 0; at < 20; ++at)
        key[at] = bytes[at] ^ contribution[at];
    return key;
}

Peer::Peer(std::vector<Desc> recvTable, std::vector<Desc> sendTable, uint32_t contributionSeed)
    : m_recvTable(std::move(recvTable)), m_sendTable(std::move(sendTable)), m_seed(contributionSeed)
{
}

void Peer::Input(const uint8_t* data, size_t bytes)
{
    if (m_state == State::Failed)
        return;
    size_t at = 0;
    if (m_state == State::WaitKey)
    {
        // The second byte is the packet's whole length, the first two bytes included: {0, 66}
        // waits for 64 more. Bytes past it stay for the cipher below.
        while (at < bytes && (m_handshake.size() < 2 || m_handshake.size() < m_handshake[1]))
            m_handshake.push_back(data[at++]);
        if (m_handshake.size() < 2 || m_handshake.size() < m_handshake[1])
            return;
        if (m_handshake[0] != 0 || m_handshake[1] < 2)
        {
            m_state = State::Failed;
            return;
        }
        if (m_refuse)
        {
            m_keyReply = {2, 6};
            for (unsigned b = 0; b < 4; ++b)
                m_keyReply.push_back((uint8_t)(m_refuseCode >> (8 * b)));
            m_state = State::Failed;
            return;
        }
        const std::vector<uint8_t> clientPublic(m_handshake.begin() + 2, m_handshake.end());
        uint8_t contribution[20];
        // Xorshift never leaves zero, so the low bit is forced on; seeds 4 and 5 thus give the
        // same contribution.
        uint32_t x = m_seed | 1;
        for (uint8_t& c : contribution)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = (uint8_t)x;
        }
        m_key = AgreeKey(clientPublic, contribution);
        const std::vector<uint8_t> mixed = MixKey(m_key);
        RC4_set_key(&m_recv, 20, mixed.data());
        // Both directions start from the same key state and then advance apart.
        m_send = m_recv;
        m_keyReply = {1, 22};
        m_keyReply.insert(m_keyReply.end(), contribution, contribution + 20);
        m_state = State::Encrypted;
    }
    if (at == bytes)
        return;
    // Bytes are deciphered once, on arrival; m_stream keeps the plain tail of an unfinished
    // message for the next call.
    const size_t old = m_stream.size();
    m_stream.resize(old + bytes - at);
    RC4(&m_recv, bytes - at, data + at, m_stream.data() + old);
    size_t used = 0;
    for (;;)
    {
        Message msg;
        size_t took = 0;
        const Decoded d =
            Decode(m_recvTable, m_stream.data() + used, m_stream.size() - used, true, &msg, &took);
        if (d == Decoded::Partial)
            break;
        if (d != Decoded::Message)
        {
            // Messages decoded before the bad one stay in m_received.
            m_state = State::Failed;
            return;
        }
        used += took;
        m_received.push_back(std::move(msg));
    }
    m_stream.erase(m_stream.begin(), m_stream.begin() + (ptrdiff_t)used);
}

// Needs State::Encrypted, since Input keys m_send. Encoding comes first, so values that do not fit
// use up no keystream.
bool Peer::Send(uint16_t id, const std::vector<Value>& values, std::vector<uint8_t>* out)
{
    const Desc* desc = Find(m_sendTable, id);
    if (!desc)
        return false;
    std::vector<uint8_t> plain;
    if (!Encode(*desc, values, &plain))
        return false;
    SendRaw(plain, out);
    return true;
}

void Peer::SendRaw(const std::vector<uint8_t>& plain, std::vector<uint8_t>* out)
{
    const size_t old = out->size();
    out->resize(old + plain.size());
    RC4(&m_send, plain.size(), plain.data(), out->data() + old);
}

} // namespace Realm
