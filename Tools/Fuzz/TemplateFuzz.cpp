// libFuzzer target of the template windows: template files written by hand in the user-data
// folder (any folder, name and bytes, skills and equipment), then the list, load, save, manage and
// code windows of both types driven on a fake character whose professions, place and equipment
// come from the input: entries selected by index and opened, names typed and saved, templates
// deleted and renamed, codes pasted and loaded, targets changed and heroes gone. Beside them the
// attribute windows (the attributes window, the attribute list, the faction, title and account
// pages) on a fake character whose attributes, points, stats, titles, badges and account record
// come from the input and reach them as the character client's messages, rank buttons pressed;
// and the PvP item lists set up from the input with the account's unlocks and equipment record
// messages. Whatever the input, nothing asserts and no request names an attribute, skill or PvP
// item past its table.
//
// The input is a run of records separated by 0 bytes: the first byte of a record picks the step
// (0xC0 and above the attribute and PvP steps), the rest is its text.
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Tools/Fuzz/FuzzDevice.h"
#include "Tools/Fuzz/FuzzInterface.h"
#include "Vy/Pref/Pref.h"
#include "Tests/Support/GameClients.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Attributes/Attrib.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Vy/Ui/PvpItem/PvpItem.h"
#include "Tests/Support/Ui/QuietDollWorld.h"
#include "Vy/Ui/Templates/TemplatesCode.h"
#include "Vy/Ui/Templates/TemplatesHelpers.h"
#include "Vy/Ui/Templates/TemplatesList.h"
#include "Vy/Ui/Templates/TemplatesSummary.h"
#include "Vy/Ui/Templates/TemplatesWindows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Agent ids of the player's own character and of a hero, and the one inventory id kWorld gives
// out. A step takes the hero when a chosen byte of its text is odd.
constexpr uint32_t kMe = 10, kHero = 40, kInventory = 500;

// State behind kWorld's answers. Each input starts it afresh; step 7 changes the professions, the
// place and the lock, step 9 the equipment record.
struct IFake
{
    bool observing = false, outpost = true, pvp = true, locked = false;
    uint32_t primary = 1, secondary = 0, bits = 0;
    AccountTemplateDataEquip spec = {};
};
// Global because kWorld's entries are plain functions that capture nothing and can reach only
// static state.
IFake s_fake;

// Aborting makes libFuzzer report the input as a crash, just as it does for an assertion or a
// sanitizer finding.
[[noreturn]] void IFail(const char* what)
{
    fprintf(stderr, "TemplateFuzz: %s\n", what);
    std::abort();
}

// The entries are positional, so their order has to follow the members of TemplatesWorld. The
// getters ignore the agent they are asked about and answer from s_fake; the request entries change
// nothing and only check what the windows send.
const TemplatesWorld kWorld = {
    [] { return s_fake.observing; },
    [] { return s_fake.outpost; },
    [] { return kMe; },
    [](uint32_t) { return s_fake.primary; },
    [](uint32_t) { return s_fake.secondary; },
    [](uint32_t) { return s_fake.bits; },
    [] { return s_fake.pvp; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t, unsigned*) -> const CharAttrib* { return nullptr; },
    [](uint32_t, unsigned) { return 0u; },
    [](uint32_t, uint32_t profession)
    {
        // Professions count from 0, so a value equal to CHAR_PROFESSIONS is already one past the
        // table.
        if (profession >= CHAR_PROFESSIONS)
            IFail("a secondary profession past the table was sent");
    },
    [](uint32_t, unsigned count, const uint32_t* ids, const uint32_t* ranks)
    {
        // The count is checked before the arrays are read. IFail does not return, so the loop
        // below runs at most ACCOUNT_TEMPLATE_ATTRIBS times.
        if (count > ACCOUNT_TEMPLATE_ATTRIBS)
            IFail("more attributes than a template holds were sent");
        // A rank of 12 passes and 13 fails; the two arrays run in parallel, one rank for each id.
        for (unsigned k = 0; k < count; ++k)
            if (ids[k] >= CHAR_ATTRIBS || ranks[k] > 12)
                IFail("an attribute past the table was sent");
    },
    [](uint32_t, const uint32_t* skills)
    {
        // No count comes with the skills: the caller has to pass a full array of
        // ACCOUNT_TEMPLATE_SKILLS ids.
        for (unsigned k = 0; k < ACCOUNT_TEMPLATE_SKILLS; ++k)
            if (skills[k] >= SKILLS)
                IFail("a skill past the table was sent");
    },
    [](uint32_t) { return kInventory; },
    [](uint32_t, unsigned) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t index, unsigned count, const uint32_t* unlocks, uint32_t, uint32_t)
    {
        // Index 339 is the last one accepted. The count is checked here as well, before the loop
        // reads that many unlock ids, of which 389 is the highest allowed.
        if (index >= 340 || count > ACCOUNT_TEMPLATE_UNLOCKS)
            IFail("a PvP item past the table was asked for");
        for (unsigned k = 0; k < count; ++k)
            if (unlocks[k] >= 390)
                IFail("an upgrade past the table was asked for");
    },
    [] { return s_fake.locked; },
    [](uint32_t) {},
    [](uint32_t, AccountTemplateDataEquip* out)
    {
        *out = s_fake.spec;
        // Every inventory id has a record, so a window gets the zeroed one until step 9 has filled
        // it.
        return true;
    },
    nullptr,
    nullptr,
    nullptr,
    [](const uint16_t*) {},
};

// ---- The attribute windows' fake character ------------------------------------------------------

constexpr uint32_t kPlayer = 7;

// State behind kAttribWorld's answers. The steps change it first and broadcast afterwards, so a
// window that asks back while it handles a message sees the new values.
struct IAttribFake
{
    // An agent counts as known once it has a key here, even with an empty list: step 1 makes the
    // key, and step 2 takes attributes out but leaves the key.
    std::map<uint32_t, std::vector<CharAttrib>> attribs; // by agent
    int32_t points = 0;
    uint32_t stats[32] = {};
    uint32_t factionMax[4] = {};
    uint32_t region = 0, badge = 0, displayed = 0;
    AttribPlace place = {true, false, false};
    std::map<uint32_t, CharTitle> titles;
    // Owns the characters that account.name points at, so the pointer has to be set again whenever
    // this string changes.
    std::u16string accountName;
    CharAcctNameData account = {};
    bool hasAccount = false;
};
IAttribFake s_attrib;

// The result points into the agent's vector and is good only until step 1 or 2 changes that
// vector.
const CharAttrib* IAttribFind(uint32_t agent, unsigned attrib)
{
    const auto it = s_attrib.attribs.find(agent);
    if (it != s_attrib.attribs.end())
        for (const CharAttrib& a : it->second)
            if (a.attrib == attrib)
                return &a;
    return nullptr;
}

// Serves as both rank request entries of kAttribWorld. It only checks the id: no rank changes and
// no message comes back, as if the server had not answered yet.
void IAttribAsked(uint32_t, unsigned attrib)
{
    if (attrib >= CHAR_ATTRIBS)
        IFail("a rank change of an attribute past the table was asked for");
}

// Positional like kWorld, in the order of AttribWorld's members. Attribute lookups go by agent,
// while points, stats and professions are the same for any agent.
const AttribWorld kAttribWorld = {
    [] { return kMe; },
    [](uint32_t agent) { return s_attrib.attribs.count(agent) != 0; },
    IAttribFind,
    [](uint32_t agent, unsigned* cursor) -> const CharAttrib*
    {
        // The cursor is an index into the agent's vector. With two attributes, cursors 0 and 1
        // give the entries and become 1 and 2; cursor 2 gives null and stays.
        const auto it = s_attrib.attribs.find(agent);
        if (it == s_attrib.attribs.end() || *cursor >= it->second.size())
            return nullptr;
        return &it->second[(*cursor)++];
    },
    [](uint32_t) { return s_attrib.points; },
    IAttribAsked,
    IAttribAsked,
    [] { return s_attrib.place; },
    [](unsigned stat) { return stat < 32 ? s_attrib.stats[stat] : 0u; },
    [](unsigned faction) { return faction < 4 ? s_attrib.factionMax[faction] : 0u; },
    [] { return s_attrib.region; },
    [](uint32_t) { return s_fake.primary; },
    [](uint32_t) { return s_fake.secondary; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    []() -> const uint16_t* { return nullptr; },
    []() -> const CharAcctNameData* { return s_attrib.hasAccount ? &s_attrib.account : nullptr; },
    [](unsigned* cursor)
    {
        // A map has no index, so each call walks from the start. The step is capped at the map's
        // size because advancing past the end is undefined.
        auto it = s_attrib.titles.begin();
        std::advance(it, std::min<size_t>(*cursor, s_attrib.titles.size()));
        ++*cursor;
        // 0xFFFFFFFF marks the end and cannot clash with a title, since the keys come from single
        // bytes.
        return it == s_attrib.titles.end() ? 0xFFFFFFFFu : it->first;
    },
    [](uint32_t title) -> const CharTitle*
    {
        const auto it = s_attrib.titles.find(title);
        return it == s_attrib.titles.end() ? nullptr : &it->second;
    },
    [](uint32_t) -> const CharTitleTier* { return nullptr; },
    [] { return s_attrib.displayed; },
    [] { return kPlayer; },
    [] { return s_attrib.badge; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) {},
    [] {},
};

// The record's bytes from `at` as a little-endian word (0 past the end).
uint32_t IWord(const std::string& text, size_t at)
{
    // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
    // ones. A text that ends after the bytes 34 12 (hex) gives 0x1234.
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k)
        if (at + k < text.size())
            w |= (uint32_t)(uint8_t)text[at + k] << (8 * k);
    return w;
}

uint8_t IByte(const std::string& text, size_t at)
{
    // Records are split at 0 bytes, so a 0 from here means the text was too short, and each step
    // has to cope with a run of zeros as its values.
    return at < text.size() ? (uint8_t)text[at] : 0;
}

fs::path s_docs;

// Runs its body for the first input only; whatever it creates is shared by all later inputs, which
// reset just the fakes, the files and their own windows.
void ISetUpOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    // The process id keeps fuzzers running side by side out of each other's template files.
    s_docs = fs::temp_directory_path() / ("TemplateFuzz." + std::to_string(getpid()));
    fs::create_directories(s_docs);
    // Set before any template path is asked for, so that the files are meant for the run's own
    // folder and not for the user's documents.
    setenv("XDG_DOCUMENTS_DIR", s_docs.c_str(), 1);
    GameClientsRegisterOnce();
    // One context, device and frame system for the whole run, as the client has.
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    // The context is made current before the device and the constant tables are started under it.
    PropContextSet(context);
    static HGrDevice s_device = FuzzInterfaceStart();
    ConstStartup();
    PrefResetForTests();
    TemplatesSetWorldForTests(&kWorld);
    AttribSetWorldForTests(&kAttribWorld);
    GmAgentDollSetWorldForTests(&uitest::kQuietDollWorld);
    static HGrDevice* s_keptDevice = &s_device;
    // atexit takes a plain function, so the handler reaches the context and the device through
    // statics. The device is stopped while its context is current. s_docs was constructed before
    // this registration, so it is destroyed only after the handler has run.
    atexit([] {
        PropContextSet(context);
        FuzzInterfaceStop(*s_keptDevice);
        PropContextSet(nullptr);
        std::error_code error;
        fs::remove_all(s_docs, error);
    });
}

// Turns the client's UTF-16 path with backslashes into a native one. Each unit is cut down to one
// char, so the root has to be plain ASCII.
fs::path IRoot(unsigned type)
{
    char16_t root[MAX_PATH];
    AccountCliTemplateGetRootPath(type, root);
    std::string native;
    for (const char16_t* at = root; *at; ++at)
        native.push_back(*at == u'\\' ? '/' : (char)*at);
    return native;
}

// "path:bytes" below a type's root; "." and ".." parts are left out.
void IWriteFile(unsigned type, const std::string& record)
{
    // "a/b:xyz" writes xyz to a/b.txt below the root. Only the first colon splits, so the bytes
    // may hold more of them; without a colon the whole record is the name and the file is empty.
    const size_t colon = record.find(':');
    const std::string name = record.substr(0, colon);
    const std::string bytes = colon == std::string::npos ? std::string() : record.substr(colon + 1);
    fs::path path = IRoot(type);
    std::string part;
    for (char ch : name + "/")
        if (ch == '/' || ch == '\\')
        {
            if (!part.empty() && part != "." && part != "..")
                path /= part;
            part.clear();
        }
        else
            part.push_back(ch);
    // No usable part was left, as with "../:x". Going on would append .txt to the root's own name
    // and write beside the folder instead of inside it.
    if (path == IRoot(type))
        return;
    std::error_code error;
    // Failures are ignored here and by the stream: a name that is too long or collides with a
    // folder just leaves no file, which is no fault of the code under test.
    fs::create_directories(path.parent_path(), error);
    // The suffix is appended as text, so a dot in the name survives: "a.b" becomes a.b.txt.
    std::ofstream(path.string() + ".txt", std::ios::binary) << bytes;
}

// Widens each byte to the code unit of the same value, so the typed texts cover 1 to 255 and no
// surrogates.
std::u16string IWide(const std::string& text)
{
    std::u16string wide;
    for (unsigned char ch : text)
        wide.push_back(ch ? ch : u' ');
    return wide;
}

// The n-th entry of a window's list, selected.
void ISelect(unsigned list, unsigned n)
{
    // A window without the asked-for child gives 0 here, and the step then does nothing.
    if (!list)
        return;
    const unsigned entries = FrameGetChild(list, TEMPLATES_LIST_CHILD_ENTRIES);
    uint32_t code = 0;
    // Each call also returns the entry's code, and the next call continues from that code. Past
    // the last entry the item is 0, so n = 3 on a list of two selects nothing rather than the last
    // entry.
    unsigned item = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_FIRST, 0, &code);
    for (unsigned k = 0; item && k < n; ++k)
        item = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_AFTER, code, &code);
    if (item)
        FrameSendMsg(entries, 102, code, 0);
}

// Works like a user's click: a hidden or disabled button cannot be pressed, so the windows see
// only presses their own state allows.
void IPress(unsigned window, uint32_t child)
{
    // Checked on each press because callers press several buttons in a row and an earlier one may
    // have closed the window.
    if (!window || !FrameIsValid(window))
        return;
    const unsigned button = FrameGetChild(window, child);
    if (button && FrameIsShown(button) && FrameIsEnabled(button))
        FrameNotifyParent(button, 7, 0, 0);
}

void IType(unsigned window, uint32_t child, const std::u16string& text)
{
    if (!window || !FrameIsValid(window))
        return;
    if (const unsigned box = FrameGetChild(window, child))
    {
        // The text is put in first and the box then notifies its parent, so the window's handler
        // reads the new text.
        CtlEditSetText(box, text.c_str());
        FrameNotifyParent(box, 7, 0, 0);
    }
}

// A list's row of an attribute (0 when the window holds no list or no such row).
unsigned IAttribRow(unsigned window, unsigned which, uint32_t attrib)
{
    // The attributes window holds its list as a child, while window 1 is the list itself.
    const unsigned list = which == 0 ? FrameGetChild(window, ATTRIB_CHILD_BUILD) : which == 1 ? window : 0;
    return list ? AttribListGetRow(list, attrib) : 0;
}

// The attribute and PvP steps: the record's text as the step's values.
void IAttribStep(unsigned step, const std::string& text, unsigned* windows, const FrameProc* procs, unsigned* pvpLists)
{
    // Even or absent means the own character, odd the hero.
    const uint32_t agent = IByte(text, 0) & 1 ? kHero : kMe;
    switch (step % 10)
    {
        case 0:
        {
            // A window, made afresh (the list for the record's agent).
            const unsigned which = IByte(text, 1) % 5;
            // A reference into the caller's array, so the new handle replaces the destroyed one
            // for the steps and the clean-up that follow.
            unsigned& w = windows[which];
            if (w && FrameIsValid(w))
                FrameDestroy(w);
            w = FrameCreate(0, 0, 200 + which, procs[which], which == 1 ? agent : 0, nullptr);
            // Sizes run from 0 by 0, when the text is short, up to 1020 by 765, so layouts without
            // any room are tried too.
            if (w)
                FrameSetRect(w, {0, 0}, {(float)(IByte(text, 2) * 4), (float)(IByte(text, 3) * 3)});
            break;
        }
        case 1:
        {
            // The agent's attributes (five bytes each) and points, told as the client tells them.
            std::vector<CharAttrib>& list = s_attrib.attribs[agent];
            // Indexing the map has already made the agent known, even if no attribute follows.
            list.clear();
            // Only whole groups count: a text of 12 bytes gives attributes at 2 and 7, one of 11
            // bytes only the first. Ids may lie past the table and the signed bytes may be
            // negative, which the windows have to bear.
            for (size_t at = 2; at + 5 <= text.size() && list.size() < 64; at += 5)
                list.push_back({IByte(text, at), (int8_t)IByte(text, at + 1), (int8_t)IByte(text, at + 2),
                                (int8_t)IByte(text, at + 3), IByte(text, at + 4) == 255 ? -1 : (int32_t)IByte(text, at + 4)});
            // A signed byte, so the points run from -128 to 127. Its top bit also decides below
            // whether the professions are told, which therefore happens exactly when the points
            // are negative.
            s_attrib.points = (int8_t)IByte(text, 1);
            const std::vector<CharAttrib> told = list; // a handler may ask for the list again
            for (const CharAttrib& a : told)
            {
                const uintptr_t payload[2] = {agent, (uintptr_t)&a};
                FrameBroadcastMsg(CHAR_MSG_ATTRIB_CHANGED, (uintptr_t)payload, 0);
            }
            const uint32_t points[2] = {agent, (uint32_t)s_attrib.points};
            FrameBroadcastMsg(CHAR_MSG_ATTRIB_POINTS, (uintptr_t)points, 0);
            if (IByte(text, 1) & 0x80)
            {
                const uint32_t professions[3] = {agent, s_fake.primary, s_fake.secondary};
                FrameBroadcastMsg(CHAR_MSG_PROFESSIONS, (uintptr_t)professions, 0);
            }
            break;
        }
        case 2:
        {
            // An attribute taken away, maybe one the list never had or past the table.
            const uint32_t left[2] = {agent, IByte(text, 1)};
            // Taken out before the message goes out, so a window that looks the attribute up finds
            // it gone. The message is sent even when nothing was removed.
            if (const auto it = s_attrib.attribs.find(agent); it != s_attrib.attribs.end())
                it->second.erase(std::remove_if(it->second.begin(), it->second.end(),
                                                [&](const CharAttrib& a) { return a.attrib == left[1]; }),
                                 it->second.end());
            FrameBroadcastMsg(CHAR_MSG_ATTRIB_LEFT, (uintptr_t)left, 0);
            break;
        }
        case 3:
        {
            // Stats, faction maxima and the region's word; a stat message for any index.
            for (unsigned k = 0; k < 32; ++k)
                s_attrib.stats[k] = IWord(text, 2 + 4 * k) >> (IByte(text, 1) & 31);
            // These overlap the first four stats: both read the words at 2, 6, 10 and 14, here
            // unshifted and cut to 16 bits.
            for (unsigned f = 0; f < 4; ++f)
                s_attrib.factionMax[f] = IWord(text, 2 + 4 * f) & 0xFFFF;
            s_attrib.region = IByte(text, 1) & 3;
            // Byte 1 goes up to 255 while there are 32 stats; for the others kAttribWorld answers
            // 0.
            FrameBroadcastMsg(CHAR_MSG_STAT_CHANGED, IByte(text, 1), 0);
            FrameBroadcastMsg(0x10000068 + IByte(text, 1) % 4, 0, 0);
            break;
        }
        case 4:
        {
            // A title changed or appeared, with any tiers and points, or the player's displayed tier.
            const uint32_t index = IByte(text, 1);
            // The top bit of byte 2 removes the title instead of setting it. The message follows
            // either way, so windows also hear of a title that the lookup no longer finds.
            if (IByte(text, 2) & 0x80)
                s_attrib.titles.erase(index);
            else
                s_attrib.titles[index] = {IWord(text, 3), IWord(text, 7), IByte(text, 11), IWord(text, 12), IByte(text, 16),
                                          IByte(text, 17), IByte(text, 18) == 255 ? 0xFFFFFFFF : IWord(text, 18),
                                          IByte(text, 22), IByte(text, 23), nullptr, nullptr};
            s_attrib.displayed = IByte(text, 24);
            FrameBroadcastMsg(CHAR_MSG_TITLE, index, 0);
            // Half of the messages name the own player, the others any id, which the windows may
            // have to ignore.
            const uint32_t shown[2] = {IByte(text, 2) & 1 ? kPlayer : IByte(text, 25), s_attrib.displayed};
            FrameBroadcastMsg(CHAR_MSG_PLAYER_TITLE, (uintptr_t)shown, 0);
            break;
        }
        case 5:
        {
            // Badges, the build frames' agent, the account record.
            s_attrib.badge = IWord(text, 2);
            const uint32_t badge[3] = {IByte(text, 1) & 1 ? kPlayer : IByte(text, 6), 0, s_attrib.badge};
            FrameBroadcastMsg(ATTRIB_MSG_PLAYER_BADGE, (uintptr_t)badge, 0);
            FrameBroadcastMsg(ATTRIB_MSG_BUILD_AGENT, IByte(text, 1) & 2 ? kHero : IByte(text, 7), 0);
            s_attrib.accountName = IWide(text.size() > 20 ? text.substr(20) : std::string());
            // Set after every assignment, since assigning the string may move its characters.
            s_attrib.account.name = s_attrib.accountName.c_str();
            for (unsigned k = 0; k < 6; ++k)
                s_attrib.account.values[k] = IByte(text, 8 + k);
            // Read before the flag is set: the first record of an input is told as created, later
            // ones as a changed name or changed values, by bit 4 of byte 1.
            const bool created = !s_attrib.hasAccount;
            s_attrib.hasAccount = true;
            FrameBroadcastMsg(created ? CHAR_MSG_ACCT_CREATED : IByte(text, 1) & 4 ? CHAR_MSG_ACCT_NAME : CHAR_MSG_ACCT_VALUES,
                              (uintptr_t)&s_attrib.account, 0);
            break;
        }
        case 6:
        {
            // A rank button pressed, in the window's list or the list alone, where it can be.
            const unsigned which = IByte(text, 1) & 1;
            const unsigned w = windows[which];
            if (!w || !FrameIsValid(w))
                break;
            // The place comes from the three low bits of the byte whose bit 8 picks the button. It
            // changes without a message, so the buttons may still show the state of the former
            // place when one is pressed.
            s_attrib.place = {(IByte(text, 3) & 1) != 0, (IByte(text, 3) & 2) != 0, (IByte(text, 3) & 4) != 0};
            if (const unsigned row = IAttribRow(w, which, IByte(text, 2)))
            {
                const unsigned button = FrameGetChild(FrameGetChild(row, IByte(text, 3) & 8 ? ATTRIB_ROW_CHILD_INC : ATTRIB_ROW_CHILD_DEC), 0);
                if (button && FrameIsShown(button) && FrameIsEnabled(button))
                    FrameNotifyParent(button, 7, 0, 0);
            }
            break;
        }
        case 7:
        {
            // A PvP list set up for a kind, an item type, a profession and a slot within the tables.
            const unsigned which = IByte(text, 1) & 1;
            unsigned& list = pvpLists[which];
            if (!list || !FrameIsValid(list) || (IByte(text, 1) & 2))
            {
                if (list && FrameIsValid(list))
                    FrameDestroy(list);
                // Passed by address and gone at the end of this block, as are the other payloads
                // built in these steps.
                const PvpItemListCreate create = {agent, IWord(text, 2), which};
                list = FrameCreate(0, 0, 300 + which, PvpItemListProc, (uintptr_t)&create, nullptr);
                if (list)
                    FrameSetRect(list, {0, 0}, {300, 300});
            }
            if (!list)
                break;
            // The kind may equal PVP_ITEM_KINDS, one past the last. The profession and the slot
            // stay below their "none" values, and the item type is any byte.
            const PvpItemListSetup setup = {agent, IByte(text, 6) % (PVP_ITEM_KINDS + 1), IByte(text, 7),
                                            IByte(text, 8) % PVP_ITEM_NO_PROFESSION, IByte(text, 9) % PVP_ITEM_NO_SLOT};
            FrameSendMsg(list, PVP_LIST_MSG_SETUP, (uintptr_t)&setup, 0);
            break;
        }
        case 8:
        {
            // A PvP list's entry chosen by id, the lists refreshed.
            const unsigned list = pvpLists[IByte(text, 1) & 1];
            if (!list || !FrameIsValid(list))
                break;
            // The id need not be in the list; the selection is then read back into a variable that
            // starts at -1.
            FrameSendMsg(list, PVP_LIST_MSG_SELECT, IWord(text, 2) & 0xFFFF, 0);
            int32_t selection = -1;
            FrameSendMsg(list, PVP_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&selection);
            FrameSendMsg(list, PVP_LIST_MSG_REFRESH, 0, 0);
            break;
        }
        default:
        {
            // The account's unlocks and an equipment record arrived.
            FrameBroadcastMsg(ACCOUNT_MSG_PVP_COMMITTED, 0, 0);
            // An odd byte names the character's own inventory; otherwise the message is about an
            // arbitrary one.
            const uint32_t inventory = IByte(text, 1) & 1 ? kInventory : IWord(text, 2);
            FrameBroadcastMsg(ITEM_MSG_EQUIP_SPEC, (uintptr_t)&inventory, 0);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ISetUpOnce();
    // Fakes, templates and files go back to their starting state, so that a crash can be
    // reproduced from its input alone.
    s_fake = IFake();
    AccountCliTemplateClearAll();
    std::error_code error;
    for (unsigned type : {0u, 1u})
    {
        fs::remove_all(IRoot(type), error);
        fs::create_directories(IRoot(type), error);
    }

    // Starts with one record so that back() is valid. The bytes 41 42 00 43 give the records "AB"
    // and "C"; zeros in a row give empty records, which the loop skips.
    std::vector<std::string> records(1);
    for (size_t at = 0; at < size; ++at)
        if (data[at])
            records.back().push_back((char)data[at]);
        else
            records.emplace_back();

    s_attrib = IAttribFake();
    // Window handles by kind, 0 for none. At most one window of each kind is open at a time, but
    // different kinds may be open together.
    unsigned windows[7] = {};
    unsigned attribWindows[5] = {};
    unsigned pvpLists[2] = {};
    const FrameProc attribProcs[5] = {AttribFrameProc, AttribListProc, AttribFactionsProc, AttribTitlesProc,
                                      AttribAccountProc};
    // The steps rely on this order: 0 and 1 load, 2 and 3 save, 4 manages, 5 and 6 are the code
    // windows, and among the first four the odd ones are for equipment.
    const FrameProc procs[7] = {TemplatesLoadSkillProc, TemplatesLoadEquipProc, TemplatesSaveSkillProc,
                                TemplatesSaveEquipProc, TemplatesManageProc, TemplatesCodeSkillProc,
                                TemplatesCodeEquipProc};
    for (const std::string& record : records)
    {
        if (record.empty())
            continue;
        const uint8_t op = (uint8_t)record[0];
        const std::string text = record.substr(1);
        if (op >= 0xC0)
        {
            IAttribStep(op - 0xC0, text, attribWindows, attribProcs, pvpLists);
            continue;
        }
        // The text's first byte picks the window. An empty text gives 0, so any step on a window
        // above 0 has at least one byte and its substr(1) cannot throw.
        const unsigned which = text.empty() ? 0 : (uint8_t)text[0] % 7;
        unsigned& w = windows[which];
        // A window can close itself when a button is pressed, which leaves a stale handle here.
        if (w && !FrameIsValid(w))
            w = 0;
        switch (op % 12)
        {
            case 0:
                // Op 0 writes a skill template, op 12 an equipment template, op 24 a skill
                // template again.
                IWriteFile(op / 12 % 2, text);
                break;
            case 1:
            {
                // A window, made afresh; the record's type and agent come from the text.
                if (w)
                    FrameDestroy(w);
                // The manage window takes any type from 0 to 3, 2 by default; for the load and
                // save windows the type has to match the procedure chosen by the same index.
                const uintptr_t type = which == 4 ? (text.size() > 1 ? (uint8_t)text[1] % 4 : 2) : (which & 1);
                const uintptr_t agent = text.size() > 2 && (text[2] & 1) ? kHero : kMe;
                std::vector<uintptr_t> create = {type, agent};
                if (which >= 5)
                    create = {};
                // The code windows take no parameter and get 0; the others get the address of the
                // type and agent pair.
                w = FrameCreate(0, 0, 100 + which, procs[which], create.empty() ? 0 : (uintptr_t)create.data(), nullptr);
                if (w)
                    FrameSetRect(w, {0, 0}, {600, 400});
                break;
            }
            case 2:
                if (w && which < 4)
                    ISelect(FrameGetChild(w, which < 2 ? TEMPLATES_LOAD_CHILD_LIST : TEMPLATES_SAVE_CHILD_LIST),
                            text.size() > 1 ? (uint8_t)text[1] % 8 : 0);
                break;
            case 3:
                // Both buttons are pressed in turn, so an entry that opening left in place is
                // loaded by the same record.
                if (w && which < 2)
                    for (uint32_t child : {TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_LOAD_CHILD_LOAD})
                        IPress(w, child);
                else if (w && which < 4)
                    IPress(w, text.size() > 1 && (text[1] & 1) ? TEMPLATES_SAVE_CHILD_OPEN : TEMPLATES_SAVE_CHILD_SAVE);
                break;
            case 4:
                // For the code windows, byte 1 chooses the box and is also the first character
                // typed into it.
                if (w && which >= 2 && which < 4)
                    IType(w, TEMPLATES_SAVE_CHILD_NAME, IWide(text.substr(1)));
                else if (w && which >= 5)
                    IType(w, (text.size() > 1 && (text[1] & 1)) ? TEMPLATES_CODE_CHILD_NAME : TEMPLATES_CODE_CHILD_CODE,
                          IWide(text.substr(1)));
                break;
            case 5:
                if (w && which == 4)
                {
                    // The message writes the page's handle here; it stays 0 when there is no such
                    // page.
                    unsigned page = 0;
                    FrameSendMsg(FrameGetChild(w, TEMPLATES_MANAGE_CHILD_PAGES), 88, text.size() > 1 ? (uint8_t)text[1] % 2 : 0,
                                 (uintptr_t)&page);
                    if (!page)
                        break;
                    ISelect(FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST), text.size() > 2 ? (uint8_t)text[2] % 8 : 0);
                    const uint32_t child = text.size() > 3 ? (uint8_t)text[3] % 5 : 1;
                    IPress(page, child);
                    if (!FrameIsValid(page)) // the close button closes the window
                        break;
                    // There when a press opened it, now or in an earlier record.
                    if (const unsigned dialog = FrameGetChild(page, TEMPLATES_PAGE_CHILD_DIALOG))
                    {
                        // substr throws for a start past the end, so the offset is capped for
                        // texts shorter than four bytes.
                        IType(dialog, TEMPLATES_RENAME_CHILD_NAME, IWide(text.substr(std::min<size_t>(4, text.size()))));
                        IPress(dialog, TEMPLATES_RENAME_CHILD_RENAME);
                    }
                }
                break;
            case 6:
                if (w && which >= 5)
                    for (uint32_t child : {TEMPLATES_CODE_CHILD_LOAD, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_LINK})
                        IPress(w, child);
                break;
            case 7:
                s_fake.primary = text.size() > 1 ? (uint8_t)text[1] % 12 : 1;
                s_fake.secondary = text.size() > 2 ? (uint8_t)text[2] % 12 : 0;
                // The byte is repeated in all four places: 5 gives 0x05050505.
                s_fake.bits = text.size() > 3 ? (uint8_t)text[3] * 0x01010101u : 0;
                // The place comes from op's upper bits. Op 7 is an outpost and nothing else, op 19
                // (0x13) no outpost, op 103 (0x67) an observed outpost, op 139 (0x8B) a locked
                // one. Observing and locked cannot meet, since such an op would be 0xE0 or more
                // and go to the attribute steps.
                s_fake.outpost = !(op & 0x10);
                s_fake.observing = (op & 0x20) && (op & 0x40);
                s_fake.locked = (op & 0x80) != 0;
                FrameBroadcastMsg(0x1000012A, 0, 0);
                break;
            case 8:
            {
                const uint32_t hero[2] = {1, kHero};
                FrameBroadcastMsg(TEMPLATES_MSG_HERO_GONE, (uintptr_t)hero, 0);
                break;
            }
            case 9:
            {
                // Cleared first, so a short text leaves the rest of the record zero and nothing of
                // the former one remains.
                s_fake.spec = {};
                // Raw bytes go over the whole record, counts and ids included, so the windows meet
                // values that no server would send.
                memcpy(&s_fake.spec, text.data(), std::min(text.size(), sizeof(s_fake.spec)));
                const uint32_t inventory = kInventory;
                FrameBroadcastMsg(ITEM_MSG_EQUIP_SPEC, (uintptr_t)&inventory, 0);
                break;
            }
            case 10:
                if (w && which < 2)
                    IPress(w, TEMPLATES_LOAD_CHILD_RELOAD);
                break;
            default:
                if (w)
                {
                    FrameDestroy(w);
                    w = 0;
                }
                break;
        }
    }
    // The frame system outlives the input, so windows left open would receive the next input's
    // broadcasts. Those that closed themselves are skipped.
    for (unsigned w : windows)
        if (w && FrameIsValid(w))
            FrameDestroy(w);
    for (unsigned w : attribWindows)
        if (w && FrameIsValid(w))
            FrameDestroy(w);
    for (unsigned w : pvpLists)
        if (w && FrameIsValid(w))
            FrameDestroy(w);
    return 0;
}
