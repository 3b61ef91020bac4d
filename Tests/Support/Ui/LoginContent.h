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

// The news entries: one for every player, whose body is longer than the news column shows (it
// scrolls) and holds the realm's one link, and one for English text only. A value with commas is
// quoted: a comma ends a profile value.
inline std::u16string NewsText()
{
    return u"[Welcome]\r\n"
           u"exact=\r\n"
           u"partial=\r\n"
           u"header=Welcome to the local realm\r\n"
           u"text=\"This realm runs on your own machine. Its characters and their progress are kept "
           u"between sessions.<p>"
           u"Start in the vale: its wolves are a fair first fight, and what they leave behind is "
           u"yours to pick up.<p>"
           u"The meadow lies beyond the vale. Open the world map with M and travel there; its "
           u"grass grows tall.<p>"
           u"Play together: invite a friend by name from the party window, or take heroes along "
           u"when nobody else is about.<p>"
           u"The game menu takes you back to character selection at any time, and from there to "
           u"this screen.<p>"
           u"More about the realm and its tools: "
           u"<a=1 text=https://www.orrendel.example/>the Orrendel web site</a>.\"\r\n"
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

// The agreement's text: its title, then one paragraph per line, more of them than the
// agreement's view shows at once (it scrolls).
inline std::u16string AgreementText(uint32_t fileId)
{
    return std::u16string(AgreementTitle(fileId)) +
           u"\r\n"
           u"This realm is for trying the client out. Nothing you do here leaves your machine.\r\n"
           u"Accepting lets you on to character selection; you are asked again only when the "
           u"agreement changes.\r\n"
           u"\r\n"
           u"1. The realm. The realm is a program that runs beside the client on this machine. It "
           u"keeps its accounts, characters and their progress in a folder of its own.\r\n"
           u"2. Your account. The realm keeps one account, whose name and password scripts/run "
           u"shows. Anyone who can start the realm can log in with it.\r\n"
           u"3. Characters. Characters you create are kept between sessions until you delete "
           u"them. A deleted character cannot be brought back.\r\n"
           u"4. Conduct. Other players of a shared realm see your character's name and what it "
           u"says in the chat. Choose names and words you are happy for them to see.\r\n"
           u"5. Items and gold. Items, gold and progress exist only in the realm. They have no "
           u"value outside it and cannot be exchanged for money.\r\n"
           u"6. The store. The store shows its offers for trying the client out. Nothing is "
           u"charged for what you pick in it.\r\n"
           u"7. Changes. The realm may change its maps, characters and rules when it is updated. "
           u"Progress may be lost when its folder is removed.\r\n"
           u"8. Network. A realm shared with other machines sends what the game needs over your "
           u"network. Share it only with people you trust.\r\n"
           u"9. Files. The client keeps its data archive, preferences and logs in your user "
           u"folders. Removing them resets the client.\r\n"
           u"10. No warranty. The realm and the client are offered as they are, for testing. They "
           u"may stop or misbehave at any time.\r\n"
           u"11. Ending. You may stop using the realm at any time by closing the client and the "
           u"realm and removing their folders.\r\n"
           u"12. Questions. Questions about this agreement go to whoever gave you the realm.\r\n"
           u"By choosing Accept you agree to these terms. Choose Decline to return to the login "
           u"screen.\r\n";
}

} // namespace logincontent
