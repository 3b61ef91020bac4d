// The compartment sink set: the compartments whose changes the game hears of.
#include "Base/Os/Ime/OsImeLocal.h"

// Keeps a list of compartments with this object advised as the sink on each, and passes every
// change on to the owner's callback. Entries hold the framework's compartment pointer next to the
// cookie of the advise. A cookie of IME_INVALID_COOKIE means there is nothing to unadvise, so a
// failed advise still leaves a usable entry whose value can be read.
void CtfCompartment::IAdvise(Entry* entry)
{
    entry->cookie = IME_INVALID_COOKIE;
    if (!entry->compartment)
        return;
    uint32_t cookie = IME_INVALID_COOKIE;
    if (entry->compartment->AdviseSink(this, &cookie) >= 0)
        entry->cookie = cookie;
}

void CtfCompartment::IUnadvise(Entry* entry)
{
    if (entry->compartment && entry->cookie != IME_INVALID_COOKIE)
        entry->compartment->UnadviseSink(entry->cookie);
    entry->cookie = IME_INVALID_COOKIE;
}

bool CtfCompartment::Add(const Guid& id, bool global)
{
    ImeCtfFramework* framework = ImeBackendGetFramework();
    ImeCompartment* compartment = framework ? framework->GetCompartment(id, global) : nullptr;
    if (!compartment)
        return false;
    Entry entry = {id, global, compartment, IME_INVALID_COOKIE};
    IAdvise(&entry);
    m_list.Add(entry);
    return true;
}

void CtfCompartment::Readvise()
{
    ImeCtfFramework* framework = ImeBackendGetFramework();
    for (unsigned i = 0; i < m_list.Count(); ++i)
    {
        Entry& entry = m_list[i];
        // The cookie belongs to the old pointer, so it must be given back before that pointer is
        // replaced.
        IUnadvise(&entry);
        // A null result keeps the entry, so a later call can pick the compartment up again.
        entry.compartment = framework ? framework->GetCompartment(entry.id, entry.global) : nullptr;
        IAdvise(&entry);
    }
}

void CtfCompartment::UnadviseAll()
{
    for (unsigned i = 0; i < m_list.Count(); ++i)
        IUnadvise(&m_list[i]);
}

bool CtfCompartment::GetValue(const Guid& id, ImeVariant* value)
{
    for (unsigned i = 0; i < m_list.Count(); ++i)
        if (ImeGuidEqual(m_list[i].id, id))
            return m_list[i].compartment && m_list[i].compartment->GetValue(value) >= 0;
    return false;
}

int32_t CtfCompartment::OnChange(const Guid& id)
{
    if (m_proc)
        m_proc(m_user, id);
    return IME_S_OK;
}
