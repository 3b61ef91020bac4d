// The data object of formatted text: one UTF-16 text in a memory block, offered in one format
// (Unicode text, content aspect, memory-block medium).
#include "Base/Os/Ime/OsImeLocal.h"
#include "Base/Rtl/Mem.h"

namespace
{

// Serves one fixed UTF-16 string as a data object. The constructor copies the text, and each
// successful read hands out a further copy, so no caller ever holds the inner buffer. GetData only
// supplies a new block and leaves the checks and the copying to GetDataHere. Storing data, listing
// formats and change notices are refused.
class CtfDataOjb final : public ImeDataObject
{
public:
    CtfDataOjb(const char16_t* text, uint32_t count)
    {
        // One unit more than the text: 3 characters take 8 bytes. The copy below fills only the
        // first 6, and the zeroed allocation supplies the terminator.
        m_bytes = (count + 1) * (uint32_t)sizeof(char16_t);
        m_text = (char16_t*)ALLOCZERO(m_bytes);
        if (count)
            MemCopy(m_text, text, (size_t)count * sizeof(char16_t));
    }
    ~CtfDataOjb() { MemFree(m_text); }

    int32_t GetData(const ImeFormatEtc* format, ImeMedium* medium) override
    {
        if (!format || !medium)
            return IME_E_INVALIDARG;
        // The block exists before the format is checked, so the failure path has to release it.
        ImeMedium block = {IME_TYMED_HGLOBAL, ALLOCZERO(m_bytes), m_bytes};
        const int32_t hr = GetDataHere(format, &block);
        // A request this object cannot serve leaves the caller's medium as it was.
        if (hr < 0)
        {
            ImeMediumRelease(&block);
            return hr;
        }
        *medium = block;
        return hr;
    }

    int32_t GetDataHere(const ImeFormatEtc* format, ImeMedium* medium) override
    {
        if (!format || !medium)
            return IME_E_INVALIDARG;
        if (format->format != IME_CF_UNICODETEXT)
            return IME_DV_E_FORMATETC;
        // The request's tymed is a mask that may name several media, while the medium's own is a
        // single kind.
        if (!(format->tymed & IME_TYMED_HGLOBAL) || medium->tymed != IME_TYMED_HGLOBAL)
            return IME_DV_E_TYMED;
        // The terminator counts towards the size needed; a larger block is accepted.
        if (!medium->block || medium->bytes < m_bytes)
            return IME_STG_E_MEDIUMFULL;
        MemCopy(medium->block, m_text, m_bytes);
        return IME_S_OK;
    }

    int32_t QueryGetData(const ImeFormatEtc* format) override
    {
        if (!format)
            return IME_E_INVALIDARG;
        if (format->aspect != IME_DVASPECT_CONTENT)
            return IME_DV_E_DVASPECT;
        if (format->format != IME_CF_UNICODETEXT)
            return IME_DV_E_FORMATETC;
        if (!(format->tymed & IME_TYMED_HGLOBAL))
            return IME_DV_E_TYMED;
        return IME_S_OK;
    }

    int32_t GetCanonicalFormatEtc(const ImeFormatEtc* in, ImeFormatEtc* out) override
    {
        if (!out)
            return IME_E_INVALIDARG;
        out->targetDevice = nullptr;
        return IME_DATA_S_SAMEFORMATETC;
    }

    int32_t SetData(const ImeFormatEtc*, ImeMedium*, bool) override { return IME_E_NOTIMPL; }
    int32_t EnumFormatEtc(uint32_t, void** enumerator) override
    {
        // The out pointer is cleared even though the call fails, so the caller is not left with a
        // stale one.
        if (enumerator)
            *enumerator = nullptr;
        return IME_E_NOTIMPL;
    }
    int32_t DAdvise(const ImeFormatEtc*, uint32_t, void*, uint32_t*) override
    {
        return IME_E_NOTIMPL;
    }
    int32_t DUnadvise(uint32_t) override { return IME_E_NOTIMPL; }
    int32_t EnumDAdvise(void** enumerator) override
    {
        if (enumerator)
            *enumerator = nullptr;
        return IME_E_NOTIMPL;
    }

    // There is no reference count: the first Release destroys the object.
    void Release() override { delete this; }

private:
    char16_t* m_text = nullptr; // terminated
    uint32_t m_bytes = 0;
};

} // namespace

ImeDataObject* CtfDataOjbCreate(const char16_t* text, uint32_t count)
{
    return new CtfDataOjb(text, count);
}
