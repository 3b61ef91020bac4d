/*
 * Checks the account's template store against real files in a temporary documents folder. A
 * template's full name is its path below the folder of its kind, without the extension, so the
 * tests look at the same template from two sides: through the store's records and ids, and through
 * the file on disk. Loading only lists names and the data is read when it is asked for, so a
 * damaged or vanished file shows up late, as an error code. The session's trace tells which
 * records were added, changed or removed, and in what order.
 */
#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Tests/Support/GameSession.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Account/AcctTemplateStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The warrior with one attribute rank of the template code's examples.
constexpr char kWarriorCode[] = "OQAREZAAAAAAAAAAAA";

// For these messages the argument is the value itself, a template id or kind, and not the address
// of a payload.
std::map<uint32_t, GameSession::Formatter> IStoreRecorded()
{
    auto value = [](uintptr_t w) { return std::to_string(w); };
    return {{ACCOUNT_TEMPLATE_MSG_ADDED, value},
            {ACCOUNT_TEMPLATE_MSG_REMOVED, value},
            {ACCOUNT_TEMPLATE_MSG_LOADED, value},
            {ACCOUNT_TEMPLATE_MSG_CHANGED, value}};
}

// Cuts each unit to one byte, which is enough for the plain ASCII names used here.
std::string IStoreNarrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// A session whose documents folder is a temporary folder; skills() is the skill templates' root
// as a native path, found through the user-data folder of the install layer.
class TemplateStore : public ::testing::Test
{
protected:
    // The order of these three members matters. The folder must exist before the variable names
    // it, and the variable must be set before the session starts; they are torn down in reverse.
    TempDir m_docs;
    ScopedEnv m_env{"XDG_DOCUMENTS_DIR", m_docs.Path()};
    GameSession m_session{IStoreRecorded()};

    // The install layer answers with backslashes, which a native path would take as part of a file
    // name, so they are turned first.
    fs::path Root(const char* kind)
    {
        char16_t userData[MAX_PATH];
        InGetUserDataPath(userData, MAX_PATH);
        std::string native = IStoreNarrow(userData);
        for (char& ch : native)
            if (ch == '\\')
                ch = '/';
        return fs::path(native) / "Templates" / kind;
    }
    fs::path Skills() { return Root("Skills"); }

    static void Write(const fs::path& path, const std::string& bytes)
    {
        // Opening a stream does not create missing folders.
        fs::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when Write returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so callers compare the contents or
    // check that there are any.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static AccountTemplateDataSkill Warrior()
    {
        // Starts from zero so that the unused entries compare equal, as the tests hold whole
        // structures against each other with memcmp.
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1;
        data.attribCount = 1;
        data.attrib[0] = 17;
        data.attribValue[0] = 12;
        return data;
    }

    // The full names of the skill templates the folder filter lists, sorted.
    static std::set<std::string> InFolder(const char16_t* filter)
    {
        std::set<std::string> names;
        // The walk starts from id 0; each call moves the id on to the next match and answers false
        // when there are no more.
        uint32_t id = 0;
        while (AccountCliTemplateNextInFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id))
            names.insert(IStoreNarrow(AccountCliTemplateGetFullName(id)));
        return names;
    }
    static std::set<std::string> Folders(const char16_t* filter)
    {
        std::set<std::string> paths;
        uint32_t id = 0;
        while (AccountCliTemplateNextFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id))
            paths.insert(IStoreNarrow(AccountCliTemplateGetFolderPath(id)));
        return paths;
    }
    // Searches every folder of the local store by full name. Answers 0 when nothing matches, which
    // the tests treat as no template.
    static uint32_t Find(const char* fullName)
    {
        uint32_t id = 0;
        while (AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
            if (IStoreNarrow(AccountCliTemplateGetFullName(id)) == fullName)
                return id;
        return 0;
    }
};
} // namespace

TEST(AccountTemplateCleanName, CleansOnceAndForAll)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* clean; // null: unusable
    };
    // In "  my.build?" the leading blanks, the full stop and the question mark go, while the blank
    // inside "Monk one" stays. In ".*  x" the blanks come to the front only after the dropped
    // characters went, so they have to be stripped then.
    const Case cases[] = {
        {u"  my.build?", u"mybuild"},
        {u"Pvp\\Monk one", u"Pvp\\Monk one"},
        {u". x", u"x"},        // any leading mix of blanks and full stops
        {u" . .\tx ", u"x"},
        {u".*  x", u"x"},      // blanks left once the dropped characters went
        {u"a*b:c/d<e>f|g\"h", u"abcdefgh"},
        {u"tab\there", u"tabhere"},
        {u". . .", nullptr},
        {u"", nullptr},
        {u"Pvp\\", nullptr},   // no file part
        {u"\\Monk", nullptr},  // an empty folder part
        {u"a\\\\b", nullptr},
        {u"..\\..\\x", nullptr},
    };
    for (const Case& c : cases)
    {
        char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
        const bool usable = AccountCliTemplateCleanName(clean, c.name, ACCOUNT_TEMPLATE_NAME_CHARS);
        EXPECT_EQ(usable, c.clean != nullptr) << IStoreNarrow(c.name);
        // For an unusable name the output buffer is not looked at.
        if (!c.clean)
            continue;
        EXPECT_EQ(IStoreNarrow(clean), IStoreNarrow(c.clean)) << IStoreNarrow(c.name);
        char16_t again[ACCOUNT_TEMPLATE_NAME_CHARS];
        // A clean name must come through cleaning unchanged. Otherwise a name taken from the store
        // and saved again could end up in a different file.
        EXPECT_TRUE(AccountCliTemplateCleanName(again, clean, ACCOUNT_TEMPLATE_NAME_CHARS));
        EXPECT_EQ(IStoreNarrow(again), IStoreNarrow(clean));
    }
}

TEST_F(TemplateStore, SavesUnderTheCleanNameAsTheBareCode)
{
    const AccountTemplateDataSkill data = Warrior();
    // Set to 99 so that the check below shows the save really writes the code for no error.
    unsigned error = 99;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"  my.build?", &data, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(Read(Skills() / "mybuild.txt"), kWarriorCode); // no terminator, no line end
    const uint32_t id = Find("mybuild");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(IStoreNarrow(AccountCliTemplateGetName(id)), "mybuild");

    // A second save replaces the data of the same record.
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"mybuild", &data, &error));
    // Both saves are covered by this one trace: the first adds the record, the second reports a
    // change under the same id.
    EXPECT_EQ(m_session.Trace(), (std::vector<std::string>{"10000002 " + std::to_string(id),
                                                           "10000005 " + std::to_string(id)}));

    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Pvp\\Monk one", &data, &error));
    EXPECT_TRUE(fs::is_regular_file(Skills() / "Pvp" / "Monk one.txt"));
    const uint32_t monk = Find("Pvp\\Monk one");
    ASSERT_NE(monk, 0u);
    // The short name leaves out the folder part, which the full name used for the search has.
    EXPECT_EQ(IStoreNarrow(AccountCliTemplateGetName(monk)), "Monk one");

    // One name has nothing left after cleaning, the other has a folder but no file part.
    for (const char16_t* bad : {u". . .", u"Pvp\\"})
    {
        EXPECT_FALSE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, bad, &data, &error));
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NAME);
    }

    // The equipment kind keeps its own folder.
    AccountTemplateDataEquip equip = {};
    ASSERT_TRUE(AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, u"gear", &equip, &error));
    EXPECT_TRUE(fs::is_regular_file(Root("Equipment") / "gear.txt"));
}

TEST_F(TemplateStore, RenameAndDeleteMoveTheFiles)
{
    const AccountTemplateDataSkill data = Warrior();
    unsigned error = 99;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"first", &data, &error));
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"second", &data, &error));
    const uint32_t first = Find("first"), second = Find("second");
    // Drops the two broadcasts of the saves, so that the checks below see only what the renames
    // cause.
    m_session.Trace();

    // The new name is taken: nothing changes.
    EXPECT_FALSE(AccountCliTemplateRename(first, u"second", &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_TRUE(fs::exists(Skills() / "first.txt"));
    // The refused rename leaves the record with its id as well as the file.
    EXPECT_EQ(Find("first"), first);
    EXPECT_TRUE(m_session.Trace().empty());

    // The target folder does not exist yet, so the rename has to create it.
    ASSERT_TRUE(AccountCliTemplateRename(first, u"Pvp\\renamed", &error));
    EXPECT_FALSE(fs::exists(Skills() / "first.txt"));
    EXPECT_EQ(Read(Skills() / "Pvp" / "renamed.txt"), kWarriorCode);
    const uint32_t renamed = Find("Pvp\\renamed");
    EXPECT_EQ(Find("first"), 0u);
    // A rename gives the template a new id: the new record is announced first, then the old one is
    // removed. An id held from before no longer leads to the template.
    EXPECT_EQ(m_session.Trace(), (std::vector<std::string>{"10000002 " + std::to_string(renamed),
                                                           "10000003 " + std::to_string(first)}));

    ASSERT_TRUE(AccountCliTemplateDelete(second, &error));
    EXPECT_FALSE(fs::exists(Skills() / "second.txt"));
    EXPECT_EQ(m_session.Trace(), (std::vector<std::string>{"10000003 " + std::to_string(second)}));

    // A file removed behind the store's back cannot be deleted again.
    fs::remove(Skills() / "Pvp" / "renamed.txt");
    EXPECT_FALSE(AccountCliTemplateDelete(renamed, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
}

TEST_F(TemplateStore, LoadListsWholeFoldersAndReadsLazily)
{
    Write(Skills() / "root one.txt", kWarriorCode);
    // Not a valid code, yet the template is listed, because loading does not decode the contents.
    Write(Skills() / "broken.txt", "!!!!");
    // Cleaning would drop the inner full stop and lead to v12.txt, so the load leaves this file
    // out.
    Write(Skills() / "v1.2.txt", kWarriorCode); // its name does not lead back to the file
    Write(Skills() / "notes.md", kWarriorCode);
    // A line end after the code must not keep it from being read.
    Write(Skills() / "Pvp" / "Monk one.txt", std::string(kWarriorCode) + "\r\n");
    Write(Skills() / "Old" / "Pvp" / "older.txt", kWarriorCode);
    // Has no template in it, but must still be listed as a folder.
    fs::create_directories(Skills() / "Empty");

    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_EQUIP));
    EXPECT_EQ(m_session.Trace(), (std::vector<std::string>{"10000004 0"}));
    // The kind is loaded already, so a second load does nothing and announces nothing.
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(m_session.Trace().empty());

    // The empty filter means the root folder alone; templates in folders below it are not listed.
    EXPECT_EQ(InFolder(u""), (std::set<std::string>{"broken", "root one"}));
    EXPECT_EQ(InFolder(u"Pvp\\"), (std::set<std::string>{"Pvp\\Monk one"}));
    // The filter ignores case and works with or without the closing backslash.
    EXPECT_EQ(InFolder(u"pvp"), (std::set<std::string>{"Pvp\\Monk one"}));
    EXPECT_EQ(InFolder(u"Old\\Pvp\\"), (std::set<std::string>{"Old\\Pvp\\older"}));
    // A filter has to match the folder's whole name: "Vp\" is only the tail of "Pvp\" and finds
    // nothing.
    EXPECT_EQ(InFolder(u"Vp\\"), std::set<std::string>{});
    EXPECT_EQ(Folders(u""), (std::set<std::string>{"Empty", "Old", "Pvp"}));
    // Folders are listed one level at a time, so the inner Pvp shows up only here and under its
    // full path.
    EXPECT_EQ(Folders(u"Old"), (std::set<std::string>{"Old\\Pvp"}));
    EXPECT_EQ(Folders(u"Pvp\\"), std::set<std::string>{});

    AccountTemplateDataSkill data;
    unsigned error = 99;
    ASSERT_TRUE(AccountCliTemplateGetSkillData(Find("Pvp\\Monk one"), &data, &error));
    const AccountTemplateDataSkill warrior = Warrior();
    EXPECT_EQ(memcmp(&data, &warrior, sizeof(data)), 0);
    EXPECT_FALSE(AccountCliTemplateGetSkillData(Find("broken"), &data, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_INVALID);
    // The record was listed but its data not yet read, so the missing file is noticed only by the
    // read below.
    fs::remove(Skills() / "root one.txt");
    EXPECT_FALSE(AccountCliTemplateGetSkillData(Find("root one"), &data, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);

    // Unloading drops every record of the kind; a save before the next load is kept by it.
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // One removal for each listed template: broken, root one, Pvp\Monk one and Old\Pvp\older.
    EXPECT_EQ(m_session.Trace().size(), 4u);
    EXPECT_EQ(Find("broken"), 0u);
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"new", &warrior, &error));
    EXPECT_NE(Find("new"), 0u);
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The load reads the folder afresh: "root one" is gone with its file, and "new" appears once
    // beside "broken".
    EXPECT_EQ(InFolder(u""), (std::set<std::string>{"broken", "new"}));
}

// Saves, reads and deletes are synchronous: what a save wrote is on disk when it returns, so a
// read from the file at once sees it and a delete at once removes it. The ranks change every round,
// so a read of an older file or of an empty one shows.
TEST_F(TemplateStore, EachSaveIsOnDiskWhenItReturns)
{
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    for (unsigned round = 0; round < 200; ++round)
    {
        AccountTemplateDataSkill saved = Warrior();
        // Runs from 0 to 12 and starts over, so two rounds in a row never have the same rank.
        saved.attribValue[0] = round % 13;
        unsigned error = 99;
        ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"round", &saved, &error)) << round;
        ASSERT_FALSE(Read(Skills() / "round.txt").empty()) << round;

        // Listed again from the folder, the record reads its data from the file.
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        // Loading a kind that is already loaded does nothing, so without the unload before it the
        // folder would not be listed again.
        AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
        const uint32_t id = Find("round");
        ASSERT_NE(id, 0u) << round;
        // Left unset on purpose of the comparison below: a successful read has to fill the whole
        // structure.
        AccountTemplateDataSkill read;
        ASSERT_TRUE(AccountCliTemplateGetSkillData(id, &read, &error)) << round << " error " << error;
        ASSERT_EQ(memcmp(&read, &saved, sizeof(read)), 0) << round;

        // Deleting by the id from the fresh listing also makes the next round start without a
        // file, so its save creates one anew.
        ASSERT_TRUE(AccountCliTemplateDelete(id, &error)) << round << " error " << error;
        ASSERT_FALSE(fs::exists(Skills() / "round.txt")) << round;
    }
}
