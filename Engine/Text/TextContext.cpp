// The per-thread text context: its slot in the property context, the buffer pool and the
// settings.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Prop.h"

namespace
{

void* ITextContextCreate()
{
    return new TextContext;
}

// The cast must name the type that ITextContextCreate made, as deleting through a void pointer
// would not run the destructor.
void ITextContextDestroy(void* slot)
{
    delete (TextContext*)slot;
}

void ITextStartup()
{
    // A function-local static is initialized once, so the slot is registered a single time
    // although each ITextGetContext call comes through here.
    static const bool s_registered = [] {
        PropRegisterFactory(PROP_SLOT_TEXT, ITextContextCreate);
        PropRegisterDestroy(PROP_SLOT_TEXT, ITextContextDestroy);
        return true;
    }();
    (void)s_registered;
}

// Takes the head until none is left, which relies on a deleted buffer unlinking itself.
void IFreeList(TList<TextBuffer>* list)
{
    while (TextBuffer* buffer = list->Head())
        delete buffer;
}

} // namespace

// The containers link their items through members of the items. A TextEntry has separate links for
// the table and its two lists, while usedList and freeList share TextBuffer::link, so a buffer is
// in one of them at a time.
TextContext::TextContext()
    : usedList(LinkOffsetOf(&TextBuffer::link)), freeList(LinkOffsetOf(&TextBuffer::link)),
      entries(LinkOffsetOf(&TextEntry::hashLink), 64), lruList(LinkOffsetOf(&TextEntry::lruLink)),
      readyList(LinkOffsetOf(&TextEntry::readyLink)),
      pendingFiles(LinkOffsetOf(&TextFile::pendingLink)),
      requests(LinkOffsetOf(&TextRequest::link), 16),
      freeRequests(LinkOffsetOf(&TextRequest::freeLink))
{
    // A whole language's strings may be cached at once.
    entries.SetGrowLimit(1u << 20);
    requests.SetGrowLimit(1u << 16);
}

TextContext::~TextContext()
{
    // The cache goes first, while the context's lists and tables still exist.
    ITextCacheDestroy(this);
    IFreeList(&usedList);
    IFreeList(&freeList);
}

TextContext* ITextGetContext()
{
    // Registration comes before the slot is read, so that the factory is known by then.
    ITextStartup();
    TextContext* context = (TextContext*)PropGetSlot(PROP_SLOT_TEXT);
    if (!context)
    {
        // Contexts made before the text module registered its slot get theirs on first use.
        context = new TextContext;
        PropSetSlot(PROP_SLOT_TEXT, context);
    }
    return context;
}

TArray<uint16_t>* ITextGetBuffer()
{
    TextContext* context = ITextGetContext();
    TextBuffer* buffer = context->freeList.Head();
    // freeCount decides, not the list head, so each change to freeList must keep the count in
    // step.
    if (context->freeCount)
    {
        ASSERT_TEXT(buffer, "m_freeCount");
        --context->freeCount;
    }
    else
        buffer = new TextBuffer;
    // The buffer is not unlinked from freeList first: both lists use the same link, so linking it
    // here has to move it.
    context->usedList.Link(buffer, LIST_LINK_BEFORE);
    ++context->usedCount;
    buffer->words.SetCount(0);
    return &buffer->words;
}

// Ends the life of the pooled results handed out so far: their buffers return to freeList, to be
// reused or deleted. With 3 free and 5 used, freeCount becomes 8 and usedCount 0, then the surplus
// above TEXT_IDLE_BUFFERS_KEPT is deleted.
void TextRecycleBuffers()
{
    TextContext* context = ITextGetContext();
    if (context->usedList.Head())
        context->freeList.Splice(&context->usedList, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    context->freeCount += context->usedCount;
    context->usedCount = 0;
    while (context->freeCount > TEXT_IDLE_BUFFERS_KEPT)
    {
        delete context->freeList.Head();
        --context->freeCount;
    }
}

unsigned TextGetBufferCounts(unsigned* freeCount)
{
    TextContext* context = ITextGetContext();
    if (freeCount)
        *freeCount = context->freeCount;
    return context->usedCount;
}

unsigned TextGetLanguage()
{
    return ITextGetContext()->language;
}

void TextSetLanguage(unsigned language)
{
    ASSERT_TEXT(language < LANGUAGES, "language < LANGUAGES");
    // Requests already started keep their language, since TextDecode copies it into the request.
    ITextGetContext()->language = language;
}

void TextSetGender(unsigned gender)
{
    ITextGetContext()->gender = gender;
}

void TextSetEncryptedStrings(unsigned count, const uint8_t* bits)
{
    TextContext* context = ITextGetContext();
    // Once a nonzero count is set, later calls may replace the bits but not the count.
    ASSERT_TEXT(!context->strCount || (context->strCount == count),
                "!context->strCount || (context->strCount == count)");
    context->strCount = count;
    // Rounds up to whole bytes: 9 strings need (9 + 7) / 8 = 2 bytes.
    BitArraySetBytes(&context->encryptedStrings, bits, (count + 7) / 8);
}
