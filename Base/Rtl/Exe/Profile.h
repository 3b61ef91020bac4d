// INI-style profiles: named sections of keys, each key a list of string values.
//
// A profile is read from UTF-16 text files (loose or in the data archive; ProfileLoadFile queues
// the file and the next access parses it, so a later file overrides an earlier one index by
// index), queried with typed accessors, changed, enumerated and saved. Section and key names are
// case-insensitive for A-Z only; sections and keys keep their insertion order, which is the order
// of enumeration and saving. Values are saved as they are, without quotes, so a value holding a
// comma, a quote, a line break, leading or trailing blanks or a semicolon after a blank does not
// read back the same.
//
// A profile takes no lock: one profile is used by one thread at a time. Bad handles and null
// names are assertions; unparsable numbers are logged and give the default; a text without the
// byte order mark is logged ("Profile: Invalid unicode file") and ignored.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

HProfile ProfileCreate();
// 0 when the file cannot be opened; otherwise it is parsed on the next access.
int ProfileLoadFile(HProfile profile, const char16_t* path);
// The index-th value, or the default when it is missing, null or empty. Owned by the profile.
const char16_t* ProfileGetString(HProfile profile, const char16_t* section, const char16_t* key,
                                 const char16_t* defaultValue, unsigned index);
int32_t ProfileGetInt(HProfile profile, const char16_t* section, const char16_t* key,
                      int32_t defaultValue, unsigned index);
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* section, const char16_t* key,
                            uint32_t defaultValue, unsigned index);
float ProfileGetFloat(HProfile profile, const char16_t* section, const char16_t* key,
                      float defaultValue, unsigned index);
void ProfileSetString(HProfile profile, const char16_t* section, const char16_t* key,
                      const char16_t* value, unsigned index);
void ProfileSetUnsigned(HProfile profile, const char16_t* section, const char16_t* key,
                        uint32_t value, unsigned index);
// 0 when the file cannot be opened for writing.
int ProfileSave(HProfile profile, const char16_t* path);

// Enumerators hold the profile; a missing section gives an enumerator that yields nothing.
HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const char16_t* section);
const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator); // null at the end
HProfSectionEnum ProfileSectionEnumCreate(HProfile profile);
const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator);
