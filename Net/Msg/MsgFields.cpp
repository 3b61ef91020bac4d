/*
 * Works out how large a message can become once decoded, from the field words that describe it,
 * and asserts that the description is well formed. One pass adds up the space of each field, in
 * the layout the decoder writes rather than the wire's. An array count and its data are checked as
 * a pair, and a repeated group is multiplied out after the pass.
 */
#include "Base/Rtl/Err.h"
#include "Net/Msg/Msg.h"

unsigned MsgFieldsGetSize(const uint32_t* cmds, unsigned count, unsigned maxFieldBytes)
{
    ASSERT(cmds);
    ASSERT_TEXT(count, "msgs[i].count");
    unsigned bytes = 4; // the id
    unsigned lastFieldMaxVarBytes = 0;
    unsigned structCmdStartBytes = 0;
    unsigned structMaxCount = 0;
    // Word 0 is the id, already counted. An INT of 1 byte followed by a string of 20 characters
    // gives 4 + 4 + 40 = 48.
    for (unsigned i = 1; i < count; ++i)
    {
        const uint32_t cmd = cmds[i];
        const unsigned type = MSG_FIELD_TYPE_GET(cmd);
        const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmd);
        // Nonzero only between an array count and its data, so this catches a count followed by
        // something else.
        if (type != MSG_FIELD_VAR_DATA && type != MSG_FIELD_VAR_DATA_PRIVATE)
            ASSERT(!lastFieldMaxVarBytes);
        switch (type)
        {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_1:
            bytes += 4;
            break;
        case MSG_FIELD_DWORD_2:
            bytes += 8;
            break;
        case MSG_FIELD_DWORD_3:
            bytes += 12;
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_PRIVATE:
        {
            const unsigned cmdBytes = fieldCount;
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            ASSERT_TEXT(cmdBytes <= 4, "cmdBytes <= sizeof(dword)");
            // The width applies to the wire; the decoded value takes a whole word.
            bytes += 4;
            break;
        }
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_PRIVATE:
        {
            const unsigned cmdBytes = fieldCount;
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            bytes += cmdBytes;
            break;
        }
        case MSG_FIELD_WSTRING:
        {
            const unsigned strChars = fieldCount;
            ASSERT(strChars && (strChars <= maxFieldBytes / 2));
            // An even number of characters keeps the string a multiple of 4 bytes: 20 take 40,
            // while 21 would take 42.
            ASSERT_TEXT(!(strChars & (4 / 2 - 1)), "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))");
            ASSERT_TEXT(1u << MSG_FIELD_INDEX_GET(cmd) == 2,
                        "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)");
            bytes += strChars * 2;
            break;
        }
        case MSG_FIELD_VAR_COUNT:
        {
            // Shifted in 64 bits so that a large count cannot wrap and slip under the limit.
            const uint64_t currFieldMaxVarBytes = (uint64_t)fieldCount << MSG_FIELD_INDEX_GET(cmd);
            ASSERT(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes));
            bytes += 4;
            lastFieldMaxVarBytes = (unsigned)currFieldMaxVarBytes;
            // Skips the reset below the switch, which would lose the size the data field needs.
            continue; // the data field must follow
        }
        case MSG_FIELD_VAR_DATA:
        case MSG_FIELD_VAR_DATA_PRIVATE:
            ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
            bytes += lastFieldMaxVarBytes;
            break;
        case MSG_FIELD_STRUCT:
            // A group runs to the end of the message, so there can be only one and none inside it.
            ASSERT(!structCmdStartBytes);
            structMaxCount = fieldCount;
            ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
            bytes += 4;
            structCmdStartBytes = bytes;
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'cmds[i]'");
        }
        lastFieldMaxVarBytes = 0;
        // Keep every intermediate size small enough that the group arithmetic cannot wrap.
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }
    // Catches an array count as the last word, with no data after it.
    ASSERT(!lastFieldMaxVarBytes);
    if (structCmdStartBytes)
    {
        const unsigned structItemBytes = bytes - structCmdStartBytes;
        ASSERT(structItemBytes);
        // Reserves one item more than the maximum: a group starting at 12 with 8-byte items and a
        // maximum of 10 gives 12 + 8 + 80 = 100.
        const uint64_t total =
            (uint64_t)structCmdStartBytes + structItemBytes + (uint64_t)structItemBytes * structMaxCount;
        ASSERT_TEXT(total <= MSG_MAX_BUFFER_SIZE, "bytes <= MSG_MAX_BUFFER_SIZE");
        bytes = (unsigned)total;
    }
    return bytes;
}
