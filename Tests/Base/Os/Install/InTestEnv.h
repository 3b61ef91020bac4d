// A home of the test's own for the install layer: the user's folders (data, documents, desktop,
// runtime), the system root with the machine-wide folders, both registry roots, the install texts
// and the seams that would otherwise show message boxes or start programs.
#pragma once

#include "Base/Os/Install/Install.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/Install/OsReg.h"
#include "Base/Rtl/Str.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// Builds a throwaway world for each install test and takes it down again. SetUp makes the folders
// first, then points the environment, the system root and both registry files at them, and only
// after that initialises the install layer, so that whatever it looks up already lies in the
// sandbox. Message boxes and patch starts go to static recorders, and tests read the recorded
// calls back from the two vectors. TearDown puts the seams and the environment back before the
// temporary folder member is destroyed.
inline std::string Narrow(const char16_t* text)
{
    char out[1024];
    StrToUtf8(out, text, sizeof(out));
    return out;
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing.
    return !stat(path.c_str(), &st);
}

inline unsigned Mode(const std::string& path)
{
    struct stat st;
    // The mask drops the file type: 0100755 becomes 0755. A missing file gives 0, the same as a
    // file with no permission bits.
    return stat(path.c_str(), &st) ? 0 : st.st_mode & 07777;
}

// Holds copies of the texts, so a record stays readable after the caller's buffers are gone.
struct MessageRecord
{
    std::string text;
    std::string caption;
    unsigned flags;
};

class InTestEnv : public ::testing::Test
{
protected:
    // The entries carry no names, so their order is what identifies them. One too many does not
    // compile, but one too few leaves a null pointer at the end.
    static constexpr const char* STRINGS[IN_STRINGS] = {
        "Orrendel",
        "&Location",
        "&Folders",
        "Select installation folder",
        "Invalid folder name",
        "Error: unable to create folder.",
        "OK",
        "Cancel",
        "C:\\Program Files",
        "Orrendel Web Site",
        "Orrendel Support Web Site",
        "https://www.orrendel.test",
        "https://support.orrendel.test",
        "Required:  %u MB, Available: %u MB",
        "Uninstall Successful",
    };

    void SetUp() override
    {
        // mkdir makes a single level, so a parent has to stand before its children in this list.
        for (const char* folder : {"home", "home/data", "home/config", "home/Documents", "home/Desktop", "run", "sys",
                                   "sys/opt", "sys/var", "sys/var/lib"})
            mkdir(Path(folder).c_str(), 0755);
        SetEnv("HOME", Path("home"));
        SetEnv("XDG_DATA_HOME", Path("home/data"));
        SetEnv("XDG_CONFIG_HOME", Path("home/config"));
        SetEnv("XDG_DOCUMENTS_DIR", Path("home/Documents"));
        SetEnv("XDG_DESKTOP_DIR", Path("home/Desktop"));
        SetEnv("XDG_RUNTIME_DIR", Path("run"));
        InSetSystemRootForTests(Path("sys").c_str());
        RegSetRootFile(REG_ROOT_CURRENT_USER, Path("home/data/Orrendel/Registry").c_str());
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, Path("sys/var/lib/Orrendel/Registry").c_str());

        InResetForTests();
        const Guid guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
        InInit(STRINGS, &guid);
        // The records are static and would otherwise still hold the calls of the previous test.
        s_messages.clear();
        InSetMessageBoxProc(RecordMessage);
        s_patches.clear();
        InSetPatchInstallProc(RecordPatch);
    }

    void TearDown() override
    {
        InResetForTests();
        // SetUp does not touch this seam or the next one; they are cleared here for derived tests
        // that set them.
        OsPatchSetProgramPathForTests(nullptr);
        OsPatchSetLaunchProcForTests(nullptr);
        InSetSystemRootForTests(nullptr);
        RegSetRootFile(REG_ROOT_CURRENT_USER, nullptr);
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, nullptr);
        while (!m_saved.empty()) // the latest first, so a name set twice gets its first value back
            m_saved.pop_back();
    }

    std::string Path(const std::string& relative) const { return m_dir.Path() + "/" + relative; }
    std::u16string WPath(const std::string& relative) const { return FromUtf8(Path(relative)); }
    // A path in the program's own form, with '\' separators.
    std::u16string ProgramPath(const std::string& relative) const
    {
        // Every '/' is turned, the leading one included: "/tmp/a/Vy" becomes "\tmp\a\Vy".
        std::u16string path = WPath(relative);
        for (char16_t& ch : path)
            if (ch == u'/')
                ch = u'\\';
        return path;
    }
    std::string NarrowProgramPath(const std::string& relative) const { return Narrow(ProgramPath(relative).c_str()); }

    // The machine's registry root cannot be made (its folder would lie under a file): every key
    // of it is refused, whoever runs the test.
    void BlockMachineRegistry()
    {
        // Taking away permissions would not stop root, but a path that leads through a regular
        // file fails for every user.
        WriteFileBytes(Path("blocked-machine"), "");
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, Path("blocked-machine/Registry").c_str());
    }
    void BlockUserRegistry()
    {
        // A file name of its own lets one test block both roots.
        WriteFileBytes(Path("blocked-user"), "");
        RegSetRootFile(REG_ROOT_CURRENT_USER, Path("blocked-user/Registry").c_str());
    }

    static std::u16string RegString(RegRoot root, const char16_t* key, const char16_t* value)
    {
        RegKey* k = OsRegOpenKey(RegGetRootKey(root), key, REG_KEY_READ);
        if (!k)
            return u"<no key>";
        char16_t text[512];
        // The 512 counts char16_t units, not bytes; the buffer is 1024 bytes long.
        OsRegGetString(k, value, 512, text);
        OsRegCloseKey(k);
        return text;
    }
    static bool RegKeyExists(RegRoot root, const char16_t* key)
    {
        RegKey* k = OsRegOpenKey(RegGetRootKey(root), key, REG_KEY_READ);
        OsRegCloseKey(k);
        return k != nullptr;
    }

    struct PatchRecord
    {
        std::string image;
        std::u16string path;
        int withImageSwitch;
    };
    // The recorders are plain functions without a context argument, so they can reach only static
    // storage.
    static inline std::vector<MessageRecord> s_messages;
    static inline std::vector<PatchRecord> s_patches;

    static int RecordMessage(uintptr_t, const char* text, const char* caption, unsigned flags)
    {
        // Both texts must be non-null, since a std::string is built from each.
        s_messages.push_back({text, caption, flags});
        return 1;
    }
    static int RecordPatch(const void* image, unsigned bytes, const char16_t* path, int withImageSwitch)
    {
        // A null image is recorded as empty whatever bytes says, so nothing is read through the
        // null pointer.
        s_patches.push_back({std::string((const char*)image, image ? bytes : 0), path, withImageSwitch});
        return 1;
    }

    TempDir m_dir;

private:
    void SetEnv(const char* name, const std::string& value)
    {
        m_saved.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    // Used as a stack: TearDown pops it one by one because clear() promises no order of
    // destruction.
    std::vector<std::unique_ptr<ScopedEnv>> m_saved;
};
