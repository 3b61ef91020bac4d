// Forms that tell which of them a frame applied: each named form is loaded with a default size of
// its own (its place in the list plus one wide, one high) and no controls, so the default size a
// frame takes from its form names the form it applied last. The forms are forgotten with the probe.
#pragma once

#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"

#include "Engine/Frame/Frame.h"

#include <string>
#include <vector>

namespace uitest
{

class FormProbe
{
public:
    explicit FormProbe(std::vector<std::u16string> names) : m_names(std::move(names))
    {
        std::u16string text;
        for (size_t n = 0; n < m_names.size(); ++n)
        {
            const std::string width = std::to_string(n + 1);
            text += u"[" + m_names[n] + u"]\r\nDefSize = " + std::u16string(width.begin(), width.end()) + u", 1\r\n";
        }
        const std::string file = m_dir.File("forms.txt");
        WriteFileBytes(file, uicontent::Utf16File(text));
        FrameLoadFormFile(std::u16string(file.begin(), file.end()).c_str());
    }
    ~FormProbe() { FrameFormResetForTests(); }
    FormProbe(const FormProbe&) = delete;
    FormProbe& operator=(const FormProbe&) = delete;

    // The name of the form the frame applied last ("" for none of the probe's, "(no frame)").
    std::string Of(unsigned frame) const
    {
        if (!frame)
            return "(no frame)";
        const FrameSize16 size = FrameGetDefaultSize(frame);
        if (size.y != 1 || !size.x || size.x > m_names.size())
            return "";
        const std::u16string& name = m_names[size.x - 1];
        return std::string(name.begin(), name.end());
    }

private:
    TempDir m_dir;
    std::vector<std::u16string> m_names;
};

} // namespace uitest
