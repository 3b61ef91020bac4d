// The text cache: string files per language, the records of recently used strings, and the
// polling that loads missing files while TextUpdate runs.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <utility>

namespace
{

// Words are copied into a local array in a fixed order so that the hash covers exactly index and
// language, whatever else the key type holds. IFindEntry and ICreateEntry must hash alike, or a
// cached entry would never be found again.
uint32_t IEntryHash(const TextEntryKey& key)
{
    const uint32_t words[2] = {key.index, key.language};
    return HashKey8Bytes(words);
}

TextEntry* IFindEntry(TextContext* context, unsigned language, uint32_t index)
{
    TextEntryKey key;
    key.index = index;
    key.language = language;
    return context->entries.Find(IEntryHash(key), key);
}

TextEntry* ICreateEntry(TextContext* context, unsigned language, uint32_t index)
{
    // Index and language are set before Add because the hash is taken from them; they must not
    // change while the entry is in the table.
    TextEntry* entry = new TextEntry;
    entry->index = index;
    entry->language = language;
    entry->lastUse = context->clock;
    context->entries.Add(entry, IEntryHash(*entry));
    // New and newly used entries join the tail with the current clock, which keeps the list
    // ordered by lastUse for IEvict.
    context->lruList.Link(entry, LIST_LINK_BEFORE);
    return entry;
}

void IMakeReady(TextContext* context, TextEntry* entry)
{
    // An entry already on the list keeps its place, so several requests for one string lead to a
    // single completion.
    if (!entry->readyLink.IsLinked())
        context->readyList.Link(entry, LIST_LINK_BEFORE);
}

// Every entry of the file's strings that decodes wait for goes on the ready list: with its record
// they go on, without one (the file held a bad record) they complete as empty texts.
void IReadyRange(TextContext* context, const TextFile* file)
{
    for (uint32_t index = file->first; index < file->end; ++index)
        if (TextEntry* entry = IFindEntry(context, file->language, index))
            if (entry->waiting.Count())
                IMakeReady(context, entry);
}

// Reads every record of the file; false at the first bad one (logged).
bool IReadRecords(TextContext* context, const TextFile* file, const uint8_t* data, unsigned bytes)
{
    unsigned at = 0;
    for (uint32_t index = file->first; index < file->end; ++index)
    {
        // This cannot wrap, since a record longer than the bytes left is refused before the offset
        // moves. With 100 bytes and a first record of 40, the second may have at most 60.
        const unsigned left = bytes - at;
        // The size counts the header too. A header that does not fit reads as size 0 and fails the
        // check below, so nothing is read past the end of the data.
        const unsigned size = left >= TEXT_STRING_HEADER_BYTES ? LeLoad16(data + at) : 0;
        const unsigned bitsPerChar = left >= TEXT_STRING_HEADER_BYTES ? data[at + 4] : 0;
        if (size < TEXT_STRING_HEADER_BYTES || size > left || bitsPerChar < 1 || bitsPerChar > 16)
        {
            LogMsg(LOG_ERROR, "Invalid text string file data at language %u string %u",
                   file->language, index);
            return false;
        }
        // A record of a header alone gets no entry unless one exists already, so unrequested empty
        // strings take no cache space. A later request for one creates the entry and has the file
        // read again.
        TextEntry* entry = IFindEntry(context, file->language, index);
        if (!entry && size > TEXT_STRING_HEADER_BYTES)
            entry = ICreateEntry(context, file->language, index);
        if (entry)
        {
            // The file may be read again while some of its entries are still cached, so the old
            // bytes are replaced, not extended.
            entry->record.SetCount(0);
            entry->record.Append(data + at, size);
            entry->hasRecord = true;
        }
        at += size;
    }
    return true;
}

// Whether the file is polled on this update: the first time, then whenever its wait crosses a
// multiple of 32 ms (128 ms after the first 256 ms).
bool IPollDue(TextFile* file, uint32_t elapsedMs)
{
    const uint32_t before = file->progress;
    file->progress += elapsedMs;
    if (!file->polled)
    {
        file->polled = true;
        return true;
    }
    // Comparing quotients finds a crossed multiple whatever the frame length: 20 to 36 ms crosses
    // 32 and polls, 36 to 52 does not. Later, 300 to 400 ms crosses 384 and polls. A long frame
    // that crosses several multiples still polls once.
    const uint32_t after = file->progress;
    if (after <= TEXT_POLL_FAST_UNTIL_MS)
        return after / TEXT_POLL_FAST_MS != before / TEXT_POLL_FAST_MS;
    return after / TEXT_POLL_SLOW_MS != before / TEXT_POLL_SLOW_MS;
}

void IPoll(TextContext* context, TextFile* file)
{
    // The id is zero for a name that is not an archive file's; such a file is just opened, with no
    // download asked for.
    const uint32_t fileId = ExtractArchiveFileId(file->name.Ptr(), nullptr);
    if (fileId && !file->downloadRequested)
    {
        file->downloadRequested = true;
        ASSERT_TEXT(context->downloadFunc, "m_downloadFunc");
        context->downloadFunc(fileId);
    }
    if (!file->file)
    {
        unsigned error = 0;
        file->file = FileOpen(file->name.Ptr(), FILE_OPEN_READ, &error);
        // The file stays pending, and the next due poll tries to open it again.
        if (!file->file)
            return;
    }
    // The handle is kept between polls, so a file that is open but not ready is not opened anew.
    if (!FileIsReady(file->file))
        return;
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)FileLockData(file->file, &bytes);
    IReadRecords(context, file, data, bytes);
    FileUnlockData(file->file, data);
    HandleClose(file->file);
    file->file = HFile();
    // Resetting the wait makes the first update after a new request poll at once. The file leaves
    // the pending list even when a record was bad, so it is read again only on request.
    file->progress = 0;
    file->polled = false;
    file->pendingLink.Unlink();
    IReadyRange(context, file);
}

void IEvict(TextContext* context)
{
    for (unsigned n = 0; n < TEXT_EVICT_PER_UPDATE; ++n)
    {
        // The head is the entry unused for longest, so the first one that must stay ends the pass.
        // Entries still waiting or without a record are kept, because decodes depend on them.
        TextEntry* entry = context->lruList.Head();
        if (!entry || !entry->hasRecord || entry->waiting.Count() ||
            context->clock - entry->lastUse <= TEXT_EVICT_AFTER_MS)
            return;
        delete entry;
    }
}

// Hands an entry's record to every decode waiting for it (newest first). The waiting decodes and
// the record are taken first: the result functions they lead to may decode again, which may add
// to this entry, or evict it.
void ICompleteEntry(TextContext* context, TextEntry* entry)
{
    context->readyList.Unlink(entry);
    TArray<TextRequest*> waiting(std::move(entry->waiting));
    entry->waiting = TArray<TextRequest*>(64);
    // Copied because the entry may be gone before the loop below ends.
    const uint32_t index = entry->index;
    TArray<uint8_t> record;
    if (entry->hasRecord)
        record.Append(entry->record.Ptr(), entry->record.Count());
    else
        delete entry; // its file could not be read; a later request reads it again
    for (unsigned i = waiting.Count(); i-- > 0;)
        ITextArrive(context, waiting[i], index, record.Count() ? record.Ptr() : nullptr,
                    record.Count());
}

} // namespace

void ITextRequestString(TextContext* context, unsigned language, uint32_t index,
                        TextRequest* request)
{
    ASSERT_TEXT(language < LANGUAGES, "language < arrsize(m_fileArray)");
    const TArray<TextFile*>& files = context->fileArray[language];
    // The zero test also guards the division below, and the 64-bit product cannot wrap. With 1024
    // strings per file and 3 files, ids 0 to 3071 pass and 3072 fails.
    if (!context->stringsPerFile ||
        (uint64_t)index >= (uint64_t)context->stringsPerFile * files.Count())
    {
        LogMsg(LOG_ERROR, "Text: Unknown string id %u in language %u; it decodes as empty", index,
               language);
        request->failed = true;
        return;
    }
    TextEntry* entry = IFindEntry(context, language, index);
    if (!entry)
        entry = ICreateEntry(context, language, index);
    entry->lastUse = context->clock;
    context->lruList.Link(entry, LIST_LINK_BEFORE);
    entry->waiting.Add(request);
    ++request->pending;
    // A cached record is not delivered here but through the ready list, so the caller's request is
    // not completed in the middle of this call.
    if (entry->hasRecord)
        IMakeReady(context, entry);
    else
    {
        // With 1024 strings per file, id 2500 lies in file 2. Requests for several strings of one
        // file share a single read.
        TextFile* file = files[index / context->stringsPerFile];
        if (!file->pendingLink.IsLinked())
            context->pendingFiles.Link(file, LIST_LINK_BEFORE);
    }
}

// Must come before TextSetLanguageFiles, which computes each file's id range from this count.
// ITextRequestString divides by the current count, so it has to stay the same once files are set.
void TextSetDownloadFunc(TextDownloadFunc downloadFunc, unsigned stringsPerFile)
{
    TextContext* context = ITextGetContext();
    context->downloadFunc = downloadFunc;
    context->stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(unsigned language, unsigned count, const char16_t* const* fileNames)
{
    TextContext* context = ITextGetContext();
    ASSERT_TEXT(language < LANGUAGES, "language < LANGUAGES");
    ASSERT_TEXT(!context->fileArray[language].Count(), "!m_fileArray[language].Count()");
    ASSERT_TEXT(context->stringsPerFile, "m_stringsPerFile");
    ASSERT_TEXT(fileNames || !count, "fileNames");
    for (unsigned i = 0; i < count; ++i)
    {
        ASSERT_TEXT(fileNames[i], "fileNames[i]");
        TextFile* file = new TextFile;
        file->name.Append(fileNames[i], StrLen(fileNames[i]) + 1);
        file->language = language;
        // File 2 with 1024 strings per file holds ids 2048 to 3071. The 64-bit start and the clamp
        // give files beyond the 32-bit ids an empty range instead of wrapping to low ids.
        const uint64_t first = (uint64_t)i * context->stringsPerFile;
        file->first = (uint32_t)std::min<uint64_t>(first, UINT32_MAX);
        file->end = (uint32_t)std::min<uint64_t>(first + context->stringsPerFile, UINT32_MAX);
        context->fileArray[language].Add(file);
    }
}

void TextUpdate(unsigned elapsedMs)
{
    TextContext* context = ITextGetContext();
    // The clock moves first, so entries created in this update carry the new time.
    context->clock += elapsedMs;
    IEvict(context);

    // The files of this pass leave the list while they are polled, so that what a download
    // function does cannot disturb the walk.
    TList<TextFile> polling(LinkOffsetOf(&TextFile::pendingLink));
    if (context->pendingFiles.Head())
        polling.Splice(&context->pendingFiles, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (TextFile* file = polling.Head())
    {
        // Going back on the pending list first keeps an unfinished file there and lets IPoll
        // unlink a finished one. Each turn shortens the local list, so each file is visited once.
        context->pendingFiles.Link(file, LIST_LINK_BEFORE);
        if (IPollDue(file, elapsedMs))
            IPoll(context, file);
    }

    // The head is fetched afresh each turn because result functions may ready or remove entries;
    // those readied meanwhile complete in this same call.
    while (TextEntry* entry = context->readyList.Head())
        ICompleteEntry(context, entry);
}

// Walks the lists on each call, leaving out idle requests. Either pointer may be null.
unsigned TextGetDecodeCounts(unsigned* cachedStrings, unsigned* pendingFiles)
{
    TextContext* context = ITextGetContext();
    unsigned requests = 0, entries = 0, files = 0;
    for (TextRequest* r = context->requests.Head(); r; r = context->requests.Next(r))
        ++requests;
    for (TextEntry* e = context->entries.Head(); e; e = context->entries.Next(e))
        ++entries;
    for (TextFile* f = context->pendingFiles.Head(); f; f = context->pendingFiles.Next(f))
        ++files;
    if (cachedStrings)
        *cachedStrings = entries;
    if (pendingFiles)
        *pendingFiles = files;
    return requests;
}

// Drops outstanding decodes without delivering a text from here. The loops rely on deletion taking
// an object off its list, as IEvict does.
void ITextCacheDestroy(TextContext* context)
{
    while (TextRequest* request = context->requests.Head())
        delete request;
    while (TextRequest* request = context->freeRequests.Head())
        delete request;
    while (TextEntry* entry = context->entries.Head())
        delete entry;
    for (TArray<TextFile*>& files : context->fileArray)
    {
        for (TextFile* file : files)
        {
            // A file still waiting to become ready holds an open handle.
            if (file->file)
                HandleClose(file->file);
            delete file;
        }
        files.Clear();
    }
}
