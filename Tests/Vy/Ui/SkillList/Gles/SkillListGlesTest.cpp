// The skill list in its large-icon grid as a skill window shows it: under the private X server,
// through the graphics core and the OpenGL ES 3 back end on the X11 main window, the list of the
// scene (Tests/Support/Ui/SkillListScene.h), one skill recharging and one gathering adrenaline,
// read back against the golden picture that a reference program draws from the scene's values
// and the controls' published rules with raw OpenGL ES, not through the list (Tools/UiGolden,
// scripts/make-skill-list-golden). The list groups by attribute and shows large icons (the
// account's preferences); six plain skills of one attribute form its one group, the first
// selected (its card below the group list). The game tells the second skill's image that half of
// a very long recharge is left (the clock stands still while the picture is taken) and the
// fourth's that it has half the adrenaline it needs. The icons and the frames atlas are the skill
// bar scene's; the other art (panel, toggle, menu buttons, selection, adrenaline fill) the content
// writer's; every text is empty.
//
// Tolerance: that of the picture tests (every channel within 2 on all but 0.5 % of the pixels),
// and at most 64 pixels beyond 2, none beyond 8. On Mesa 18 pixels lie beyond 2, none by more than
// 4 (the group toggle's image and two corners of the panel).
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/SkillBarScene.h"
#include "Tests/Support/Ui/SkillListScene.h"
#include "Tests/Support/Ui/SkillWorldsQuiet.h"

#include <map>
#include <string>
#include <vector>

namespace
{

namespace scene = skilllistscene;
namespace bar = skillbarscene;

constexpr unsigned TEXTS_PER_FILE = 4096;

frwin::GroundFrame* s_ground = nullptr;
const blockfont::CBlockTexts* s_texts = nullptr;
void* s_mission = nullptr;
uint32_t s_skills[scene::SKILLS];
unsigned s_list = 0;

// Skills of one attribute whose images show their icons alone (no combo or weapon marks, no
// adrenaline cost), not elite.
bool IFindSkills()
{
    for (uint32_t first = 1; first < SKILLS; ++first)
    {
        unsigned n = 0;
        const ConstSkillData* a = ConstSkillGetData(first);
        for (uint32_t s = first; s < SKILLS && n < scene::SKILLS; ++s)
        {
            const ConstSkillData* row = ConstSkillGetData(s);
            if (!row || !row->icon || row->adrenaline || (row->weaponType & 0xFF) || (row->requirement & 0x1F) ||
                (row->comboLink >= 1 && row->comboLink <= 3) || row->type == 4 || row->type == 6 || row->type == 25 ||
                (row->flags & 0x4) || row->attribute != a->attribute)
                continue;
            s_skills[n++] = s;
        }
        if (n == scene::SKILLS)
            return true;
    }
    return false;
}

void IWalk(unsigned f, std::vector<unsigned>* images)
{
    if (FrameHasClass(f, GmCtlSkImageProc))
        images->push_back(f);
    for (unsigned c = FrameGetRelative(f, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(f, FRAME_REL_NEXT_SIBLING, c))
        IWalk(c, images);
}

void IBuild()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_texts->Use();
    s_mission = MissionCliContextCreate();
    PropSetSlot(PROP_SLOT_MISSION, s_mission);
    skquiet::SetWorlds(true);
    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
    s_ground->clear = scene::CLEAR;
    s_ground->Create(frwin::s_width, frwin::s_height);
    PrefSetValue(GM_SKLIST_PREF_SORT_METHOD, GM_SKLIST_SORT_ATTRIBUTE);
    PrefSetValue(GM_SKLIST_PREF_VIEW_MODE, GM_SKLIST_VIEW_LARGE);
    s_list = FrameCreate(s_ground->frame, 0, 1, GmCtlSkListProc, 0, nullptr);
    FrameSetRect(s_list, {scene::LIST_X, scene::LIST_Y}, {scene::LIST_W, scene::LIST_H});
    for (uint32_t skill : s_skills)
    {
        const GmSkListEntry entry = {skill, 0};
        FrameSendMsg(s_list, GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
    }
    // The game tells the entries' images of the recharge and the adrenaline.
    std::vector<unsigned> images;
    IWalk(s_list, &images);
    const GmSkImageTime recharge = {scene::RECHARGE_TOTAL / 2, scene::RECHARGE_TOTAL};
    const GmSkImageAdrenaline adrenaline = {scene::ADRENALINE_VALUE, scene::ADRENALINE_NEEDED};
    for (unsigned image : images)
    {
        GmSkListEntry entry = {};
        FrameSendMsg(FrameGetParent(image), GM_SKENTRY_MSG_GET_ENTRY, 0, (uintptr_t)&entry);
        if (entry.skillId == s_skills[scene::RECHARGING])
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge, 0);
        if (entry.skillId == s_skills[scene::CHARGING])
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&adrenaline, 0);
    }
}

class SkillListGles : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_ground = &m_ground;
        s_texts = &m_texts;
        std::map<uint32_t, std::u16string> texts;
        m_texts.Write(m_dir, texts, TEXTSTRS, TEXTS_PER_FILE);
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
        ConstStartup();
        ASSERT_TRUE(IFindSkills());
        for (unsigned k = 0; k < scene::SKILLS; ++k)
        {
            const ConstSkillData* row = ConstSkillGetData(s_skills[k]);
            for (uint32_t file : {row->icon, row->iconLarge, row->iconRegional})
                if (file)
                    m_archive.Put(file, uicontent::Tga32(bar::ICON_SIDE, bar::ICON_SIDE, bar::IconTexels(k)));
        }
        m_archive.Put(bar::FRAMES_ART, uicontent::Tga32(bar::FRAMES_SIDE, bar::FRAMES_SIDE, bar::FramesTexels()));
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        skquiet::SetWorlds(false);
        if (s_mission)
            MissionCliContextDestroy(s_mission);
        s_mission = nullptr;
        CtlShutdown();
        s_ground = nullptr;
        s_texts = nullptr;
    }

    frwin::GroundFrame m_ground;
    blockfont::CBlockTexts m_texts;
};

} // namespace

TEST_F(SkillListGles, TheLargeIconGridShowsTheClockAndTheAdrenalineFill)
{
    ASSERT_NO_FATAL_FAILURE(ShowAndCaptureDecoded(&m_ground, scene::WIDTH, scene::HEIGHT, IBuild));
    // The overlays cover few pixels: at most 64 pixels beyond 2 and none beyond 8.
    ExpectGoldenWithin(m_ground, VY_SKILL_LIST_GOLDEN_DIR, "SkillList.png", "VY_REMAKE_SKILL_LIST_GOLDEN", 64, 8);
}
