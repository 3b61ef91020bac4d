// The skill capture dialog.
#include "Vy/Ui/GameWindows/GmSkOffer.h"
#include "Vy/Ui/GameWindows/GmSkOfferList.h"
#include "Vy/Ui/GameWindows/GmWindow.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <algorithm>

namespace
{

// Text ids, styles and sizes used by OnCreate and Arrange; the minimum width keeps a button with a
// short caption from shrinking to its text.
constexpr uint32_t CAPTURE_TEXT_CAPTURE = 863, CAPTURE_TEXT_DECLINE = 864, CAPTURE_TEXT_HEADING = 861;
constexpr uint32_t CAPTURE_TEXT_TWO_PROFESSIONS = 868, CAPTURE_TEXT_ONE_PROFESSION = 869;
constexpr uint32_t CAPTURE_BUTTON_STYLES = 0x440000, CAPTURE_BOSS_STYLES = 0x80000;
constexpr int32_t CAPTURE_HEADING_TEXT_STYLE = 8;
constexpr uint32_t CAPTURE_NOTIFY_CLICKED = 7;
constexpr float CAPTURE_BUTTON_MIN_WIDTH = 120, CAPTURE_BOSS_INDENT = 20;

// OnCreate builds the children from the offer and fills both lists. From then on the skill list
// holds the selection, which UpdateCapture and OnNotify read back when they need it, so the class
// has no copy that could go stale. Queries and requests go through GmSkOfferGetWorld.
class CSkillCaptureDialog : public CGmWindow<CSkillCaptureDialog>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const GmSkCaptureOffer* offer = (const GmSkCaptureOffer*)createParam;
        // At least one boss is required, but a null skills pointer is accepted while skillCount is
        // 0: the dialog then opens with an empty list and the text for no skills.
        if (!offer || !offer->bossCount || !offer->bosses || (offer->skillCount && !offer->skills))
            return CloseAtNextTick("SkillCapture: an offer without bosses closes");
        UiCtlBtnCreate(m_frameId, CAPTURE_BUTTON_STYLES, GM_SKCAPTURE_CHILD_CAPTURE, CAPTURE_TEXT_CAPTURE, nullptr);
        UiCtlBtnCreate(m_frameId, CAPTURE_BUTTON_STYLES, GM_SKCAPTURE_CHILD_DECLINE, CAPTURE_TEXT_DECLINE, nullptr);
        const unsigned bosses = FrameCreate(m_frameId, 0, GM_SKCAPTURE_CHILD_BOSSES, CtlFrameListProc, 0, nullptr);
        const unsigned skills = FrameCreate(m_frameId, 0, GM_SKCAPTURE_CHILD_SKILLS, GmCtlSkListProc, 0, nullptr);
        const GmSkOfferWorld& world = GmSkOfferGetWorld();
        const uint32_t controlled = world.controlled();
        FrameSendMsg(skills, GM_SKLIST_MSG_SET_REBUILD, 0, 0);
        FrameSendMsg(skills, GM_SKLIST_MSG_SET_USER, controlled, 0);
        FrameSendMsg(skills, GM_SKLIST_MSG_SET_PREF_TYPE, 0, 0);
        const unsigned heading = FrameCreate(m_frameId, 0, GM_SKCAPTURE_CHILD_HEADING, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(heading, CAPTURE_HEADING_TEXT_STYLE);
        CtlTextMlSetCodedText(heading, TextEncodeString(CAPTURE_TEXT_HEADING));
        const unsigned info = FrameCreate(m_frameId, 0, GM_SKCAPTURE_CHILD_INFO, CtlTextMlProc, 0, nullptr);

        // The counts are pointer-sized, so they are capped before the cast: in a 64-bit build
        // 0x100000001 gives 256 here, where casting first would give 1. The skill count below is
        // treated the same way.
        const unsigned bossCount = (unsigned)std::min<uintptr_t>(offer->bossCount, GM_SKOFFER_MAX_IDS);
        if (offer->bossCount > bossCount)
            LogMsg(LOG_ERROR, "SkillCapture: %u bosses, the first %u listed", (unsigned)offer->bossCount, bossCount);
        for (unsigned i = 0; i < bossCount; ++i)
        {
            // A boss without a name still gets its row, filled with text 0. The create parameter
            // lives for one pass of the loop, so its address must not be used after the call.
            const uint16_t* name = world.agentName(offer->bosses[i]);
            const CtlTextMlCreateParam text = {name ? name : TextEncodeString(0)};
            CtlFrameListCreateItem(bosses, CAPTURE_BOSS_STYLES, 0, CtlTextMlProc, (uintptr_t)&text);
        }

        uint32_t primary = 0, secondary = 0;
        world.professions(controlled, &primary, &secondary);
        // A secondary profession of 0 means there is none and selects the text with a single
        // parameter. The pairs of parameter and text end with a 0.
        const uint16_t* caption =
            secondary ? TextEncodeStringArgs(CAPTURE_TEXT_TWO_PROFESSIONS, TEXT_PARAM_CODED_FIRST,
                                             TextEncodeString(ConstCharGetProfessionName(primary)),
                                             TEXT_PARAM_CODED_FIRST + 1,
                                             TextEncodeString(ConstCharGetProfessionName(secondary)), 0)
                      : TextEncodeStringArgs(CAPTURE_TEXT_ONE_PROFESSION, TEXT_PARAM_CODED_FIRST,
                                             TextEncodeString(ConstCharGetProfessionName(primary)), 0);
        FrameSendMsg(skills, GM_SKLIST_MSG_SET_TEXT, (uintptr_t)caption, 0);

        const unsigned skillCount = (unsigned)std::min<uintptr_t>(offer->skillCount, GM_SKOFFER_MAX_IDS);
        // Of the entries listed, notOwned counts those that can be captured. For skills {5, 0, 7}
        // with 7 owned, added ends at 2 and notOwned at 1, and the 0 is logged because
        // GmSkOfferAdd refuses it.
        unsigned added = 0, notOwned = 0;
        for (unsigned i = 0; i < skillCount; ++i)
            if (GmSkOfferAdd(skills, offer->skills[i]))
            {
                ++added;
                notOwned += GmSkOfferEntryKind(offer->skills[i]) == 0;
            }
            else
                LogMsg(LOG_ERROR, "SkillCapture: skill %u is past the table", offer->skills[i]);
        // The order matters: one skill left to take is enough for the choose text. With two skills
        // listed, notOwned 1 gives that text and notOwned 0 the all-owned one; with nothing listed
        // the last text is shown.
        const uint32_t infoText = notOwned ? GM_SKCAPTURE_TEXT_CHOOSE : added ? GM_SKCAPTURE_TEXT_ALL_OWNED : GM_SKCAPTURE_TEXT_NONE;
        CtlTextMlSetCodedText(info, TextEncodeString(infoText));
        // Gives the button its first state: disabled as long as the list reports no selection.
        UpdateCapture();
        FrameRegisterMsg(m_frameId, CHAR_MSG_SKILL_COPY_ADDED);
        FrameRegisterMsg(m_frameId, CHAR_MSG_SKILL_CAPTURE);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            // The two buttons send their own request and end in FrameDestroy; this case declines
            // for a window that is closed in another way.
            case FRAME_MSG_CLOSE: GmSkOfferGetWorld().decline(); return false;
            case CHAR_MSG_SKILL_COPY_ADDED:
                // The message's wparam points at the skill id; without it there is nothing to
                // update.
                if (wparam)
                    OnSkillAdded(*(const uint32_t*)wparam);
                return false;
            // The capture message ends the dialog without sending a request of its own.
            case CHAR_MSG_SKILL_CAPTURE: FrameDestroy(m_frameId); return false;
            default: return CGmWindow::OnMessage(hdr, wparam, lparam, result);
        }
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // The list's selection is matched first because the next branch drops every notification
        // that is not a click.
        if (n.childCode == GM_SKCAPTURE_CHILD_SKILLS && n.notifyId == GM_SKLIST_NOTIFY_SELECTION)
            UpdateCapture();
        else if (n.notifyId != CAPTURE_NOTIFY_CLICKED)
            return;
        else if (n.childCode == GM_SKCAPTURE_CHILD_DECLINE)
        {
            GmSkOfferGetWorld().decline();
            FrameDestroy(m_frameId);
        }
        else if (n.childCode == GM_SKCAPTURE_CHILD_CAPTURE)
        {
            // The button is enabled only for a selected skill the character does not own.
            const GmSkListEntry selection = GmSkOfferSelection(FrameGetChild(m_frameId, GM_SKCAPTURE_CHILD_SKILLS));
            if (!selection.skillId || (selection.flags & GM_SKLIST_FLAG_DESATURATED))
                return;
            // The selection is a local copy and the request goes out before the frame is
            // destroyed. The dialog does not wait for an answer.
            GmSkOfferGetWorld().capture(selection.skillId);
            FrameDestroy(m_frameId);
        }
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = GM_SKOFFER_DIALOG_SIZE; }

    // Buttons at the bottom right; from the top the information text, the heading, the indented
    // boss list; the skill list fills the rest.
    void Arrange(const FrameMsgLayout& l)
    {
        if (l.clientWidth <= 0 || l.clientHeight <= 0)
            return;
        // One line of text serves as the gap below the information text and above the skill list.
        const float e = FrameGetTextHeight(m_frameId);
        float right = l.clientWidth, bottom = 0, top = l.clientHeight, rowHeight = 0;
        // Decline comes first and takes the right edge, Capture goes to its left. With a width of
        // 460 and both buttons at the minimum of 120, they start at x 340 and 220.
        for (const uint32_t code : {GM_SKCAPTURE_CHILD_DECLINE, GM_SKCAPTURE_CHILD_CAPTURE})
            if (const unsigned button = FrameGetChild(m_frameId, code))
            {
                const Vec2 s = FrameMeasureUnbounded(button);
                const float w = std::max(s.x, CAPTURE_BUTTON_MIN_WIDTH);
                right -= w;
                FrameSetRect(button, {right, 0}, {w, s.y});
                rowHeight = std::max(rowHeight, s.y);
            }
        bottom += rowHeight;
        // Stacks a child below the previous one. Heights count up from the bottom edge, so top is
        // lowered by the child's height before the rectangle is set: with top at 480 and a height
        // of 30 the child sits at y 450. A missing child takes no room.
        auto atTop = [&](uint32_t code, float indent)
        {
            if (const unsigned child = FrameGetChild(m_frameId, code))
            {
                const float w = std::max(l.clientWidth - indent, 0.0f);
                const float h = FrameMeasure(child, {w, 0}).y;
                top -= h;
                FrameSetRect(child, {indent, top}, {w, h});
            }
        };
        atTop(GM_SKCAPTURE_CHILD_INFO, 0);
        top -= e;
        atTop(GM_SKCAPTURE_CHILD_HEADING, 0);
        atTop(GM_SKCAPTURE_CHILD_BOSSES, CAPTURE_BOSS_INDENT);
        top -= e;
        // The list gets what lies between the button row and the texts; the height stops at 0 when
        // the texts reach down to the buttons.
        if (const unsigned skills = FrameGetChild(m_frameId, GM_SKCAPTURE_CHILD_SKILLS))
            FrameSetRect(skills, {0, bottom}, {l.clientWidth, std::max(top - bottom, 0.0f)});
    }

private:
    // Must run after anything that can change the selection or an entry's kind: OnCreate, OnNotify
    // and OnSkillAdded call it. An owned entry carries the desaturated flag, so selecting it
    // disables Capture just as an empty selection does.
    void UpdateCapture()
    {
        const GmSkListEntry selection = GmSkOfferSelection(FrameGetChild(m_frameId, GM_SKCAPTURE_CHILD_SKILLS));
        const unsigned button = FrameGetChild(m_frameId, GM_SKCAPTURE_CHILD_CAPTURE);
        FrameEnable(button, selection.skillId && !(selection.flags & GM_SKLIST_FLAG_DESATURATED));
        FrameClearTip(button);
    }

    // A listed skill the character just learned is listed again as owned.
    void OnSkillAdded(uint32_t skill)
    {
        const unsigned skills = FrameGetChild(m_frameId, GM_SKCAPTURE_CHILD_SKILLS);
        // Stays 0 when the skill is not in the list, so a skill learned elsewhere adds no entry.
        uint32_t listed = 0;
        FrameSendMsg(skills, GM_SKLIST_MSG_COPY_COUNT, skill, (uintptr_t)&listed);
        if (listed)
        {
            // An entry is the pair of id and kind, so changing the kind means removing the unowned
            // pair and adding the owned one.
            const GmSkListEntry old = {skill, 0}, owned = {skill, GM_SKOFFER_KIND_OWNED};
            FrameSendMsg(skills, GM_SKLIST_MSG_REMOVE, (uintptr_t)&old, 0);
            FrameSendMsg(skills, GM_SKLIST_MSG_ADD, (uintptr_t)&owned, 0);
        }
        // Replacing the entry can change what is selected, so the button is set again from the
        // list.
        UpdateCapture();
    }
};

} // namespace

uintptr_t GmSkillCaptureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CSkillCaptureDialog::FrameProc(hdr, wparam, lparam);
}
