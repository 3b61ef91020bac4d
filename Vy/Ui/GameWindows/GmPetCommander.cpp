// The pet command panel and its mode buttons.
#include "Vy/Ui/GameWindows/GmCommander.h"
#include "Vy/Ui/GameWindows/GmCommanderKit.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Controls/UiTip.h"

#include <algorithm>

namespace
{

// Shows one pet in a panel with a doll, status and effect bars and a row of mode buttons, and
// sends the player's mode and target orders for it. The window holds the state (pet, stored mode,
// locked target); a button knows just its own mode number and asks the window for the rest
// whenever it paints or acts. A click runs from the button to the world interface, and the pet
// messages that come back update the window, which then has the buttons repaint. Button 0 is the
// special one: it locks the pet onto the player's target or releases it.
constexpr uint32_t PET_BUTTON_STYLES = 0x100, PET_DOLL_STYLES = 0x2000, PET_EFFECTS_STYLES = 0x4100;
constexpr uint32_t PET_STATUS_STYLES = 0xA0100, PET_UPKEEPS_STYLES = 0x6100;
constexpr uint32_t PET_DOLL_MSG_CAMERA = 102, PET_DOLL_MSG_SET_AGENT = 98, PET_DOLL_MSG_SHOW = 104;
constexpr uint32_t PET_PART_MSG_SET_AGENT = 84, PET_EFFECT_MSG_ICON_SIZE = 85;
constexpr uint32_t PET_MSG_TARGET = 0x10000020;
constexpr float PET_ICON = 26;
constexpr uint32_t PET_TEXT_TITLE = 63271, PET_TEXT_NO_NAME = 704;
constexpr uint32_t PET_TEXT_MODE_FIRST = 58774; // modes 0-2
constexpr uint32_t PET_TEXT_ATTACK = 56285, PET_TEXT_RELEASE = 56286, PET_TEXT_NO_TARGET = 56287;
constexpr uint32_t PET_ART_MODES = 283999, PET_ART_HIGHLIGHT = 152636;

// Shared by the mode buttons: acquired once for the class and released with it, not per button.
GmCmdImageLists s_petLists;

// The result is passed on as a coded text parameter, so a missing name or one that fails the coded
// text check is replaced by text 704.
const uint16_t* IPetAgentName(uint32_t agent)
{
    const uint16_t* name = GmCommanderWorldGet().characterName(agent);
    return name && TextValidateCoded(name) ? name : TextEncodeString(PET_TEXT_NO_NAME);
}

// The button's questions to its window, answered through the out word.
uint32_t IAsk(unsigned button, uint32_t question, uintptr_t wparam)
{
    // Starts at 0, so a question the window does not answer reads as no pet, no target or mode 0.
    // The window writes through the address of this local, which is good only during the call.
    uint32_t answer = 0;
    FrameNotifyParent(button, question, wparam, (uintptr_t)&answer);
    return answer;
}

class CPetModeButton : public CtlInstance<CPetModeButton>
{
public:
    static void OnClassInit() { s_petLists.Acquire(PET_ART_MODES, PET_ART_HIGHLIGHT, {128, 64}, 6); }
    static void OnClassShutdown() { s_petLists.Release(); }

    void OnCreate(uintptr_t createParam)
    {
        // The mode picks both the images and the tip text, so a value outside the modes must not
        // get past here.
        ASSERT_TEXT(createParam < CHAR_AI_MODES, "m_aiMode < CHAR_AI_MODES");
        m_aiMode = (uint32_t)createParam;
        // Only button 0 depends on the player's current target, so the others do not listen for
        // its changes.
        if (m_aiMode == 0)
            FrameRegisterMsg(m_frameId, PET_MSG_TARGET);
        // While the window is creating its buttons it has not yet stored its pet, so button 0 gets
        // pet 0 here and clears its tip. The first paint fills it in.
        UpdateTip();
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {GM_CMD_BUTTON, GM_CMD_BUTTON}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_PAINT:
            {
                // Asked with 1, the window answers 0 while a target is locked, so button 0 is lit
                // instead of the stored mode's button.
                const uint32_t shown = IAsk(m_frameId, GM_PET_ASK_SHOWN_MODE, 1);
                // Each mode has a pair of images, plain and then lit: mode 1 uses 2, or 3 when it
                // is the shown mode. Modes 0 to 2 thus use images 0 to 5.
                GmCmdPaintButton(m_frameId, *(const FrameMsgContent*)wparam, s_petLists,
                                 2 * m_aiMode + (shown == m_aiMode ? 1 : 0), m_hot, false);
                // Painting also renews the tip, so the window need only clear a button's content
                // to bring both up to date.
                UpdateTip();
                break;
            }
            case FRAME_MSG_MOUSE_DOWN:
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT && FrameIsEnabled(m_frameId))
                    Select();
                break;
            case GM_PET_MODE_MSG_SELECT: Select(); break;
            case FRAME_MSG_MOUSE_HOVER:
                m_hot = wparam != 0;
                FrameClearContent(m_frameId);
                break;
            case PET_MSG_TARGET:
            {
                const uint32_t pet = IAsk(m_frameId, GM_PET_ASK_PET, 0);
                CharPet entry = {};
                const bool known = pet && GmCommanderWorldGet().petFind(pet, &entry);
                // Button 0 has something to do in two cases: the pet has a target to release, or
                // the player's target can be attacked. A pet that is not in the table disables it.
                FrameEnable(m_frameId, known && (entry.target || GmCommanderWorldGet().attackable(
                                                                      GmCommanderWorldGet().target())));
                UpdateTip();
                FrameClearContent(m_frameId);
                break;
            }
            default: break;
        }
        return false;
    }

private:
    void Select()
    {
        // Modes other than 0 send target 0 with their own number, so choosing one also drops a
        // locked target.
        const GmCommanderWorld& w = GmCommanderWorldGet();
        const uint32_t pet = IAsk(m_frameId, GM_PET_ASK_PET, 0);
        CharPet entry = {};
        if (!pet || !w.petFind(pet, &entry))
        {
            // A panel whose pet left the pet table closes at its next tick; until then it commands
            // nothing.
            if (pet)
                LogMsg(LOG_ERROR, "Pet commander: pet %u is not in the pet table; nothing sent", pet);
            return;
        }
        uint32_t mode = m_aiMode, target = 0;
        if (m_aiMode == 0)
        {
            const uint32_t current = w.target();
            // With no target, or the one already locked, button 0 means release. Example: stored
            // mode 2 and player target 57. The first click sends target 57 with mode 0; the second
            // finds 57 already locked and sends target 0 with mode 2.
            if (!current || current == IAsk(m_frameId, GM_PET_ASK_TARGET, 0))
                mode = IAsk(m_frameId, GM_PET_ASK_SHOWN_MODE, 0); // a release returns to the stored mode
            else
                target = current;
        }
        // The window must learn the target before the orders go out. It ignores mode messages
        // while it holds a target, so the mode 0 sent with an attack does not overwrite the stored
        // mode that a later release needs.
        IAsk(m_frameId, GM_PET_ASK_SET_TARGET, target);
        w.lockTarget(pet, target);
        w.setAiMode(pet, mode);
    }

    void UpdateTip()
    {
        if (m_aiMode != 0)
        {
            UiTipSetText(m_frameId, 0, TextEncodeString(PET_TEXT_MODE_FIRST + m_aiMode));
            return;
        }
        const uint32_t pet = IAsk(m_frameId, GM_PET_ASK_PET, 0);
        // Without a pet the tip goes away; a pet that is merely absent from the table keeps its
        // last tip.
        if (!pet)
        {
            FrameClearTip(m_frameId);
            return;
        }
        CharPet entry = {};
        if (!GmCommanderWorldGet().petFind(pet, &entry))
            return;
        const uint16_t* name = IPetAgentName(pet);
        const uint32_t text = GmPetTargetTipText(pet);
        // The release text names the pet's own target, the attack text the player's. The text for
        // no target takes the pet's name alone.
        const uint32_t other = text == PET_TEXT_RELEASE ? entry.target : GmCommanderWorldGet().target();
        UiTipSetText(m_frameId, 0,
                     text == PET_TEXT_NO_TARGET
                         ? TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, name, 0)
                         : TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1,
                                                IPetAgentName(other), 0));
    }

    uint32_t m_aiMode = 0;
    bool m_hot = false;
};

class CPetCommanderWindow : public CtlInstance<CPetCommanderWindow>
{
public:
    // The create parameter is the pet's agent number.
    void OnCreate(uintptr_t createParam)
    {
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            FrameCreate(m_frameId, PET_BUTTON_STYLES, GM_PET_CHILD_MODE_FIRST + mode, GmPetModeButtonProc, mode, nullptr);
        const GmCommanderParts& parts = GmCommanderGetParts();
        const unsigned doll = Part(parts.doll, PET_DOLL_STYLES, GM_PET_CHILD_DOLL);
        const uint32_t camera[3] = {0, 0, 14};
        FrameSendMsg(doll, PET_DOLL_MSG_CAMERA, (uintptr_t)camera, 0);
        Part(parts.effectBar, PET_EFFECTS_STYLES, GM_PET_CHILD_EFFECTS);
        Part(parts.statusFrame, PET_STATUS_STYLES, GM_PET_CHILD_STATUS);
        Part(parts.effectBar, PET_UPKEEPS_STYLES, GM_PET_CHILD_UPKEEPS);
        m_pet = (uint32_t)createParam;
        // The parts are told their pet here, after the buttons and parts exist; nothing later in
        // the window changes m_pet.
        for (const uint32_t code : {(uint32_t)GM_PET_CHILD_EFFECTS, (uint32_t)GM_PET_CHILD_STATUS, (uint32_t)GM_PET_CHILD_UPKEEPS})
            FrameSendMsg(FrameGetChild(m_frameId, code), PET_PART_MSG_SET_AGENT, m_pet, 0);
        const uint32_t show[2] = {3, 1};
        FrameSendMsg(doll, PET_DOLL_MSG_SET_AGENT, m_pet, 0);
        FrameSendMsg(doll, PET_DOLL_MSG_SHOW, (uintptr_t)show, 0);
        UpdateTitle();
        FrameClearContent(m_frameId);
        CharPet entry = {};
        if (!m_pet || !GmCommanderWorldGet().petFind(m_pet, &entry))
        {
            // The pet went between the request and the window (the server's pet table).
            LogMsg(LOG_ERROR, "Pet commander: pet %u is not in the pet table; the window closes", m_pet);
            // This is the one place that asks for ticks, so the first tick can simply destroy the
            // window. Returning here also skips the pet messages and the opened broadcast.
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            return;
        }
        m_mode = entry.aiMode;
        for (const uint32_t msg : {(uint32_t)CHAR_MSG_PET_RENAMED, (uint32_t)CHAR_MSG_PET_REMOVED, (uint32_t)CHAR_MSG_PET_AI_MODE, (uint32_t)CHAR_MSG_PET_TARGET,
                                   (uint32_t)GM_PET_MSG_QUERY_OPEN})
            FrameRegisterMsg(m_frameId, msg);
        FrameBroadcastMsg(GM_PET_MSG_OPENED, m_pet, 0);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_UPDATE_TICK: FrameDestroy(m_frameId); break;
            case FRAME_MSG_CLOSE: FrameBroadcastMsg(GM_PET_MSG_CLOSED, m_pet, 0); break;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); break;
            case GM_PET_MSG_GET_PET:
                // The pet is given both ways, through the out word when there is one and as the
                // message result.
                if (lparam)
                    *(uint32_t*)lparam = m_pet;
                *result = m_pet;
                return true;
            case CHAR_MSG_PET_REMOVED:
                if (m_pet && wparam == m_pet)
                {
                    FrameDestroy(m_frameId);
                    return true;
                }
                break;
            case CHAR_MSG_PET_AI_MODE:
            case CHAR_MSG_PET_TARGET:
            {
                // Both messages carry two words, the pet and then its new mode or target. Records
                // of other pets are ignored.
                const uint32_t* record = (const uint32_t*)wparam;
                if (!record || !m_pet || record[0] != m_pet)
                    break;
                // A mode is stored only while no target is locked, so m_mode keeps the mode to
                // return to. With mode 2 stored and target 57 locked, an incoming mode 0 changes
                // nothing.
                if (hdr.msgId == CHAR_MSG_PET_TARGET)
                    m_target = record[1];
                else if (!m_target)
                    m_mode = record[1];
                RedrawButtons();
                break;
            }
            case CHAR_MSG_PET_RENAMED:
                if (m_pet && wparam == m_pet)
                    UpdateTitle();
                break;
            case GM_PET_MSG_QUERY_OPEN:
                // A window showing another pet leaves the word alone, so it cannot wipe out the
                // answer of the one that matches.
                if (m_pet && wparam == m_pet && lparam)
                    *(uint32_t*)lparam = 1;
                break;
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); break;
            default: break;
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {GM_CMD_PET_PANEL_WIDTH, GM_CMD_PET_PANEL_HEIGHT}; }

private:
    unsigned Part(::FrameProc proc, uint32_t styles, uint32_t code)
    {
        // A part without a procedure still becomes a plain frame, so its child code exists for the
        // layout and the messages.
        return FrameCreate(m_frameId, styles, code, proc ? proc : FrameDefProc, 0, nullptr);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // Setting the target also needs an out word, although nothing is written to it; IAsk
        // passes one with each question.
        if (n.childCode > GM_PET_CHILD_MODE_FIRST + 2 || !n.lparam)
            return;
        uint32_t& out = *(uint32_t*)n.lparam;
        switch (n.notifyId)
        {
            case GM_PET_ASK_PET: out = m_pet; break;
            // With mode 2 stored and a target locked, wparam 1 gets 0 (what to light) and wparam 0
            // gets 2 (what a release restores).
            case GM_PET_ASK_SHOWN_MODE: out = n.wparam && m_target ? 0 : m_mode; break;
            case GM_PET_ASK_TARGET: out = m_target; break;
            case GM_PET_ASK_SET_TARGET: m_target = (uint32_t)n.wparam; break;
            default: break;
        }
    }

    void RedrawButtons()
    {
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            if (const unsigned button = FrameGetChild(m_frameId, GM_PET_CHILD_MODE_FIRST + mode))
                FrameClearContent(button);
    }

    void UpdateTitle()
    {
        // Stays 0 in the title when no receiver of the broadcast fills it in.
        uint32_t number = 0;
        FrameBroadcastMsg(GM_PET_MSG_NUMBER, m_pet, (uintptr_t)&number);
        CharPet entry = {};
        // The name goes into the title as a literal, so it must be present, not empty and pass the
        // plain literal check. Otherwise text 704 stands in as a coded parameter.
        const bool known = m_pet && GmCommanderWorldGet().petFind(m_pet, &entry) && entry.name && entry.name[0] &&
                           TextIsPlainLiteral(entry.name);
        FrameSetTitle(m_frameId, known ? TextEncodeStringArgs(PET_TEXT_TITLE, TEXT_PARAM_NUMBER_FIRST, number,
                                                              TEXT_PARAM_LITERAL_FIRST, entry.name, 0)
                                       : TextEncodeStringArgs(PET_TEXT_TITLE, TEXT_PARAM_NUMBER_FIRST, number,
                                                              TEXT_PARAM_CODED_FIRST, TextEncodeString(PET_TEXT_NO_NAME), 0));
    }

    // Frame coordinates grow upward: the doll at the left, the mode buttons along the top right of
    // it, the status frame below them, the effect bars hanging below the window.
    void Arrange(const FrameMsgLayout& l)
    {
        const float w = l.clientWidth, h = l.clientHeight;
        float left = 3;
        if (const unsigned doll = FrameGetChild(m_frameId, GM_PET_CHILD_DOLL))
            FrameSetRect(doll, {left, 0}, {h, h});
        left += h;
        const float afterDoll = left;
        float top = h - 2;
        // With h = 64 the doll spans 3 to 67, the buttons are 40 wide at 67, 107 and 147, from 22
        // up to 62, and 20 units remain below them for the status frame. Below a height of 24 the
        // buttons shrink to nothing.
        const float side = std::max(0.0f, h - 24);
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        {
            if (const unsigned button = FrameGetChild(m_frameId, GM_PET_CHILD_MODE_FIRST + mode))
                FrameSetRect(button, {left, top - side}, {side, side});
            left += side;
        }
        top -= side + 2;
        if (const unsigned status = FrameGetChild(m_frameId, GM_PET_CHILD_STATUS))
        {
            const float width = std::max(w - afterDoll, 0.0f);
            const float height = std::max(FrameMeasure(status, {width, std::max(top, 0.0f)}).y, 0.0f);
            FrameSetRect(status, {afterDoll, top - height}, {width, height});
        }
        // Negative heights lie below the window. An upkeep bar 26 high spans -35 to -9, and the
        // effect bar then starts at -38, three units lower.
        float barTop = -9;
        for (const uint32_t code : {(uint32_t)GM_PET_CHILD_UPKEEPS, (uint32_t)GM_PET_CHILD_EFFECTS})
            if (const unsigned bar = FrameGetChild(m_frameId, code))
            {
                // Sent before measuring, so that a height that depends on the icon size comes out
                // right.
                FrameSendMsg(bar, PET_EFFECT_MSG_ICON_SIZE, (uintptr_t)&PET_ICON, 0);
                const float height = std::max(FrameMeasure(bar, {w, 0}).y, 0.0f);
                FrameSetRect(bar, {0, barTop - height}, {w, height});
                barTop -= height + 3;
            }
    }

    uint32_t m_pet = 0;
    // CHAR_AI_MODES matches no button, so none is lit for a stored mode until the pet's entry has
    // been read.
    uint32_t m_mode = CHAR_AI_MODES;
    uint32_t m_target = 0;
};

} // namespace

// Gives 0 for a pet not in the table. The pet's own target is tested first, so while it has one
// the tip offers release, whatever the player has targeted.
uint32_t GmPetTargetTipText(uint32_t pet)
{
    CharPet entry = {};
    if (!pet || !GmCommanderWorldGet().petFind(pet, &entry))
        return 0;
    if (entry.target)
        return PET_TEXT_RELEASE;
    return GmCommanderWorldGet().attackable(GmCommanderWorldGet().target()) ? PET_TEXT_ATTACK : PET_TEXT_NO_TARGET;
}

uintptr_t GmPetCommanderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPetCommanderWindow::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmPetModeButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPetModeButton::FrameProc(hdr, wparam, lparam);
}
