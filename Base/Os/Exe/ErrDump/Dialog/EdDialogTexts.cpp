// The dialog's texts, the reply address and the mail's deployment values.
#include "Base/Os/Exe/ErrDump/Dialog/EdDialogLocal.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Str.h"

namespace
{

// The position is the text's identity: both dialogs ask for texts by number, so the order must not
// change. 0, 1 and 9 are the send, don't-send and details choices, 2 and 3 the explanations, 4 and
// 5 the notes and address prompts, 6 and 7 the results, 8 the countdown.
const char* const DEFAULT_TEXTS[ERR_TEXTS] = {
    "&Send report to Tessaryn",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can "
    "help prevent this error from occurring in the future by reporting the error to Tessaryn. Please press the "
    "send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used for "
    "any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tessaryn. Your help is appreciated!",
    "An error prevented your email from being sent to Tessaryn!",
    "Cancel send:%u",
    "Sho&w details >>",
};

// The program's own deployment values: a relay of the maker's error-report service.
const ErrMailConfig DEFAULT_CONFIG = {"errors.tessaryn.example:6112", "tessaryn.example", "crash@tessaryn.example",
                                      "crash-reports@tessaryn.example"};

CritSect s_lock = CRITSECT_STATIC_INIT;
// Null means the default text of the same index.
const char* s_texts[ERR_TEXTS];
char s_reply[128];
bool s_replySet;
ErrMailConfig s_config;
bool s_configSet;

} // namespace

void ErrSetText(unsigned index, const char* text)
{
    if (index >= ERR_TEXTS)
        return;
    CritSectScope scope(&s_lock);
    // Only the pointer is kept, so the caller's string must stay valid and unchanged as long as it
    // is set. Null brings the default back.
    s_texts[index] = text;
}

const char* ErrGetText(unsigned index)
{
    if (index >= ERR_TEXTS)
        return "";
    CritSectScope scope(&s_lock);
    return s_texts[index] ? s_texts[index] : DEFAULT_TEXTS[index];
}

void ErrSetReplyAddress(const char16_t* address)
{
    CritSectScope scope(&s_lock);
    // The address is converted into this file's own buffer, so the caller's string is not needed
    // afterwards.
    StrToAnsi(s_reply, address, sizeof(s_reply));
    s_replySet = true;
}

void IErrGetReplyAddress(char* dst, unsigned dstChars)
{
    CritSectScope scope(&s_lock);
    // Until the user interface gives one, the reply goes to the service's own sender address.
    StrCopyAnsi(dst, s_replySet ? s_reply : (s_configSet ? s_config.sender : DEFAULT_CONFIG.sender), dstChars);
}

void ErrSetMailConfig(const char* server, const char* domain, const char* sender, const char* recipients)
{
    CritSectScope scope(&s_lock);
    // The first call starts from the defaults, so a null argument leaves a usable value. Later
    // calls build on what is set: giving only a server, then only a sender, keeps both.
    if (!s_configSet)
    {
        s_config = DEFAULT_CONFIG;
        s_configSet = true;
    }
    if (server)
        StrCopyAnsi(s_config.server, server, sizeof(s_config.server));
    if (domain)
        StrCopyAnsi(s_config.domain, domain, sizeof(s_config.domain));
    if (sender)
        StrCopyAnsi(s_config.sender, sender, sizeof(s_config.sender));
    if (recipients)
        StrCopyAnsi(s_config.recipients, recipients, sizeof(s_config.recipients));
}

void IErrGetMailConfig(ErrMailConfig* config)
{
    // The whole struct is copied under the lock, so a caller never gets the server of one setting
    // with the sender of another.
    CritSectScope scope(&s_lock);
    *config = s_configSet ? s_config : DEFAULT_CONFIG;
}

void IErrResetTextsForTests()
{
    CritSectScope scope(&s_lock);
    // The loop variable is a reference to the array element; a plain copy would leave s_texts
    // unchanged.
    for (const char*& text : s_texts)
        text = nullptr;
    // Clearing the flags is enough: the old reply address is not read without its flag, and the
    // next ErrSetMailConfig starts again from the defaults.
    s_replySet = false;
    s_configSet = false;
}
