// The experience bar and the team match intro.
#include "Vy/Ui/Hud/HudLevelProgress.h"

#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Vy/Const/ConstColor.h"
#include "Vy/Mission/MissionCli.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

namespace
{

// Runs two separate frames that share little beyond the HudWorld they read. The experience bar
// redraws from HudWorld when a stat message arrives, and shows or removes its hint button as a
// preference flag changes. The match intro starts in GmMatchShow, which gathers team tokens;
// CMatch drops unusable ones, has GmMatchArrange order and place the rest, and creates a card for
// each. A card then fades in and out on its own timers and destroys itself, and the last one to go
// takes the intro with it. The sums for both frames are in free functions at the end, which touch
// no frame.
constexpr float GM_LEVEL_THICKNESS = 0.08f;
constexpr float GM_LEVEL_MIN_THICKNESS = 4;

// The hint button follows the preference flag GM_LEVEL_PREF_HINT. Handlers here only set or clear
// the flag, and the resulting PREF_MSG_FLAG_CHANGED calls ShowHint, so a change made elsewhere has
// the same effect.
class CLevelProgress : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // Clicks on the bar reach the frame.
        const unsigned bar = FrameCreate(m_frameId, 0x10080, GM_LEVEL_CHILD_BAR, CtlProgress, 0, nullptr);
        FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
        // A flag set before the bar existed sends it no change message, so its state is read once
        // here.
        if (HudWorldGet().prefFlag(GM_LEVEL_PREF_HINT))
            ShowHint(true);
        Update(true);
        for (uint32_t msg : {(uint32_t)CHAR_MSG_STAT_CHANGED, (uint32_t)CHAR_MSG_ATTRIB_POINTS, PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }

    void Update(bool withText)
    {
        const HudWorld& w = HudWorldGet();
        const uint32_t x = w.charStat(0);
        uint64_t start = 0, end = 0;
        w.experienceRange(x, &start, &end);
        uint32_t value = 0, range = 0;
        GmLevelProgressValues(x, start, end, &value, &range);
        const unsigned bar = FrameGetChild(m_frameId, GM_LEVEL_CHILD_BAR);
        // The range goes before the value, so a value beyond the previous range arrives when the
        // new range is already in place.
        FrameSendMsg(bar, 88, range, 0);
        FrameSendMsg(bar, 86, value, 0);
        // The text depends on stat 9 alone, so a change of stat 0 skips encoding it again.
        if (withText)
            FrameSendMsg(bar, 90, (uintptr_t)TextEncodeStringArgs(GM_LEVEL_BAR_TEXT, 1, w.charStat(9), 0), 0);
    }

    // Repeating a state creates or destroys nothing. The layout request is needed because a new
    // button gets its place only in OnFrameLayout.
    void ShowHint(bool on)
    {
        unsigned hint = FrameGetChild(m_frameId, GM_LEVEL_CHILD_HINT);
        if (on && !hint)
        {
            const CtlBtnCreateParam param = {TextEncodeString(GM_LEVEL_HINT_TEXT)};
            FrameCreate(m_frameId, 0x40120, GM_LEVEL_CHILD_HINT, CtlBtnProc, (uintptr_t)&param, nullptr);
        }
        else if (!on && hint)
            FrameDestroy(hint);
        FrameRequestLayout(m_frameId);
    }

    // Each path returns false and leaves the reply pointer untouched.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const HudWorld& w = HudWorldGet();
        switch (hdr.msgId)
        {
            case CHAR_MSG_STAT_CHANGED:
                // wparam is the number of the stat that changed. Stat 0 moves the bar only; stat 9
                // also changes its text and raises the hint.
                if (wparam == 0)
                    Update(false);
                else if (wparam == 9)
                {
                    Update(true);
                    w.prefSetFlag(GM_LEVEL_PREF_HINT, true);
                }
                return false;
            case CHAR_MSG_ATTRIB_POINTS:
                // The payload may be null, and only a zero in its second word takes the hint down.
                if (wparam && ((const uint32_t*)wparam)[1] == 0)
                    w.prefSetFlag(GM_LEVEL_PREF_HINT, false);
                return false;
            case PREF_MSG_FLAG_CHANGED:
                if (wparam == GM_LEVEL_PREF_HINT)
                    ShowHint(lparam != 0);
                return false;
        }
        return false;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        const HudWorld& w = HudWorldGet();
        if (n.childCode == GM_LEVEL_CHILD_HINT && n.notifyId == 7)
        {
            // The parent is told before the flag is cleared, because clearing it leads to
            // ShowHint(false), which destroys the button that sent this notification.
            FrameNotifyParent(m_frameId, GM_LEVEL_NOTIFY_HINT, 0, 0);
            w.prefSetFlag(GM_LEVEL_PREF_HINT, false);
        }
    }

    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        if (m.button != 0)
            return;
        const HudWorld& w = HudWorldGet();
        const uint32_t agent = w.playerAgent();
        if (!agent)
            return;
        // A click on the bar targets the player's own agent, and with the call key down it also
        // sends a report about that agent.
        w.selectTarget(agent);
        if (w.callKeyDown())
            w.sendReport(2, agent);
    }

    // Records which way the bar runs and which half of the parent its centre is in, as the hint's
    // place depends on both. A 400 by 20 bar at (600, 10) in a 1000 by 800 parent has its centre
    // at (800, 20): horizontal, lower, right. Moves that change none of the three need no new
    // layout.
    void OnFramePlace(const FrameMsgMoved& m) override
    {
        const bool vertical = m.width < m.height;
        const bool lower = m.y + m.height / 2 < m.parentHeight / 2;
        const bool right = m.parentWidth / 2 < m.x + m.width / 2;
        if (vertical != m_vertical || lower != m_lower || right != m_right)
        {
            m_vertical = vertical;
            m_lower = lower;
            m_right = right;
            FrameRequestLayout(m_frameId);
        }
    }

    // Keeps the longer side and derives the other from it: 600 by 100 gives 600 by 48. Equal sides
    // count as horizontal, as they do in OnFramePlace.
    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        if (m->availableWidth >= m->availableHeight)
            m->result = {m->availableWidth, GmLevelProgressThickness(m->availableWidth, m->availableHeight)};
        else
            m->result = {GmLevelProgressThickness(m->availableHeight, m->availableWidth), m->availableHeight};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, GM_LEVEL_CHILD_BAR), {0, 0}, {l.clientWidth, l.clientHeight});
        const unsigned hint = FrameGetChild(m_frameId, GM_LEVEL_CHILD_HINT);
        if (!hint)
            return;
        Vec2 s = FrameMeasureUnbounded(hint);
        float x = 0;
        if (!m_vertical)
        {
            // The hint is at least as wide as the bar. When wider, it extends toward the middle of
            // the parent: on the right half, a 260 wide hint over a 200 wide bar starts at -60, so
            // the right edges meet.
            s.x = std::max(s.x, l.clientWidth);
            x = m_right ? l.clientWidth - s.x : 0;
        }
        else
            x = (l.clientWidth - s.x) / 2;
        // The hint lies outside the bar, one unit away, on the side facing the middle of the
        // parent: above a lower bar, below an upper one.
        const float y = m_lower ? l.clientHeight + 1 : -1 - s.y;
        FrameSetRect(hint, {x, y}, s);
    }

    bool m_vertical = false, m_lower = false, m_right = false;
};

// ---- The team match intro ----

constexpr uint32_t MATCH_CAPE_STYLES = 0xF100;
// As bits this is 0xFFFFFF7F, each bit set but 0x80.
constexpr uint32_t MATCH_CAPE_PARTS = (uint32_t)-129; // everything but the cape hidden
constexpr uint32_t MATCH_NAME_STYLES = 0x100, MATCH_TERRITORY_STYLES = 0x80100, MATCH_RANK_STYLES = 0x100;
constexpr int32_t MATCH_NAME_TEXT_STYLE = 8, MATCH_TERRITORY_TEXT_STYLE = 7, MATCH_RANK_TEXT_STYLE = 0;
constexpr float MATCH_TEXT_LEFT = 100, MATCH_LINE_GAP = 4;
constexpr float MATCH_FADE_IN = 1, MATCH_SHOWN = 10, MATCH_FADE_OUT = 0.5f;
constexpr uint32_t MATCH_TYPES[] = {3, 12, 16};
constexpr uint32_t MATCH_TYPE_RANK_WORDING = 16;
constexpr unsigned MATCH_MAX_TEAMS = 64;

// Null means GmDollProc. It is read as each card is created, so a change through
// GmMatchSetDollProc does not reach cards already made.
FrameProc s_matchDollProc = nullptr;

// A card's create parameter.
struct IMatchCard
{
    uint32_t token;
    float delay;
};

// A card is created invisible and waits out its delay. With a delay of 2 it starts to appear at 2
// s, is full at 3 s, starts to fade at 12 s and is destroyed at 12.5 s.
class CMatchTeam : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const IMatchCard& card = *(const IMatchCard*)createParam;
        const HudWorld& w = HudWorldGet();
        HudTeam team = {};
        // The intro made its cards of known teams; one gone since is shown without its words.
        const bool known = w.team(card.token, &team);
        if (!known)
            LogMsg(LOG_ERROR, "Match intro: team %08x has no party", card.token);
        // Name and territory lines are created even for an unknown team, just without text. The
        // rank line is left out then, and OnFrameLayout copes with its absence.
        Text(GM_MATCH_CARD_CHILD_NAME, MATCH_NAME_STYLES, MATCH_NAME_TEXT_STYLE, known ? team.name : nullptr);
        Text(GM_MATCH_CARD_CHILD_TERRITORY, MATCH_TERRITORY_STYLES, MATCH_TERRITORY_TEXT_STYLE,
             known ? TextEncodeString(team.territoryText) : nullptr);
        if (known)
        {
            // A rank of 0 means unranked and gets its own wording. Either text is then set into
            // the rank line as a coded argument, beside the rating or, for a rating of 0, the
            // default one.
            const uint16_t* rank = team.rank ? TextEncodeStringArgs(GM_MATCH_RANK_NUMBER_TEXT, 1, team.rank, 0)
                                             : TextEncodeString(GM_MATCH_UNRANKED_TEXT);
            const uint32_t line =
                w.missionType() == MATCH_TYPE_RANK_WORDING ? GM_MATCH_RANK_TEXT_TYPE16 : GM_MATCH_RANK_TEXT;
            Text(GM_MATCH_CARD_CHILD_RANK, MATCH_RANK_STYLES, MATCH_RANK_TEXT_STYLE,
                 TextEncodeStringArgs(line, TEXT_PARAM_CODED_FIRST, rank, 1,
                                      team.rating ? team.rating : GM_MATCH_DEFAULT_RATING, 0));
        }
        Cape(known ? &team : nullptr);
        FrameSetOpacity(m_frameId, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        FrameSetTimer(m_frameId, GM_MATCH_TIMER_SHOW, card.delay);
    }

    void Text(uint32_t code, uint32_t styles, int32_t textStyle, const uint16_t* text)
    {
        const unsigned child = FrameCreate(m_frameId, styles, code, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(child, textStyle);
        if (text)
            CtlTextSetCodedText(child, text);
    }

    // A null team gets no tint and a null emblem; a team whose colour is 0 also goes without a
    // tint.
    void Cape(const HudTeam* team)
    {
        const unsigned doll = FrameCreate(m_frameId, MATCH_CAPE_STYLES, GM_MATCH_CARD_CHILD_CAPE,
                                          s_matchDollProc ? s_matchDollProc : GmDollProc, 0, nullptr);
        FrameAddClass(doll, UiCtlTipFrameProc, 1);
        // The cape is a square as high as the card and is placed just this once; OnFrameLayout
        // moves the text lines only.
        FrameSetRect(doll, {0, 0}, {GM_MATCH_CARD_HEIGHT, GM_MATCH_CARD_HEIGHT});
        FrameSetMouseFlags(doll, 0, 0xFFFFFFFF);
        FrameSendMsg(doll, GM_DOLL_CTL_HIDE_PARTS, MATCH_CAPE_PARTS, 0);
        if (team && team->color)
        {
            uint32_t argb = 0;
            ConstColorGetArgb(&argb, team->color);
            const uint32_t tint[2] = {argb, 1};
            FrameSendMsg(doll, GM_DOLL_CTL_TINT, (uintptr_t)tint, 0);
        }
        FrameSendMsg(doll, GM_DOLL_CTL_OVERRIDE, (uintptr_t)(team ? team->emblem : nullptr), 0);
        // A doll's second source is a composite whose look it takes; the card has none (the team's
        // colour is the tint above), so the cape shows the doll's own look with the emblem.
        FrameSendMsg(doll, GM_DOLL_CTL_SECOND_LOOK, 0, 0);
        const uint32_t preset[2] = {1, 1};
        FrameSendMsg(doll, GM_DOLL_CTL_PRESET, (uintptr_t)preset, 0);
        // The doll starts at alpha 0 to match the card, which is still invisible until its timer
        // fires.
        const float alpha = 0;
        FrameSendMsg(doll, GM_DOLL_CTL_ALPHA, (uintptr_t)&alpha, 0);
    }

    // The doll is given its alpha by message, so the card's current opacity is passed on at each
    // tick. Without this the cape would stay at the 0 it was created with while the words faded
    // in.
    void OnFrameTick(const FrameMsgUpdateTick&) override
    {
        const float alpha = FrameGetOpacity(m_frameId);
        if (const unsigned doll = FrameGetChild(m_frameId, GM_MATCH_CARD_CHILD_CAPE))
            FrameSendMsg(doll, GM_DOLL_CTL_ALPHA, (uintptr_t)&alpha, 0);
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        FrameKillTimer(m_frameId, t.timerId);
        if (t.timerId == GM_MATCH_TIMER_SHOW)
        {
            FrameFadeOpacity(m_frameId, 0, 1, MATCH_FADE_IN, FRAME_FADE_FROM_SOURCE);
            // Counted from the start of the fade-in, so the card stands at full opacity for nine
            // of these ten seconds.
            FrameSetTimer(m_frameId, GM_MATCH_TIMER_HIDE, MATCH_SHOWN);
        }
        else if (t.timerId == GM_MATCH_TIMER_HIDE)
            FrameFadeOpacity(m_frameId, 1, 0, MATCH_FADE_OUT, FRAME_FADE_DESTROY);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override { m->result = {GM_MATCH_CARD_WIDTH, GM_MATCH_CARD_HEIGHT}; }

    // The name's top meets the card's top; the territory and the rank line follow below it.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // A card narrower than the text's left edge gives the lines a width of 0 rather than a
        // negative one.
        const float width = std::max(0.0f, l.clientWidth - MATCH_TEXT_LEFT);
        float top = l.clientHeight;
        for (uint32_t code : {GM_MATCH_CARD_CHILD_NAME, GM_MATCH_CARD_CHILD_TERRITORY, GM_MATCH_CARD_CHILD_RANK})
        {
            const unsigned text = FrameGetChild(m_frameId, code);
            if (!text)
                continue;
            float height = FrameMeasure(text, {width, 0}).y;
            // A long name is held to two lines of text, so it cannot push the territory and rank
            // lines further down.
            if (code == GM_MATCH_CARD_CHILD_NAME)
                height = std::min(height, 2 * FrameGetTextHeight(text));
            FrameSetRect(text, {MATCH_TEXT_LEFT, top - height}, {width, height});
            // Heights grow upward, so the next line goes lower by subtraction. In a card 100 high,
            // a name of 30 covers 70 to 100, and a territory line of 16 then covers 50 to 66.
            top -= height + MATCH_LINE_GAP;
        }
    }
};

uintptr_t IMatchTeamProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Class creation is answered here to make UiCtlTipFrameProc the base of the card; other
    // messages go to the CMatchTeam instance.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlTipFrameProc;
        return 0;
    }
    return UiCtlInstance::FrameProc<CMatchTeam>(hdr, wparam, lparam);
}

class CMatch : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const GmMatchCreate* create = (const GmMatchCreate*)createParam;
        std::vector<GmMatchTeam> teams;
        const HudWorld& w = HudWorldGet();
        // A null create record gives no teams and ends in the same way as a list with no usable
        // team.
        for (unsigned i = 0; create && i < create->count; ++i)
        {
            HudTeam team = {};
            // A token is a card's child code: a second one would have no frame of its own.
            if (std::any_of(teams.begin(), teams.end(), [&](const GmMatchTeam& t) { return t.token == create->tokens[i]; }))
            {
                LogMsg(LOG_ERROR, "Match intro: team %08x listed twice", create->tokens[i]);
                continue;
            }
            if (!w.team(create->tokens[i], &team))
            {
                LogMsg(LOG_ERROR, "Match intro: team %08x has no party; left out", create->tokens[i]);
                continue;
            }
            // Unranked becomes -1, which GmMatchArrange compares as an unsigned number and so
            // sorts behind every real rank.
            teams.push_back({create->tokens[i], team.rank ? (int32_t)team.rank : -1});
        }
        const std::vector<GmMatchCard> cards = GmMatchArrange(teams);
        if (cards.empty())
        {
            LogMsg(LOG_ERROR, "Match intro: no team to show");
            // A fade of zero length with the destroy flag ends the frame without calling
            // FrameDestroy from inside its own creation.
            FrameFadeOpacity(m_frameId, 0, 0, 0, FRAME_FADE_DESTROY);
            return;
        }
        for (const GmMatchCard& c : cards)
        {
            // The token doubles as the child code, which is how OnFrameLayout finds the card
            // again.
            const IMatchCard card = {c.token, c.delay};
            FrameCreate(m_frameId, 0, c.token, IMatchTeamProc, (uintptr_t)&card, nullptr);
        }
        m_cards = cards;
    }

    // Each card keeps the place of its turn on the circle (placing the cards left by child order
    // would move the others round as the first ones fade away).
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // The stored offsets run from the middle of the intro to the middle of a card, hence the
        // half card taken off. A card that has already gone is skipped, and its place stays empty.
        for (const GmMatchCard& c : m_cards)
            if (const unsigned card = FrameGetChild(m_frameId, c.token))
                FrameSetRect(card,
                             {l.clientWidth / 2 + c.x - GM_MATCH_CARD_WIDTH / 2,
                              l.clientHeight / 2 + c.y - GM_MATCH_CARD_HEIGHT / 2},
                             {GM_MATCH_CARD_WIDTH, GM_MATCH_CARD_HEIGHT});
    }

    // The last card going ends the intro.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != FRAME_NOTIFY_DESTROYING)
            return;
        const unsigned first = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0);
        // The card being destroyed still counts as a child here, so first and last being the same
        // means that no other card is left. With two cards remaining they differ and the intro
        // goes on.
        if (first && first == FrameGetRelative(m_frameId, FRAME_REL_LAST_CHILD, 0))
            FrameFadeOpacity(m_frameId, 0, 0, 0, FRAME_FADE_DESTROY);
    }

    std::vector<GmMatchCard> m_cards;
};

} // namespace

// Returns 0 unless the map is a game map of a listed mission type with at least two teams. A frame
// id is no promise of cards: CMatch may find none of the teams usable and end itself.
unsigned GmMatchShow(unsigned parent)
{
    const HudWorld& w = HudWorldGet();
    if (w.mapKind() != MISSION_MAP_GAME ||
        std::find(std::begin(MATCH_TYPES), std::end(MATCH_TYPES), w.missionType()) == std::end(MATCH_TYPES))
        return 0;
    uint32_t tokens[MATCH_MAX_TEAMS];
    const unsigned count = w.teamTokens(tokens, MATCH_MAX_TEAMS);
    if (count <= 1)
        return 0;
    const GmMatchCreate create = {tokens, count};
    return FrameCreate(parent, GM_MATCH_STYLES, GM_MATCH_CHILD_CODE, GmMatchProc, (uintptr_t)&create, nullptr);
}

uintptr_t GmMatchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CMatch>(hdr, wparam, lparam);
}

void GmMatchSetDollProc(FrameProc proc)
{
    s_matchDollProc = proc;
}

// Experience 2500 in a level from 2000 to 3000 gives value 500 of range 1000. Experience outside
// the bounds, or bounds that enclose nothing, gives 1 of 1, a full bar, so the range is never 0.
// Both results are capped to 32 bits, with the value held to the capped range.
void GmLevelProgressValues(uint64_t x, uint64_t start, uint64_t end, uint32_t* value, uint32_t* range)
{
    if (start <= x && x <= end && end > start)
    {
        *range = (uint32_t)std::min<uint64_t>(end - start, 0xFFFFFFFF);
        *value = (uint32_t)std::min<uint64_t>(x - start, *range);
        return;
    }
    *range = 1;
    *value = 1;
}

// Eight hundredths of the length, but no more than the room across. The minimum of 4 is applied
// last and wins over both: a length of 40 gives 3.2 and so 4, even where only 2 is available.
float GmLevelProgressThickness(float length, float across)
{
    return std::max(GM_LEVEL_MIN_THICKNESS, std::min(GM_LEVEL_THICKNESS * length, across));
}

std::vector<GmMatchCard> GmMatchArrange(std::vector<GmMatchTeam> teams)
{
    // The unsigned comparison puts a rank of -1 last, and the stable sort keeps teams of equal
    // rank in the order they were listed.
    std::stable_sort(teams.begin(), teams.end(), [](const GmMatchTeam& a, const GmMatchTeam& b) {
        return (uint32_t)a.rank < (uint32_t)b.rank;
    });
    const size_t n = teams.size();
    std::vector<GmMatchCard> cards;
    if (!n)
        return cards;
    // More cards need a wider circle to spread out on.
    const float radius = n <= 2 ? 100.0f : n <= 4 ? 200.0f : 240.0f;
    const float step = 6.2831855f / (float)n;
    for (size_t i = 0; i < n; ++i)
    {
        // Sine for x and cosine for y start at the top and go clockwise. Four teams on radius 200
        // land at (0, 200), (200, 0), (0, -200) and (-200, 0), with delays of 2, 2.2, 2.4 and 2.6
        // s. Two teams stand above each other at 100 and -100, and both appear at 2 s.
        const float a = (float)i * step;
        const float delay = n > 2 ? 2.0f + 0.2f * (float)i : 2.0f;
        cards.push_back({teams[i].token, delay, std::sin(a) * radius, std::cos(a) * radius});
    }
    return cards;
}

uintptr_t GmLevelProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CLevelProgress>(hdr, wparam, lparam);
}
