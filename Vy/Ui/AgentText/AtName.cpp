// Name plates: the lines, badge, marker and background of a plate, its distance fade, and the
// game view's plate per agent.
#include "Vy/Ui/AgentText/AtName.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/Ui/AgentText/AtAvoid.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <bit>

namespace
{

// Shows a plate's lines, badge and marker as child frames and painted art, and keeps one plate per
// agent under the game view. The AtNameShow group finds a plate by its child code and creates it,
// sends it messages or destroys it; AtNameProc passes those messages to the plate's CAtName. There
// the texts, flags and badge value are stored in the children and members, and the layout, measure
// and paint messages read them back. Layout and Measure share the same margins and must be changed
// together. Opacity is a separate path, driven by the update tick and a preference.
constexpr uint32_t AT_NAME_LINE_STYLES = 0x300;
constexpr uint32_t AT_NAME_TEXT_FLAGS = 0x10;
constexpr uint32_t AT_NAME_MARKER_ART = 379423;
constexpr uint32_t AT_NAME_BACKDROP_ART = 143005;
constexpr Vec2 AT_NAME_ART_DIMS = {32, 32};
constexpr unsigned AT_NAME_MARKER_LAYER = 5;
constexpr unsigned AT_NAME_BACKDROP_LAYER = 7;
constexpr float AT_NAME_MAX_WIDTH = 400;
constexpr uint32_t AT_NAME_MARKED = 0x80000000u; // of the agent view's flags

// A plate's state on top of the avoiding label. Here AT_FLAG_CLASS means that the highlight marker
// is drawn. Whether there is a description is not stored apart: the child's shown state tells it.
class CAtName : public CAtAvoid
{
public:
    explicit CAtName(unsigned frameId) : CAtAvoid(frameId) {}

    // The two line children must exist before ApplyTexts, which looks them up by code. Marker and
    // badge are read from the game at this point; later changes arrive as messages.
    void Create(const UiMsgAgentLabel& record)
    {
        ASSERT_TEXT(record.text, "create.name");
        const AtAgentQueries& game = AtGetAgentQueries();
        m_agent = record.agent;
        for (const uint32_t code : {AT_NAME_CHILD_NAME, AT_NAME_CHILD_DESCRIPTION})
        {
            const unsigned line = FrameCreate(m_frameId, AT_NAME_LINE_STYLES, code, CtlTextMlProc, 0, nullptr);
            // The lines take no mouse input, which leaves the click to the plate itself.
            FrameSetMouseFlags(line, 0, 0xFFFFFFFF);
        }
        ApplyTexts(record);
        if (record.full)
            m_flags |= AT_FLAG_BACKGROUND;
        if (game.validate(m_agent) && (game.viewFlags(m_agent) & AT_NAME_MARKED))
            m_flags |= AT_FLAG_CLASS;
        // An agent that is no longer valid or has no player counts as player 0 and leaves the
        // badge at 0, which means none.
        if (const uint32_t player = game.validate(m_agent) ? game.playerOf(m_agent) : 0)
            m_badge = game.badgeOf(player);
        UpdateBadge();
        Hide(); // the next layout pass shows it
        if (record.full2)
            m_flags |= AT_FLAG_CLICKABLE;
        ApplyFadePreference();
        FrameRegisterMsg(m_frameId, AT_NAME_MSG_SET);
        FrameRegisterMsg(m_frameId, AT_NAME_UI_MSG_PREF_FLAG);
    }

    // Replaces texts, background and clickability as a whole, so a flag absent from the new record
    // is cleared. Marker and badge are not part of the record and stay.
    void SetTexts(const UiMsgAgentLabel& record)
    {
        ASSERT_TEXT(record.text, "msg.name");
        ApplyTexts(record);
        m_flags &= ~(AT_FLAG_BACKGROUND | AT_FLAG_BACKGROUND_DARK);
        if (record.full)
            m_flags |= AT_FLAG_BACKGROUND;
        if (record.full2)
            m_flags |= AT_FLAG_CLICKABLE;
        else
            m_flags &= ~AT_FLAG_CLICKABLE;
        // Layer bit 0x1 is the background, 0x20 the marker; the latter is redrawn just when there
        // is one.
        FrameClearContentLayers(m_frameId, (m_flags & AT_FLAG_CLASS) ? 0x21 : 0x1);
    }

    void SetMarked(bool marked)
    {
        m_flags = marked ? (m_flags | AT_FLAG_CLASS) : (m_flags & ~AT_FLAG_CLASS);
        FrameClearContentLayers(m_frameId, 0x20);
    }

    void SetBadge(uint32_t badge)
    {
        m_badge = badge;
        UpdateBadge();
    }

    // Opaque plates leave the update tick, as they have nothing to recompute. The others join it
    // and fade at once, without waiting for the next tick.
    void ApplyFadePreference()
    {
        if (AtGetAgentQueries().prefFlag(AT_NAME_PREF_OPAQUE))
        {
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            FrameSetOpacity(m_frameId, 1);
        }
        else
        {
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            DistanceFade();
        }
    }

    void DistanceFade()
    {
        const AtAgentQueries& game = AtGetAgentQueries();
        // Without a valid agent there is no position to ask for, so the last opacity stays.
        if (!game.validate(m_agent))
            return;
        const Vec3 eye = game.eye(), p = game.position(m_agent);
        const float dx = eye.x - p.x, dy = eye.y - p.y, dz = eye.z - p.z;
        // The squared distance is passed as it is, since AtNameFade has its limits squared as
        // well; no root is needed.
        FrameSetOpacity(m_frameId, AtNameFade(dx * dx + dy * dy + dz * dz));
    }

    void Paint(const FrameMsgContent& paint)
    {
        const Rect& c = paint.client;
        // A square to the right of the text, 10 larger than the client height: a height of 20
        // gives 30 by 30. It comes before the background test because a plate without background
        // can be marked too.
        if ((m_flags & AT_FLAG_CLASS) && (paint.layers & 0x20))
            UiAddArt(m_frameId, {c.x1 - 2, c.y0 - 3, c.x1 + 8 + (c.y1 - c.y0), c.y1 + 7}, AT_NAME_MARKER_ART,
                     AT_NAME_ART_DIMS, {0, 0}, AT_NAME_ART_DIMS, UI_ART_OP, UI_ART_FLAGS, AT_NAME_MARKER_LAYER);
        if (!(m_flags & AT_FLAG_BACKGROUND))
            return;
        // With two lines the backdrop is a stretched nine-part image reaching 7 past the sides and
        // 9 past top and bottom. A single line uses the base class's background.
        if (DescriptionShown())
        {
            if (paint.layers & 0x1)
                UiAddNineGrid(m_frameId, {c.x0 - 7, c.y0 - 9, c.x1 + 7, c.y1 + 9}, AT_NAME_BACKDROP_ART,
                              AT_NAME_ART_DIMS, UI_ART_OP, UI_ART_FLAGS, AT_NAME_BACKDROP_LAYER);
        }
        else
            PaintBackground(paint);
    }

    // Coordinates run upwards from the bottom left, so the name sits at h - n.y - 1 and the
    // description at 1. With a name 14 high and a description 10 high, Measure gives 30: the name
    // starts at 15, and the description gets 30 - 14 - 6 = 10.
    void Layout(float w, float h)
    {
        const unsigned name = FrameGetChild(m_frameId, AT_NAME_CHILD_NAME);
        const Vec2 n = FrameMeasure(name, {std::min(w - 2, AT_NAME_MAX_WIDTH), h - 1});
        FrameSetRect(name, {1, h - n.y - 1}, n);
        // The badge starts 3 past the name and is widened by 4 for each bit set in its value,
        // which takes it beyond the client's right edge: with two bits it ends at w + 10.
        if (const unsigned badge = FrameGetChild(m_frameId, AT_NAME_CHILD_BADGE))
            FrameSetRect(badge, {n.x + 3, h - n.y - 2},
                         {w - 1 - n.x + 4.0f * (float)std::popcount(m_badge), n.y + 4});
        if (DescriptionShown())
            FrameSetRect(FrameGetChild(m_frameId, AT_NAME_CHILD_DESCRIPTION), {1, 1}, {w - 2, h - n.y - 6});
    }

    // Name and badge share a row, with the description below it. A name 80 wide and a badge 20
    // wide need 80 + 4 + 20 + 2 = 106, unless the description is wider.
    Vec2 Measure(float aw, float ah)
    {
        const unsigned name = FrameGetChild(m_frameId, AT_NAME_CHILD_NAME);
        const unsigned description = FrameGetChild(m_frameId, AT_NAME_CHILD_DESCRIPTION);
        if (!name || !description)
        {
            // Lists the children that do exist before the asserts below stop on the missing one.
            LogMsg(LOG_ERROR, "AtName with no name or desc; child codes:");
            for (const uint32_t code : {AT_NAME_CHILD_NAME, AT_NAME_CHILD_DESCRIPTION, AT_NAME_CHILD_BADGE})
                if (FrameGetChild(m_frameId, code))
                    LogMsg(LOG_ERROR, "%u", code);
            ASSERT_TEXT(name, "name");
            ASSERT_TEXT(description, "desc");
        }
        const float width = std::min(aw, AT_NAME_MAX_WIDTH);
        Vec2 n = FrameMeasure(name, {width, ah});
        const Vec2 d = DescriptionShown() ? FrameMeasure(description, {width, ah}) : Vec2{0, 0};
        if (const unsigned badge = FrameGetChild(m_frameId, AT_NAME_CHILD_BADGE))
        {
            n.x += 4;
            // The badge is offered what the name and the gap leave of the width.
            n.x += FrameMeasure(badge, {width - n.x, n.y}).x;
        }
        // The gap of 5 is added just for a description with a height; the last 1 is the margin
        // that Layout keeps.
        return {std::max(n.x, d.x) + 2, d.y + n.y + (d.y != 0 ? 5 : 0) + 1};
    }

    uint32_t m_badge = 0;

private:
    bool DescriptionShown() const
    {
        const unsigned description = FrameGetChild(m_frameId, AT_NAME_CHILD_DESCRIPTION);
        return description && FrameIsShown(description);
    }

    // A colour whose top byte is zero counts as not given and leaves the line's colour as it was.
    static void ILine(unsigned line, const uint16_t* text, uint32_t color, uint32_t style)
    {
        CtlTextMlSetCodedText(line, text);
        if (color >> 24)
            CtlSendMsg92(line, color);
        FrameSetTextStyle(line, (int32_t)style);
    }

    void ApplyTexts(const UiMsgAgentLabel& record)
    {
        const unsigned name = FrameGetChild(m_frameId, AT_NAME_CHILD_NAME);
        const unsigned description = FrameGetChild(m_frameId, AT_NAME_CHILD_DESCRIPTION);
        ASSERT_TEXT(name, "name");
        ASSERT_TEXT(description, "description");
        ILine(name, record.text, record.color, record.extra);
        CtlSendMsg94(name, record.hover | AT_NAME_TEXT_FLAGS);
        // A null pointer and an empty string both mean no description. The child is then hidden,
        // not destroyed, as the plate expects it to exist for its whole life.
        const bool shown = record.text2 && record.text2[0];
        if (shown)
            ILine(description, record.text2, record.color2, record.extra2);
        FrameShow(description, shown);
        FrameRequestLayout(m_frameId);
    }

    // Brings the badge child in line with m_badge: zero destroys it, a new value is sent to an
    // existing child, and otherwise one is created with the value as its parameter.
    void UpdateBadge()
    {
        const unsigned badge = FrameGetChild(m_frameId, AT_NAME_CHILD_BADGE);
        if (!m_badge)
        {
            if (badge)
                FrameDestroy(badge);
            return;
        }
        if (badge)
            FrameSendMsg(badge, 84, m_badge, 0);
        else
            FrameSetMouseFlags(FrameCreate(m_frameId, 0, AT_NAME_CHILD_BADGE, GmCtlBadgeListProc, m_badge, nullptr), 0,
                               0xFFFFFFFF);
        FrameRequestLayout(m_frameId);
    }
};

// Maps kinds 0, 1 and 2 to depths -8, -7 and -6; larger kinds share -6. The limit is applied
// before the cast, so a huge kind cannot turn negative.
int32_t IDepthOfKind(uint32_t kind)
{
    return -8 + (int32_t)std::min(kind, 2u);
}

} // namespace

// Linear in the squared distance, between 1000 squared and 3000 squared. At 2000 it is (4000000 -
// 1000000) / 8000000 = 0.375, and the opacity 0.625 * 0.45 + 0.55 = 0.83.
float AtNameFade(float squaredDistance)
{
    const float f = std::clamp((squaredDistance - 1000000.0f) / 8000000.0f, 0.0f, 1.0f);
    return (1 - f) * 0.45f + 0.55f;
}

uintptr_t AtNameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    CAtName* plate = (CAtName*)AtFromFrameParam(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            const uintptr_t param = wparam ? *(const uintptr_t*)wparam : 0;
            ASSERT_TEXT(param, "msg.createParam");
            // Stored in the frame before Create, so messages sent to the plate while its children
            // are made reach the instance.
            plate = new CAtName(hdr.frameId);
            *hdr.param = (uintptr_t)plate;
            plate->Create(*(const UiMsgAgentLabel*)param);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete plate;
            *hdr.param = 0;
            return 0;
        default:
            break;
    }
    if (!plate)
        return AtBaseProc(hdr, wparam, lparam);
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
            plate->Paint(*(const FrameMsgContent*)wparam);
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
            // The badge may go while the plate lives, since UpdateBadge destroys it. The name and
            // description may go just together with the plate.
            if (notify.notifyId == FRAME_NOTIFY_DESTROYING && notify.childCode != AT_NAME_CHILD_BADGE)
                ASSERT_TEXT(FrameIsDestroying(hdr.frameId), "FrameIsDestroying(hdr.frameId)");
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            plate->Layout(layout.clientWidth, layout.clientHeight);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& measure = *(FrameMsgMeasure*)wparam;
            measure.result = plate->Measure(measure.availableWidth, measure.availableHeight);
            return 0;
        }
        case FRAME_MSG_UPDATE_TICK:
            plate->DistanceFade();
            return 0;
        case AT_NAME_UI_MSG_VIEW_FLAGS:
        {
            const uint32_t* words = (const uint32_t*)wparam;
            ASSERT_TEXT(words[0] == plate->m_agent, "msg.agentId == m_agent");
            plate->SetMarked((words[1] & AT_NAME_MARKED) != 0);
            return 0;
        }
        case AT_NAME_MSG_SET:
            plate->SetTexts(*(const UiMsgAgentLabel*)wparam);
            return 0;
        case AT_NAME_UI_MSG_BADGE:
        {
            const uint32_t* words = (const uint32_t*)wparam;
            const AtAgentQueries& game = AtGetAgentQueries();
            ASSERT_TEXT(words[0] == game.playerOf(plate->m_agent), "msg.playerId == AvCharGetPlayerId(m_agent)");
            plate->SetBadge(words[2]);
            return 0;
        }
        case AT_NAME_UI_MSG_PREF_FLAG:
            // Here wparam is the preference's number itself, not a pointer as in the messages
            // above; other preferences are ignored.
            if (wparam == AT_NAME_PREF_OPAQUE)
                plate->ApplyFadePreference();
            return 0;
        default:
            return AtBaseProc(hdr, wparam, lparam);
    }
}

// A second call for the same agent updates its plate, so there is one plate per agent. A record
// without text creates nothing.
void AtNameShow(unsigned view, const UiMsgAgentLabel& record)
{
    if (!record.text)
        return;
    const uint32_t code = AT_NAME_CHILD_BASE + record.agent;
    if (FrameGetChild(view, code))
    {
        AtNameUpdate(view, record);
        return;
    }
    const unsigned plate = FrameCreate(view, AT_NAME_STYLES, code, AtNameProc, (uintptr_t)&record, nullptr);
    if (plate)
        FrameSetDepth(plate, IDepthOfKind(record.mode));
}

// Ignored for an agent without a plate, and for a record without text, which leaves the plate
// unchanged. The depth is set again because the kind may differ from the one at creation.
void AtNameUpdate(unsigned view, const UiMsgAgentLabel& record)
{
    const unsigned plate = FrameGetChild(view, AT_NAME_CHILD_BASE + record.agent);
    if (!plate || !record.text)
        return;
    FrameSendMsg(plate, AT_NAME_MSG_SET, (uintptr_t)&record, 0);
    FrameSetDepth(plate, IDepthOfKind(record.mode));
}

void AtNameRemove(unsigned view, uint32_t agent)
{
    if (const unsigned plate = FrameGetChild(view, AT_NAME_CHILD_BASE + agent))
        FrameDestroy(plate);
}

// Tests the changed bits in word 2, while the plate takes the new state from word 1. Changes of
// other bits stop here.
void AtNameViewFlags(unsigned view, const uint32_t* record)
{
    if (!record || !(record[2] & AT_NAME_MARKED))
        return;
    if (const unsigned plate = FrameGetChild(view, AT_NAME_CHILD_BASE + record[0]))
        FrameSendMsg(plate, AT_NAME_UI_MSG_VIEW_FLAGS, (uintptr_t)record, 0);
}

void AtNameBadge(unsigned view, uint32_t agent, const uint32_t* record)
{
    if (!record || !agent)
        return;
    const unsigned plate = FrameGetChild(view, AT_NAME_CHILD_BASE + agent);
    if (!plate)
        return;
    // The plate takes only its own player's badge.
    if (AtGetAgentQueries().playerOf(agent) != record[0])
    {
        // Dropped here with a log line, because the plate's own handler asserts that the players
        // match.
        LogMsg(LOG_ERROR, "Badge of player %u is not the player of agent %u.\n", record[0], agent);
        return;
    }
    FrameSendMsg(plate, AT_NAME_UI_MSG_BADGE, (uintptr_t)record, 0);
}
