// libFuzzer target of the marked-up text. An input is a small header (image count 0-3, styles,
// the control's width and height) and then UTF-16 (little-endian words) as decoded text. The
// text is walked as it stands, with every markup error reported; then, as far as a decode lets
// it through (no control characters), it becomes a marked-up text control's text with the images,
// is measured, laid out (images, bullets and anchor pieces as children) and drawn, and the
// control is destroyed. Nothing may read out of bounds, assert, leak or hang. Run with
// FUZZ_CTLTEXTML_SEEDS=<dir> it writes seed inputs there instead: every tag with its parameters.
#include "Engine/Controls/CtlTextMlLocal.h"
#include "Tools/Fuzz/FuzzDevice.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/StringFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t HEADER = 6;
const char16_t* const s_imageFiles[] = {u"fuzz0.tex", u"fuzz1.tex", u"fuzz2.tex"};

const char* StringFile()
{
    static char path[64];
    if (!path[0])
        snprintf(path, sizeof(path), "/tmp/CtlTextMlFuzz.%d.str", (int)getpid());
    return path;
}

void OnText(void* param, const char16_t*)
{
    *(bool*)param = true;
}

void (*s_shutdown)() = nullptr;

void Setup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    atexit([] { remove(StringFile()); });
    // String 0 shows its literal parameter; the file is read before the first input, so every
    // decode completes within the call that asks for it.
    TextSetDownloadFunc(nullptr, 4);
    const strfile::Bytes file =
        strfile::File({strfile::RawRecord(u"%str1%"), strfile::EmptyRecord(),
                       strfile::EmptyRecord(), strfile::EmptyRecord()});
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
    bool done = false;
    TextDecode(TextEncodeString(0), OnText, &done);
    for (unsigned wait = 0; !done; ++wait)
    {
        if (wait > 50000)
            abort();
        TextUpdate(16);
        usleep(100);
    }
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, FuzzAcceptAllBackEnd);
    static HGrDevice s_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    if (!s_device)
        abort();
    FrameInitializeForTests(1024, 768);
    CtlStartup();
    s_shutdown = []
    {
        PropContextSet(context);
        FrameShutdown();
        CtlShutdown();
        FrameFontResetForTests();
        HandleClose(s_device);
        GrTransformResetForTests();
        PropContextSet(nullptr);
    };
    const uint32_t white = 0xFFFFFFFF;
    const FrameFontExtents extents = {0, 14};
    FrameFontRegister(0, 0, 0, 0, &extents, 0, nullptr, nullptr, 0);
    FrameTextStyleRegister(0, 0, 0, &white, u"Body");
    FrameTextStyleRegister(1, 0, 0x01, &white, u"Bold");
    CtlTextMlSetBullet(u"bullet.tex", {16, 16}, {0, 0}, {12, 12}, {0, 0});
}

class IMeasure : public CtlTextMlWalker
{
public:
    explicit IMeasure(unsigned frameId) : m_frame(frameId) {}
    CtlTextMlPlaced Run(const CtlTextMlRun& run) override
    {
        return CtlTextMlPlaceRun(m_frame, run, false, nullptr);
    }

private:
    unsigned m_frame;
};

void WriteSeed(const std::string& dir, unsigned index, const std::u16string& text)
{
    std::vector<uint8_t> bytes = {3, (uint8_t)(index & 7), 144, 1, 44, 1};
    for (char16_t ch : text)
    {
        bytes.push_back((uint8_t)ch);
        bytes.push_back((uint8_t)(ch >> 8));
    }
    const std::string path = dir + "/seed" + std::to_string(index);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void WriteSeeds(const char* dir)
{
    const char16_t* const seeds[] = {
        u"plain text that wraps around the width of the control, and more of it",
        u"a<br>b<brx>c<p>d\ne",
        u"<b>bold</b> <u>under</u> <s>strike</s> <B><U>x</B>y</U>",
        u"<c=#FF0000>red</c> <c=@Warning>warn</c> <c=0x80FFFFFF>hex</c> <c=12,345>sep</c>",
        u"<font=$Bold>styled</font> <font=$Nothing>x</font> <font=7>y</font>",
        u"<indent>one<indent>two</indent></indent><li>item</li><li size=(8,8)>small</li>",
        u"<quote=5><b>x</b> <quote>rest <a=1>",
        u"<a=1 color=#102030 hoverColor=#405060 text=Hello there>link</a> <a>plain</a>",
        u"<img=0 size=(40,30)>left float text beside it<img=1 size=(20,20) halign=right "
        u"textFlow=0>and<img=2 size=(10,10) halign=center consumeV=1>more",
        u"<img=0 size=(8,8) artSize=(16,16) viewPos=(4,4) viewSize=(8,8)>"
        u"<img fileId=1337 size=(8,8)><img=9 size=(1,1)><img size=(0,5)>",
        u"<a=2><img=0 size=(12,12)>anchor image</a><zzz>bad<b =1 =2 bogus=x>",
        u"<img=0 size=(1,2,3)><img=0 size=(4 4)><img=0 size=x><img=0 halign=up size=(5,5)>",
        u"</a></b></c></font></indent></li></u></s>",
    };
    unsigned index = 0;
    for (const char16_t* seed : seeds)
        WriteSeed(dir, index++, seed);
    std::u16string deep;
    for (int i = 0; i < 100; ++i)
        deep += u"<b><indent>";
    WriteSeed(dir, index++, deep + u"deep");
}

void RunOne(const uint8_t* data, size_t size);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* dir = getenv("FUZZ_CTLTEXTML_SEEDS"))
    {
        WriteSeeds(dir);
        exit(0);
    }
    static bool s_warm = false;
    if (!s_warm)
    {
        // One rich text first, so that every process-wide cache the walk, the layout and the
        // drawing use exists before the shutdown is registered: it then runs before their
        // destructors check what was left.
        s_warm = true;
        Setup();
        std::vector<uint8_t> warm = {3, 0, 144, 1, 44, 1};
        for (char16_t ch : std::u16string(u"<img=0 size=(9,9)>a <b>b</b> <a=1>c</a><li>d</li>"))
        {
            warm.push_back((uint8_t)ch);
            warm.push_back((uint8_t)(ch >> 8));
        }
        RunOne(warm.data(), warm.size());
        atexit(s_shutdown);
    }
    RunOne(data, size);
    return 0;
}

namespace
{

void RunOne(const uint8_t* data, size_t size)
{
    if (size < HEADER)
        return;
    const unsigned imageCount = data[0] & 3;
    const uint32_t styles = (uint32_t)(data[1] & 7) << 13;
    const float width = (float)((data[2] | data[3] << 8) & 0x3FF);
    const float height = (float)((data[4] | data[5] << 8) & 0x3FF);
    std::u16string text;
    for (size_t i = HEADER; i + 1 < size; i += 2)
    {
        const char16_t ch = (char16_t)(data[i] | data[i + 1] << 8);
        if (!ch)
            break;
        text += ch;
    }

    // The text as it stands, every error reported.
    const unsigned host = FrameCreate(0, 0, 1, FrameDefProc, 0, nullptr);
    FrameSetRect(host, {0, 0}, {width + 1, height + 1});
    CtlTextMlState base;
    TArray<HGrMaterial> images;
    const uint32_t white = 0xFFFFFFFF;
    for (unsigned i = 0; i < imageCount; ++i)
        images.Add(GrMaterialCreateSolidColor(&white));
    TArray<uint32_t> ids;
    TArray<HGrMaterial> materials;
    const CtlTextMlWalkSource source = {
        host, &base, &images, &ids, &materials, (styles & CTLTEXTML_STYLE_NO_WRAP) != 0, true};
    IMeasure walker(host);
    CtlTextMlMarkup(source, text.c_str(), {0, 0, width, height}, &walker);
    for (HGrMaterial m : images)
        HandleClose(m);
    for (HGrMaterial m : materials)
        HandleClose(m);
    FrameDestroy(host);

    // The control, as far as a decode lets the text through.
    std::u16string literal = text;
    for (char16_t& ch : literal)
        if (ch < 32 && ch != u'\n')
            ch = u' ';
    const unsigned ml = FrameCreate(0, styles, 2, CtlTextMlProc, 0, nullptr);
    FrameSetRect(ml, {10, 10}, {width + 1, height + 1});
    const CtlTextMlImagesMsg msg = {TextEncodeStringArgs(0, 7, literal.c_str(), 0), imageCount,
                                    s_imageFiles};
    FrameSendMsg(ml, 97, (uintptr_t)&msg, 0);
    FrameMeasure(ml, {width, height});
    FrameMeasure(ml, {0, 0});
    FrameLayoutPass();
    FrameContentUpdate(0.016f);
    char16_t anchor[16];
    CtlTextMlGetAnchorText(ml, 1, anchor, 16);
    FrameDestroy(ml);
    FrameContentUpdate(0.016f);
    TextRecycleBuffers();
}

} // namespace
