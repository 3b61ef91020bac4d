// The battle guide window and its rows.
#include "Vy/Ui/Party/PtBattleGuide.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliTourn.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/GameView/GmContext.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Message and notice numbers have a meaning only together with the control that gets or sends
// them: 86 destroys an item when sent to the list, but refreshes when sent to a row.
enum : uint32_t
{
    BUTTON_STYLES = 0x40100,
    EDIT_STYLES = 0x2C100,
    LABEL_STYLES = 0x100,
    CONFIRM_STYLES = 0x94000,
    VIEW_STYLES = 0x20100,
    LIST_STYLES = 0,
    DESCRIPTION_STYLES = 0x300,
    TITLE_STYLES = 0x80300,
    TITLE_TEXT_STYLE = 8,
    EDIT_MSG_MAX_LENGTH = 88,
    LIST_MSG_DESTROY_ITEM = 86,
    LIST_MSG_SORT_ALL = 94,
    LIST_MSG_SET_SORT = 98,
    LIST_MSG_SELECT = 102,
    ROW_MSG_DESELECT = 84,
    ROW_MSG_SELECT = 85,
    ROW_MSG_REFRESH = 86,
    ROW_NOTIFY_PRESS = 8,
    ROW_NOTIFY_DOUBLE = 9,
    LIST_NOTIFY_ITEM = 7,
    LIST_NOTIFY_DESELECTED = 8,
    LIST_NOTIFY_SELECTED = 9,
    BUTTON_NOTIFY_PRESSED = 7,
    CONFIRM_NOTIFY_YES = 12,
    CONFIRM_MSG_YES_TEXT = 92,
    CONFIRM_MSG_NO_TEXT = 90,
    FRAME_NOTIFY_DESTROYING = 3,
    // Texts.
    TEXT_CLOSE = 24,
    TEXT_YES = 25,
    TEXT_NO = 26,
    TEXT_SHOW_TOURNAMENT = 63141,
    TEXT_NAME_LABEL = 59813,
    TEXT_NAME_LABEL_ALT = 59814,
    TEXT_TITLE = 61770,
    TEXT_TITLE_ALT = 61771,
    TEXT_CONFIRM = 63142,
    TEXT_CONFIRM_ALT = 63143,
    TEXT_JOIN_NONE = 59780,
    TEXT_JOIN_ENTER = 59871,
    TEXT_JOIN_NAMED = 63140,
    TEXT_JOIN_REGISTER = 59783,
    TEXT_JOIN_TOURNAMENT = 59784,
    // Join and StoreName size their buffers from this larger limit for both outposts, so the
    // alternative limit must not grow past it.
    NAME_CHARS = 32,
    NAME_CHARS_ALT = 20,
};
// Serves both as the icon's size on screen and as the cell size handed to the image control.
constexpr float ICON_TEXELS = 64;
constexpr float BUTTON_MAX_WIDTH = 100, ROW_GAP = 3, EDIT_GAP = 5;
// The window's own size: its three buttons side by side and a few rows above them.
constexpr float GUIDE_WIDTH = 3 * BUTTON_MAX_WIDTH + 120, GUIDE_HEIGHT = 380;

// ---- Source -----------------------------------------------------------------------------------

const PartyBattleEntry* IRealBattle(uint32_t id)
{
    // The iterator keeps its place in the cursor, which must start at 0. The search is linear and
    // gives null for an id that no entry has.
    unsigned cursor = 0;
    while (const PartyBattleEntry* e = PartyCliBattleEntryIterate(&cursor))
        if (e->index == id)
            return e;
    return nullptr;
}

// The tournament record's words the guide shows: the extra count, then the ticket count and type.
bool IRealTournament(uint32_t id, PtBattleTourn* out)
{
    // On failure the output is left as it was. UpdateControls relies on this: it ignores the
    // result and goes on with the zeroes it put there.
    const MissionTourn* t = MissionCliTournGetItem(id);
    if (!t)
        return false;
    *out = {t->nameTextId, t->value14[2], t->value14[3], t->value14[4]};
    return true;
}

uint32_t IRealMapType()
{
    // The mission number is checked against the table size before the lookup. Without a usable row
    // the type is 0.
    const uint32_t mission = MissionCliGetMission();
    const ConstMissionClientData* row = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    return row ? row->mapType : 0;
}

// The initialisers go by position, so they must stay in the order of the structure's fields.
const PtBattleSource s_realSource = {PartyCliBattleEntryIterate, IRealBattle, IRealTournament, IRealMapType,
                                     PartyCliJoinBattle, PartyCliRequestUnlock};
// Rows, sorting and the window read battles through this pointer at each use, so a replaced source
// takes effect with the next call.
const PtBattleSource* s_source = &s_realSource;

// ---- Tables -----------------------------------------------------------------------------------

struct IKindRow
{
    uint32_t kind;
    PtBattleRowTexts main, alt; // a title of 0: not listed in that outpost
};
// One row per kind, with the title, description and icon index for each of the two outposts. Kind
// 1, for example, has a title only in the alternative one. PtBattleRowTextsFor refuses a kind that
// is absent here.
const IKindRow s_kindRows[] = {
    {0, {59785, 59786, 1}, {59787, 59788, 1}},   {1, {0, 0, 0}, {59892, 59893, 0}},
    {2, {59807, 59808, 0}, {59811, 59812, 0}},   {3, {59805, 59806, 0}, {59809, 59810, 0}},
    {4, {59791, 59792, 0}, {59874, 59875, 0}},   {5, {59789, 59790, 0}, {59872, 59873, 0}},
    {6, {59795, 59796, 2}, {59801, 59802, 2}},   {7, {59797, 59798, 3}, {59803, 59804, 3}},
    {10, {63135, 63136, 2}, {63137, 63138, 2}},
};

// Pairs of kind and sort code; lower codes belong first. Kind 6 therefore leads, followed by 7, 0,
// 1, 3, 2, 5 and 4.
constexpr uint32_t s_sortCodes[][2] = {{6, 0}, {7, 1}, {0, 2}, {1, 3}, {3, 4}, {2, 5}, {5, 6}, {4, 7}};

// Every type but the alternative one counts as the main outpost. The window asks for the log line
// once at creation; row refreshes pass false so that they don't repeat it.
bool IAltOutpost(bool log)
{
    const uint32_t type = s_source->mapType();
    if (log && type != PT_BATTLE_OUTPOST && type != PT_BATTLE_OUTPOST_ALT)
        LogMsg(LOG_ERROR, "Battle guide: map type %u is no battle outpost; its texts are those of type 4", type);
    return type == PT_BATTLE_OUTPOST_ALT;
}

// The guide's kinds and names, kept in the game context while it lives.
uint32_t* IStoredKind()
{
    // Null while there is no game context, so callers must check before reading or writing.
    return GmContextExists() ? &GmContextGet()->battleGuideKind : nullptr;
}

// Each outpost has its own remembered name, so a text typed in one does not turn up in the other.
std::u16string* IStoredName(bool alt)
{
    if (!GmContextExists())
        return nullptr;
    return alt ? &GmContextGet()->battleGuideText2 : &GmContextGet()->battleGuideText1;
}

// ---- Row --------------------------------------------------------------------------------------

HGrTexture s_icons;
// The rows share one icon texture. This counts the live rows: the first loads the texture and the
// last closes it.
unsigned s_iconUsers = 0;

void IIconsAcquire()
{
    // The old count is tested, so only the step from 0 to 1 goes on to load.
    if (s_iconUsers++)
        return;
    ASSERT_TEXT(!s_icons, "!sm_iconImageList");
    char16_t name[UI_ART_NAME_CHARS];
    s_icons = GrTextureCreateFromFile(UiArtName(PT_BATTLE_ICON_ART, name), GR_TEXTURE_NO_MIPMAP);
}

void IIconsRelease()
{
    // The zero test comes first to keep the unsigned count from wrapping. From 3 users the count
    // drops to 2 and returns; from 1 it drops to 0 and the texture is closed.
    if (!s_iconUsers || --s_iconUsers)
        return;
    if (s_icons)
        HandleClose(s_icons);
    // The emptied handle is what the assertion in IIconsAcquire expects when a later first row
    // loads the texture again.
    s_icons = HGrTexture();
}

// A row keeps only its battle id and looks the entry up at each refresh, so changes to a battle
// show without making a new row.
class CBattleRow : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "m_battleId");
        // The id is copied during creation because Fill passes the address of its own loop
        // variable, which does not outlive the loop.
        m_battleId = *(const uint32_t*)createParam;
        // Must come before Refresh, which sets the icon only if the texture is there.
        // OnFrameDestroy gives this use back.
        IIconsAcquire();
        const unsigned icon = FrameCreate(m_frameId, 0, PT_BATTLE_ROW_CHILD_ICON, CtlImgProc, 0, nullptr);
        const unsigned highlight =
            FrameCreate(m_frameId, 0, PT_BATTLE_ROW_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        FrameSetDepth(highlight, -1);
        const unsigned description =
            FrameCreate(m_frameId, DESCRIPTION_STYLES, PT_BATTLE_ROW_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        const unsigned title =
            FrameCreate(m_frameId, TITLE_STYLES, PT_BATTLE_ROW_CHILD_TITLE, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        // The row itself handles presses and hovering, so its children give up their mouse flags.
        for (const unsigned child : {icon, highlight, description, title})
            FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        // Comes last because it writes into the title, description and icon children made above.
        Refresh();
    }

    void OnFrameDestroy() override { IIconsRelease(); }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId == ROW_MSG_REFRESH)
        {
            Refresh();
            *result = 0;
            return true;
        }
        // Select and deselect share the path below, where the comparison with the select message
        // becomes the on or off flag. Any other message is left unhandled.
        if (hdr.msgId != ROW_MSG_DESELECT && hdr.msgId != ROW_MSG_SELECT)
            return false;
        FrameSendMsg(FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_HIGHLIGHT), GM_SELECTION_MSG_SELECT,
                     hdr.msgId == ROW_MSG_SELECT, 0);
        *result = 0;
        return true;
    }

    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        if (m.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        FrameNotifyParent(m_frameId, ROW_NOTIFY_PRESS, 0, 0);
        // The handler of the press notice may destroy this row, so the frame is checked before a
        // second notice is sent. The window answers the double notice by clicking its join button.
        if ((m.flags & FRAME_MOUSE_FLAG_DOUBLE) && FrameIsValid(m_frameId))
            FrameNotifyParent(m_frameId, ROW_NOTIFY_DOUBLE, 0, 0);
    }

    void OnFrameMouseHover(bool entered) override
    {
        FrameSendMsg(FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_HIGHLIGHT), GM_SELECTION_MSG_HIGHLIGHT, entered, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // Measuring runs the same arithmetic as the layout without moving anything, so the height
        // asked for and the height used agree.
        msg->result = {msg->availableWidth, Place(msg->availableWidth, 0, false)};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_HIGHLIGHT), {0, 0}, {l.clientWidth, l.clientHeight});
        Place(l.clientWidth, l.clientHeight, true);
    }

private:
    // Lays the icon and the two texts out from the top (y grows upwards); the row's height.
    float Place(float width, float height, bool set)
    {
        // Half a text line, rounded up to a whole unit, serves as margin and as gap. A text height
        // of 15 gives 8.
        const float half = std::ceil(FrameGetTextHeight(m_frameId) / 2);
        const unsigned title = FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_TITLE);
        const unsigned description = FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_DESCRIPTION);
        // With a half of 8 the texts start at 8 + 64 + 8 = 80. A row 300 wide leaves them 300 - 80
        // - 8 = 212, and a very narrow row leaves 0 instead of a negative width.
        const float textLeft = half + ICON_TEXELS + half;
        const float textWidth = std::max(width - textLeft - half, 0.0f);
        const float titleHeight = FrameMeasure(title, {textWidth, 0}).y;
        const float descriptionHeight = FrameMeasure(description, {textWidth, 0}).y;
        const float texts = titleHeight + half + descriptionHeight;
        // The taller of icon and texts decides. With a half of 8, a title of 16 and a description
        // of 30 the texts take 54, so the icon's 64 wins and the row is 80 high.
        const float content = std::max(ICON_TEXELS, texts);
        if (set)
        {
            // Positions are lower edges, hence the subtractions from the top. In the row of 80
            // above, top is 72, the icon sits at 8, the title at 56 and the description at 18,
            // which leaves a gap of 8 between the texts.
            const float top = height - half;
            FrameSetRect(FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_ICON), {half, top - ICON_TEXELS},
                         {ICON_TEXELS, ICON_TEXELS});
            FrameSetRect(title, {textLeft, top - titleHeight}, {textWidth, titleHeight});
            FrameSetRect(description, {textLeft, top - texts}, {textWidth, descriptionHeight});
        }
        return half + content + half;
    }

    void Refresh()
    {
        const PtBattleSource& source = *s_source;
        const PartyBattleEntry* battle = source.battle(m_battleId);
        // The id must still have an entry. Fill refreshes only rows whose battle it has just met
        // in the source.
        ASSERT_TEXT(battle, "partyBattle");
        PtBattleTourn tourn = {};
        // A tournament that can't be found leaves all its values at zero, and the row is still
        // built from those.
        if (battle->tournament && !source.tournament(battle->tournament, &tourn))
            tourn = {};
        PtBattleRowTexts texts = {};
        if (!PtBattleRowTextsFor(battle->kind, IAltOutpost(false), &texts))
            return; // the guide lists no such row
        // The index picks a cell of the shared texture below, so it must stay within the icon
        // count.
        ASSERT_TEXT(texts.icon < PT_BATTLE_ICONS, "iconIndex < ICON_INDICES");
        // Name and ticket hold encoded texts that are put into the title and description, so they
        // must live until those are encoded.
        TArray<uint16_t> name, title, description, ticket;
        const char16_t* battleName = battle->name;
        switch (battle->kind)
        {
            case 2:
                // The arguments after the text id are pairs of tag and value, and the closing 0u
                // ends the list. Leaving it out would make the encoder read past the arguments.
                TextEncodeInto(&title, texts.title, TEXT_PARAM_LITERAL_FIRST, battleName, 0u);
                TextEncodeInto(&description, texts.description, TEXT_PARAM_LITERAL_FIRST, battleName, 0u);
                break;
            case 4:
                TextEncodeInto(&title, texts.title, TEXT_PARAM_LITERAL_FIRST, battleName, 0u);
                TextEncodeInto(&description, texts.description, TEXT_PARAM_LITERAL_FIRST, battleName,
                               TEXT_PARAM_NUMBER_FIRST, (unsigned)battle->valueA, 0u);
                break;
            case 6:
            case 7:
                // The tournament's name is itself a text id, so it is encoded first and then
                // passed on as a coded parameter instead of a literal one.
                TextEncodeIntoNoArgs(&name, tourn.nameText);
                TextEncodeInto(&title, texts.title, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u);
                if (battle->kind == 6)
                {
                    // Only ticket types below 32 are looked up; any other gets text id 0.
                    TextEncodeIntoNoArgs(&ticket, tourn.ticketType < 32 ? ConstTournamentGetTicketName(tourn.ticketType)
                                                                         : 0);
                    TextEncodeInto(&description, texts.description, TEXT_PARAM_NUMBER_FIRST, (unsigned)tourn.ticketCount,
                                   TEXT_PARAM_CODED_FIRST, ticket.Ptr(), TEXT_PARAM_NUMBER_FIRST + 1,
                                   (unsigned)tourn.extraCount, 0u);
                }
                else
                    TextEncodeIntoNoArgs(&description, texts.description);
                break;
            default:
                TextEncodeIntoNoArgs(&title, texts.title);
                TextEncodeIntoNoArgs(&description, texts.description);
                break;
        }
        ASSERT_TEXT(title.Count(), "codedTitle");
        ASSERT_TEXT(description.Count(), "codedDesc");
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_TITLE), title.Ptr());
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_DESCRIPTION), description.Ptr());
        if (s_icons)
        {
            // The texture is a grid of two by two cells, each half as wide and high as the whole.
            // Icon 1 starts at (0.5, 0), icon 2 at (0, 0.5) and icon 3 at (0.5, 0.5).
            const float cell = 0.5f;
            CtlImgSetTexture(FrameGetChild(m_frameId, PT_BATTLE_ROW_CHILD_ICON), s_icons, {ICON_TEXELS, ICON_TEXELS},
                             {cell, cell}, {cell * (float)(texts.icon % 2), cell * (float)(texts.icon / 2)});
        }
        // New texts can wrap to another number of lines and so change the row's height.
        FrameRequestLayout(m_frameId);
    }

    // Equals the row's child code in the list, since Fill uses the battle id for both. Sorting and
    // selection go by the child code.
    uint32_t m_battleId = 0;
};

// Order test for the list, given two row frames. It yields 1 if the left row's code is equal or
// higher: kind 0 (code 2) against kind 7 (code 1) gives 1, the reverse gives 0. Both rows must
// still have an entry, which is why Fill removes rows of vanished battles before it sorts.
int ISortAfter(unsigned a, unsigned b)
{
    const PartyBattleEntry* left = s_source->battle(FrameGetChildCode(a));
    const PartyBattleEntry* right = s_source->battle(FrameGetChildCode(b));
    ASSERT_TEXT(left, "leftPartyBattle");
    ASSERT_TEXT(right, "rightPartyBattle");
    return PtBattleSortCode(left->kind) >= PtBattleSortCode(right->kind);
}

// ---- Window -----------------------------------------------------------------------------------

class CBattleGuide : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // Read once and kept for the window's life, because the name limit, the label, the title
        // and the remembered name depend on it.
        m_alt = IAltOutpost(true);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, PT_BATTLE_CHILD_JOIN, TEXT_JOIN_NONE, nullptr);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, PT_BATTLE_CHILD_CLOSE, TEXT_CLOSE, nullptr);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, PT_BATTLE_CHILD_TOURNAMENT, TEXT_SHOW_TOURNAMENT, nullptr);
        const unsigned edit = FrameCreate(m_frameId, EDIT_STYLES, PT_BATTLE_CHILD_NAME, UiCtlEditFrameProc, 0, nullptr);
        // The limit is sent as the character count plus one: 33 in the main outpost, 21 in the
        // alternative one.
        FrameSendMsg(edit, EDIT_MSG_MAX_LENGTH, (m_alt ? NAME_CHARS_ALT : NAME_CHARS) + 1, 0);
        const CtlViewCreate page = {LIST_STYLES, CtlFrameListSelectProc, 0};
        FrameCreate(m_frameId, VIEW_STYLES, PT_BATTLE_CHILD_LIST, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        // Set before Fill, whose last step asks the list to sort.
        FrameSendMsg(List(), LIST_MSG_SET_SORT, (uintptr_t)ISortAfter, 0);
        const unsigned label = FrameCreate(m_frameId, LABEL_STYLES, PT_BATTLE_CHILD_LABEL, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(label, TextEncodeString(m_alt ? TEXT_NAME_LABEL_ALT : TEXT_NAME_LABEL));
        Fill();
        // Restored before UpdateControls runs, as the join button can depend on whether a name is
        // present.
        if (const std::u16string* stored = IStoredName(m_alt))
            CtlEditSetText(edit, stored->c_str());
        // The kind is remembered, not the battle id, so any listed battle of that kind can be
        // selected again. The rows must already exist, hence the place after Fill.
        if (const uint32_t* kind = IStoredKind(); kind && *kind != PT_BATTLE_KIND_NONE)
            SelectFirstOfKind(*kind);
        FrameSetTitle(m_frameId, TextEncodeString(m_alt ? TEXT_TITLE_ALT : TEXT_TITLE));
        UpdateControls();
        // Registered last: the handler fills the list and updates the controls, so all children
        // must be there.
        FrameRegisterMsg(m_frameId, PARTY_MSG_BATTLE_ENTRIES);
    }

    // The close button does not rely on this query; it requests the unlock itself before it
    // destroys the window. The joining paths request none.
    void OnFrameCloseQuery(uintptr_t*) override { s_source->unlock(); }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != PARTY_MSG_BATTLE_ENTRIES)
            return false;
        // Rows come first, then the open question, then the controls, since removing a row can
        // take the selection with it.
        Fill();
        if (const unsigned confirm = FrameGetChild(m_frameId, PT_BATTLE_CHILD_CONFIRM))
            if (!BattleOfTournament(m_confirmTournament))
                FrameDestroy(confirm);
        UpdateControls();
        return false;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case PT_BATTLE_CHILD_JOIN:
                if (n.notifyId == BUTTON_NOTIFY_PRESSED)
                    Join();
                break;
            case PT_BATTLE_CHILD_CLOSE:
                if (n.notifyId == BUTTON_NOTIFY_PRESSED)
                {
                    // Sent before the window is destroyed, the last step here.
                    s_source->unlock();
                    FrameDestroy(m_frameId);
                }
                break;
            case PT_BATTLE_CHILD_TOURNAMENT:
                if (n.notifyId == BUTTON_NOTIFY_PRESSED)
                    if (const PartyBattleEntry* battle = Selected())
                    {
                        // Receivers get the address of this local, so they must read the number
                        // during the broadcast and not keep the pointer.
                        const uint32_t tournament = battle->tournament;
                        FrameBroadcastMsg(PT_MSG_SHOW_TOURNAMENT, (uintptr_t)&tournament, 0);
                    }
                break;
            case PT_BATTLE_CHILD_CONFIRM:
                if (n.notifyId == CONFIRM_NOTIFY_YES)
                {
                    // The entries may have changed while the question was open, so the battle is
                    // looked up afresh by its tournament. If none is left, the guide stays open
                    // and logs it.
                    const uint32_t battle = BattleOfTournament(m_confirmTournament);
                    if (!battle)
                    {
                        LogMsg(LOG_ERROR, "Battle guide: the tournament %u has no battle left", m_confirmTournament);
                        break;
                    }
                    s_source->join(battle, u"");
                    FrameDestroy(m_frameId);
                }
                break;
            case PT_BATTLE_CHILD_NAME:
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    UpdateControls();
                else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER)
                    FrameSendMsg(FrameGetChild(m_frameId, PT_BATTLE_CHILD_JOIN), CTLBTN_MSG_CLICK, 0, 0);
                else if (n.notifyId == FRAME_NOTIFY_DESTROYING)
                    StoreName();
                break;
            case PT_BATTLE_CHILD_LIST:
                // The list wraps notices of its rows in a structure, so the pointer is checked
                // before the inner number is read.
                if (n.notifyId == LIST_NOTIFY_ITEM && n.wparam &&
                    ((const CtlFrameListNotify*)n.wparam)->notifyId == ROW_NOTIFY_DOUBLE)
                    FrameSendMsg(FrameGetChild(m_frameId, PT_BATTLE_CHILD_JOIN), CTLBTN_MSG_CLICK, 0, 0);
                else if (n.notifyId == LIST_NOTIFY_DESELECTED || n.notifyId == LIST_NOTIFY_SELECTED)
                    UpdateControls();
                else if (n.notifyId == FRAME_NOTIFY_DESTROYING)
                    StoreKind();
                break;
            default: break;
        }
    }

    void OnFrameDestroy() override
    {
        // The children's destroy notices may not reach a window already going: keep both here too.
        StoreName();
        // Both calls do nothing once their child frame is gone, so what the children's notices
        // stored earlier is not overwritten.
        StoreKind();
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {GUIDE_WIDTH, GUIDE_HEIGHT}; }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // Buttons are placed from the right edge leftwards in the loop's order. At a width of 420
        // Close starts at 320, Join at 220 and the tournament button at 120.
        float right = l.clientWidth, buttons = 0;
        for (const uint32_t code : {PT_BATTLE_CHILD_CLOSE, PT_BATTLE_CHILD_JOIN, PT_BATTLE_CHILD_TOURNAMENT})
        {
            const unsigned button = FrameGetChild(m_frameId, code);
            // A hidden button takes no room. UpdateControls requests a new layout whenever it
            // shows or hides one.
            if (!button || !FrameIsShown(button))
                continue;
            const Vec2 s = FrameMeasureUnbounded(button);
            const float w = std::min(std::max(s.x, BUTTON_MAX_WIDTH), BUTTON_MAX_WIDTH);
            right -= w;
            FrameSetRect(button, {std::max(right, 0.0f), 0}, {w, s.y});
            buttons = std::max(buttons, s.y);
        }
        // Stacks upwards from the buttons. With buttons 24 high this is 27; a name line of 20
        // moves it to 50, and a client height of 380 then leaves the list 330.
        float bottom = buttons + ROW_GAP;
        const unsigned edit = FrameGetChild(m_frameId, PT_BATTLE_CHILD_NAME);
        const unsigned label = FrameGetChild(m_frameId, PT_BATTLE_CHILD_LABEL);
        if (edit && FrameIsShown(edit))
        {
            const Vec2 ls = FrameMeasureUnbounded(label);
            // A label 60 wide puts the edit at 65. The clamp keeps the edit's width from going
            // negative when the label alone fills the window.
            const float editLeft = std::min(ls.x + EDIT_GAP, l.clientWidth);
            const Vec2 es = FrameMeasure(edit, {l.clientWidth - editLeft, 0});
            const float h = std::max(ls.y, es.y);
            FrameSetRect(label, {0, bottom}, {std::min(ls.x, l.clientWidth), h});
            FrameSetRect(edit, {editLeft, bottom}, {std::max(l.clientWidth - editLeft, 0.0f), h});
            bottom += h + ROW_GAP;
        }
        FrameSetRect(FrameGetChild(m_frameId, PT_BATTLE_CHILD_LIST), {0, bottom},
                     {l.clientWidth, std::max(l.clientHeight - bottom, 0.0f)});
    }

private:
    // The list is the page inside the scroll view, so it is fetched through the view each time. It
    // is 0 once the view is gone.
    unsigned List() const
    {
        const unsigned view = FrameGetChild(m_frameId, PT_BATTLE_CHILD_LIST);
        return view ? CtlViewGetPageFrame(view) : 0;
    }

    bool HasSelection(uint32_t* id) const
    {
        // The list fills in two words: whether something is selected, then the child code of that
        // row, which is the battle id.
        uint32_t answer[2] = {};
        FrameSendMsg(List(), 101, 0, (uintptr_t)answer);
        *id = answer[1];
        return answer[0] != 0;
    }

    const PartyBattleEntry* Selected() const
    {
        uint32_t id = 0;
        // Null also when a row is selected but its battle has already left the source, so callers
        // must handle both cases.
        return HasSelection(&id) ? s_source->battle(id) : nullptr;
    }

    uint32_t BattleOfTournament(uint32_t tournament) const
    {
        unsigned cursor = 0;
        // Number 0 stands for no tournament and matches nothing, though entries may carry it. The
        // first match wins, and 0 is returned if there is none.
        while (const PartyBattleEntry* e = s_source->iterate(&cursor))
            if (tournament && e->tournament == tournament)
                return e->index;
        return 0;
    }

    // The listed battles again: rows of battles gone go (a selected one with its selection), rows
    // that stay are refreshed and new battles get rows. A kind the outpost does not list is left
    // out with a log line.
    void Fill()
    {
        const unsigned list = List();
        std::vector<uint32_t> wanted;
        unsigned cursor = 0;
        while (const PartyBattleEntry* e = s_source->iterate(&cursor))
        {
            // These two kinds are passed over without a log line; other kinds not offered here are
            // reported below.
            if (e->kind == 8 || e->kind == 9)
                continue;
            PtBattleRowTexts texts = {};
            if (!PtBattleRowTextsFor(e->kind, m_alt, &texts))
            {
                LogMsg(LOG_ERROR, "Battle guide: battle %u of kind %u is not offered here; not listed", e->index, e->kind);
                continue;
            }
            // The id becomes the row's child code, which must be unique in the list, so only the
            // first entry of an id counts.
            if (std::find(wanted.begin(), wanted.end(), e->index) != wanted.end())
            {
                LogMsg(LOG_ERROR, "Battle guide: battle %u listed twice", e->index);
                continue;
            }
            wanted.push_back(e->index);
        }
        // Rows to drop are collected first because the walk finds the next item from the current
        // one's code; destroying during the walk would lose the place. With rows 3 and 5 and
        // battles 5 and 9, row 3 goes, 5 is refreshed and 9 is created.
        std::vector<uint32_t> gone;
        uint32_t code = 0;
        for (unsigned item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            if (std::find(wanted.begin(), wanted.end(), code) == wanted.end())
                gone.push_back(code);
            else
                FrameSendMsg(item, ROW_MSG_REFRESH, 0, 0);
        for (const uint32_t id : gone)
            FrameSendMsg(list, LIST_MSG_DESTROY_ITEM, id, 0);
        // Rows that stayed are found by their id and skipped, which keeps their frames and the
        // selection.
        for (const uint32_t id : wanted)
            if (!CtlFrameListGetItemFrameId(list, id))
                CtlFrameListCreateItem(list, 0, id, PtBattleRowProc, (uintptr_t)&id);
        // Sorted even if no row was added, since a battle that stayed may have changed its kind.
        FrameSendMsg(list, LIST_MSG_SORT_ALL, 0, 0);
    }

    // Goes through the rows in list order and stops at the first match. Without a match the
    // selection stays as it is.
    void SelectFirstOfKind(uint32_t kind)
    {
        const unsigned list = List();
        for (unsigned item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, nullptr); item;)
        {
            uint32_t code = FrameGetChildCode(item);
            const PartyBattleEntry* e = s_source->battle(code);
            if (e && e->kind == kind)
            {
                FrameSendMsg(list, LIST_MSG_SELECT, code, 0);
                return;
            }
            item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, nullptr);
        }
    }

    // Works everything out from the current selection and name, keeping no state of its own, so it
    // can be called after any change.
    void UpdateControls()
    {
        const PartyBattleEntry* battle = Selected();
        const unsigned edit = FrameGetChild(m_frameId, PT_BATTLE_CHILD_NAME);
        uint32_t length = 0;
        // The edit writes its text length through the pointer. Only whether it is zero matters
        // here.
        FrameSendMsg(edit, 86, 0, (uintptr_t)&length);
        PtBattleTourn tourn = {};
        if (battle && battle->tournament)
            s_source->tournament(battle->tournament, &tourn);
        const PtBattleJoinState join = PtBattleJoinButton(battle != nullptr, battle ? battle->kind : PT_BATTLE_KIND_NONE,
                                                          length == 0, tourn.ticketType);
        const unsigned button = FrameGetChild(m_frameId, PT_BATTLE_CHILD_JOIN);
        CtlBtnSetCodedText(button, TextEncodeString(join.text));
        FrameEnable(button, join.enabled);
        // The tournament button belongs to the kinds from 6 to 10; the name edit and its label
        // belong to kind 3 alone.
        const bool tournament = battle && battle->kind >= 6 && battle->kind <= 10;
        const bool named = battle && battle->kind == 3;
        bool changed = false;
        for (const auto& [code, shown] : {std::pair{PT_BATTLE_CHILD_TOURNAMENT, tournament},
                                          std::pair{PT_BATTLE_CHILD_NAME, named}, std::pair{PT_BATTLE_CHILD_LABEL, named}})
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            // Only a real change of visibility leads to a new layout, so typing in the name edit
            // does not cause one at each key.
            if (FrameIsShown(child) != shown)
            {
                FrameShow(child, shown);
                changed = true;
            }
        }
        if (changed)
            FrameRequestLayout(m_frameId);
    }

    void Join()
    {
        const PartyBattleEntry* battle = Selected();
        // Needs a selection. With none, PtBattleJoinButton has the button disabled.
        ASSERT_TEXT(battle, "partyBattle");
        // This kind asks first: the box opens here, and the join itself follows in OnFrameNotify
        // when the answer is yes.
        if (battle->kind == 7)
        {
            PtBattleTourn tourn = {};
            const bool known = s_source->tournament(battle->tournament, &tourn);
            ASSERT_TEXT(known, "missionTournament");
            if (!known)
                return;
            // At most one question is open, since the box always uses the same child code.
            if (const unsigned old = FrameGetChild(m_frameId, PT_BATTLE_CHILD_CONFIRM))
                FrameDestroy(old);
            TArray<uint16_t> name, text;
            TextEncodeIntoNoArgs(&name, tourn.nameText);
            const DlgMsgCreateParam message = {TextEncodeInto(&text, m_alt ? TEXT_CONFIRM_ALT : TEXT_CONFIRM,
                                                              TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u)};
            const unsigned box = FrameCreate(m_frameId, CONFIRM_STYLES, PT_BATTLE_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                             (uintptr_t)&message, nullptr);
            if (!box)
                return;
            FrameAddClass(box, UiCtlDlgFrameProc, UI_DLG_TITLE);
            FrameSendMsg(box, CONFIRM_MSG_YES_TEXT, (uintptr_t)TextEncodeString(TEXT_YES), 0);
            FrameSendMsg(box, CONFIRM_MSG_NO_TEXT, (uintptr_t)TextEncodeString(TEXT_NO), 0);
            // The tournament is kept instead of the battle id, so the answer can find the battle
            // again among entries that have changed.
            m_confirmTournament = battle->tournament;
            const Rect r = FrameGetOuterRect(m_frameId);
            // Centres a box of 300 by 120 using half its size. A window of 420 by 380 puts it at
            // 210 - 150 = 60 and 190 - 60 = 130.
            FrameSetRect(box, {(r.x1 - r.x0) / 2 - 150, (r.y1 - r.y0) / 2 - 60}, {300, 120});
            return;
        }
        char16_t name[NAME_CHARS + 1] = {};
        // Only this kind takes the typed name; the others pass the buffer as it was zeroed.
        if (battle->kind == 3)
            CtlEditGetText(FrameGetChild(m_frameId, PT_BATTLE_CHILD_NAME), name, NAME_CHARS + 1);
        s_source->join(battle->index, name);
        // Comes after the last use of the entry. Destroying the window also stores the name and
        // the selected kind through the destroy notices.
        FrameDestroy(m_frameId);
    }

    void StoreName()
    {
        const unsigned edit = FrameGetChild(m_frameId, PT_BATTLE_CHILD_NAME);
        std::u16string* stored = IStoredName(m_alt);
        if (!edit || !stored)
            return;
        char16_t name[NAME_CHARS + 1] = {};
        CtlEditGetText(edit, name, NAME_CHARS + 1);
        *stored = name;
    }

    void StoreKind()
    {
        uint32_t* stored = IStoredKind();
        // Without a list there is no selection to read, and writing then would replace the
        // remembered kind with none.
        if (!stored || !List())
            return;
        const PartyBattleEntry* battle = Selected();
        *stored = battle ? battle->kind : PT_BATTLE_KIND_NONE;
    }

    bool m_alt = false;
    // Set by Join when it opens the question, and read when the answer or a change of the entries
    // arrives.
    uint32_t m_confirmTournament = 0;
};

} // namespace

const PtBattleSource& PtBattleSourceGet()
{
    return *s_source;
}

void PtBattleSourceSetForTests(const PtBattleSource* source)
{
    // Null brings back the real source. Only the pointer is kept, so a given source must outlive
    // its use here.
    s_source = source ? source : &s_realSource;
}

uint32_t PtBattleSortCode(uint32_t kind)
{
    for (const auto& [k, code] : s_sortCodes)
        if (k == kind)
            return code;
    // An unknown kind is logged and gets code 0, the same as kind 6, so it sorts among the first
    // rows.
    LogMsgW(LOG_ERROR, u"Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!", kind);
    return 0;
}

// Depends on its arguments alone. The name matters only for kind 3 and the ticket type only for
// kind 7.
PtBattleJoinState PtBattleJoinButton(bool selected, uint32_t kind, bool nameEmpty, uint32_t ticketType)
{
    if (!selected)
        return {TEXT_JOIN_NONE, false};
    switch (kind)
    {
        case 0:
        case 1:
        case 2:
        case 4: return {TEXT_JOIN_ENTER, true};
        case 3: return {TEXT_JOIN_NAMED, !nameEmpty};
        case 5: return {TEXT_JOIN_NAMED, true};
        case 6: return {TEXT_JOIN_REGISTER, true};
        // Ticket type 1 keeps the button disabled but leaves its text. A tournament that wasn't
        // found arrives as type 0 and is enabled.
        case 7: return {TEXT_JOIN_TOURNAMENT, ticketType != 1};
        // Shows the same text as kind 6, but can't be pressed.
        case 10: return {TEXT_JOIN_REGISTER, false};
        default: return {TEXT_JOIN_NONE, false};
    }
}

// The output is written only on success. Kind 1 gives false for the main outpost, where its title
// is 0, and text 59892 for the alternative one.
bool PtBattleRowTextsFor(uint32_t kind, bool altOutpost, PtBattleRowTexts* out)
{
    for (const IKindRow& row : s_kindRows)
        if (row.kind == kind)
        {
            const PtBattleRowTexts& texts = altOutpost ? row.alt : row.main;
            if (!texts.title)
                return false;
            *out = texts;
            return true;
        }
    return false;
}

uintptr_t PtBattleGuideProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBattleGuide>(hdr, wparam, lparam);
}

// Fill hands this procedure to the list for each new row, with the address of the battle id as
// creation parameter.
uintptr_t PtBattleRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBattleRow>(hdr, wparam, lparam);
}
