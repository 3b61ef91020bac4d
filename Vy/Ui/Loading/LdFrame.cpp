// The loading screen.
#include "Vy/Ui/Loading/LdFrame.h"

#include "Base/Os/Exe/IoSocket.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgScale.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtlProgress.h"
#include "Vy/Ui/Ui.h"

#include <iterator>
#include <vector>

namespace
{

// Runs the loading screen: builds its picture, texts and progress bar, follows the download, and
// fades out when loading is done. State for the single screen sits in s_ld, which is filled on
// creation, read by each update tick and cleared on destruction. Creation also changes the
// device's frame rate and starts download tracking, so destruction has to undo both. The
// background is either a fresh render of the loaded map or stored art chosen by region. The
// functions for art, picture size and status text work from their arguments and do not read s_ld.
constexpr uint32_t s_backgroundArt[] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522, 164516, 164520, 164518, 205497, 205495,
    205491, 205493, 205499, 283969, 283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};
constexpr uint32_t LD_BANNER_ART = 205453;
constexpr uint32_t LD_TEXT_WAITING = 680;
constexpr uint32_t LD_TEXT_KB = 681;
constexpr uint32_t LD_TEXT_MB = 682;
constexpr uint32_t LD_TEXT_EXPANDING = 683;
constexpr uint32_t LD_TEXT_DONE = 684;
constexpr uint32_t LD_TEXT_FINISHED = 685;
constexpr uint32_t LD_TEXT_FILES = 686;
constexpr uint32_t LD_TEXT_NO_FILES = 1;
constexpr uint32_t LD_METRIC_FRAME_RATE = 3;
constexpr uint32_t LD_FRAME_RATE = 60;
constexpr uint32_t LD_UPDATE_MS = 100;
// Passed to FrameFadeOpacity when LD_MSG_LOAD_FINISHED arrives.
constexpr float LD_FADE_SECONDS = 1.5f;
constexpr uint32_t LD_STATE_INFO = 0x1;
constexpr uint32_t LD_STATE_FINISHED = 0x2;
constexpr uint32_t LD_BACKGROUND_STYLES = 0x2080;
constexpr uint32_t LD_ART_ONLY_MISSION = 855;
// In radians, equal to 75 degrees; IMapPicture applies it to the vertical axis.
constexpr float LD_PICTURE_FOV = 1.308997f;
constexpr float LD_PICTURE_FAR = 48000;
constexpr uint32_t LD_PICTURE_MAX_SIDE = 1024;
constexpr uint32_t LD_SERVER_IP_COLOR = 0xFF7F7F7F;
constexpr int32_t LD_SERVER_IP_STYLE = 2;

// lastChange and lastShownMs mean something only once `shown` is set, since 0 is a possible value
// for both. The frame rate is kept here between ICreate and IDestroy.
struct ILoading
{
    unsigned frameId;
    uint32_t mission;
    uint32_t state;
    uint32_t savedFrameRate;
    uint32_t lastChange;
    uint32_t lastShownMs;
    bool shown;
};

unsigned s_count;
ILoading s_ld;

unsigned IText(unsigned parent, uint32_t code, const char16_t* name, int32_t depth)
{
    const unsigned text = FrameCreate(parent, 0, code, CtlTextProc, 0, name);
    FrameSetDepth(text, depth);
    return text;
}

// The loaded map drawn from its mission camera into the back buffer and read back, resampled to
// powers of two no larger than 1024; null when the map gives no camera or the screen has no size.
HGrTexture IMapPicture(Vec2* screenSize)
{
    Vec3 eye, target;
    MapGetMissionCamera(&eye, &target);
    // With eye and target in one point there is no direction to look in, so this counts as "no
    // camera".
    if (eye.x == target.x && eye.y == target.y && eye.z == target.z)
        return HGrTexture();
    const HGrDevice device;
    const Coord2u screen = {GrDeviceGetMetric(device, GR_METRIC_WIDTH), GrDeviceGetMetric(device, GR_METRIC_HEIGHT)};
    if (!screen.x || !screen.y)
        return HGrTexture();
    // Both matrices are pushed so the render leaves the caller's transforms as they were. The pops
    // below come before the check of the read, so a failed read restores them too.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, LD_PICTURE_FOV, LD_PICTURE_FAR,
                              (float)screen.x / (float)screen.y, GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
    MapRenderView(eye, target, {0, 0, -1}, HGrTexture());
    // The drawing has to reach the back buffer before its pixels are read.
    GrDeviceFlush(device);
    // One 32-bit texel per screen pixel, as the ARGB8888 read needs; the sum is done in size_t to
    // keep large screens from overflowing.
    std::vector<uint32_t> shot((size_t)screen.x * screen.y);
    const int read = GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, screen.x, screen.y, shot.data());
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    if (!read)
        return HGrTexture();
    std::vector<uint32_t> texels;
    const Coord2u dims = LdPictureFromScreen(shot.data(), screen, &texels);
    void* bits[1] = {texels.data()};
    *screenSize = {(float)screen.x, (float)screen.y};
    // The texture may have other proportions than the screen: 1600 by 900 becomes 1024 by 512. The
    // screen size handed back lets the image control work with the true shape.
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
}

void IBackground(unsigned frameId, uint32_t mission, bool sameMap)
{
    // The old picture goes first because the new one takes the same child code.
    if (const unsigned old = FrameGetChild(frameId, LD_CHILD_BACKGROUND))
        FrameDestroy(old);
    CtlImgRec image = {};
    // Without a device the capabilities are given as 0, which makes LdUsesMapPicture choose the
    // art.
    if (LdUsesMapPicture(mission, sameMap, MapIsCreated(),
                         GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS) : 0))
    {
        image.texture = IMapPicture(&image.size);
        image.uvExtent = {1, 1};
    }
    // Reached both when the art was chosen and when the map picture failed, so a failed render
    // still gets a background.
    if (!image.texture)
    {
        const ConstMissionClientData* data = ConstMissionGetClientData(mission);
        char16_t path[32];
        FileMakeArchivePath(LdGetBackgroundArt(data ? data->region : 0), path);
        image.texture = GrTextureCreateFromFile(path, 0);
        // Sampling starts half a texel in on a 1024 by 512 grid, so filtering at that edge does
        // not reach outside the texture.
        image.uvOrigin = {0.5f / 1024, 0.5f / 512};
        image.uvExtent = {1 - 1.0f / 1024 - image.uvOrigin.x, 1 - 1.0f / 512 - image.uvOrigin.y};
        image.size = {1024, 768};
    }
    // The frame is created even if no texture could be loaded; it then gets no image.
    const unsigned background = FrameCreate(frameId, LD_BACKGROUND_STYLES, LD_CHILD_BACKGROUND, CtlImgProc,
                                            image.texture ? (uintptr_t)&image : 0, nullptr);
    FrameSetDepth(background, -1);
    FrameSetStateFlag4000(background, false);
    // Closed only after the control has been created with it; closing it earlier would pass on a
    // dead handle.
    if (image.texture)
        HandleClose(image.texture);
}

// Shows the game server's address once the mission client knows it.
void IShowServerAddress(unsigned frameId)
{
    const unsigned ip = FrameGetChild(frameId, LD_CHILD_SERVER_IP);
    // Once shown, the address is not looked up again. Until then each tick tries anew.
    if (!ip || FrameIsShown(ip))
        return;
    ExeNetAddr address = {};
    MissionCliGetServerAddress(&address);
    // Family 0 means the address is not known yet, so the text stays hidden.
    if (!address.family)
        return;
    char16_t text[LD_ADDRESS_CHARS + 1];
    ExeAddrToString(&address, text, LD_ADDRESS_CHARS + 1, EXE_ADDR_FORMAT_HOST);
    CtlTextSetText(ip, text);
    FrameShow(ip, true);
}

void ISetCoded(unsigned parent, uint32_t code, const uint16_t* text)
{
    if (const unsigned child = FrameGetChild(parent, code))
        CtlTextSetCodedText(child, text);
}

// The parameters go in the order LdGetStatusText stores them. A count other than 2 or 3 encodes
// the text alone.
const uint16_t* IEncodeStatus(const LdStatusText& status)
{
    switch (status.count)
    {
        case 2:
            return TextEncodeStringArgs(status.text, TEXT_PARAM_NUMBER_FIRST, status.params[0],
                                        TEXT_PARAM_NUMBER_FIRST + 1, status.params[1], 0);
        case 3:
            return TextEncodeStringArgs(status.text, TEXT_PARAM_NUMBER_FIRST, status.params[0],
                                        TEXT_PARAM_NUMBER_FIRST + 1, status.params[1], TEXT_PARAM_NUMBER_FIRST + 2,
                                        status.params[2], 0);
        default:
            return TextEncodeString(status.text);
    }
}

void IUpdate(unsigned frameId)
{
    // After the finish the texts and bar stay as they are while the screen fades.
    if (s_ld.state & LD_STATE_FINISHED)
        return;
    // Comes before the throttle below, so the address can appear even when the download has not
    // moved.
    IShowServerAddress(frameId);
    uint32_t change, percent, phase, bytes, rate;
    int32_t files;
    DownloadGetProgress(&change, &percent, &phase, &bytes, &rate, &files);
    const uint32_t now = TimeGetMs();
    // The first update always passes. Later ones need both 100 ms and a new change value: after
    // one shown at 1000, a change at 1050 waits until 1100. The unsigned difference stays right
    // when the clock wraps.
    if (s_ld.shown && (now - s_ld.lastShownMs < LD_UPDATE_MS || change == s_ld.lastChange))
        return;
    const LdStatusText status = LdGetStatusText(phase, bytes, rate);
    if (!status.text)
    {
        // Returns before anything is recorded, so the next tick tries again and the last good
        // texts stay up.
        LogMsg(LOG_ERROR, "Loading: no status for download phase %u", phase);
        return;
    }
    s_ld.shown = true;
    s_ld.lastShownMs = now;
    s_ld.lastChange = change;
    if (const unsigned bar = FrameGetChild(frameId, LD_CHILD_PROGRESS))
        FrameSendMsg(bar, 89, percent > 100 ? 100 : percent, 0);
    ISetCoded(frameId, LD_CHILD_STATUS, IEncodeStatus(status));
    // A negative file count stands for "no count to show".
    ISetCoded(frameId, LD_CHILD_FILES,
              files < 0 ? TextEncodeString(LD_TEXT_NO_FILES)
                        : TextEncodeStringArgs(LD_TEXT_FILES, TEXT_PARAM_NUMBER_FIRST, (uint32_t)files, 0));
}

// Places the children from the bottom up, with y growing upwards. Each child is optional: one that
// is missing is skipped, and the rest still get their places.
void ILayout(unsigned frameId, float width, float height)
{
    const unsigned bar = FrameGetChild(frameId, LD_CHILD_PROGRESS);
    const float barWidth = 0.8f * width;
    const float barHeight = bar ? FrameMeasure(bar, {barWidth, height}).y : 0;
    const float barX = (width - barWidth) / 2;
    // The bar's top edge height / 48 above the frame's lowest edge.
    const float barTop = height / 48 + barHeight;
    // At a height of 768 the bar starts at 768 / 48 = 16 and its top is at 16 plus its own height.
    if (bar)
        FrameSetRect(bar, {barX, barTop - barHeight}, {barWidth, barHeight});
    float statusRight = barX;
    if (const unsigned status = FrameGetChild(frameId, LD_CHILD_STATUS))
    {
        const Vec2 size = FrameMeasureUnbounded(status);
        // Four units below the bar, aligned with its left end.
        FrameSetRect(status, {barX, barTop - barHeight - 4 - size.y}, size);
        statusRight = barX + size.x;
    }
    if (const unsigned files = FrameGetChild(frameId, LD_CHILD_FILES))
    {
        const Vec2 size = FrameMeasureUnbounded(files);
        const float x = barX + barWidth - size.x;
        FrameSetRect(files, {x, barTop - barHeight - 4 - size.y}, size);
        // Hidden when it would run into the status text. At a width of 1000 the bar spans 100 to
        // 900; a status 500 wide ends at 600, so a file text 300 wide starts at 600 and shows,
        // while one 320 wide starts at 580 and does not. The next layout decides afresh.
        FrameShow(files, x >= statusRight);
    }
    if (const unsigned banner = FrameGetChild(frameId, LD_CHILD_BANNER))
        FrameSetRect(banner, {0, height - height * 25 / 192}, {width, height * 25 / 192});
    if (const unsigned background = FrameGetChild(frameId, LD_CHILD_BACKGROUND))
        FrameSetRect(background, {0, 0}, {width, height});
}

void ICreate(unsigned frameId, const LdFrameParam* param)
{
    // Only one loading screen may exist at a time, because a second would overwrite s_ld and with
    // it the saved frame rate.
    ASSERT_TEXT(!s_count++, "!count++");
    FrameSetMouseFlags(frameId, 0, FRAME_MOUSE_ALL);
    s_ld = {};
    if (GrDeviceExists())
    {
        s_ld.savedFrameRate = GrDeviceGetModeMetric(HGrDevice(), GR_MODE_WINDOWED, LD_METRIC_FRAME_RATE);
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN})
            GrDeviceSetModeMetric(HGrDevice(), mode, LD_METRIC_FRAME_RATE, LD_FRAME_RATE);
    }
    // Hidden until IShowServerAddress has an address to put in it.
    const unsigned ip = FrameCreate(frameId, FRAME_STYLE_HIDDEN, LD_CHILD_SERVER_IP, CtlTextProc, 0, u"ServerIp");
    FrameSetDepth(ip, 2);
    FrameSendMsg(ip, CTLTEXT_MSG_SET_COLOR, LD_SERVER_IP_COLOR, 0);
    FrameSetTextStyle(ip, LD_SERVER_IP_STYLE);
    s_ld.frameId = frameId;
    // A null param is allowed: it means mission 0, not the same map, and tracking started with 0.
    s_ld.mission = param ? param->mission : 0;
    s_ld.state = LD_STATE_INFO;
    IBackground(frameId, s_ld.mission, param && param->sameMap);
    FrameRegisterMsg(frameId, FRAME_MSG_UPDATE_TICK);
    DownloadCancelAll();
    // Paired with DownloadTrackStop in IDestroy.
    DownloadTrackStart(param && param->track ? 1 : 0, 1);

    const unsigned mission = IText(frameId, LD_CHILD_MISSION, u"Mission", 1);
    if (const ConstMissionClientData* data = ConstMissionGetClientData(s_ld.mission))
        CtlTextSetCodedText(mission, TextEncodeString(data->name));
    const unsigned bar = FrameCreate(frameId, 0, LD_CHILD_PROGRESS, UiCtlProgressActionProc, 0, nullptr);
    FrameSetDepth(bar, 1);
    // The same 100 that IUpdate clamps the percentage to.
    FrameSendMsg(bar, 88, 100, 0);
    // Both texts start out as "waiting", so they are not blank before the first tick that has
    // progress to show.
    for (uint32_t code : {(uint32_t)LD_CHILD_STATUS, (uint32_t)LD_CHILD_FILES})
        CtlTextSetCodedText(IText(frameId, code, nullptr, 1), TextEncodeString(LD_TEXT_WAITING));
    char16_t banner[32];
    FileMakeArchivePath(LD_BANNER_ART, banner);
    CtlImgRec art = {};
    art.texture = GrTextureCreateFromFile(banner, 0);
    art.uvExtent = {1, 1};
    art.size = {1024, 128};
    FrameCreate(frameId, 0, LD_CHILD_BANNER, CtlImgProc, art.texture ? (uintptr_t)&art : 0, nullptr);
    if (art.texture)
        HandleClose(art.texture);
    FrameApplyForm(frameId, u"Loading");
}

void IDestroy(unsigned frameId)
{
    ASSERT_TEXT(!--s_count, "!--count");
    if (GrDeviceExists())
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN})
            GrDeviceSetModeMetric(HGrDevice(), mode, LD_METRIC_FRAME_RATE, s_ld.savedFrameRate);
    DownloadTrackStop();
    FrameUnregisterMsg(frameId, FRAME_MSG_UPDATE_TICK);
    // Clears the finished flag along with the rest, so nothing carries over to the next screen.
    s_ld = {};
}

} // namespace

uint32_t LdGetBackgroundArt(uint32_t region)
{
    // The region is the index into the table, so the order of the entries matters. With 27
    // entries, region 27 and above get the first one.
    return region < std::size(s_backgroundArt) ? s_backgroundArt[region] : s_backgroundArt[0];
}

bool LdUsesMapPicture(uint32_t mission, bool sameMap, bool mapCreated, uint32_t deviceCaps)
{
    // Tested before the map check, so the error below is logged only when a map picture was really
    // wanted and the device could make one.
    if (mission == LD_ART_ONLY_MISSION || !sameMap || !(deviceCaps & GR_CAPS_RENDER_TARGETS))
        return false;
    // A travel within the map the client has not loaded is a server fault: the art serves.
    if (!mapCreated)
    {
        LogMsg(LOG_ERROR, "Loading: a travel within the same map while no map is loaded");
        return false;
    }
    return true;
}

// `shot` must hold screen.x * screen.y texels. The output vector is sized here, whatever it held
// before.
Coord2u LdPictureFromScreen(const uint32_t* shot, Coord2u screen, std::vector<uint32_t>* texels)
{
    const Coord2u dims = LdPictureDims(screen);
    texels->assign((size_t)dims.x * dims.y, 0);
    ImgScale(texels->data(), dims, shot, screen, 0.5f);
    return dims;
}

Coord2u LdPictureDims(Coord2u screen)
{
    auto side = [](uint32_t pixels) {
        uint32_t side = 1;
        // Doubles while the result still fits both the pixels and the limit: 900 gives 512, 1920
        // stops at 1024. A size of 0 gives 1, so no side is ever empty.
        while (side * 2 <= pixels && side * 2 <= LD_PICTURE_MAX_SIDE)
            side *= 2;
        return side;
    };
    return {side(screen.x), side(screen.y)};
}

LdStatusText LdGetStatusText(uint32_t phase, uint32_t bytes, uint32_t rate)
{
    const uint32_t kb = bytes / 1024;
    // Rounds to the nearest KB: 1600 becomes 2. The sum is made in 64 bits because adding 512
    // could overflow a rate near the 32-bit limit.
    const uint32_t rateKb = (uint32_t)(((uint64_t)rate + 512) / 1024);
    switch (phase)
    {
        case 0: return {LD_TEXT_WAITING, {}, 0};
        case 2:
            // Switching at 1000 and not 1024 keeps the KB figure to three digits.
            if (kb < 1000)
                return {LD_TEXT_KB, {kb, rateKb, 0}, 2};
            // Whole MB and one cut-off decimal: 1500 KB gives 1 and 476 * 10 / 1024 = 4, shown as
            // 1 and 4. From 1000 to 1023 KB the result is 0 and 9.
            return {LD_TEXT_MB, {kb / 1024, (kb % 1024) * 10 / 1024, rateKb}, 3};
        case 3: return {LD_TEXT_EXPANDING, {}, 0};
        case 4: return {LD_TEXT_DONE, {}, 0};
        case 5: return {LD_TEXT_FINISHED, {}, 0};
        // Text 0 tells IUpdate that the phase has no status.
        default: return {0, {}, 0};
    }
}

uintptr_t LdFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            // On creation wparam points to a place that holds the param pointer, hence the double
            // step. The pointer itself may be null.
            ICreate(hdr.frameId, (const LdFrameParam*)*(const uintptr_t*)wparam);
            break;
        case FRAME_MSG_DESTROY:
            IDestroy(hdr.frameId);
            break;
        case FRAME_MSG_UPDATE_TICK:
            IUpdate(hdr.frameId);
            break;
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            ILayout(hdr.frameId, layout.clientWidth, layout.clientHeight);
            break;
        }
        case LD_MSG_LOAD_FINISHED:
            s_ld.state |= LD_STATE_FINISHED;
            // The info flag is set by ICreate and cleared by IDestroy, so only a live screen
            // fades. The fade does not destroy the frame; that is left to its owner.
            if (s_ld.state & LD_STATE_INFO)
                FrameFadeOpacity(hdr.frameId, 1, 0, LD_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
