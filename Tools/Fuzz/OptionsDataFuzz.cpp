// libFuzzer target of the options window and the district selector over whatever the preference
// store holds. The input is a run of steps; each either writes the store as a server record or
// the local file could have filled it (any flag, any stored value through its mapping, any
// enumeration index, a window record with any flags and floats, NaNs included, a key map of any
// codes), opens a page (the whole options content in either style, one page alone, the district
// selector in any of its styles), drives a control of the open page as a player does (a button
// or check box clicked, a drop list opened or set to one of its items, a slider dragged to a
// position of its range, the key page's capture field given a key), sends the district selector the
// district the player is in or the district-count answer (any map, group, error and counts), or
// lets time pass (the graphics page's confirmation countdown included).
// Nothing may read out of bounds, assert, leak or hang; the key page never binds key 116, which no
// command may take, and the selector tells its parent only records it made.
#include "Tools/Fuzz/FuzzBytes.h"
#include "Tools/Fuzz/FuzzInterface.h"

#include "Vy/Const/Const.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Options/District.h"
#include "Vy/Ui/Options/Options.h"
#include "Vy/Ui/UiDistrictCounts.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr uint32_t CODE_HOST = 0x4F01, CODE_PAGE = 1;
constexpr uint32_t KEY_NEVER_BOUND = 116;

void ICheck(bool ok, int line = __builtin_LINE())
{
    if (ok)
        return;
    fprintf(stderr, "OptionsDataFuzz: check on line %d failed\n", line);
    abort();
}

unsigned s_host;
bool s_selectorOpen; // the page under test is the district selector
UiDistrict s_offered;  // the last district record handed to the selector

const DistrictCountsNet kCountsNet = {
    [] { return 1; },
    [] {},
    [](uint32_t, uint32_t, uint32_t) {},
};

// The parent: what the selector tells it must be a district record it made.
uintptr_t IHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY && wparam)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (s_selectorOpen && n.notifyId == DISTRICT_NOTIFY_CHOSEN)
        {
            ICheck(n.wparam != 0);
            const UiDistrict& chosen = *(const UiDistrict*)n.wparam;
            ICheck(chosen.language <= DISTRICT_LANGUAGE_NONE);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void Setup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    FuzzInterfaceEventSlot();
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    TimeContextStart(TimeSeconds2001ToFileTime(600000000), 1000); // the context's clock, as a run starts it
    TextSetDownloadFunc(nullptr, 4);
    static HGrDevice s_device = FuzzInterfaceStart();
    ConstStartup();
    LangStartup();
    PrefResetForTests();
    PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
    DistrictCountsSetNet(&kCountsNet);
    DistrictCountsCreate();
    // The frame system's store of window titles is made now, before the exit routine below is
    // registered, so that it outlives that routine (which shuts the frame system down and frees the
    // titles the pages set).
    const unsigned titled = FrameCreate(0, 0, CODE_HOST, FrameDefProc, 0, nullptr);
    FrameSetTitle(titled, TextEncodeString(1));
    FrameDestroy(titled);
    FuzzInterfacePump();
    atexit([] {
        PropContextSet(context);
        DistrictCountsDestroy();
        DistrictCountsSetNet(nullptr);
        MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
        PropSetSlot(PROP_SLOT_MISSION, nullptr);
        FuzzInterfaceStop(s_device);
        PropContextSet(nullptr);
    });
}

// ---- The store's contents ------------------------------------------------------------------------

// A value as files and records carry them: small ones mostly, any word now and then.
uint32_t IValue(FuzzBytes& r)
{
    return r.Byte() % 4 ? r.Byte() % 8u : r.Word();
}

void IStore(FuzzBytes& r)
{
    const int save = 0; // nothing is sent anywhere
    switch (r.Byte() % 6)
    {
        case 0: PrefSetFlagRaw(r.Byte() % PREF_FLAGS, IValue(r), save); break;
        case 1: PrefSetStoredValue(r.Byte() % PREF_VALUES, IValue(r), save); break;
        case 2: PrefSetValueRaw(r.Byte() % PREF_VALUES, IValue(r), save); break;
        case 3: PrefSetEnumIndex(r.Byte() % PREF_ENUMS, IValue(r), save); break;
        case 4:
        {
            PrefWindow w;
            w.flags = IValue(r);
            w.a = r.Byte() % 2 ? r.Float() : (float)r.Half();
            w.b = r.Byte() % 2 ? r.Float() : (float)r.Half();
            w.c = r.Byte() % 2 ? r.Float() : (float)r.Half();
            w.d = r.Byte() % 2 ? r.Float() : (float)r.Half();
            PrefSetWindowRaw(r.Byte() % PREF_WINDOWS, w, save);
            break;
        }
        default:
        {
            uint32_t keys[PREF_KEYS];
            const uint32_t* now = PrefGetKeyMap();
            for (unsigned k = 0; k < PREF_KEYS; ++k)
                keys[k] = now[k];
            // A few commands rebound: to any code, to a key another has, or to none.
            for (unsigned n = r.Byte() % 8; n; --n)
                keys[r.Byte() % PREF_KEYS] = r.Byte() % 4 ? r.Byte() % 130u : r.Word();
            PrefSetKeyMapRaw(PREF_KEYS, keys, save);
            break;
        }
    }
}

// ---- Pages ----------------------------------------------------------------------------------------

unsigned IPage()
{
    const unsigned page = FrameGetChild(s_host, CODE_PAGE);
    return page && !FrameIsDestroying(page) ? page : 0;
}

void IOpen(FuzzBytes& r)
{
    if (const unsigned old = FrameGetChild(s_host, CODE_PAGE))
    {
        FrameDestroy(old);
        FuzzInterfacePump();
    }
    static const FrameProc procs[] = {DlgOptionsContentProc, DlgOptGeneralProc, DlgOptGamepadProc, DlgOptGrProc,
                                      DlgOptGrAdvancedProc,  DlgOptSoundProc,   DlgKeyProc,        DlgCustomizeProc,
                                      UiCtlDistrictProc,     UiCtlDistrictDialogProc};
    const unsigned which = r.Byte() % (sizeof procs / sizeof *procs);
    const FrameProc proc = procs[which];
    s_selectorOpen = proc == UiCtlDistrictProc;
    uint32_t styles = 0;
    if (proc == DlgOptionsContentProc)
        styles = r.Byte() % 2 ? (uint32_t)OPT_STYLE_PREGAME : 0u;
    else if (proc == UiCtlDistrictProc)
        styles = (r.Byte() % 2 ? (uint32_t)DISTRICT_STYLE_TALL : 0u) | (r.Byte() % 2 ? (uint32_t)DISTRICT_STYLE_TRAVEL : 0u);
    else if (proc == UiCtlDistrictDialogProc)
        styles = r.Byte() % 2 ? 0x1000 : 0;
    const unsigned page = FrameCreate(s_host, styles, CODE_PAGE, proc, 0, nullptr);
    if (page)
        FrameSetRect(page, {10, 10}, {r.Byte() % 4 ? 700.0f : (float)r.Half() / 16, r.Byte() % 4 ? 740.0f : (float)r.Half() / 16});
    FuzzInterfacePump();
}

// The frames of the page's tree, the page first.
void ITree(unsigned frame, unsigned depth, std::vector<unsigned>* out)
{
    out->push_back(frame);
    if (!depth)
        return;
    for (unsigned c = FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(frame, FRAME_REL_NEXT_SIBLING, c))
        if (!FrameIsDestroying(c))
            ITree(c, depth - 1, out);
}

// The range each page gives its sliders (the general page's three, the gamepad's cursor speed
// between its slowest and fastest presets, the quality steps, the gamma, the audio page's volumes
// and sound quality).
struct ISliderRange
{
    int32_t min, max;
};
ISliderRange ISliderRangeOf(unsigned slider)
{
    const unsigned page = FrameGetParent(slider);
    const uint32_t code = FrameGetChildCode(slider);
    if (FrameHasClass(page, DlgOptGeneralProc))
        return code == 39 ? ISliderRange{50, 100} : code == 40 ? ISliderRange{25, 175} : ISliderRange{0, 100};
    if (FrameHasClass(page, DlgOptGamepadProc))
    {
        const auto preset = [](unsigned i) { return (int32_t)UiGamepadPrefFromSpeed(UiGamepadGetSettings().cursorSpeeds[i]); };
        return {preset(0), preset(2)};
    }
    if (FrameHasClass(page, DlgOptGrProc))
        return {0, 3};
    if (FrameHasClass(page, DlgOptGrAdvancedProc))
        return {0, 1000};
    if (FrameHasClass(page, DlgOptSoundProc))
        return code == 17 ? ISliderRange{0, 4} : ISliderRange{0, 100};
    return {0, 0};
}

unsigned IKeysOf(uint32_t key)
{
    const uint32_t* keys = PrefGetKeyMap();
    unsigned n = 0;
    for (unsigned k = 0; k < PREF_KEYS; ++k)
        n += keys[k] == key;
    return n;
}

// A player's act on one control of the page: the control does what it does for the player and
// tells its parent as it would.
void IAct(FuzzBytes& r)
{
    const unsigned page = IPage();
    if (!page)
        return;
    std::vector<unsigned> tree;
    ITree(page, 5, &tree);
    const unsigned c = tree[r.Byte() % tree.size()];
    if (!FrameIsValid(c) || FrameIsDestroying(c) || c == page)
        return;
    const unsigned before = IKeysOf(KEY_NEVER_BOUND);
    if (FrameHasClass(c, UiCtlDropListFrameProc))
    {
        const uint32_t count = CtlDropListGetItemCount(c);
        if (r.Byte() % 4 == 0)
        {
            // Opening the list: the district selector may wait for counts first.
            CtlDropListOpen(c);
            FrameNotifyParent(c, 9, 0, 0);
        }
        else if (count)
        {
            const uint32_t index = r.Byte() % count;
            FrameSendMsg(c, 95, index, 0);
            FrameNotifyParent(c, 7, index, 0);
        }
    }
    else if (FrameHasClass(c, UiCtlSliderFrameProc))
    {
        // The player drags the thumb to a position within the range the page gave the slider; the
        // slider shows it and tells 8 while dragging, 9 on the release.
        const ISliderRange range = ISliderRangeOf(c);
        const uint32_t span = (uint32_t)(range.max - range.min) + 1;
        const int32_t pos = range.min + (int32_t)((r.Byte() % 4 ? r.Half() : r.Word()) % span);
        FrameSendMsg(c, 85, (uintptr_t)(intptr_t)pos, 0);
        FrameNotifyParent(c, r.Byte() % 2 ? 8 : 9, (uintptr_t)(intptr_t)pos, 0);
    }
    else if (FrameHasClass(c, DlgKeyCaptureProc))
        FrameNotifyParent(c, 13, r.Byte() % 8 ? r.Byte() % KEY_NEVER_BOUND : ~(uintptr_t)0, 0);
    else if (FrameHasClass(c, CtlBtnProc))
    {
        if (FrameIsEnabled(c))
            FrameSendMsg(c, CTLBTN_MSG_CLICK, 0, 0);
    }
    else
    {
        // Any other control's notification with a plain value (a list's row, a tab's index,
        // a message box's answer).
        static const uint32_t notes[] = {7, 8, 9, 10, 12, 18};
        FrameNotifyParent(c, notes[r.Byte() % 6], r.Byte() % 8 ? r.Byte() % 12u : r.Word(), 0);
    }
    FuzzInterfacePump();
    ICheck(IKeysOf(KEY_NEVER_BOUND) <= before);
}

// A district record from the server: mostly in its fields' ranges, sometimes past them.
UiDistrict IDistrict(FuzzBytes& r)
{
    UiDistrict d;
    d.map = r.Byte() % 8 ? r.Byte() % 8u : r.Word();
    d.territory = r.Byte() % 8 ? (int32_t)(r.Byte() % 10) - 2 : (int32_t)r.Word();
    d.language = r.Byte() % 8 ? r.Byte() % 19u : r.Word();
    d.instance = r.Byte() % 8 ? (int32_t)(r.Byte() % 6) - 1 : (int32_t)r.Word();
    return d;
}

void IDistrictRecord(FuzzBytes& r)
{
    const unsigned page = IPage();
    s_offered = IDistrict(r);
    if (!page)
        return;
    if (s_selectorOpen)
        FrameSendMsg(page, DISTRICT_MSG_SET_CURRENT, (uintptr_t)&s_offered, 0);
    else if (FrameHasClass(page, UiCtlDistrictDialogProc))
        FrameSendMsg(page, 84, (uintptr_t)&s_offered, 0);
    // The dialog's answers to the selector carry a record too.
    if (s_selectorOpen)
        if (const unsigned dialog = FrameGetChild(page, DISTRICT_CHILD_DIALOG); dialog && !FrameIsDestroying(dialog))
        {
            static const uint32_t notes[] = {DISTRICT_NOTIFY_ACCEPTED, DISTRICT_NOTIFY_CANCELLED, DISTRICT_NOTIFY_CHANGED};
            FrameNotifyParent(dialog, notes[r.Byte() % 3], r.Byte() % 8 ? (uintptr_t)&s_offered : 0, 0);
        }
    FuzzInterfacePump();
}

// The authentication client's answer to a count request: {error, region flag, map, group,
// total, counts[11]} after the event's code and size.
void ICounts(FuzzBytes& r)
{
    std::vector<uint32_t> words = {27, 0, 64, r.Byte() % 4 ? 0u : r.Word(), r.Byte() % 4 ? 0u : r.Word(),
                                   r.Byte() % 8 ? r.Byte() % 8u : r.Word(), (uint32_t)((int32_t)(r.Byte() % 10) - 2),
                                   r.Word()};
    for (unsigned k = 0; k < DISTRICT_COUNT_LANGUAGES; ++k)
        words.push_back(r.Byte() % 4 ? r.Byte() % 20u : r.Word());
    words.resize(3 + 64 / 4);
    // Now and then a short answer.
    const unsigned bytes = r.Byte() % 8 ? (unsigned)words.size() * 4 : r.Byte() % 76u;
    EventHandlerHdr hdr = {0, EVENT_POST, bytes, nullptr, nullptr};
    DistrictCountsOnNetEvent(&hdr, words.data());
    FuzzInterfacePump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    FuzzBytes r = {data, size};
    PrefResetForTests();
    DistrictCountsReset();
    s_selectorOpen = false;
    s_host = FrameCreate(0, 0, CODE_HOST, IHostProc, 0, nullptr);
    FrameSetRect(s_host, {0, 0}, {1024, 768});
    unsigned ops = 0;
    while (r.More() && ops++ < 96)
    {
        switch (r.Byte() % 8)
        {
            case 0: IOpen(r); break;
            case 1:
            case 2: IStore(r); break;
            case 3:
            case 4: IAct(r); break;
            case 5: IDistrictRecord(r); break;
            case 6: ICounts(r); break;
            default:
                // Time passes: a frame, or the rest of a 15 s countdown.
                FrameAdvanceForTests(r.Byte() % 4 ? 0.016f : (float)(r.Byte() % 20));
                FuzzInterfacePump();
                break;
        }
    }
    FuzzInterfacePump();
    FrameDestroy(s_host);
    FuzzInterfacePump();
    PrefResetForTests();
    return 0;
}
