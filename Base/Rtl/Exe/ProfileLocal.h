// Private to the profile module: sections, keys and the parser's entry.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"

// A case-insensitive (A-Z) name as a hash key.
class ProfName
{
public:
    char16_t* m_name = nullptr;
    bool operator==(const ProfName& other) const;
};

struct ProfKey : public ProfName
{
    ~ProfKey();
    THashLink m_link;
    TArray<char16_t*> m_values;
};

struct ProfSection : public ProfName
{
    ProfSection();
    ~ProfSection();
    THashLink m_link;
    THash<ProfKey, ProfName> m_keys;
};

class CProfile : public CRefObject
{
public:
    CProfile();
    ~CProfile() override;

    THash<ProfSection, ProfName> m_sections;
    TArray<HFile> m_pending{64};
};

ProfSection* ProfFindSection(CProfile* profile, const char16_t* name, bool create);
ProfKey* ProfFindKey(ProfSection* section, const char16_t* name, bool create);
// Stores a value (or only creates the section and key) as the parser and the setters do.
void ProfStore(CProfile* profile, const char16_t* section, const char16_t* key,
               const char16_t* value, unsigned index);
// Parses one UTF-16 text of `chars` characters (the byte order mark first).
void ProfParse(CProfile* profile, const char16_t* text, unsigned chars);
