// The vendor quantity edit: a label, a number edit and a spinner (down and up buttons).
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Items/GmSpin.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cstdio>

namespace IVnQuantityFile
{

enum : uint32_t
{
    CHILD_EDIT = 0,
    CHILD_SPINNER = 1,
    CHILD_LABEL = 2,
};
constexpr uint32_t EDIT_STYLES = 0x800000;
constexpr uint32_t EDIT_MSG_MAX_CHARS = 88;
// Ten digits are enough for the largest uint32_t, 4294967295. The text buffers below add one
// element for the terminator.
constexpr unsigned EDIT_CHARS = 10;
// OnFrameNotify tests the whole range from ENTER to TAB, so a notification 11 is handled like
// those two.
constexpr uint32_t EDIT_NOTIFY_CHANGED = 7, EDIT_NOTIFY_ENDED = 9, EDIT_NOTIFY_ENTER = 10, EDIT_NOTIFY_TAB = 12;
constexpr uint32_t TEXT_LABEL = 1044;

// The optional create parameter. Without one, m_q keeps the values that VnQuantityValue starts
// with.
struct ICreate
{
    uint32_t step, maximum, value;
};

// m_q holds the quantity and the edit shows it. Typed text and spinner clicks both end in Change,
// which tells the parent. The VN_QUANTITY_MSG_ setters write m_q themselves and bypass Change, so
// the parent is not told of what it set.
class CVnQuantity : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case VN_QUANTITY_MSG_GET:
                ASSERT_TEXT(lparam, "value");
                *(uint32_t*)lparam = m_q.value;
                return true;
            // Only the step is stored. The value keeps its old alignment until a later maximum,
            // value, edit or spinner step runs it through m_q again.
            case VN_QUANTITY_MSG_SET_STEP: m_q.step = std::max(1u, (uint32_t)wparam); return true;
            case VN_QUANTITY_MSG_SET_MAXIMUM:
            {
                // SetMaximum can lower or realign the value, so the old one is kept to tell
                // whether the text is out of date.
                const uint32_t old = m_q.value;
                m_q.SetMaximum((uint32_t)wparam);
                if (m_q.value != old)
                    WriteEdit();
                return true;
            }
            case VN_QUANTITY_MSG_SET_VALUE:
            {
                const uint32_t v = m_q.Clamp((uint32_t)wparam);
                if (v != m_q.value)
                {
                    m_q.value = v;
                    WriteEdit();
                }
                return true;
            }
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        if (createParam)
        {
            const ICreate& c = *(const ICreate*)createParam;
            // Step and maximum have to be in place before the value, because Clamp reads both.
            m_q.step = std::max(1u, c.step);
            m_q.maximum = c.maximum;
            m_q.value = m_q.Clamp(c.value);
        }
        const unsigned edit = FrameCreate(m_frameId, EDIT_STYLES, CHILD_EDIT, UiCtlEditFrameProc, 0, u"Edit");
        FrameSendMsg(edit, EDIT_MSG_MAX_CHARS, EDIT_CHARS, 0);
        FrameCreate(m_frameId, 0x8000, CHILD_SPINNER, GmSpinProc, 0, u"Spinner");
        FrameCreate(m_frameId, 0x28000 | CTLTEXT_STYLE_VCENTER, CHILD_LABEL, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_LABEL),
                    u"TxtLabel");
        // The edit has to exist by now, as WriteEdit looks it up by its child code.
        WriteEdit();
        FrameApplyForm(m_frameId, u"VnQuantity");
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode == CHILD_EDIT)
        {
            if (msg.notifyId == EDIT_NOTIFY_CHANGED)
            {
                char16_t text[EDIT_CHARS + 1] = {};
                CtlEditGetText(Child(CHILD_EDIT), text, EDIT_CHARS + 1);
                // The text is not rewritten while the player types. With step 5 and maximum 20,
                // typing "7" makes the value 5 and leaves "7" on show until EDIT_NOTIFY_ENDED
                // writes "5".
                Change(m_q.Clamp(VnQuantityValue::Parse(text)), false);
            }
            else if (msg.notifyId == EDIT_NOTIFY_ENDED)
                WriteEdit();
            else if (msg.notifyId >= EDIT_NOTIFY_ENTER && msg.notifyId <= EDIT_NOTIFY_TAB)
                FrameSetFocus(0);
        }
        else if (msg.childCode == CHILD_SPINNER && (msg.notifyId == GM_SPIN_NOTIFY_DOWN || msg.notifyId == GM_SPIN_NOTIFY_UP))
            Change(msg.notifyId == GM_SPIN_NOTIFY_DOWN ? m_q.Down() : m_q.Up(), true);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float h = layout.clientHeight, button = h;
        // The label gives way first when space is short. At 200 by 20 the label gets 60, the edit
        // 100 and the spinner 40; at width 110 the label shrinks to 30 and the edit to 40.
        const float label = std::min(60.0f, std::max(0.0f, layout.clientWidth - 2 * button - 40));
        const float edit = std::max(0.0f, layout.clientWidth - label - 2 * button);
        FrameSetRect(Child(CHILD_LABEL), {0, 0}, {label, h});
        FrameSetRect(Child(CHILD_EDIT), {label, 0}, {edit, h});
        FrameSetRect(Child(CHILD_SPINNER), {label + edit, 0}, {2 * button, h}); // down, then up
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void WriteEdit()
    {
        char text[EDIT_CHARS + 1];
        snprintf(text, sizeof(text), "%u", m_q.value);
        char16_t wide[EDIT_CHARS + 1] = {};
        // The digits are plain ASCII, so a cast widens them. The loop stops before the last
        // element, which stays zero and ends the string.
        for (unsigned i = 0; i < EDIT_CHARS && text[i]; ++i)
            wide[i] = (char16_t)text[i];
        CtlEditSetText(Child(CHILD_EDIT), wide);
    }

    void Change(uint32_t value, bool rewrite)
    {
        // An unchanged value ends here, without a rewrite or a notification.
        if (value == m_q.value)
            return;
        // Stored before the rewrite and the notification, so that WriteEdit prints the new value
        // and a parent that answers with VN_QUANTITY_MSG_GET reads it.
        m_q.value = value;
        if (rewrite)
            WriteEdit();
        FrameNotifyParent(m_frameId, VN_NOTIFY_QUANTITY, value, 0);
    }

    VnQuantityValue m_q;
};

} // namespace IVnQuantityFile

using namespace IVnQuantityFile;

uintptr_t VnQuantityProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnQuantity>(hdr, wparam, lparam);
}
