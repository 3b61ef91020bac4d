// The login screen's content the local realm serves: the message-of-the-day file (a profile whose
// sections are the news entries, sent by the authentication server, which the client keeps as
// archive file 10) and the user agreement files, one per
// language group (381417 English and every language without its own, 381418 French, 381419
// German, 381420 Spanish). The files are UTF-16 little-endian with a byte-order mark
// (uicontent::Utf16File). Header-only, without GoogleTest.
#pragma once

#include <cstdint>
#include <string>

namespace logincontent
{

constexpr uint32_t AGREEMENT_FILE_IDS[4] = {381417, 381418, 381419, 381420};

// The news entries: one for every player, one for English text only.
inline std::u16string NewsText()
{
    return u"[Welcome]\r\n"
           u"exact=\r\n"
           u"partial=\r\n"
           u"header=Welcome to the local realm\r\n"
           u"text=This realm runs on your own machine. Its characters and their progress are kept "
           u"between sessions.\r\n"
           u"[Realm]\r\n"
           u"exact=LangEnglish\r\n"
           u"partial=\r\n"
           u"header=Realm notes\r\n"
           u"text=The realm keeps one account; scripts/run names it and its password.\r\n";
}

// The first line of each agreement file, which names its language group.
inline const char16_t* AgreementTitle(uint32_t fileId)
{
    switch (fileId)
    {
        case 381418:
            return u"User agreement of the local realm (French players)";
        case 381419:
            return u"User agreement of the local realm (German players)";
        case 381420:
            return u"User agreement of the local realm (Spanish players)";
        default:
            return u"User agreement of the local realm";
    }
}

// The agreement's text: its title, then one paragraph per line.
inline std::u16string AgreementText(uint32_t fileId)
{
    return std::u16string(AgreementTitle(fileId)) +
           u"\r\n"
           u"This realm is for trying the client out. Nothing you do here leaves your machine.\r\n"
           u"Accepting lets you on to character selection; you are asked again only when the "
           u"agreement changes.\r\n";
}

} // namespace logincontent
