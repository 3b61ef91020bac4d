// libFuzzer target of the template-code readers: whatever the text, the skill, equipment and
// any-kind readers return without asserting or reading outside the text, and a template they
// accept writes a code that reads back to the same record.
#include "Vy/Account/AcctTemplate.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input as UTF-16 text, ended by a terminator (which may also come earlier).
    std::vector<char16_t> text(size / 2 + 1);
    for (size_t i = 0; i + 1 < size; i += 2)
        text[i / 2] = (char16_t)(data[i] | data[i + 1] << 8);
    text.back() = 0;

    const unsigned kind = AccountTemplateDecode(text.data());
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    unsigned error;
    const bool skillValid = AccountTemplateSkillFromCode(text.data(), &skill, &error);
    const bool equipValid = AccountTemplateEquipFromCode(text.data(), &equip, &error);
    if (kind > ACCOUNT_TEMPLATE_KIND_INVALID)
        std::abort();
    // The bytes as a template file.
    AccountTemplateDataSkill fileSkill;
    if (AccountTemplateSkillFromText((const char*)data, (unsigned)size, &fileSkill, &error) !=
        (error == 3))
        std::abort();

    TArray<char16_t> code;
    if (skillValid)
    {
        AccountTemplateSkillToCode(&skill, &code);
        AccountTemplateDataSkill again;
        if (!AccountTemplateSkillFromCode(code.Ptr(), &again, &error) ||
            std::memcmp(&again, &skill, sizeof(skill)))
            std::abort();
    }
    if (equipValid)
    {
        AccountTemplateEquipToCode(&equip, &code);
        AccountTemplateDataEquip again;
        if (!AccountTemplateEquipFromCode(code.Ptr(), &again, &error) ||
            std::memcmp(&again, &equip, sizeof(equip)))
            std::abort();
    }
    return 0;
}
