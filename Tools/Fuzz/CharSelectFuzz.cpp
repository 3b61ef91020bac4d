// libFuzzer target of what character selection reads from the server: character records (name,
// summary blob and its byte count) and the saved slot order, then the replies that reach the
// pregame while its selection is open. Byte 0 is the number of records (0-15; bytes / 16 empty
// slots follow them) and byte 1 the saved order's length; then the order's bytes; then each record:
// a 20-character name (40 bytes), a byte count (1 byte, any value, so counts beyond the blob's 64
// bytes come too) and 64 summary bytes, as far as the input reaches. Each summary is decoded as the
// selection, the info panel and the card selector decode it; a decoded summary packs to a blob that
// decodes to the same fields; the info panel's texts and the card's art are chosen for it. The list
// is sorted by name and PvP first (the comparator must be a consistent order) and the saved order
// applied: every entry gets a distinct position below the list's length, and the order saved from
// it applies again unchanged.
//
// The rest of the input is a script run against the pregame frame opened on character selection
// over the same records as the account's characters (their play-error codes, slot total and
// renames from the script): selections by name (known, unknown or none), play (by the pregame's
// name for it, which may be one the account no longer lists), delete and rename asked for through
// the screen's buttons and dialogs, and the server's replies broadcast as the
// authentication client posts them: play and delete results (any code, any name), free and paid
// rename results (names that match the request or not), and what a login brings (the character
// list refreshed with records added, dropped or changed, the account's rights). A rename request
// names a character the account lists, a play request names one, a delete request a name; the card selector's portrait targets belong to
// existing cards. Nothing may read out of bounds, assert, leak or hang.
#include "Tools/Fuzz/FuzzBytes.h"
#include "Tools/Fuzz/FuzzInterface.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlButton.h"
#include "Net/FileCli/FileCli.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Pregame/UiChDelete.h"
#include "Vy/Ui/Pregame/UiChRename.h"
#include "Vy/Ui/Pregame/UiChCardSelector.h"
#include "Vy/Ui/Pregame/UiChInfo.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/UiChSummary.h"
#include "Vy/Ui/UiPregame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr unsigned NAME_CHARS = 20, BLOB_BYTES = 64;

bool ISame(const UiChSummary& a, const UiChSummary& b)
{
    if (a.appearance != b.appearance || a.chapter != b.chapter || a.level != b.level || a.mission != b.mission ||
        a.missionValue != b.missionValue || a.isPvp != b.isPvp || a.profSecondary != b.profSecondary ||
        a.visFlag3 != b.visFlag3 || a.badge0 != b.badge0 || a.badge1 != b.badge1 ||
        memcmp(a.hallId, b.hallId, sizeof a.hallId) || a.items.size() != b.items.size())
        return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (a.items[i].compositeId != b.items[i].compositeId || a.items[i].color != b.items[i].color ||
            a.items[i].flags != b.items[i].flags)
            return false;
    return true;
}

UiChSelectEntry IRecord(const uint8_t* at, size_t left, NetCharacter* record)
{
    char16_t name[NAME_CHARS + 1] = {};
    uint8_t blob[BLOB_BYTES] = {};
    unsigned bytes = 0;
    for (unsigned i = 0; i < NAME_CHARS && 2 * i + 1 < left; ++i)
        name[i] = (char16_t)(at[2 * i] | at[2 * i + 1] << 8);
    if (left > 2 * NAME_CHARS)
        bytes = at[2 * NAME_CHARS];
    const size_t have = left > 2 * NAME_CHARS + 1 ? std::min<size_t>(left - 2 * NAME_CHARS - 1, BLOB_BYTES) : 0;
    memcpy(blob, at + 2 * NAME_CHARS + 1, have);

    // As the selection decodes a record: a count beyond the record's blob is no summary.
    UiChSummary summary;
    bool upgraded = false;
    const bool valid = bytes <= BLOB_BYTES && UiChSummaryDecode(&summary, bytes, blob, &upgraded);
    if (valid)
    {
        const std::vector<uint8_t> packed = UiChSummaryPack(summary);
        UiChSummary again;
        if (packed.size() > BLOB_BYTES || !UiChSummaryDecode(&again, (unsigned)packed.size(), packed.data(), nullptr) ||
            !ISame(summary, again))
            abort();
        const UiChInfoTexts texts = UiChInfoTextsFor(summary);
        if (texts.mode != 456 && texts.mode != 457)
            abort();
    }
    if (!UiChCardArt(valid, summary.mission))
        abort();
    unsigned length = 0;
    while (length < NAME_CHARS && name[length])
        ++length;
    *record = {};
    memcpy(record->name, name, sizeof record->name);
    record->dataBytes = bytes;
    memcpy(record->data, blob, sizeof record->data);
    for (unsigned i = 0; i < 16; ++i)
        record->id[i] = (uint8_t)(i + bytes);
    return {(uint32_t)-1, std::u16string(name, length), valid && summary.isPvp != 0, valid};
}

// ---- The account the fake authentication client serves, and what the screen asked of it -------

std::vector<NetCharacter> s_account;
unsigned s_slotTotal = 4, s_renamesBought = 1;
uint32_t s_renamesUsed = 0;

bool IListed(const char16_t* name)
{
    if (!name)
        return false;
    for (const NetCharacter& c : s_account)
        if (!StrCmp(c.name, name, NAME_CHARS))
            return true;
    return false;
}

void ICheck(bool ok)
{
    if (!ok)
        abort();
}

const UiChSelectNet kNet = {
    [](unsigned index, NetCharacter* out) {
        if (index >= s_account.size())
            return 0;
        *out = s_account[index];
        return 1;
    },
    [](const char16_t* name, NetCharacter* out) {
        *out = {};
        if (name)
            for (const NetCharacter& c : s_account)
                if (!StrCmp(c.name, name, NAME_CHARS))
                    *out = c;
    },
    [] { return s_slotTotal; },
    [] { return s_renamesBought; },
    [] { return s_renamesUsed; },
    // Play and delete name what the pregame's slots or the delete dialog hold, which a refreshed
    // list may no longer have: the server refuses those.
    [](const char16_t* name) { ICheck(name && name[0]); },
    [](const char16_t* name) { ICheck(name != nullptr); },
    [](uint32_t) {},
    [](const char16_t* oldName, const char16_t* newName) { ICheck(IListed(oldName) && newName); },
    [](const char16_t* oldName, const char16_t* newName) { ICheck(IListed(oldName) && newName); },
    [] { ++s_renamesUsed; },
};

void ISetup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    FuzzInterfaceEventSlot();
    static PropContext* s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s_context);
    TimeContextStart(TimeSeconds2001ToFileTime(600000000), 1000);
    TextSetDownloadFunc(nullptr, 4);
    static HGrDevice s_device = FuzzInterfaceStart();
    PrefResetForTests();
    UiChSelectSetNet(&kNet);
    UiPregameSetScreens({nullptr, UiChSelectProc, nullptr, nullptr});
    atexit([] {
        PropContextSet(s_context);
        UiPregameSetScreens({});
        UiChSelectSetNet(nullptr);
        FuzzInterfaceStop(s_device);
        PropContextSet(nullptr);
    });
}

// A name the script picks: one of the account's, none, or one the account never had.
const char16_t* IName(FuzzBytes* r)
{
    const uint8_t pick = r->Byte();
    if (pick < 200 && !s_account.empty())
        return s_account[pick % s_account.size()].name;
    return pick < 240 ? u"Nobody Known" : nullptr;
}

void INameCopy(char16_t* to, const char16_t* name)
{
    memset(to, 0, NAME_CHARS * sizeof(char16_t));
    if (name)
        for (unsigned i = 0; i < NAME_CHARS && name[i]; ++i)
            to[i] = name[i];
}

void IBroadcastNet(uint32_t code, const void* data, uint32_t bytes)
{
    FrameDeliverNetEventForTests({code, 0, bytes, data});
}

void IClick(unsigned frame, uint32_t child)
{
    if (const unsigned button = frame ? FrameGetChild(frame, child) : 0)
        FrameSendMsg(button, CTLBTN_MSG_CLICK, 0, 0);
}

// The card selector's portraits belong to cards that exist.
void ICheckCards(unsigned screen)
{
    const unsigned selector = screen ? FrameGetChild(screen, UI_CH_SELECT_CHILD_SELECTOR) : 0;
    if (!selector)
        return;
    int32_t owners[UI_CH_CARDS_TARGETS];
    bool portraits = false;
    for (int32_t& owner : owners)
        owner = -1;
    UiChCardSelectorTargetsForTests(selector, owners, &portraits);
    for (int32_t owner : owners)
        ICheck(owner >= -1 && owner < (int32_t)(s_account.size() + s_slotTotal + 16));
}

// The script against the pregame opened on the selection.
void IRunScript(FuzzBytes* r)
{
    const unsigned pregame = FrameCreate(0, 0, 5, UiPregameFrameProc, 0, nullptr);
    ICheck(pregame != 0);
    FrameSetRect(pregame, {0, 0}, {1024, 768});
    FuzzInterfacePump();
    unsigned steps = 0;
    while (r->More() && steps++ < 64)
    {
        const unsigned screen = FrameGetChild(pregame, UI_PREGAME_CHILD_SELECT);
        switch (r->Byte() % 10)
        {
            case 0:
                if (screen)
                    FrameSendMsg(screen, UI_CH_SELECT_MSG_SELECT_NAMED, (uintptr_t)IName(r), 0);
                break;
            case 1:
                if (const char16_t* name = IName(r); screen && name)
                    FrameSendMsg(screen, UI_CH_SELECT_MSG_PLAY_NAMED, (uintptr_t)name, 0);
                break;
            case 2:
            {
                const uint32_t result = r->Byte() % 4 == 0 ? r->Word() : r->Byte() % 3;
                IBroadcastNet(UI_CH_SELECT_NET_PLAY, &result, r->Byte() % 8 ? 4 : 0);
                break;
            }
            case 3:
            {
                // Delete: the button, then the dialog's confirmation with a name typed.
                IClick(screen, UI_CH_SELECT_CHILD_DELETE);
                const unsigned dialog = screen ? FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_DIALOG) : 0;
                if (const char16_t* name = IName(r); dialog && name)
                    FrameNotifyParent(dialog, r->Byte() & 1 ? UI_CH_DELETE_NOTIFY_CONFIRM : UI_CH_DELETE_NOTIFY_CANCEL,
                                      (uintptr_t)name, 0);
                break;
            }
            case 4:
            {
                struct
                {
                    uint32_t result;
                    char16_t name[NAME_CHARS];
                } reply = {r->Byte() % 4 == 0 ? r->Word() : r->Byte() % 3, {}};
                const char16_t* name = IName(r);
                INameCopy(reply.name, name);
                // The server has deleted it: the account no longer lists it.
                if (reply.result == 0 && r->Byte() & 1)
                    for (size_t i = 0; i < s_account.size(); ++i)
                        if (name && !StrCmp(s_account[i].name, name, NAME_CHARS))
                        {
                            s_account.erase(s_account.begin() + (long)i);
                            break;
                        }
                IBroadcastNet(UI_CH_SELECT_NET_DELETE, &reply, r->Byte() % 8 ? (uint32_t)sizeof reply : 4);
                break;
            }
            case 5:
                IClick(screen, UI_CH_SELECT_CHILD_RENAME);
                break;
            case 6:
            {
                // A rename dialog's success: its old and new names.
                const unsigned dialog =
                    screen ? (FrameGetChild(screen, UI_CH_SELECT_CHILD_RENAME_DIALOG)
                                  ? FrameGetChild(screen, UI_CH_SELECT_CHILD_RENAME_DIALOG)
                                  : FrameGetChild(screen, UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG))
                           : 0;
                char16_t names[2 * NAME_CHARS] = {};
                INameCopy(names, IName(r));
                INameCopy(names + NAME_CHARS, r->Byte() & 1 ? u"Brand New" : IName(r));
                if (dialog)
                    FrameNotifyParent(dialog, 7, (uintptr_t)names, 0);
                break;
            }
            case 7:
            {
                // A rename result, free or paid, for this rename or another.
                struct
                {
                    uint32_t result;
                    char16_t newName[NAME_CHARS];
                    char16_t oldName[NAME_CHARS];
                } reply = {r->Byte() % 4 == 0 ? r->Word() : r->Byte() % 3, {}, {}};
                INameCopy(reply.newName, r->Byte() & 1 ? u"Brand New" : IName(r));
                INameCopy(reply.oldName, IName(r));
                IBroadcastNet(r->Byte() & 1 ? UI_CH_RENAME_NET_RESULT : UI_CH_PAID_RENAME_NET_RESULT, &reply,
                              r->Byte() % 8 ? (uint32_t)sizeof reply : 4);
                break;
            }
            case 8:
            {
                // What a login brings: the list again, a record changed, added or dropped.
                const uint8_t change = r->Byte();
                if (!s_account.empty() && change % 4 == 0)
                    s_account.erase(s_account.begin() + (long)(r->Byte() % s_account.size()));
                else if (!s_account.empty() && change % 4 == 1)
                {
                    NetCharacter& c = s_account[r->Byte() % s_account.size()];
                    c.value = r->Byte() & 1 ? (uint32_t)UI_CH_SELECT_PLAY_ERROR_RENAME : r->Byte();
                    c.dataBytes = r->Byte();
                    c.data[r->Byte() % sizeof c.data] = r->Byte();
                }
                else if (change % 4 == 2 && s_account.size() < 20)
                {
                    NetCharacter c = {};
                    INameCopy(c.name, r->Byte() & 1 ? u"Late Arrival" : IName(r));
                    c.dataBytes = r->Byte() % 3;
                    s_account.push_back(c);
                }
                s_slotTotal = r->Byte() % 24;
                s_renamesBought = r->Byte() % 3;
                const uint32_t code = r->Byte() % 3 == 0 ? UI_CH_SELECT_NET_REFRESH
                                                         : (r->Byte() & 1 ? NET_EVENT_RIGHTS_UPDATED : 20u);
                IBroadcastNet(code, nullptr, 0);
                break;
            }
            case 9:
                FrameSendMsg(pregame, UI_MSG_ACCOUNT_REFRESH, 0, 0);
                break;
        }
        FuzzInterfacePump();
        ICheckCards(FrameGetChild(pregame, UI_PREGAME_CHILD_SELECT));
    }
    FrameDestroy(pregame);
    FuzzInterfacePump();
    // The pregame's request for its music waits in the file client's queue, as the client's does
    // until it ends.
    DownloadApiResetForTests();
    FileCliShutdown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ISetup();
    if (size < 2)
        return 0;
    const unsigned count = data[0] % 16, orderBytes = data[1];
    size_t at = 2;
    std::u16string saved;
    for (unsigned i = 0; i < orderBytes && at < size; ++i, ++at)
        if (data[at])
            saved.push_back((char16_t)data[at]);
    std::vector<UiChSelectEntry> list;
    s_account.clear();
    for (unsigned i = 0; i < count && at < size; ++i)
    {
        NetCharacter record;
        list.push_back(IRecord(data + at, size - at, &record));
        s_account.push_back(record);
        at += 2 * NAME_CHARS + 1 + BLOB_BYTES;
    }
    // By name, then the empty slots after the characters, as the selection builds its list.
    std::stable_sort(list.begin(), list.end(),
                     [](const UiChSelectEntry& a, const UiChSelectEntry& b) { return StrCmp(a.name.c_str(), b.name.c_str()) < 0; });
    for (unsigned i = 0; i < data[0] / 16; ++i)
        list.push_back({(uint32_t)-1, u"", false, false});
    std::vector<UiChSelectEntry> byPvp = list;
    std::stable_sort(byPvp.begin(), byPvp.end(),
                     [](const UiChSelectEntry& a, const UiChSelectEntry& b) { return UiChSelectPvpCompare(a, b) < 0; });
    for (size_t i = 0; i < byPvp.size(); ++i)
        for (size_t j = 0; j < byPvp.size(); ++j)
            if (UiChSelectPvpCompare(byPvp[i], byPvp[j]) != -UiChSelectPvpCompare(byPvp[j], byPvp[i]) ||
                (i < j && UiChSelectPvpCompare(byPvp[i], byPvp[j]) > 0))
                abort();

    UiChSelectApplyOrder(&list, saved);
    std::vector<bool> used(list.size(), false);
    for (const UiChSelectEntry& e : list)
    {
        if (e.index >= list.size() || used[e.index])
            abort();
        used[e.index] = true;
    }
    const std::u16string resaved = UiChSelectSavedOrder(list);
    std::vector<UiChSelectEntry> again = list;
    UiChSelectApplyOrder(&again, resaved);
    for (size_t i = 0; i < list.size() && i < resaved.size(); ++i)
        if (again[i].index != list[i].index)
            abort();

    if (at >= size)
        return 0;
    PrefResetForTests();
    PrefSetString(1, saved.c_str());
    s_slotTotal = 4;
    s_renamesBought = 1;
    s_renamesUsed = 0;
    FuzzBytes script = {data + at, size - at};
    IRunScript(&script);
    return 0;
}
