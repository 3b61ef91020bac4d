// The picture tests' texts in the block font (BlockFont.h): the string files of language 0 holding
// a scene's texts at their ids, every other text empty, and the font's file, written to a test
// folder, then put to use inside the frame system's context. Header-only; the user links OpenSSL's
// crypto library (the string file writer).
#pragma once

#include "Engine/Text/Text.h"

#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BlockFont.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace blockfont
{

class CBlockTexts
{
public:
    // The files of a language of `count` ids, `perFile` a file, and the font's file, in `dir`.
    void Write(const TempDir& dir, const std::map<uint32_t, std::u16string>& texts, unsigned count, unsigned perFile)
    {
        m_perFile = perFile;
        const std::vector<strfile::Bytes> files = strfile::LanguageFiles(texts, count, perFile);
        for (unsigned i = 0; i < files.size(); ++i)
        {
            const std::string path = dir.File("lang0_" + std::to_string(i) + ".str");
            WriteFileBytes(path, files[i]);
            m_files.push_back(ProgramPathOf(path));
        }
        WriteFileBytes(dir.File("fixed.fnt"), File());
        m_font = ProgramPathOf(dir.File("fixed.fnt"));
    }

    // Inside the context: the text cache reads those files, face 0 and text styles 0 to
    // styles - 1 are the font's.
    void Use(uint32_t styles = 1) const
    {
        TextSetDownloadFunc(nullptr, m_perFile);
        std::vector<const char16_t*> names;
        for (const std::u16string& file : m_files)
            names.push_back(file.c_str());
        TextSetLanguageFiles(0, (unsigned)names.size(), names.data());
        Register(m_font, styles);
    }

private:
    std::vector<std::u16string> m_files;
    std::u16string m_font;
    unsigned m_perFile = 1;
};

} // namespace blockfont
