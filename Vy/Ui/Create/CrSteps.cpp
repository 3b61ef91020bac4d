// The state bar and the three card steps of character creation.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrLocal.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/UiChModel.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"
#include "Vy/Ui/Create/CrFrame.h"
#include "Vy/Ui/UiPregame.h"

namespace
{

constexpr uint32_t CARD_STYLES = 128;
constexpr int32_t CARD_TEXT_STYLE = 9;
constexpr uint32_t CARD_TEXTURE_FLAGS = 64;
constexpr uint32_t NOTIFY_NEXT = 7;
constexpr unsigned STATE_BUTTONS = 6;
constexpr uint32_t STATE_BUTTON_MSG_STATE = 84;
// Indexed by state, and the ids do not ascend with it: state 2 reads 351 and state 3 reads 346.
// Sorting the list would put labels on the wrong steps.
const uint32_t s_stateLabel[STATE_BUTTONS] = {348, 349, 351, 346, 347, 350};
// Maps the clicked child to the state it opens. The bar creates child i with state i, so this
// table has to agree with that, or a button would show one step and open another.
const uint32_t s_stateOfButton[STATE_BUTTONS] = {0, 1, 2, 3, 4, 5};
constexpr float STATE_BUTTON_SIZE = 32;
constexpr uint32_t STATE_TAB_ART = 164424;    // 64 x 64
constexpr float STATE_TAB_ART_SIZE = 64;
constexpr float STATE_TAB_CAP = 16;
constexpr uint32_t STATE_IMAGES_ART = 144533; // 64 x 64 in cells of 32 x 32
constexpr unsigned STATE_IMAGE_DONE = 1;
constexpr unsigned STATE_IMAGE_STEP = 2;

// The selected card of a selector's notification: {default action, index}; -1 for none.
bool ICardChosen(const FrameNotifyMsg& n, bool* defaultAction, uint32_t* index)
{
    // The selector is child 0 of every step panel. The wparam is tested here because the next line
    // reads through it. On a false return neither output is written, so callers set their own
    // defaults first.
    if (n.childCode != 0 || n.notifyId != UI_CARD_NOTIFY_SELECTING || !n.wparam)
        return false;
    const UiCardSelectChange& change = *(const UiCardSelectChange*)n.wparam;
    *defaultAction = change.silent != 0;
    *index = change.index;
    return true;
}

// Puts a fresh card selector in as child 0 and returns it. The old one is destroyed first, because
// the new frame takes the same child id and the panels look their selector up by that id.
unsigned INewSelector(unsigned frameId, const UiCardSelectParams& params)
{
    if (const unsigned old = FrameGetChild(frameId, 0))
        FrameDestroy(old);
    const unsigned cards = FrameCreate(frameId, CARD_STYLES, 0, UiCardSelectFrameProc, (uintptr_t)&params, nullptr);
    FrameSetTextStyle(cards, CARD_TEXT_STYLE);
    return cards;
}

// Adds one card, then captions it. The caption is addressed by index, so the card has to be added
// first and index has to be the number of cards added before it: 0 for the first, 1 for the
// second.
void IAddCard(unsigned cards, uint32_t artFile, const Rect& rect, uint32_t index, uint32_t caption)
{
    const UiCardAdd add = {1, UiCardFaceFromArt(artFile, CARD_TEXTURE_FLAGS), rect};
    FrameSendMsg(cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
    // Gives up this function's own handle once the add message has returned. CCrSex does not use
    // this helper, since it keeps its art faces to send them again later.
    HandleCloseSafe(add.face);
    const UiCardCaption text = {index, 0, TextEncodeString(caption)};
    FrameSendMsg(cards, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&text, 0);
}

// ---- State bar --------------------------------------------------------------------------------

// A state button: the current step's is a tab with the step's label, the others a step mark
// (image 2 of the shared list), completed steps ticked (image 1 over it).
struct CrStateButtonParam
{
    uint32_t index;
    uint32_t state;
    uint32_t layoutType;
};

// One list serves all state buttons. It is made at class init and closed at class shutdown, not by
// the individual buttons.
HFrameImageList s_stateImages;

// Holds its own step and the step the bar last sent. Measuring and painting both compare the two,
// so one message is enough to turn a mark into the labelled tab or back.
class CCrStateButton : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // Copied out at once, because the bar passes the address of a loop variable.
        const CrStateButtonParam param = *(const CrStateButtonParam*)createParam;
        m_state = param.state;
        const unsigned label = FrameCreate(m_frameId, 0, 1, UiCtlTextFrameProc, 0, nullptr);
        CtlTextSetCodedText(label, TextEncodeString(s_stateLabel[param.state]));
        FrameSetTextStyle(label, 7);
        // The label stays hidden until a state message names this button's own step.
        FrameShow(label, false);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != STATE_BUTTON_MSG_STATE)
            return false;
        // Both the width and the picture depend on m_current, so a change asks for a new layout as
        // well as a repaint.
        m_current = (uint32_t)wparam;
        if (const unsigned label = FrameGetChild(m_frameId, 1))
            FrameShow(label, m_current == m_state);
        FrameRequestLayout(m_frameId);
        FrameClearContent(m_frameId);
        return true;
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        // A mark is 32 by 32. The current tab adds its label's width, so a label 70 wide gives 102
        // by 32, which leaves 16 pixels for the cap on each side.
        measure->result = Vec2{STATE_BUTTON_SIZE, STATE_BUTTON_SIZE};
        if (m_current == m_state)
            if (const unsigned label = FrameGetChild(m_frameId, 1))
                measure->result.x += FrameMeasure(label, Vec2{measure->availableWidth, measure->availableHeight}).x;
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const unsigned label = FrameGetChild(m_frameId, 1);
        if (!label)
            return;
        const Vec2 size = FrameMeasure(label, Vec2{layout.clientWidth, layout.clientHeight});
        // Centres the label across the button. With a client of 102 by 32 and a label 70 wide, x
        // is 16, just clear of the left cap, and y is 9.
        FrameSetRect(label, Vec2{(layout.clientWidth - size.x) / 2, (layout.clientHeight - STATE_BUTTON_SIZE) / 2 + 9},
                     size);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        const float w = paint.clientWidth, h = paint.clientHeight;
        if (m_current == m_state)
        {
            // The tab: caps of 16 pixels showing the art's left half (the right one mirrored),
            // its middle column stretched under the label.
            const Vec2 dims = {STATE_TAB_ART_SIZE, STATE_TAB_ART_SIZE};
            // Limits a cap to half the button so that the two cannot overlap: a width of 102 keeps
            // 16, a width of 20 gives 10.
            const float cap = STATE_TAB_CAP < w / 2 ? STATE_TAB_CAP : w / 2;
            UiAddArt(m_frameId, {0, 0, cap, h}, STATE_TAB_ART, dims, {1, 1}, {31, 62}, UI_ART_OP, UI_ART_FLAGS, 0);
            // A source width of 0 repeats the single column at 32 across the whole middle piece,
            // so the label's length does not distort the caps.
            UiAddArt(m_frameId, {cap, 0, w - cap, h}, STATE_TAB_ART, dims, {32, 1}, {0, 62}, UI_ART_OP,
                     UI_ART_FLAGS, 0);
            // The negative source width reads from column 32 back to column 1, which mirrors the
            // left cap.
            UiAddArt(m_frameId, {w - cap, 0, w, h}, STATE_TAB_ART, dims, {32, 1}, {-31, 62}, UI_ART_OP,
                     UI_ART_FLAGS, 0);
            return;
        }
        const Rect mark = {(w - STATE_BUTTON_SIZE) / 2, (h - STATE_BUTTON_SIZE) / 2, (w + STATE_BUTTON_SIZE) / 2,
                           (h + STATE_BUTTON_SIZE) / 2};
        UiAddImage(m_frameId, mark, s_stateImages, STATE_IMAGE_STEP, 0);
        // Completed means a lower state number than the current one. With state 3 current, 0 to 2
        // get the tick and 4 and 5 keep the bare mark. The tick is added second so that it lies on
        // top.
        if (m_state < m_current)
            UiAddImage(m_frameId, mark, s_stateImages, STATE_IMAGE_DONE, 0);
    }

private:
    uint32_t m_state = 0;
    // A start value of 0 would make button 0 take itself for the current step before the bar has
    // sent any state.
    uint32_t m_current = CREATE_STATES;
};

// Looks after the class-wide image list, then passes every message on, including init and
// shutdown, to the per-frame instance.
uintptr_t CrStateButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // A second init without a shutdown would overwrite the handle and lose the first list.
            ASSERT_TEXT(!s_stateImages, "!s_imageList");
            s_stateImages = UiImageListCreate(STATE_IMAGES_ART, 0, UI_ART_OP, UI_ART_FLAGS, {32, 32}, {64, 64}, 4);
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_stateImages)
                HandleClose(s_stateImages);
            // Emptied after closing so that the assertion holds if the class is initialised again.
            s_stateImages = HFrameImageList();
            break;
        default:
            break;
    }
    return UiCtlInstance::FrameProc<CCrStateButton>(hdr, wparam, lparam);
}

// The context owns the current step and the bar only mirrors it. Clicks write the context, and
// Update then reads it back and passes it to the six buttons and to the owner's camera. Messages
// about state or profession run the same Update.
class CCrStateBar : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_context = CrPanelContext(createParam);
        // The interface's bar art behind the buttons, the buttons inside its margins.
        FrameAddClass(m_frameId, UiCtlPanelFrameProc, 0);
        for (uint32_t i = 0; i < STATE_BUTTONS; ++i)
        {
            // Child id and state are the same number, which lets OnFrameNotify use childCode
            // directly as an index.
            const CrStateButtonParam param = {i, i, 1};
            const unsigned button = FrameCreate(m_frameId, 0, i, CrStateButtonProc, (uintptr_t)&param, nullptr);
            FrameSetTextStyle(button, 8);
        }
        // Has to follow the loop, since Update asserts that all six buttons exist.
        Update();
        FrameRegisterMsg(m_frameId, CR_MSG_STATE);
        FrameRegisterMsg(m_frameId, CR_MSG_PROFESSION);
        FrameSetDepth(m_frameId, 1);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != CR_MSG_STATE && hdr.msgId != CR_MSG_PROFESSION)
            return false;
        Update();
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // A plain click: the left button, the click's first word.
        if (n.notifyId != FRAME_NOTIFY_CLICK || n.childCode >= STATE_BUTTONS || !n.wparam ||
            *(const uint32_t*)n.wparam != 0)
            return;
        // Update takes the state from the context, not from the click, so the bar shows the step
        // the context really holds after this call.
        CrContextSetState(m_context, s_stateOfButton[n.childCode]);
        Update();
        CrPlaySound(CR_CLICK_SOUND);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // The buttons side by side at their measured widths, the row centred.
        Vec2 sizes[STATE_BUTTONS];
        float total = 0;
        // The widths are summed before anything is placed, because the first x depends on the
        // total. One tab of 102 and five marks of 32 make 262; in a client 400 wide the row starts
        // at 69 and the button after a leading tab at 171.
        for (uint32_t i = 0; i < STATE_BUTTONS; ++i)
        {
            const unsigned button = FrameGetChild(m_frameId, i);
            ASSERT_TEXT(button, "stateFrames[state]");
            sizes[i] = FrameMeasure(button, Vec2{layout.clientWidth, layout.clientHeight});
            total += sizes[i].x;
        }
        float x = (layout.clientWidth - total) / 2;
        for (uint32_t i = 0; i < STATE_BUTTONS; ++i)
        {
            FrameSetRect(FrameGetChild(m_frameId, i), Vec2{x, 0}, sizes[i]);
            x += sizes[i].x;
        }
    }

private:
    void Update()
    {
        const uint32_t state = CrContextGetState(m_context);
        // A state beyond the six buttons leaves the buttons, the visited flag and the camera as
        // they were.
        if (state >= STATE_BUTTONS)
            return;
        for (uint32_t i = 0; i < STATE_BUTTONS; ++i)
        {
            const unsigned button = FrameGetChild(m_frameId, i);
            ASSERT_TEXT(button, "stateFrame");
            // Every button is told, not just the new one, because the former tab has to shrink
            // back to a mark.
            FrameSendMsg(button, STATE_BUTTON_MSG_STATE, state, 0);
        }
        FrameRequestLayout(m_frameId);
        // A latch: once a step at or past CR_STATE_APPEARANCE has been shown, it stays set for the
        // life of the bar. It is set before the camera mode is worked out, so it already counts
        // for this step.
        if (state >= CR_STATE_APPEARANCE)
            m_detailVisited = true;
        const uint32_t mode = CrStateCameraMode(state, m_detailVisited);
        if (const unsigned owner = CrContextGetOwnerFrame(m_context))
            FrameSendMsg(owner, UI_PREGAME_MSG_SET_CAMERA_MODE, mode, 0);
    }

    CrContext* m_context = nullptr;
    bool m_detailVisited = false;
};

// ---- Chapter ----------------------------------------------------------------------------------

const uint32_t s_chapterArt[3] = {164429, 164431, 205456};

// Offers three cards where card index plus one is the chapter number. Creating the panel also
// chooses: it sets chapter 3 in the context whatever was there before.
class CCrChapter : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_context = CrPanelContext(createParam);
        const UiCardSelectParams params = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
        const unsigned cards = INewSelector(m_frameId, params);
        for (uint32_t chapter = 1; chapter <= 3; ++chapter)
            IAddCard(cards, s_chapterArt[chapter - 1], Rect{0, 0, 1, 1}, chapter - 1,
                     ConstChapterGetNameTextId(chapter));
        // Index 2 is chapter 3. The context is set directly on the next line, so card and context
        // agree without relying on a notification from the selector.
        FrameSendMsg(cards, UI_CARD_MSG_SELECT, 2, 0);
        CrContextSetChapter(m_context, 3);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        bool defaultAction = false;
        uint32_t index = 0;
        if (!ICardChosen(n, &defaultAction, &index) || index >= 3)
            return;
        // Stored before the parent is notified, so the parent already finds the new chapter in the
        // context when it moves on.
        CrContextSetChapter(m_context, index + 1);
        if (defaultAction)
            FrameNotifyParent(m_frameId, NOTIFY_NEXT, 0, 0);
    }

    void OnFrameShow(bool shown) override
    {
        // Replays the fade each time the panel is shown; hiding does nothing. The child test
        // covers a show that comes before the selector exists.
        if (shown)
            if (const unsigned cards = FrameGetChild(m_frameId, 0))
                FrameSendMsg(cards, UI_CARD_MSG_RESTART_FADE, 0, 0);
    }

private:
    CrContext* m_context = nullptr;
};

// ---- Profession -------------------------------------------------------------------------------

const uint32_t s_professionArt[10] = {164455, 164451, 164447, 164449, 164445,
                                      164443, 164441, 164453, 205464, 205462};
constexpr float PROFESSION_TEXT_BOTTOM = 68;
// Indexed by profession minus one, and not in id order: profession 2 reads 428 while profession 7
// reads 426.
const uint32_t s_professionText[10] = {425, 428, 429, 430, 431, 432, 426, 427, 31546, 31547};

// Shows one card for each profession the context allows, so a card's position is not its
// profession number; m_professions translates between them. Chapter and sex messages rebuild the
// cards, and the texts follow the context's profession rather than the card.
class CCrProfession : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_context = CrPanelContext(createParam);
        FrameCreate(m_frameId, 0, 1, UiCtlTextFrameProc, 0, nullptr);
        const unsigned name = FrameCreate(m_frameId, 0, 2, UiCtlTextFrameProc, 0, u"Name");
        FrameSetTextStyle(name, 8);
        // The two text children are created before this point because Texts and Language look them
        // up and skip any that are missing.
        BuildCards();
        Texts();
        FrameApplyForm(m_frameId, u"CharCreate-Profession");
        // Runs after the form is applied, so the language rule has the last word on whether the
        // name shows.
        Language();
        for (uint32_t msg : {(uint32_t)CR_MSG_CHAPTER, (uint32_t)CR_MSG_PROFESSION, (uint32_t)CR_MSG_SEX})
            FrameRegisterMsg(m_frameId, msg);
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case CR_MSG_CHAPTER:
                // The available professions are asked for again here. The texts are left alone,
                // since they depend on the profession, which has its own message.
                BuildCards();
                return true;
            case CR_MSG_SEX:
                BuildCards();
                Texts();
                return true;
            case CR_MSG_PROFESSION:
                Texts();
                return true;
            default:
                return false;
        }
    }

    void OnFrameScale(uintptr_t) override { Language(); }

    // The description at half the panel's width, centred, its lower edge 68 above the bottom.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const unsigned text = FrameGetChild(m_frameId, 1);
        if (!text)
            return;
        const float width = layout.clientWidth / 2;
        // The width is fixed before measuring because the height depends on how the text wraps in
        // it. In a client 1000 wide the text is 500 wide and starts at x 250.
        const Vec2 size = FrameMeasure(text, Vec2{width, 0});
        FrameSetRect(text, Vec2{(layout.clientWidth - width) / 2, PROFESSION_TEXT_BOTTOM}, Vec2{width, size.y});
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        bool defaultAction = false;
        uint32_t index = 0;
        // Checked against the cards really built, which may be fewer than ten.
        if (!ICardChosen(n, &defaultAction, &index) || index >= m_professions.Count())
            return;
        // If only professions 1, 2 and 5 are available, card index 2 stands for profession 5.
        CrContextSetProfessionDeferred(m_context, m_professions[index]);
        if (defaultAction)
            FrameNotifyParent(m_frameId, NOTIFY_NEXT, 0, 0);
    }

    void OnFrameShow(bool shown) override
    {
        if (shown)
            if (const unsigned cards = FrameGetChild(m_frameId, 0))
                FrameSendMsg(cards, UI_CARD_MSG_RESTART_FADE, 0, 0);
    }

private:
    void BuildCards()
    {
        const UiCardSelectParams params = {0.33296215f, 1.3f, 0.0f, 0.988989f, 1.0f,
                                           CrContextGetChapter(m_context) == 1 ? 8u : 10u};
        const unsigned cards = INewSelector(m_frameId, params);
        FrameSetDepth(cards, -1);
        // Cleared together with the old selector; a leftover entry would shift every later card to
        // the wrong profession.
        m_professions.Clear();
        for (uint32_t p = 1; p <= 10; ++p)
        {
            if (!CrContextIsProfessionAvailable(m_context, p))
                continue;
            // Taken before the Add, so it is the zero-based position of the card about to be made.
            const uint32_t index = m_professions.Count();
            m_professions.Add(p);
            IAddCard(cards, s_professionArt[p - 1], Rect{0, 0, 0.8984375f, 0.876953125f}, index,
                     ConstCharGetProfessionName(p));
            // Preselects profession 1 when it is available. Otherwise this function selects no
            // card.
            if (p == 1)
                FrameSendMsg(cards, UI_CARD_MSG_SELECT, index, 0);
        }
    }

    void Texts()
    {
        const uint32_t p = CrContextGetProfession(m_context);
        // Guards the table lookup at p - 1. For a value outside 1 to 10 both texts keep what they
        // last showed.
        if (p < 1 || p > 10)
            return;
        const uint32_t name = ConstCharGetProfessionName(p);
        if (const unsigned child = FrameGetChild(m_frameId, 2))
            CtlTextSetCodedText(child, TextEncodeString(name));
        // The description takes the profession's name as an argument, so the encoded name is
        // passed in with it.
        if (const unsigned child = FrameGetChild(m_frameId, 1))
            CtlTextSetCodedText(child, TextEncodeStringArgs(s_professionText[p - 1], (unsigned)TEXT_PARAM_CODED_FIRST, TextEncodeString(name), 0u));
    }

    void Language()
    {
        const uint32_t language = TextGetLanguage();
        // The separate name line appears for these four language values only. It is decided at
        // creation and again in OnFrameScale.
        if (const unsigned name = FrameGetChild(m_frameId, 2))
            FrameShow(name, language == 1 || language == 6 || language == 7 || language == 8);
    }

    CrContext* m_context = nullptr;
    TArray<uint32_t> m_professions;
};

// ---- Sex --------------------------------------------------------------------------------------

const uint32_t s_sexArt[2] = {164467, 164465};
const uint32_t s_sexCaption[2] = {421, 420};
constexpr uint32_t SEX_HEAD_POINT = 36543;
constexpr uint32_t SEX_MSG_PORTRAITS_FOR_TESTS = 0x7F00;
constexpr unsigned CR_SLOT_HEAD = 0;
// The portrait camera: in front of the head, a little to the side and above it, a narrow view.
const UiChPortraitCamera s_sexCamera = {{1.401402f, 67.06707f, 0.700701f},
                                        0.1563035f,
                                        GR_PERSPECTIVE_HORIZONTAL,
                                        (float)CR_SEX_PORTRAIT_WIDTH / CR_SEX_PORTRAIT_HEIGHT,
                                        1000,
                                        0xFF000000};

// The live portraits' targets and materials, shared by the sex panels and made again after a
// device reset.
struct ISexTargets
{
    HGrTexture target[2];
    HGrMaterial material[2];
    // The device's reset count when the targets were made. OnFramePrepare compares it with the
    // present count to notice that they have to be made again.
    uint32_t resetCount = 0;
    // Counts the sex panels alive; the last one to go releases the targets.
    unsigned users = 0;
    // True only when both targets and both materials passed validation. When it is false, all four
    // handles are empty.
    bool made = false;
};
ISexTargets s_sexTargets;

// Closes each material before the texture it was made from and empties the handles, so it can run
// again on a half-made or already released set. It does not touch the user count.
void ISexReleaseTargets()
{
    for (unsigned i = 0; i < 2; ++i)
    {
        HandleCloseSafe(s_sexTargets.material[i]);
        HandleCloseSafe(s_sexTargets.target[i]);
        s_sexTargets.material[i] = HGrMaterial();
        s_sexTargets.target[i] = HGrTexture();
    }
    s_sexTargets.made = false;
}

// Makes both targets and their materials when the device renders to textures; none on a device
// that cannot or when either fails to validate.
bool ISexMakeTargets()
{
    // Drops the previous set first, so that making the targets again after a reset does not leak
    // them.
    ISexReleaseTargets();
    const HGrDevice device;
    if (!GrDeviceExists() || !(GrDeviceGetMetric(device, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS))
        return false;
    // Recorded before anything is created. If the device resets during the work, the stored count
    // is already out of date and the next prepare makes the targets again.
    s_sexTargets.resetCount = GrDeviceGetResetCount(device);
    for (unsigned i = 0; i < 2; ++i)
    {
        s_sexTargets.target[i] = GrTextureCreateRenderTarget({CR_SEX_PORTRAIT_WIDTH, CR_SEX_PORTRAIT_HEIGHT}, 0);
        if (!s_sexTargets.target[i])
            break;
        s_sexTargets.material[i] = UiCardFaceFromTexture(s_sexTargets.target[i]);
        if (!s_sexTargets.material[i] || !GrDeviceValidateMaterial(device, s_sexTargets.material[i]))
            break;
        // Set only on the second pass, after both pairs are good. An earlier break leaves it
        // false, and the block below releases whatever was made so far.
        if (i == 1)
            s_sexTargets.made = GrDeviceValidate(device) != 0;
    }
    if (!s_sexTargets.made)
    {
        LogMsg(LOG_ERROR, "Creation: the sex cards' portrait targets failed; the cards show their art");
        ISexReleaseTargets();
    }
    return s_sexTargets.made;
}

// Shows two cards, each either a live portrait rendered into a shared target or fixed art.
// Creation takes a share in the targets and builds one model per sex; prepare draws both models
// every frame the panel is visible; a profession message dresses them again. Card index and sex
// are the same number here.
class CCrSex : public UiCtlInstance
{
public:
    ~CCrSex() override
    {
        for (CUiChModel*& model : m_models)
            if (model)
                model->DecRef();
        for (HGrMaterial& face : m_static)
            HandleCloseSafe(face);
        // m_counted is set in OnFrameCreate, so an instance that never got that far does not lower
        // a count it did not raise.
        if (m_counted && --s_sexTargets.users == 0)
            ISexReleaseTargets();
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        m_context = CrPanelContext(createParam);
        m_counted = true;
        // The first panel makes the targets, and a later one tries again if the earlier attempt
        // failed. The increment stands first in the condition so that every panel is counted, even
        // when the second test is skipped.
        if (s_sexTargets.users++ == 0 || !s_sexTargets.made)
            ISexMakeTargets();
        m_live = s_sexTargets.made;
        const UiCardSelectParams params = {0.4f, 0.8f, -0.2f, 0.0f, 1.0f, 4};
        const unsigned cards = INewSelector(m_frameId, params);
        for (uint32_t sex = 0; sex < 2; ++sex)
        {
            // Made even when the portraits are live, because Remake falls back to it if the
            // targets are lost.
            m_static[sex] = UiCardFaceFromArt(s_sexArt[sex], CARD_TEXTURE_FLAGS);
            const UiCardAdd add = {1, m_live ? s_sexTargets.material[sex] : m_static[sex], Rect{0, 0, 1, 1}};
            FrameSendMsg(cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
            const UiCardCaption text = {sex, 0, TextEncodeString(s_sexCaption[sex])};
            FrameSendMsg(cards, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&text, 0);
            m_models[sex] = new CUiChModel;
            // Takes the reference that the destructor gives back.
            m_models[sex]->IncRef();
        }
        FrameSendMsg(cards, UI_CARD_MSG_SELECT, CrContextGetSex(m_context), 0);
        // Needs the models and the cards made above, as it dresses the first and enables the
        // second.
        UpdateModels();
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        FrameRegisterMsg(m_frameId, CR_MSG_PROFESSION);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        // Reports the panel's state into the caller's record. The targets are handed out only
        // while live; otherwise those fields are empty handles.
        if (hdr.msgId == SEX_MSG_PORTRAITS_FOR_TESTS)
        {
            CrSexPortraits* out = (CrSexPortraits*)wparam;
            out->live = m_live;
            out->renders = m_renders;
            for (unsigned i = 0; i < 2; ++i)
            {
                out->word[i] = m_models[i] ? m_models[i]->m_appearance : 0;
                out->target[i] = m_live ? s_sexTargets.target[i] : HGrTexture();
            }
            out->campaign = m_campaign;
            return true;
        }
        if (hdr.msgId != CR_MSG_PROFESSION)
            return false;
        UpdateModels();
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        bool defaultAction = false;
        uint32_t index = 0;
        if (!ICardChosen(n, &defaultAction, &index) || index >= 2)
            return;
        CrContextSetSex(m_context, index);
        if (defaultAction)
            FrameNotifyParent(m_frameId, NOTIFY_NEXT, 0, 0);
    }

    void OnFrameShow(bool shown) override
    {
        if (shown)
            if (const unsigned cards = FrameGetChild(m_frameId, 0))
                FrameSendMsg(cards, UI_CARD_MSG_RESTART_FADE, 0, 0);
    }

    // The live portraits: each sex's figure drawn from in front of its head into its target,
    // while the panel shows; a device reset makes the targets again.
    void OnFramePrepare(float seconds) override
    {
        // Remake is reached only past this test, so a panel that has fallen back to its art stays
        // with it until it is created anew.
        if (!m_live || !FrameIsVisible(m_frameId))
            return;
        if (!s_sexTargets.made || GrDeviceGetResetCount(HGrDevice()) != s_sexTargets.resetCount)
            Remake();
        // Tested again because Remake clears m_live when the targets cannot be made.
        if (!m_live)
            return;
        for (unsigned sex = 0; sex < 2; ++sex)
        {
            CUiChModel* model = m_models[sex];
            UiChModelUpdateComposites(model);
            // A new list for each sex, so that one figure's models are not drawn into the other's
            // portrait.
            TArray<HGrModel> list{64};
            UiChModelUpdate(model, seconds, &list);
            Vec3 head = {0, 0, 0};
            // Read after the update so that the camera is aimed at the head as posed in this
            // frame.
            UiChModelGetPoint(model, SEX_HEAD_POINT, &head, nullptr);
            UiChModelRenderPortrait(&list, HGrModel(), head, s_sexCamera, s_sexTargets.target[sex]);
        }
        // Counts passes, not pictures: one step covers both portraits.
        ++m_renders;
    }

private:
    // Both figures in the context's looks for their sex, dressed in the chapter's outfit in the
    // head slot's colour; both cards may be chosen.
    void UpdateModels()
    {
        // Outfit numbers start at 1. In PvP, campaign 0 gives 1; otherwise chapter 3 gives 3, and
        // chapter 0, none chosen yet, gives 1.
        const uint32_t campaign = CrContextIsPvp(m_context) ? CrContextGetCampaign(m_context) + 1
                                  : CrContextGetChapter(m_context) ? CrContextGetChapter(m_context)
                                                                    : 1;
        const uint32_t color = CrContextGetSlotColor(m_context, CR_SLOT_HEAD);
        const unsigned cards = FrameGetChild(m_frameId, 0);
        for (uint32_t sex = 0; sex < 2; ++sex)
        {
            CUiChModel* model = m_models[sex];
            // The appearance is set before the test of m_composite. A model without one is left
            // undressed.
            UiChModelSetAppearance(model, CrContextGetAppearanceForSex(m_context, sex));
            if (model->m_composite)
                UiChModelDressDefault(model, campaign, color);
            // Kept for the test report; nothing else in the class reads it.
            m_campaign = campaign;
            if (cards)
                FrameSendMsg(cards, UI_CARD_MSG_ENABLE, sex, 0);
        }
    }

    // New targets after a reset; both cards take their new materials, or their art when the
    // targets cannot be had again.
    void Remake()
    {
        m_live = ISexMakeTargets();
        const unsigned cards = FrameGetChild(m_frameId, 0);
        // With no selector the loop ends at once, but m_live has already been updated.
        for (uint32_t sex = 0; sex < 2 && cards; ++sex)
        {
            const UiCardMaterial face = {sex, m_live ? s_sexTargets.material[sex] : m_static[sex]};
            FrameSendMsg(cards, UI_CARD_MSG_SET_MATERIAL, (uintptr_t)&face, 0);
        }
    }

    CrContext* m_context = nullptr;
    CUiChModel* m_models[2] = {};
    HGrMaterial m_static[2];
    uint32_t m_campaign = 1;
    unsigned m_renders = 0;
    bool m_live = false;
    bool m_counted = false;
};

} // namespace

// Picks the camera mode from the step. The three named steps have fixed modes; any other gives 0
// until the detail steps have been visited and 3 afterwards. Going back to an early step therefore
// gives 3, the same mode as the name step, instead of 0.
uint32_t CrStateCameraMode(uint32_t state, bool detailVisited)
{
    switch (state)
    {
        case CR_STATE_APPEARANCE:
            return 2;
        case CR_STATE_BODY:
            return 1;
        case CR_STATE_NAME:
            return 3;
        default:
            return detailVisited ? 3 : 0;
    }
}

uintptr_t CrStateBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrStateBar>(hdr, wparam, lparam);
}

uintptr_t CrChapterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrChapter>(hdr, wparam, lparam);
}

uintptr_t CrProfessionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrProfession>(hdr, wparam, lparam);
}

uintptr_t CrSexProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrSex>(hdr, wparam, lparam);
}

CrSexPortraits CrSexPortraitsForTests(unsigned frameId)
{
    // Zeroed first, so a frame that does not answer the message yields an empty report instead of
    // stray values.
    CrSexPortraits out = {};
    FrameSendMsg(frameId, SEX_MSG_PORTRAITS_FOR_TESTS, (uintptr_t)&out, 0);
    return out;
}
