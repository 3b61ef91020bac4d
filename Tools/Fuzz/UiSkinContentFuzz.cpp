// libFuzzer target of the content the interface kit's skins read: the form file and the art
// files they name. An input is a header (byte 0 picks one of the kit's art files, bytes 1-2 the
// length of the form file, little-endian), the form file's bytes and then the art file's bytes.
// Both go into the program's data archive under their file ids (the other art files as the
// content writer makes them); the forms are loaded, and a skinned dialog with the kit's controls
// (one of them the group header, which applies its form) is laid out, painted and drawn until
// the art has been read, then destroyed with the art textures flushed. Nothing may read out of
// bounds, assert, leak or hang. Run with FUZZ_UISKIN_SEEDS=<dir> it writes seed inputs there
// instead: the content writer's form file with each art file of up to 64 KiB.
#include "Vy/Pref/Pref.h"
#include "Tools/Fuzz/FuzzDevice.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiDlg.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/Ui/UiContent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t HEADER = 3;
// Presents that let the texture loader read and decode the art (it looks at a pending file at
// most every tenth frame).
constexpr unsigned LOAD_FRAMES = 24;

std::string IFolder()
{
    static const std::string s_folder = "/tmp/UiSkinContentFuzz." + std::to_string(getpid());
    return s_folder;
}

std::u16string IProgramPath(const std::string& path)
{
    char16_t name[MAX_PATH];
    if (!ExePathFromNative(path.c_str(), name, MAX_PATH))
        abort();
    return name;
}

PropContext* s_context = nullptr;
HArchive s_archive;
HGrDevice s_device;

void ISetDefaultArchive(HArchive archive)
{
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(s_context);
}

void IPut(uint32_t id, const uint8_t* data, size_t size)
{
    HFile file = FileOpenArchiveId(s_archive, id, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        abort();
    FileWrite(file, data, (unsigned)size);
    HandleClose(file);
}

void IPut(uint32_t id, const std::vector<uint8_t>& bytes)
{
    IPut(id, bytes.data(), bytes.size());
}

void OnText(void* param, const char16_t*)
{
    *(bool*)param = true;
}

void ISetup()
{
    s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s_context);
    mkdir(IFolder().c_str(), 0700);
    atexit([] { (void)system(("rm -rf " + IFolder()).c_str()); });
    // String 0 shows its literal parameter; the file is read before the first input, so every
    // decode completes within the call that asks for it.
    const std::string strings = IFolder() + "/strings.str";
    const strfile::Bytes file = strfile::File({strfile::RawRecord(u"%str1%")});
    FILE* f = fopen(strings.c_str(), "wb");
    if (!f)
        abort();
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    static const std::u16string s_strings = IProgramPath(strings);
    const char16_t* names[] = {s_strings.c_str()};
    TextSetDownloadFunc(nullptr, 4);
    TextSetLanguageFiles(0, 1, names);
    bool done = false;
    TextDecode(TextEncodeString(0), OnText, &done);
    unsigned waits = 0;
    while (!done)
    {
        if (++waits > 50000)
            abort();
        TextUpdate(16);
        usleep(100);
    }

    s_archive = FileOpenArchive(IProgramPath(IFolder() + "/Vy.dat").c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!s_archive)
        abort();
    ISetDefaultArchive(s_archive);

    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, FuzzAcceptAllBackEnd);
    s_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    if (!s_device)
        abort();
    FrameInitializeForTests(1024, 768);
    PrefResetForTests();
    CtlStartup();
    const uint32_t white = 0xFFFFFFFF;
    const FrameFontExtents extents = {0, 14};
    FrameFontRegister(0, 0, 0, 0, &extents, 0, nullptr, nullptr, 0);
    FrameTextStyleRegister(0, 0, 0, &white, u"Body");
}

void IShutdown()
{
    PropContextSet(s_context);
    FrameShutdown();
    CtlShutdown();
    FrameFontResetForTests();
    HandleClose(s_device);
    GrTransformResetForTests();
    ISetDefaultArchive(HArchive());
    HandleClose(s_archive);
    PropContextSet(nullptr);
}

void IFrame()
{
    TextUpdate(16);
    FrameLayoutPass();
    FrameContentUpdate(0.016f);
    FrameCacheDraw(0.016f);
    GrDevicePresent(s_device);
}

std::vector<uint16_t> ICoded(const char16_t* text)
{
    const uint16_t* words = TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, text, 0);
    std::vector<uint16_t> coded;
    do
        coded.push_back(*words);
    while (*words++);
    TextRecycleBuffers();
    return coded;
}

unsigned IWindow(unsigned parent, FrameProc skin, uint32_t flags, Rect rect, uint32_t code)
{
    const unsigned id = FrameCreate(parent, 0, code, CtlDefDlgProc, 0, nullptr);
    FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
    FrameAddClass(id, skin, flags);
    return id;
}

unsigned IControl(unsigned parent, FrameProc proc, uint32_t styles, Rect rect, uintptr_t param,
                  uint32_t code)
{
    const unsigned id = FrameCreate(parent, styles, code, proc, param, nullptr);
    FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
    return id;
}

// The kit's windows and controls over most of its art: a titled dialog holding a framed
// button, a check box, an edit box, a list with a selected row, a drop list, a scroll bar, a
// group header (its form), a bullet and tab pages; a tooltip box with its close box, panels, a
// banner and a hint beside it.
void IScene()
{
    const std::vector<uint16_t> title = ICoded(u"Title"), caption = ICoded(u"Caption");
    const unsigned dialog =
        IWindow(0, UiCtlDlgFrameProc, UI_DLG_TITLE | UI_DLG_CLOSE, {20, 20, 620, 520}, 1);
    FrameSetTitle(dialog, title.data());
    CtlBtnCreateParam button = {caption.data()};
    IControl(dialog, UiCtlBtnFrameProc, UI_BTN_STYLE_FRAMED, {10, 10, 130, 42}, (uintptr_t)&button,
             1);
    IControl(dialog, UiCtlBtnFrameProc, CTLBTN_STYLE_CHECKBOX, {140, 10, 260, 42},
             (uintptr_t)&button, 2);
    const unsigned edit = IControl(dialog, UiCtlEditFrameProc, 0, {10, 50, 260, 78}, 0, 3);
    CtlEditSetText(edit, u"text");
    const unsigned list = IControl(dialog, UiCtlListFrameProc, 0, {10, 90, 260, 200}, 0, 4);
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT;
    item.text.coded = caption.data();
    FrameSendMsg(list, 84, (uintptr_t)&item, 0);
    FrameSendMsg(list, 84, (uintptr_t)&item, 0);
    FrameSendMsg(list, 102, 0, 0);
    IControl(dialog, UiCtlDropListFrameProc, 0, {270, 10, 470, 40}, 0, 5);
    IControl(dialog, UiCtlScrollFrameProc, 0, {480, 10, 496, 200}, 0, 6);
    IControl(dialog, UiCtlGroupHeaderFrameProc, 0, {10, 210, 210, 234}, (uintptr_t)caption.data(),
             7);
    IControl(dialog, UiCtlBulletFrameProc, 0, {220, 210, 230, 220}, 0, 8);
    IControl(dialog, UiCtlPageFrameProc, 0, {270, 210, 580, 420}, 0, 9);
    IWindow(0, UiCtlTipFrameProc, UI_TIP_CLOSE_BOX, {640, 20, 800, 120}, 2);
    IWindow(0, UiCtlPanelFrameProc, UI_PANEL_INSET | UI_PANEL_ALT2, {640, 130, 800, 230}, 3);
    IWindow(0, UiCtlPanelFrameProc, UI_PANEL_ALT10 | UI_PANEL_FAINT, {640, 240, 800, 340}, 4);
    const unsigned banner =
        IControl(0, UiCtlBannerFrameProc, 0, {640, 350, 900, 390}, (uintptr_t)caption.data(), 5);
    (void)banner;
    IWindow(0, UiCtlHintFrameProc, UI_HINT_WARNING | UI_HINT_CLOSE_BOX, {640, 400, 900, 500}, 6);
    for (unsigned i = 0; i < LOAD_FRAMES; ++i)
    {
        IFrame();
        if (i % 8 == 7)
            usleep(200);
    }
    for (uint32_t code = 1; code <= 6; ++code)
        if (const unsigned id = FrameGetChild(0, code))
            FrameDestroy(id);
    IFrame();
}

void IRun(const uint8_t* data, size_t size)
{
    if (size < HEADER)
        return;
    const std::vector<uicontent::ArtSpec>& arts = uicontent::Arts();
    const uicontent::ArtSpec& art = arts[data[0] % arts.size()];
    const size_t formBytes = std::min<size_t>(data[1] | data[2] << 8, size - HEADER);
    const uint8_t* form = data + HEADER;
    const uint8_t* artData = form + formBytes;
    const size_t artBytes = size - HEADER - formBytes;

    IPut(uicontent::FORM_FILE_ID, form, formBytes);
    IPut(art.id, artData, artBytes);
    FrameFormResetForTests();
    char16_t name[8];
    FileMakeArchivePath(uicontent::FORM_FILE_ID, name);
    FrameLoadFormFile(name);
    IScene();
    // The art as the content writer makes it again, the textures read anew next time.
    IPut(art.id, uicontent::ArtFile(art));
    FrameFlushArtTextures();
    IFrame();
}

void IWriteSeeds(const char* dir)
{
    const std::vector<uint8_t> form = uicontent::FormFile();
    const std::vector<uicontent::ArtSpec>& arts = uicontent::Arts();
    for (size_t i = 0; i < arts.size(); ++i)
    {
        const std::vector<uint8_t> art = uicontent::ArtFile(arts[i]);
        if (art.size() > 65536 + 18)
            continue;
        std::vector<uint8_t> bytes = {(uint8_t)i, (uint8_t)form.size(),
                                      (uint8_t)(form.size() >> 8)};
        bytes.insert(bytes.end(), form.begin(), form.end());
        bytes.insert(bytes.end(), art.begin(), art.end());
        const std::string path = std::string(dir) + "/seed" + std::to_string(i);
        FILE* f = fopen(path.c_str(), "wb");
        if (!f)
            abort();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* dir = getenv("FUZZ_UISKIN_SEEDS"))
    {
        IWriteSeeds(dir);
        exit(0);
    }
    static bool s_warm = false;
    if (!s_warm)
    {
        // Every art file as the content writer makes it, and one full run first, so that every
        // process-wide cache exists before the shutdown is registered: it then runs before their
        // destructors check what was left.
        s_warm = true;
        ISetup();
        for (const uicontent::ArtSpec& art : uicontent::Arts())
            IPut(art.id, uicontent::ArtFile(art));
        const std::vector<uint8_t> form = uicontent::FormFile();
        std::vector<uint8_t> warm = {0, (uint8_t)form.size(), (uint8_t)(form.size() >> 8)};
        warm.insert(warm.end(), form.begin(), form.end());
        const std::vector<uint8_t> art = uicontent::ArtFile(uicontent::Arts()[0]);
        warm.insert(warm.end(), art.begin(), art.end());
        IRun(warm.data(), warm.size());
        atexit(IShutdown);
    }
    IRun(data, size);
    return 0;
}
