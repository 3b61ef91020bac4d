// Base64 in the RFC 4648 alphabet, for text exchanged with the web portal.
//
// Encoding pads with '=' and terminates its text. Decoding takes whole groups of four characters
// ('-' also counts as 63, like '/'), ends at the first '=' or other character outside the
// alphabet in the third or fourth place of a group, and rejects a group whose first or second
// character is outside the alphabet: decoding ends before it and the rejection is logged. No
// terminator is written. Short buffers and null pointers are assertion failures. Any thread.
#pragma once

#include "Base/Rtl/Types.h"

// Characters Base64Encode may need for srcBytes bytes (terminator included, with room to spare).
unsigned Base64EncodeSize(unsigned srcBytes);
// Bytes Base64Decode may need for srcChars characters.
unsigned Base64DecodeSize(unsigned srcChars);

// Characters written, terminator included.
unsigned Base64Encode(unsigned srcBytes, const void* src, unsigned dstChars, char* dst);
// Bytes written.
unsigned Base64Decode(unsigned srcChars, const char* src, unsigned dstBytes, void* dst);
