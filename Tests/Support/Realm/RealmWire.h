// The servers' own view of the message wire: message descriptions as lists of typed fields,
// values as a flat list in field order, and the encoder and decoder between the two.
//
// Wire rules: a 16-bit little-endian id, then each field: words as 4 bytes each; an integer as
// its low `size` bytes; a block as its `size` bytes; an array as a 16-bit element count and the
// elements; a string as a 16-bit length and that many UTF-16LE units; a group as an 8-bit count
// and that many repetitions of every field after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Realm
{

enum class Kind
{
    Words,  // size: 1-3 words
    Int,    // size: 1-4 bytes on the wire
    Bytes,  // size: block bytes
    Array,  // size: element bytes (1, 2 or 4), max: elements
    String, // max: capacity in characters, terminator included
    Group,  // max: repetitions; every later field repeats
};

struct Field
{
    Kind kind;
    unsigned size;
    unsigned max;
    bool secret; // declared private by the client (same wire form)
};

struct Desc
{
    uint16_t id;
    std::vector<Field> fields;
};

inline Field Words(unsigned n = 1)
{
    return {Kind::Words, n, 0, false};
}
inline Field Int(unsigned bytes, bool secret = false)
{
    return {Kind::Int, bytes, 0, secret};
}
inline Field Block(unsigned bytes, bool secret = false)
{
    return {Kind::Bytes, bytes, 0, secret};
}
inline Field Array(unsigned elementBytes, unsigned max, bool secret = false)
{
    return {Kind::Array, elementBytes, max, secret};
}
inline Field String(unsigned maxChars)
{
    return {Kind::String, 0, maxChars, false};
}
inline Field Group(unsigned max)
{
    return {Kind::Group, 0, max, false};
}

// One field's value: words for Words and Int (one) and Group (the count); bytes for Bytes and
// Array (the elements' bytes); text for String.
struct Value
{
    std::vector<uint32_t> words;
    std::vector<uint8_t> bytes;
    std::u16string text;
};

inline Value W(uint32_t v)
{
    return {{v}, {}, {}};
}
inline Value WS(std::vector<uint32_t> v)
{
    return {std::move(v), {}, {}};
}
inline Value B(std::vector<uint8_t> v)
{
    return {{}, std::move(v), {}};
}
// An array of 32-bit words as its little-endian bytes (an Array field of 4-byte elements).
inline Value BW(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (unsigned b = 0; b < 4; ++b)
            bytes.push_back((uint8_t)(w >> (8 * b)));
    return B(std::move(bytes));
}
// The 32-bit words of an Array field of 4-byte elements (BW's inverse); a partial word is left out.
inline std::vector<uint32_t> WordsOfBytes(const Value& v)
{
    std::vector<uint32_t> words;
    for (size_t at = 0; at + 4 <= v.bytes.size(); at += 4)
        words.push_back((uint32_t)v.bytes[at] | (uint32_t)v.bytes[at + 1] << 8 | (uint32_t)v.bytes[at + 2] << 16 |
                        (uint32_t)v.bytes[at + 3] << 24);
    return words;
}
inline Value T(std::u16string v)
{
    return {{}, {}, std::move(v)};
}

struct Message
{
    uint16_t id = 0;
    std::vector<Value> values;
};

// Appends the message's wire form (values in field order, a group's count followed by its items'
// values). idBits is ORed into the id (0x8000 for client messages). Answers false on values that
// do not fit the description; nothing is appended then.
bool Encode(const Desc& desc, const std::vector<Value>& values, std::vector<uint8_t>* out,
            uint16_t idBits = 0);

enum class Decoded
{
    Message,  // *msg holds it, *used the bytes it took
    Partial,  // the bytes end inside a message
    BadId,    // no description of this id
    BadRange, // a count or length beyond the description
};

// Decodes one message from the front of data. Ids are looked up with bit 15 cleared when
// clearBit15 is set (client to server).
Decoded Decode(const std::vector<Desc>& table, const uint8_t* data, size_t bytes, bool clearBit15,
               Message* msg, size_t* used);

const Desc* Find(const std::vector<Desc>& table, uint16_t id);

} // namespace Realm
