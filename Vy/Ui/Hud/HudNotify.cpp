// The notification box and the colour overlay.
#include "Vy/Ui/Hud/HudNotify.h"

#include "Vy/Ui/Hud/HudBlurb.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

constexpr uint32_t GM_NOTIFY_TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t GM_NOTIFY_TEXT_STYLES = 0x24300;

class CNotifyText : public CHudBlurb
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const uint16_t* text = (const uint16_t*)createParam;
        ASSERT_TEXT(text && text[0], "notifyText");
        const unsigned child = FrameCreate(m_frameId, GM_NOTIFY_TEXT_STYLES, 0, CtlTextProc, createParam, nullptr);
        FrameSetTextStyle(child, 8);
        FrameSendMsg(child, CTLTEXT_MSG_SET_COLOR, GM_NOTIFY_TEXT_COLOR, 0);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSetOpacity(m_frameId, 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != 0 || n.notifyId != 7 || HasTime())
            return;
        SetTimeAndAsk(GmNotifyShowSeconds(DecodedLength(n.childId)));
    }

    void OnFrameTimer(const FrameMsgTimer& t) override { OnBlurbTimer(t, true); }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {l.clientWidth, l.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        m->result = FrameMeasure(FrameGetChild(m_frameId, 0), {m->availableWidth, 0});
    }
};

class CColorOverlay : public UiCtlInstance
{
public:
    ~CColorOverlay() override { HandleCloseSafe(m_material); }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "color");
        m_color = *(const uint32_t*)createParam;
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        m_material = UiSolidMaterial(m_color);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (paint.layers & (1u << 8))
            UiAddMaterialQuad(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, m_material,
                              m_color, 8);
    }

    HGrMaterial m_material = {};
    uint32_t m_color = 0;
};

} // namespace

float GmHudReadingSeconds(unsigned characters)
{
    return 1.0f + 0.075f * (float)characters;
}

float GmNotifyShowSeconds(unsigned characters)
{
    return std::max(GM_NOTIFY_MIN_SECONDS, GmHudReadingSeconds(characters) + 1);
}

uintptr_t GmNotifyTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CNotifyText>(hdr, wparam, lparam);
}

uintptr_t GmColorOverlayProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CColorOverlay>(hdr, wparam, lparam);
}
