// The login screen's files: the message-of-the-day file and the user agreement files.
#include "Tools/Content/Content.h"

#include "Tests/Support/Ui/LoginContent.h"
#include "Tests/Support/Ui/UiContent.h"

#include <algorithm>
#include <iterator>

// Both functions take their wording from logincontent and encode it with uicontent::Utf16File; the
// news is returned whole, an agreement is appended to the caller's buffer.
std::vector<uint8_t> ContentNewsFile()
{
    return uicontent::Utf16File(logincontent::NewsText());
}

// The row is matched by its base id, its name serving only the error text; an unknown id leaves
// out untouched.
bool ContentWriteAgreement(const ContentSources&, const ContentRow& row,
                           std::vector<uint8_t>* out, std::string* error)
{
    const uint32_t* ids = logincontent::AGREEMENT_FILE_IDS;
    // The end is taken from the array itself, since ids is a plain pointer without a size.
    if (std::find(ids, ids + std::size(logincontent::AGREEMENT_FILE_IDS), row.base) ==
        ids + std::size(logincontent::AGREEMENT_FILE_IDS))
    {
        *error = "not an agreement file: " + row.name;
        return false;
    }
    const std::vector<uint8_t> bytes = uicontent::Utf16File(logincontent::AgreementText(row.base));
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
