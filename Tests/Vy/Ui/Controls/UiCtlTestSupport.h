// Harness of the kit's tests on the recording back end: the controls' input fixture (a parent
// under the whole screen that logs notifications, input as the OS hands it over, coded strings
// that decode to given texts) with the preferences reset, and the kit's drawing read through the
// tests' hook of UiDraw.h as one line per call: "<kind>:<art>:<image>@<layer>:<rect>" with
// ":#<colour>" when a colour was given.
#pragma once

#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Pref/Pref.h"

#include "Engine/Gr/GrModel.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace uitest
{

using namespace ctltest;

struct IDrawn
{
    UiDrawCall call;
    std::string line;
    std::vector<uint32_t> modelIds;
    std::u16string text;
};

inline std::vector<IDrawn> s_drawn;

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
    if (call.kind == UI_DRAW_TEXT && call.text)
    {
        for (unsigned i = 0; i < call.count && call.text[i]; ++i)
            d.text += call.text[i];
        d.line += ":'" + INarrow(d.text) + "'";
    }
    if (call.kind == UI_DRAW_MODELS)
        for (unsigned i = 0; i < call.index; ++i)
            d.modelIds.push_back(IGrModelFromHandle(call.models[i])->GetId());
    s_drawn.push_back(d);
}

class UiFixture : public CtlInputFixture
{
protected:
    void SetUp() override
    {
        CtlInputFixture::SetUp();
        // The preferences keep their save times on the live context's clock.
        evtest::IRunInContext([] { PrefResetForTests(); });
        s_drawn.clear();
        UiDrawSetHookForTests(IDrawHook);
    }

    void TearDown() override
    {
        UiDrawSetHookForTests(nullptr);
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

    // The alpha of each model the device drew in the last frame, by model id.
    std::map<uint32_t, uint32_t> DrawnAlphas()
    {
        std::map<uint32_t, uint32_t> alphas;
        std::istringstream in(m_recorder->TakeDump());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("    DRAW_GEOSET", 0) == 0)
                alphas[(uint32_t)std::stoul(frtest::IField(line, "model"))] =
                    (uint32_t)(std::stoul(frtest::IField(line, "color"), nullptr, 16) >> 24);
        return alphas;
    }
};

} // namespace uitest
