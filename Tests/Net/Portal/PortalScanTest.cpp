// The portal reply scanner on well-formed, odd and broken documents.
#include "Net/Portal/PortalScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// checkName asks that the first element be named Reply in any case; readable is the result
// expected of the scan.
struct ReplyCase
{
    const char* name;
    std::string body;
    bool checkName;
    bool readable;
    std::vector<const char*> found; // text of UserId, AuthType; null when absent
};

TEST(PortalScanReply, FindsChildrenOfTheFirstElement)
{
    // With a nested element of the same name, the value runs to the closing tag that matches the
    // outer one and keeps the inner markup. One child that is never closed makes the whole reply
    // unreadable.
    const ReplyCase cases[] = {
        {"plain", "<Reply><UserId>abc</UserId><AuthType>SMS</AuthType></Reply>", true, true, {"abc", "SMS"}},
        {"declaration and blanks", "<?xml version=\"1.0\"?>\r\n <Reply>\n\t<UserId>x y</UserId>\n</Reply>",
         true, true, {"x y", nullptr}},
        {"reply in lower case", "<reply><UserId>1</UserId></reply>", true, true, {"1", nullptr}},
        {"child names are exact", "<Reply><userid>1</userid><AUTHTYPE>2</AUTHTYPE></Reply>", true, true,
         {nullptr, nullptr}},
        {"misnamed first element", "<Answer><UserId>1</UserId></Answer>", true, false, {nullptr, nullptr}},
        {"first element not checked", "<Answer><UserId>1</UserId></Answer>", false, true, {"1", nullptr}},
        {"empty child", "<Reply><UserId/><AuthType attr=\"v\" /></Reply>", true, true, {"", ""}},
        {"nested element of the same name",
         "<Reply><UserId><UserId>in</UserId>out</UserId></Reply>", true, true, {"<UserId>in</UserId>out", nullptr}},
        {"first match wins", "<Reply><UserId>a</UserId><UserId>b</UserId></Reply>", true, true, {"a", nullptr}},
        {"no entity decoding", "<Reply><UserId>a&amp;b</UserId></Reply>", true, true, {"a&amp;b", nullptr}},
        {"unterminated reply", "<Reply><UserId>a</UserId>", true, false, {nullptr, nullptr}},
        {"unterminated child", "<Reply><UserId>a</Reply>", true, false, {nullptr, nullptr}},
        {"open bracket at the end", "<Reply><", true, false, {nullptr, nullptr}},
        {"empty body", "", true, false, {nullptr, nullptr}},
        {"text only", "hello", true, false, {nullptr, nullptr}},
        {"name without end", "<Reply", true, false, {nullptr, nullptr}},
    };
    const char* const names[] = {"UserId", "AuthType"};
    for (const ReplyCase& c : cases)
    {
        PortalText out[2];
        EXPECT_EQ(PortalScanReply(c.body.data(), (unsigned)c.body.size(), c.checkName, 2, names, out),
                  c.readable)
            << c.name;
        // Unreadable replies are checked as well: both texts have to be null then.
        for (unsigned k = 0; k < 2; ++k)
        {
            // Null text means the element is absent. An empty element gives a text that isn't null
            // with 0 bytes, so a caller can tell the two apart.
            if (!c.found[k])
            {
                EXPECT_EQ(out[k].text, nullptr) << c.name << " " << names[k];
                continue;
            }
            // Leaves the test on null, since building a string from a null pointer is undefined.
            ASSERT_TRUE(out[k].text) << c.name << " " << names[k];
            EXPECT_EQ(std::string(out[k].text, out[k].bytes), c.found[k]) << c.name;
        }
    }
}

struct ErrorCase
{
    const char* name;
    std::string body;
    bool found;
    PortalErrorBlock block;
};

TEST(PortalScanError, ReadsTheErrorAttributesInCNotation)
{
    // Numbers follow C: 0x10 is 16 and 010 is octal, so 8. The result is cut to 16 bits, so 65537
    // becomes 1 and 70000 becomes 70000 - 65536 = 4464. A value with a stray character, such as
    // 12a, counts as 0 and does not keep its leading digits.
    const ErrorCase cases[] = {
        {"child of the reply", "<Reply><Error code=\"17\" server=\"3\" module=\"9\" line=\"120\"/></Reply>",
         true, {17, 3, 9, 120}},
        {"first element, any case", "<ERROR code=-5 server=0x10 module=010 line=\"-1\"></ERROR>", true,
         {-5, 16, 8, -1}},
        {"values kept in 16 bits", "<Error code=\"70000\" server=\"65537\"/>", true, {(int16_t)70000, 1, 0, 0}},
        {"non-numbers ignored", "<Error code=\"12a\" server=\"\" module=\"0x\" line=\"7\"/>", true, {0, 0, 0, 7}},
        {"unterminated quote ends at the tag", "<Error code=\"12/>", true, {12, 0, 0, 0}},
        {"no error element", "<Reply><Other/></Reply>", false, {}},
    };
    for (const ErrorCase& c : cases)
    {
        // Zeroed first, so the zeros expected for absent or rejected attributes hold whether the
        // scanner writes them or leaves them alone.
        PortalErrorBlock block{};
        EXPECT_EQ(PortalScanError(c.body.data(), (unsigned)c.body.size(), &block), c.found) << c.name;
        if (!c.found)
            continue;
        EXPECT_EQ(block.error, c.block.error) << c.name;
        EXPECT_EQ(block.server, c.block.server) << c.name;
        EXPECT_EQ(block.module, c.block.module) << c.name;
        EXPECT_EQ(block.line, c.block.line) << c.name;
    }
}

// param has to be the vector given to PortalScanRows. The text is copied by its length, not up to
// a terminator.
void ICollect(const char* text, unsigned bytes, void* param)
{
    ((std::vector<std::string>*)param)->emplace_back(text, bytes);
}

TEST(PortalScanRows, CollectsEveryAliasOfEveryRow)
{
    // Row and Alias match in any case, a row may hold several aliases, and text between rows is
    // passed over. The alias under Other must not appear, because it isn't inside a row.
    const std::string body = "<Reply><Row><Alias>one</Alias><Status>1</Status></Row>text<row>"
                             "<alias>two</alias><ALIAS>three</ALIAS></row><Other><Alias>no</Alias></Other></Reply>";
    std::vector<std::string> aliases;
    EXPECT_TRUE(PortalScanRows(body.data(), (unsigned)body.size(), ICollect, &aliases));
    EXPECT_EQ(aliases, (std::vector<std::string>{"one", "two", "three"}));
    aliases.clear();
    // 12 is the length of the text without its terminator; a row that is never closed makes the
    // scan fail.
    EXPECT_FALSE(PortalScanRows("<Reply><Row>", 12, ICollect, &aliases));
}

} // namespace
