// The world of the skill offer dialogs: the clients' queries and requests, replaceable by tests.
#include "Vy/Ui/GameWindows/GmSkOffer.h"
#include "Vy/Ui/GameWindows/GmSkOfferList.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

namespace
{

// The entries are matched to GmSkOfferWorld by position. Several share a signature, such as
// capture and place, so a swapped pair would compile and send the wrong request; keep the order of
// the struct.
const GmSkOfferWorld s_clients = {
    CharCliAgentGetControlled,
    CharCliSkillGetCopies,
    CharCliAgentGetName,
    [](uint32_t agent, uint32_t* primary, uint32_t* secondary)
    {
        *primary = CharCliAgentGetProfession(agent);
        *secondary = CharCliAgentGetSecondaryProfession(agent);
    },
    [](uint32_t agent, unsigned key)
    {
        // Both outputs start at 0, so a key the call leaves untouched reads as an empty slot; the
        // copy is not passed on.
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotKeyState(agent, key, &skill, &copy);
        return skill;
    },
    []() -> const std::vector<uint32_t>*
    {
        const std::vector<uint32_t>* bits = nullptr;
        AccountCliGetUnlockedSkills(&bits);
        return bits;
    },
    ItemCliValidate,
    CharCliSendSkillCapture,
    CharCliSendSkillCaptureStart, // message 90: the offer is declined
    CharCliSendSkillPlacement,
    ItemCliRequestUseTome,
};

const GmSkOfferWorld* s_world = &s_clients;

} // namespace

// Keeps the pointer and not a copy, so the table must outlive its use. Null brings the clients'
// table back.
void GmSkOfferSetWorldForTests(const GmSkOfferWorld* world)
{
    s_world = world ? world : &s_clients;
}

const GmSkOfferWorld& GmSkOfferGetWorld()
{
    return *s_world;
}

uint32_t GmSkOfferEntryKind(uint32_t skill)
{
    // The number of copies does not matter: 1 and 3 both give the owned kind.
    return GmSkOfferGetWorld().copies(skill) ? GM_SKOFFER_KIND_OWNED : 0;
}

bool GmSkOfferAdd(unsigned list, uint32_t skill)
{
    // Id 0 is refused too, since a selection with skillId 0 stands for no selection.
    if (!skill || skill >= SKILLS)
        return false;
    const GmSkListEntry entry = {skill, GmSkOfferEntryKind(skill)};
    FrameSendMsg(list, GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
    return true;
}

GmSkListEntry GmSkOfferSelection(unsigned list)
{
    // Zeroed first, so a missing list or one that writes nothing gives skillId 0, which callers
    // test for.
    GmSkListEntry selection = {};
    if (list)
        FrameSendMsg(list, GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&selection);
    return selection;
}
