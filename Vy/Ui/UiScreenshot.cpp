// Screenshot file names.
#include "Vy/Ui/UiScreenshot.h"

#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Param/Param.h"

namespace
{

// Numbers 0 to 999 index the table of used names. 0 is never given out, which leaves 999 usable
// names.
constexpr unsigned SHOT_NUMBERS = 1000;
constexpr uint32_t SHOT_TEXT_SAVED = 1862;
constexpr uint32_t SHOT_TEXT_FAILED = 1863;
constexpr unsigned SHOT_CHAT_CHANNEL = 10;
constexpr unsigned SHOT_MAP_PREF_REFLECTIONS = 1;
constexpr unsigned SHOT_MAP_PREF_TERRAIN = 2;
constexpr int SHOT_BEST = 3;
constexpr uint32_t SHOT_METRIC_TEXTURE_DETAIL = 13;

// True from UiScreenshotBegin to the end of UiScreenshotCapture. While it is set, the saved values
// below belong to the waiting shot; raising the detail a second time would overwrite them with the
// raised ones.
bool s_waitComplete;
bool s_hidUi;
// Whether a map existed when the detail was raised; the two saved map values mean something only
// then.
bool s_mapSaved;
int s_savedReflections, s_savedTerrain;
// Indexed like the modes arrays below: full screen first, windowed second. Both arrays must keep
// the same order.
uint32_t s_savedTextureDetail[2];

void IPostChat(const uint16_t* text)
{
    FrameBroadcastMsg(COMM_MSG_POST, SHOT_CHAT_CHANNEL, (uintptr_t)text);
}

bool IWriteFile(const char16_t* path, const TArray<uint8_t>& bytes)
{
    const HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, bytes.Ptr(), bytes.Count());
    HandleClose(file);
    return true;
}

// The settings of the shot and the ones they replaced.
void IRaiseDetail()
{
    ModelForceFullDetail(true);
    s_mapSaved = MapIsCreated();
    if (s_mapSaved)
    {
        s_savedReflections = MapGetPref(SHOT_MAP_PREF_REFLECTIONS);
        s_savedTerrain = MapGetPref(SHOT_MAP_PREF_TERRAIN);
        MapSetPref(SHOT_MAP_PREF_TERRAIN, SHOT_BEST);
        MapSetPref(SHOT_MAP_PREF_REFLECTIONS, SHOT_BEST);
    }
    if (GrDeviceExists())
    {
        // Both modes are saved and changed, so the restore does not depend on which mode the
        // device is in, or on its staying the same between the key press and the capture.
        const uint32_t modes[2] = {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED};
        for (unsigned i = 0; i < 2; ++i)
        {
            s_savedTextureDetail[i] = GrDeviceGetModeMetric(HGrDevice(), modes[i], SHOT_METRIC_TEXTURE_DETAIL);
            GrDeviceSetModeMetric(HGrDevice(), modes[i], SHOT_METRIC_TEXTURE_DETAIL, 0);
        }
    }
    // Comes after the map preferences and the texture metrics are all set, so one call covers
    // them; IRestoreDetail keeps the same order.
    if (s_mapSaved)
        MapApplyTerrainPrefs();
}

void IRestoreDetail()
{
    ModelForceFullDetail(false);
    // A map that appeared only after the key press had nothing saved, so its preferences are left
    // alone.
    if (s_mapSaved && MapIsCreated())
    {
        MapSetPref(SHOT_MAP_PREF_TERRAIN, s_savedTerrain);
        MapSetPref(SHOT_MAP_PREF_REFLECTIONS, s_savedReflections);
    }
    if (GrDeviceExists())
    {
        const uint32_t modes[2] = {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED};
        for (unsigned i = 0; i < 2; ++i)
            GrDeviceSetModeMetric(HGrDevice(), modes[i], SHOT_METRIC_TEXTURE_DETAIL, s_savedTextureDetail[i]);
    }
    if (s_mapSaved && MapIsCreated())
        MapApplyTerrainPrefs();
    s_mapSaved = false;
}

// Writes the screen to the path (changed to ".bmp" when the BMP is written); true when a file
// was written. Both images are freed on every road.
bool IWriteShot(char16_t* path, unsigned chars)
{
    if (!GrDeviceExists())
        return false;
    const HGrDevice device;
    Coord2u dims = {GrDeviceGetMetric(device, GR_METRIC_WIDTH), GrDeviceGetMetric(device, GR_METRIC_HEIGHT)};
    if (!dims.x || !dims.y)
    {
        // A device that reports no size of its own draws the frame system's screen.
        const Vec2 screen = FrameGetScreenDims();
        dims = {(uint32_t)screen.x, (uint32_t)screen.y};
    }
    // Still zero when the frame system has no size either; an empty image is refused before
    // anything is allocated.
    if (!dims.x || !dims.y)
        return false;
    void** srcBits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    ASSERT_TEXT(srcBits, "srcBits");
    ASSERT_TEXT(srcBits[0], "srcBits[0]");
    GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims.x, dims.y, srcBits[0]);
    // The "bmp" parameter skips JPEG altogether. When the encoding or the file write fails,
    // control falls through with srcBits still held, so the bitmap is made from the same pixels
    // without reading the screen again.
    if (!ParamGetFlag(PARAM_BMP))
    {
        TArray<uint8_t> jpeg;
        // The coder reads the same texels as XRGB: alpha is not part of a photo.
        if (ImgJpegWrite((const void* const*)srcBits, nullptr, GR_FORMAT_XRGB8888, dims, 1, &jpeg) &&
            IWriteFile(path, jpeg))
        {
            MemFree(srcBits);
            return true;
        }
        LogMsg(LOG_ERROR, "Interface: the screenshot could not be written as JPEG; writing a bitmap");
    }
    // Changes the caller's buffer, so the chat line in UiScreenshotCapture names the file really
    // written: "vy007.jpg" becomes "vy007.bmp". The space left is the buffer less the characters
    // before the dot; with 260 characters and the dot at index 40, that is 220.
    if (char16_t* ext = (char16_t*)PathFindExtension(path))
        StrCopy(ext, u".bmp", chars - (unsigned)(ext - path));
    void** dstBits = ImgMemAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    ASSERT_TEXT(dstBits, "dstBits");
    ASSERT_TEXT(dstBits[0], "dstBits[0]");
    ImgBltLevels(dstBits, nullptr, GR_FORMAT_RGB888, nullptr, (const void* const*)srcBits, nullptr,
                 GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr);
    TArray<uint8_t> bitmap;
    // The file is opened only once the encoding has succeeded, so a failed encoding leaves no
    // empty bitmap behind.
    const bool written = ImgBmpWrite((const void* const*)dstBits, nullptr, GR_FORMAT_RGB888, dims, 1, &bitmap) &&
                         IWriteFile(path, bitmap);
    MemFree(dstBits);
    MemFree(srcBits);
    return written;
}

// The number in the three characters before the extension (a name too short reads nothing).
bool IShotNumber(const char16_t* path, unsigned* number)
{
    char16_t name[MAX_PATH];
    PathGetFilename(name, path, arrsize(name));
    const char16_t* ext = PathFindExtension(name);
    const unsigned stem = (unsigned)(ext - name);
    // "vy012.jpg" has a stem of 5, so indices 2 to 4 are read and give 12.
    if (stem < 3)
        return false;
    unsigned value = 0;
    for (unsigned i = stem - 3; i < stem; ++i)
    {
        // Such a name still counts as found, with number 0: it cannot raise the largest number,
        // and it blocks only slot 0, which is not used.
        if (name[i] < u'0' || name[i] > u'9')
            return *number = 0, true;
        value = value * 10 + (unsigned)(name[i] - u'0');
    }
    *number = value;
    return true;
}

} // namespace

// Chooses a name without reserving it: apart from the folder nothing is created, so two calls with
// no file written between them give the same path.
int UiScreenshotMakePath(const char16_t* dataFolder, unsigned chars, char16_t* path)
{
    char16_t folder[MAX_PATH];
    PathAddFilename(folder, dataFolder, u"Screens", arrsize(folder));
    const unsigned made = PathCreateDirectory(folder, PATH_CREATE_PARENTS);
    if (made != PATH_CREATE_OK)
        return 0;
    char16_t pattern[MAX_PATH];
    // The extension is left open, so a number taken by a bitmap is not given to a JPEG.
    PathAddFilename(pattern, folder, u"vy???.???", arrsize(pattern));
    TArray<PathFoundFile> files;
    PathFindFiles(&files, pattern, PATH_FIND_FILES);
    bool used[SHOT_NUMBERS] = {};
    unsigned largest = 0;
    for (const PathFoundFile& file : files)
    {
        unsigned number = 0;
        if (!IShotNumber(file.path, &number))
            continue;
        if (number > largest)
            largest = number;
        if (number < SHOT_NUMBERS)
            used[number] = true;
    }
    // Gaps are left alone while there is room above: with 001, 002 and 007 present the next is
    // 008. With 999 present as well, 1000 is out of range and the search from 1 finds 003.
    unsigned chosen = largest + 1;
    if (chosen >= SHOT_NUMBERS)
    {
        chosen = 0;
        for (unsigned n = 1; n < SHOT_NUMBERS && !chosen; ++n)
            if (!used[n])
                chosen = n;
        if (!chosen)
            return 0;
    }
    char16_t name[16];
    StrPrintf(name, arrsize(name), u"vy%03u.jpg", chosen);
    PathAddFilename(path, folder, name, chars);
    return 1;
}

// Must be followed by UiScreenshotCapture, which alone brings back the interface, the cursor and
// the detail, and lets the next shot begin.
void UiScreenshotBegin(bool hideInterface)
{
    if (s_waitComplete)
        return;
    // Remembered so that the capture shows the interface again only if this shot hid it.
    s_hidUi = hideInterface;
    if (hideInterface)
        FrameShowInterface(false);
    FrameShowCursor(false);
    IRaiseDetail();
    s_waitComplete = true;
}

bool UiScreenshotIsWaiting()
{
    return s_waitComplete;
}

bool UiScreenshotCapture()
{
    ASSERT_TEXT(s_waitComplete, "s_waitComplete");
    char16_t folder[MAX_PATH];
    InGetUserDataPath(folder, arrsize(folder));
    char16_t path[MAX_PATH];
    bool written = false;
    // The path is filled only when a free name was found. Of the three outcomes, two reach the
    // chat; a failed write goes to the log alone.
    if (!UiScreenshotMakePath(folder, arrsize(path), path))
        IPostChat(TextEncodeString(SHOT_TEXT_FAILED));
    else if ((written = IWriteShot(path, arrsize(path))))
        IPostChat(TextEncodeStringArgs(SHOT_TEXT_SAVED, TEXT_PARAM_LITERAL_FIRST, path, 0));
    else
        LogMsg(LOG_ERROR, "Interface: the screenshot '%S' could not be written", path);
    // Reached after success and failure alike. The waiting flag is cleared last, once the old
    // settings are back, so that the next shot saves those and not the raised ones.
    if (s_hidUi)
        FrameShowInterface(true);
    s_hidUi = false;
    FrameShowCursor(true);
    IRestoreDetail();
    s_waitComplete = false;
    return written;
}
