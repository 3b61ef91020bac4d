// Model effect files: the one file that describes the texture layers models can switch on (glows,
// overlays). AmetLoad reads and checks the file; MdlLoadConvertEffects turns each layer's blend
// operation, shader flags and special texture index into the graphics core's values, in place,
// with the tables model materials use.
//
// File: tag "AMET", version 1, then self-relative offsets (a u32 holding the distance from its own
// position to its target): the effect table at 28 (effect count at 16) whose entries are the
// offsets of effect records; per record the layer count at 4 and the offsets of its blend
// operations (at 8, from record + 8), shader flag words (at 20, from record + 20) and texture
// indices (at 24, from record + 24).
//
// Any thread; no state. Every offset and count is checked against the file: a file that breaks
// one is refused (false), never read past.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Reads the file (open flags 9) and appends it to the array; true with *data at the appended
// bytes when they are more than 12, start with the tag and version 1 and the offset at 8 lies in
// them.
bool AmetLoad(const char16_t* fileName, TArray<uint8_t>* buffer, uint8_t** data);
// Converts every layer of every effect of the file; false (nothing converted) when an offset or
// count leaves the file or a texture index is below -3.
bool MdlLoadConvertEffects(uint8_t* data, unsigned bytes);
