// The stored login, in an owner-only file of the user's data folder.
//
// File layout, little-endian, field by field:
//   magic "OCRD" (4 bytes), version (u32, 1),
//   target characters (u32) and the target name in UTF-16 units (u16 each),
//   user-name characters (u32) and the user name in UTF-16 units,
//   secret bytes (u32) and the secret: the password's UTF-16 units without terminator.
#include "Base/Os/Exe/OsCred.h"

#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char CRED_MAGIC[4] = {'O', 'C', 'R', 'D'};
constexpr uint32_t CRED_VERSION = 1;
constexpr char16_t CRED_TARGET[] = u"Orrendel";
constexpr unsigned CRED_MAX_NAME_CHARS = 513;
constexpr unsigned CRED_MAX_SECRET_BYTES = 2560;
constexpr unsigned CRED_MAX_FILE_BYTES = 64 * 1024;

// The folder and the file; 0 when there is no home to put them in.
int ICredPaths(char* folder, char* file, size_t bytes)
{
    return ExePathUserData(folder, (unsigned)bytes) &&
           (size_t)snprintf(file, bytes, "%s/Credential", folder) < bytes;
}

void IPutText(TArray<uint8_t>* out, const char16_t* text, unsigned chars)
{
    LeAppend32(out, chars);
    for (unsigned i = 0; i < chars; ++i)
        LeAppend16(out, text[i]);
}

// Reads fields off a byte range; every read fails once the range is short.
struct IReader
{
    const uint8_t* at;
    const uint8_t* end;

    bool U32(uint32_t* value)
    {
        if (end - at < 4)
            return false;
        *value = LeLoad32(at);
        at += 4;
        return true;
    }
    bool Text(char16_t* text, unsigned maxChars)
    {
        uint32_t chars;
        if (!U32(&chars) || chars >= maxChars || (uint64_t)(end - at) < 2ull * chars)
            return false;
        for (uint32_t i = 0; i < chars; ++i, at += 2)
            text[i] = (char16_t)LeLoad16(at);
        text[chars] = 0;
        return true;
    }
};

// Reads the file into bytes in one piece, so no stray copy of the secret is left behind in a
// bounce buffer or a grown array; 0 when there is none, it is too large or it cannot be read.
int IReadFile(const char* file, TArray<uint8_t>* bytes)
{
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    bool ok = !fstat(fd, &st) && (uint64_t)st.st_size <= CRED_MAX_FILE_BYTES;
    if (ok)
    {
        bytes->SetCount((unsigned)st.st_size);
        ok = ExeFdReadAll(fd, bytes->Ptr(), bytes->Count()) == bytes->Count();
    }
    close(fd);
    return ok;
}

} // namespace

void OsCredRead(OsCredReadProc callback, void* userData)
{
    char folder[PATH_MAX], file[PATH_MAX];
    TArray<uint8_t> bytes;
    if (!ICredPaths(folder, file, sizeof(folder)) || !IReadFile(file, &bytes))
    {
        if (callback)
            callback(nullptr, userData);
        return;
    }
    char16_t target[CRED_MAX_NAME_CHARS], user[CRED_MAX_NAME_CHARS];
    char16_t password[CRED_MAX_SECRET_BYTES / 2 + 1];
    IReader in{bytes.Ptr(), bytes.Ptr() + bytes.Count()};
    uint32_t version = 0, secretBytes = 0;
    bool good = bytes.Count() >= 4 && MemCmp(bytes.Ptr(), CRED_MAGIC, 4) == 0;
    in.at += 4;
    good = good && in.U32(&version) && version == CRED_VERSION &&
           in.Text(target, CRED_MAX_NAME_CHARS) && !StrCmp(target, CRED_TARGET) &&
           in.Text(user, CRED_MAX_NAME_CHARS) && in.U32(&secretBytes) &&
           secretBytes <= CRED_MAX_SECRET_BYTES && (uint32_t)(in.end - in.at) == secretBytes;
    if (!good)
        LogMsg(LOG_ERROR, "OsCredRead: '%s' is damaged", file);
    // A secret of an odd or zero size is no password.
    const bool usable = good && secretBytes && !(secretBytes & 1);
    if (callback && usable)
    {
        const unsigned chars = secretBytes / 2;
        for (unsigned i = 0; i < chars; ++i)
            password[i] = (char16_t)LeLoad16(in.at + 2 * i);
        password[chars] = 0;
        const OsCredential credential{user, password};
        callback(&credential, userData);
        volatile char16_t* wipe = password;
        for (unsigned i = 0; i <= chars; ++i)
            wipe[i] = 0;
    }
    else if (callback)
        callback(nullptr, userData);
    MemZeroBytes(bytes.Ptr(), bytes.Count());
}

int OsCredWrite(const char16_t* userName, const char16_t* password, OsCredResultProc callback,
                void* userData)
{
    char folder[PATH_MAX], file[PATH_MAX], temp[PATH_MAX + 8];
    int result = 0;
    const unsigned userChars = StrLen(userName), passwordChars = StrLen(password);
    if (ICredPaths(folder, file, sizeof(folder)) && userChars < CRED_MAX_NAME_CHARS &&
        2 * passwordChars <= CRED_MAX_SECRET_BYTES)
    {
        TArray<uint8_t> bytes;
        bytes.Append((const uint8_t*)CRED_MAGIC, 4);
        LeAppend32(&bytes, CRED_VERSION);
        IPutText(&bytes, CRED_TARGET, StrLen(CRED_TARGET));
        IPutText(&bytes, userName, userChars);
        IPutText(&bytes, password, passwordChars);
        // The secret's field is its byte count: rewrite the character count written above.
        const unsigned countAt = bytes.Count() - 2 * passwordChars - 4;
        for (int i = 0; i < 4; ++i)
            bytes[countAt + i] = (uint8_t)((2 * passwordChars) >> (8 * i));

        // Folders as needed, owner-only; the file replaces the old one in one step.
        ExeMakeFolders(folder, 0700);
        snprintf(temp, sizeof(temp), "%s.new", file);
        const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            fchmod(fd, 0600);
            const bool written = write(fd, bytes.Ptr(), bytes.Count()) == (ssize_t)bytes.Count();
            result = close(fd) == 0 && written && rename(temp, file) == 0;
            if (!result)
                unlink(temp);
        }
        MemZeroBytes(bytes.Ptr(), bytes.Count());
    }
    if (callback)
        callback(result, userData);
    return result;
}

int OsCredDelete(OsCredResultProc callback, void* userData)
{
    char folder[PATH_MAX], file[PATH_MAX];
    const int result = ICredPaths(folder, file, sizeof(folder)) && unlink(file) == 0;
    if (callback)
        callback(result, userData);
    return result;
}
