// Private helpers of the controls: the property block behind a control's class slot and the text
// that several controls show, either a coded string decoded for them or a plain string.
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"

// The block a control keeps in its class instance slot (null before FRAME_MSG_CREATE).
template <typename T> T* CtlProps(const FrameMsgHdr& hdr)
{
    return hdr.param ? (T*)*hdr.param : nullptr;
}

// The words of a coded string with its terminator.
unsigned CtlCodedLength(const uint16_t* coded);

// A shown text: the coded string with its terminator followed, once decoded, by the decoded
// string with its terminator; or a plain string alone. The display index is -1 while nothing can
// be shown, 0 for a plain string and the start of the decoded string otherwise.
//
// Only the decode asked for last is taken: a result that arrives after the text changed (a newer
// coded or plain string, or a re-decode with another key) is dropped, and a re-decode while a
// decode is still on its way keeps the coded string whole.
class CtlTextHolder
{
public:
    bool IsEmpty() const { return m_text.Count() == 0; }
    bool IsPlain() const { return m_display == 0 && m_text.Count(); }
    // The coded string, or null for a plain or empty text.
    const uint16_t* Coded() const
    {
        return m_text.Count() && m_display != 0 ? (const uint16_t*)m_text.Ptr() : nullptr;
    }
    // The first string stored (the coded one, or the plain one): never null.
    const char16_t* First() const { return m_text.Count() ? m_text.Ptr() : u""; }
    // The shown string, null while there is none.
    const char16_t* Shown() const
    {
        return m_display >= 0 && m_text.Count() ? m_text.Ptr() + m_display : nullptr;
    }
    unsigned ShownLength() const { return Shown() ? m_text.Count() - (unsigned)m_display - 1 : 0; }

    // Stores the coded string (null empties the text) and starts decoding it with the key.
    void SetCoded(unsigned frameId, const uint16_t* coded, uint32_t key = 0);
    // Stores the plain string (null empties the text), at most maxChars characters of it.
    void SetPlain(const char16_t* text, unsigned maxChars = STR_NO_LIMIT);
    void Clear();
    // Appends the decoded string when it is the one awaited: false for a stale result.
    bool TakeDecoded(const FrameMsgTextDecoded* decoded);
    // The language changed: the decoded part goes and the coded string is decoded again with
    // the key. False for a plain or empty text.
    bool Redecode(unsigned frameId, uint32_t key);
    // The key a re-decode broadcast carries (FRAME_MSG_SCALE_OPTION's record).
    static uint32_t RedecodeKey(uintptr_t wparam);

    TArray<char16_t> m_text{128};
    int32_t m_display = -1;

private:
    void Decode(unsigned frameId, uint32_t key);

    bool m_awaiting = false;
    uint32_t m_key = 0;
};

// Copies a string with its terminator into a caller's array (replacing what it held).
void CtlCopyString(TArray<char16_t>* dest, const char16_t* text, unsigned count);

// A plain solid quad of a colour over a rect of a content layer being painted.
void CtlDrawSolidQuad(unsigned frameId, const Rect& rect, uint32_t argb, unsigned layer,
                      HGrModel* model = nullptr);

// The marked-up text's start-up and shutdown (keyword tables, pools, the bullet image).
void CtlTextMlStartup();
void CtlTextMlShutdown();

// x rounded to the nearest integer, halves away from zero, saturating at the int32 limits (0 for
// a value that is not a number).
int32_t CtlNearest(double x);
