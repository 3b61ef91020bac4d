// Values fixed between this client and its servers: the key-agreement parameter record, the
// constants of the cipher key mixing step, the installation GUID, the base domains of the servers'
// host names and the build and product numbers the client greets them with. Servers built from
// the wire format include this header and nothing else of the client; it holds constants only, so
// every layer of the client may take them from here (the runtime's product identity and host
// names do). The servers' own secrets are never here.
//
// The key-agreement record is 136 bytes: a 32-bit version (1), a 32-bit generator, a 64-byte
// modulus and the server's 64-byte fixed public value, numbers as little-endian byte strings.
#pragma once

#include <cstdint>

// The build and product numbers of this client.
inline constexpr uint32_t MSG_DEPLOY_BUILD = 38024;
inline constexpr uint32_t MSG_DEPLOY_PRODUCT = 1;

// The base domains of the servers' host names: the live realm and the test realm.
inline constexpr unsigned MSG_DEPLOY_DNS_BASES = 2;
inline constexpr const char* MSG_DEPLOY_DNS_BASE_NAMES[MSG_DEPLOY_DNS_BASES] = {"orrendel.example",
                                                                              "test.orrendel.example"};

inline constexpr unsigned MSG_KEY_PARAM_BYTES = 136;
inline constexpr unsigned MSG_KEY_PARAM_VERSION = 1;
inline constexpr unsigned MSG_KEY_NUMBER_BYTES = 64;
inline constexpr unsigned MSG_KEY_BYTES = 20;

inline constexpr uint32_t MSG_KEY_GENERATOR = 5;

// A 512-bit prime.
inline constexpr uint8_t MSG_KEY_MODULUS[MSG_KEY_NUMBER_BYTES] = {
    0x31, 0xFD, 0x9F, 0x36, 0x29, 0x88, 0x28, 0x75, 0x05, 0x3F, 0x10, 0x48, 0x01, 0x40, 0xD2, 0x78,
    0xAF, 0x56, 0xE9, 0x79, 0x33, 0x85, 0xDC, 0xCB, 0x97, 0xDB, 0x51, 0xE6, 0x43, 0xA6, 0xCE, 0x78,
    0x29, 0xFE, 0x0E, 0xA8, 0x15, 0xA4, 0x6F, 0x6F, 0x8A, 0xCB, 0xD2, 0x92, 0xC9, 0xDE, 0xAD, 0xD1,
    0xDF, 0xE0, 0xC7, 0x12, 0x08, 0x44, 0x0F, 0x94, 0x93, 0xCD, 0x71, 0xB8, 0x19, 0x93, 0x61, 0xC3,
};

// The server's public value: generator ^ (the server's secret) mod modulus.
inline constexpr uint8_t MSG_KEY_SERVER_PUBLIC[MSG_KEY_NUMBER_BYTES] = {
    0x9D, 0x8A, 0xBE, 0xDE, 0xA6, 0x1C, 0x3E, 0x5F, 0x95, 0xD9, 0x8C, 0xB2, 0xFD, 0x2D, 0x8E, 0x1F,
    0x0A, 0x6B, 0xF1, 0xA3, 0xF8, 0x03, 0xF9, 0x68, 0xBE, 0x7E, 0xE8, 0x45, 0xC0, 0x4D, 0x1B, 0x38,
    0xA6, 0xD4, 0xC8, 0xAA, 0xDB, 0xEA, 0x7E, 0x0B, 0x1D, 0x3E, 0xB2, 0x9C, 0x1D, 0x88, 0x10, 0xBB,
    0x90, 0xD9, 0x1F, 0x95, 0x43, 0x5E, 0x09, 0x86, 0x0B, 0x64, 0x41, 0x2F, 0x75, 0x65, 0x4D, 0x22,
};

// The key mixing step turns the 20-byte connection key into the cipher's key: five 32-bit words
// (little-endian) w0..w4 run MSG_KEY_MIX_ROUNDS rounds of
//   t = rotl(w0, 5) + (w1 ^ w2 ^ w3) + w4 + MSG_KEY_MIX_CONSTANTS[round % 4]
//   w4 = w3; w3 = w2; w2 = rotl(w1, 30); w1 = w0; w0 = t
// and each result word is then XORed with the input word of the same place.
inline constexpr unsigned MSG_KEY_MIX_ROUNDS = 20;
inline constexpr uint32_t MSG_KEY_MIX_CONSTANTS[4] = {0x6E2D1A57, 0x93C4F0B1, 0x2B8E7C35,
                                                      0xD05A4E69};

// The installation GUID of the product, sent in the client's GUID record.
inline constexpr uint8_t MSG_INSTALL_GUID[16] = {0x4F, 0x7A, 0x21, 0xC3, 0x9E, 0x05, 0x4B, 0xD1,
                                                  0xA6, 0x38, 0x52, 0x0E, 0x7B, 0xF4, 0x19, 0x8D};

// The record as one byte string, built from the values above.
struct MsgKeyParamRecord
{
    uint8_t bytes[MSG_KEY_PARAM_BYTES];
};
constexpr MsgKeyParamRecord MsgKeyParamBuild()
{
    MsgKeyParamRecord record{};
    for (unsigned b = 0; b < 4; ++b)
    {
        record.bytes[b] = (uint8_t)(MSG_KEY_PARAM_VERSION >> (8 * b));
        record.bytes[4 + b] = (uint8_t)(MSG_KEY_GENERATOR >> (8 * b));
    }
    for (unsigned b = 0; b < MSG_KEY_NUMBER_BYTES; ++b)
    {
        record.bytes[8 + b] = MSG_KEY_MODULUS[b];
        record.bytes[8 + MSG_KEY_NUMBER_BYTES + b] = MSG_KEY_SERVER_PUBLIC[b];
    }
    return record;
}
inline constexpr MsgKeyParamRecord MSG_KEY_PARAMS = MsgKeyParamBuild();
