// The message of the day.
#include "Vy/Ui/Account/ActMotd.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/OsTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/TokenTable.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Account/ActCtlLogin.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>

namespace
{

// Fills the news panel beside the login dialog and runs its collapsible messages.
// CActMotdPanel::Fill opens the archive's profile and hands it to ActMotdCollect with the
// language, region and clock; the records that come back each become one CActMotdItem frame in the
// list. An item reads its record only in OnCreate and then opens and closes by itself through
// Toggle, asking its parent for a new layout. The panel holds the profile between fills, and the
// clock is reached through s_clock, which ActMotdSetClock can exchange.
constexpr unsigned MOTD_TOKEN_CHARS = 256;
constexpr uint32_t MOTD_TEXT_ANNOUNCE = 33250;
constexpr int32_t MOTD_ANNOUNCE_STYLE = 8;
constexpr float MOTD_FADE_SECONDS = 0.25f;
constexpr float MOTD_ITEM_WIDTH = 310;
constexpr uint32_t MOTD_ITEM_ART = 192406;
constexpr float MOTD_ITEM_MARGIN = 16;
constexpr float MOTD_TEXT_X = 20;
constexpr uint32_t MOTD_BODY_STYLES = 0x301;
constexpr uint32_t MOTD_HEADER_STYLES = 0x300;
constexpr uint32_t MOTD_HEADER_EFFECTS = 272;
constexpr uint32_t MOTD_TOGGLE_SOUND = 175330;
constexpr uint32_t MOTD_LIST_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr unsigned MOTD_URL_CHARS = 256;
constexpr uint32_t MOTD_CURSOR_HAND = 1;
constexpr uint32_t MOTD_NOTIFY_ANCHOR = FRAME_NOTIFY_EX + 1;

// Languages take the low 16 bits and regions the high 16, the same layout as the mask in
// ActMotdCollect: LangGerman 0x8 is 1 << 3 and LocEurope 0x40000 is 0x10000 << 2. A token is
// unknown to ActMotdParseFlags until it has a row here.
const TokenTableEntry s_motdTokens[] = {
    {u"LangEnglish", 0x1},       {u"LangKorean", 0x2},      {u"LangFrench", 0x4},    {u"LangGerman", 0x8},
    {u"LangItalian", 0x10},      {u"LangSpanish", 0x20},    {u"LangCHT", 0x40},      {u"LangCHS", 0x80},
    {u"LangJPN", 0x100},         {u"LangPolish", 0x200},    {u"LangRussian", 0x400}, {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000},      {u"LocEurope", 0x40000},   {u"LocCHT", 0x80000},    {u"LocJPN", 0x100000},
    {u"LocCHS", 0x200000},       {u"LocCHN", 0x400000},
};

const TokenTable& IMotdTokens()
{
    // Built on the first call and kept for the rest of the run, so the token rows are set up once
    // however many values are parsed.
    static const TokenTable s_table = [] {
        TokenTable table;
        TokenTableInit(&table, arrsize(s_motdTokens), s_motdTokens);
        return table;
    }();
    return s_table;
}

// A calendar window: {month, day, hour} to {month, day, hour}, the end in the next year when set.
struct IMotdSeason
{
    uint8_t startMonth, startDay, startHour;
    uint8_t endMonth, endDay, endHour;
    bool endNextYear;
    // Text ids; they are shown through the id and not through a string, as they differ from
    // ACT_MOTD_LITERAL.
    uint32_t header, body;
};
// Each row is tested alone, so overlapping windows both show: on 16 April the rows from 3 April
// and from 15 April each add a message, in row order. The winter season needs two rows because the
// year is taken from today: on 1 January at 10 the December row starts eleven months ahead, and
// only the row {1, 1, 0, 1, 2, 20} matches.
const IMotdSeason s_motdSeasons[] = {
    {1, 24, 20, 2, 7, 20, false, 99835, 99836},   {6, 20, 19, 7, 4, 19, false, 99845, 99846},
    {10, 11, 19, 11, 2, 20, false, 99855, 99856}, {12, 12, 20, 1, 2, 20, true, 99859, 99860},
    {1, 1, 0, 1, 2, 20, false, 99859, 99860},     {3, 7, 19, 3, 21, 19, false, 99837, 99838},
    {4, 1, 7, 4, 2, 7, false, 99839, 99840},      {4, 3, 19, 4, 17, 19, false, 99841, 99842},
    {4, 15, 19, 5, 6, 19, false, 99843, 79553},   {7, 17, 19, 7, 31, 19, false, 99847, 99848},
    {8, 18, 19, 9, 1, 19, false, 99849, 99850},   {9, 6, 19, 9, 20, 19, false, 99851, 99852},
    {10, 1, 7, 11, 1, 8, false, 99853, 99854},    {11, 14, 20, 11, 28, 20, false, 99857, 99858},
};

struct IMotdWeek
{
    // The id is compared with the current week of one rotation; header and body are text ids.
    uint32_t id, header, body;
};
// Searched with weekA only. The ids are in no order, so the lookup is linear, and an id must stand
// only once because the search stops at the first hit.
const IMotdWeek s_motdWeeksA[] = {
    {24, 100075, 100076}, {12, 100069, 100070}, {25, 100073, 100074},  {23, 100081, 100082}, {128, 100085, 100086},
    {129, 100079, 100080}, {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
const IMotdWeek s_motdWeeksB[] = {
    {28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062},
};

// Gives a window's edge in the same time unit as the clock's now, so that the two can be compared
// directly. Edges lie on whole hours, the fields after the hour being zero.
uint64_t IMotdTime(int32_t year, uint8_t month, uint8_t day, uint8_t hour)
{
    const OsTimeDesc desc = {year, month, day, 0, hour, 0, 0};
    return OsTimeFromDesc(&desc);
}

// The flag is shared by all three sources through the pointer: the first record appended by
// whichever source comes first takes true, and every later one gets false.
void IMotdAppend(TArray<ActMotdItemRecord>* items, const char16_t* header, const char16_t* body, uint32_t headerText,
                 uint32_t bodyText, bool* first)
{
    items->Add({header, body, headerText, bodyText, *first});
    *first = false;
}

// Adds at most one message, and none when the week has no row. The two strings are not shown,
// since SetText uses the text id for anything but ACT_MOTD_LITERAL.
void IMotdWeekly(const IMotdWeek* rows, unsigned count, uint32_t week, TArray<ActMotdItemRecord>* items, bool* first)
{
    for (unsigned i = 0; i < count; ++i)
        if (rows[i].id == week)
        {
            IMotdAppend(items, u"...", u"...", rows[i].header, rows[i].body, first);
            return;
        }
}

uint64_t IMotdNow()
{
    return ExeTimeGetFileTime();
}
const ActMotdClock s_ownClock = {IMotdNow, ConstCharGetWeeklyA, ConstCharGetWeeklyB};
// Never null: ActMotdSetClock puts s_ownClock back when it is given null, so Fill calls through it
// without a test.
const ActMotdClock* s_clock = &s_ownClock;

// One message of the list: the expand button, the header and the body shown while open.
class CActMotdItem : public CtlInstance<CActMotdItem>
{
public:
    // The record lives in an array local to Fill, so everything needed from it is taken here and
    // no pointer to it is kept.
    void OnCreate(uintptr_t createParam)
    {
        const ActMotdItemRecord& record = *(const ActMotdItemRecord*)createParam;
        // Language 6 is the LangCHT bit (1 << 6 is 0x40). Its header gets text style 1 in full
        // white, the other languages get style 7 in a slightly darker white.
        const bool cht = TextGetLanguage() == 6;
        const unsigned header =
            FrameCreate(m_frameId, MOTD_HEADER_STYLES, ACT_MOTD_ITEM_HEADER, CtlTextMlProc, 0, nullptr);
        SetText(header, record.header, record.headerText);
        FrameSetTextStyle(header, cht ? 1 : 7);
        FrameSendMsg(header, CTLTEXTML_MSG_SET_TEXT_COLOR, cht ? 0xffffffff : 0xfff0f0f0, 0);
        FrameSendMsg(header, CTLTEXTML_MSG_SET_TEXT_EFFECTS, MOTD_HEADER_EFFECTS, 0);
        const unsigned body =
            FrameCreate(m_frameId, MOTD_BODY_STYLES, ACT_MOTD_ITEM_BODY, CtlTextMlProc, 0, nullptr);
        SetText(body, record.body, record.bodyText);
        const unsigned button = FrameCreate(m_frameId, 0, ACT_MOTD_ITEM_BUTTON, UiCtlBtnExpandFrameProc, 0, nullptr);
        // A press on the header opens and closes the message as the button does.
        FrameSetMouseFlags(header, FRAME_MOUSE_LEFT, 0);
        for (unsigned id : {header, button})
            FrameSetCursor(id, MOTD_CURSOR_HAND);
        // Hidden to agree with m_expanded, which starts false. Toggle then opens the first message
        // the same way a click would, and it has to come after the three children exist because it
        // looks them up by code.
        FrameShow(body, false);
        if (record.expanded)
            Toggle();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // A link inside the header counts as a press on the header, so it toggles the
                // message; only links in the body are opened.
                if ((n.childCode == ACT_MOTD_ITEM_BUTTON && n.notifyId == CTLBTN_NOTIFY_CLICK) ||
                    (n.childCode == ACT_MOTD_ITEM_HEADER &&
                     (n.notifyId == FRAME_NOTIFY_CLICK || n.notifyId == MOTD_NOTIFY_ANCHOR)))
                {
                    char16_t name[UI_ART_NAME_CHARS];
                    // The item has no further use for the sound's handle, so it is closed at once
                    // instead of being kept.
                    HandleCloseSafe(UiPlaySound(UiArtName(MOTD_TOGGLE_SOUND, name), false));
                    Toggle();
                }
                else if (n.childCode == ACT_MOTD_ITEM_BODY && n.notifyId == MOTD_NOTIFY_ANCHOR)
                    OpenLink((uint32_t)n.wparam);
                break;
            }
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                break;
            case FRAME_MSG_PAINT:
            {
                const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
                if (content.layers & 1)
                    UiAddNineGrid(m_frameId, content.client, MOTD_ITEM_ART, {128, 128}, UI_ART_OP, UI_ART_FLAGS, 0);
                break;
            }
            default:
                break;
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = Measure(msg->availableWidth); }

    bool Expanded() const { return m_expanded; }

private:
    // Chooses between a text id and a literal string. Only ACT_MOTD_LITERAL makes the string
    // count; with another id the string is ignored.
    static void SetText(unsigned frame, const char16_t* text, uint32_t textId)
    {
        if (textId != ACT_MOTD_LITERAL)
            CtlTextMlSetCodedText(frame, TextEncodeString(textId));
        else
        {
            // The file's text comes from the server: characters that mean something in a coded
            // string are shown as blanks.
            TArray<char16_t> plain;
            // A null text counts as empty. Each character below STRING_CHAR_FIRST, line breaks
            // included if they lie below it, gives one blank, so the length stays the same.
            for (const char16_t* c = text ? text : u""; *c; ++c)
                plain.Add(*c < STRING_CHAR_FIRST ? u' ' : *c);
            // The array is passed on as a plain pointer, so it needs its own terminator.
            plain.Add(0);
            CtlTextMlSetCodedText(frame, TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, plain.Ptr(), 0u));
        }
    }

    // A link of the body opens its address, or its shown text when it names none. The news comes
    // from the server: only a web address (http or https) is handed on to be opened, never a
    // file or a program the system would start.
    void OpenLink(uint32_t anchor)
    {
        const unsigned body = Child(ACT_MOTD_ITEM_BODY);
        // Zeroed so that the test for an empty address holds even if nothing is written to the
        // buffer.
        char16_t url[MOTD_URL_CHARS] = {};
        CtlTextMlGetAnchorParamText(body, anchor, url, MOTD_URL_CHARS);
        if (!url[0])
            CtlTextMlGetAnchorText(body, anchor, url, MOTD_URL_CHARS);
        if (!StrCmpI(url, u"http://", 7) || !StrCmpI(url, u"https://", 8))
            UiOpenUrlString(url);
        else
            LogMsg(LOG_ERROR, "Account: news link %u is not a web address: %S", anchor, url);
    }

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The texts are measured at MOTD_ITEM_WIDTH, narrower where the list is narrower.
    static float TextWidth(float itemWidth)
    {
        // The left text edge and the right margin are taken off first: an item 400 wide leaves 364
        // and is held to 310, one 300 wide gives 264, and one 30 wide would give -6 and is raised
        // to 0.
        return std::max(0.0f, std::min(MOTD_ITEM_WIDTH, itemWidth - MOTD_TEXT_X - MOTD_ITEM_MARGIN));
    }

    // A missing child counts as size zero. The height offered is so large that only the width
    // limits the text and decides where it wraps.
    Vec2 Size(uint32_t code, float width) const
    {
        const unsigned child = Child(code);
        return child ? FrameMeasure(child, {width, 100000}) : Vec2{0, 0};
    }

    // Must agree with Layout, or the texts run out of the item. With a header 18 high and a body
    // 60 high, a closed item is 18 + 20 + 32 = 70 high and an open one 70 + 60 + 10 = 140.
    Vec2 Measure(float availableWidth) const
    {
        const float width = TextWidth(availableWidth);
        const Vec2 header = Size(ACT_MOTD_ITEM_HEADER, width);
        float height = header.y + 20;
        if (m_expanded)
            height += Size(ACT_MOTD_ITEM_BODY, width).y + 10;
        return {std::min(header.x + 2 * MOTD_ITEM_MARGIN, availableWidth), height + 2 * MOTD_ITEM_MARGIN};
    }

    void Layout(const FrameMsgLayout& layout)
    {
        // Uses the same text width as Measure, so the lines wrap as they did when the height was
        // worked out.
        const float width = TextWidth(layout.clientWidth);
        const Vec2 header = Size(ACT_MOTD_ITEM_HEADER, width);
        const Vec2 body = Size(ACT_MOTD_ITEM_BODY, width);
        float y = 10;
        if (m_expanded)
        {
            // An open body takes the place at y 10 and moves the header past it with a gap of 10:
            // a body 60 high ends at 70 and the header starts at 80. A closed item has its header
            // at 10.
            FrameSetRect(Child(ACT_MOTD_ITEM_BODY), {MOTD_TEXT_X, 10}, body);
            y = body.y + 20;
        }
        FrameSetRect(Child(ACT_MOTD_ITEM_HEADER), {MOTD_TEXT_X, y}, header);
        // Tied to the header's far edge and not to its start, so the button keeps its place beside
        // that edge when the header wraps to more lines. With y 10 and a header 18 high it covers
        // 15 to 31.
        FrameSetRect(Child(ACT_MOTD_ITEM_BUTTON), {0, y + header.y - 13}, {16, 16});
    }

    void Toggle()
    {
        // The flag, the body's visibility and the button's check mark change together here and
        // nowhere else, apart from the body being hidden at creation.
        m_expanded = !m_expanded;
        FrameShow(Child(ACT_MOTD_ITEM_BODY), m_expanded);
        FrameSendMsg(Child(ACT_MOTD_ITEM_BUTTON), CTLBTN_MSG_SET_CHECKED, m_expanded ? 1 : 0, 0);
        FrameRequestLayout(m_frameId);
        // The item's height has changed, so the frame holding it must place its neighbours again
        // as well.
        if (const unsigned parent = FrameGetParent(m_frameId))
            FrameRequestLayout(parent);
    }

    bool m_expanded = false;
};

// The panel: the announcement line and the list of messages.
class CActMotdPanel : public CtlInstance<CActMotdPanel>
{
public:
    // The messages are registered before the first Fill. If the region is not known yet, that Fill
    // ends early and a later network event brings the content.
    void OnCreate(uintptr_t)
    {
        const unsigned announce = FrameCreate(m_frameId, 0, ACT_MOTD_ANNOUNCE, CtlTextProc, 0, u"Announce");
        CtlTextSetCodedText(announce, TextEncodeString(MOTD_TEXT_ANNOUNCE));
        FrameSetTextStyle(announce, MOTD_ANNOUNCE_STYLE);
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, MOTD_LIST_STYLES, ACT_MOTD_LIST, UiCtlViewFrameProc, (uintptr_t)&page, u"List");
        FrameApplyForm(m_frameId, u"Motd");
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        Fill();
    }

    // The panel owns the last profile it loaded; Fill closes the earlier ones.
    void OnDestroy()
    {
        if (m_profile)
            HandleClose(m_profile);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_SCALE_OPTION)
            Fill();
        else if (hdr.msgId == FRAME_MSG_NET_EVENT)
        {
            const FrameMsgNetEvent& event = *(const FrameMsgNetEvent*)wparam;
            if (event.code == NET_EVENT_HELLO || event.code == NET_EVENT_AUTH_FILE)
                Fill();
        }
        return false;
    }

private:
    void Fill()
    {
        // Comes before the region test, so a panel without a region is left faded out. The closing
        // fade runs only when there are messages, which keeps an empty panel invisible too.
        FrameFadeOpacity(m_frameId, 1, 0, MOTD_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        int region = -1;
        if (!ActGetClients().getAuthRegion(&region) || region == -1)
            return;
        const unsigned list = CtlViewGetPageFrame(FrameGetChild(m_frameId, ACT_MOTD_LIST));
        FrameSendMsg(list, 84, 0, 0);
        if (m_profile)
            HandleClose(m_profile);
        // Kept in the member because the records collected below point to strings that belong to
        // this profile.
        m_profile = ProfileCreate();
        char16_t path[MAX_PATH];
        FileMakeArchivePath(ACT_MOTD_FILE, path);
        const bool loaded = ProfileLoadFile(m_profile, path) != 0;
        TArray<ActMotdItemRecord> items;
        // When the file could not be loaded a null profile is passed, and the calendar and weekly
        // messages still appear.
        ActMotdCollect(loaded ? m_profile : HProfile(), TextGetLanguage(), region, s_clock->now(), s_clock->weekA(),
                       s_clock->weekB(), &items);
        // The items get the addresses of records, so they are created only after the array is
        // complete and can no longer move its elements.
        for (unsigned i = 0; i < items.Count(); ++i)
            CtlFrameListCreateItem(list, 0, i, ActMotdItemProc, (uintptr_t)&items[i]);
        if (items.Count())
            FrameFadeOpacity(m_frameId, 0, 1, MOTD_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    }

    HProfile m_profile;
};

} // namespace

// Reads tokens one after another until the string ends. "LangGerman LocEurope" gives 0x8 | 0x40000
// = 0x40008; a null or blank value gives 0 and true. After a false return *flags holds only the
// tokens before the unknown one, so it must not be used.
bool ActMotdParseFlags(const char16_t* value, uint32_t* flags)
{
    ASSERT_TEXT(flags, "flags");
    *flags = 0;
    const char16_t* at = value ? value : u"";
    for (;;)
    {
        while (*at == u' ' || *at == u'\t')
            ++at;
        if (!*at)
            return true;
        char16_t token[MOTD_TOKEN_CHARS];
        unsigned length = 0;
        if (*at == u'"')
        {
            // Quotes let a token contain blanks; without a closing quote it runs to the end of the
            // value. At most 255 characters are stored, and the rest is still consumed so that it
            // does not turn into a token of its own.
            for (++at; *at && *at != u'"'; ++at)
                if (length + 1 < MOTD_TOKEN_CHARS)
                    token[length++] = *at;
            if (*at == u'"')
                ++at;
        }
        else
            for (; *at && *at != u' ' && *at != u'\t'; ++at)
                if (length + 1 < MOTD_TOKEN_CHARS)
                    token[length++] = *at;
        token[length] = 0;
        int32_t bit = -1;
        if (!TokenTableFind(&IMotdTokens(), token, &bit))
        {
            LogMsg(LOG_ERROR, "Unknown flag token '%S' in MotD file", token);
            return false;
        }
        *flags |= (uint32_t)bit;
    }
}

void ActMotdCollect(HProfile profile, uint32_t language, int32_t region, uint64_t now, uint32_t weekA,
                    uint32_t weekB, TArray<ActMotdItemRecord>* items)
{
    if (region == -1)
        region = 0;
    // Exactly one region bit and one language bit: language 3 and region 2 give 0x40000 | 0x8 =
    // 0x40008. Masking with 15 keeps each shift inside its own half.
    const uint32_t mask = (0x10000u << (region & 15)) | (1u << (language & 15));
    bool first = true;
    if (profile)
    {
        const HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
        while (const char16_t* section = ProfileSectionEnumNext(sections))
        {
            if (!StrCmpI(section, u"ChatFilter"))
                continue;
            uint32_t exact = 0, partial = 0;
            if (!ActMotdParseFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact) ||
                !ActMotdParseFlags(ProfileGetString(profile, section, u"partial", u"", 0), &partial))
                continue;
            // With the mask 0x40008, "exact" set to French and German (0xC) fails, as 0xC & mask
            // is only 0x8, while the same value in "partial" passes. Two languages in "exact" can
            // therefore never match. Zero in either one sets no condition.
            if ((exact & mask) != exact || (partial && !(partial & mask)))
                continue;
            IMotdAppend(items, ProfileGetString(profile, section, u"header", u"", 0),
                        ProfileGetString(profile, section, u"text", u"", 0), ACT_MOTD_LITERAL, ACT_MOTD_LITERAL, &first);
        }
        HandleClose(sections);
    }
    OsTimeDesc today;
    OsTimeToDesc(now, &today);
    for (const IMotdSeason& s : s_motdSeasons)
    {
        // The year comes from the time passed in and not from the system clock, so the result
        // depends on the arguments alone.
        const uint64_t start = IMotdTime(today.year, s.startMonth, s.startDay, s.startHour);
        const uint64_t end = IMotdTime(today.year + (s.endNextYear ? 1 : 0), s.endMonth, s.endDay, s.endHour);
        // The end hour itself is outside the window: a season ending at 20 is gone at 20:00 sharp.
        if (start < now && now < end)
            IMotdAppend(items, u"...", u"...", s.header, s.body, &first);
    }
    // Rotation A is appended before rotation B, and the order of the records is the order of the
    // list.
    IMotdWeekly(s_motdWeeksA, arrsize(s_motdWeeksA), weekA, items, &first);
    IMotdWeekly(s_motdWeeksB, arrsize(s_motdWeeksB), weekB, items, &first);
}

uintptr_t ActMotdPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActMotdPanel::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActMotdItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActMotdItem::FrameProc(hdr, wparam, lparam);
}

// Only the pointer is kept, so the caller's clock must outlive its use. A panel that is already
// open takes it up at its next Fill.
void ActMotdSetClock(const ActMotdClock* clock)
{
    s_clock = clock ? clock : &s_ownClock;
}
