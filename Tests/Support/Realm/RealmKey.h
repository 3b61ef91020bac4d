// The servers' side of the cipher key: the mixing step of the deployment header, written from its
// description. Header-only, so benchmarks and fuzz targets that play the server use it too.
#pragma once

#include "Net/Msg/MsgDeploy.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Realm
{

// The cipher key made from a 20-byte connection key.
inline std::vector<uint8_t> MixKey(const std::vector<uint8_t>& key)
{
    uint32_t in[5] = {}, w[5];
    for (size_t at = 0; at < key.size() && at < 20; ++at)
        in[at / 4] |= (uint32_t)key[at] << (8 * (at % 4));
    memcpy(w, in, sizeof(w));
    auto rotl = [](uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); };
    for (unsigned round = 0; round < MSG_KEY_MIX_ROUNDS; ++round)
    {
        const uint32_t t =
            rotl(w[0], 5) + (w[1] ^ w[2] ^ w[3]) + w[4] + MSG_KEY_MIX_CONSTANTS[round % 4];
        w[4] = w[3];
        w[3] = w[2];
        w[2] = rotl(w[1], 30);
        w[1] = w[0];
        w[0] = t;
    }
    std::vector<uint8_t> out(20);
    for (unsigned at = 0; at < 20; ++at)
        out[at] = (uint8_t)((w[at / 4] ^ in[at / 4]) >> (8 * (at % 4)));
    return out;
}

} // namespace Realm
