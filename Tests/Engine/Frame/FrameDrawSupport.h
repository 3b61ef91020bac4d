// Harness of the tests that look at what the interface draws on the recording back end: frames
// whose paint adds one labelled outline per content layer, and the dump of a drawn frame read
// back as viewports and batches of those labels.
#pragma once

#include "Tests/Engine/Frame/FrameDeviceSupport.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrModel.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace frtest
{

// Model id -> "code:layer" of the paint that made it.
inline std::map<uint32_t, std::string> s_labels;
// Paints counted by frame code.
inline std::map<uint32_t, unsigned> s_paints;
// The render step of each drawn frame.
inline std::vector<float> s_steps;

inline uint32_t IModelId(HGrModel model)
{
    return IGrModelFromHandle(model)->GetId();
}

inline void ILabelModel(HGrModel model, const std::string& label)
{
    s_labels[IModelId(model)] = label;
}

// The frame's user value is the mask of layers it paints: an outline over (0, 0, 10, 10) in each.
inline uintptr_t ILayerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PREPARE)
        s_steps.push_back(*(const float*)wparam);
    if (hdr.msgId != FRAME_MSG_PAINT)
        return FrameDefProc(hdr, wparam, lparam);
    const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
    const uint32_t code = FrameGetChildCode(hdr.frameId);
    ++s_paints[code];
    const uint32_t mask = content.layers & (uint32_t)FrameGetUserData(hdr.frameId);
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
    {
        if (!(mask & (1u << layer)))
            continue;
        HGrModel model;
        FrameAddPixelRect({hdr.frameId, {0, 0, 10, 10}, 0xFFFFFFFF, 0xFFFFFFFF, layer, &model});
        ILabelModel(model, std::to_string(code) + ":" + std::to_string(layer));
        HandleClose(model);
    }
    return 0;
}

inline std::string IFloat(const std::string& text)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", std::stof(text));
    return buffer;
}

inline std::string IField(const std::string& line, const std::string& name)
{
    const size_t at = line.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    const size_t start = at + name.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// The drawing of a dump: "vp(x0,y0,x1,y1)" per viewport, "[a b]" per batch with the labels of its
// draws in sorted order (unknown models as "?"); with `alpha`, each label carries "@" and the
// alpha byte of its colour.
inline std::string IDrawing(const std::string& dump, bool alpha = false)
{
    std::string out;
    std::vector<std::string> batch;
    bool inBatch = false;
    auto closeBatch = [&] {
        if (!inBatch)
            return;
        std::sort(batch.begin(), batch.end());
        std::string text;
        for (const std::string& b : batch)
            text += (text.empty() ? "" : " ") + b;
        out += (out.empty() ? "" : " ") + ("[" + text + "]");
        batch.clear();
        inBatch = false;
    };
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("  SET_VIEWPORT", 0) == 0)
        {
            closeBatch();
            out += (out.empty() ? "" : " ") + ("vp(" + IFloat(IField(line, "x0")) + "," +
                                              IFloat(IField(line, "y0")) + "," +
                                              IFloat(IField(line, "x1")) + "," +
                                              IFloat(IField(line, "y1")) + ")");
        }
        else if (line.rfind("  DRAW_BATCH", 0) == 0)
        {
            closeBatch();
            inBatch = true;
        }
        else if (line.rfind("    DRAW_GEOSET", 0) == 0)
        {
            const uint32_t model = (uint32_t)std::stoul(IField(line, "model"));
            auto it = s_labels.find(model);
            std::string label = it == s_labels.end() ? "?" : it->second;
            if (alpha)
                label += "@" + std::to_string(std::stoul(IField(line, "color"), nullptr, 16) >> 24);
            batch.push_back(label);
        }
        else if (line.rfind("  ", 0) == 0 && line.rfind("    ", 0) != 0)
            closeBatch();
    }
    closeBatch();
    return out;
}

// A drawing device of 1280 x 960 pixels, one pixel a frame unit.
class FrameDrawFixture : public FrameDeviceFixture
{
protected:
    void SetUp() override
    {
        FrameDeviceFixture::SetUp();
        s_labels.clear();
        s_paints.clear();
        s_steps.clear();
        StartLive();
        IPostClientSize(1280, 960);
        ScheduleAfter(16);
        m_recorder->TakeDump();
        // A frame without content that hears the render step of each drawn frame.
        FrameRegisterMsg(FrameCreate(0, 0, 99, ILayerProc, 0, nullptr), FRAME_MSG_PREPARE);
    }

    static unsigned Box(unsigned parent, uint32_t code, const Rect& rect, uint32_t layers,
                        uint32_t styles = 0)
    {
        const unsigned id = FrameCreate(parent, styles, code, ILayerProc, 0, nullptr);
        FrameSetUserData(id, layers);
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return id;
    }

    // Runs one interface frame of `ms` and reads what it drew.
    std::string Draw(uint32_t ms = 16, bool alpha = false)
    {
        ScheduleAfter(ms);
        return IDrawing(m_recorder->TakeDump(), alpha);
    }
};

} // namespace frtest
