/*
 * Runs character creation from the first step to the answer of the play request. A table of panels
 * is built on demand for the state held in the creation context; button notifications move that
 * state, and the context's messages come back here to redraw the step or enable the create button.
 * Creating takes two exchanges: the create request locks the controls until a failure unlocks
 * them, and a success starts the play request, whose answer decides what the parent is told. The
 * record kept for the parent is filled along the way, and server and preference calls needed for
 * this go through one replaceable table.
 */
#include "Vy/Ui/Create/CrFrame.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrLocal.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiIcon.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr unsigned PREF_STRING_SLOT_ORDER = 1;
constexpr unsigned PREF_STRING_SECURITY_NAME = 2;
// Bits of m_flags. The cancelled bit stays set once the cancel button was used; the pending bit is
// set from the play request until EndPlayWait.
constexpr uint32_t FRAME_CANCELLED = 1;
constexpr uint32_t FRAME_PLAY_PENDING = 2;
constexpr uint32_t STEP_HIDDEN_ON_DECK = 1;
constexpr uint32_t TEXT_BACK = 27;
constexpr uint32_t TEXT_NEXT = 28;
constexpr uint32_t TEXT_CREATE = 447;
constexpr uint32_t TEXT_TITLE = 348;
constexpr uint32_t TITLE_MSG_SET_TEXT = 90;

// One child of the frame. The row's index is its child code, so the row carries no code of its
// own.
struct StepRow
{
    const char16_t* name;
    FrameProc proc;
    uint32_t states; // bit n: shown in state n
    // STEP_HIDDEN_ON_DECK or 0; tested together with the state bit in ShowState.
    uint32_t flags;
    // 0 leaves the depth the frame was created with.
    int32_t depth;
    // The panel gets the dialog class when built, and the focus each time ShowState runs in one of
    // its states.
    bool focus;
    // Also picks the way CreateStep builds the child: a value other than 0 means a button with
    // this text, 0 a panel or the title.
    uint32_t label; // buttons: the label text
};

// Bits 0 to 5, one for each of the six states.
constexpr uint32_t ALL_STATES = 0x3F;

// Indexed by child code, so the rows must stand in the order of the CR_CHILD_ values. The masks
// make the buttons trade places: 0x1F shows StateNext in states 0 to 4 and StateCreate takes over
// in 5, while 0x3E shows StatePrev in states 1 to 5 and StateCancel stands in for it in 0.
const StepRow s_crChildren[CR_CHILDREN] = {
    {u"Appearance", CrAppearanceProc, 1u << 3, 0, 0, false, 0},
    {u"BodyScale", CrBodyScaleProc, 1u << 4, 0, 0, false, 0},
    {u"CameraHelp", CrCameraHelpProc, 1u << 5, STEP_HIDDEN_ON_DECK, 0, false, 0},
    {u"Chapter", CrChapterProc, 1u << 0, 0, 0, false, 0},
    {u"Doll", CrDollProc, (1u << 3) | (1u << 4) | (1u << 5), 0, 0, false, 0},
    {u"ItemColor", CrItemColorProc, 1u << 4, 0, 0, false, 0},
    {u"Modes", CrModesProc, 1u << 5, 0, 0, false, 0},
    {u"Name", CrNameProc, 1u << 5, 0, 0, true, 0},
    {u"Profession", CrProfessionProc, 1u << 1, 0, 0, false, 0},
    {u"Sex", CrSexProc, 1u << 2, 0, 0, true, 0},
    {u"State", CrStateBarProc, ALL_STATES, 0, 0, false, 0},
    {u"StateCancel", UiCtlBtnFrameProc, 1u << 0, 0, 2, false, TEXT_BACK},
    {u"StateCreate", UiCtlBtnFrameProc, 1u << 5, 0, 2, false, TEXT_CREATE},
    {u"StateNext", UiCtlBtnFrameProc, 0x1F, 0, 2, false, TEXT_NEXT},
    {u"StatePrev", UiCtlBtnFrameProc, 0x3E, 0, 2, false, TEXT_BACK},
    {u"StateTitle", UiCtlTextFrameProc, ALL_STATES, 0, 1, false, 0},
};

// Title text by state; this array and s_stateForm are both indexed with the state number and need
// an entry for each state in the same order.
const uint32_t s_stateTitle[CREATE_STATES] = {362, 364, 366, 360, 361, 365};
const char16_t* const s_stateForm[CREATE_STATES] = {
    u"CharCreate-StateChapterSelection", u"CharCreate-StateProfession", u"CharCreate-StateSex",
    u"CharCreate-StateAppearance",       u"CharCreate-StateBody",       u"CharCreate-StateName",
};

// Fixes the event code, so that the cancel call fits the table's pointer without parameters.
void INetCancelPlay()
{
    NetGameClientCancel(NET_EVENT_CHARACTER_PLAY);
}

// Filled by position: the entries must follow the member order of CrFrameNet.
const CrFrameNet s_ownNet = {NetGameClientGetCharacter, NetGameClientCharacterPlay, INetCancelPlay, CrSendCreateRequest,
                              PrefGetString,             PrefSetString};
// Not null at any time, as CrFrameSetNet puts s_ownNet back for a null argument; the calls through
// it need no check.
const CrFrameNet* s_net = &s_ownNet;

// Reads one 32-bit word of a message's payload. A message without payload reads as 0, so the
// handlers below need no null check of their own for a plain value.
uint32_t IWord(uintptr_t wparam, unsigned index)
{
    return wparam ? ((const uint32_t*)wparam)[index] : 0;
}

// While this is false, STEP_HIDDEN_ON_DECK hides nothing and the camera help shows in state 5.
bool IDeck()
{
    return false; // no handheld platform client in this build
}

// Owns the context whose bare pointer the panels receive as their create parameter, so the context
// has to live as long as they use it.
class CCharCreate : public UiCtlInstance
{
public:
    // The context goes here and not in OnFrameDestroy, which still expects it. It is null when
    // OnFrameCreate has not run.
    ~CCharCreate() override
    {
        if (m_context)
            CrContextDestroy(m_context);
    }

    // The context comes first because CreateStep hands it to the panels, and the PvP or PvE choice
    // is made before any panel can read it. Without a parameter a default CrCreateParam is used.
    // The messages are registered last, so the first step is shown by a direct ShowState call.
    void OnFrameCreate(uintptr_t createParam) override
    {
        const CrCreateParam param = createParam ? *(const CrCreateParam*)createParam : CrCreateParam{};
        m_context = CrContextCreate(param.pregameFrame);
        if (param.pvp)
            CrContextSetPvp(m_context);
        else
            CrContextSetPve(m_context);
        // The doll is built ahead of its first state: its mask covers states 3 to 5, and in an
        // earlier state the ShowState that follows merely hides it.
        CreateStep(CR_CHILD_DOLL);
        ShowState();
        // Each message that OnControlMsg handles has its id in this list, and a new case there
        // needs one too. FRAME_MSG_NET_EVENT is left out on purpose: it is registered only while a
        // play answer is awaited.
        for (uint32_t msg : {(uint32_t)CR_MSG_STATE, (uint32_t)CR_MSG_READY, (uint32_t)FRAME_MSG_RENDER_TICK,
                             (uint32_t)UI_MSG_AGENT_PROFESSION, (uint32_t)UI_MSG_CHAR_CREATE_FAILED,
                             (uint32_t)UI_MSG_CHAR_CREATED, (uint32_t)UI_MSG_ITEM_ADDED, (uint32_t)UI_MSG_ITEM_REMOVED,
                             (uint32_t)UI_MSG_ITEM_SLOT_UNCHANGED, (uint32_t)UI_MSG_ITEM_REFRESH,
                             (uint32_t)UI_MSG_CHAR_CREATE_QUERY_CANCELLED, (uint32_t)UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING})
            FrameRegisterMsg(m_frameId, msg);
        FrameGamepadRegister(m_frameId);
    }

    void OnFrameDestroy() override
    {
        ASSERT_TEXT(m_context, "m_context");
        CompositeReleaseAll();
        UiIconCacheFree(); // the preview's items' icons go with it

    }

    void OnFrameRenderTick(const FrameMsgRenderTick&) override { CrContextTick(m_context); }

    // Returns true for a message handled here. The two queries answer through the word wparam
    // points to, while *result stays 0.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case CR_MSG_STATE:
                ShowState();
                return true;
            case CR_MSG_READY:
                // The button is first built in state 5, so it may not exist yet; CreateStep then
                // reads the readiness for itself.
                if (const unsigned create = FrameGetChild(m_frameId, CR_CHILD_STATE_CREATE))
                    FrameEnable(create, CrContextIsReady(m_context) && m_controlsEnabled);
                return true;
            case UI_MSG_CHAR_CREATED:
                if (wparam)
                    Created(*(const MissionCharCreated*)wparam);
                return true;
            case UI_MSG_CHAR_CREATE_FAILED:
                Failed(IWord(wparam, 0));
                return true;
            case UI_MSG_ITEM_ADDED:
                CrContextOnItemAdded(m_context, IWord(wparam, 0));
                return true;
            case UI_MSG_ITEM_REMOVED:
                CrContextOnItemRemoved(m_context, IWord(wparam, 0));
                return true;
            case UI_MSG_ITEM_REFRESH:
            case UI_MSG_ITEM_SLOT_UNCHANGED:
                // A refresh is passed on as a removal followed by an addition. In the other order
                // the item would end up removed.
                CrContextOnItemRemoved(m_context, IWord(wparam, 0));
                CrContextOnItemAdded(m_context, IWord(wparam, 0));
                return true;
            case UI_MSG_AGENT_PROFESSION:
                // Payload word 0 is the agent and word 1 its primary profession; changes of other
                // agents are ignored.
                if (wparam && IWord(wparam, 0) == CharCliAgentGetControlled())
                    CrContextSetProfession(m_context, IWord(wparam, 1));
                return true;
            case UI_MSG_CHAR_CREATE_QUERY_CANCELLED:
                // The word is written only when the answer is yes, so the asker must set it to 0
                // beforehand. The play-pending query works the same way.
                if (wparam && (m_flags & FRAME_CANCELLED))
                    *(uint32_t*)wparam = 1;
                return true;
            case UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING:
                if (wparam && (m_flags & FRAME_PLAY_PENDING))
                    *(uint32_t*)wparam = 1;
                return true;
            default:
                return false;
        }
    }

    void OnFrameNet(const FrameMsgNetEvent& event) override
    {
        // Without the pending bit an event is dropped, so a result that arrives after the wait was
        // cancelled changes nothing.
        if (event.code != NET_EVENT_CHARACTER_PLAY || !(m_flags & FRAME_PLAY_PENDING))
            return;
        // Ends the wait before the result is looked at, so that the wait box is gone and the
        // pending query answers no whichever branch follows.
        EndPlayWait();
        if (!event.data || event.bytes < 4)
        {
            // No status word: not an answer to count as a success.
            LogMsg(LOG_ERROR, "Creation: a play result of %u bytes without its status; creation is left",
                   (unsigned)event.bytes);
            FrameNotifyParent(m_frameId, CR_NOTIFY_LEAVE, 0, 0);
            return;
        }
        uint32_t status;
        memcpy(&status, event.data, 4);
        // Status 0 hands the parent the address of m_result, which is valid only while this object
        // lives. Status 1 leaves without a message; any other status is shown in a dialog, and
        // closing that dialog leaves creation.
        if (status == 0)
            FrameNotifyParent(m_frameId, CR_NOTIFY_CREATED, (uintptr_t)&m_result, 0);
        else if (status == 1)
            FrameNotifyParent(m_frameId, CR_NOTIFY_LEAVE, 0, 0);
        else
        {
            UiErrorRecord record = {};
            record.code = status;
            UiErrorCreateDialog(m_frameId, CR_CHILD_PLAY_ERROR, NET_EVENT_CHARACTER_PLAY, record);
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            // A choice made in one of these three panels advances the step just as the next button
            // does.
            case CR_CHILD_CHAPTER:
            case CR_CHILD_PROFESSION:
            case CR_CHILD_SEX:
            case CR_CHILD_STATE_NEXT:
                if (n.notifyId == FRAME_NOTIFY_EX)
                    NextState();
                break;
            case CR_CHILD_STATE_CANCEL:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    CrPlaySound(CR_CLICK_SOUND);
                    m_flags |= FRAME_CANCELLED;
                    FrameNotifyParent(m_frameId, CR_NOTIFY_CANCELLED, 0, 0);
                }
                break;
            case CR_CHILD_STATE_CREATE:
                // Readiness is asked again here, so a notification alone cannot send an incomplete
                // character.
                if (n.notifyId == FRAME_NOTIFY_EX && CrContextIsReady(m_context))
                {
                    ReadName();
                    RequestCreate();
                }
                break;
            case CR_CHILD_STATE_PREV:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    CrPlaySound(CR_CLICK_SOUND);
                    const uint32_t state = CrContextGetState(m_context);
                    // From state 0 there is no step back; the range also ignores a state past the
                    // last step.
                    if (state >= 1 && state <= 5)
                        CrContextSetState(m_context, state - 1);
                }
                break;
            case CR_CHILD_NAME_ERROR:
                // The second button asks again with the name Failed has just read into m_result;
                // the first gives the controls back so that the player can change it.
                if (n.notifyId == FRAME_NOTIFY_EX + 1)
                    RequestCreate();
                else if (n.notifyId == FRAME_NOTIFY_EX)
                    EnableControls(true);
                break;
            case CR_CHILD_PLAY_ERROR:
                // Both buttons leave, since the character exists by now and there is no step to
                // return to.
                if (n.notifyId == FRAME_NOTIFY_EX || n.notifyId == FRAME_NOTIFY_EX + 1)
                    FrameNotifyParent(m_frameId, CR_NOTIFY_LEAVE, 0, 0);
                break;
            case CR_CHILD_WAIT:
                // The wait's cancel stops the play request; the character exists, so creation
                // is left as after a refusal.
                if (n.notifyId == FRAME_NOTIFY_EX + 1 && (m_flags & FRAME_PLAY_PENDING))
                {
                    s_net->cancelPlay();
                    EndPlayWait();
                    FrameNotifyParent(m_frameId, CR_NOTIFY_LEAVE, 0, 0);
                }
                break;
            default:
                break;
        }
    }

private:
    // Builds the child of one table row and returns it. The create parameter depends on the kind:
    // label text for a button, none for the title, the context for a panel.
    unsigned CreateStep(uint32_t code)
    {
        const StepRow& row = s_crChildren[code];
        unsigned child = 0;
        if (row.label)
        {
            const CtlBtnCreateParam param = {TextEncodeString(row.label)};
            child = FrameCreate(m_frameId, UI_BTN_STYLE_FRAMED, code, row.proc, (uintptr_t)&param, row.name);
            // The readiness may have been reported before this button existed, so its first
            // enabled state is taken from the context.
            if (code == CR_CHILD_STATE_CREATE)
                FrameEnable(child, CrContextIsReady(m_context) && m_controlsEnabled);
        }
        else if (code == CR_CHILD_STATE_TITLE)
        {
            // This text is a first filling: the ShowState pass that creates the title replaces it
            // with the state's own.
            child = FrameCreate(m_frameId, 0, code, row.proc, 0, row.name);
            CtlTextSetCodedText(child, TextEncodeString(TEXT_TITLE));
        }
        else
            child = FrameCreate(m_frameId, 0, code, row.proc, (uintptr_t)m_context, row.name);
        // A panel that takes the focus is a dialog: its controls are enabled with it and the focus
        // passes to its first control.
        if (row.focus && !FrameHasClass(child, CtlDefDlgProc))
            FrameAddClass(child, CtlDefDlgProc, 0);
        if (row.depth)
            FrameSetDepth(child, row.depth);
        return child;
    }

    // Brings the children in line with the state. A panel is built the first time a state wants it
    // and afterwards only shown or hidden, which keeps the player's entries when going back. In
    // state 4, BodyScale's mask 1 << 4 shifted down by 4 gives 1 and shows it; Sex's 1 << 2 gives
    // 0 and hides it.
    void ShowState()
    {
        const uint32_t state = CrContextGetState(m_context);
        // Guards the two arrays indexed by state below.
        if (state >= CREATE_STATES)
            return;
        for (uint32_t code = 0; code < CR_CHILDREN; ++code)
        {
            const StepRow& row = s_crChildren[code];
            const bool wanted = ((row.states >> state) & 1) && !((row.flags & STEP_HIDDEN_ON_DECK) && IDeck());
            unsigned child = FrameGetChild(m_frameId, code);
            if (!wanted)
            {
                if (child)
                    FrameShow(child, false);
                continue;
            }
            if (child)
                FrameShow(child, true);
            else
                child = CreateStep(code);
            // Only Sex (state 2) and Name (state 5) ask for the focus, so no state has two panels
            // competing for it.
            if (row.focus)
                FrameSetFocus(child);
            if (code == CR_CHILD_STATE_TITLE)
                CtlTextSetCodedText(child, TextEncodeString(s_stateTitle[state]));
        }
        // Applied after the loop, when the children the state needs exist.
        FrameApplyForm(m_frameId, s_stateForm[state]);
    }

    // Remembers the setting as well as applying it: a CR_MSG_READY that arrives while a request is
    // out must not enable the create button, and a child built later needs the value too.
    void EnableControls(bool enable)
    {
        m_controlsEnabled = enable;
        // Stops at code 15, so the wait and error dialogs (17 to 19) stay usable while the
        // controls are locked.
        for (uint32_t code = 0; code < CR_CHILDREN; ++code)
            if (const unsigned child = FrameGetChild(m_frameId, code))
                FrameEnable(child, code == CR_CHILD_STATE_CREATE ? enable && CrContextIsReady(m_context) : enable);
    }

    void NextState()
    {
        CrPlaySound(CR_CLICK_SOUND);
        const uint32_t state = CrContextGetState(m_context);
        // The last step is 5, so from there only the click is heard. The panels change when
        // CR_MSG_STATE arrives, not here.
        if (state <= 4)
            CrContextSetState(m_context, state + 1);
    }

    // Fills m_result.name from the name panel. Clearing it first leaves an empty name when there
    // is no panel, and the unit after the 20 is always the terminator.
    void ReadName()
    {
        memset(m_result.name, 0, sizeof(m_result.name));
        if (const unsigned name = FrameGetChild(m_frameId, CR_CHILD_NAME))
            FrameSendMsg(name, CR_NAME_MSG_GET, CR_NAME_CHARS, (uintptr_t)m_result.name);
        m_result.name[CR_NAME_CHARS] = 0;
    }

    // Expects m_result.name to be filled already: by ReadName for the create button, by Failed for
    // a repeat from the error dialog.
    void RequestCreate()
    {
        CrPlaySound(CR_CLICK_SOUND);
        const uint32_t appearance = CrContextGetAppearance(m_context);
        const uint32_t mode = CrContextGetMode(m_context);
        // Locked before sending, so that a second click cannot send a second request while the
        // answer is awaited.
        EnableControls(false);
        UpdateSlotOrder();
        s_net->sendCreate(m_result.name, appearance, mode);
    }

    void UpdateSlotOrder()
    {
        std::vector<std::u16string> names;
        NetCharacter record;
        for (unsigned index = 0; s_net->getCharacter(index, &record); ++index)
        {
            // Only records with status 0 take part in the sorting.
            if (record.status)
                continue;
            // The length is counted up to 20 units, as a name of full length need not have a
            // terminator.
            unsigned n = 0;
            while (n < CR_NAME_CHARS && record.name[n])
                ++n;
            names.emplace_back(record.name, n);
        }
        uint32_t slot = 0;
        if (const unsigned owner = CrContextGetOwnerFrame(m_context))
            FrameSendMsg(owner, UI_PREGAME_MSG_GET_CREATION_SLOT, 0, (uintptr_t)&slot);
        // The stored value is slot + 1, so 254 still fits a byte as 255, while 255 would need 256.
        if (slot >= 255)
        {
            // One byte a slot: without a creation slot the saved order stays as it is.
            LogMsg(LOG_ERROR, "Creation: no creation slot (%u); the slot order is kept", slot);
            return;
        }
        const char16_t* old = s_net->getString(PREF_STRING_SLOT_ORDER);
        // The new string is complete before setString runs, so the old pointer is not needed any
        // more when the preference changes. A preference that is not set counts as empty.
        s_net->setString(PREF_STRING_SLOT_ORDER,
                      CrSlotOrderInsert(old ? old : u"", names, m_result.name, slot).c_str());
    }

    void Created(const MissionCharCreated& msg)
    {
        // Checked before anything is stored or sent, so a refused record leaves only the failure
        // path to run. A size without data is refused too.
        if (msg.summaryBytes > CR_SUMMARY_MAX || (msg.summaryBytes && !msg.summary))
        {
            // The server's record cannot be kept whole: the creation counts as failed.
            LogMsg(LOG_ERROR, "Creation: the created record's summary has %u bytes, more than %u; not kept",
                   msg.summaryBytes, CR_SUMMARY_MAX);
            Failed(0);
            return;
        }
        // The server's name field holds 20 units, terminated only when shorter.
        char16_t name[CR_NAME_CHARS + 1] = {};
        // The name kept, stored and played is the one the server returned, not the one typed. A
        // null name gives an empty one.
        for (unsigned i = 0; msg.name && i < CR_NAME_CHARS && msg.name[i]; ++i)
            name[i] = msg.name[i];
        s_net->setString(PREF_STRING_SECURITY_NAME, name);
        EnableControls(false);
        if (const unsigned entry = FrameGetChild(m_frameId, CR_CHILD_NAME))
            FrameSendMsg(entry, CR_NAME_MSG_RELEASE_FOCUS, 0, 0);
        CrContextSetCreated(m_context);
        FrameCreate(m_frameId, 0xa0, CR_CHILD_WAIT, DlgNetCancel, 0, nullptr);
        const uint32_t playing[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_CHAR_PLAY_REQUESTED, (uintptr_t)playing, 0);
        memcpy(m_result.value, msg.guid, sizeof(m_result.value));
        memcpy(m_result.name, name, sizeof(m_result.name));
        m_result.value5 = msg.value;
        m_result.summaryBytes = msg.summaryBytes;
        // Clearing first makes the bytes after a short summary read as 0; the check at the top
        // bounds the copy.
        memset(m_result.summary, 0, sizeof(m_result.summary));
        if (msg.summaryBytes)
            memcpy(m_result.summary, msg.summary, msg.summaryBytes);
        // Registration and pending bit come before the play call: OnFrameNet drops a result
        // without the bit, so an answer given during the call would otherwise be lost.
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        m_flags |= FRAME_PLAY_PENDING;
        s_net->play(m_result.name);
    }

    // Ends a create attempt. The name is read again because the dialog shows it and a repeat from
    // the dialog sends it.
    void Failed(uint32_t code)
    {
        EnableControls(true);
        ReadName();
        UiErrorCreateNamedDialog(m_frameId, CR_CHILD_NAME_ERROR, code, m_result.name);
    }

    // Undoes what Created set up for the wait. Both callers run it before they notify the parent.
    void EndPlayWait()
    {
        m_flags &= ~FRAME_PLAY_PENDING;
        FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        if (const unsigned wait = FrameGetChild(m_frameId, CR_CHILD_WAIT))
            FrameDestroy(wait);
    }

    CrContext* m_context = nullptr;
    uint32_t m_flags = 0;
    // False from a create request until a failure, or until the name dialog is dismissed; a
    // success leaves it false.
    bool m_controlsEnabled = true;
    // Holds the name alone during the create request; Created fills in the rest from the server's
    // message.
    CrCreatedRecord m_result = {};
};

} // namespace

void CrPlaySound(uint32_t file)
{
    char16_t name[UI_ART_NAME_CHARS];
    // The sound's handle is closed at once, as nothing here needs to stop or change it later.
    HandleCloseSafe(UiPlaySound(UiArtName(file, name), false));
}

void CrSendCreateRequest(const char16_t* name, uint32_t appearance, uint32_t mode)
{
    // The appearance goes out low byte first, followed by four zero bytes: 0x12345678 becomes 78
    // 56 34 12 00 00 00 00.
    const uint8_t pair[8] = {(uint8_t)appearance,         (uint8_t)(appearance >> 8), (uint8_t)(appearance >> 16),
                             (uint8_t)(appearance >> 24), 0, 0, 0, 0};
    MissionCliSendCreateCharacter(name, pair, mode);
}

void CrFrameSetNet(const CrFrameNet* net)
{
    // Only the pointer is kept, so the caller's table must live as long as it is in use.
    s_net = net ? net : &s_ownNet;
}

// Works by position: unit i of the old string belongs to the i-th name in sorted order. With names
// Cara and Abe, new name Bea and slot 2, the sorted list is Abe, Cara and the position is 1, so
// the result is the first old unit, then 3, then the second old unit.
std::u16string CrSlotOrderInsert(const std::u16string& old, const std::vector<std::u16string>& names,
                                 const char16_t* newName, uint32_t slot)
{
    std::vector<std::u16string> sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::u16string& a, const std::u16string& b) { return StrCmp(a.c_str(), b.c_str()) < 0; });
    size_t at = 0;
    // Going on while the comparison is 0 puts the new name after its equals.
    while (at < sorted.size() && StrCmp(sorted[at].c_str(), newName) <= 0)
        ++at;
    // The old string may be shorter than the list of names, and substr throws past the end. With
    // position 4 and two old units the new one is appended at 2.
    at = std::min(at, old.size());
    std::u16string order = old.substr(0, at);
    // The + 1 keeps slot 0 from becoming a zero unit, which would end the string early when it is
    // passed on through c_str().
    order.push_back((char16_t)(slot + 1));
    order += old.substr(at);
    return order;
}

uintptr_t CharCreateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCharCreate>(hdr, wparam, lparam);
}
