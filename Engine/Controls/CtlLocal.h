// Private helpers of the controls: the property block behind a control's class slot and the text
// that several controls show, either a coded string decoded for them or a plain string. A coded
// text keeps only the decode asked for last.
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"

// Content layer masks.
constexpr uint32_t CTL_TEXT_LAYER_MASK = 0x40; // layer 6, where text records draw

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
    // A decode of the coded string made elsewhere replaces the decoded part, as a decode of its
    // own would. False for a plain or empty text, and while a decode of its own is on its way
    // (that one comes later and wins).
    bool TakeDecodedText(const char16_t* decoded);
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

// ---- Edit (CtlEdit.cpp, CtlEditMulti.cpp) -----------------------------------------------------

struct FrameKeyMsg;
struct FrameMouseMsg;
struct FrameMsgContent;
struct FrameNotifyMsg;

struct CtlEditClause
{
    uint32_t start;
    uint32_t end;
    uint32_t attribute;
};

// What the drawing shows of the caret and the selection.
struct CtlEditCaret
{
    uint32_t primaryVisualFocusIndex;
    uint32_t secondaryVisualFocusIndex;
    uint32_t cursorIndex;    // where the caret is drawn
    uint32_t selectionIndex; // the other end of the drawn selection
    bool blinkSelection;
    bool showCaret;
};

// The edit's property block; the multi-line edit is the subclass CtlEditMultiProps.
class CtlEditProps
{
public:
    CtlEditProps(unsigned frameId, uint32_t styles) : m_frame(frameId), m_styles(styles) {}
    virtual ~CtlEditProps();
    virtual void SetCaretFromPoint(const Vec2& point);
    virtual void SetText(const char16_t* text);
    virtual void Draw(const FrameMsgContent& content);
    virtual void OnCreated();
    virtual void OnKey(const FrameKeyMsg& key);
    virtual void OnMousePress(const FrameMouseMsg& mouse);
    virtual void OnWheel(float) {}
    virtual void OnChildNotify(const FrameNotifyMsg&) {}

    // The text's length (the count less the terminator).
    uint32_t Length() const { return m_text.Count() - 1; }
    bool Has(uint32_t style) const { return (m_styles & style) == style; }
    bool Multiline() const { return (m_styles & 0x80000) != 0; }
    // 0 for a refused character.
    char16_t Filter(char16_t c, char16_t previous, char16_t next) const;
    // Filters the text again (when asked or by style) and holds it to the maximum; tells the
    // input method of the result. False when the frame went away.
    void Normalize(bool refilter, bool afterComposition = false);
    uint32_t RoomLeft() const;
    void DeleteSelection();
    void Insert(const char16_t* text, uint32_t count);
    void Type(char16_t ch);
    void Paste();
    void Copy();
    bool ShowsHint() const;
    // The text drawn: the text, asterisks for a password, or the decoded hint.
    void DisplayText(TArray<char16_t>* out) const;
    CtlEditCaret CaretState() const;
    // Rebuilds the content and asks the parent to lay out.
    void Redraw();
    // Notifies the parent; false when the edit went away.
    bool Notify(uint32_t id);
    void CancelComposition();
    void EndIme();
    void ImeSync();
    void UpdateCandidatePosition(float x, float y);
    void OpenKeyboard();
    void ShowCaps(bool show);
    uint32_t NextWord(uint32_t from) const;
    uint32_t PreviousWord(uint32_t from) const;
    // The single-line caret keys; true when the key was one of them.
    bool SingleLineKey(const FrameKeyMsg& key);
    // Width of the first n characters of a text on one line.
    float PrefixWidth(const char16_t* text, uint32_t n) const;

    unsigned m_frame;
    uint32_t m_styles;
    uint32_t m_caret = 0;
    uint32_t m_anchor = 0;
    TArray<CtlEditClause> m_clauses{8};
    bool m_composing = false;
    bool m_imeOn = false;
    bool m_wholeSelected = false;
    uint32_t m_imeState[2] = {0, 0};
    Vec2 m_caretScreen = {0, 0};
    bool m_laidOut = false;
    bool m_keyboardOpen = false;
    bool m_keyboardPending = false;
    float m_scrollOffset = 0;
    uint32_t m_maxCharCount = 65535;
    uint32_t m_readOnly = 0;
    TArray<char16_t> m_text{128};
    CtlTextHolder m_hint;
    TArray<uint32_t> m_marks{64};
    Vec2 m_pressPoint = {0, 0};
};

// The multi-line edit (CtlEditMulti.cpp).
CtlEditProps* CtlEditMultiCreate(unsigned frameId, uint32_t styles);
