// The unlock blurb.
#include "Vy/Ui/Hud/HudUnlock.h"

#include "Vy/Ui/Hud/HudBlurb.h"
#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/Hud/GmTipSkill.h"

#include "Vy/Ui/Hud/HudLocal.h"
#include "Vy/Ui/Hud/HudNotify.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlMissionImage.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace
{

// Announces one unlocked hero, item, map or skill in a panel with an icon beside a title, a name
// and a description. OnFrameCreate does the setup from the GmUnlock passed as its create
// parameter: it resolves the texts, makes the child frames and keeps what later calls need, such
// as the name and the chat text. The display time is set once, at creation if there is no
// description, otherwise when the description child notifies. Input that names nothing leads to a
// zero timer that destroys the frame. Layout and painting work from the icon frame and size chosen
// at creation.
constexpr uint32_t GM_UNLOCK_CLASS_FLAGS = 0x20;
constexpr uint32_t GM_UNLOCK_ICON = 0xFF605030;
constexpr uint32_t GM_UNLOCK_NAME_COLOR = 0xFFFFEAB8;
constexpr float GM_UNLOCK_GAP = 8;
constexpr float GM_UNLOCK_TEXT_MIN = 200;
constexpr uint32_t GM_UNLOCK_TIMER_CLOSE = 1; // an unlock that shows nothing closes at once
// The item's icon file drawn whole, with the texture operation and flags the account pages give their art.
constexpr int32_t GM_UNLOCK_ART_OP = 7;
constexpr uint32_t GM_UNLOCK_ART_FLAGS = 410;
constexpr uint32_t GM_UNLOCK_SKILL_POWER_RANGE = 1;
constexpr uint32_t GM_UNLOCK_DOLL_STYLES = 0xD000, GM_UNLOCK_DOLL_ZOOM = 14, GM_UNLOCK_DOLL_PRESET = 3;

class CUnlockBlurb : public CHudBlurb
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        FrameSetOpacity(m_frameId, 0);
        const GmUnlock* unlock = (const GmUnlock*)createParam;
        uint32_t title = 0;
        // The null tests come first because of short-circuiting; GmUnlockTexts then both rejects a
        // type of 4 or more and fills m_chat, which OnBlurbStarted reads later.
        if (!unlock || !unlock->data || !GmUnlockTexts(unlock->type, &title, &m_chat))
        {
            LogMsg(2, "Unlock blurb: no unlock of type %u", unlock ? unlock->type : 0xFFFFFFFFu);
            FrameSetTimer(m_frameId, GM_UNLOCK_TIMER_CLOSE, 0);
            return;
        }
        const unsigned t = MakeText(GM_UNLOCK_CHILD_TITLE, 0x80300, 9);
        FrameSendMsg(t, CTLTEXT_MSG_SET_CODED, (uintptr_t)TextEncodeString(title), 0);
        const unsigned name = MakeText(GM_UNLOCK_CHILD_NAME, 0x80300, 8);
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, GM_UNLOCK_NAME_COLOR, 0);
        FrameSetUserData(name, unlock->type);
        MakeText(GM_UNLOCK_CHILD_TEXT, 0x300, 0);
        uint32_t nameText = 0, descText = 0;
        const uint16_t* codedName = nullptr;
        const uint16_t* codedDesc = nullptr;
        // The meaning of data depends on the type. Entry 0 is the table id for heroes, maps and
        // skills; an item brings its coded name, coded description and icon file in entries 1 to
        // 3; a hero has its appearance words in 2 and 3.
        const uintptr_t id = unlock->data[0];
        switch (unlock->type)
        {
            case GM_UNLOCK_HERO:
                // The range test is made on the full-width id before it is narrowed to unsigned,
                // so a huge value cannot wrap into a valid row. An id out of range leaves nameText
                // 0, which the test after the switch catches; maps and skills work the same way.
                if (const ConstHeroClientData* row = id < CHAR_HEROES ? ConstHeroGetClientData((unsigned)id) : nullptr)
                {
                    nameText = row->name;
                    descText = row->description;
                }
                break;
            case GM_UNLOCK_ITEM:
                codedName = (const uint16_t*)unlock->data[1];
                codedDesc = (const uint16_t*)unlock->data[2];
                break;
            case GM_UNLOCK_MAP:
                if (const ConstMissionClientData* row = id < MISSIONS ? ConstMissionGetClientData((unsigned)id) : nullptr)
                {
                    nameText = row->name;
                    descText = row->description;
                }
                break;
            // Id 0 is refused here as well, so a skill must lie between 1 and SKILLS - 1.
            case GM_UNLOCK_SKILL:
                // The skill's description over its whole level range, as its tooltip gives it.
                if (const ConstSkillData* row = id && id < SKILLS ? ConstSkillGetData((unsigned)id) : nullptr)
                {
                    nameText = row->name;
                    codedDesc = GmTipSkillDescription({(uint32_t)id, 0, GM_UNLOCK_SKILL_POWER_RANGE, 0, 0});
                }
                break;
        }
        // Items are exempt because their name arrives already coded and nameText stays 0 for them.
        if (unlock->type != GM_UNLOCK_ITEM && !nameText)
        {
            LogMsg(2, "Unlock blurb: type %u names %u, which is not in its table", unlock->type, (unsigned)id);
            FrameSetTimer(m_frameId, GM_UNLOCK_TIMER_CLOSE, 0);
            return;
        }
        // Kept as a member because the chat line needs the name after creation, when the caller's
        // unlock data is no longer consulted.
        m_name = HudCopyCoded(codedName ? codedName : TextEncodeString(nameText));
        FrameSendMsg(name, CTLTEXT_MSG_SET_CODED, (uintptr_t)m_name.data(), 0);
        // A coded description wins over a table text id; with neither, the source is null and the
        // empty branch below sets the time.
        const std::vector<uint16_t> desc = HudCopyCoded(codedDesc ? codedDesc : descText ? TextEncodeString(descText) : nullptr);
        MakeIcon(unlock->type, unlock);
        if (HudCodedEmpty(desc.data()))
        {
            // No text is sent to the description child in this case, so the time is set here
            // instead of in OnFrameNotify. It equals what a very short description would get: the
            // minimum plus one second.
            SetTimeAndAsk(GM_UNLOCK_MIN_SECONDS + 1);
        }
        else
            FrameSendMsg(FrameGetChild(m_frameId, GM_UNLOCK_CHILD_TEXT), CTLTEXT_MSG_SET_CODED, (uintptr_t)desc.data(), 0);
    }

    // The hero's figure: a character doll of the composite made from the hero's two appearance
    // words, facing the viewer, with no background of its own, fading with the blurb. A hero
    // without a model shows an empty place.
    void MakeHeroDoll(uint32_t appearance, uint32_t second)
    {
        m_icon = FrameCreate(m_frameId, GM_UNLOCK_DOLL_STYLES, GM_UNLOCK_CHILD_ICON_HERO, GmDollProc, 0, nullptr);
        if (!m_icon)
            return;
        HComposite model;
        if (appearance)
            model = CompositeCreateMonster(appearance, second, {0, 0, 0}, nullptr, nullptr);
        else
            LogMsg(LOG_ERROR, "Unlock blurb: the hero has no model");
        // The handle is passed by address and closed just below, so the message has to be sent
        // before the close. Without a model the doll gets 0.
        FrameSendMsg(m_icon, GM_DOLL_CTL_COMPOSITE, model ? (uintptr_t)&model : 0, 0);
        HandleCloseSafe(model);
        // The blurb's opacity was set to 0 at the start of creation, so the doll begins equally
        // transparent instead of showing ahead of the panel.
        const float alpha = FrameGetOpacity(m_frameId);
        FrameSendMsg(m_icon, GM_DOLL_CTL_ALPHA, (uintptr_t)&alpha, 0);
        const uint32_t tint[2] = {0xFFFFFFFF, 1};
        FrameSendMsg(m_icon, GM_DOLL_CTL_TINT, (uintptr_t)tint, 0);
        const uint32_t input[3] = {0, 0, GM_UNLOCK_DOLL_ZOOM};
        FrameSendMsg(m_icon, GM_DOLL_CTL_INPUT, (uintptr_t)input, 0);
        const uint32_t pose[2] = {GM_UNLOCK_DOLL_PRESET, 1};
        FrameSendMsg(m_icon, GM_DOLL_CTL_PRESET, (uintptr_t)pose, 0);
        // Needed for OnFrameTick to keep the doll's alpha in step; the other icon kinds do not ask
        // for ticks here.
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    // The doll fades with the blurb.
    void OnFrameTick(const FrameMsgUpdateTick&) override
    {
        // m_icon may be any of four kinds of frame, and its child code tells which. The alpha
        // message is meant for a doll only.
        if (m_icon && FrameGetChildCode(m_icon) == GM_UNLOCK_CHILD_ICON_HERO)
        {
            const float alpha = FrameGetOpacity(m_frameId);
            FrameSendMsg(m_icon, GM_DOLL_CTL_ALPHA, (uintptr_t)&alpha, 0);
        }
    }

    // The map's picture, the skill's image, the item's art (drawn in the icon's place) or the
    // hero's doll.
    void MakeIcon(uint32_t type, const GmUnlock* unlock)
    {
        // Measuring, layout and the item's painting all depend on this size, so an item's text
        // starts at x 60 (52 + 8) and the others' at 72 (64 + 8).
        m_iconSize = type == GM_UNLOCK_ITEM ? Vec2{52, 64} : Vec2{64, 64};
        switch (type)
        {
            case GM_UNLOCK_MAP:
                m_icon = FrameCreate(m_frameId, UI_MISSION_IMAGE_STYLE_NO_CAPTION, GM_UNLOCK_CHILD_ICON_MAP,
                                     UiCtlMissionImageProc, unlock->data[0], nullptr);
                break;
            case GM_UNLOCK_SKILL:
                m_icon = FrameCreate(m_frameId, 0, GM_UNLOCK_CHILD_ICON_SKILL, GmCtlSkImageProc, 0, nullptr);
                FrameSendMsg(m_icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, unlock->data[0], 0);
                break;
            case GM_UNLOCK_ITEM:
                m_iconArt = (uint32_t)unlock->data[3];
                // This frame has no procedure of its own; it only reserves a rectangle, which
                // OnFramePaint fills with m_iconArt.
                m_icon = FrameCreate(m_frameId, 0, GM_UNLOCK_CHILD_ICON_ITEM, nullptr, 0, nullptr);
                break;
            // Only heroes get here: a type without a case in OnFrameCreate would have left
            // nameText 0 and returned before MakeIcon.
            default: MakeHeroDoll((uint32_t)unlock->data[2], (uint32_t)unlock->data[3]); break;
        }
        if (m_icon)
            FrameSetMouseFlags(m_icon, 0, 0xFFFFFFFF);
    }

    unsigned MakeText(uint32_t code, uint32_t styles, int32_t style)
    {
        const unsigned c = FrameCreate(m_frameId, styles, code, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(c, style);
        FrameSetMouseFlags(c, 0, 0xFFFFFFFF);
        return c;
    }

    void OnBlurbStarted() override
    {
        HudWorldGet().chatAdd(TextEncodeStringArgs(m_chat, 10, m_name.data(), 0), GM_UNLOCK_CHAT_CHANNEL);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // HasTime makes the first notification decide; later ones from the description do not
        // restart the display time.
        if (n.childCode != GM_UNLOCK_CHILD_TEXT || n.notifyId != 7 || HasTime())
            return;
        SetTimeAndAsk(GmUnlockDisplaySeconds(DecodedLength(n.childId)) + 1);
    }

    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        // A click before the time is set is ignored; afterwards button 0 ends the blurb early.
        if (m.button == 0 && HasTime())
            End();
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        if (t.timerId == GM_UNLOCK_TIMER_CLOSE)
        {
            // Return straight after this, touching no member; other timer ids belong to the base
            // blurb.
            FrameDestroy(m_frameId); // this instance is gone with its frame
            return;
        }
        OnBlurbTimer(t, true);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        if (m_icon && FrameGetChildCode(m_icon) == GM_UNLOCK_CHILD_ICON_ITEM)
        {
            // Subtracting the blurb's client origin turns the icon's rectangle into blurb
            // coordinates: an icon edge at 120 in a blurb starting at 100 is drawn at 20.
            const Rect r = FrameGetOuterRect(m_icon), me = FrameGetClientRect(m_frameId);
            const Rect place = {r.x0 - me.x0, r.y0 - me.y0, r.x1 - me.x0, r.y1 - me.y0};
            if (m_iconArt)
                UiAddAdjustedArt(m_frameId, place, m_iconArt, 0, 1, GM_UNLOCK_ART_OP, GM_UNLOCK_ART_FLAGS, 0);
            else
                UiAddSolidQuad(m_frameId, place, GM_UNLOCK_ICON, 0);
        }
    }

    // Title and name are measured unwrapped, and the description wraps at the wider of them but at
    // least 200. With title 150 and name 120 it wraps at 200; if its widest line is then 90, the
    // result is 150, so 200 is a wrapping limit and not a minimum width.
    float TextWidth()
    {
        const float t = FrameMeasureUnbounded(FrameGetChild(m_frameId, GM_UNLOCK_CHILD_TITLE)).x;
        const float n = FrameMeasureUnbounded(FrameGetChild(m_frameId, GM_UNLOCK_CHILD_NAME)).x;
        const float wide = std::max({t, n, GM_UNLOCK_TEXT_MIN});
        const float d = FrameMeasure(FrameGetChild(m_frameId, GM_UNLOCK_CHILD_TEXT), {wide, 0}).x;
        return std::max({t, n, d});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        const float w = TextWidth();
        const float line = FrameMeasureUnbounded(FrameGetChild(m_frameId, GM_UNLOCK_CHILD_NAME)).y;
        // The second line height is the gap under the name. Title 20, name 16 and description 48
        // give 20 + 4 + 32 + 48 = 104; the icon's height is the lower bound. OnFrameLayout must
        // use no more than this, or the description loses room.
        const float h = FrameMeasureUnbounded(FrameGetChild(m_frameId, GM_UNLOCK_CHILD_TITLE)).y + 4 + line + line +
                        FrameMeasure(FrameGetChild(m_frameId, GM_UNLOCK_CHILD_TEXT), {w, 0}).y;
        m->result = {w + m_iconSize.x + GM_UNLOCK_GAP, std::max(h, m_iconSize.y)};
    }

    // Here y grows upwards, so placing starts at clientHeight and moves down. At height 104 with
    // title 20 and name 16, the title sits at 84, the name at 66, and the description gets 0 to
    // 50. The clamps keep a frame that is too small from giving negative sizes.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (m_icon)
            FrameSetRect(m_icon, {0, l.clientHeight - m_iconSize.y}, m_iconSize);
        const float x = m_iconSize.x + GM_UNLOCK_GAP, w = std::max(0.0f, l.clientWidth - x);
        float top = l.clientHeight;
        const unsigned title = FrameGetChild(m_frameId, GM_UNLOCK_CHILD_TITLE);
        const unsigned name = FrameGetChild(m_frameId, GM_UNLOCK_CHILD_NAME);
        const unsigned text = FrameGetChild(m_frameId, GM_UNLOCK_CHILD_TEXT);
        const float th = FrameMeasure(title, {w, 0}).y, nh = FrameMeasure(name, {w, 0}).y;
        FrameSetRect(title, {x, top - th}, {w, th});
        top -= th + 2;
        FrameSetRect(name, {x, top - nh}, {w, nh});
        top -= nh + nh;
        FrameSetRect(text, {x, 0}, {w, std::max(0.0f, top)});
    }

    uint32_t m_chat = 0;
    // Stays 0 when creation stops early or the icon frame cannot be made, so users test it first.
    unsigned m_icon = 0;
    uint32_t m_iconArt = 0; // an item unlock's icon file
    Vec2 m_iconSize = {64, 64};
    std::vector<uint16_t> m_name;
};

} // namespace

float GmUnlockDisplaySeconds(unsigned characters)
{
    return std::max(GM_UNLOCK_MIN_SECONDS, GmHudReadingSeconds(characters));
}

// Both tables are indexed by type and must stay the same length as the limit tested here; type 2
// gives 1155 and 1158. On false the outputs are left untouched.
bool GmUnlockTexts(uint32_t type, uint32_t* title, uint32_t* chat)
{
    static const uint32_t TITLES[4] = {55785, 1154, 1155, 1156};
    static const uint32_t CHATS[4] = {55786, 1157, 1158, 1159};
    if (type >= 4)
        return false;
    *title = TITLES[type];
    *chat = CHATS[type];
    return true;
}

uintptr_t GmUnlockBlurbProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The blurb stands on the game skin's tooltip panel.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE && wparam)
    {
        FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
        msg->baseProc = UiCtlTipFrameProc;
        // Added with OR so that flags already in the message survive. Returning here keeps class
        // creation away from the CUnlockBlurb instance handling below.
        msg->baseFlags |= GM_UNLOCK_CLASS_FLAGS;
        return 0;
    }
    return UiCtlInstance::FrameProc<CUnlockBlurb>(hdr, wparam, lparam);
}
