// libFuzzer target of the template store's files and names: template files written by hand (any
// name, any bytes, in any folder below the skills root) are listed, read, renamed, saved over and
// deleted under names taken from the input. Whatever the input, the store never asserts, every
// listed template's name is a clean name that leads to a file, reading gives one of the documented
// errors, and a save under a usable name lists the template.
//
// The input is a run of records separated by 0 bytes: the first byte of a record picks the step,
// the rest is its text (bytes as characters; '/' and '\' separate folders).
#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Tests/Support/GameClients.h"
#include "Vy/Account/AcctTemplateStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// A warrior with one attribute (the template code's example).
AccountTemplateDataSkill IWarrior()
{
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    data.attribCount = 1;
    data.attrib[0] = 17;
    data.attribValue[0] = 12;
    return data;
}

fs::path s_docs;
const uint8_t* s_input;
size_t s_inputSize;

// The program's crash handler ends the process before libFuzzer can keep the input: keep it here
// ("template-store-failure" in the current folder) and name the broken promise.
[[noreturn]] void IFail(const char* what)
{
    fprintf(stderr, "AcctTemplateStoreFuzz: %s\n", what);
    std::ofstream("template-store-failure", std::ios::binary).write((const char*)s_input, (std::streamsize)s_inputSize);
    std::abort();
}

void ISetUpOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    s_docs = fs::temp_directory_path() / ("AcctTemplateStoreFuzz." + std::to_string(getpid()));
    fs::create_directories(s_docs);
    setenv("XDG_DOCUMENTS_DIR", s_docs.c_str(), 1);
    GameClientsRegisterOnce();
}

fs::path ISkillsRoot()
{
    char16_t root[MAX_PATH];
    AccountCliTemplateGetRootPath(ACCOUNT_TEMPLATE_TYPE_SKILL, root);
    std::string native;
    for (const char16_t* at = root; *at; ++at)
        native.push_back(*at == u'\\' ? '/' : (char)*at);
    return native;
}

// A hand-written file: the text up to the first ':' is its relative path, the rest its bytes.
// Components "." and ".." and empty ones are left out, so the file stays below the root.
void IWriteFile(const fs::path& root, const std::string& record)
{
    const size_t colon = record.find(':');
    const std::string name = record.substr(0, colon);
    const std::string bytes = colon == std::string::npos ? std::string() : record.substr(colon + 1);
    fs::path path = root;
    std::string part;
    for (size_t at = 0; at <= name.size(); ++at)
    {
        if (at == name.size() || name[at] == '/' || name[at] == '\\')
        {
            if (!part.empty() && part != "." && part != "..")
                path /= part;
            part.clear();
        }
        else
            part.push_back(name[at]);
    }
    if (path == root)
        return;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream(path, std::ios::binary) << bytes;
}

std::u16string IWide(const std::string& text)
{
    std::u16string wide;
    for (unsigned char ch : text)
        wide.push_back(ch);
    return wide;
}

void ICheckListing()
{
    uint32_t id = 0;
    while (AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
    {
        const char16_t* name = AccountCliTemplateGetFullName(id);
        char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
        if (!AccountCliTemplateCleanName(clean, name, ACCOUNT_TEMPLATE_NAME_CHARS) ||
            std::u16string(clean) != name)
            IFail("a listed name is not clean");
        AccountTemplateDataSkill data;
        unsigned error = 99;
        const bool read = AccountCliTemplateGetSkillData(id, &data, &error);
        if (read != (error == ACCOUNT_TEMPLATE_ERROR_NONE) || error == ACCOUNT_TEMPLATE_ERROR_NAME || error > 3)
            IFail("reading gave an undocumented result");
    }
}

uint32_t IPick(unsigned n)
{
    uint32_t id = 0;
    for (unsigned at = 0; at <= n; ++at)
        if (!AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
            return 0;
    return id;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ISetUpOnce();
    s_input = data;
    s_inputSize = size;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    FrameInitializeForTests(640, 480);
    const fs::path root = ISkillsRoot();
    std::error_code error;
    fs::remove_all(root, error);
    fs::create_directories(root, error);

    std::vector<std::string> records(1);
    for (size_t at = 0; at < size; ++at)
        if (data[at])
            records.back().push_back((char)data[at]);
        else
            records.emplace_back();

    const AccountTemplateDataSkill warrior = IWarrior();
    bool loaded = false;
    for (const std::string& record : records)
    {
        if (record.empty())
            continue;
        const std::string text = record.substr(1);
        const std::u16string wide = IWide(text);
        unsigned err = 99;
        switch ((uint8_t)record[0] % 6)
        {
        case 0:
            IWriteFile(root, text);
            break;
        case 1:
            AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
            loaded = true;
            ICheckListing();
            break;
        case 2:
        {
            char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
            const bool usable = AccountCliTemplateCleanName(clean, wide.c_str(), ACCOUNT_TEMPLATE_NAME_CHARS);
            const bool saved = AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, wide.c_str(), &warrior, &err);
            if (saved != (err == ACCOUNT_TEMPLATE_ERROR_NONE) || (!usable && err != ACCOUNT_TEMPLATE_ERROR_NAME))
                IFail("a save's result and error disagree");
            if (saved)
            {
                bool listed = false;
                uint32_t id = 0;
                while (!listed && AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
                    listed = !StrCmpI(AccountCliTemplateGetFullName(id), clean); // names ignore case
                if (!listed)
                    IFail("a saved template is not listed");
            }
            break;
        }
        case 3:
            if (const uint32_t id = IPick(text.size() % 4))
            {
                const bool renamed = AccountCliTemplateRename(id, wide.c_str(), &err);
                if (renamed != (err == ACCOUNT_TEMPLATE_ERROR_NONE))
                    IFail("a rename's result and error disagree");
            }
            break;
        case 4:
            if (const uint32_t id = IPick(text.size() % 4))
                AccountCliTemplateDelete(id, &err);
            break;
        case 5:
        {
            uint32_t id = 0;
            while (AccountCliTemplateNextInFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, wide.c_str(), &id))
                AccountCliTemplateGetName(id);
            while (AccountCliTemplateNextFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, wide.c_str(), &id))
                AccountCliTemplateGetFolderPath(id);
            break;
        }
        }
    }
    ICheckListing();
    if (loaded)
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);

    FrameShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
