// The card selector's state and behaviour.
#include "Vy/Ui/Controls/UiCardSelect.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace
{

constexpr float PI = 3.14159265f;
constexpr float FADE_SECONDS = 0.2f;
constexpr float SETTLED = 0.001f;
constexpr float SCROLL_SMOOTH_TIME = 0.2f;
constexpr float EDGE = 0.75f;
constexpr float FOCUS_MIN = 0.1f;
constexpr float FOCUS_MAX = 0.9f;
constexpr uint32_t KEY_LEFT_FIRST = 28; // 28, 29 step back; 30, 31 forward
constexpr uint32_t KEY_LAST = 31;
constexpr uint32_t KEY_FLAGS = 4;
constexpr uint32_t GAMEPAD_FLAGS = 184;
constexpr uint32_t MOUSE_FLAGS = 64;

struct ICard
{
    uint32_t flags = 0;
    HGrMaterial face;
    Rect faceRect = {0, 0, 0, 0};
    std::vector<uint16_t> caption;
    float fade = 0;       // 0 to 1
    float scale = 0.1f;   // smoothed towards its target
};

class CUiCardSelect : public UiCtlInstance
{
public:
    ~CUiCardSelect() override { Clear(); }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case UI_CARD_MSG_ADD:
            {
                const UiCardAdd& add = *(const UiCardAdd*)wparam;
                ICard card;
                card.flags = add.selectable ? UI_CARD_FLAG_SELECTABLE : 0;
                card.face = add.face ? HandleDuplicate(add.face) : HGrMaterial();
                card.faceRect = add.faceRect;
                m_cards.push_back(std::move(card));
                return true;
            }
            case UI_CARD_MSG_CLEAR:
                Clear();
                return true;
            case UI_CARD_MSG_DISABLE:
                Disable((uint32_t)wparam);
                return true;
            case UI_CARD_MSG_ENABLE:
                if (wparam < m_cards.size())
                    m_cards[wparam].flags |= UI_CARD_FLAG_SELECTABLE;
                return true;
            case UI_CARD_MSG_GET_SELECTED:
                *(int32_t*)lparam = m_selected;
                return true;
            case UI_CARD_MSG_IS_ON_PATH:
            {
                const float t = UiCardPathPosition((unsigned)wparam, Count(), Places(), m_offset);
                *(uint32_t*)lparam = t >= 0 && t <= 1 ? 1 : 0;
                return true;
            }
            case UI_CARD_MSG_RESTART_FADE:
                for (ICard& card : m_cards)
                {
                    card.fade = 0;
                    card.flags &= ~UI_CARD_FLAG_FADING;
                }
                m_seconds = 0;
                m_fadeState = 0;
                return true;
            case UI_CARD_MSG_SELECT:
                Select((int32_t)wparam, false, false);
                return true;
            case UI_CARD_MSG_SET_MATERIAL:
            {
                const UiCardMaterial& m = *(const UiCardMaterial*)wparam;
                ASSERT_TEXT(m.index < m_cards.size(), "msg.index < m_cards.Count()");
                HandleCloseSafe(m_cards[m.index].face);
                m_cards[m.index].face = m.material ? HandleDuplicate(m.material) : HGrMaterial();
                return true;
            }
            case UI_CARD_MSG_SET_CAPTION:
            {
                const UiCardCaption& c = *(const UiCardCaption*)wparam;
                ASSERT_TEXT(c.index < m_cards.size(), "msg.index < m_cards.Count()");
                ICard& card = m_cards[c.index];
                card.flags = (card.flags & ~UI_CARD_FLAG_VERTICAL) |
                             ((c.flags & 1) ? UI_CARD_FLAG_VERTICAL : 0);
                card.caption.clear();
                for (const uint16_t* w = c.coded; w && *w; ++w)
                    card.caption.push_back(*w);
                card.caption.push_back(0);
                return true;
            }
            default:
                return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        if (createParam)
            m_params = *(const UiCardSelectParams*)createParam;
        ASSERT_TEXT(m_params.visibleCards >= 2, "m_params.visibleCards >= 2");
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        for (uint32_t key = KEY_LEFT_FIRST; key <= KEY_LAST; ++key)
            FrameRegisterKey(m_frameId, key, KEY_FLAGS);
        FrameGamepadSetFlags(m_frameId, GAMEPAD_FLAGS, 0);
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
    }

    void OnFrameKeyDown(const FrameKeyMsg& key) override
    {
        if (key.key < KEY_LEFT_FIRST || key.key > KEY_LAST || m_cards.empty())
            return;
        const int step = key.key >= 30 ? 1 : -1;
        const int n = (int)Count();
        int at = m_selected >= 0 ? m_selected : (step > 0 ? n - 1 : 0);
        for (int i = 0; i < n; ++i)
        {
            at = (at + step + n) % n;
            if (m_cards[(unsigned)at].flags & UI_CARD_FLAG_SELECTABLE)
            {
                Select(at, false);
                return;
            }
        }
    }

    void OnFrameMouseMove(const FrameMouseMsg& mouse) override { m_buttonHeld = mouse.buttonState != 0; }

    void OnFrameMouseWheelH(const FrameMouseMsg& mouse) override
    {
        if (!Settled())
            return;
        const float delta = std::bit_cast<float>(mouse.button);
        m_offset += delta * (-0.013333334f / (float)Places());
        m_target = m_offset;
    }

    void OnFramePrepare(float dt) override
    {
        if (m_fadeState < 2)
            ++m_fadeState;
        else
            m_seconds += dt;
        const unsigned n = Count();
        for (unsigned i = 0; i < n; ++i)
        {
            ICard& card = m_cards[i];
            if (m_fadeState == 2 && m_seconds > UiCardFadeStart(i, n))
            {
                card.flags |= UI_CARD_FLAG_FADING;
                card.fade = std::min(1.0f, card.fade + dt / FADE_SECONDS);
            }
        }
        UiSpring scroll = {SCROLL_SMOOTH_TIME, m_offset, m_target, m_velocity};
        UiSmoothDampStep(&scroll, dt);
        m_offset = UiCardClampOffset(scroll.current, n, Places());
        m_target = UiCardClampOffset(m_target, n, Places());
        m_velocity = scroll.velocity;
        for (unsigned i = 0; i < n; ++i)
        {
            ICard& card = m_cards[i];
            const float t = UiCardPathPosition(i, n, Places(), m_offset);
            const bool onPath = t >= 0 && t <= 1 && card.fade > 0;
            card.flags = onPath ? card.flags | UI_CARD_FLAG_ON_PATH : card.flags & ~UI_CARD_FLAG_ON_PATH;
            const float target = (card.flags & UI_CARD_FLAG_SELECTED)      ? 1.2f
                                 : (card.flags & UI_CARD_FLAG_HIGHLIGHTED) ? 1.1f
                                                                           : 1.0f;
            UiSpring s = {SCROLL_SMOOTH_TIME, card.scale, target, 0};
            UiSmoothDampStep(&s, dt);
            card.scale = s.current;
        }
    }

private:
    unsigned Count() const { return (unsigned)m_cards.size(); }
    unsigned Places() const { return m_params.visibleCards; }
    bool Settled() const { return std::fabs(m_offset - m_target) < SETTLED; }

    void Clear()
    {
        for (ICard& card : m_cards)
            HandleCloseSafe(card.face);
        m_cards.clear();
        m_selected = -1;
    }

    void Disable(uint32_t index)
    {
        if (index >= m_cards.size())
            return;
        m_cards[index].flags &= ~UI_CARD_FLAG_SELECTABLE;
        if (m_selected != (int32_t)index)
            return;
        const unsigned n = Count();
        for (unsigned step = 1; step < n; ++step)
        {
            const unsigned at = (index + step) % n;
            if (m_cards[at].flags & UI_CARD_FLAG_SELECTABLE)
            {
                Select((int32_t)at, false);
                return;
            }
        }
    }

    // The owner's own selection (notify false) asks nobody.
    void Select(int32_t index, bool silent, bool notify = true)
    {
        if (index < 0 || (unsigned)index >= m_cards.size())
            return;
        const int32_t old = m_selected;
        m_selected = index;
        UiCardSelectChange change = {silent ? 1u : 0u, (uint32_t)index, 0};
        if (notify)
            FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_SELECTING, (uintptr_t)&change, 0);
        if (change.veto)
        {
            m_selected = old;
            return;
        }
        for (ICard& card : m_cards)
            card.flags &= ~UI_CARD_FLAG_SELECTED;
        m_cards[(unsigned)index].flags |= UI_CARD_FLAG_SELECTED;
        // Into view: the card comes back to the edge of the focus band it left.
        const float t = UiCardPathPosition((unsigned)index, Count(), Places(), m_target);
        if (t > FOCUS_MAX)
            m_target -= t - FOCUS_MAX;
        else if (t < FOCUS_MIN)
            m_target += FOCUS_MIN - t;
        m_target = UiCardClampOffset(m_target, Count(), Places());
    }

    UiCardSelectParams m_params = {0.39f, 0.39f, 0, 0, 1, 5};
    std::vector<ICard> m_cards;
    int32_t m_selected = -1;
    float m_offset = 0;
    float m_target = 0;
    float m_velocity = 0;
    float m_seconds = 0;
    unsigned m_fadeState = 0;
    bool m_buttonHeld = false;
};

} // namespace

float UiCardPathPosition(unsigned index, unsigned count, unsigned visibleCards, float offset)
{
    const float span = (float)(visibleCards - 1);
    return 0.5f - (float)(count ? count - 1 : 0) * 0.5f / span + (float)index / span + offset;
}

float UiCardClampOffset(float offset, unsigned count, unsigned visibleCards)
{
    const float limit = ((float)(count ? count - 1 : 0) * 0.5f - ((float)visibleCards * 0.5f - 2)) /
                        (float)(visibleCards - 1);
    if (limit >= 0 && visibleCards - 2 < count)
        return std::clamp(offset, -limit, limit);
    return 0;
}

float UiCardFadeStart(unsigned index, unsigned count)
{
    return count > 1 ? 0.5f * (float)index / (float)(count - 1) : 0;
}

unsigned UiCardPathLayout(const UiCardSelectParams& params, float aspect, Vec3* points,
                          float* fieldOfView)
{
    const float b = params.cardHeight * 1.2f;
    float p;
    if (2 / aspect > b)
    {
        p = 2;
        *fieldOfView = 1.308997f;
    }
    else
    {
        p = aspect * b;
        *fieldOfView = 2 * std::atan(aspect * b * 0.3836635f);
    }
    const unsigned m = params.visibleCards - 1;
    const float f = params.cardWidth / 2 + p / 2;
    for (unsigned k = 0; k < m; ++k)
    {
        // With a single point the angle is 0 (the published formula divides by zero there).
        const float angle = m > 1 ? (float)k / (float)(m - 1) * PI : 0;
        points[k] = {-f * std::cos(angle), 0,
                     (params.depth - params.depthOffset) * f * std::sin(angle) + params.depthOffset};
    }
    return m;
}

Vec3 UiCardPathEvaluate(const Vec3* points, unsigned count, float t)
{
    ASSERT_TEXT(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
    if (count == 1)
        return points[0];
    const float u = t * (float)(count - 1);
    const unsigned i0 = (unsigned)std::floor(u), i1 = (unsigned)std::ceil(u);
    ASSERT_TEXT(i0 < count, "i0 < count");
    ASSERT_TEXT(i1 < count, "i1 < count");
    const Vec3& p0 = points[i0 ? i0 - 1 : 0];
    const Vec3& p1 = points[i0];
    const Vec3& p2 = points[i1];
    const Vec3& p3 = points[std::min(i1 + 1, count - 1)];
    const float s = u - (float)i0;
    auto axis = [s](float a0, float a1, float a2, float a3) {
        const float A = (3 * a1 + a3 - a0 - 3 * a2) / 2;
        const float B = 2 * a2 + a0 - (5 * a1 + a3) / 2;
        const float C = (a2 - a0) / 2;
        return ((A * s + B) * s + C) * s + a1;
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y),
            axis(p0.z, p1.z, p2.z, p3.z)};
}

uintptr_t UiCardSelectFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiCardSelect>(hdr, wparam, lparam);
}
