// SkillListOpen: a skill list opened with 1,000 skills in the large-icon grid, each icon with a
// recharge clock and an adrenaline fill, laid out, painted and drawn once, then closed; theirs
// is a window of 1,000 plain image controls (one image list) placed in the same grid, laid out,
// painted, drawn and closed. Both on a device whose back end accepts everything.
#include "Bench/Support/BenchPair.h"

#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/GameView/GmSkill.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/Ui/SkillWorldsQuiet.h"

#include <benchmark/benchmark.h>

namespace
{

// Times two ways of filling a window with icons, each going through creation, one drawn frame and
// destruction inside its timed lambda. The device, frame system, mission context and preferences
// are set up once around both sides and taken down afterwards. IDraw is the frame step both sides
// share and reaches the device through s_device, which must therefore be set before the first
// pass. IOverlays runs only on the skill list, between adding the skills and drawing.
constexpr unsigned SKILLS_OPENED = 1000;
constexpr float WIDTH = 1600, HEIGHT = 1000, ICON = 84;

// Zero is the answer for success, whatever the call and its arguments.
unsigned IAcceptAll(uint32_t, uint32_t, const void*)
{
    return 0;
}

HGrDevice s_device;

void IDraw()
{
    // Layout comes first so that content and drawing work on final rectangles. The fixed step of
    // 0.016 makes each pass advance by the same amount, whatever the real clock says.
    FrameLayoutPass();
    FrameContentUpdate(0.016f);
    FrameCacheDraw(0.016f);
    GrDevicePresent(s_device);
}

// Every entry's icon gets a recharge clock and an adrenaline fill.
void IOverlays(unsigned list)
{
    const GmSkImageTime recharge = {5, 10};
    const GmSkImageAdrenaline adrenaline = {3, 10};
    // The groups hang under the scroll view's page frame, not under the view itself. The walk goes
    // page, group, entries, entry, image, and a frame id of 0 ends each level. Only entries that
    // already exist are reached, so the skills must be added first.
    const unsigned page = CtlViewGetPageFrame(FrameGetChild(list, GM_SKLIST_CHILD_GROUPS));
    for (unsigned g = FrameGetRelative(page, FRAME_REL_FIRST_CHILD, 0); g; g = FrameGetRelative(page, FRAME_REL_NEXT_SIBLING, g))
    {
        const unsigned entries = FrameGetChild(g, GM_SKGROUP_CHILD_ENTRIES);
        for (unsigned e = FrameGetRelative(entries, FRAME_REL_FIRST_CHILD, 0); e;
             e = FrameGetRelative(entries, FRAME_REL_NEXT_SIBLING, e))
            if (const unsigned image = FrameGetChild(e, GM_SKENTRY_CHILD_IMAGE))
            {
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge, 0);
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&adrenaline, 0);
            }
    }
}

void SkillListOpen(benchmark::State& state)
{
    InteractivePropScope interactive;
    PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
    PrefResetForTests();
    // The back end is set before the device is created, so the device is made on the accepting
    // one.
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAll);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    s_device = device;
    FrameInitializeForTests(1920, 1080);
    skquiet::SetWorlds(true); // no mission and no character: every skill usable, nothing targeted
    // Must follow PrefResetForTests, which would otherwise discard it, and precede the creation of
    // the list that is to open in this view.
    PrefSetValue(GM_SKLIST_PREF_VIEW_MODE, GM_SKLIST_VIEW_LARGE);
    const HFrameImageList images = UiImageListCreate(9131, 19, UI_ART_OP, 18, {16, 16}, {128, 32}, 11);
    BenchInterleaved(
        state, SKILLS_OPENED, BenchUnit::ITEMS,
        [&] {
            const unsigned list = FrameCreate(0, 0, 1, GmCtlSkListProc, 0, nullptr);
            FrameSetRect(list, {0, 0}, {WIDTH, HEIGHT});
            for (uint32_t skill = 1; skill <= SKILLS_OPENED; ++skill)
            {
                const GmSkListEntry entry = {skill, 0};
                FrameSendMsg(list, GM_SKLIST_MSG_ADD, (uintptr_t)&entry, 0);
            }
            IOverlays(list);
            IDraw();
            FrameDestroy(list);
            // The layout pass after the destruction belongs to the timed work on both sides, so
            // closing is measured alike.
            FrameLayoutPass();
        },
        [&] {
            const unsigned window = FrameCreate(0, 0, 2, FrameDefProc, 0, nullptr);
            FrameSetRect(window, {0, 0}, {WIDTH, HEIGHT});
            // 1600 / 84 truncates to 19 columns, so 1,000 images take 53 rows.
            const unsigned columns = (unsigned)(WIDTH / ICON);
            for (unsigned i = 0; i < SKILLS_OPENED; ++i)
            {
                const CtlImageListRec image = {images, i % 11};
                const unsigned f = FrameCreate(window, 0, i + 1, CtlImageListProc, (uintptr_t)&image, nullptr);
                // Rows count down from the top edge: image 20 is in column 1 of row 1, at x = 84
                // and y = 1000 - 2 * 84 = 832. From row 11 on, y is negative and the images run
                // past the window's lower edge.
                FrameSetRect(f, {(i % columns) * ICON, HEIGHT - (i / columns + 1) * ICON}, {ICON, ICON});
            }
            IDraw();
            FrameDestroy(window);
            FrameLayoutPass();
        });
    HandleClose(images);
    FrameShutdown();
    skquiet::SetWorlds(false);
    // The slot is the only holder of the context here, so it is read for the destruction before it
    // is cleared.
    MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
    PropSetSlot(PROP_SLOT_MISSION, nullptr);
    // The global copy is dropped before the device closes, and the back end is reset only after
    // that.
    s_device = HGrDevice();
    HandleClose(device);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
}

} // namespace

BENCHMARK(SkillListOpen)->Name("SkillListOpen")->UseManualTime()->Unit(benchmark::kMillisecond);
