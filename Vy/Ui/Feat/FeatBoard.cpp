// The feat board window and its ranking lists.
#include "Vy/Ui/Feat/Feat.h"
#include "Vy/Ui/Feat/FeatLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <cfloat>

namespace
{

// Shows the rankings of one board as pages and reads them through s_source, a replaceable table of
// functions. A board announcement, a tab change and the timer all end in Refresh, which requests
// only the selected ranking. The reply message names just a board and a type; OnRanking then pulls
// the entries from the source one by one and sends them to the ranking frame of that page, which
// makes a list item of each. Every reply clears and refills the list, so nothing is merged with
// older entries.
enum : uint32_t
{
    BOARD_DESCRIPTION_STYLES = 0x300,
    BOARD_PAGES_STYLES = 0x300,
    BOARD_PAGE_STYLES = 0x20000,
    BOARD_HEADER_STYLES = 0x300,
    BOARD_LIST_STYLES = 0x4300,
    BOARD_HEADER_STYLE = 8,
    PAGE_MSG_CURRENT = 87,
    PAGE_MSG_FRAME = 88,
    PAGE_NOTIFY_SELECTED = 7,
    BOARD_LIST_CLEAR = 84,
    REFRESH_TIMER = 0,
};

// Both tables are indexed by ranking type, as are the pages, so their order must stay the same.
constexpr uint32_t kCaptions[FEAT_RANKINGS] = {31715, 31843, 58890};
constexpr uint32_t kHeaders[FEAT_RANKINGS] = {32232, 32233, 58891};

void IMissionRequest(uint32_t board, uint32_t type)
{
    MissionCliFeatRequest(board, type);
}

const MissionFeat* IMissionEntry(uint32_t board, uint32_t type, uint32_t index)
{
    return MissionCliFeatGetEntry(board, type, index);
}

// The agent may be gone by the time its name is wanted; null tells the board to leave its title as
// it is.
const uint16_t* IAgentName(uint32_t agent)
{
    return AgentIsValid(agent) ? CharCliAgentGetName(agent) : nullptr;
}

constexpr FeatSource kMissionSource = {IMissionRequest, IMissionEntry, IAgentName};
// Not null at any time, since FeatSetSource puts the mission table back for a null argument;
// callers use it without a test.
const FeatSource* s_source = &kMissionSource;

// A ranking: its header over the list of its entries.
class CFeatRanking : public UiCtlInstance
{
public:
    // The parameter is the ranking type itself, not a pointer, so 0 is a valid value. A type
    // outside the table gets the CREDITS_NONE text as its header.
    void OnFrameCreate(uintptr_t createParam) override
    {
        const uint32_t type = (uint32_t)createParam;
        const unsigned header = FrameCreate(m_frameId, BOARD_HEADER_STYLES, FEAT_RANKING_CHILD_HEADER, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(header, BOARD_HEADER_STYLE);
        CtlTextSetCodedText(header, TextEncodeString(type < FEAT_RANKINGS ? kHeaders[type] : CREDITS_NONE));
        FrameCreate(m_frameId, BOARD_LIST_STYLES, FEAT_RANKING_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    }

    // Add and clear count as handled, with a result of 0, even when the list is missing or the
    // entry is null.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        const unsigned list = FrameGetChild(m_frameId, FEAT_RANKING_CHILD_LIST);
        switch (hdr.msgId)
        {
            case FEAT_RANKING_MSG_ADD:
            {
                const MissionFeat* feat = (const MissionFeat*)wparam;
                if (list && feat)
                {
                    // The entry's own index becomes the item's child code, which the line takes as
                    // its place. The record pointer is handed on as the item's create parameter.
                    CtlFrameListCreateItem(list, 0, feat->index, FeatEntryProc, wparam);
                    FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
                }
                break;
            }
            case FEAT_RANKING_MSG_CLEAR:
                if (list)
                    FrameSendMsg(list, BOARD_LIST_CLEAR, 0, 0);
                break;
            default:
                return false;
        }
        *result = 0;
        return true;
    }

    // Header and list are measured at the same width, as in the layout, and their heights add up.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const Vec2 header = Measure(FEAT_RANKING_CHILD_HEADER, msg->availableWidth);
        const Vec2 list = Measure(FEAT_RANKING_CHILD_LIST, msg->availableWidth);
        msg->result = {std::max(header.x, list.x), header.y + list.y};
    }

    // The header along the top, the list under it (frame coordinates grow upwards).
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float header = Measure(FEAT_RANKING_CHILD_HEADER, l.clientWidth).y;
        if (const unsigned h = FrameGetChild(m_frameId, FEAT_RANKING_CHILD_HEADER))
            FrameSetRect(h, {0, l.clientHeight - header}, {l.clientWidth, header});
        // Clamped so that a frame shorter than its header gives the list a height of 0, not a
        // negative one.
        if (const unsigned list = FrameGetChild(m_frameId, FEAT_RANKING_CHILD_LIST))
            FrameSetRect(list, {0, 0}, {l.clientWidth, std::max(0.0f, l.clientHeight - header)});
    }

private:
    // A missing child measures 0 by 0, so the sums need no special case. The height is left
    // unbounded to get the full size.
    Vec2 Measure(uint32_t code, float width) const
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        return child ? FrameMeasure(child, {width, FLT_MAX}) : Vec2{0, 0};
    }
};

class CFeatBoard : public UiCtlInstance
{
public:
    // The children are made first because OnBoardUsed looks them up, and the messages are
    // registered before the first request so that its reply can be heard.
    void OnFrameCreate(uintptr_t createParam) override
    {
        FrameCreate(m_frameId, BOARD_DESCRIPTION_STYLES, FEAT_BOARD_CHILD_DESCRIPTION, CtlTextProc, 0, nullptr);
        const unsigned pages = FrameCreate(m_frameId, BOARD_PAGES_STYLES, FEAT_BOARD_CHILD_PAGES, UiCtlPageFrameProc, 0, nullptr);
        for (uint32_t type = 0; type < FEAT_RANKINGS; ++type)
        {
            const CtlBtnCreateParam caption = {TextEncodeString(kCaptions[type])};
            // The type travels through the view as the create parameter of CFeatRanking and is
            // also the page's code, which lets OnRanking find the page by type.
            const CtlViewCreate view = {0, FeatRankingListProc, type};
            CtlPageAddPage(pages, {(uintptr_t)&caption, BOARD_PAGE_STYLES, type, UiCtlViewFrameProc, (uintptr_t)&view});
        }
        FrameRegisterMsg(m_frameId, FEAT_MSG_BOARD_USED);
        FrameRegisterMsg(m_frameId, MISSION_MSG_FEATS);
        // Opened by the game view with the announcement that it then no longer hears.
        if (createParam)
            OnBoardUsed((const uint32_t*)createParam);
    }

    // A null record is left unhandled. The board message holds {agent, board}, the ranking message
    // {board, type}.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId == FEAT_MSG_BOARD_USED && wparam)
            OnBoardUsed((const uint32_t*)wparam);
        else if (hdr.msgId == MISSION_MSG_FEATS && wparam)
            OnRanking(((const uint32_t*)wparam)[0], ((const uint32_t*)wparam)[1]);
        else
            return false;
        *result = 0;
        return true;
    }

    // The newly shown ranking is requested at once, not at the next timer tick.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == FEAT_BOARD_CHILD_PAGES && n.notifyId == PAGE_NOTIFY_SELECTED)
            Refresh();
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        if (t.timerId == REFRESH_TIMER)
            Refresh();
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const Vec2 description = Measure(FEAT_BOARD_CHILD_DESCRIPTION, msg->availableWidth);
        const Vec2 pages = Measure(FEAT_BOARD_CHILD_PAGES, msg->availableWidth);
        // The gap is counted here just as OnFrameLayout subtracts it, so the measured height is
        // what the layout uses up.
        msg->result = {std::max(description.x, pages.x), description.y + Gap() + pages.y};
    }

    // The description along the top, a line's gap, the tabs in the rest.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float description = Measure(FEAT_BOARD_CHILD_DESCRIPTION, l.clientWidth).y;
        if (const unsigned d = FrameGetChild(m_frameId, FEAT_BOARD_CHILD_DESCRIPTION))
            FrameSetRect(d, {0, l.clientHeight - description}, {l.clientWidth, description});
        if (const unsigned pages = FrameGetChild(m_frameId, FEAT_BOARD_CHILD_PAGES))
            FrameSetRect(pages, {0, 0}, {l.clientWidth, std::max(0.0f, l.clientHeight - description - Gap())});
    }

private:
    // One line of the description's own text height, or nothing without a description.
    float Gap() const
    {
        const unsigned d = FrameGetChild(m_frameId, FEAT_BOARD_CHILD_DESCRIPTION);
        return d ? FrameGetTextHeight(d) : 0;
    }

    Vec2 Measure(uint32_t code, float width) const
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        return child ? FrameMeasure(child, {width, FLT_MAX}) : Vec2{0, 0};
    }

    // The page control writes the selected page through the pointer. Without a page control the
    // first ranking, 0, is assumed.
    uint32_t CurrentType() const
    {
        uint32_t type = 0;
        if (const unsigned pages = FrameGetChild(m_frameId, FEAT_BOARD_CHILD_PAGES))
            FrameSendMsg(pages, PAGE_MSG_CURRENT, 0, (uintptr_t)&type);
        return type;
    }

    void OnBoardUsed(const uint32_t* record)
    {
        const uint32_t agent = record[0], board = record[1];
        // Tested before anything changes, so a bad index leaves the shown board, its title and its
        // timer as they were. 12 is the highest accepted value; 13 itself means no board.
        if (board >= FEAT_BOARDS)
        {
            LogMsg(LOG_ERROR, "Feat board: board %u is not one of the %u", board, (unsigned)FEAT_BOARDS);
            return;
        }
        m_board = board;
        if (const uint16_t* name = s_source->agentName(agent))
            FrameSetTitle(m_frameId, name);
        if (const unsigned d = FrameGetChild(m_frameId, FEAT_BOARD_CHILD_DESCRIPTION))
            CtlTextSetCodedText(d, TextEncodeString(FeatBoardDescription(board)));
        // The new description may need a different height, which moves the pages below it.
        FrameRequestLayout(m_frameId);
        Refresh();
    }

    // Stopping and setting the timer again restarts the full interval: after a tab change the next
    // automatic request is 30 seconds away. Before the first board nothing is requested, but the
    // timer still runs.
    void Refresh()
    {
        FrameKillTimer(m_frameId, REFRESH_TIMER);
        if (m_board < FEAT_BOARDS)
            s_source->request(m_board, CurrentType());
        // The constant is in milliseconds and the timer takes seconds: 30000 becomes 30.0.
        FrameSetTimer(m_frameId, REFRESH_TIMER, (float)FEAT_REFRESH_MS / 1000.0f);
    }

    // A reply for a board that has since been replaced is dropped silently. The type need not be
    // that of the selected tab; the entries go to the page they belong to.
    void OnRanking(uint32_t board, uint32_t type)
    {
        if (board != m_board)
            return;
        // Stays 0 for a type outside the table or a missing page control, so both end in the one
        // error below.
        unsigned view = 0;
        if (type < FEAT_RANKINGS)
            if (const unsigned pages = FrameGetChild(m_frameId, FEAT_BOARD_CHILD_PAGES))
                FrameSendMsg(pages, PAGE_MSG_FRAME, type, (uintptr_t)&view);
        // Two steps lead to the ranking: the page control gives the view, and the view gives the
        // ranking frame inside it.
        const unsigned ranking = view ? CtlViewGetPageFrame(view) : 0;
        if (!ranking)
        {
            LogMsg(LOG_ERROR, "Feat board: no ranking of type %u", type);
            return;
        }
        // Without this the repeated replies would add the same entries again and again.
        FrameSendMsg(ranking, FEAT_RANKING_MSG_CLEAR, 0, 0);
        // The source gives no count; the first null entry ends the list, so entries must be
        // numbered from 0 without gaps.
        for (uint32_t index = 0;; ++index)
        {
            const MissionFeat* feat = s_source->entry(board, type, index);
            if (!feat)
                break;
            FrameSendMsg(ranking, FEAT_RANKING_MSG_ADD, (uintptr_t)feat, 0);
        }
    }

    // FEAT_BOARDS stands for no board yet and makes Refresh skip the request.
    uint32_t m_board = FEAT_BOARDS;
};

} // namespace

uint32_t FeatRankingCaption(uint32_t type)
{
    return type < FEAT_RANKINGS ? kCaptions[type] : CREDITS_NONE;
}

// The range test comes first, so the table is asked only for indexes 0 to 12.
uint32_t FeatBoardDescription(uint32_t board)
{
    return board < FEAT_BOARDS ? ConstFeatGetData(board)->name : CREDITS_NONE;
}

// The reference is to the table in force at the time of the call; a later FeatSetSource does not
// redirect it.
const FeatSource& FeatGetSource()
{
    return *s_source;
}

// Only the pointer is kept, so the caller's table must outlive its use here. A window already open
// uses the new source from its next request or reply on.
void FeatSetSource(const FeatSource* source)
{
    s_source = source ? source : &kMissionSource;
}

uintptr_t FeatBoardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CFeatBoard>(hdr, wparam, lparam);
}

uintptr_t FeatRankingListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CFeatRanking>(hdr, wparam, lparam);
}
