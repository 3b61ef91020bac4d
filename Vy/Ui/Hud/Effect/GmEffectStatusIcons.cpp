// The mission-status, counter and morale icons of the effect bar: their class-wide pictures, what
// they show, their pop-in, tooltips and calls.
#include "Vy/Ui/Hud/Effect/GmEffectLocal.h"

#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/UiCtlProgress.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Hud/GmEffectFloater.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiIcon.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <cmath>

namespace
{

// Runs three kinds of icon frame from one template, with IKind choosing at compile time what
// differs between them. Class init must fill the picture list of a kind before an icon of that
// kind is created, since OnFrameCreate hands that shared list to its image child. After creation,
// registered messages reach OnControlMsg, and Refresh reads the values afresh from
// GmEffectWorldGet and passes them to the child frames. The counter and morale icons also tell the
// parent bar whether they changed or are gone. PopIn lays a floater child over the icon, and
// OnFrameNotify ends that state when the floater reports it is done.
enum IKind : unsigned
{
    KIND_MISSION,
    KIND_COUNTER,
    KIND_MORALE,
    KINDS,
};

// The call kinds of message 35.
constexpr uint32_t CALL_KIND[KINDS] = {4, 6, 7};
constexpr uint32_t TEXT_STYLES = 0x94080;
constexpr int32_t TEXT_STYLE = 8;

// One list per kind, shared by all icons of that kind. Class init fills the slot and class
// shutdown closes and clears it; icons only read it.
HFrameImageList s_imageList[KINDS] = {};

// Builds the picture list of one kind, once per class. Mission takes its pictures from a single
// art file cut up by UiImageListCreate, while the other two add one file per picture to an icon
// list.
void IClassInit(IKind kind)
{
    ASSERT_TEXT(!s_imageList[kind], "!sm_imageList");
    if (kind == KIND_MISSION)
    {
        s_imageList[kind] = UiImageListCreate(GM_EFFECT_ART_MISSION, 0, 7, 26, {56, 56}, {128, 64}, 2);
        return;
    }
    const HFrameImageList list = UiIconCreateImage(kind == KIND_MORALE ? 2 : 1, 1);
    // Stored before the null test, so a failed creation leaves the slot null and no pictures are
    // added.
    s_imageList[kind] = list;
    if (!list)
        return;
    // The order fixes the picture numbers: the morale-up file is added first and the morale-down
    // file second, and Refresh selects 0 for morale above 100 and 1 below it. For the counter the
    // loop stops after the first entry, so the second is not used.
    const uint32_t files[2] = {kind == KIND_MORALE ? GM_EFFECT_ART_MORALE_UP : GM_EFFECT_ART_COUNTER,
                               GM_EFFECT_ART_MORALE_DOWN};
    for (unsigned i = 0; i < (kind == KIND_MORALE ? 2u : 1u); ++i)
    {
        const unsigned index = FrameImageListAllocIndex(list);
        char16_t path[8];
        FileMakeArchivePath(files[i], path);
        UiIconSetFileImage(list, index, path);
    }
}

void IClassShutdown(IKind kind)
{
    ASSERT_TEXT(s_imageList[kind], "sm_imageList");
    HandleCloseSafe(s_imageList[kind]);
    // The slot goes back to null because IClassInit asserts that it is empty when the class is set
    // up again.
    s_imageList[kind] = {};
}

// The live tooltip of a status icon.
template <IKind K> class CTipSource : public CUiTipSource
{
public:
    explicit CTipSource(uint32_t agent) : m_agent(agent) {}

    // The text is built from the current world on each call, so nothing has to be stored here when
    // a value changes.
    const uint16_t* GetText() override
    {
        const GmEffectWorld& world = GmEffectWorldGet();
        if constexpr (K == KIND_MISSION)
            return GmEffectMissionTipText(world);
        else if constexpr (K == KIND_COUNTER)
            return GmEffectCounterTipText(world, m_agent);
        else
            return GmEffectMoraleTipText(world, m_agent);
    }

    // Answers whether a message concerns this tip. The mission tip accepts both of its messages
    // whatever they carry; the others need a non-null wparam whose first word is this agent, so a
    // change to another agent's counter is ignored.
    bool OnFrameMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t) override
    {
        if constexpr (K == KIND_MISSION)
            return hdr.msgId == GM_EFFECT_UI_MISSION_PROGRESS || hdr.msgId == GM_EFFECT_UI_MISSION_NOTICE;
        const uint32_t msg = K == KIND_COUNTER ? GM_EFFECT_UI_COUNTER : GM_EFFECT_UI_MORALE;
        return hdr.msgId == msg && wparam && ((const uint32_t*)wparam)[0] == m_agent;
    }

    // Must name the same messages that OnFrameMsg tests for; a message added to one belongs in the
    // other too.
    void GetMsgIds(TArray<uint32_t>* ids) override
    {
        if constexpr (K == KIND_MISSION)
        {
            ids->Add(GM_EFFECT_UI_MISSION_PROGRESS);
            ids->Add(GM_EFFECT_UI_MISSION_NOTICE);
        }
        else
            ids->Add(K == KIND_COUNTER ? GM_EFFECT_UI_COUNTER : GM_EFFECT_UI_MORALE);
    }

    // Factory given to the tip frame by UpdateTip. The record's value is the agent id placed
    // there, and the new object passes to the caller.
    static CUiTipSource* Make(const UiTipSourceCreate* record)
    {
        ASSERT_TEXT(record, "createParam");
        return new CTipSource<K>(record->value);
    }

private:
    uint32_t m_agent;
};

template <IKind K> class CGmEffectStatusIcon : public UiCtlInstance
{
public:
    // Returns true for messages that end here and false for the rest. The mission messages count
    // as handled only in the mission icon, and a counter or morale message only when it is this
    // kind's own.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_EFFECT_ICON_MSG_ACTIVATE: PopIn(); return true;
            case GM_EFFECT_ICON_MSG_PLACEMENT: GmEffectPlaceTip(m_frameId, (uint32_t)wparam); return true;
            case GM_EFFECT_UI_PREF_FLAG:
                // Other preference flags do not touch the icon, but the message still counts as
                // handled.
                if (wparam == GM_EFFECT_PREF_NO_TIPS)
                    UpdateTip();
                (void)lparam;
                return true;
            case GM_EFFECT_UI_MISSION_PROGRESS:
                if constexpr (K == KIND_MISSION)
                {
                    // Refresh comes before PopIn because PopIn copies the picture that the image
                    // child shows at that moment, and Refresh is what selects it.
                    Refresh();
                    const uint32_t* words = (const uint32_t*)wparam;
                    // The icon pops in only when the first word is non-zero and the second is
                    // zero: {5, 0} pops in, {3, 2} and {0, 0} only refresh. A null wparam is
                    // allowed and also only refreshes.
                    if (words && words[0] && !words[1])
                        PopIn();
                }
                return K == KIND_MISSION;
            case GM_EFFECT_UI_MISSION_NOTICE:
                if constexpr (K == KIND_MISSION)
                    Refresh();
                return K == KIND_MISSION;
            case GM_EFFECT_UI_COUNTER:
            case GM_EFFECT_UI_MORALE:
                // The first word of the message is the agent it is about. A message for another
                // agent is swallowed without a refresh.
                if (hdr.msgId == MyMsg() && wparam && ((const uint32_t*)wparam)[0] == m_agentId)
                    Refresh();
                return hdr.msgId == MyMsg();
            default: return false;
        }
    }

    // createParam must point to a non-zero agent id. The children are made before Refresh, which
    // looks them up by code to fill them, and the agent id is set before both Refresh and
    // UpdateTip use it.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam && *(const uint32_t*)createParam, "m_agentId");
        m_agentId = *(const uint32_t*)createParam;
        m_creating = true;
        // Starts on picture 0; for mission and morale the Refresh below may switch it.
        const CtlImageListRec picture = {s_imageList[K], 0};
        const unsigned image = FrameCreate(m_frameId, K == KIND_MISSION ? 256 : 128, GM_EFFECT_STATUS_CHILD_IMAGE,
                                           CtlImageListProc, (uintptr_t)&picture, nullptr);
        FrameSetDepth(image, 0);
        if constexpr (K == KIND_MISSION)
        {
            const unsigned bar = FrameCreate(m_frameId, 0, GM_EFFECT_MISSION_CHILD_PROGRESS, UiCtlProgressFlashProc,
                                             0, nullptr);
            FrameSetDepth(bar, 2);
            MakeText(GM_EFFECT_MISSION_CHILD_COUNT);
        }
        else
            MakeText(GM_EFFECT_STATUS_CHILD_TEXT);
        Refresh();
        UpdateTip();
        if constexpr (K == KIND_MISSION)
        {
            FrameRegisterMsg(m_frameId, GM_EFFECT_UI_MISSION_PROGRESS);
            FrameRegisterMsg(m_frameId, GM_EFFECT_UI_MISSION_NOTICE);
        }
        else
            FrameRegisterMsg(m_frameId, MyMsg());
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_PREF_FLAG);
        m_creating = false;
    }

    // Places each child by its code, in coordinates that run upwards from the bottom. Children
    // without a rule of their own, such as the image, the counter or morale text and the floater,
    // fill the whole icon.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
        {
            const uint32_t code = FrameGetChildCode(child);
            if (K == KIND_MISSION && code == GM_EFFECT_MISSION_CHILD_PROGRESS)
            {
                // A bar across the icon's foot, its bottom on a whole pixel of the UI scale.
                const float scale = FrameGetScale() > 0 ? FrameGetScale() : 1;
                // The bar takes 85% of the width, centred: at w = 100 it runs from 7.5 to 92.5.
                // With h = 100 and a scale of 1.5 the bottom is 4 / 1.5 = 2.67, floored to 2 and
                // scaled back to 3. The fallback scale of 1 keeps the division from meeting zero.
                const Vec2 size = FrameMeasure(child, {0.85f * w, h});
                FrameSetRect(child, {w / 2 - 0.425f * w, std::floor(0.04f * h / scale) * scale},
                             {0.85f * w, size.y});
            }
            else if (K == KIND_MISSION && code == GM_EFFECT_MISSION_CHILD_COUNT)
            {
                // The count in the lower right, its right edge at 0.89 of the width.
                const Vec2 size = FrameMeasure(child, {w, h});
                // With w = 100 and a text 20 wide, the left edge is 69 and the right edge 89, so
                // longer numbers grow to the left.
                FrameSetRect(child, {0.89f * w - size.x, 0.125f * h}, size);
            }
            else
                FrameSetRect(child, {0, 0}, {w, h});
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        if (notify.childCode != GM_EFFECT_STATUS_CHILD_FLOATER || notify.notifyId != GM_FLOATER_NOTIFY_DONE)
            return;
        // This comes first because ShowCount and RefreshProgress keep the count and bar hidden
        // while the floater child exists. Only the mission icon hid anything in PopIn, so only it
        // has something to bring back.
        GmEffectPopInDone(m_frameId, GM_EFFECT_STATUS_CHILD_IMAGE, GM_EFFECT_STATUS_CHILD_FLOATER);
        if constexpr (K == KIND_MISSION)
        {
            uint32_t done = 0, remaining = 0;
            GmEffectWorldGet().progress(&done, &remaining);
            ShowCount(done, remaining);
            RefreshProgress(done, remaining);
        }
    }

    // A left click makes a call only while the call key is held; otherwise the click does nothing
    // here.
    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        const GmEffectWorld& world = GmEffectWorldGet();
        if (mouse.button == 0 && world.callKeyDown())
            world.sendCall(CALL_KIND[K], m_agentId);
    }

private:
    // Used for the counter and morale icons; the mission icon registers its two messages by name
    // in OnFrameCreate.
    static uint32_t MyMsg() { return K == KIND_MORALE ? GM_EFFECT_UI_MORALE : GM_EFFECT_UI_COUNTER; }

    void MakeText(uint32_t code)
    {
        const unsigned text = FrameCreate(m_frameId, TEXT_STYLES, code, CtlTextProc, 0, nullptr);
        FrameSetDepth(text, 1);
        // The text takes no mouse flags, as the click handler and the tooltip belong to the icon
        // frame.
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        // The count and morale texts are large unless the icons are small; the mission count
        // keeps the plain style.
        if (K != KIND_MISSION && !FrameTestStyles(m_frameId, GM_EFFECT_ICON_STYLE_SMALL))
            FrameSetTextStyle(text, TEXT_STYLE);
    }

    // Tells the bar, except while the icon is still being made: the bar sorts it in then.
    void Notify(uint32_t notify)
    {
        if (!m_creating)
            FrameNotifyParent(m_frameId, notify, 0, 0);
    }

    // Brings the children in line with the world. A counter of 0 or a morale of exactly 100 means
    // there is nothing to show: the bar is told the icon is gone and the children keep their old
    // content.
    void Refresh()
    {
        const GmEffectWorld& world = GmEffectWorldGet();
        const unsigned image = FrameGetChild(m_frameId, GM_EFFECT_STATUS_CHILD_IMAGE);
        if constexpr (K == KIND_MISSION)
        {
            uint32_t done = 0, remaining = 0;
            world.progress(&done, &remaining);
            // Message 86 selects the picture: 1 once the mission is done, 0 before.
            FrameSendMsg(image, 86, GmEffectIsMissionDone(world, remaining) ? 1 : 0, 0);
            ShowCount(done, remaining);
            RefreshProgress(done, remaining);
        }
        else if constexpr (K == KIND_COUNTER)
        {
            const uint32_t value = world.counter(m_agentId);
            if (!value)
            {
                Notify(GM_EFFECT_NOTIFY_GONE);
                return;
            }
            CtlTextSetCodedText(FrameGetChild(m_frameId, GM_EFFECT_STATUS_CHILD_TEXT),
                                TextEncodeStringArgs(GM_EFFECT_TEXT_NUMBER, 1, (unsigned)value, 0));
            Notify(GM_EFFECT_NOTIFY_CHANGED);
        }
        else
        {
            const uint32_t morale = world.morale(m_agentId);
            if (morale == 100)
            {
                Notify(GM_EFFECT_NOTIFY_GONE);
                return;
            }
            // The neutral 100 has already returned, so 110 selects picture 0 and 85 selects
            // picture 1.
            FrameSendMsg(image, 86, morale > 100 ? 0 : 1, 0);
            CtlTextSetText(FrameGetChild(m_frameId, GM_EFFECT_STATUS_CHILD_TEXT), GmEffectMoraleText(morale).c_str());
            Notify(GM_EFFECT_NOTIFY_CHANGED);
        }
    }

    // Shows the number done while something remains and no floater is up. The text is set even
    // while the count is hidden, so it is already current when the count appears.
    void ShowCount(uint32_t done, uint32_t remaining)
    {
        const unsigned count = FrameGetChild(m_frameId, GM_EFFECT_MISSION_CHILD_COUNT);
        FrameShow(count, remaining != 0 && !FrameGetChild(m_frameId, GM_EFFECT_STATUS_CHILD_FLOATER));
        if (remaining)
            CtlTextSetCodedText(count, TextEncodeStringArgs(GM_EFFECT_TEXT_NUMBER, 1, (unsigned)done, 0));
    }

    // Sends the bar its total and its position: 3 done and 2 remaining give 5 and 3. A total of 0
    // hides the bar and leaves m_shownDone as it was.
    void RefreshProgress(uint32_t done, uint32_t remaining)
    {
        const unsigned bar = FrameGetChild(m_frameId, GM_EFFECT_MISSION_CHILD_PROGRESS);
        const uint32_t total = done + remaining;
        FrameShow(bar, total != 0 && !FrameGetChild(m_frameId, GM_EFFECT_STATUS_CHILD_FLOATER));
        if (!total)
            return;
        FrameSendMsg(bar, 88, total, 0);
        FrameSendMsg(bar, 86, done, 0);
        // Flashes only on a rise since the last refresh, so the repeat call after a pop-in does
        // not flash again. m_shownDone also follows a fall, so a later rise from the lower value
        // flashes.
        if (done > m_shownDone)
            FrameSendMsg(bar, UI_PROGRESS_MSG_FLASH, 0, 0);
        m_shownDone = done;
        const uint32_t colour = GmEffectIsMissionDone(GmEffectWorldGet(), remaining) ? GM_EFFECT_BAR_DONE_COLOR
                                                                                     : GM_EFFECT_BAR_OPEN_COLOR;
        FrameSendMsg(bar, UI_PROGRESS_MSG_FLASH_COLOR, colour, 0);
    }

    // Runs at creation and whenever the no-tips preference changes, so the tip is removed or set
    // again without remaking the icon.
    void UpdateTip()
    {
        if (GmEffectWorldGet().prefFlag(GM_EFFECT_PREF_NO_TIPS))
        {
            FrameClearTip(m_frameId);
            return;
        }
        const UiTipSourceCreate tip = {CTipSource<K>::Make, m_agentId};
        FrameSetTip(m_frameId, 0x1000, UiTipSourceFrameProc, (uintptr_t)&tip, sizeof tip);
    }

    // Starts the floater with a copy of the current picture. A second request while a floater is
    // up is dropped, so there is one at a time.
    void PopIn()
    {
        const unsigned image = FrameGetChild(m_frameId, GM_EFFECT_STATUS_CHILD_IMAGE);
        if (!image || FrameGetChild(m_frameId, GM_EFFECT_STATUS_CHILD_FLOATER))
            return;
        if constexpr (K == KIND_MISSION)
        {
            // Hidden by hand here, because the floater test in ShowCount and RefreshProgress takes
            // effect only when they next run.
            FrameShow(FrameGetChild(m_frameId, GM_EFFECT_MISSION_CHILD_PROGRESS), false);
            FrameShow(FrameGetChild(m_frameId, GM_EFFECT_MISSION_CHILD_COUNT), false);
        }
        CtlImageListRec picture = {};
        CtlImageListGetImage(image, &picture);
        HGrModel model = {};
        if (picture.imageList)
        {
            Vec2 dims = {0, 0}, pos = {0, 0};
            const HGrMaterial material = FrameImageListGetImage(picture.imageList, picture.imageIndex, &dims, &pos);
            // The quad covers the picture's own rectangle: position (4, 2) and size 56 by 56 give
            // corners (4, 2) and (60, 58).
            if (material)
                model = SkillImageCreateQuadModel({pos.x, pos.y, pos.x + dims.x, pos.y + dims.y}, material, {0, 0},
                                                  {1, 1});
            // The material and the list handle obtained above are released here, once the model is
            // built. The material may be null at this point.
            HandleCloseSafe(material);
            HandleCloseSafe(picture.imageList);
        }
        // Still called with a null model when there was no list or material.
        GmEffectPopIn(m_frameId, GM_EFFECT_STATUS_CHILD_IMAGE, GM_EFFECT_STATUS_CHILD_FLOATER,
                      K == KIND_MISSION ? 3 : 2, model, {0, 0, 1, 1});
    }

    uint32_t m_agentId = 0;
    // The done value last sent to the bar; it starts at 0, so an icon created with progress
    // already made flashes once.
    uint32_t m_shownDone = 0;
    // True only inside OnFrameCreate, where it silences Notify.
    bool m_creating = false;
};

// Class init and shutdown are handled before FrameProc because they concern the shared picture
// list and not a single icon.
template <IKind K> uintptr_t IStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT: IClassInit(K); return 0;
        case FRAME_MSG_CLASS_SHUTDOWN: IClassShutdown(K); return 0;
        default: return UiCtlInstance::FrameProc<CGmEffectStatusIcon<K>>(hdr, wparam, lparam);
    }
}

} // namespace

// This and the two procs below differ only in the kind. Each expects a creation parameter that
// points to a non-zero agent id.
uintptr_t GmEffectMissionIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IStatusProc<KIND_MISSION>(hdr, wparam, lparam);
}

uintptr_t GmEffectCounterIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IStatusProc<KIND_COUNTER>(hdr, wparam, lparam);
}

uintptr_t GmEffectMoraleIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IStatusProc<KIND_MORALE>(hdr, wparam, lparam);
}
