// Harness of the kit's tests on the recording back end: the controls' input fixture (a parent
// under the whole screen that logs notifications, input as the OS hands it over, coded strings
// that decode to given texts) with the preferences reset, and the kit's drawing read through the
// tests' hook of UiDraw.h as one line per call: "<kind>:<art>:<image>@<layer>:<rect>" with
// ":#<colour>" when a colour was given.
#pragma once

#include "Tests/Engine/Controls/CtlTestSupport.h"
#include "Tests/Engine/Frame/FrameDrawSupport.h"
#include "Tests/Support/Ui/UiContent.h"

#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Pref/Pref.h"

#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Handle.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace uitest
{

using namespace ctltest;

// The kit's forms (the realm's form file) while it lives, so that controls sized by their form
// (a group header's row) have their sizes.
struct KitForms
{
    TempDir dir;
    KitForms()
    {
        const std::string file = dir.File("forms.txt");
        WriteFileBytes(file, uicontent::Utf16File(uicontent::FormText()));
        FrameLoadFormFile(std::u16string(file.begin(), file.end()).c_str());
    }
    ~KitForms() { FrameFormResetForTests(); }
};

struct IDrawn
{
    UiDrawCall call;
    std::string line;
    std::vector<uint32_t> modelIds;
    std::u16string text;
};

inline std::vector<IDrawn> s_drawn;
// Handles of the models the hook saw, kept for the test (closed by the fixture).
inline std::vector<HGrModel> s_keptModels;

// Runs once in the next interface frame, after its tick and before its painting.
inline std::function<void()> s_inPrepare;

inline uintptr_t IPrepareProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PREPARE && s_inPrepare)
    {
        std::function<void()> run = std::move(s_inPrepare);
        s_inPrepare = nullptr;
        run();
    }
    return FrameDefProc(hdr, wparam, lparam);
}

inline const char* IKindName(UiDrawKind kind)
{
    switch (kind)
    {
        case UI_DRAW_ART: return "art";
        case UI_DRAW_NINE_GRID: return "nine";
        case UI_DRAW_IMAGE: return "image";
        case UI_DRAW_SOLID: return "solid";
        case UI_DRAW_TEXT: return "text";
        case UI_DRAW_MODELS: return "models";
        case UI_DRAW_OUTLINE: return "outline";
    }
    return "?";
}

inline void IDrawHook(const UiDrawCall& call)
{
    IDrawn d;
    d.call = call;
    d.line = std::string(IKindName(call.kind)) + ":" + std::to_string(call.art) + ":" +
             std::to_string(call.index) + "@" + std::to_string(call.layer) + ":" +
             IRectText(call.rect);
    if (call.color)
    {
        char hex[16];
        snprintf(hex, sizeof(hex), ":#%08X", call.color);
        d.line += hex;
    }
    if (call.kind == UI_DRAW_TEXT && call.lineHeight > 0)
    {
        char height[32];
        snprintf(height, sizeof(height), ":h%g", call.lineHeight); // drawn at another line height
        d.line += height;
    }
    if (call.kind == UI_DRAW_TEXT && call.text)
    {
        for (unsigned i = 0; i < call.count && call.text[i]; ++i)
            d.text += call.text[i];
        d.line += ":'" + INarrow(d.text) + "'";
    }
    for (unsigned i = 0; i < call.modelCount; ++i)
    {
        d.modelIds.push_back(IGrModelFromHandle(call.models[i])->GetId());
        s_keptModels.push_back(HandleDuplicate(call.models[i]));
    }
    s_drawn.push_back(d);
}

class UiFixture : public CtlInputFixture
{
protected:
    void SetUp() override
    {
        CtlInputFixture::SetUp();
        // The preferences keep their save times on the live context's clock; they are reset
        // before any frame asks for one.
        evtest::IRunInContext([] { PrefResetForTests(); });
        Step();
        s_drawn.clear();
        s_inPrepare = nullptr;
        UiDrawSetHookForTests(IDrawHook);
        const unsigned prepare = FrameCreate(0, 0, 0x7EEE0001, IPrepareProc, 0, nullptr);
        FrameSetMouseFlags(prepare, 0, FRAME_MOUSE_ALL);
        FrameRegisterMsg(prepare, FRAME_MSG_PREPARE);
    }

    void TearDown() override
    {
        s_inPrepare = nullptr;
        UiDrawSetHookForTests(nullptr);
        for (HGrModel model : s_keptModels)
            HandleClose(model);
        s_keptModels.clear();
        CtlInputFixture::TearDown();
    }

    // The drawing lines of a frame since the last call (every frame's with 0).
    static std::vector<std::string> Drawn(unsigned frameId = 0)
    {
        std::vector<std::string> lines;
        for (const IDrawn& d : s_drawn)
            if (!frameId || d.call.frameId == frameId)
                lines.push_back(d.line);
        s_drawn.clear();
        return lines;
    }

    // Lets changes settle, then redraws the frame and returns what it drew.
    std::vector<std::string> Redraw(unsigned frameId)
    {
        Step();
        Drawn();
        FrameClearContent(frameId);
        Step();
        return Drawn(frameId);
    }

    // A frame of the procedure under the logging parent at a rect of the screen.
    unsigned At(FrameProc proc, const Rect& rect, uint32_t styles = 0, uintptr_t param = 0,
                uint32_t code = 1)
    {
        return Make(proc, styles, rect, param, code);
    }

    // Steps of `ms` until the frame system's smoothed time step equals them.
    void SteadySteps(uint32_t ms) { Steps(200, ms); }

    // The model ids the kit added to a layer of a frame since the last call.
    static std::vector<uint32_t> ModelsAdded(unsigned frameId, unsigned layer)
    {
        std::vector<uint32_t> ids;
        for (const IDrawn& d : s_drawn)
            if (d.call.frameId == frameId && d.call.layer == layer)
                ids.insert(ids.end(), d.modelIds.begin(), d.modelIds.end());
        s_drawn.clear();
        return ids;
    }

    // The colour of each model the device drew since the last call, by model id.
    std::map<uint32_t, uint32_t> DrawnColors()
    {
        std::map<uint32_t, uint32_t> colors;
        std::istringstream in(m_recorder->TakeDump());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("    DRAW_GEOSET", 0) == 0)
                colors[(uint32_t)std::stoul(frtest::IField(line, "model"))] =
                    (uint32_t)std::stoul(frtest::IField(line, "color"), nullptr, 16);
        return colors;
    }
};

} // namespace uitest
