// The hint window and the input guide.
#include "Vy/Ui/Hud/HudHint.h"

#include "Vy/Ui/Hud/HudBlurb.h"

#include "Vy/Ui/Hud/HudLocal.h"
#include "Vy/Ui/Hud/HudNotify.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Draws a hint box with a text and picture chosen for the input device, and a guide listing
// gamepad buttons with their texts. CHint gets its time from its create record or from the length
// of its decoded text, and leaves starting, fading and ending to CHudBlurb. CInputGuide stacks
// rows and hands them the page. Each row looks up its own entry by page, row index and held
// modifier, and does so again when one of the page, the gamepad state or its screen side changes.
// Hints and rows both mirror themselves by the half of the screen they stand in.
constexpr uint32_t GM_INPUT_BUTTONS = 20; // buttons 1 to 20 have icons
constexpr float GM_INPUT_ROW_ICON = 32, GM_INPUT_ROW_ICON_RIGHT_X = 68;
constexpr unsigned GM_INPUT_ROW_ICON_LAYER = 9;

// Order matters: GmInputGuideSelect counts matching entries from the top, so moving one changes
// the row it appears in.
const GmInputGuideEntry s_inputGuide[GM_INPUT_GUIDE_ENTRIES] = {
    {14, 79590, 0, 0}, {16, 79591, 0, 0},
    {15, 79580, 1, 0}, {13, 79580, 1, 0}, {14, 79581, 1, 0}, {16, 79582, 1, 0}, {12, 79584, 1, 0},
    {15, 79585, 2, 0}, {13, 79586, 2, 0}, {14, 79587, 2, 0}, {16, 79588, 2, 0}, {12, 79589, 2, 0},
    {8, 79583, 0, 2},
    {4, 79579, 0, 1}, {14, 79590, 0, 1}, {16, 79591, 0, 1},
    {15, 79580, 1, 1}, {13, 79580, 1, 1}, {14, 79581, 1, 1}, {16, 79582, 1, 1}, {12, 79584, 1, 1},
    {15, 79585, 2, 1}, {13, 79586, 2, 1}, {14, 79587, 2, 1}, {16, 79588, 2, 1}, {12, 79589, 2, 1},
};

constexpr uint32_t GM_HINT_BACK = 0xE0141008;
constexpr uint32_t GM_HINT_ICON_TEXTURE_FLAGS = 16;
constexpr float GM_HINT_ICON_SIZE = 96;
constexpr float GM_HINT_SKILL_SIZE = 64;
constexpr float GM_INPUT_ROW_HEIGHT = 45;

// Gives the value that table entries carry as modifier: 1 or 2 for the gamepad's modifier 0 or 1,
// and 0 for none. With both held, the first wins.
uint32_t IModifierHeld()
{
    if (FrameGamepadIsModifierDown(0))
        return 1;
    if (FrameGamepadIsModifierDown(1))
        return 2;
    return 0;
}

// A hint has at most one picture, either an icon or a skill image, beside its text, which is child
// 0. m_iconSize is the side of the picture's square and also steers layout and measuring.
class CHint : public CHudBlurb
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        if (!createParam)
            return;
        const GmHintCreate& hint = *(const GmHintCreate*)createParam;
        m_target = hint.target;
        // A displayMs of 5000 gives 6 seconds. With 0 the time stays unset until OnFrameNotify
        // works it out from the text.
        if (hint.displayMs > 0)
            m_showSeconds = hint.displayMs / 1000.0f + 1;
        const uint16_t* text = nullptr;
        uint32_t icon = 0;
        GmHintChoose(hint, HudWorldGet().steamDeck(), FrameGamepadIsActive(), &text, &icon);
        // The eight targets from GM_HINT_TARGET_SKILL_FIRST get a 64 square, and the hint's own
        // icon is not used for them. The size is then tested to tell the two cases apart, so the
        // skill and icon sizes have to stay different.
        m_iconSize = m_target >= GM_HINT_TARGET_SKILL_FIRST && m_target < GM_HINT_TARGET_SKILL_FIRST + 8
                         ? GM_HINT_SKILL_SIZE
                         : icon ? GM_HINT_ICON_SIZE : 0;
        // A hot key's target shows the skill the controlled character has in it.
        if (m_iconSize == GM_HINT_SKILL_SIZE)
        {
            // An empty slot gives 0: no image is made, but its 64 square stays reserved in the
            // layout.
            if (const uint32_t skill = HudWorldGet().hotKeySkill(m_target - GM_HINT_TARGET_SKILL_FIRST))
            {
                const unsigned image = FrameCreate(m_frameId, 0, GM_HINT_CHILD_SKILL, GmCtlSkImageProc, 0, nullptr);
                FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
            }
        }
        else if (icon)
            MakeIcon(icon);
        if (!HudCodedEmpty(text))
        {
            const unsigned t = FrameCreate(m_frameId, 0x300, 0, CtlTextProc, (uintptr_t)text, nullptr);
            FrameSetTextStyle(t, 7);
            FrameSetMouseFlags(t, 0, 0xFFFFFFFF);
        }
        FrameSetOpacity(m_frameId, 0);
    }

    // Runs from Start, so the target is highlighted when the hint begins to show, not while it
    // waits for its turn.
    void OnBlurbStarted() override
    {
        FrameBroadcastMsg(UI_MSG_HINT_HIGHLIGHT, m_target, 0);
        FrameActivatePopup(m_frameId);
    }

    void OnFrameTimer(const FrameMsgTimer& t) override { OnBlurbTimer(t, false); }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Only the text child's notification 7 counts, and only while no time is set. A given
        // displayMs therefore wins, and a repeated notification does not start the hint again.
        if (n.childCode != 0 || n.notifyId != 7 || HasTime())
            return;
        // Adds the same extra second as a given displayMs gets. This call may start the hint at
        // once, if the parent answers so.
        SetTimeAndAsk(GmHudReadingSeconds(DecodedLength(n.childId)) + 1);
    }

    void OnFramePlace(const FrameMsgMoved& m) override
    {
        // The centre of the box decides. On a screen 1920 wide, a box at x 800 and 300 wide has
        // its centre at 950, below 960, and counts as left. A centre exactly in the middle counts
        // as right.
        const bool left = m.x + m.width / 2 < FrameGetScreenDims().x / 2;
        // The layout is requested only when the side changes, not on each move.
        if (left != m_left)
        {
            m_left = left;
            FrameRequestLayout(m_frameId);
        }
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // Bit 0 stands for layer 0, the layer the quad is added to.
        if (!(paint.layers & 1))
            return;
        UiAddSolidQuad(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, GM_HINT_BACK, 0);
    }

    // The archive file's picture, whole, fitted into its 96 x 96 place. A file that does not load
    // leaves the place empty.
    void MakeIcon(uint32_t file)
    {
        // The image frame is made before the file is loaded, so after a failure it is still there,
        // without a picture.
        const unsigned image = FrameCreate(m_frameId, CTLIMG_STYLE_FIT, GM_HINT_CHILD_ICON, CtlImgProc, 0, nullptr);
        if (!image)
            return;
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        char16_t path[16];
        FileMakeArchivePath(file, path);
        const HGrTexture texture = GrTextureCreateFromFile(path, GM_HINT_ICON_TEXTURE_FLAGS);
        if (!texture)
        {
            LogMsg(LOG_ERROR, "Hint: icon file %u does not load", file);
            return;
        }
        CtlImgRec rec = {texture, {1, 1}, {0, 0}, {GM_HINT_ICON_SIZE, GM_HINT_ICON_SIZE}};
        FrameSendMsg(image, 86, (uintptr_t)&rec, 0);
        // Closes the handle this function got from loading, once the image has been given the
        // record.
        HandleCloseSafe(texture);
    }

    // The picture stands at the top, on the outer side of the box, and the text takes the rest.
    // With a 96 icon in a client 300 wide, left means icon at x 0 and text at x 100. Right means
    // icon at x 204 and text at x 0. The text is 200 wide either way.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        for (const uint32_t code : {(uint32_t)GM_HINT_CHILD_ICON, (uint32_t)GM_HINT_CHILD_SKILL})
            if (const unsigned image = FrameGetChild(m_frameId, code))
                FrameSetRect(image, {m_left ? 0 : l.clientWidth - m_iconSize, l.clientHeight - m_iconSize},
                             {m_iconSize, m_iconSize});
        if (const unsigned t = FrameGetChild(m_frameId, 0))
        {
            const float icon = m_iconSize > 0 ? m_iconSize + 4 : 0;
            FrameSetRect(t, {m_left ? icon : 0, 0}, {std::max(0.0f, l.clientWidth - icon), l.clientHeight});
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        // The same icon width and gap of 4 as in OnFrameLayout. If they differed, the text would
        // be measured at another width than it is laid out in and could wrap differently.
        const float icon = m_iconSize > 0 ? m_iconSize + 4 : 0;
        Vec2 text = {0, 0};
        if (const unsigned t = FrameGetChild(m_frameId, 0))
            text = FrameMeasure(t, {std::max(0.0f, m->availableWidth - icon), 0});
        m->result = {text.x + icon, std::max(text.y, m_iconSize)};
    }

    uint32_t m_target = GM_HINT_TARGET_DEFAULT;
    float m_iconSize = 0;
    bool m_left = false;
};

// One line of the guide: a painted button icon and two text children, code 1 for the left side and
// code 2 for the right. Rebuild fills one and empties the other.
class CInputGuideRow : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // Two words, the row index and then the page. They are copied because CInputGuide passes
        // an array from its stack.
        const uint32_t* param = (const uint32_t*)createParam;
        m_index = param ? param[0] : 0;
        m_page = param ? param[1] : 0;
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_ACTIVE);
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_BINDINGS);
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_MODIFIER);
        // Both texts have to exist before the Rebuild below, which sends messages to them.
        for (uint32_t code = 1; code <= 2; ++code)
        {
            const unsigned t = FrameCreate(m_frameId, 0x300, code, CtlTextProc, 0, nullptr);
            FrameSetMouseFlags(t, 0, 0xFFFFFFFF);
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        Rebuild();
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == GM_INPUT_GUIDE_MSG_PAGE)
        {
            m_page = (uint32_t)wparam;
            Rebuild();
            return true;
        }
        return false;
    }

    // Looks the entry up again and refreshes text and icon. It has to run after a change of page,
    // modifier, gamepad state or side, since m_entry and the texts are not updated elsewhere.
    void Rebuild()
    {
        m_entry = GmInputGuideSelect(m_page, m_index, IModifierHeld());
        // The subtraction is compared unsigned, so button 0 wraps to a huge value and is refused
        // along with those above 20.
        const bool shown = m_entry && FrameGamepadIsActive() && m_entry->button - 1 < GM_INPUT_BUTTONS;
        const unsigned with = FrameGetChild(m_frameId, m_left ? 1 : 2);
        const unsigned without = FrameGetChild(m_frameId, m_left ? 2 : 1);
        if (shown)
            FrameSendMsg(with, CTLTEXT_MSG_SET_CODED, (uintptr_t)TextEncodeString(m_entry->text), 0);
        else
            FrameSendMsg(with, CTLTEXT_MSG_SET_TEXT, (uintptr_t)u"", 0);
        // Empties the text of the other side, which would otherwise keep its old words after the
        // row changed sides.
        FrameSendMsg(without, CTLTEXT_MSG_SET_TEXT, (uintptr_t)u"", 0);
        FrameClearContent(m_frameId);
    }

    void OnFramePlace(const FrameMsgMoved& m) override
    {
        const bool left = m.x + m.width / 2 < FrameGetScreenDims().x / 2;
        if (left != m_left)
        {
            m_left = left;
            // A new layout alone would not do, as the words have to move to the other text child.
            Rebuild();
        }
    }

    // The entry's gamepad button, 32 x 32, at the left edge when the row stands left.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // The same conditions as for the text in Rebuild, so icon and text appear and vanish
        // together.
        if (!(paint.layers & (1u << GM_INPUT_ROW_ICON_LAYER)) || !m_entry || !FrameGamepadIsActive() ||
            m_entry->button - 1 >= GM_INPUT_BUTTONS)
            return;
        HFrameImageList list;
        unsigned cell = 0;
        if (!UiInputGetGamepadButtonIcon(m_entry->button, &list, &cell))
            return;
        const float x = m_left ? 0 : GM_INPUT_ROW_ICON_RIGHT_X;
        // Centred in height: in a row 45 high the icon spans y 6.5 to 38.5.
        const float y = (paint.clientHeight - GM_INPUT_ROW_ICON) / 2;
        UiAddImage(m_frameId, {x, y, x + GM_INPUT_ROW_ICON, y + GM_INPUT_ROW_ICON}, list, cell, GM_INPUT_ROW_ICON_LAYER);
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        for (uint32_t code = 1; code <= 2; ++code)
            FrameSetRect(FrameGetChild(m_frameId, code), {m_left ? 41.0f : 90.0f, -(l.clientHeight - 32) / 2},
                         {134, l.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override { m->result = {GM_INPUT_GUIDE_MIN_WIDTH, GM_INPUT_ROW_HEIGHT}; }

    uint32_t m_index = 0, m_page = 0;
    bool m_left = false;
    const GmInputGuideEntry* m_entry = nullptr;
};

// Rebuilds before passing the message on to FrameProc. The test of hdr.param keeps a message that
// comes while there is no instance from reaching Ptr.
uintptr_t IInputGuideRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Gamepad state and modifier changes rebuild the row.
    if ((hdr.msgId == FRAME_MSG_GAMEPAD_ACTIVE || hdr.msgId == FRAME_MSG_GAMEPAD_BINDINGS || hdr.msgId == FRAME_MSG_GAMEPAD_MODIFIER) && hdr.param && *hdr.param)
        UiCtlInstance::Ptr<CInputGuideRow>(hdr)->Rebuild();
    return UiCtlInstance::FrameProc<CInputGuideRow>(hdr, wparam, lparam);
}

class CInputGuide : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // The create parameter is the page number itself, not a pointer to a record.
        m_page = (uint32_t)createParam;
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        for (uint32_t i = 0; i < GM_INPUT_GUIDE_ROWS; ++i)
        {
            const uint32_t param[2] = {i, m_page};
            // The child code is the row index, which the page message, the layout and the
            // measuring use to find the row.
            FrameCreate(m_frameId, 0x300, i, GmInputGuideRowProc, (uintptr_t)param, nullptr);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != GM_INPUT_GUIDE_MSG_PAGE)
            return false;
        m_page = (uint32_t)wparam;
        for (uint32_t i = 0; i < GM_INPUT_GUIDE_ROWS; ++i)
            FrameSendMsg(FrameGetChild(m_frameId, i), GM_INPUT_GUIDE_MSG_PAGE, wparam, 0);
        return true;
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // Rows go down from the top, and hidden ones take no space. Two shown rows of 45 in a
        // client 90 high stand at y 45 and y 0. OnFrameMeasure skips the same rows, so the height
        // it asks for fits.
        float top = l.clientHeight;
        for (uint32_t i = 0; i < GM_INPUT_GUIDE_ROWS; ++i)
            if (const unsigned row = FrameGetChild(m_frameId, i); row && FrameIsShown(row))
            {
                const Vec2 s = FrameMeasureUnbounded(row);
                FrameSetRect(row, {0, top - s.y}, s);
                top -= s.y;
            }
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        Vec2 size = {(float)GM_INPUT_GUIDE_MIN_WIDTH, 0};
        for (uint32_t i = 0; i < GM_INPUT_GUIDE_ROWS; ++i)
            if (const unsigned row = FrameGetChild(m_frameId, i); row && FrameIsShown(row))
            {
                const Vec2 s = FrameMeasureUnbounded(row);
                size.x = std::max(size.x, s.x);
                size.y += s.y;
            }
        m->result = size;
    }

    uint32_t m_page = 0;
};

} // namespace

// Text and icon are chosen separately, and an empty variant keeps the earlier choice. The gamepad
// comes last and so overrides the Steam Deck. With both on, a hint with only iconDeck and textPad
// set shows the Deck's icon and the gamepad's text.
void GmHintChoose(const GmHintCreate& hint, bool steamDeck, bool gamepad, const uint16_t** text, uint32_t* icon)
{
    *text = hint.text;
    *icon = hint.icon;
    if (steamDeck)
    {
        if (hint.iconDeck)
            *icon = hint.iconDeck;
        if (!HudCodedEmpty(hint.textDeck))
            *text = hint.textDeck;
    }
    if (gamepad)
    {
        if (hint.iconPad)
            *icon = hint.iconPad;
        if (!HudCodedEmpty(hint.textPad))
            *text = hint.textPad;
    }
}

const GmInputGuideEntry* GmInputGuideTable()
{
    return s_inputGuide;
}

// Finds the entry numbered index, from 0, among those with this page and exactly this modifier.
// With two matches, index 2 gives null, which leaves the row blank.
const GmInputGuideEntry* GmInputGuideSelect(uint32_t page, unsigned index, uint32_t modifier)
{
    unsigned counted = 0;
    for (const GmInputGuideEntry& e : s_inputGuide)
    {
        if (e.page != page)
            continue;
        if (modifier ? e.modifier != modifier : e.modifier != 0)
            continue;
        // The count rises only for entries that passed both tests, so skipped ones do not shift
        // the rows.
        if (counted++ == index)
            return &e;
    }
    return nullptr;
}

uintptr_t GmHintProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CHint>(hdr, wparam, lparam);
}

uintptr_t GmInputGuideProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInputGuide>(hdr, wparam, lparam);
}

// Makes the row procedure reachable from outside the unnamed namespace. CInputGuide creates its
// rows through it too.
uintptr_t GmInputGuideRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IInputGuideRowProc(hdr, wparam, lparam);
}
