// libFuzzer target of the party views: the input is a script of what the party client tells the
// views (players, heroes, henchmen and team agents joining and leaving the own party or another,
// invitations arriving and going, party search listings added, changed, moved between categories
// and removed, requests between them and the own listing, a new own listing), with the language
// filter's settings changed and the assist and commander buttons flipped between them, and the
// game view's messages to a party window in an outpost or a game map (a chosen mission, the enter
// button held and released, the minion roster, the placement, the invite hotkey). The views are
// the own party's roster, the party window, the listings page and the two buttons, all on fake
// worlds.
// Nothing may read out of bounds, assert, leak or hang; the listings page's categories never count
// more shown rows than rows, and its selection is always a listed listing or none.
#include "Tools/Fuzz/FuzzBytes.h"
#include "Tools/Fuzz/FuzzDevice.h"
#include "Tools/Fuzz/FuzzInterface.h"
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Party/PtButtons.h"
#include "Vy/Ui/Party/PtRoster.h"
#include "Vy/Ui/Party/PtSearch.h"
#include "Vy/Ui/Party/PtWindow.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"

#include <cstdlib>
#include <deque>

namespace
{

void ICheck(bool ok)
{
    if (!ok)
        abort();
}

void Setup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    TextSetDownloadFunc(nullptr, 4);
    static HGrDevice s_device = FuzzInterfaceStart();
    PrefResetForTests();
    static HGrDevice* s_keptDevice = &s_device;
    atexit([] {
        PropContextSet(context);
        PtSearchWorldSetForTests(nullptr);
        PtWorldSetForTests(nullptr);
        GmStatusWorldSetForTests(nullptr);
        FuzzInterfaceStop(*s_keptDevice);
        PropContextSet(nullptr);
    });
}

void IPump()
{
    for (int i = 0; i < 50 && TextGetDecodeCounts(nullptr, nullptr); ++i)
        TextUpdate(16);
    FrameLayoutPass();
    TextRecycleBuffers();
}

void IBroadcast(uint32_t msg, uintptr_t a, uintptr_t b = 0, uintptr_t c = 0)
{
    const uintptr_t payload[3] = {a, b, c};
    FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
}

unsigned ICategory(unsigned page, uint32_t category)
{
    return CtlFrameListGetItemFrameId(CtlViewGetPageFrame(FrameGetChild(page, PT_SEARCH_LIST_CHILD_VIEW)), category);
}

// The listings page's invariants.
void ICheckPage(unsigned page)
{
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
    {
        uint32_t counts[2] = {};
        FrameSendMsg(ICategory(page, c), PT_SEARCH_CAT_MSG_COUNTS, 0, (uintptr_t)counts);
        ICheck(counts[1] <= counts[0]);
    }
    uint32_t selected = 0;
    FrameSendMsg(page, PT_SEARCH_LIST_MSG_SELECTION, 0, (uintptr_t)&selected);
    ICheck(!selected || pttest::s_listings.count(selected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pttest;
    Setup();
    ISearchReset();
    FuzzBytes r = {data, size};
    // Records the party client would own: they stay put while the views read them.
    std::deque<PartyPlayer> players;
    std::deque<PartyHero> heroes;
    std::deque<PartyHenchman> henchmen;
    const unsigned roster = FrameCreate(0, 0, 1, PtRosterProc, 0, nullptr);
    FrameSetRect(roster, {0, 0}, {220, 500});
    const unsigned page = FrameCreate(0, 0, 2, PtSearchPartyListProc, 0, nullptr);
    FrameSetRect(page, {240, 0}, {700, 500});
    const unsigned commander = FrameCreate(0, 0, 3, PtAgentCommanderBtnProc, 0, nullptr);
    FrameSetRect(commander, {0, 600}, {20, 20});
    const unsigned assist = FrameCreate(0, 0, 4, PtAssistButtonProc, 0, nullptr);
    FrameSetRect(assist, {40, 600}, {32, 16});
    s_map = size % 2; // an outpost's formation panel or a game map's roster view
    const unsigned window = FrameCreate(0, 0x20, 5, PtFrameProc, 0, nullptr);
    FrameSetRect(window, {960, 0}, {200, 300});
    IPump();
    unsigned ops = 0;
    while (r.More() && ops++ < 96)
    {
        const uint8_t op = r.Byte() % 17;
        const uint32_t party = r.Byte() % 4 == 0 ? r.Byte() % 3 : 0;
        const uint32_t id = r.Byte() % 24;
        switch (op)
        {
            case 0:
                players.push_back({id, 0, r.Byte() % 8u});
                IBroadcast(PT_MSG_PLAYER_ADDED, party, (uintptr_t)&players.back());
                break;
            case 1: IBroadcast(PT_MSG_PLAYER_REMOVED, party, id); break;
            case 2:
                heroes.push_back({100 + id, r.Byte() % 4u, 0, {}, 0});
                IBroadcast(PT_MSG_HERO_ADDED, party, (uintptr_t)&heroes.back());
                break;
            case 3: IBroadcast(PT_MSG_HERO_REMOVED, party, 100 + id); break;
            case 4:
                henchmen.push_back({200 + id, {}, 0, 0});
                IBroadcast(PT_MSG_HENCHMAN_ADDED, party, (uintptr_t)&henchmen.back());
                break;
            case 5: IBroadcast(r.Byte() & 1 ? PT_MSG_HENCHMEN_CLEARED : PT_MSG_HENCHMAN_REMOVED, party, 200 + id); break;
            case 6:
            {
                s_classFlags.push_back({300 + id, r.Word() & 0x4500});
                static uint32_t s_agent;
                s_agent = 300 + id;
                IBroadcast(r.Byte() & 1 ? PT_MSG_TEAM_AGENT_REMOVED : PT_MSG_TEAM_AGENT_ADDED, party,
                           (uintptr_t)&s_agent);
                break;
            }
            case 7:
                IBroadcast(r.Byte() & 1 ? PT_MSG_INVITE_REMOVED : PT_MSG_INVITE_IN_ADDED, 1 + id, r.Byte() % 3);
                break;
            case 8:
            {
                // A listing arrives or changes as a whole.
                const bool known = s_listings.count(id) != 0;
                PartySearchEntry e = IListing(id, r.Byte() % 6, r.Word() % 64, r.Byte() % 4, r.Byte() % 12,
                                              r.Byte() & 1 ? u"Farming" : u"");
                e.valueF = r.Byte() % 4;
                e.valueA = r.Byte() % 3;
                e.valueG = r.Byte() % 14, e.valueH = r.Byte() % 14, e.valueI = r.Byte() % 25;
                s_listings[id] = e;
                if (known)
                    IBroadcast(PT_MSG_SEARCH_CHANGED, (uintptr_t)&s_listings[id], 0);
                else
                    IBroadcast(PT_MSG_SEARCH_ADDED, (uintptr_t)&s_listings[id]);
                break;
            }
            case 9:
                if (s_listings.count(id))
                {
                    // Values C and D, or E and F, as the party client changes them.
                    PartySearchEntry& e = s_listings[id];
                    const uint32_t mask = r.Byte() & 1 ? PT_LISTING_CHANGED_SIZES
                                                       : (PT_LISTING_CHANGED_CATEGORY | PT_LISTING_CHANGED_FLAGS);
                    if (mask == PT_LISTING_CHANGED_SIZES)
                        e.valueC = r.Byte(), e.valueD = r.Byte() % 3;
                    else
                        e.valueE = r.Byte() % 6, e.valueF = r.Byte() % 4;
                    IBroadcast(PT_MSG_SEARCH_CHANGED, (uintptr_t)&e, mask);
                }
                break;
            case 10:
                if (s_listings.count(id))
                {
                    s_requestTo.erase(id);
                    s_requestFrom.erase(id);
                    s_listings.erase(id);
                    IBroadcast(PT_MSG_SEARCH_REMOVED, id);
                }
                break;
            case 11:
                if (s_listings.count(id))
                {
                    const uint8_t kind = r.Byte() % 3;
                    if (kind == 0)
                        s_requestFrom.insert(id);
                    else if (kind == 1)
                        s_requestTo.insert(id);
                    else
                        s_requestFrom.erase(id), s_requestTo.erase(id);
                    const uint32_t msgs[3] = {PT_MSG_SEARCH_REQUEST_IN, PT_MSG_SEARCH_REQUEST_OUT, PT_MSG_SEARCH_REQUEST_GONE};
                    IBroadcast(msgs[kind], id);
                }
                break;
            case 12:
                s_ownListing = id;
                s_requestTo.clear();
                s_requestFrom.clear();
                IBroadcast(PT_MSG_SEARCH_OWN, id);
                break;
            case 13:
                s_territory = r.Byte() % 3;
                s_districtLanguage = r.Byte() % 4;
                if (r.Byte() & 1)
                    s_prefs.insert(PT_SEARCH_PREF_ALL_LANGUAGES);
                else
                    s_prefs.erase(PT_SEARCH_PREF_ALL_LANGUAGES);
                FrameSendMsg(page, PT_SEARCH_LIST_MSG_REFILTER, 0, 0);
                FrameSendMsg(page, PT_SEARCH_LIST_MSG_OWN_SIZE, r.Byte(), 0);
                break;
            case 14:
                FrameSendMsg(assist, PT_ASSIST_MSG_SET_RIGHT + (r.Byte() & 1), r.Byte() & 1, 0);
                FrameSendMsg(commander, 85, r.Byte() & 1, 0);
                break;
            case 15:
            {
                // What the game view sends the party window.
                const uint8_t what = r.Byte() % 6;
                const uint32_t value = r.Byte() & 1 ? r.Word() : r.Byte() % 2;
                uint32_t placement = 0;
                if (what == 0)
                    FrameSendMsg(window, PT_WINDOW_MSG_PLACEMENT, (uintptr_t)&placement, 0);
                else if (what == 1)
                    FrameSendMsg(window, PT_WINDOW_MSG_MINIONS, value, 0);
                else if (what == 2)
                    FrameSendMsg(window, PT_WINDOW_MSG_MISSION_CHOSEN, value, r.Byte());
                else if (what == 3)
                    FrameSendMsg(window, PT_WINDOW_MSG_BLOCK_ENTER, value, 0);
                else if (what == 4)
                {
                    s_target = id ? 100 + id : 0;
                    FrameSendMsg(window, PT_WINDOW_MSG_TARGET, 0, 0);
                }
                else
                    IBroadcast(PARTY_MSG_JOIN_ANSWER, r.Byte(), 8);
                ICheck(placement <= PT_PLACEMENT_JOIN);
                ITakeRequests();
                break;
            }
            default:
                IPump();
                ICheckPage(page);
                break;
        }
    }
    IPump();
    ICheckPage(page);
    FrameDestroy(page);
    FrameDestroy(roster);
    FrameDestroy(commander);
    FrameDestroy(assist);
    FrameDestroy(window);
    IPump();
    PrefResetForTests();
    return 0;
}
