// The environment's chunk payload, as the map file stores it (no expansion step).
//
// Layout (little-endian, unaligned, no gaps): u32 signature 0x92991030, u32 version (low 16 bits
// 16, high 16 bits the sub-version: 0 gives 15-byte sky rows, 1 or more 16-byte rows), then
// records of a tag byte and their data, no length: tables 0-7 (u16 row count, rows), 8 the global
// environment, 9 the regions, 11 the tags, optionally 12 the polygons, then the end tag 255.
// Environments are rows of eight u16 indices into the tables; a non-zero index marks its group
// overridden. Names are indices into the component's dependency list, 0xFFFF for none.
//
// Anything short, out of range (table, name, tag or polygon indices, water modes), a polygon of no
// points or a missing record refuses the whole payload with a log line; a reader that fails
// fails the import even when an end record follows. Every name a record keeps is interned.
#pragma once

#include "Engine/Map/Environment/Env.h"

constexpr uint32_t ENV_CHUNK_SIGNATURE = 0x92991030u;
constexpr uint32_t ENV_CHUNK_VERSION = 16;
constexpr uint32_t ENV_NAME_NONE = 0xFFFF;

// The environment the payload describes, without lights or partition (EnvInit adds them); null
// when refused. The dependency list is consecutive zero-terminated names ending with an empty
// one; null or empty for none.
Environment* EnvDataImport(unsigned bytes, const void* data, const char16_t* dependencies);
