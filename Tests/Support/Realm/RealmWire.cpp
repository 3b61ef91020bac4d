/*
 * Converts between a flat list of values and the bytes of one message, led by a Desc from a table.
 * Encode writes the id and lets EncodeFields consume the values in order; Decode reads the id,
 * finds its Desc and lets DecodeFields append values through a Reader. Both walkers call
 * themselves for the items of a group, sharing one position in the values or bytes across the
 * calls. A field's max is checked only when decoding, so Encode can produce a message that Decode
 * answers with BadRange.
 */
#include "Tests/Support/Realm/RealmWire.h"

namespace Realm
{
namespace
{
// Appends the low `bytes` bytes of v, lowest first, and drops the rest: 0x1234 with bytes = 1
// writes 0x34. More than 4 bytes would shift a 32-bit value too far.
void Put(std::vector<uint8_t>* out, uint32_t v, unsigned bytes)
{
    for (unsigned b = 0; b < bytes; ++b)
        out->push_back((uint8_t)(v >> (8 * b)));
}

// A cursor over bytes it does not own. `at` never passes `bytes`, so the subtraction in the length
// checks cannot wrap; a failed read leaves the cursor where it was.
struct Reader
{
    const uint8_t* data;
    size_t bytes;
    size_t at = 0;

    bool Get(unsigned n, uint32_t* v)
    {
        if (bytes - at < n)
            return false;
        uint32_t r = 0;
        for (unsigned b = 0; b < n; ++b)
            r |= (uint32_t)data[at + b] << (8 * b);
        at += n;
        *v = r;
        return true;
    }
    bool Take(size_t n, std::vector<uint8_t>* v)
    {
        if (bytes - at < n)
            return false;
        v->assign(data + at, data + at + n);
        at += n;
        return true;
    }
};

// Encodes the fields from `first` on. On failure, `out` and `*next` keep what was done so far,
// which is why Encode hands in a scratch buffer.
bool EncodeFields(const Desc& desc, size_t first, const std::vector<Value>& values, size_t* next,
                  std::vector<uint8_t>* out)
{
    for (size_t f = first; f < desc.fields.size(); ++f)
    {
        const Field& field = desc.fields[f];
        if (*next >= values.size())
            return false;
        const Value& v = values[(*next)++];
        switch (field.kind)
        {
        case Kind::Words:
            if (v.words.size() != field.size)
                return false;
            for (uint32_t w : v.words)
                Put(out, w, 4);
            break;
        case Kind::Int:
            if (v.words.size() != 1)
                return false;
            Put(out, v.words[0], field.size);
            break;
        case Kind::Bytes:
            if (v.bytes.size() != field.size)
                return false;
            out->insert(out->end(), v.bytes.begin(), v.bytes.end());
            break;
        case Kind::Array:
            // Only whole elements are accepted, and the count must fit 16 bits: 8 bytes with
            // element size 4 are written as count 2.
            if (v.bytes.size() % field.size || v.bytes.size() / field.size > 0xFFFF)
                return false;
            Put(out, (uint32_t)(v.bytes.size() / field.size), 2);
            out->insert(out->end(), v.bytes.begin(), v.bytes.end());
            break;
        case Kind::String:
            if (v.text.size() > 0xFFFF)
                return false;
            Put(out, (uint32_t)v.text.size(), 2);
            for (char16_t ch : v.text)
                Put(out, ch, 2);
            break;
        case Kind::Group:
        {
            if (v.words.size() != 1 || v.words[0] > 0xFF)
                return false;
            Put(out, v.words[0], 1);
            for (uint32_t item = 0; item < v.words[0]; ++item)
                if (!EncodeFields(desc, f + 1, values, next, out))
                    return false;
            // The repetitions have already covered every later field, so the loop must not go on
            // to them. With a count of 0 no further values are expected.
            return true;
        }
        }
    }
    return true;
}

Decoded DecodeFields(const Desc& desc, size_t first, Reader* r, Message* msg)
{
    for (size_t f = first; f < desc.fields.size(); ++f)
    {
        const Field& field = desc.fields[f];
        Value v;
        uint32_t n;
        switch (field.kind)
        {
        case Kind::Words:
            for (unsigned w = 0; w < field.size; ++w)
            {
                if (!r->Get(4, &n))
                    return Decoded::Partial;
                v.words.push_back(n);
            }
            break;
        case Kind::Int:
            if (!r->Get(field.size, &n))
                return Decoded::Partial;
            v.words.push_back(n);
            break;
        case Kind::Bytes:
            if (!r->Take(field.size, &v.bytes))
                return Decoded::Partial;
            break;
        case Kind::Array:
            if (!r->Get(2, &n))
                return Decoded::Partial;
            // Checked before the elements are read, so an oversized count is BadRange even when
            // its bytes have not arrived yet.
            if (n > field.max)
                return Decoded::BadRange;
            if (!r->Take((size_t)n * field.size, &v.bytes))
                return Decoded::Partial;
            break;
        case Kind::String:
        {
            if (!r->Get(2, &n))
                return Decoded::Partial;
            // max counts the terminator, which is not sent: String(20) takes at most 19 units.
            if (n >= field.max)
                return Decoded::BadRange;
            std::vector<uint8_t> raw;
            if (!r->Take((size_t)n * 2, &raw))
                return Decoded::Partial;
            for (uint32_t c = 0; c < n; ++c)
                v.text.push_back((char16_t)(raw[2 * c] | raw[2 * c + 1] << 8));
            break;
        }
        case Kind::Group:
        {
            if (!r->Get(1, &n))
                return Decoded::Partial;
            if (n > field.max)
                return Decoded::BadRange;
            v.words.push_back(n);
            // The count goes in ahead of its items, the order EncodeFields expects. v is moved
            // from here, and this case returns without reaching the push below the switch.
            msg->values.push_back(std::move(v));
            for (uint32_t item = 0; item < n; ++item)
            {
                const Decoded d = DecodeFields(desc, f + 1, r, msg);
                if (d != Decoded::Message)
                    return d;
            }
            return Decoded::Message;
        }
        }
        msg->values.push_back(std::move(v));
    }
    return Decoded::Message;
}
} // namespace

// The first entry with the id wins. The pointer refers into the table, so it holds only while the
// table is alive and unchanged.
const Desc* Find(const std::vector<Desc>& table, uint16_t id)
{
    for (const Desc& desc : table)
        if (desc.id == id)
            return &desc;
    return nullptr;
}

bool Encode(const Desc& desc, const std::vector<Value>& values, std::vector<uint8_t>* out,
            uint16_t idBits)
{
    std::vector<uint8_t> wire;
    Put(&wire, desc.id | idBits, 2);
    size_t next = 0;
    // Values left over are an error just like missing ones.
    if (!EncodeFields(desc, 0, values, &next, &wire) || next != values.size())
        return false;
    out->insert(out->end(), wire.begin(), wire.end());
    return true;
}

// Keeps nothing between calls: after Partial, call again from the message's first byte with more
// data. *used is set only for Message, while *msg may already hold the id and some values on
// Partial or BadRange.
Decoded Decode(const std::vector<Desc>& table, const uint8_t* data, size_t bytes, bool clearBit15,
               Message* msg, size_t* used)
{
    Reader r{data, bytes};
    uint32_t id;
    if (!r.Get(2, &id))
        return Decoded::Partial;
    if (clearBit15)
    {
        // A client id without bit 15 is refused; 0x8009 is looked up as 9.
        if (!(id & 0x8000))
            return Decoded::BadId;
        id &= 0x7FFF;
    }
    const Desc* desc = Find(table, (uint16_t)id);
    if (!desc)
        return Decoded::BadId;
    msg->id = (uint16_t)id;
    msg->values.clear();
    const Decoded d = DecodeFields(*desc, 0, &r, msg);
    if (d == Decoded::Message)
        *used = r.at;
    return d;
}

} // namespace Realm
