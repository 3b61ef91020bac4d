// The weapon bar: its state, grid and frame over the weapon set slots.
#include "Vy/Ui/Hud/HudWeaponBar.h"

#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"

#include "Base/Rtl/Err.h"

#include <cmath>

namespace
{

// The preference is read on each call and never cached, so a change counts at once. Set 2 reads
// preference 13 + 2 = 15.
bool ISetShown(unsigned set)
{
    return HudWorldGet().prefFlag(GM_WEAPON_BAR_PREF_FIRST + set);
}

// Shows the set's weapons to the party while the chat's call key is held.
void IShowWeapons(unsigned set)
{
    const HudWorld& w = HudWorldGet();
    if (!w.callKeyDown())
        return;
    // The pair starts at zero and counts as empty only when both entries are zero, so a set with a
    // single item is still shown to the party.
    uint32_t pair[2] = {0, 0};
    w.setWeapons(set, pair);
    if (pair[0] || pair[1])
        w.sendShowWeapons(w.playerAgent(), pair[0], pair[1]);
}

// The frame side of the bar. Clicks and messages go to m_state, which decides, and UpdateSlots
// then pushes the outcome to the slots. A slot exists only while its set's preference is on, so
// the loops that update, place or size slots look each child up by code and skip the missing ones.
class CWeaponBar : public UiCtlInstance
{
public:
    ~CWeaponBar() override
    {
        // The flag pairs the release with the acquire in OnFrameCreate; a bar destroyed before
        // that ran has nothing to give back.
        if (m_background)
            GmWeaponSlotReleaseBackground();
    }

    void OnFrameCreate(uintptr_t) override
    {
        m_state.Reset();
        GmWeaponSlotAcquireBackground();
        m_background = true;
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP_SET_ACTIVE);
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP_SET_RESET);
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        for (unsigned set = 0; set < WEAPON_BAR_SETS; ++set)
            if (ISetShown(set))
                CreateSlot(set);
    }

    void CreateSlot(unsigned set)
    {
        char16_t name[] = u"Slot1"; // "Slot%u" with set + 1
        // The digit is patched in place, so set 3 is named "Slot4". This holds only while set + 1
        // is a single digit.
        name[4] = (char16_t)(u'1' + set);
        FrameCreate(m_frameId, 0, GmWeaponBarSlotCode(set), GmWeaponSlotProc, set, name);
    }

    // The slots show the set asked for while the server has not answered, else the current one.
    void UpdateSlots()
    {
        // With current 0 and pending 2 the slots show 2; a refusal clears pending and the next
        // update shows 0 again.
        const uint32_t shown = m_state.pending != WEAPON_BAR_NONE ? (uint32_t)m_state.pending : m_state.current;
        for (unsigned set = 0; set < WEAPON_BAR_SETS; ++set)
            if (const unsigned slot = FrameGetChild(m_frameId, GmWeaponBarSlotCode(set)))
            {
                // The set goes in word 1, the same layout OnControlMsg reads from this message.
                // The array is on the stack and is valid only during the call.
                const uint32_t payload[2] = {0, shown};
                FrameSendMsg(slot, ITEM_MSG_EQUIP_SET_ACTIVE, (uintptr_t)payload, 0);
            }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case GM_WEAPON_BAR_MSG_GET_STATE:
                *result = (uintptr_t)&m_state;
                return true;
            case GM_WEAPON_BAR_MSG_SELECT:
                m_state.SelectSet((unsigned)wparam);
                UpdateSlots();
                return true;
            case GM_WEAPON_BAR_MSG_CYCLE:
                m_state.CycleSet(wparam != 0);
                UpdateSlots();
                return true;
            case ITEM_MSG_EQUIP_SET_ACTIVE:
                // A missing payload becomes 4, which matches no pending set, so OnSetChanged only
                // clears the request.
                m_state.OnSetChanged(wparam ? ((const uint32_t*)wparam)[1] : WEAPON_BAR_SETS);
                UpdateSlots();
                return true;
            case ITEM_MSG_EQUIP_SET_RESET:
                m_state.OnSetFailed();
                UpdateSlots();
                return true;
            case PREF_MSG_FLAG_CHANGED:
                // Other preferences arrive here too. Only 13 to 16 pass, which keeps the
                // subtraction below within 0 to 3.
                if (wparam >= GM_WEAPON_BAR_PREF_FIRST && wparam < GM_WEAPON_BAR_PREF_FIRST + WEAPON_BAR_SETS)
                {
                    const unsigned set = (unsigned)wparam - GM_WEAPON_BAR_PREF_FIRST;
                    const unsigned slot = FrameGetChild(m_frameId, GmWeaponBarSlotCode(set));
                    // Comparing the preference with the existing child means a repeated message
                    // neither creates a second slot nor destroys a missing one.
                    if (ISetShown(set) && !slot)
                        CreateSlot(set);
                    else if (!ISetShown(set) && slot)
                        FrameDestroy(slot);
                    FrameRequestLayout(m_frameId);
                }
                return false;
        }
        return false;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The range check on the child code guarantees SelectSet an index from 0 to 3, as its
        // assert demands.
        if (n.notifyId == GM_WEAPON_SLOT_NOTIFY_CLICK && n.childCode >= GM_WEAPON_BAR_SLOT_FIRST &&
            n.childCode < GM_WEAPON_BAR_SLOT_FIRST + WEAPON_BAR_SETS)
        {
            m_state.SelectSet(n.childCode - GM_WEAPON_BAR_SLOT_FIRST);
            UpdateSlots();
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float W = l.clientWidth, H = l.clientHeight;
        if (FrameTestStyles(m_frameId, GM_WEAPON_BAR_STYLE_ROW))
        {
            for (unsigned set = 0; set < WEAPON_BAR_SETS; ++set)
                if (const unsigned slot = FrameGetChild(m_frameId, GmWeaponBarSlotCode(set)))
                    FrameSetRect(slot, {set * W / 4, 0}, {W / 4, H});
            return;
        }
        const GmWeaponBarGrid g = GmWeaponBarCalcGrid(W, H);
        // Places go by set number, not by the count of slots present, so a hidden set leaves a
        // gap. With 2 columns and a cell of 40, set 3 lies at x = 30 and y = H - 30 - 40.
        for (unsigned set = 0; set < WEAPON_BAR_SETS; ++set)
            if (const unsigned slot = FrameGetChild(m_frameId, GmWeaponBarSlotCode(set)))
                FrameSetRect(slot,
                             {WEAPON_BAR_SLOT_STEP * g.cell * (set % g.columns),
                              H - WEAPON_BAR_SLOT_STEP * g.cell * (set / g.columns) - g.cell},
                             {g.cell, g.cell});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        if (FrameTestStyles(m_frameId, GM_WEAPON_BAR_STYLE_ROW))
        {
            m->result = {m->availableWidth, m->availableHeight};
            return;
        }
        const GmWeaponBarGrid g = GmWeaponBarCalcGrid(m->availableWidth, m->availableHeight);
        const float s = 1 - WEAPON_BAR_SLOT_STEP;
        // Each cell after the first adds only three quarters of its size: four columns of 40
        // measure 160 - 30 = 130.
        m->result = {g.columns * g.cell - s * (g.columns - 1) * g.cell,
                     g.rows * g.cell - s * (g.rows - 1) * g.cell};
    }

    GmWeaponBarState m_state;
    bool m_background = false; // the slots' shared background held
};

} // namespace

void GmWeaponBarState::Reset()
{
    const uint32_t active = HudWorldGet().activeSet();
    // An active set outside the range falls back to 0, so current stays a valid index.
    current = active < WEAPON_BAR_SETS ? active : 0;
    pending = WEAPON_BAR_NONE;
}

bool GmWeaponBarState::SelectSet(unsigned set)
{
    ASSERT_TEXT(set < WEAPON_BAR_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    // One request at a time: while one is pending a further choice is dropped, not queued, and has
    // no side effects.
    if (pending != WEAPON_BAR_NONE || !ISetShown(set))
        return false;
    const HudWorld& w = HudWorldGet();
    bool requested = false;
    if (set != current)
    {
        // Recorded before the send, so the request is already known when its answer is handled.
        pending = (int)set;
        w.sendEquipSet(set);
        requested = true;
    }
    else if (w.controlledBundle())
        w.dropBundle();
    IShowWeapons(set);
    return requested;
}

bool GmWeaponBarState::CycleSet(bool next)
{
    unsigned from = current;
    if (from >= WEAPON_BAR_SETS)
        from = HudWorldGet().activeSet();
    ASSERT_TEXT(from < WEAPON_BAR_SETS, "currSlot < ITEM_PLAYER_EQUIP_SETS");
    unsigned set = from;
    // Going back adds 3 modulo 4, which avoids an unsigned value below zero: from 0 it gives 3.
    // Hidden sets are skipped, and the loop ends at the starting set when no other is shown;
    // SelectSet then treats that as choosing the active set again.
    do
        set = (set + (next ? 1 : WEAPON_BAR_SETS - 1)) % WEAPON_BAR_SETS;
    while (set != from && !ISetShown(set));
    return SelectSet(set);
}

bool GmWeaponBarState::OnSetChanged(unsigned set)
{
    // Worked out before current is overwritten, since afterwards the two would be equal.
    const bool changed = pending >= 0 && set == (unsigned)pending && set != current;
    if (pending >= 0 && set == (unsigned)pending)
        current = set;
    pending = WEAPON_BAR_NONE;
    return changed;
}

void GmWeaponBarState::OnSetFailed()
{
    pending = WEAPON_BAR_NONE;
}

uint32_t GmWeaponBarSlotCode(unsigned set)
{
    return GM_WEAPON_BAR_SLOT_FIRST + set;
}

GmWeaponBarGrid GmWeaponBarCalcGrid(float width, float height)
{
    // Written as a negation so that a NaN height is caught along with zero and negative ones
    // before the division.
    if (!(height > 0))
        return {4, 1, 0};
    static const unsigned COLUMNS[3] = {1, 2, 4};
    const float aspect = width / height;
    unsigned best = 1;
    float bestError = 0;
    for (unsigned i = 0; i < 3; ++i)
    {
        const float c = (float)COLUMNS[i];
        // c columns over 4 / c rows have the aspect c * c / 4, so the targets are 0.25, 1 and 4. A
        // space of 300 x 100 has aspect 3, and its errors 2.75, 2 and 1 pick four columns. On a
        // tie the fewer columns win.
        const float error = std::fabs(aspect - c * c / 4);
        if (i == 0 || error < bestError)
        {
            best = COLUMNS[i];
            bestError = error;
        }
    }
    const unsigned rows = 4 / best;
    const float s = 1 - WEAPON_BAR_SLOT_STEP;
    // n overlapping cells span n - 0.25 (n - 1) cells, which is 3.25 for four. In 300 x 100 the
    // width allows 92.3 and the height 100, so the cell is 92.3.
    const float cell = std::fmin(width / (best - s * (best - 1)), height / (rows - s * (rows - 1)));
    return {best, rows, std::fmax(cell, 0.0f)};
}

uintptr_t GmWeaponBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CWeaponBar>(hdr, wparam, lparam);
}

const GmWeaponBarState* GmWeaponBarGetState(unsigned frame)
{
    // The class is checked first because another frame class could answer the same message number
    // with something that is not a GmWeaponBarState.
    if (!frame || !FrameHasClass(frame, GmWeaponBarProc))
        return nullptr;
    // The pointer leads into the live control, so it must not be kept beyond the frame's life.
    return (const GmWeaponBarState*)FrameSendMsg(frame, GM_WEAPON_BAR_MSG_GET_STATE, 0, 0);
}
