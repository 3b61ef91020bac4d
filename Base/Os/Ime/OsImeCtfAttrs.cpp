// The attributes the text store answers: the mode bias (none), horizontal orientation and no
// vertical writing. Their values are fixed, so a value and a default read alike.
#include "Base/Os/Ime/OsImeLocal.h"

void CtfAttrTable::Init(uint32_t nullAtom)
{
    attrs[CTF_ATTR_MODEBIAS] = {
        NOT_REQUESTED, IME_GUID_PROP_MODEBIAS, {IME_VT_I4, (int32_t)nullAtom}, {}};
    attrs[CTF_ATTR_ORIENTATION] = {
        NOT_REQUESTED, IME_TSATTRID_TEXT_ORIENTATION, {IME_VT_I4, 0}, {}};
    attrs[CTF_ATTR_VERTICALWRITING] = {
        NOT_REQUESTED, IME_TSATTRID_TEXT_VERTICALWRITING, {IME_VT_BOOL, 0}, {}};
    for (Attr& a : attrs)
        a.value = a.defaultValue;
}

void CtfAttrTable::Request(uint32_t count, const Guid* ids, uint32_t flags)
{
    for (Attr& a : attrs)
        a.state = NOT_REQUESTED;
    for (uint32_t i = 0; ids && i < count; ++i)
        for (Attr& a : attrs)
            if (ImeGuidEqual(ids[i], a.id))
            {
                if (flags & IME_TS_ATTR_FIND_WANT_VALUE)
                    a.state = WANT_VALUE;
                else
                {
                    a.state = WANT_DEFAULT;
                    a.value = a.defaultValue;
                }
            }
}

uint32_t CtfAttrTable::Retrieve(uint32_t count, ImeAttrVal* values)
{
    uint32_t fetched = 0;
    for (Attr& a : attrs)
    {
        if (a.state == NOT_REQUESTED)
            continue;
        if (fetched == count)
            break;
        values[fetched++] = {a.id, 0, a.state == WANT_VALUE ? a.value : a.defaultValue};
        a.state = NOT_REQUESTED;
    }
    return fetched;
}
