// What several controls share: the shown text with its decodes, string copies, plain quads, and
// the controls' start-up and shutdown.
#include "Engine/Controls/CtlLocal.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrBuild.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

constexpr uint32_t CTL_SOLID_MATERIAL_FLAGS = 0x020003E0;

// CtlStartup registers this beside CtlImgProc as the setter that FrameGamepadSetImageControl
// takes.
void IImageSetWholeTexture(unsigned frameId, HGrTexture texture, const Vec2& size)
{
    CtlImgSetTexture(frameId, texture, size, {1, 1}, {0, 0});
}

// CtlStartup asserts that this is still clear, and CtlShutdown returns at once when it is, so a
// shutdown without a start-up does nothing.
bool s_started = false;

} // namespace

// The count includes the terminating zero word: {5, 7, 0} gives 3 and an empty string gives 1. The
// pointer must not be null.
unsigned CtlCodedLength(const uint16_t* coded)
{
    unsigned words = 0;
    while (coded[words])
        ++words;
    return words + 1;
}

// ---- CtlTextHolder ----------------------------------------------------------------------------

void CtlTextHolder::SetCoded(unsigned frameId, const uint16_t* coded, uint32_t key)
{
    m_text.SetCount(0);
    m_awaiting = false;
    // m_display is the offset of the shown text in m_text: 0 for plain text, -1 while nothing is
    // decoded, otherwise the length of the coded string, behind which the decoded text is
    // appended. A coded string takes at least its terminator, so that offset cannot be mistaken
    // for 0.
    m_display = -1;
    if (!coded)
        return;
    m_text.Append((const char16_t*)coded, CtlCodedLength(coded));
    Decode(frameId, key);
}

void CtlTextHolder::SetPlain(const char16_t* text, unsigned maxChars)
{
    m_text.SetCount(0);
    m_awaiting = false;
    m_display = 0;
    if (!text)
        return;
    unsigned length = 0;
    // The limit is tested first, so text[maxChars] is not read and the text needs no terminator
    // within the limit.
    while (length < maxChars && text[length])
        ++length;
    m_text.Append(text, length);
    m_text.Add(0);
}

void CtlTextHolder::Clear()
{
    m_text.SetCount(0);
    m_awaiting = false;
    m_display = -1;
}

void CtlTextHolder::Decode(unsigned frameId, uint32_t key)
{
    // Marked before the request: the result may arrive before FrameDecodeCodedText returns.
    m_awaiting = true;
    m_key = key;
    m_display = -1;
    FrameDecodeCodedText(frameId, (const uint16_t*)m_text.Ptr(), key);
}

bool CtlTextHolder::TakeDecoded(const FrameMsgTextDecoded* decoded)
{
    // Takes the answer to the latest request; one with an older key, or one that comes after
    // SetPlain or Clear, leaves the text as it is.
    if (!m_awaiting || decoded->key != m_key || m_display != -1 || !m_text.Count())
        return false;
    m_awaiting = false;
    m_display = (int32_t)m_text.Count();
    m_text.Append(decoded->text, StrLen(decoded->text) + 1);
    return true;
}

bool CtlTextHolder::Redecode(unsigned frameId, uint32_t key)
{
    if (!m_text.Count() || m_display == 0)
        return false;
    // Only a decoded part is cut; while a decode is on its way the text is the coded string.
    if (m_display > 0)
        m_text.SetCount((unsigned)m_display);
    Decode(frameId, key);
    return true;
}

// Replaces the decoded part without checking a key. The coded string in front of it stays, so
// Redecode can still use it.
bool CtlTextHolder::TakeDecodedText(const char16_t* decoded)
{
    if (!m_text.Count() || m_display == 0 || m_awaiting)
        return false;
    if (m_display > 0)
        m_text.SetCount((unsigned)m_display);
    m_display = (int32_t)m_text.Count();
    m_text.Append(decoded, StrLen(decoded) + 1);
    return true;
}

uint32_t CtlTextHolder::RedecodeKey(uintptr_t wparam)
{
    return wparam ? ((const FrameMsgPair*)wparam)->b : 0;
}

// ---- Helpers ----------------------------------------------------------------------------------

void CtlCopyString(TArray<char16_t>* dest, const char16_t* text, unsigned count)
{
    dest->SetCount(0);
    dest->Append(text, count);
    dest->Add(0);
}

void CtlDrawSolidQuad(unsigned frameId, const Rect& rect, uint32_t argb, unsigned layer,
                      HGrModel* model)
{
    const HGrMaterial material = GrMaterialCreateSolidColorEx(&argb, CTL_SOLID_MATERIAL_FLAGS, 0);
    FrameAddTextureQuad(frameId, rect, material, {1, 1}, {0, 0}, layer, model);
    // A material is created on every call, so its handle has to be closed here or each quad would
    // leak one.
    HandleClose(material);
}

// ---- Start-up ---------------------------------------------------------------------------------

void CtlStartup()
{
    ASSERT_TEXT(!s_started, "!s_started");
    s_started = true;
    FrameGamepadSetImageControl(CtlImgProc, IImageSetWholeTexture);
    CtlTextMlStartup();
}

void CtlShutdown()
{
    if (!s_started)
        return;
    s_started = false;
    // Undone in the reverse order of CtlStartup.
    CtlTextMlShutdown();
    FrameGamepadSetImageControl(nullptr, nullptr);
}
