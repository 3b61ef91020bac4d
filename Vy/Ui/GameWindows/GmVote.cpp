// The vote dialog.
#include "Vy/Ui/GameWindows/GmVote.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <string>

namespace
{

// Runs a dialog that votes against a named player for one of six reasons. Creation copies the name
// and builds the child frames; a click on a reason goes into a stored preference, from which the
// checked button, the description and the reason finally sent are all derived. The dialog itself
// therefore holds only the name. Vote sends and closes, Cancel just closes, and measuring and
// placing share one layout routine. The picture list is shared by the class and lives from class
// init to class shutdown.
struct IReason
{
    uint32_t child, label, description;
};
// The row index is the reason code that is stored and sent, while child is the button's code and
// its place from the top: reason 0 is child 3, the fourth button. Reordering rows changes what a
// saved preference means. The child values must stay a permutation of 0 to 5, because OnCreate
// looks up each child without checking the result.
constexpr IReason s_reasons[GM_VOTE_REASONS] = {
    {3, 77608, 77609}, {1, 77610, 77611}, {0, 77613, 77614}, {5, 77615, 77616}, {2, 77617, 77618}, {4, 83740, 83741},
};
constexpr uint32_t VOTE_TEXT_TITLE = 77607, VOTE_TEXT_CANCEL = 24, VOTE_TEXT_VOTE = 77606;
constexpr uint32_t VOTE_REASON_STYLES = 0x80300, VOTE_TEXT_STYLES = 0x300;
constexpr uint32_t VOTE_CANCEL_STYLES = 0x42300, VOTE_VOTE_STYLES = 0x40300;
constexpr uint32_t VOTE_NOTIFY_CLICKED = 7;
constexpr uint32_t BUTTON_MSG_CHECK = 85;
// The width is a minimum for the column right of the picture, not for the whole dialog; the other
// value is the least height of the description.
constexpr float VOTE_MIN_WIDTH = 450, VOTE_MIN_DESCRIPTION = 80;
// The picture at the dialog's left: image 1 of the vote art's 64 x 64 images, 56 wide on screen.
constexpr uint32_t VOTE_IMAGE = 1, VOTE_ART_IMAGES = 3;
constexpr float VOTE_IMAGE_SIDE = 56;
// A refused leech reason explains itself in a tip above its button.
constexpr uint32_t VOTE_TEXT_LEECH_TIP = 77612, VOTE_TIP_ANCHOR = 10, VOTE_TIP_ALIGN = 5;
// The command buttons take the game button's class once more, with parameter 2.
constexpr uintptr_t VOTE_COMMAND_CLASS_PARAM = 2;

// Null means the vote goes to CharCliVote.
void (*s_send)(const char16_t* name, uint32_t reason) = nullptr;
HFrameImageList s_voteArt;

// Inverse of the table's child column: child 3 gives reason 0, child 4 gives reason 5. A code that
// belongs to no reason button gives GM_VOTE_REASONS, which is not a valid table index.
uint32_t IReasonOfChild(uint32_t child)
{
    for (uint32_t r = 0; r < GM_VOTE_REASONS; ++r)
        if (s_reasons[r].child == child)
            return r;
    return GM_VOTE_REASONS;
}

class CVote : public CtlInstance<CVote>
{
public:
    static void OnClassInit()
    {
        s_voteArt = UiImageListCreate(GM_VOTE_ART, 0, UI_ART_OP, UI_ART_FLAGS, {64, 64}, {256, 64}, VOTE_ART_IMAGES);
    }
    static void OnClassShutdown()
    {
        HandleClose(s_voteArt);
        // Clearing the handle keeps a closed list from being used or closed again.
        s_voteArt = HFrameImageList();
    }

    void OnCreate(uintptr_t createParam)
    {
        const GmVoteCreate* create = (const GmVoteCreate*)createParam;
        if (!create || !create->name || !create->name[0])
        {
            // A frame cannot go while it is being made: it goes at the next tick.
            LogMsg(LOG_ERROR, "Vote: a dialog without the player's name closes");
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            return;
        }
        m_name = create->name;
        const CtlImageListRec picture = {s_voteArt, VOTE_IMAGE};
        FrameCreate(m_frameId, 0, GM_VOTE_CHILD_IMAGE, CtlImageListProc, (uintptr_t)&picture, nullptr);
        const unsigned title = FrameCreate(m_frameId, VOTE_TEXT_STYLES, GM_VOTE_CHILD_TITLE, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetCodedText(title, TextEncodeStringArgs(VOTE_TEXT_TITLE, TEXT_PARAM_LITERAL_FIRST, m_name.c_str(), 0));
        for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
            UiCtlBtnCreate(m_frameId, VOTE_REASON_STYLES, child, s_reasons[IReasonOfChild(child)].label, nullptr);
        // This must come before Refresh, since Shown reads the button's enabled state to decide
        // whether the leech reason may be shown.
        if (!create->allowLeech)
        {
            const unsigned leech = FrameGetChild(m_frameId, s_reasons[GM_VOTE_LEECH].child);
            FrameEnable(leech, false);
            UiTipSetText(leech, 0, TextEncodeString(VOTE_TEXT_LEECH_TIP));
            FrameSetTipPosition(leech, VOTE_TIP_ANCHOR, VOTE_TIP_ALIGN, nullptr);
        }
        FrameCreate(m_frameId, VOTE_TEXT_STYLES, GM_VOTE_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        // Needs the six reason buttons and the description in place; the command buttons play no
        // part in it.
        Refresh();
        for (const unsigned button : {UiCtlBtnCreate(m_frameId, VOTE_CANCEL_STYLES, GM_VOTE_CHILD_CANCEL, VOTE_TEXT_CANCEL, nullptr),
                                      UiCtlBtnCreate(m_frameId, VOTE_VOTE_STYLES, GM_VOTE_CHILD_VOTE, VOTE_TEXT_VOTE, nullptr)})
            FrameAddClass(button, UiCtlBtnFrameProc, VOTE_COMMAND_CLASS_PARAM);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = Arrange(0, 0, false); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // The tick is registered only when creation was given no name, so its arrival means the
        // dialog has to go.
        if (hdr.msgId == FRAME_MSG_UPDATE_TICK)
            FrameDestroy(m_frameId);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            Arrange(l.clientWidth, l.clientHeight, true);
        }
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.notifyId != VOTE_NOTIFY_CLICKED)
                return false;
            if (n.childCode < GM_VOTE_REASONS)
            {
                // The choice is stored on the click, not on the vote, so it outlasts Cancel and is
                // what the next dialog starts with.
                PrefSetValue(GM_VOTE_PREF_REASON, IReasonOfChild(n.childCode));
                Refresh();
            }
            else if (n.childCode == GM_VOTE_CHILD_CANCEL)
                FrameDestroy(m_frameId);
            else if (n.childCode == GM_VOTE_CHILD_VOTE)
            {
                // The reason shown is the one sent (a refused leech vote shows another one).
                (s_send ? s_send : CharCliVote)(m_name.c_str(), Shown());
                FrameDestroy(m_frameId);
            }
        }
        return false;
    }

private:
    // The reason shown: the preference, limited to the six reasons, or the fallback when it has
    // none or its button is disabled.
    uint32_t Shown() const
    {
        uint32_t reason = PrefGetValue(GM_VOTE_PREF_REASON);
        if (reason >= GM_VOTE_REASONS)
            reason = GM_VOTE_FALLBACK;
        // The preference itself is left alone, so a stored leech reason shows again in a later
        // dialog that allows it.
        if (!FrameIsEnabled(FrameGetChild(m_frameId, s_reasons[reason].child)))
            reason = GM_VOTE_FALLBACK;
        return reason;
    }

    // Makes the buttons act as one group: the shown reason's button is checked and the other five
    // are unchecked, so with reason 0 only child 3 gets 1.
    void Refresh()
    {
        const uint32_t reason = Shown();
        for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
            FrameSendMsg(FrameGetChild(m_frameId, child), BUTTON_MSG_CHECK, child == s_reasons[reason].child ? 1 : 0, 0);
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, GM_VOTE_CHILD_DESCRIPTION),
                              TextEncodeString(s_reasons[reason].description));
    }

    // The picture at the top left; right of it, 2 x pad in, the column from the top: the title,
    // the six reasons in code order and the description, each pad below the one before; along the
    // bottom Vote at the right and Cancel pad left of it. pad is half the text style's line.
    // Measuring (place false) gives the dialog's size.
    Vec2 Arrange(float width, float height, bool place)
    {
        // Children are looked up and may be missing, as after a creation without a name; a missing
        // one gets no rectangle.
        const float pad = FrameGetTextHeight(m_frameId) * 0.5f;
        float column = VOTE_MIN_WIDTH;
        for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
            if (const unsigned b = FrameGetChild(m_frameId, child))
                column = std::max(column, FrameMeasureUnbounded(b).x + 4 * pad);
        const unsigned cancel = FrameGetChild(m_frameId, GM_VOTE_CHILD_CANCEL), vote = FrameGetChild(m_frameId, GM_VOTE_CHILD_VOTE);
        const Vec2 cs = cancel ? FrameMeasureUnbounded(cancel) : Vec2{0, 0};
        const Vec2 vs = vote ? FrameMeasureUnbounded(vote) : Vec2{0, 0};
        column = std::max(column, cs.x + vs.x + pad);
        // With a text height of 16, pad is 8; if nothing exceeds the 450 minimum, the measured
        // width is 450 + 8 + 56 = 514. The column then starts at 72 and is 442 wide, pad less than
        // the minimum. The clamp to 0 matters when the layout width is smaller than x.
        const float w = place ? width : column + pad + VOTE_IMAGE_SIDE;
        const float x = VOTE_IMAGE_SIDE + 2 * pad, columnWidth = std::max(w - x, 0.0f);
        // Height depends on width because text wraps, so measuring and placing must both use
        // columnWidth. A missing child counts 0, even where a least height is given.
        const auto tall = [&](unsigned child, float least)
        { return child ? std::max(FrameMeasure(child, {columnWidth, 0}).y, least) : 0.0f; };
        const unsigned title = FrameGetChild(m_frameId, GM_VOTE_CHILD_TITLE);
        const unsigned description = FrameGetChild(m_frameId, GM_VOTE_CHILD_DESCRIPTION);
        if (!place)
        {
            float h = tall(title, 0) + pad;
            for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
                h += pad + tall(FrameGetChild(m_frameId, child), 0);
            // The sum leaves 3 x pad between the description and the Vote button, 24 with a pad of
            // 8. A change to the gaps here has to be matched in the placing below.
            return {w, h + pad + tall(description, VOTE_MIN_DESCRIPTION) + 2 * pad + vs.y};
        }
        if (const unsigned image = FrameGetChild(m_frameId, GM_VOTE_CHILD_IMAGE))
            FrameSetRect(image, {0, height - VOTE_IMAGE_SIDE}, {VOTE_IMAGE_SIDE, VOTE_IMAGE_SIDE});
        // Vertical positions grow upwards from the bottom edge: y starts at the top and each row
        // subtracts its height before it is placed, so the command buttons sit at 0.
        float y = height;
        const auto row = [&](unsigned child, float least)
        {
            if (!child)
                return;
            const float h = tall(child, least);
            y -= h;
            FrameSetRect(child, {x, y}, {columnWidth, h});
            y -= pad;
        };
        row(title, 0);
        for (uint32_t child = 0; child < GM_VOTE_REASONS; ++child)
            row(FrameGetChild(m_frameId, child), 0);
        row(description, VOTE_MIN_DESCRIPTION);
        if (vote)
            FrameSetRect(vote, {width - vs.x, 0}, vs);
        // With width 514, pad 8, Vote 80 wide and Cancel 90 wide, Vote starts at 434 and Cancel at
        // 336.
        if (cancel)
            FrameSetRect(cancel, {width - vs.x - pad - cs.x, 0}, cs);
        return {w, height};
    }

    // An own copy, since the vote is sent long after the creation record was read.
    std::u16string m_name;
};

} // namespace

// A reason outside the table gives GM_VOTE_REASONS, the same "none" value that IReasonOfChild
// uses.
uint32_t GmVoteReasonChild(uint32_t reason)
{
    return reason < GM_VOTE_REASONS ? s_reasons[reason].child : GM_VOTE_REASONS;
}

// Gives 0 for a reason outside the table.
uint32_t GmVoteDescriptionText(uint32_t reason)
{
    return reason < GM_VOTE_REASONS ? s_reasons[reason].description : 0;
}

uintptr_t GmVoteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CVote::FrameProc(hdr, wparam, lparam);
}

// The replacement holds for all vote dialogs, open ones included, as it is read at the moment of
// voting; null restores the real call.
void GmVoteSetSendForTests(void (*send)(const char16_t* name, uint32_t reason))
{
    s_send = send;
}
