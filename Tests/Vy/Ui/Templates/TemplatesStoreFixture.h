// The template windows over a real template store: the fake character of TemplatesFake.h, and a
// store (with a mission client for the skill images) in the live context whose user-data folder is a temporary folder. Save() writes a
// template through the store, Names() reads a template list's entries in their shown order.
#pragma once

#include "Tests/Support/TestSupport.h"
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Templates/TemplatesFake.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Install/Install.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Text/Text.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Templates/TemplatesList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tmpltest
{

inline std::string INarrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

class TemplatesStoreFixture : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ConstStartup();
        s_fake = IFake();
        TemplatesSetWorldForTests(&kFakeWorld);
        Do([this] {
            m_oldAccount = PropGetSlot(PROP_SLOT_ACCOUNT);
            m_oldMission = PropGetSlot(PROP_SLOT_MISSION);
            PropSetSlot(PROP_SLOT_ACCOUNT, AccountCliContextCreate());
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate()); // the skill images ask it
        });
    }
    void TearDown() override
    {
        Do([this] {
            AccountCliContextDestroy(PropGetSlot(PROP_SLOT_ACCOUNT));
            PropSetSlot(PROP_SLOT_ACCOUNT, m_oldAccount);
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, m_oldMission);
        });
        TemplatesSetWorldForTests(nullptr);
        UiFixture::TearDown();
    }
    void Do(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    // A window made inside the live context, where the store is.
    unsigned Open(FrameProc proc, const Rect& rect, uintptr_t param = 0)
    {
        unsigned id = 0;
        Do([&] { id = At(proc, rect, 0, param); });
        return id;
    }

    // A skill template of the profession with one attribute rank.
    static AccountTemplateDataSkill Skill(uint32_t profession)
    {
        AccountTemplateDataSkill d = {};
        d.profPrimary = profession;
        d.attribCount = 1;
        d.attrib[0] = profession == 1 ? 17 : 23;
        d.attribValue[0] = 8;
        return d;
    }
    void Save(const std::u16string& name, uint32_t profession = 1)
    {
        Do([&] {
            const AccountTemplateDataSkill d = Skill(profession);
            unsigned error = 0;
            EXPECT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, name.c_str(), &d, &error)) << INarrow(name);
        });
    }

    // The list's entries in order: each item frame with its sort key and name.
    struct Entry
    {
        unsigned frame;
        TemplatesListKey key;
        std::string name;
    };
    std::vector<Entry> Entries(unsigned list)
    {
        std::vector<Entry> out;
        Do([&] {
            const unsigned entries = FrameGetChild(list, TEMPLATES_LIST_CHILD_ENTRIES);
            uint32_t code = 0;
            for (unsigned item = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_FIRST, 0, &code); item;
                 item = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_AFTER, code, &code))
            {
                TemplatesListKey key = {};
                FrameSendMsg(item, 86, 0, (uintptr_t)&key);
                out.push_back({item, key, INarrow(key.name)});
            }
        });
        return out;
    }
    // The list's entries in order, each as its name, "*" added to a greyed template.
    std::vector<std::string> Names(unsigned list)
    {
        std::vector<std::string> names;
        for (const Entry& e : Entries(list))
            names.push_back(e.name + (e.key.errorDetected ? "*" : ""));
        return names;
    }
    TemplatesListSel Sel(unsigned list)
    {
        TemplatesListSel sel = {};
        Do([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SEL, (uintptr_t)&sel, 0); });
        return sel;
    }
    std::u16string Path(unsigned list)
    {
        char16_t path[TEMPLATES_LIST_PATH_CHARS] = {};
        Do([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, (uintptr_t)path, 0); });
        return path;
    }
    // The id of the template or folder the list shows under that name.
    uint32_t IdOf(unsigned list, const std::string& name)
    {
        uint32_t id = 0;
        for (const Entry& e : Entries(list))
            if (e.name == name)
                id = e.key.id;
        return id;
    }

    // The type's root folder as a native path.
    static std::filesystem::path Root(const char* kind)
    {
        char16_t userData[MAX_PATH];
        InGetUserDataPath(userData, MAX_PATH);
        std::string native = INarrow(userData);
        for (char& ch : native)
            if (ch == '\\')
                ch = '/';
        return std::filesystem::path(native) / "Templates" / kind;
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Whether a chat line is the text of that id (its first segment).
    bool IsText(const std::vector<uint16_t>& line, unsigned id)
    {
        std::vector<uint16_t> head;
        Do([&] {
            for (const uint16_t* at = TextEncodeString(id); *at; ++at)
                head.push_back(*at);
        });
        return line.size() > head.size() && std::equal(head.begin(), head.end(), line.begin());
    }
    void Type(unsigned window, uint32_t box, const std::u16string& text)
    {
        Do([&] {
            CtlEditSetText(FrameGetChild(window, box), text.c_str());
            FrameNotifyParent(FrameGetChild(window, box), 7, 0, 0);
        });
    }
    void Click(unsigned window, uint32_t child)
    {
        Do([&] { FrameNotifyParent(FrameGetChild(window, child), 7, 0, 0); });
    }
    std::u16string EditText(unsigned window, uint32_t box)
    {
        char16_t text[300] = {};
        Do([&] { CtlEditGetText(FrameGetChild(window, box), text, 300); });
        return text;
    }

    TempDir m_docs;
    ScopedEnv m_env{"XDG_DOCUMENTS_DIR", m_docs.Path()};
    void* m_oldAccount = nullptr;
    void* m_oldMission = nullptr;
};

} // namespace tmpltest
