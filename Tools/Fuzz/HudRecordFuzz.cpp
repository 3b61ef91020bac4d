// libFuzzer target of the HUD's records from the game: the input is a script of chat lines as the
// comm and character clients post them (any comm type, texts built from quote tags, paragraph
// marks, brackets, semicolons, a valid template code and stray characters; sender lines with
// coded senders, named lines with extra words, player lines of known and unknown players) into a
// chat log on a fake world, with expanding, filters, time stamps, timed-out lines and clicks on
// anchors between them; and the same texts through the mark-up rewrites and the
// typed-line rules directly. Nothing may read out of bounds, assert, leak or hang; the log never
// holds more than 512 lines and every rewrite ends with its terminator.
#include "Tools/Fuzz/FuzzDevice.h"
#include "Tools/Fuzz/FuzzInterface.h"

#include "Vy/Account/AcctTemplate.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Hud/Chat/GmChat.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/StringFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct IRecordReader
{
    const uint8_t* data;
    size_t size, at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= (uint32_t)Byte() << (8 * i);
        return w;
    }
};

void ICheck(bool ok)
{
    if (!ok)
        abort();
}

std::u16string s_code; // a valid skill template code

// A text from pieces that steer the rewrites.
std::u16string IText(IRecordReader& r)
{
    std::u16string text;
    const unsigned pieces = r.Byte() % 24;
    for (unsigned i = 0; i < pieces; ++i)
    {
        switch (r.Byte() % 12)
        {
            case 0: text += u"<quote>"; break;
            case 1: text += u"<p>"; break;
            case 2: text += u"["; break;
            case 3: text += u"]"; break;
            case 4: text += u";"; break;
            case 5: text += s_code; break;
            case 6: text += u"<"; break;
            case 7: text += u"Ann"; break;
            case 8: text += u" "; break;
            case 9: text += u"<quote=3>"; break;
            default:
            {
                const char16_t ch = (char16_t)(r.Byte() | (r.Byte() % 4 ? 0 : r.Byte() << 8));
                if (ch >= 0x20)
                    text += ch;
                break;
            }
        }
    }
    return text;
}

const char* StringFile()
{
    static char path[64];
    if (!path[0])
        snprintf(path, sizeof(path), "/tmp/HudRecordFuzz.%d.str", (int)getpid());
    return path;
}

const uint16_t s_playerName[] = {0x100, 0x107, u'B', u'o', u'b', 1, 0};

const GmChatWorld FUZZ_WORLD = {
    [] { return false; },
    [] { return false; },
    [] { return 1u; },
    [] { return false; },
    [] { return 0; },
    [] { return 0u; },
    [] { return 0u; },
    [](const char16_t*, uint32_t) {},
    [](const char*) {},
    [] {},
    [](unsigned, const uint16_t*) {},
    [](uint32_t player) -> const uint16_t* { return player % 2 ? s_playerName : nullptr; },
    [](const char16_t*) { return 0u; },
    [](uint32_t) {},
};

void Setup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    atexit([] { remove(StringFile()); });
    // String 0 shows its literal, string 1 (the log's empty prefix) is empty.
    TextSetDownloadFunc(nullptr, 4);
    const strfile::Bytes file = strfile::File({strfile::RawRecord(u"%str1%"),
                                               strfile::RawRecord(u""), strfile::EmptyRecord(),
                                               strfile::EmptyRecord()});
    FILE* f = fopen(StringFile(), "wb");
    if (!f)
        abort();
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    static char16_t name[MAX_PATH];
    if (!ExePathFromNative(StringFile(), name, MAX_PATH))
        abort();
    const char16_t* names[] = {name};
    TextSetLanguageFiles(0, 1, names);
    static HGrDevice s_device = FuzzInterfaceStart();
    ConstStartup();
    PrefResetForTests();
    GmChatSetWorld(&FUZZ_WORLD);
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    TArray<char16_t> code;
    s_code = AccountTemplateSkillToCode(&skill, &code);
    // At exit the process's context is the default one again.
    static HGrDevice* s_keptDevice = &s_device;
    atexit([] {
        PropContextSet(context);
        GmChatSetWorld(nullptr);
        FuzzInterfaceStop(*s_keptDevice);
        PropContextSet(nullptr);
    });
}

void IPump()
{
    for (int i = 0; i < 200 && TextGetDecodeCounts(nullptr, nullptr); ++i)
        TextUpdate(16);
    FrameLayoutPass();
    TextRecycleBuffers();
}

unsigned IPage(unsigned log)
{
    const unsigned view = FrameGetChild(log, 0);
    return view ? CtlViewGetPageFrame(view) : 0;
}

// The mark-up rewrites and the typed-line rules on the text directly.
void IPure(IRecordReader& r, const std::u16string& text)
{
    const uint32_t commType = r.Byte() % 17;
    TArray<char16_t> array;
    array.Append(text.c_str(), (unsigned)text.size() + 1);
    GmChatLineQuotePieces(commType, &array);
    ICheck(array.Count() && !array[array.Count() - 1]);
    std::vector<GmChatQuote> quotes;
    const GmChatMarkup markup = {commType, GmChatMessageColour(commType), (unsigned)(r.Byte() % 4),
                                 [](uint32_t, void*) { return std::u16string(u"D"); }, nullptr};
    GmChatLineLinkTemplates(markup, &array, &quotes);
    ICheck(array.Count() && !array[array.Count() - 1]);
    for (size_t i = 0; i < quotes.size(); ++i)
        ICheck(quotes[i].linkId == 2 + i && quotes[i].templateType < ACCOUNT_TEMPLATE_TYPES);
    const unsigned tab = r.Byte() % CHAT_TABS;
    const std::u16string typed = text.substr(0, 130);
    const std::u16string line = GmChatComposeLine(tab, typed.c_str(), u"Ann");
    ICheck(line.size() <= typed.size() + 5);
    const GmChatCheck check = GmChatCheckText(typed.c_str(), (int)(r.Byte() % 9) - 2, r.Byte() & 1);
    ICheck(check.marks.empty() || check.marks.size() == typed.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    ChatInit();
    IRecordReader r = {data, size};
    const unsigned log = FrameCreate(0, 0, CHAT_CHILD_LOG, GmChatLogProc, 0, u"Log");
    FrameSetRect(log, {10, 10}, {300, 200});
    std::vector<std::vector<uint16_t>> kept;
    auto keep = [&](const uint16_t* coded) {
        std::vector<uint16_t> words;
        do
            words.push_back(*coded);
        while (*coded++);
        kept.push_back(words);
        return (uintptr_t)kept.back().data();
    };
    unsigned ops = 0;
    while (r.More() && ops++ < 64)
    {
        const uint8_t op = r.Byte() % 12;
        const uint32_t commType = r.Byte() % 18;
        const std::u16string text = IText(r);
        const uintptr_t coded =
            keep(TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0));
        switch (op)
        {
            case 0:
            case 1: FrameBroadcastMsg(CHAT_UI_LINE, commType, coded); break;
            case 2:
            {
                const uintptr_t words[3] = {commType, coded, op % 2 ? 0 : (uintptr_t)s_playerName};
                FrameBroadcastMsg(CHAT_UI_LINE_SENDER, (uintptr_t)words, 0);
                break;
            }
            case 3:
            {
                const std::u16string extra = r.Byte() % 2 ? u"" : u"[Guild]";
                const uintptr_t words[4] = {commType, coded, (uintptr_t)u"Ann Vale",
                                            (uintptr_t)extra.c_str()};
                FrameBroadcastMsg(CHAT_UI_LINE_NAMED, (uintptr_t)words, 0);
                break;
            }
            case 4:
            {
                const uintptr_t words[3] = {commType, coded, r.Word()};
                FrameBroadcastMsg(CHAT_UI_LINE_PLAYER, (uintptr_t)words, 0);
                break;
            }
            case 5: FrameSendMsg(log, CHAT_LOG_MSG_EXPANDED, r.Byte() & 1, 0); break;
            case 6:
            {
                // A filter or time-stamp change as the preferences announce it (setting a flag
                // needs the interface's event context, which a fuzz run does not have).
                const unsigned flags[] = {4, 6, 7, 8, 9, 10, CHAT_PREF_FLAG_TIME_STAMPS};
                FrameBroadcastMsg(CHAT_UI_PREF_FLAG, flags[r.Byte() % 7], r.Byte() & 1);
                break;
            }
            case 7:
            case 8:
            {
                // A line whose fade time passed, then the window collapsed or expanded.
                const unsigned page = IPage(log);
                if (const unsigned item = page ? FrameGetChild(page, r.Byte() % 8) : 0)
                    FrameSendMsg(item, CHAT_LINE_MSG_SET_TIMED_OUT, 1, 0);
                FrameSendMsg(log, CHAT_LOG_MSG_EXPANDED, op == 8, 0);
                break;
            }
            case 9:
            {
                // A click on an anchor of a line.
                const unsigned page = IPage(log);
                const unsigned item = page ? FrameGetChild(page, r.Byte() % 8) : 0;
                if (const unsigned control = item ? FrameGetChild(item, 0) : 0)
                    FrameNotifyParent(control, FRAME_NOTIFY_EX + 1, r.Byte() % 6, r.Byte() & 1);
                break;
            }
            case 10: FrameBroadcastMsg(CHAT_UI_REDECODE, 0, 0); break;
            default: IPure(r, text); break;
        }
        IPump();
    }
    unsigned items = 0;
    if (const unsigned page = IPage(log))
        for (unsigned item = CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_FIRST, 0, nullptr);
             item; item = FrameGetRelative(page, FRAME_REL_NEXT_SIBLING, item))
            ++items;
    ICheck(items <= CHAT_LOG_LINES);
    FrameDestroy(log);
    ChatReset();
    PrefResetForTests();
    IPump();
    return 0;
}
