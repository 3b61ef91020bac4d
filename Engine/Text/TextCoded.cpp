// Building coded strings: value words, segments with parameters, joining.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

namespace
{

// The range test comes first, so an id at or past strCount counts as not encrypted and the bit
// array is not read for it.
bool ITextIsEncrypted(const TextContext* context, unsigned id)
{
    return id < context->strCount && BitArrayTestBit(&context->encryptedStrings, id);
}

// Writes a literal parameter's characters and closes the run with TERM_INTERMEDIATE, even for an
// empty text. The text a[b] goes in as a\[b\].
void ITextWriteLiteral(TArray<uint16_t>* buffer, const char16_t* text)
{
    ASSERT_TEXT(text, "text");
    for (; *text; ++text)
    {
        // An unescaped '[' would open a token in the fixup step and a lone backslash would swallow
        // the character after it. The added backslash makes the fixup copy the character as it
        // stands.
        if (*text == u'[' || *text == u']' || *text == u'\\')
            buffer->Add(u'\\');
        buffer->Add((uint16_t)*text);
    }
    buffer->Add(TERM_INTERMEDIATE);
}

// Copies all but the last word of the nested string and puts TERM_INTERMEDIATE in its place, so
// the outer segment can go on after it. The nested words are not validated here; ITextEncodeV
// checks the whole buffer afterwards.
void ITextWriteNested(TArray<uint16_t>* buffer, const uint16_t* codedString)
{
    ASSERT_TEXT(codedString, "codedString");
    const unsigned len = ITextCodedLen(codedString);
    buffer->Append(codedString, len - 1);
    buffer->Add(TERM_INTERMEDIATE);
}

// Copies the value run at data and returns the position after it.
const uint16_t* ITextCopyValue(TArray<uint16_t>* buffer, const uint16_t* data)
{
    for (;;)
    {
        ASSERT_TEXT(ITextIsValueWord(*data), "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        const uint16_t word = *data++;
        buffer->Add(word);
        // A word without WORD_BIT_MORE is the last of its value, so the returned position is the
        // first word after the run.
        if (!(word & WORD_BIT_MORE))
            return data;
    }
}

// Replaces a final TERM_FINAL by CONCAT_CODED; an empty buffer stays empty.
void ITextJoin(TArray<uint16_t>* buffer)
{
    if (!buffer->Count())
        return;
    // The buffer must hold a finished string. Overwriting its terminator, rather than adding a
    // word, leaves exactly one word between the old segment and the next.
    ASSERT_TEXT(*buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
    *buffer->Top() = CONCAT_CODED;
}

// Ends a segment. The buffer may not be empty, and its last word may not be a terminator or a
// concat word, which would mean that nothing was written after the join.
void ITextFinish(TArray<uint16_t>* buffer)
{
    ASSERT_TEXT(buffer->Count(), "m_buffer->Count()");
    ASSERT_TEXT(*buffer->Top() != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
    ASSERT_TEXT(*buffer->Top() != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
    ASSERT_TEXT(*buffer->Top() != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
    buffer->Add(TERM_FINAL);
}

// Null adds nothing, so the buffer stays empty and the ITextJoin that follows has nothing to
// replace.
void ITextCopyExisting(TArray<uint16_t>* buffer, const uint16_t* existing)
{
    if (!existing)
        return;
    const unsigned len = ITextCodedLen(existing);
    // A one-word string skips validation but is still appended. ITextJoin then turns that word
    // into CONCAT_CODED, so the result starts with a concat word, which ITextEncodeSegment steps
    // over when it is given such a string.
    if (len > 1)
        ASSERT_TEXT(CParser::Validate(existing, existing + len, true) == existing + len,
                    "CParser::Validate(existing, existingTerm, true ) == existingTerm");
    buffer->Append(existing, len);
}

} // namespace

// Splits the value into digits of base TEXT_VALUE_RADIX, lowest first, then writes them highest
// first. Each word but the last carries WORD_BIT_MORE. A value of 2 * TEXT_VALUE_RADIX + 5 gives
// the digits 5 and 2 and is written as 2 with the bit, then 5 without it.
void ITextWriteValue(TArray<uint16_t>* buffer, uint64_t value)
{
    uint16_t digits[16];
    unsigned count = 0;
    // The test comes after the body so that zero still produces one digit.
    do
    {
        digits[count++] = (uint16_t)(value % TEXT_VALUE_RADIX);
        value /= TEXT_VALUE_RADIX;
    } while (value);
    // Inside the loop count is already the index of the digit being written, so it is zero exactly
    // for the last word, which must go without WORD_BIT_MORE.
    while (count--)
        buffer->Add((uint16_t)((WORD_VALUE_BASE + digits[count]) | (count ? WORD_BIT_MORE : 0)));
}

// Reverses ITextWriteValue. The cursor and the value change together and only on success, so after
// a false result the caller still has its old position.
bool ITextReadValue(const uint16_t** cursor, const uint16_t* term, uint64_t* value)
{
    uint64_t v = 0;
    for (const uint16_t* p = *cursor; p < term; ++p)
    {
        if (!ITextIsValueWord(*p))
            return false;
        const uint64_t digit = (uint64_t)((*p & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(*p & WORD_BIT_MORE))
        {
            *value = v + digit;
            *cursor = p + 1;
            return true;
        }
        // Each further digit moves the earlier ones up by one place: the digits 2 and 5 give 2 *
        // TEXT_VALUE_RADIX, then that plus 5.
        v = (v + digit) * TEXT_VALUE_RADIX;
    }
    // The words ran out while the last one still promised more, so the value is incomplete.
    return false;
}

// Adds one segment to an empty buffer or to a finished string. The string's identity comes from
// literal when that is given, and id is then ignored. The arguments are pairs of a parameter type
// and its value, closed by a type of 0. The caller keeps the duty of calling va_end.
void ITextEncodeSegment(TArray<uint16_t>* buffer, unsigned id, const uint16_t* literal,
                        va_list args)
{
    ITextJoin(buffer);
    if (literal)
    {
        // The id and key of the existing string's first segment.
        const uint16_t* data = literal;
        if (*data == CONCAT_CODED)
            ++data;
        data = ITextCopyValue(buffer, data);
        // A next word with WORD_BIT_MORE is taken as the start of the key and copied with the id.
        // Without the bit there is no key to carry over.
        if (*data & WORD_BIT_MORE)
            ITextCopyValue(buffer, data);
    }
    else
    {
        // This branch writes an id without a key, so an encrypted string could not be read from
        // the result. The id is logged and string 0 is encoded in its place.
        if (ITextIsEncrypted(ITextGetContext(), id))
        {
            LogMsg(LOG_ERROR,
                   "Text: Encoding encrypted string (%u). Check this string's security field.", id);
            id = 0;
        }
        ITextWriteValue(buffer, id);
    }

    for (;;)
    {
        // The type decides how the next argument is read, so the caller must pass types as
        // unsigned and match each value to its type. A missing closing 0 would make va_arg read
        // past the arguments.
        const unsigned type = va_arg(args, unsigned);
        if (!type)
            break;
        ASSERT_TEXT(type < TEXT_PARAM_TYPES, "type < TEXT_PARAM_TYPES");
        buffer->Add((uint16_t)(WORD_VALUE_BASE + type));
        // Literal types take a char16_t pointer and coded types a coded string pointer. The types
        // outside both ranges take an unsigned number.
        if (type >= TEXT_PARAM_LITERAL_FIRST && type < TEXT_PARAM_CODED_FIRST)
            ITextWriteLiteral(buffer, va_arg(args, const char16_t*));
        else if (type >= TEXT_PARAM_CODED_FIRST && type < TEXT_PARAM_EXTRA_FIRST)
            ITextWriteNested(buffer, va_arg(args, const uint16_t*));
        else
            ITextWriteValue(buffer, va_arg(args, unsigned));
    }
    ITextFinish(buffer);
}

// Joins a complete coded string onto the buffer. Unlike the existing string in ITextCopyExisting,
// an empty one is not accepted here, and it is checked before the join changes the buffer.
void ITextAppendCoded(TArray<uint16_t>* buffer, const uint16_t* codedString)
{
    ASSERT_TEXT(codedString, "codedString");
    ASSERT_TEXT(codedString[0], "codedString[0]");
    const unsigned len = ITextCodedLen(codedString);
    ASSERT_TEXT(CParser::Validate(codedString, codedString + len, true) == codedString + len,
                "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");
    ITextJoin(buffer);
    buffer->Append(codedString, len);
}

void ITextAssertValid(const TArray<uint16_t>* buffer)
{
    const uint16_t* term = buffer->Ptr() + buffer->Count();
    // Validate returns the position it reached, so only a result equal to the end means that the
    // whole buffer was accepted.
    ASSERT_TEXT(CParser::Validate(buffer->Ptr(), term, true) == term,
                "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
}

// ---- Public building functions ----------------------------------------------------------------

namespace
{

// The returned pointer is the buffer's own storage. It holds until the buffer is changed, reused
// or freed.
const uint16_t* ITextEncodeV(TArray<uint16_t>* buffer, unsigned id, const uint16_t* literal,
                             va_list args)
{
    ITextEncodeSegment(buffer, id, literal, args);
    ITextAssertValid(buffer);
    return buffer->Ptr();
}

// Builds with no parameters (an empty va_list is not portable, so the terminator is passed).
const uint16_t* ITextEncodeNoArgs(TArray<uint16_t>* buffer, unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    const uint16_t* words = ITextEncodeV(buffer, id, nullptr, args);
    va_end(args);
    return words;
}

// A caller's buffer emptied for a new coded string.
TArray<uint16_t>* IEmptied(TArray<uint16_t>* buffer)
{
    ASSERT_TEXT(buffer, "buffer");
    // With the count at zero ITextJoin finds no earlier segment, so the new string starts the
    // buffer.
    buffer->SetCount(0);
    return buffer;
}

// A caller's buffer checked before an encoding is appended to what it holds.
TArray<uint16_t>* IChecked(TArray<uint16_t>* buffer)
{
    ASSERT_TEXT(buffer, "buffer");
    // An empty buffer is allowed. Anything else must already be a complete coded string, because
    // ITextJoin replaces its terminator.
    if (buffer->Count())
        ITextAssertValid(buffer);
    return buffer;
}

} // namespace

// The result lies in a pooled buffer of the thread's context and must not be used after
// TextRecycleBuffers.
const uint16_t* TextEncodeString(unsigned id)
{
    return ITextEncodeNoArgs(ITextGetBuffer(), id, 0u);
}

// Null and empty texts count as plain, since no character is there to refuse.
bool TextIsPlainLiteral(const char16_t* text)
{
    for (; text && *text; ++text)
        if (*text < STRING_CHAR_FIRST)
            return false;
    return true;
}

// The arguments after id are type and value pairs and must end with 0u, which ITextEncodeSegment
// needs to stop.
const uint16_t* TextEncodeStringArgs(unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    const uint16_t* words = ITextEncodeV(ITextGetBuffer(), id, nullptr, args);
    va_end(args);
    return words;
}

const uint16_t* TextEncodeInto(TArray<uint16_t>* buffer, unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    const uint16_t* words = ITextEncodeV(IEmptied(buffer), id, nullptr, args);
    va_end(args);
    return words;
}

const uint16_t* TextEncodeIntoNoArgs(TArray<uint16_t>* buffer, unsigned id)
{
    return ITextEncodeNoArgs(IEmptied(buffer), id, 0u);
}

const uint16_t* TextAppendEncoded(TArray<uint16_t>* buffer, unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    const uint16_t* words = ITextEncodeV(IChecked(buffer), id, nullptr, args);
    va_end(args);
    return words;
}

const uint16_t* TextAppendEncodedNoArgs(TArray<uint16_t>* buffer, unsigned id)
{
    return ITextEncodeNoArgs(IChecked(buffer), id, 0u);
}

// The buffer must be empty or hold a finished string. ITextJoin asserts the terminator, and the
// whole result is validated afterwards.
const uint16_t* TextAppendCodedInto(TArray<uint16_t>* buffer, const uint16_t* codedString)
{
    ASSERT_TEXT(buffer, "buffer");
    ITextAppendCoded(buffer, codedString);
    ITextAssertValid(buffer);
    return buffer->Ptr();
}

// Both inputs are copied to a pooled buffer and neither is changed. With a null existing string
// the result is codedString alone.
const uint16_t* TextConcatCoded(const uint16_t* existing, const uint16_t* codedString)
{
    TArray<uint16_t>* buffer = ITextGetBuffer();
    ITextCopyExisting(buffer, existing);
    ITextAppendCoded(buffer, codedString);
    ITextAssertValid(buffer);
    return buffer->Ptr();
}

const uint16_t* TextConcatEncodedArgs(const uint16_t* existing, unsigned id, ...)
{
    TArray<uint16_t>* buffer = ITextGetBuffer();
    ITextCopyExisting(buffer, existing);
    va_list args;
    va_start(args, id);
    const uint16_t* words = ITextEncodeV(buffer, id, nullptr, args);
    va_end(args);
    return words;
}

const uint16_t* TextConcatEncoded(const uint16_t* existing, unsigned id)
{
    TArray<uint16_t>* buffer = ITextGetBuffer();
    ITextCopyExisting(buffer, existing);
    return ITextEncodeNoArgs(buffer, id, 0u);
}

// Keeps the id and key of the first segment of codedString and takes the parameters from the
// arguments. Its old parameters and later segments are not copied. The 0 passed as id is not used,
// because the literal is given.
const uint16_t* TextEncodeFromLiteral(const uint16_t* codedString, ...)
{
    ASSERT_TEXT(codedString, "codedString");
    const unsigned len = ITextCodedLen(codedString);
    ASSERT_TEXT(CParser::Validate(codedString, codedString + len, true) == codedString + len,
                "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");
    va_list args;
    va_start(args, codedString);
    const uint16_t* words = ITextEncodeV(ITextGetBuffer(), 0, codedString, args);
    va_end(args);
    return words;
}
