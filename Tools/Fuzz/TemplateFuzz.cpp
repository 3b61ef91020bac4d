// libFuzzer target of the template windows: template files written by hand in the user-data
// folder (any folder, name and bytes, skills and equipment), then the list, load, save, manage and
// code windows of both types driven on a fake character whose professions, place and equipment
// come from the input: entries selected by index and opened, names typed and saved, templates
// deleted and renamed, codes pasted and loaded, targets changed and heroes gone. Whatever the
// input, nothing asserts and no request names an attribute, skill or PvP item past its table.
//
// The input is a run of records separated by 0 bytes: the first byte of a record picks the step,
// the rest is its text.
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
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr uint32_t kMe = 10, kHero = 40, kInventory = 500;

struct IFake
{
    bool observing = false, outpost = true, pvp = true, locked = false;
    uint32_t primary = 1, secondary = 0, bits = 0;
    AccountTemplateDataEquip spec = {};
};
IFake s_fake;

[[noreturn]] void IFail(const char* what)
{
    fprintf(stderr, "TemplateFuzz: %s\n", what);
    std::abort();
}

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
        if (profession >= CHAR_PROFESSIONS)
            IFail("a secondary profession past the table was sent");
    },
    [](uint32_t, unsigned count, const uint32_t* ids, const uint32_t* ranks)
    {
        if (count > ACCOUNT_TEMPLATE_ATTRIBS)
            IFail("more attributes than a template holds were sent");
        for (unsigned k = 0; k < count; ++k)
            if (ids[k] >= CHAR_ATTRIBS || ranks[k] > 12)
                IFail("an attribute past the table was sent");
    },
    [](uint32_t, const uint32_t* skills)
    {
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
        return true;
    },
    nullptr,
    nullptr,
    nullptr,
    [](const uint16_t*) {},
};

fs::path s_docs;

void ISetUpOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    s_docs = fs::temp_directory_path() / ("TemplateFuzz." + std::to_string(getpid()));
    fs::create_directories(s_docs);
    setenv("XDG_DOCUMENTS_DIR", s_docs.c_str(), 1);
    GameClientsRegisterOnce();
    // One context, device and frame system for the whole run, as the client has.
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    static HGrDevice s_device = FuzzInterfaceStart();
    ConstStartup();
    PrefResetForTests();
    TemplatesSetWorldForTests(&kWorld);
    static HGrDevice* s_keptDevice = &s_device;
    atexit([] {
        PropContextSet(context);
        FuzzInterfaceStop(*s_keptDevice);
        PropContextSet(nullptr);
        std::error_code error;
        fs::remove_all(s_docs, error);
    });
}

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
    if (path == IRoot(type))
        return;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream(path.string() + ".txt", std::ios::binary) << bytes;
}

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
    if (!list)
        return;
    const unsigned entries = FrameGetChild(list, TEMPLATES_LIST_CHILD_ENTRIES);
    uint32_t code = 0;
    unsigned item = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_FIRST, 0, &code);
    for (unsigned k = 0; item && k < n; ++k)
        item = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_AFTER, code, &code);
    if (item)
        FrameSendMsg(entries, 102, code, 0);
}

void IPress(unsigned window, uint32_t child)
{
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
        CtlEditSetText(box, text.c_str());
        FrameNotifyParent(box, 7, 0, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ISetUpOnce();
    s_fake = IFake();
    AccountCliTemplateClearAll();
    std::error_code error;
    for (unsigned type : {0u, 1u})
    {
        fs::remove_all(IRoot(type), error);
        fs::create_directories(IRoot(type), error);
    }

    std::vector<std::string> records(1);
    for (size_t at = 0; at < size; ++at)
        if (data[at])
            records.back().push_back((char)data[at]);
        else
            records.emplace_back();

    unsigned windows[7] = {};
    const FrameProc procs[7] = {TemplatesLoadSkillProc, TemplatesLoadEquipProc, TemplatesSaveSkillProc,
                                TemplatesSaveEquipProc, TemplatesManageProc, TemplatesCodeSkillProc,
                                TemplatesCodeEquipProc};
    for (const std::string& record : records)
    {
        if (record.empty())
            continue;
        const uint8_t op = (uint8_t)record[0];
        const std::string text = record.substr(1);
        const unsigned which = text.empty() ? 0 : (uint8_t)text[0] % 7;
        unsigned& w = windows[which];
        if (w && !FrameIsValid(w))
            w = 0;
        switch (op % 12)
        {
            case 0:
                IWriteFile(op / 12 % 2, text);
                break;
            case 1:
            {
                // A window, made afresh; the record's type and agent come from the text.
                if (w)
                    FrameDestroy(w);
                const uintptr_t type = which == 4 ? (text.size() > 1 ? (uint8_t)text[1] % 4 : 2) : (which & 1);
                const uintptr_t agent = text.size() > 2 && (text[2] & 1) ? kHero : kMe;
                std::vector<uintptr_t> create = {type, agent};
                if (which >= 5)
                    create = {};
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
                if (w && which < 2)
                    for (uint32_t child : {TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_LOAD_CHILD_LOAD})
                        IPress(w, child);
                else if (w && which < 4)
                    IPress(w, text.size() > 1 && (text[1] & 1) ? TEMPLATES_SAVE_CHILD_OPEN : TEMPLATES_SAVE_CHILD_SAVE);
                break;
            case 4:
                if (w && which >= 2 && which < 4)
                    IType(w, TEMPLATES_SAVE_CHILD_NAME, IWide(text.substr(1)));
                else if (w && which >= 5)
                    IType(w, (text.size() > 1 && (text[1] & 1)) ? TEMPLATES_CODE_CHILD_NAME : TEMPLATES_CODE_CHILD_CODE,
                          IWide(text.substr(1)));
                break;
            case 5:
                if (w && which == 4)
                {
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
                    if (const unsigned dialog = FrameGetChild(page, TEMPLATES_PAGE_CHILD_DIALOG))
                    {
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
                s_fake.bits = text.size() > 3 ? (uint8_t)text[3] * 0x01010101u : 0;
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
                s_fake.spec = {};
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
    for (unsigned w : windows)
        if (w && FrameIsValid(w))
            FrameDestroy(w);
    return 0;
}
