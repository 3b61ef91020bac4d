// The id of a sequence in a model's skeleton. A type of its own, so that an id and the play flags
// (both 32-bit numbers) cannot trade places unnoticed: write MdlSeqId{100}.
#pragma once

#include <cstdint>

enum class MdlSeqId : uint32_t
{
};
