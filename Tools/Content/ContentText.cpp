// String files: row "text.<language slot>.<file>" holds the records of the string ids
// [file * kStringsPerFile, (file + 1) * kStringsPerFile) below kStrings, in id order. Each text
// is made from its id: a few words of syllables, the first capitalised, the longer ones ending in
// a full stop. Three records in four are packed over the alphabet from 'A' (7 bits a character),
// the fourth raw UTF-16, so the store carries both forms.
#include "Tools/Content/Content.h"

#include "Tests/Support/Realm/RealmHeroNames.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestRng.h"
#include "Vy/Const/ConstChar.h"

#include <cstdio>

namespace
{

// The layout the client's tables give its string files: 100,298 string ids in 99 files.
constexpr unsigned kStrings = 100298;
constexpr unsigned kFilesPerLanguage = 99;
constexpr unsigned kStringsPerFile = (kStrings + kFilesPerLanguage - 1) / kFilesPerLanguage;

constexpr uint16_t kPackedBase = u'A';
constexpr unsigned kPackedBits = 7;

const char* const s_syllables[] = {"or",   "ren", "del", "ka",  "mir", "tha", "el", "vas",
                                   "quen", "mar", "dor", "il",  "sa",  "ven", "lo", "ris",
                                   "an",   "tor", "ei",  "gal", "nu",  "bre", "os", "hal",
                                   "we",   "cyn", "da",  "fen", "ur",  "po"};
constexpr unsigned kSyllables = sizeof(s_syllables) / sizeof(s_syllables[0]);

// Texts the interface fills in, which must keep their placeholders: 2729 shows a name given as
// literal text (a character's name on its selection card, a player's name in the world); 2027,
// 2067 and 2068 the name over a dead character and over a player with a guild tag. 10 and 11 mark
// the speaker's gender at the end of a player's chat line: they show nothing.
const char16_t* IFormatText(uint32_t id)
{
    switch (id)
    {
        case 10:
        case 11: return u"";
        case 2729: return u"%str1%";
        case 31895: return u"%str1%:%str2%:%str3%";
        case 31896: return u"%str2%:%str3%";
        case 2027: return u"%str1% (dead)";
        case 2067:
        case 2068: return u"%str1% [%str2%]";
        default: return nullptr;
    }
}

// The realm's heroes' names, as the texts of the heroes' name strings: the realm names another
// player's heroes with the same words.
const char16_t* IHeroNameText(uint32_t id)
{
    for (const Realm::HeroName& h : Realm::kHeroNames)
        if (ConstHeroGetClientData(h.hero)->name == id)
            return h.name;
    return nullptr;
}

// A text written out in words rather than made from its id, or null.
const char16_t* IWrittenText(uint32_t id)
{
    for (const auto written : {ContentStoreText, ContentWindowText, ContentQuestText, ContentBookText,
                               ContentBuildText, ContentTournText, IFormatText, IHeroNameText})
        if (const char16_t* text = written(id))
            return text;
    return nullptr;
}

std::u16string IText(uint32_t id)
{
    if (const char16_t* text = IWrittenText(id))
        return text;
    TestRng rng(id * 2654435761u + 0x5EED);
    const unsigned words = 1 + rng.Next() % 6;
    std::u16string text;
    for (unsigned w = 0; w < words; ++w)
    {
        if (w)
            text += (rng.Next() % 7 == 0) ? u", " : u" ";
        const unsigned syllables = 1 + rng.Next() % 3;
        for (unsigned s = 0; s < syllables; ++s)
            for (const char* c = s_syllables[rng.Next() % kSyllables]; *c; ++c)
                text += (char16_t)*c;
    }
    text[0] = (char16_t)(text[0] - u'a' + u'A');
    if (words > 3)
        text += u'.';
    return text;
}

} // namespace

bool ContentWriteStringFile(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                            std::string* error)
{
    unsigned slot = 0, file = 0;
    char end = 0;
    if (sscanf(row.name.c_str(), "text.%u.%u%c", &slot, &file, &end) != 2 ||
        file >= kFilesPerLanguage)
    {
        *error = "not a string file's name: " + row.name;
        return false;
    }
    std::vector<strfile::Bytes> records;
    for (uint32_t id = file * kStringsPerFile; id < (file + 1) * kStringsPerFile && id < kStrings;
         ++id)
    {
        const std::u16string text = IText(id);
        // The written texts hold characters below the packed alphabet: raw.
        records.push_back(id % 4 && !IWrittenText(id) ? strfile::PackedRecord(text, kPackedBase, kPackedBits)
                                                       : strfile::RawRecord(text));
    }
    const strfile::Bytes bytes = strfile::File(records);
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
