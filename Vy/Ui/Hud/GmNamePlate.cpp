// The agent name plate and the profession line.
#include "Vy/Ui/Hud/GmNamePlate.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Gadget/GadgetCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace
{

// Shows an agent's or player's name and professions in two child text lines. A set message stores
// the ids, then Fill looks the texts up through the s_plateWorld table and sends them to the
// lines; broadcasts about the stored agent repeat only the lookup they concern. Lines are found by
// child code at each use, so a line that was not created is simply skipped. The hidden flag holds
// back lookups until the name is shown again.
constexpr uint32_t TEXT_NONE = 1;
constexpr uint32_t TEXT_LEVEL_ONLY = 705;
constexpr uint32_t TEXT_PRIMARY = 825;
constexpr uint32_t TEXT_BOTH = 826;
constexpr uint32_t LINE_STYLES = 0x2300;
constexpr uint32_t LINE_EFFECTS = 0x10;
constexpr uint32_t LINE_MSG_COLOR = 92;
constexpr uint32_t LINE_MSG_EFFECTS = 94;
constexpr uint32_t LINE_MSG_CODED = 96;
constexpr uint32_t LINE_PLACE = 0x86;
constexpr float LINE_GAP = 6;
constexpr uint32_t AGENT_KIND_PLAYER = 219;
constexpr uint32_t AGENT_KIND_GADGET = 512;
constexpr uint32_t AGENT_KIND_ITEM = 1024;
constexpr uint8_t LEVEL_NONE = 255;
constexpr uint32_t FLAG_NAME_HIDDEN = 0x1;

const uint16_t* IProfessionName(uint32_t profession)
{
    // A number at or past CHAR_PROFESSIONS gets text 1 and is not passed to the name lookup.
    return TextEncodeString(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : TEXT_NONE);
}

const uint16_t* IItemName(uint32_t agent)
{
    // Item id 0 means the agent shows no item; the null name then empties the line.
    const uint32_t item = ItemCliAgentGetItemId(agent);
    return item ? ItemCliGetName(item, 0, 0) : nullptr;
}

const GmNamePlateWorld GAME_PLATE_WORLD = {
    AvGetType,
    CharCliAgentGetName,
    GadgetCliGetName,
    IItemName,
    CharCliPlayerGetName,
    CharCliPlayerGetAgent,
    GmFormatAgentProfessions,
};

// Read at each lookup, so after a swap existing plates use the new table from their next update.
const GmNamePlateWorld* s_plateWorld = &GAME_PLATE_WORLD;

class CGmNamePlate : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        // Only the level, professions and name broadcasts carry a pointer to words. For other
        // messages wparam may be a plain id or number, so nothing may read through words before
        // the message is known.
        const uint32_t* words = (const uint32_t*)wparam;
        switch (hdr.msgId)
        {
            case GM_NAME_PLATE_MSG_SET_AGENT:
                // Clear must come first because it zeroes both ids, including the one stored next.
                // It also blanks the old texts, which would otherwise stay wherever Fill writes
                // nothing.
                Clear();
                m_agentId = (uint32_t)wparam;
                Fill();
                return true;
            case GM_NAME_PLATE_MSG_SET_COLOR: Lines(LINE_MSG_COLOR, wparam); return true;
            case GM_NAME_PLATE_MSG_SHOW_NAME:
                if (!wparam)
                {
                    m_flags |= FLAG_NAME_HIDDEN;
                    // The line frame stays and only its text is emptied. The flag then stops name
                    // updates from writing it again.
                    Set(GM_NAME_PLATE_CHILD_NAME, nullptr);
                }
                else
                {
                    m_flags &= ~FLAG_NAME_HIDDEN;
                    // Looks both texts up again, since broadcasts that arrived while the name was
                    // hidden were dropped.
                    Fill();
                }
                return true;
            case GM_NAME_PLATE_MSG_SET_EFFECTS: Lines(LINE_MSG_EFFECTS, wparam); return true;
            case GM_NAME_PLATE_MSG_SET_PLAYER:
                Clear();
                m_playerId = (uint32_t)wparam;
                // The agent is looked up once, here. The name then comes from the player id and
                // the professions from the agent; a player without an agent gets a name but an
                // empty profession line, and no broadcast matches it.
                m_agentId = m_playerId ? s_plateWorld->playerAgent(m_playerId) : 0;
                Fill();
                return true;
            // Writes the text without changing the stored ids, so the next name update for the
            // agent replaces it.
            case GM_NAME_PLATE_MSG_SET_NAME: Set(GM_NAME_PLATE_CHILD_NAME, (const uint16_t*)wparam); return true;
            case GM_NAME_PLATE_MSG_SET_PROFESSIONS:
                // A null wparam leaves the line as it is.
                if (const GmProfessionLine* line = (const GmProfessionLine*)wparam)
                    Set(GM_NAME_PLATE_CHILD_PROFESSIONS, GmFormatProfessions(line->primary, line->secondary, line->level));
                return true;
            case GM_NAME_PLATE_MSG_SET_TEXT_STYLE:
                for (uint32_t code : {GM_NAME_PLATE_CHILD_NAME, GM_NAME_PLATE_CHILD_PROFESSIONS})
                    if (const unsigned line = FrameGetChild(m_frameId, code))
                        FrameSetTextStyle(line, (int32_t)wparam);
                return true;
            case UI_MSG_AGENT_LEVEL:
            case UI_MSG_AGENT_PROFESSIONS:
                if (Mine(words) && !(m_flags & FLAG_NAME_HIDDEN))
                    UpdateProfessions();
                return true;
            case CHAR_MSG_AGENT_NAME:
                if (Mine(words))
                    UpdateName();
                return true;
            case UI_MSG_AGENT_ADDED:
                // Here wparam is the agent id itself, not a pointer to words. Clear forgets the id
                // too, so the plate stays blank until it is given an agent, player or text again.
                if (m_agentId && wparam == m_agentId)
                    Clear();
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        MakeLine(GM_NAME_PLATE_CHILD_PROFESSIONS);
        // A plate without the name line also skips the name broadcast below. The other methods
        // need no test for the style, as they find no child with that code.
        if (!NoName())
            MakeLine(GM_NAME_PLATE_CHILD_NAME);
        if (FrameTestStyles(m_frameId, GM_NAME_PLATE_STYLE_FADED))
            FrameSetOpacity(m_frameId, 0.5f);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_ADDED);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_LEVEL);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_PROFESSIONS);
        if (!NoName())
            FrameRegisterMsg(m_frameId, CHAR_MSG_AGENT_NAME);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }

    // Side by side, one unit down: the profession line, 6 units, the name line.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        float x = 0;
        for (uint32_t code : {GM_NAME_PLATE_CHILD_PROFESSIONS, GM_NAME_PLATE_CHILD_NAME})
        {
            const unsigned line = FrameGetChild(m_frameId, code);
            if (!line)
                continue;
            const Vec2 size = FrameMeasure(line, {layout.clientWidth, layout.clientHeight});
            FrameSetRectAnchored(line, {x, layout.clientHeight - size.y - 1}, size, LINE_PLACE);
            x += size.x + LINE_GAP;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        Vec2 total = {0, 0};
        bool first = true;
        for (uint32_t code : {GM_NAME_PLATE_CHILD_PROFESSIONS, GM_NAME_PLATE_CHILD_NAME})
        {
            const unsigned line = FrameGetChild(m_frameId, code);
            if (!line)
                continue;
            const Vec2 size = FrameMeasure(line, {msg->availableWidth, msg->availableHeight});
            // The gap counts only between lines: widths 80 and 50 give 136, while a lone line of
            // 80 gives 80. A line whose text is empty still counts, because its frame exists.
            total.x += size.x + (first ? 0 : LINE_GAP);
            total.y = std::max(total.y, size.y);
            first = false;
        }
        msg->result = total;
    }

private:
    bool NoName() const { return FrameTestStyles(m_frameId, GM_NAME_PLATE_STYLE_NO_NAME) != 0; }
    // Without the test for a zero id, an empty plate would answer a broadcast that carries agent
    // 0.
    bool Mine(const uint32_t* words) const { return words && m_agentId && words[0] == m_agentId; }

    void MakeLine(uint32_t code)
    {
        const unsigned line = FrameCreate(m_frameId, LINE_STYLES, code, CtlTextMlProc, 0, nullptr);
        if (!line)
            return;
        // Sets the starting effects; GM_NAME_PLATE_MSG_SET_EFFECTS later sends the same message to
        // both lines.
        FrameSendMsg(line, LINE_MSG_EFFECTS, LINE_EFFECTS, 0);
        FrameSetMouseFlags(line, 0, 0xFFFFFFFF);
    }

    void Set(uint32_t code, const uint16_t* coded)
    {
        // Null empties the line (the marked-up text's message 96 takes it; its setter would not).
        if (const unsigned line = FrameGetChild(m_frameId, code))
            FrameSendMsg(line, LINE_MSG_CODED, (uintptr_t)coded, 0);
    }

    void Lines(uint32_t msg, uintptr_t wparam)
    {
        for (uint32_t code : {GM_NAME_PLATE_CHILD_NAME, GM_NAME_PLATE_CHILD_PROFESSIONS})
            if (const unsigned line = FrameGetChild(m_frameId, code))
                FrameSendMsg(line, msg, wparam, 0);
    }

    void Clear()
    {
        // m_flags is left alone, so a hidden name stays hidden when the plate moves to another
        // agent.
        m_agentId = m_playerId = 0;
        Set(GM_NAME_PLATE_CHILD_NAME, nullptr);
        Set(GM_NAME_PLATE_CHILD_PROFESSIONS, nullptr);
    }

    void Fill()
    {
        // While the name is hidden neither line is looked up. The ids are already stored, so
        // showing the name later is enough to fill both.
        if (m_flags & FLAG_NAME_HIDDEN)
            return;
        UpdateName();
        UpdateProfessions();
    }

    bool ShowsPlayerName() const
    {
        // The agent's kind is asked last, only when neither a player id nor the style has settled
        // the answer.
        return m_playerId || FrameTestStyles(m_frameId, GM_NAME_PLATE_STYLE_PLAYER_NAMES) ||
               (m_agentId && s_plateWorld->kind(m_agentId) == AGENT_KIND_PLAYER);
    }

    void UpdateName()
    {
        // Tested here as well as in Fill, because the name broadcast calls this method directly.
        if (m_flags & FLAG_NAME_HIDDEN)
            return;
        const uint16_t* name = nullptr;
        const GmNamePlateWorld& w = *s_plateWorld;
        // A player id wins over the agent. For an agent, the player name test comes before the
        // gadget and item tests, so the style sends agents of every kind to characterName.
        if (m_playerId)
            name = w.playerName(m_playerId);
        else if (m_agentId)
        {
            const uint32_t kind = w.kind(m_agentId);
            if (ShowsPlayerName())
                name = w.characterName(m_agentId);
            else if (kind == AGENT_KIND_GADGET)
                name = w.gadgetName(m_agentId);
            else if (kind == AGENT_KIND_ITEM)
                name = w.itemName(m_agentId); // the item the agent shows, not an item of its id
        }
        // Also sent when no branch found a name: the null removes the previous text.
        Set(GM_NAME_PLATE_CHILD_NAME, name);
    }

    void UpdateProfessions()
    {
        if (!m_agentId)
            return;
        // Text 1 stands in where no player name is shown, so the professions of such an agent are
        // never asked for.
        const uint16_t* line = ShowsPlayerName()
                                   ? s_plateWorld->professions(m_agentId, !FrameTestStyles(m_frameId, GM_NAME_PLATE_STYLE_NO_LEVEL))
                                   : TextEncodeString(TEXT_NONE);
        Set(GM_NAME_PLATE_CHILD_PROFESSIONS, line);
    }

    uint32_t m_agentId = 0;
    uint32_t m_playerId = 0;
    uint32_t m_flags = 0;
};

} // namespace

const uint16_t* GmFormatProfessions(uint32_t primary, uint32_t secondary, int32_t level)
{
    // Level 0 counts as known here; only a negative level leaves the number out.
    const bool known = level >= 0;
    // The arguments are pairs of parameter code and value, closed by 0u. The casts matter because
    // a variadic call does not convert to the type the callee reads. Primary 1, secondary 2 and
    // level 20 give text 826 with three pairs; level -1 gives the same text with two.
    if (primary && secondary)
        return known ? TextEncodeStringArgs(TEXT_BOTH, (unsigned)TEXT_PARAM_CODED_FIRST, IProfessionName(primary),
                                            (unsigned)TEXT_PARAM_CODED_FIRST + 1, IProfessionName(secondary),
                                            (unsigned)TEXT_PARAM_NUMBER_FIRST, (unsigned)level, 0u)
                     : TextEncodeStringArgs(TEXT_BOTH, (unsigned)TEXT_PARAM_CODED_FIRST, IProfessionName(primary),
                                            (unsigned)TEXT_PARAM_CODED_FIRST + 1, IProfessionName(secondary), 0u);
    if (primary)
        return known ? TextEncodeStringArgs(TEXT_PRIMARY, (unsigned)TEXT_PARAM_CODED_FIRST, IProfessionName(primary),
                                            (unsigned)TEXT_PARAM_NUMBER_FIRST, (unsigned)level, 0u)
                     : TextEncodeStringArgs(TEXT_PRIMARY, (unsigned)TEXT_PARAM_CODED_FIRST, IProfessionName(primary), 0u);
    // Reached whenever primary is 0, so a secondary without a primary is not shown.
    return known ? TextEncodeStringArgs(TEXT_LEVEL_ONLY, (unsigned)TEXT_PARAM_NUMBER_FIRST, (unsigned)level, 0u)
                 : TextEncodeString(TEXT_NONE);
}

const uint16_t* GmFormatAgentProfessions(uint32_t agent, bool withLevel)
{
    // The professions the agent shows, as the agent view keeps them for every character (the
    // character client knows them only for the player's own agents).
    uint8_t primary = 0, secondary = 0;
    AvGetProfessions(agent, &primary, &secondary);
    // Level 0 is no character's: the view has not been told the agent's level.
    const uint8_t level = withLevel ? AvGetLevel(agent) : LEVEL_NONE;
    // Both 255 and 0 become -1. Without this, 255 would be printed as a level.
    return GmFormatProfessions(primary, secondary, level == LEVEL_NONE || level == 0 ? -1 : (int32_t)level);
}

void GmNamePlateWorldSetForTests(const GmNamePlateWorld* world)
{
    // Keeps the pointer, not a copy, so the table must outlive its use.
    s_plateWorld = world ? world : &GAME_PLATE_WORLD;
}

uintptr_t GmNamePlateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmNamePlate>(hdr, wparam, lparam);
}
