// The characters a new account of the realm starts with: a warrior to play at once, a PvP
// character (whose vale is the outpost of kDemoOutpostMission), and one whose name must change
// before it plays (play error 107), each with a summary
// of version 7 on the content's bodies (race 0, the first face and hair), dressed in the content's
// starter outfit of their profession (tunic, trousers, gloves and boots in their own colours).
#include "Tools/Realm/RealmAccounts.h"

#include "Tests/Support/OutfitScene.h"
#include "Tests/Support/Realm/RealmCharacters.h"

namespace Realm
{

std::vector<SummaryItem> StarterOutfit(unsigned profession)
{
    using namespace outfitscene;
    std::vector<SummaryItem> items;
    if (profession >= PROFESSIONS)
        return items;
    for (Part part : {PART_TUNIC, PART_TROUSERS, PART_GLOVES, PART_BOOTS})
        items.push_back({PartItemId(profession, part), 0, 0});
    return items;
}

void AddDemoCharacters(Account& account, unsigned order)
{
    // The later accounts' characters take the first names with a surname of their own, so that
    // players of two accounts in one vale are told apart.
    static const char16_t* const kSurnames[] = {u"Brook", u"Thorn", u"Wren", u"Marsh", u"Holt", u"Reed", u"Lark"};
    const struct
    {
        const char16_t* name;
        unsigned profession, sex, level, chapter, secondary;
        bool pvp;
        uint32_t playError;
    } demo[] = {
        {u"Aren Vale", 1, 1, 20, 1, 0, false, 0},
        {u"Corvin Ashe", 3, 1, 20, 0, 4, true, 0},
        {u"Tamsin Rhee", 2, 0, 8, 1, 0, false, kPlayErrorRename},
    };
    for (const auto& d : demo)
    {
        CharacterSummary summary;
        Appearance look;
        look.profession = d.profession;
        look.sex = d.sex;
        summary.appearance = AppearanceWord(look);
        summary.level = d.level;
        summary.chapter = d.chapter;
        summary.pvp = d.pvp;
        if (d.pvp)
            summary.mission = kDemoOutpostMission;
        summary.secondary = d.secondary;
        summary.items = StarterOutfit(d.profession);
        Character c;
        c.name = d.name;
        if (order)
            c.name = c.name.substr(0, c.name.find(u' ') + 1) +
                     kSurnames[(order - 1) % (sizeof kSurnames / sizeof kSurnames[0])];
        c.id = AccountStore::NewId();
        PackSummary(summary, &c.data);
        c.playError = d.playError;
        account.characters.push_back(std::move(c));
    }
}

} // namespace Realm
