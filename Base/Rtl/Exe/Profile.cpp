// INI profiles: sections, keys, typed reads, saving and enumeration.
#include "Base/Rtl/Exe/ProfileLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace
{

// Only a starting reservation for ProfileSave; the text array still grows past it for a larger
// profile.
constexpr unsigned SAVE_RESERVE_CHARS = 65536;
constexpr unsigned SET_UNSIGNED_CHARS = 4096;

// Walks the sections of a profile or the keys of one section (none when the table is null),
// keeping the profile alive.
template <typename T> class CProfEnum : public CRefObject
{
public:
    // Gives back the reference IEnumCreate took, so a profile outlives its own handle while an
    // enumerator on it is open.
    ~CProfEnum() override { m_profile->DecRef(); }
    CProfile* m_profile = nullptr;
    THash<T, ProfName>* m_table = nullptr;
    // The item the next call will answer, fetched one step ahead. It stays valid because sections
    // and keys are removed only by the destructors, which the held reference keeps from running.
    T* m_next = nullptr;
};

CProfile* IGet(HProfile handle)
{
    CProfile* profile = static_cast<CProfile*>(HandleGetObject(handle));
    ASSERT_TEXT(profile, "profile");
    return profile;
}

// Parses every queued file, in order.
void IParsePending(CProfile* profile)
{
    // Reads, changes, enumerator creation and saving all come through here first. Queue order
    // decides who wins: ProfStore replaces values index by index, so where two files hold the same
    // key and index, the later file's value stays.
    for (HFile file : profile->m_pending)
    {
        unsigned bytes = 0;
        const char16_t* text = FileLockText(file, &bytes);
        // The lock counts bytes while the parser counts UTF-16 characters, hence the halving.
        // Corrupt or deleted data gives a count of 0, which ProfParse rejects before it looks at
        // the text.
        ProfParse(profile, text, bytes / 2);
        FileUnlockData(file, text);
        HandleClose(file);
    }
    // Without this the next access would lock handles that are already closed, and the destructor
    // would close them a second time.
    profile->m_pending.SetCount(0);
}

// The stored value, or null when the section, key or entry is missing.
const char16_t* IValue(HProfile handle, const char16_t* section, const char16_t* key,
                       unsigned index)
{
    ASSERT_TEXT(section, "sectionStr");
    ASSERT_TEXT(key, "keyStr");
    CProfile* profile = IGet(handle);
    IParsePending(profile);
    // Neither lookup creates anything, so asking for an unknown name leaves the profile, and what
    // it later saves, unchanged.
    ProfSection* s = ProfFindSection(profile, section, false);
    ProfKey* k = s ? ProfFindKey(s, key, false) : nullptr;
    if (!k || index >= k->m_values.Count())
        return nullptr;
    return k->m_values[index];
}

// Characters 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, a wider set
// than the parser's own white space.
bool IIsSpace(char16_t ch)
{
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

// Checks what a number conversion left: false (logged) when nothing was converted.
bool ICheckNumber(const char16_t* section, const char16_t* key, const char16_t* value,
                  const char16_t* end, const char* typeWord)
{
    if (end == value)
    {
        LogMsgW(LOG_ERROR, u"The profile string [%s]:%s:'%s' is not a valid %S.", section, key,
                value, typeWord);
        return false;
    }
    // Blanks after the number are skipped silently. Any other rest is logged but the number still
    // counts: when the conversion stops after the 12 of "12abc", the caller gets 12 and not the
    // default.
    while (IIsSpace(*end))
        ++end;
    if (*end)
        LogMsgW(LOG_PERF,
                u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
                section, key, value);
    return true;
}

// Finds a section or key by its case-insensitive name, adding it when asked.
template <typename T> T* IFindName(THash<T, ProfName>* table, const char16_t* name, bool create)
{
    // A probe that only borrows the caller's name: ProfName has no destructor that frees it, and
    // the cast is harmless because the lookup just compares.
    ProfName key;
    key.m_name = (char16_t*)name;
    const uint32_t hash = StrHashI(name);
    T* found = table->Find(hash, key);
    if (!found && create)
    {
        // The new item gets its own copy of the name. The first spelling is the one kept: after
        // "Sound" is added, a lookup of "SOUND" finds the same item, and it is saved as "Sound".
        found = new T;
        found->m_name = StrDup(name);
        table->Add(found, hash);
    }
    return found;
}

// A numeric read: the default when the value is missing or holds no number.
template <typename T, typename Parse>
T IGetNumber(HProfile profile, const char16_t* section, const char16_t* key, T defaultValue,
             unsigned index, const char* typeWord, Parse parse)
{
    const char16_t* value = IValue(profile, section, key, index);
    if (!value)
        return defaultValue;
    const char16_t* end = value;
    const T number = parse(value, &end);
    return ICheckNumber(section, key, value, end, typeWord) ? number : defaultValue;
}

// The table must be a member of the given profile (its sections, or the keys of one of its
// sections), since the reference taken here is all that keeps it alive.
template <typename H, typename T> H IEnumCreate(CProfile* profile, THash<T, ProfName>* table)
{
    CProfEnum<T>* e = new CProfEnum<T>;
    e->m_profile = profile;
    profile->IncRef();
    e->m_table = table;
    e->m_next = table ? table->Head() : nullptr;
    return HandleCreate<H>(e);
}

// The next name of the walk, or null at its end.
template <typename T, typename H> const char16_t* IEnumNext(H handle)
{
    CProfEnum<T>* e = static_cast<CProfEnum<T>*>(HandleGetObject(handle));
    ASSERT_TEXT(e, "enumerator");
    T* item = e->m_next;
    if (!item)
        return nullptr;
    e->m_next = e->m_table->Next(item);
    return item->m_name;
}

// A null string adds nothing, which is how ProfileSave writes the unset slots of a value list.
void IAppend(TArray<char16_t>* text, const char16_t* s)
{
    if (s)
        for (; *s; ++s)
            text->Add(*s);
}

} // namespace

// Must agree with StrHashI, which IFindName uses for the hash: names that compare equal here have
// to hash alike, or one name could get two entries.
bool ProfName::operator==(const ProfName& other) const
{
    return StrCmpI(m_name, other.m_name) == 0;
}

// A key owns its name and its value strings, all of them copies made by IFindName and ProfStore.
ProfKey::~ProfKey()
{
    for (char16_t* value : m_values)
        FREE(value);
    FREE(m_name);
}

// The table links its items through the m_link inside each ProfKey and does not delete them, so
// the destructor has to.
ProfSection::ProfSection()
{
    m_keys.Init(LinkOffsetOf(&ProfKey::m_link), 8);
}

ProfSection::~ProfSection()
{
    // Each key is unlinked before it is deleted because its link is part of the object; the loop
    // then starts again from the new head.
    while (ProfKey* key = m_keys.Head())
    {
        m_keys.Remove(key);
        delete key;
    }
    FREE(m_name);
}

CProfile::CProfile()
{
    m_sections.Init(LinkOffsetOf(&ProfSection::m_link), 8);
}

CProfile::~CProfile()
{
    // Files still queued here were loaded but never needed by any access; their handles belong to
    // the profile.
    for (HFile file : m_pending)
        HandleClose(file);
    while (ProfSection* section = m_sections.Head())
    {
        m_sections.Remove(section);
        delete section;
    }
}

ProfSection* ProfFindSection(CProfile* profile, const char16_t* name, bool create)
{
    return IFindName(&profile->m_sections, name, create);
}

ProfKey* ProfFindKey(ProfSection* section, const char16_t* name, bool create)
{
    return IFindName(&section->m_keys, name, create);
}

// A null key creates just the section, and a null value just the section and key, leaving the
// values already stored alone. So a bare "k=" in a later file does not clear what an earlier file
// gave k.
void ProfStore(CProfile* profile, const char16_t* section, const char16_t* key,
               const char16_t* value, unsigned index)
{
    ProfSection* s = ProfFindSection(profile, section, true);
    if (!key)
        return;
    ProfKey* k = ProfFindKey(s, key, true);
    if (!value)
        return;
    // Fills the gap with null slots up to the index. Storing index 2 in a key with one value adds
    // slots 1 and 2, then sets slot 2; slot 1 stays null and reads as missing.
    while (k->m_values.Count() <= index)
        k->m_values.Add(nullptr);
    // A pointer ProfileGetString answered earlier for this index ends here, whether the new value
    // comes from a setter or from a queued file being parsed.
    FREE(k->m_values[index]);
    k->m_values[index] = StrDup(value);
}

HProfile ProfileCreate()
{
    return HandleCreate<HProfile>(new CProfile);
}

int ProfileLoadFile(HProfile handle, const char16_t* path)
{
    CProfile* profile = IGet(handle);
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return 0;
    // The read is already running, so several files can load at the same time, and waiting is left
    // to the first access. The answer 1 therefore says nothing yet about the contents.
    profile->m_pending.Add(file);
    return 1;
}

const char16_t* ProfileGetString(HProfile profile, const char16_t* section, const char16_t* key,
                                 const char16_t* defaultValue, unsigned index)
{
    const char16_t* value = IValue(profile, section, key, index);
    return value && *value ? value : defaultValue;
}

int32_t ProfileGetInt(HProfile profile, const char16_t* section, const char16_t* key,
                      int32_t defaultValue, unsigned index)
{
    return IGetNumber(profile, section, key, defaultValue, index, "integer",
                      [](const char16_t* value, const char16_t** end)
                      { return StrToLong(value, end, 0); });
}

uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* section, const char16_t* key,
                            uint32_t defaultValue, unsigned index)
{
    return IGetNumber(profile, section, key, defaultValue, index, "unsigned integer",
                      [](const char16_t* value, const char16_t** end)
                      { return StrToUnsigned(value, end, 0); });
}

float ProfileGetFloat(HProfile profile, const char16_t* section, const char16_t* key,
                      float defaultValue, unsigned index)
{
    return IGetNumber(profile, section, key, defaultValue, index, "float", StrToFloat);
}

void ProfileSetString(HProfile handle, const char16_t* section, const char16_t* key,
                      const char16_t* value, unsigned index)
{
    ASSERT_TEXT(section, "sectionStr");
    ASSERT_TEXT(key, "keyStr");
    ASSERT_TEXT(value, "valuestr");
    CProfile* profile = IGet(handle);
    // Queued files must go in before the new value; parsed afterwards, they would overwrite it.
    IParsePending(profile);
    ProfStore(profile, section, key, value, index);
}

void ProfileSetUnsigned(HProfile profile, const char16_t* section, const char16_t* key,
                        uint32_t value, unsigned index)
{
    char16_t text[SET_UNSIGNED_CHARS];
    StrPrintf(text, SET_UNSIGNED_CHARS, u"%u", value);
    ProfileSetString(profile, section, key, text, index);
}

int ProfileSave(HProfile handle, const char16_t* path)
{
    ASSERT_TEXT(path, "path");
    CProfile* profile = IGet(handle);
    // Besides bringing in the queued values, this closes the queued handles, one of which may be
    // open on the very path being saved.
    IParsePending(profile);
    TArray<char16_t> text;
    text.Reserve(SAVE_RESERVE_CHARS);
    // ProfParse refuses a text that does not start with this byte order mark.
    text.Add(0xFEFF);
    for (ProfSection* s = profile->m_sections.Head(); s; s = profile->m_sections.Next(s))
    {
        text.Add(u'[');
        IAppend(&text, s->m_name);
        IAppend(&text, u"]\r\n");
        for (ProfKey* k = s->m_keys.Head(); k; k = s->m_keys.Next(k))
        {
            IAppend(&text, k->m_name);
            text.Add(u'=');
            // Null slots come out empty, so "a", null, "c" is written as "a,,c" and reads back
            // with an empty string at index 1. A key without values is written as "k=" and comes
            // back without values.
            for (unsigned i = 0; i < k->m_values.Count(); ++i)
            {
                if (i)
                    text.Add(u',');
                IAppend(&text, k->m_values[i]);
            }
            IAppend(&text, u"\r\n");
        }
        IAppend(&text, u"\r\n");
    }
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;
    FileWrite(file, text.Ptr(), text.Count() * 2);
    HandleClose(file);
    return 1;
}

HProfKeyEnum ProfileKeyEnumCreate(HProfile handle, const char16_t* section)
{
    ASSERT_TEXT(section, "sectionStr");
    CProfile* profile = IGet(handle);
    IParsePending(profile);
    // Looked up without creating, so enumerating a section that does not exist does not add it to
    // the profile.
    ProfSection* found = ProfFindSection(profile, section, false);
    return IEnumCreate<HProfKeyEnum>(profile, found ? &found->m_keys : nullptr);
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum handle)
{
    return IEnumNext<ProfKey>(handle);
}

HProfSectionEnum ProfileSectionEnumCreate(HProfile handle)
{
    CProfile* profile = IGet(handle);
    IParsePending(profile);
    return IEnumCreate<HProfSectionEnum>(profile, &profile->m_sections);
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum handle)
{
    return IEnumNext<ProfSection>(handle);
}
