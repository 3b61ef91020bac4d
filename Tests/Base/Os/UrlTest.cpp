/*
 * Checks how addresses are built, escaped and opened, and how DNS server names are put together.
 * The fixture installs endpoints on test hosts and a procedure that collects opened addresses in
 * s_opened, so a test compares the text that would have been launched. Endpoints, language and
 * open procedure are state shared by the whole process, so the fixture resets them around each of
 * its tests, and a test that needs a language sets it itself. The DNS test has no fixture: it sets
 * two base names first and puts null in both at its end.
 */
#include "Base/Os/DnsName.h"
#include "Base/Os/Url.h"

#include "Base/Rtl/Str.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// At file level because RecordOpen receives nothing but the address and has no way to reach the
// fixture.
std::vector<std::string> s_opened;

void RecordOpen(const char* url)
{
    s_opened.push_back(url);
}

class UrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Puts the language back to invalid, which BuildsEachTypeOfAddress relies on when it runs
        // SetUp again midway.
        UrlResetForTests();
        // Hosts of a deployment of the test's own.
        UrlSetEndpoint(URL_ENDPOINT_WEB, "https://web.test");
        UrlSetEndpoint(URL_ENDPOINT_HELP, "https://help.test");
        UrlSetEndpoint(URL_ENDPOINT_WIKI, "https://wiki.test");
        UrlSetEndpoint(URL_ENDPOINT_ACCOUNT, "https://account.test");
        UrlSetEndpoint(URL_ENDPOINT_STORE, "https://store.test");
        UrlSetEndpoint(URL_ENDPOINT_OTHER_GAME, "https://other.test/game");
        // Begins with a slash because id 15 appends it straight to the help host. The login
        // article below has none, since id 39 puts "/hc/en/" before it.
        UrlSetEndpoint(URL_ENDPOINT_HELP_ARTICLE, "/hc/en-us/articles/77");
        UrlSetEndpoint(URL_ENDPOINT_LOGIN_ARTICLE, "articles/45-Login");
        // Id 18 chooses between these two: language 4 gets the first, while language 1 or no
        // language gets the second.
        UrlSetEndpoint(URL_ENDPOINT_SUPPORT_ITALIAN, "https://support.test/it");
        UrlSetEndpoint(URL_ENDPOINT_SUPPORT_OTHER, "https://support.test/en");
        UrlSetOpenProc(RecordOpen);
        s_opened.clear();
    }
    void TearDown() override { UrlResetForTests(); }

    static std::string Build(unsigned id, const char* page = "")
    {
        char buffer[256];
        UrlBuild(id, page, sizeof(buffer), buffer);
        return buffer;
    }
};

} // namespace

TEST_F(UrlTest, BuildsEachTypeOfAddress)
{
    struct Case
    {
        int language;
        unsigned id;
        const char* page;
        const char* expected;
    };
    // The language code depends on the type of address too: language 0 is "en" for id 4 but
    // "en-us" for id 1. Language 4 has its own address for id 18, yet gives "en" for ids 51 and
    // 39. Id 40 accepts a page name that does not show in its address.
    const Case cases[] = {
        {0, 4, "", "https://web.test/en"},
        {2, 4, "", "https://web.test/fr"},
        {0, 11, "", "https://account.test/password-reset"},
        {3, 21, "", "https://web.test/herald/default.php?id=2&lang=de"},
        {5, 40, "x", "https://web.test/herald/default.php?id=11&lang=es"},
        {4, 51, "", "https://web.test/herald/default.php?id=23&lang=en"},
        {0, 10, "", "https://account.test"},
        {0, 15, "", "https://help.test/hc/en-us/articles/77"},
        {0, 17, "", "https://help.test/hc"},
        {0, 38, "", "https://other.test/game"},
        {0, 48, "", "https://store.test"},
        {0, 1, "", "https://help.test/hc/en-us/"},
        {2, 1, "", "https://help.test/hc/fr/"},
        {4, 39, "", "https://help.test/hc/en/articles/45-Login"},
        {0, 3, "", "https://wiki.test/wiki/List_of_fansites"},
        {0, 5, "Other", "https://wiki.test/wiki/Other"},
        {0, 20, "", "https://wiki.test/wiki/Main_Page"},
        {4, 18, "", "https://support.test/it"},
        {1, 18, "", "https://support.test/en"},
    };
    for (const Case& c : cases)
    {
        UrlSetLanguage(c.language);
        EXPECT_EQ(Build(c.id, c.page), c.expected) << c.id << " in language " << c.language;
    }

    // Without a language, only the types that need none build.
    UrlResetForTests();
    // Installs the endpoints again but sets no language, so the next three checks run with the
    // language invalid.
    SetUp();
    EXPECT_EQ(Build(18), "https://support.test/en");
    EXPECT_EQ(Build(20), "https://wiki.test/wiki/Main_Page");
    EXPECT_ASSERT(Build(4), "LANGUAGE_INVALID != language");

    // A short buffer gets the address cut.
    UrlSetLanguage(0);
    char small[10];
    UrlBuild(4, "", sizeof(small), small);
    EXPECT_STREQ(small, "https://w");
}

TEST_F(UrlTest, RejectsWrongArguments)
{
    // A valid language makes the calls below fail on the argument under test and not on a missing
    // language.
    UrlSetLanguage(0);
    char buffer[64];
    EXPECT_ASSERT(UrlBuild(URL_ID_NONE, "", sizeof(buffer), buffer), "urlId != URL_ID_NONE");
    // 52 is the first id past the table; 51 still builds in the test above.
    EXPECT_ASSERT(UrlBuild(52, "", sizeof(buffer), buffer), "urlId < arrsize(s_urls)");
    EXPECT_ASSERT(UrlBuild(21, "page", sizeof(buffer), buffer), "!pageName[0]");
    EXPECT_ASSERT(UrlBuild(1, "page", sizeof(buffer), buffer), "!pageName[0]");
    EXPECT_ASSERT(UrlBuild(4, "", 0, buffer), "chars > 0");
    EXPECT_ASSERT(UrlBuildSearch(u"", sizeof(buffer), buffer), "searchText[0]");
    EXPECT_ASSERT(UrlOpen(""), "url[0]");
}

TEST_F(UrlTest, SearchTextIsEscapedAsUtf8)
{
    char buffer[256];
    // A space becomes '+' and '&' becomes %26, while the underscore and the digit pass unchanged.
    // U+00E9 is first turned into its UTF-8 bytes C3 A9, and each byte is then escaped.
    UrlBuildSearch(u"two words & more_1 \u00e9", sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "https://wiki.test/wiki/?search=two+words+%26+more_1+%C3%A9");

    // Escapes are never cut in half.
    char small[5];
    // After "ab" three bytes are left, but "%26" and the terminator need four. The escape is
    // dropped whole, the "c" after it is not written either, and the result points at the
    // terminator.
    EXPECT_EQ(UrlEscape(small, "ab&c", sizeof(small)), small + 2);
    EXPECT_STREQ(small, "ab");
    // The size is for the worst case, three characters for each byte and the terminator: 3 * 3 + 1
    // = 10.
    EXPECT_EQ(UrlEscapeSize("abc"), 10u);
}

TEST_F(UrlTest, SetLanguageTakesOnlyKnownLanguages)
{
    EXPECT_EQ(UrlSetLanguage(10), 10);
    // An unknown language selects 0 and does not keep the 10 set before; the return value is the
    // language now in force.
    EXPECT_EQ(UrlSetLanguage(11), 0);
    EXPECT_EQ(UrlSetLanguage(-2), 0);
    EXPECT_EQ(Build(4), "https://web.test/en");
}

TEST_F(UrlTest, OpensThroughTheProcedureInUtf8)
{
    UrlSetLanguage(2);
    UrlOpenById(4);
    // The single byte E9 is taken as U+00E9 and passed on as C3 A9. UrlOpenW converts from UTF-16,
    // so U+4E2D arrives as E4 B8 AD.
    UrlOpen("https://web.test/caf\xe9");
    UrlOpenW(u"https://web.test/\u4e2d");
    const std::vector<std::string> expected = {"https://web.test/fr", "https://web.test/caf\xc3\xa9",
                                               "https://web.test/\xe4\xb8\xad"};
    EXPECT_EQ(s_opened, expected);
}

TEST(DnsNameFormat, BuildsServerNames)
{
    DnsNameSetBase(0, "realm.test");
    DnsNameSetBase(1, "beta.test");
    struct Case
    {
        unsigned base;
        const char16_t* name;
        unsigned number;
        int instance;
        unsigned flags;
        const char16_t* expected;
    };
    // The instance appears when the flag asks for it or when it is not 1, so instance 2 gives
    // "Auth1.2" without any flag.
    const Case cases[] = {
        {0, u"File", 3, 1, 0, u"File3.realm.test"},
        {0, u"File", 3, 1, DNS_NAME_INSTANCE, u"File3.1.realm.test"},
        {0, u"File", 3, 1, DNS_NAME_FINAL_DOT, u"File3.realm.test."},
        {0, u"Auth", 1, 2, 0, u"Auth1.2.realm.test"},
        {1, u"Auth", 1, 1, DNS_NAME_INSTANCE | DNS_NAME_FINAL_DOT, u"Auth1.1.beta.test."},
    };
    for (const Case& c : cases)
    {
        char16_t buffer[64];
        // The size counts characters, not bytes: 64 here, where sizeof(buffer) would be 128.
        DnsNameFormat(c.base, c.name, c.number, c.instance, 64, buffer, c.flags);
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
    char16_t buffer[64];
    EXPECT_ASSERT(DnsNameFormat(2, u"File", 1, 1, 64, buffer, 0), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    DnsNameSetBase(0, nullptr);
    DnsNameSetBase(1, nullptr);
}
