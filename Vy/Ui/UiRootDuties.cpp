// The root's process-wide resources, its per-frame work, the interface scale on resize, the
// window's position and minimising; and the message boxes the root opens.
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/UiRootLocal.h"

#include "Base/Os/Exe/ExeHwTest.h"
#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiLocal.h"

namespace
{

// The caption native alerts name the program by.
constexpr char ROOT_APP_CAPTION[] = "Orrendel Quenmar";

// The native dialogs' icons: three cells of 64 x 64 in a 256 x 64 texture.
constexpr uint32_t ROOT_DIALOG_ICONS = 144535;

// The system cursors' art and hot spots, by cursor.
struct IRootCursor
{
    // Turned into a file name by UiArtName when the cursors are installed.
    uint32_t fileId;
    FrameCursorHotSpot hotSpot;
};
// The position in this table is the cursor number given to FrameSetSystemCursorFile, so reordering
// the entries gives the pictures to other cursors.
constexpr IRootCursor s_rootCursors[] = {
    {8957, {0, 0}},     {134682, {8, 0}},   {134688, {16, 16}},
    {134690, {16, 16}}, {134692, {16, 16}}, {134694, {16, 16}},
};
// The table may cover fewer cursors than the engine has, but an entry beyond the last would be
// installed under a number that does not exist.
static_assert(arrsize(s_rootCursors) <= FRAME_CURSORS);

constexpr char ROOT_FLUSH_CONFIG[] = "MsgQueueFlushMs";
// Used in two places: as the default of the configuration query and as the value when there is no
// mission client to ask.
constexpr uint32_t ROOT_FLUSH_DEFAULT_MS = 16;

// Screens of at most this size take the automatic scale.
constexpr uint32_t ROOT_SMALL_WIDTH = 800, ROOT_SMALL_HEIGHT = 600;
// All bits set, which keeps it apart from small scale numbers.
constexpr uint32_t ROOT_SCALE_AUTO = (uint32_t)-1;

// Both are read each time a dialog is created, so a change does not touch one that is already
// open.
FrameProc s_dialogProc;
FrameProc s_dialogClass;

// Only a windowed position is worth keeping; moves reported in another mode leave the stored one
// alone.
void IRootWindowMoved(const EventHandlerHdr*, const void*)
{
    if (!GrDeviceExists())
        return;
    const HGrDevice device;
    if (GrDeviceGetMode(device) != GR_MODE_WINDOWED)
        return;
    PrefSetValue(UI_PREF_VALUE_WINDOW_POS_X, GrDeviceGetMetric(device, GR_METRIC_WINDOW_X));
    PrefSetValue(UI_PREF_VALUE_WINDOW_POS_Y, GrDeviceGetMetric(device, GR_METRIC_WINDOW_Y));
}

// Runs with each frame's duties. A budget of zero turns the test off, and a true result from
// HwTestRun ends the step quietly. On failure the device is put into windowed mode and validated
// first, so that the report comes up after full screen has been left.
void IRootStressTest()
{
    const uint32_t budgetMs = ParamGetValue(PARAM_STRESS);
    if (!budgetMs || HwTestRun(budgetMs))
        return;
    if (GrDeviceExists())
    {
        const HGrDevice device;
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceValidate(device);
    }
    HwTestReportFailure();
}

} // namespace

void UiRootSetDialogProcs(FrameProc msgProc, FrameProc windowClass)
{
    s_dialogProc = msgProc;
    s_dialogClass = windowClass;
}

// Returns the new dialog's frame, or 0 when none could be made. A checkText of 0 means no check
// text is sent; the other two texts are always set.
unsigned IRootDialogCreate(unsigned rootId, uint32_t childCode, uint32_t styles,
                           const uint16_t* text, unsigned okText, unsigned cancelText,
                           unsigned checkText)
{
    // A child code stands for one dialog, so asking again replaces the open one instead of adding
    // a second.
    if (const unsigned old = FrameGetChild(rootId, childCode))
        FrameDestroy(old);
    // This lives on the stack, so the dialog must take what it needs from it while it is being
    // created.
    const DlgMsgCreateParam param = {text};
    const unsigned dialog =
        FrameCreate(rootId, styles, childCode, s_dialogProc ? s_dialogProc : DlgMsgProc,
                    (uintptr_t)&param, nullptr);
    // A frame can be gone by the time its creation returns, hence the second test on a non-zero
    // number.
    if (!dialog || !FrameIsValid(dialog))
        return 0;
    if (s_dialogClass)
        FrameAddClass(dialog, s_dialogClass, 0);
    FrameSendMsg(dialog, 91, (uintptr_t)TextEncodeString(okText), 0);     // button 5
    FrameSendMsg(dialog, 87, (uintptr_t)TextEncodeString(cancelText), 0); // button 2
    if (checkText)
        FrameSendMsg(dialog, 89, (uintptr_t)TextEncodeString(checkText), 0);
    return dialog;
}

void IRootResourcesCreate()
{
    HwTestSetAppName(ROOT_APP_CAPTION);
    if (const HFrameImageList icons =
            UiImageListCreate(ROOT_DIALOG_ICONS, 0, UI_ART_OP, 18, {64, 64}, {256, 64}, 3))
    {
        DlgMsgSetImageList(icons);
        // Only the local handle is closed; the dialogs' own hold on the list ends with
        // DlgMsgReleaseImageList in IRootResourcesDestroy.
        HandleClose(icons);
    }
    for (unsigned cursor = 0; cursor < arrsize(s_rootCursors); ++cursor)
    {
        char16_t name[UI_ART_NAME_CHARS];
        FrameSetSystemCursorFile(cursor, UiArtName(s_rootCursors[cursor].fileId, name),
                                 s_rootCursors[cursor].hotSpot);
    }
    EventRegisterHandler(EVENT_WINDOW_MOVED, IRootWindowMoved, 0);
}

// Undoes the image list and the event handler; the program name and the cursor files stay set.
void IRootResourcesDestroy()
{
    DlgMsgReleaseImageList();
    EventUnregisterHandler(EVENT_WINDOW_MOVED, IRootWindowMoved);
}

void UiRootFrameDuties(float elapsed)
{
    DownloadPump();
    // Seconds become whole milliseconds, rounded down: 0.0167 s is passed as 16.
    TextUpdate((unsigned)(elapsed * 1000));
    TextRecycleBuffers();
    // Asked again in every call, so a changed configuration value takes effect with the next
    // frame.
    const uint32_t flushMs =
        PropGetSlot(PROP_SLOT_MISSION)
            ? MissionCliConfigGetValue(ROOT_FLUSH_CONFIG, ROOT_FLUSH_DEFAULT_MS)
            : ROOT_FLUSH_DEFAULT_MS;
    NetGameClientSetMsgQueueFlushMs(flushMs);
    if (SndGetDevice())
        SndUpdate();
    IRootStressTest();
}

void IRootScreenResized()
{
    // With a non-empty mock parameter the scale is left as it is.
    const char16_t* mock = ParamGetString(PARAM_MOCK);
    if ((mock && mock[0]) || !GrDeviceExists())
        return;
    const HGrDevice device;
    // Both sides must be small: 800 x 600 takes the automatic scale, 1024 x 600 the preference's.
    const uint32_t width = GrDeviceGetMetric(device, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(device, GR_METRIC_HEIGHT);
    // No handheld's own scale applies on this platform: the preference's scale elsewhere.
    const uint32_t wanted = width <= ROOT_SMALL_WIDTH && height <= ROOT_SMALL_HEIGHT
                                ? ROOT_SCALE_AUTO
                                : PrefGetEnum(UI_PREF_ENUM_UI_SCALE);
    // The scale is set only when it differs from what FrameUpdateAutoScale returns.
    if (wanted != FrameUpdateAutoScale())
        FrameSetUiScale(wanted);
}

void UiMinimizeWindow()
{
    if (GrDeviceExists())
        OsWindowMinimize(GrDeviceGetWindow(HGrDevice()));
}
