// Reading server preference records, with the upgrade of records written by older clients.
#include "Vy/Pref/PrData.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/PrDataLocal.h"
#include "Vy/Pref/Pref.h"

namespace
{

// Turns a server's byte record into raw changes of the store. PrefDataApply checks the version,
// copies the bytes after it into a body and rewrites that body one version at a time through
// IUpgradeAcct or IUpgradeChar until it has the current layout. IApplySections then walks the
// tagged sections and passes the cursor to the reader of the tag, which looks ids up in the
// definition tables and sets the store as it goes. PrIn checks the bytes left before it moves, and
// its false travels up to a log line. Nothing reaches the store before the upgrades are done.
struct PrIn
{
    const uint8_t* at;
    const uint8_t* end;

    unsigned Left() const { return (unsigned)(end - at); }
    // The result points into the record's own buffer, not to a copy, so it is good only while that
    // buffer stays unchanged. On failure neither the cursor nor *out moves.
    bool Bytes(unsigned count, const uint8_t** out)
    {
        if (Left() < count)
            return false;
        *out = at;
        at += count;
        return true;
    }
    bool U8(unsigned* value)
    {
        if (!Left())
            return false;
        *value = *at++;
        return true;
    }
    bool U16(unsigned* value)
    {
        if (Left() < 2)
            return false;
        *value = LeLoad16(at);
        at += 2;
        return true;
    }
};

// Sets run from the low bit of the first byte: id 10 is bit 2 of byte 1. The caller keeps id below
// eight times the set's length.
bool IBit(const uint8_t* set, unsigned id)
{
    return (set[id >> 3] >> (id & 7)) & 1;
}

// ---- Packed windows ---------------------------------------------------------------------------

bool IReadPair(PrIn* in, bool isShort, int32_t* first, int32_t* second)
{
    // The first number is signed and the second unsigned in both widths: the bytes 0xF6 0xC8 give
    // -10 and 200.
    unsigned a, b;
    if (isShort)
    {
        if (!in->U8(&a) || !in->U8(&b))
            return false;
        *first = (int8_t)a;
    }
    else
    {
        if (!in->U16(&a) || !in->U16(&b))
            return false;
        *first = (int16_t)a;
    }
    *second = (int32_t)b;
    return true;
}

// The flags byte comes first because its bits 0x20 and 0x40 tell whether the X and the Y pair take
// two bytes or four. *window is written only after both pairs were read.
bool IUnpackWindow(PrIn* in, PrefWindow* window)
{
    unsigned bits;
    int32_t x, w, y, h;
    if (!in->U8(&bits) || !IReadPair(in, bits & 0x20, &x, &w) || !IReadPair(in, bits & 0x40, &y, &h))
        return false;
    // Packed bits 1 to 4 become window bits 2 to 5 and packed bit 7 becomes window bit 6, so 0x85
    // gives 0x49. Window bit 1 has no packed counterpart and comes out clear.
    const uint32_t f = (bits & 1) | ((bits & 0x1E) << 1) | ((bits & 0x80) >> 1);
    window->flags = f;
    // With x = 10 and w = 200, bit 0x04 gives a = 10 and c = 210, bit 0x10 gives c = 10 and a =
    // 210, and neither gives a = 10 and c = 190, since w is then the sum of both. PrDataPackWindow
    // tests the bits in the same order; the two must stay in step.
    if (f & 0x04)
        window->a = (float)x, window->c = (float)(x + w);
    else if (f & 0x10)
        window->c = (float)x, window->a = (float)(x + w);
    else
        window->a = (float)x, window->c = (float)(w - x);
    if (f & 0x08)
        window->b = (float)y, window->d = (float)(y + h);
    else if (f & 0x20)
        window->d = (float)y, window->b = (float)(y + h);
    else
        window->b = (float)y, window->d = (float)(h - y);
    return true;
}

// Skips a packed window; its flags byte's address in *flags.
bool ISkipWindow(PrIn* in, uint8_t** flags)
{
    const uint8_t* p;
    if (!in->Bytes(1, &p))
        return false;
    *flags = const_cast<uint8_t*>(p);
    // A short pair takes 2 bytes and a wide one 4, so a flags byte with 0x60 set is followed by 4
    // bytes and one with neither bit by 8.
    const unsigned bytes = (*p & 0x20 ? 2 : 4) + (*p & 0x40 ? 2 : 4);
    return in->Bytes(bytes, &p);
}

// ---- Sections of the current version ------------------------------------------------------------

bool IApplyFlags(unsigned location, PrIn* in)
{
    unsigned n;
    const uint8_t *present, *value;
    if (!in->U8(&n) || !in->Bytes(n, &present) || !in->Bytes(n, &value))
        return false;
    // An id missing from the first set leaves its flag as the store has it. Ids without a table
    // row, or with a row of another location, are passed over.
    for (unsigned id = 0; id < n * 8; ++id)
    {
        unsigned pref;
        PrefFlagInfo info;
        if (IBit(present, id) && PrConstFindFlag(id, &pref, &info) && info.location == location)
            PrefSetFlagRaw(pref, IBit(value, id), 0);
    }
    return true;
}

// Key bindings in the 16-bit ('K') or the older byte ('k') form.
bool IApplyKeys(unsigned location, PrIn* in, bool wide)
{
    unsigned count;
    if (!(wide ? in->U16(&count) : in->U8(&count)))
        return false;
    uint32_t keys[PREF_KEYS];
    // Starts from the store's current map, so commands the record does not list keep their
    // binding.
    MemCopy(keys, PrefGetKeyMap(), sizeof(keys));
    bool whole = true;
    for (unsigned i = 0; i < count; ++i)
    {
        unsigned index, key;
        if (!(wide ? in->U16(&index) && in->U16(&key) : in->U8(&index) && in->U8(&key)) || index >= PREF_KEYS)
        {
            // The pairs read before the bad one are still applied below; the false result then
            // ends the walk over the sections.
            LogMsg(LOG_ERROR, "Pref: bad key binding %u of %u in a server record", i, count);
            whole = false;
            break;
        }
        keys[index] = key;
    }
    // A character record's bindings are read only to move the cursor past them.
    if (location == PREF_LOCATION_ACCT)
        PrefSetKeyMapRaw(PREF_KEYS, keys, 0);
    return whole;
}

bool IApplyStrings(unsigned location, PrIn* in)
{
    // The strings carry no ids: they match the location's rows by table order alone, so adding,
    // removing or moving a string row changes what existing records mean.
    PrefStringInfo info;
    for (unsigned pref = 0; PrConstNextString(location, &pref, &info); ++pref)
    {
        unsigned chars;
        const uint8_t* units;
        if (!in->U8(&chars) || !in->Bytes(2 * chars, &units))
            return false;
        // A count of 0 leaves the string alone, while an empty string has a count of 1 for its
        // terminating zero.
        if (!chars)
            continue;
        char16_t text[256];
        // The count is one byte, so at most 255 units go into the 256. The last unit is not read
        // but replaced by zero, which ends the text whatever the record holds there.
        for (unsigned i = 0; i + 1 < chars; ++i)
            text[i] = LeLoad16(units + 2 * i);
        text[chars - 1] = 0;
        PrefSetStringRaw(pref, text, 0);
    }
    return true;
}

bool IApplyValues(unsigned location, PrIn* in)
{
    unsigned n;
    const uint8_t* present;
    if (!in->U8(&n) || n > PREF_DATA_MAX_VALUE_BYTES || !in->Bytes(n, &present))
        return false;
    const uint8_t* start = in->at;
    // The limit is the end of the whole record, not of this section. As pos never passes it, the
    // subtraction in the reader below cannot wrap.
    const unsigned bits = in->Left() * 8;
    unsigned pos = 0;
    auto read = [&](unsigned count, uint32_t* value)
    {
        if (bits - pos < count)
            return false;
        uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i, ++pos)
            v |= (uint32_t)((start[pos >> 3] >> (pos & 7)) & 1) << i;
        *value = v;
        return true;
    };
    for (unsigned id = 0; id < n * 8; ++id)
    {
        if (!IBit(present, id))
            continue;
        uint32_t k, value;
        // Two bits k give the width of the value that follows: 4, 8, 16 or 32 bits. The value is
        // read before the id is looked up, because an unknown id must still move the stream on.
        if (!read(2, &k) || !read(4u << k, &value))
            return false;
        unsigned pref;
        PrefValueInfo info;
        if (PrConstFindValue(id, &pref, &info) && info.location == location)
            PrefSetStoredValue(pref, value, 0);
    }
    // The stream is padded to a whole byte: 6 bits used move the cursor by 1 byte, 9 bits by 2.
    in->at += (pos + 7) / 8;
    return true;
}

bool IApplyWindows(unsigned location, PrIn* in)
{
    unsigned n;
    const uint8_t* present;
    if (!in->U8(&n) || !in->Bytes(n, &present))
        return false;
    // Windows follow in ascending id order. An unknown one is unpacked too, since only its flags
    // byte tells where the next one starts.
    for (unsigned id = 0; id < n * 8; ++id)
    {
        if (!IBit(present, id))
            continue;
        PrefWindow window;
        if (!IUnpackWindow(in, &window))
            return false;
        unsigned pref;
        PrefWindowInfo info;
        if (PrConstFindWindow(id, &pref, &info) && info.location == location)
            PrefSetWindowRaw(pref, window, 0);
    }
    return true;
}

// Walks the sections; true when it reached the end.
bool IApplySections(unsigned location, PrIn in)
{
    while (in.Left())
    {
        // The size serves only to skip an unknown tag. The reader of a known section must itself
        // leave the cursor on the next tag.
        unsigned tag, size;
        if (!in.U8(&tag) || !in.U16(&size))
            return false;
        bool ok;
        switch (tag)
        {
        case 'f': ok = IApplyFlags(location, &in); break;
        case 'K': ok = IApplyKeys(location, &in, true); break;
        case 'k': ok = IApplyKeys(location, &in, false); break;
        case 's': ok = IApplyStrings(location, &in); break;
        case 'v': ok = IApplyValues(location, &in); break;
        case 'w': ok = IApplyWindows(location, &in); break;
        default:
        {
            const uint8_t* skipped;
            ok = in.Bytes(size, &skipped);
        }
        }
        if (!ok)
        {
            LogMsg(LOG_ERROR, "Pref: server record of location %u ends inside section '%c'", location, tag);
            return false;
        }
    }
    return true;
}

// ---- Upgrades ---------------------------------------------------------------------------------

// Copies a size-less section's payload of a known length.
bool ICopy(PrIn* in, unsigned bytes, TArray<uint8_t>* out)
{
    const uint8_t* p;
    if (!in->Bytes(bytes, &p))
        return false;
    out->Append(p, bytes);
    return true;
}

// The old form is a count byte and then two bytes per binding, index and key.
bool ICopyOldKeys(PrIn* in, TArray<uint8_t>* out)
{
    unsigned count;
    if (!in->U8(&count))
        return false;
    out->Add((uint8_t)count);
    return ICopy(in, 2 * count, out);
}

// Writes the tag with a zero size and returns the index of the payload's first byte. ISizeEnd
// needs that index to fill in the size, two bytes before it.
unsigned ISizeStart(TArray<uint8_t>* out, char tag)
{
    out->Add((uint8_t)tag);
    LeAppend16(out, 0);
    return out->Count();
}

void ISizeEnd(TArray<uint8_t>* out, unsigned start)
{
    LeStore16(out->Ptr() + start - 2, (uint16_t)(out->Count() - start));
}

// One step from version v to v + 1 of the body (the bytes after the version); false when the
// body holds what the step does not know.
bool IUpgradeAcct(unsigned version, PrIn in, TArray<uint8_t>* out)
{
    if (version >= 4) // later steps change only the version
    {
        out->Append(in.at, in.Left());
        return true;
    }
    // Sections of versions 1 to 3 have no size, so an unknown tag cannot be stepped over and fails
    // the whole upgrade.
    while (in.Left())
    {
        unsigned tag;
        in.U8(&tag);
        if (tag == 'k')
        {
            // Versions 1 and 2 pass the section on without a size; the step from 3 to 4 is the one
            // that adds sizes.
            unsigned start = out->Count();
            if (version == 3)
                start = ISizeStart(out, 'k');
            else
                out->Add('k');
            if (!ICopyOldKeys(&in, out))
                return false;
            if (version == 3)
                ISizeEnd(out, start);
        }
        else if (tag == 'f' && version == 1)
        {
            // Version 1 has one word of flags, version 2 a word of present bits and a word of
            // values. Bits 3 to 6 are marked present; bits 3 to 5 keep their value and bit 6 is
            // inverted, so 0x0048 becomes 0x0008.
            unsigned flags;
            if (!in.U16(&flags))
                return false;
            out->Add('f');
            LeAppend16(out, 0x0078);
            LeAppend16(out, (uint16_t)((~flags & 0x40) | (flags & 0x38)));
        }
        else if (tag == 'f' && version == 2)
        {
            unsigned present, value;
            if (!in.U16(&present) || !in.U16(&value))
                return false;
            out->Add('f');
            // The two words become bit sets of 2 bytes each. Little-endian storage keeps every id
            // at its place, so only the length is new.
            out->Add(2);
            LeAppend16(out, (uint16_t)present);
            LeAppend16(out, (uint16_t)value);
        }
        else if (tag == 'f' && version == 3)
        {
            unsigned n;
            if (!in.U8(&n))
                return false;
            const unsigned start = ISizeStart(out, 'f');
            out->Add((uint8_t)n);
            if (!ICopy(&in, 2 * n, out))
                return false;
            ISizeEnd(out, start);
        }
        else if (tag == 's' && version == 3)
        {
            const unsigned start = ISizeStart(out, 's');
            PrefStringInfo info;
            // With no size in the old section, its end is found only by stepping through one
            // counted string per account row.
            for (unsigned pref = 0; PrConstNextString(PREF_LOCATION_ACCT, &pref, &info); ++pref)
            {
                unsigned chars;
                if (!in.U8(&chars))
                    return false;
                out->Add((uint8_t)chars);
                if (!ICopy(&in, 2 * chars, out))
                    return false;
            }
            ISizeEnd(out, start);
        }
        else if (tag == 'w' && version == 3)
        {
            unsigned n;
            const uint8_t* present;
            if (!in.U8(&n) || !in.Bytes(n, &present))
                return false;
            const unsigned start = ISizeStart(out, 'w');
            out->Add((uint8_t)n);
            out->Append(present, n);
            for (unsigned id = 0; id < n * 8; ++id)
            {
                if (!IBit(present, id))
                    continue;
                const uint8_t* from = in.at;
                uint8_t* flags;
                if (!ISkipWindow(&in, &flags))
                    return false;
                // The flags byte is the first byte of the copied window, so this index reaches it
                // for the change below. The range there is tested on the pref number, not on the
                // record's id.
                const unsigned at = out->Count();
                out->Append(from, (unsigned)(in.at - from));
                unsigned pref;
                PrefWindowInfo info;
                // Windows 44 to 72 of older records start closed.
                if (PrConstFindWindow(id, &pref, &info) && pref >= 44 && pref <= 72)
                    (*out)[at] &= (uint8_t)~1u;
            }
            ISizeEnd(out, start);
        }
        else
            return false;
    }
    return true;
}

bool IUpgradeChar(unsigned version, PrIn in, TArray<uint8_t>* out)
{
    if (version == 2)
    {
        // Version 2 has no tags: one flags byte, then key pairs to the end, which is why an odd
        // rest is refused.
        unsigned flags;
        if (!in.U8(&flags) || in.Left() % 2)
            return false;
        out->Add('f');
        // Flags 0 to 2 move to ids 3 to 5, so 5 becomes 0x28.
        LeAppend16(out, (uint16_t)(((flags & 1) << 3) | ((flags & 2) << 3) | ((flags & 4) << 3)));
        if (in.Left())
        {
            // The new count is a single byte, so more than 255 pairs cannot be carried over.
            if (in.Left() / 2 > 0xFF)
                return false;
            out->Add('k');
            out->Add((uint8_t)(in.Left() / 2));
            out->Append(in.at, in.Left());
        }
        return true;
    }
    while (in.Left())
    {
        unsigned tag;
        in.U8(&tag);
        if (tag == 'f')
        {
            unsigned x, value;
            if (!in.U16(&x))
                return false;
            // Version 3 lists only the flags that are on, so its word serves as both present bits
            // and values: 0x28 marks ids 3 and 5 present and on. Flags that were off count as
            // absent and keep the store's value.
            if (version == 3)
            {
                out->Add('f');
                LeAppend16(out, (uint16_t)x);
                LeAppend16(out, (uint16_t)x);
                continue;
            }
            if (!in.U16(&value))
                return false;
            out->Add('f');
            // The payload size: one length byte and two sets of 2 bytes.
            LeAppend16(out, 5);
            out->Add(2);
            LeAppend16(out, (uint16_t)x);
            LeAppend16(out, (uint16_t)value);
        }
        else if (tag == 'k')
        {
            TArray<uint8_t> keys;
            if (!ICopyOldKeys(&in, &keys))
                return false;
            // Version 5 has no character bindings, so the step from 4 reads them and drops them.
            if (version == 3)
            {
                out->Add('k');
                out->Append(keys.Ptr(), keys.Count());
            }
        }
        else if (tag == 'w' && version == 4)
        {
            unsigned n;
            const uint8_t* present;
            if (!in.U8(&n) || !in.Bytes(n, &present))
                return false;
            // The windows of version 4 are dropped as well; they are walked only to find the next
            // tag.
            for (unsigned id = 0; id < n * 8; ++id)
            {
                uint8_t* flags;
                if (IBit(present, id) && !ISkipWindow(&in, &flags))
                    return false;
            }
        }
        else
            return false;
    }
    return true;
}

} // namespace

void PrefDataApply(unsigned location, unsigned bytes, const void* data)
{
    unsigned current;
    switch (location)
    {
    case PREF_LOCATION_ACCT: current = PREF_DATA_VERSION_ACCT; break;
    case PREF_LOCATION_CHAR: current = PREF_DATA_VERSION_CHAR; break;
    default: ASSERT_FAIL("No valid case for switch variable 'location'");
    }
    // A record too short to hold a version changes nothing.
    if (!data || bytes < 2)
        return;
    const uint8_t* record = (const uint8_t*)data;
    const unsigned original = LeLoad16(record);
    if (original > current)
    {
        LogMsg(LOG_ERROR, "Pref: server record of location %u has unknown version %u", location, original);
        return;
    }
    TArray<uint8_t> body;
    body.Append(record + 2, bytes - 2);
    for (unsigned version = original; version < current; ++version)
    {
        TArray<uint8_t> next;
        // The cursor points into body, so body may be replaced only after the step has finished.
        PrIn in{body.Ptr(), body.Ptr() + body.Count()};
        const bool known = location == PREF_LOCATION_ACCT ? version >= 1 && IUpgradeAcct(version, in, &next)
                                                          : version >= 2 && IUpgradeChar(version, in, &next);
        // A failed step leaves the store untouched, unlike a section that fails later.
        if (!known)
        {
            LogMsg(LOG_ERROR, "Pref: server record of location %u and version %u cannot be upgraded", location,
                   original);
            return;
        }
        body = static_cast<TArray<uint8_t>&&>(next);
    }
    const bool whole = IApplySections(location, {body.Ptr(), body.Ptr() + body.Count()});
    if (location != PREF_LOCATION_ACCT || !whole)
        return;
    // Each row is a record version and up to two window prefs to reset, -1 standing for none. Only
    // the version the record arrived with is compared: a version 4 record resets 19 and 59 but not
    // 7. This must follow the sections, which would otherwise put the old placements back.
    static const int RESETS[][3] = {{4, 19, 59}, {5, 7, -1}, {6, 76, -1}, {7, 58, -1}};
    for (const auto& reset : RESETS)
        if ((unsigned)reset[0] == original)
            for (unsigned i = 1; i < 3; ++i)
                if (reset[i] >= 0)
                    PrefWindowResetRaw((unsigned)reset[i], 0);
}
