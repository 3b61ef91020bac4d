// Decode requests: a coded string waits for the strings it names, takes in each text as it
// arrives, and once complete becomes display text through the language fixups.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

namespace
{

// Words of a refused string that the log shows.
constexpr unsigned TEXT_LOGGED_WORDS = 64;

// Different pairs may share a hash, so TextCancelDecode also compares the function and the
// parameter.
uint32_t IRequestHash(TextResultFunc func, void* param)
{
    const uintptr_t key = (uintptr_t)func ^ (uintptr_t)param;
    return HashKeyContinue(HASH_KEY_SEED, &key, sizeof(key));
}

// Takes a finished request from the free list or makes a new one. A reused request still holds its
// old state, so the fields are reset here, and TextDecode sets language, gender and the first
// pending count.
TextRequest* IAllocRequest(TextContext* context, TextResultFunc func, void* param)
{
    TextRequest* request = context->freeRequests.Head();
    if (request)
        context->freeRequests.Unlink(request);
    else
        request = new TextRequest;
    request->func = func;
    request->param = param;
    request->current = 0;
    request->buffers[0].SetCount(0);
    request->buffers[1].SetCount(0);
    request->pending = 0;
    request->failed = false;
    // The table accepts several requests with the same function and parameter; TextCancelDecode
    // walks through all of them.
    context->requests.Add(request, IRequestHash(func, param));
    return request;
}

void IAssertStrict(const TArray<uint16_t>* buffer)
{
    const uint16_t* term = buffer->Ptr() + buffer->Count();
    ASSERT_TEXT(CParser::Validate(buffer->Ptr(), term, true) == term,
                "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
}

// Characters 1-9 cannot stand in a literal run; 11-31 are refused at the end.
bool IHasControl(const char16_t* text, unsigned count, char16_t below)
{
    // A newline passes whatever the limit is, while a zero inside the counted length is refused.
    for (unsigned i = 0; i < count; ++i)
        if (text[i] < below && text[i] != u'\n')
            return true;
    return false;
}

// The flag is set before ITextComplete, so that if this was the last pending count, the text comes
// out empty.
void IFail(TextContext* context, TextRequest* request)
{
    request->failed = true;
    ITextComplete(context, request);
}

void IRequestAll(TextContext* context, TextRequest* request)
{
    for (uint32_t id : context->decodeIdArray)
    {
        // A request may fail while its strings are being asked for. The rest are then skipped, as
        // its text will be empty anyway.
        if (request->failed)
            return;
        ITextRequestString(context, request->language, id, request);
    }
}

} // namespace

// The request is kept for reuse by IAllocRequest. ITextComplete removes it from the table first.
void ITextFreeRequest(TextContext* context, TextRequest* request)
{
    request->func = nullptr;
    request->param = nullptr;
    context->freeRequests.Link(request, LIST_LINK_AFTER);
}

// Takes in one string's record: finds its key in the coded words, turns the record into text,
// substitutes that for the id and asks for the strings the text names in turn. Each path through
// here gives up one pending count through ITextComplete.
void ITextArrive(TextContext* context, TextRequest* request, uint32_t index, const uint8_t* record,
                 unsigned bytes)
{
    // An earlier failure has settled the result, so only the count is given up.
    if (request->failed)
        return ITextComplete(context, request);
    if (!record)
    {
        LogMsg(LOG_ERROR,
               "Text: String %u of language %u could not be read; its decode gives an empty text",
               index, request->language);
        return IFail(context, request);
    }

    TArray<uint16_t>* source = &request->buffers[request->current];
    // The two buffers swap roles at each arrival because Substitute reads one while writing the
    // other. With current 0, words go from buffers[0] to buffers[1]; the next arrival goes the
    // other way.
    request->current ^= 1;
    TArray<uint16_t>* dest = &request->buffers[request->current];
    IAssertStrict(source);
    const uint16_t* term = source->Ptr() + source->Count();
    // The key is carried in the coded words beside the id, so it is looked up in the source before
    // the substitution.
    const uint64_t key = CParser::FindKey(source->Ptr(), term, index);
    ITextRecordToText(record, bytes, key, &context->recordBytes, &context->textChars);
    // Leaves out the closing zero.
    const unsigned length = context->textChars.Count() - 1;
    // This must come before Substitute: characters this low would be taken for control words once
    // they stood among the coded words.
    if (IHasControl(context->textChars.Ptr(), length, STRING_CHAR_FIRST))
    {
        ITextLogWords("Invalid string:", context->textChars.Ptr(), length);
        return IFail(context, request);
    }
    // Emptied first, so that IRequestAll asks just for the ids that this substitution brings in.
    context->decodeIdArray.SetCount(0);
    CParser::Substitute(source->Ptr(), term, index, context->textChars.Ptr(), dest,
                        &context->decodeIdArray);
    IAssertStrict(dest);
    // The new strings are requested while this arrival still holds its own count, so pending
    // cannot reach zero between the two steps.
    IRequestAll(context, request);
    ITextComplete(context, request);
}

// Gives up one pending count. The call that takes the last one builds the text, hands it over and
// frees the request, so callers must not touch the request afterwards.
void ITextComplete(TextContext* context, TextRequest* request)
{
    ASSERT_TEXT(request->pending, "m_pendingCount");
    if (--request->pending)
        return;

    TArray<char16_t>& text = request->text;
    text.SetCount(0);
    if (!request->failed)
    {
        const TArray<uint16_t>& words = request->buffers[request->current];
        // The count leaves out the final terminator, which is not part of the text.
        ITextFixup(&text, words.Ptr(), words.Count() - 1, request->language, request->gender);
        ASSERT_TEXT(text.Count(), "dest->Count()");
        ASSERT_TEXT(!*text.Top(), "!*dest->Top()");
        // The finished text is checked again with the higher limit of 32. A refused text becomes
        // empty but is still delivered.
        if (IHasControl(text.Ptr(), text.Count() - 1, 32))
        {
            ITextLogWords("Invalid string:", text.Ptr(), text.Count() - 1);
            text.SetCount(0);
        }
    }
    // Failed and refused decodes end here with a single zero, so the result function gets an empty
    // string and not a null pointer.
    if (!text.Count())
        text.Add(0);

    // Out of the table before the call, so that the result function may cancel or decode again.
    context->requests.Remove(request);
    // A null function marks a cancelled request.
    if (request->func)
        request->func(request->param, text.Ptr());
    // The text belongs to the request, which may be reused from here on, so a result function must
    // copy what it wants to keep.
    ITextFreeRequest(context, request);
}

// Starts a decode and reports through resultFunc exactly once unless cancelled. The call may come
// before this function returns, when the last strings arrive during the requests or the update.
void TextDecode(const uint16_t* codedString, TextResultFunc resultFunc, void* param)
{
    ASSERT_TEXT(codedString, "codedString");
    ASSERT_TEXT(resultFunc, "resultFunc");
    TextContext* context = ITextGetContext();
    TextRequest* request = IAllocRequest(context, resultFunc, param);
    request->language = context->language;
    request->gender = context->gender;
    // This first count belongs to TextDecode itself. It keeps the request from completing during
    // setup and is given up on the last line.
    request->pending = 1;

    const unsigned len = ITextCodedLen(codedString);
    const uint16_t* term = codedString + len;
    // The first word must belong to a value, which refuses an empty string and one that starts
    // with a concat word.
    if (!ITextIsValueWord(codedString[0]) || CParser::Validate(codedString, term, false) != term)
    {
        // Strings from the servers are not trusted.
        ITextLogWords("Text: Invalid coded string; it decodes as empty:", codedString,
                      len < TEXT_LOGGED_WORDS ? len : TEXT_LOGGED_WORDS);
        // The request still passes through ITextComplete below, so the caller gets its call with
        // an empty text.
        request->failed = true;
    }
    else
    {
        // The words are copied into the request, so codedString need not outlive this call.
        CParser::DropRepeatedIds(codedString, term, &request->buffers[0]);
        IAssertStrict(&request->buffers[0]);
        TArray<uint16_t>& words = request->buffers[0];
        context->decodeIdArray.SetCount(0);
        CParser::CollectIds(words.Ptr(), words.Ptr() + words.Count(), &context->decodeIdArray);
        ASSERT_TEXT(context->decodeIdArray.Count(), "context->decodeIdArray.Count()");
        IRequestAll(context, request);
    }
    TextUpdate(0);
    ITextComplete(context, request);
}

void TextCancelDecode(TextResultFunc resultFunc, void* param)
{
    TextContext* context = ITextGetContext();
    THash<TextRequest, TextRequestKey>& table = context->requests;
    // Without slots the mask below would wrap around and index a table that is not there.
    if (!table.SlotCount())
        return;
    const uint32_t hash = IRequestHash(resultFunc, param);
    // The mask picks the slot as a remainder would, which holds for slot counts that are powers of
    // two.
    const TList<TextRequest>& slot = table.SlotList(hash & (table.SlotCount() - 1));
    // Goes through the whole slot, as several requests may match. They stay in the table with
    // their pending counts, because strings still on their way refer to them.
    for (TextRequest* request = slot.Head(); request; request = slot.Next(request))
        if (request->func == resultFunc && request->param == param)
            request->func = nullptr; // it completes without a call
}
