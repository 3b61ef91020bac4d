// Input methods driven by the scripted back end: composition, candidates with pages, reading
// strings and state events, through both the classic and the text-services paths. Payloads are
// read field by field and checked against their layouts.
#include "Tests/Base/Os/Ime/ImeTestFixture.h"

#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Index counts 32-bit words. The value is put together byte by byte, lowest first, so neither the
// alignment of the block nor the host's byte order matters. The top byte is widened before its
// shift, since a value of 0x80 or more would not fit a signed int.
uint32_t U32(const void* block, unsigned index)
{
    const uint8_t* p = (const uint8_t*)block + 4 * index;
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The offset is in bytes but the length in UTF-16 units, two bytes each.
std::u16string Utf16At(const void* block, size_t byteOffset, size_t units)
{
    const uint8_t* p = (const uint8_t*)block + byteOffset;
    std::u16string s;
    for (size_t i = 0; i < units; ++i)
        s.push_back((char16_t)(p[2 * i] | (p[2 * i + 1] << 8)));
    return s;
}

// The payload is eight 32-bit words, then the text, then three words per clause: start, end and
// attribute. Clause positions count from the start of the whole text, not of the composition.
struct Composition
{
    uint32_t selStart, selEnd, caret, composing, interim, clauseCount, textBytes, clauseBytes;
    std::u16string text; // with its terminator
    std::vector<std::vector<uint32_t>> clauses;
};

Composition ReadComposition(const void* block)
{
    Composition c;
    c.selStart = U32(block, 0);
    c.selEnd = U32(block, 1);
    c.caret = U32(block, 2);
    c.composing = U32(block, 3);
    c.interim = U32(block, 4);
    c.clauseCount = U32(block, 5);
    c.textBytes = U32(block, 6);
    c.clauseBytes = U32(block, 7);
    c.text = Utf16At(block, 32, c.textBytes / 2);
    // Turns the byte position behind the text into a word index: 12 bytes of text give (32 + 12) /
    // 4 = 11. This is exact only when the text, with its terminator, has an even number of units,
    // as the texts whose clauses are checked do.
    const size_t base = (32 + c.textBytes) / 4;
    for (uint32_t i = 0; i < c.clauseCount; ++i)
        c.clauses.push_back({U32(block, base + 3 * i), U32(block, base + 3 * i + 1), U32(block, base + 3 * i + 2)});
    return c;
}

// Eight header words followed by the strings of the current page only. Word 0 is 1 for a vertical
// list, word 1 the total count, word 3 the selection, word 4 the first index of the page, word 5
// the page size, word 6 the strings present and word 7 their size in bytes.
struct Candidates
{
    uint32_t header[8];
    std::vector<std::u16string> strings;
};

Candidates ReadCandidates(const void* block)
{
    Candidates c;
    for (unsigned i = 0; i < 8; ++i)
        c.header[i] = U32(block, i);
    size_t offset = 32;
    for (uint32_t i = 0; i < c.header[6]; ++i)
    {
        std::u16string s;
        // The strings lie back to back, each ended by a zero unit, so the next one is found only
        // by walking through this one.
        for (;; offset += 2)
        {
            const char16_t ch = Utf16At(block, offset, 1)[0];
            if (!ch)
                break;
            s.push_back(ch);
        }
        // Steps over the terminator, which word 7 counts as well.
        offset += 2;
        c.strings.push_back(s);
    }
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(offset - 32, c.header[7]);
    return c;
}

// Four header words, then one 32-bit slot per character with its upper half zero. Word 1 counts
// the characters and word 3 the bytes of the slots, so two characters give 8.
std::vector<uint32_t> ReadReading(const void* block, std::u16string* text)
{
    std::vector<uint32_t> header = {U32(block, 0), U32(block, 1), U32(block, 2), U32(block, 3)};
    text->clear();
    for (uint32_t i = 0; i < header[1]; ++i)
    {
        const uint32_t slot = U32(block, 4 + i);
        EXPECT_EQ(slot >> 16, 0u);
        text->push_back((char16_t)slot);
    }
    return header;
}

TEST_F(ImeTest, ClassicJapaneseCompositionEditsTheCopyWithClauses)
{
    ImeScripted ime(false);
    ime.layout = 0xE0010411;
    Start(&ime);
    // Sent before the text is set, so its state event is drained here and does not mix with the
    // composition events.
    ime.Send(IME_WM_IME_SETCONTEXT, 1, 0); // activation reports the state and sets the language
    ASSERT_EQ(Drain().size(), 1u);
    EXPECT_EQ(events[0].flags, (uint32_t)IME_LANG_JPN);
    OsImeSetText(u"ab", 2);
    // An empty selection between a and b, which is where the composition is inserted.
    OsImeSetSelection(1, 1, 1);

    // There is one attribute per character, and the bounds enclose the clauses: 0 to 2 and 2 to 3.
    // Moved by the insertion point 1 they become 1 to 3 and 3 to 4, with attributes 1 and 2 taken
    // from their characters.
    const uint8_t attributes[3] = {1, 1, 2};
    const uint32_t bounds[3] = {0, 2, 3};
    ime.SetComposition(u"かんじ", 2, attributes, bounds, 3);
    ime.Send(IME_WM_IME_STARTCOMPOSITION, 0, 0);
    ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_COMPSTR | IME_GCS_COMPATTR | IME_GCS_COMPCLAUSE | IME_GCS_CURSORPOS);
    // The start message posts nothing of its own; only the composition message does.
    ASSERT_EQ(Drain().size(), 1u);
    ASSERT_EQ(events[0].type, (uint32_t)OS_MSG_IME_COMPOSITION);
    Composition c = ReadComposition(events[0].data);
    // The selection covers the inserted text, from 1 to 1 + 3, and the caret is the cursor 2 moved
    // by 1.
    EXPECT_EQ(c.selStart, 1u);
    EXPECT_EQ(c.selEnd, 4u);
    EXPECT_EQ(c.caret, 3u);
    EXPECT_EQ(c.composing, 1u);
    EXPECT_EQ(c.interim, 0u);
    // Six units of two bytes: a, the three kana, b and the terminator.
    EXPECT_EQ(c.textBytes, 12u);
    EXPECT_EQ(c.text, std::u16string(u"aかんじb") + u'\0');
    EXPECT_EQ(c.clauseBytes, 24u);
    EXPECT_EQ(c.clauses, (std::vector<std::vector<uint32_t>>{{1, 3, 1}, {3, 4, 2}}));

    // The result takes the place of the composition, not of the original selection, so the kana
    // must be gone from the text. The selection collapses behind the two new characters, at 1 + 2
    // = 3.
    ime.SetResult(u"漢字");
    ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_RESULTSTR);
    ime.Send(IME_WM_IME_ENDCOMPOSITION, 0, 0);
    ASSERT_EQ(Drain().size(), 2u);
    c = ReadComposition(events[0].data);
    EXPECT_EQ(c.text, std::u16string(u"a漢字b") + u'\0');
    EXPECT_EQ(c.selStart, 3u);
    EXPECT_EQ(c.selEnd, 3u);
    EXPECT_EQ(c.composing, 0u);
    // The end message posts a second event with no clauses and the caret at 0, which tells the
    // receiver that the composition is over.
    c = ReadComposition(events[1].data);
    EXPECT_EQ(c.clauseCount, 0u);
    EXPECT_EQ(c.caret, 0u);
    EXPECT_EQ(c.clauseBytes, 0u);

    // A result longer than 255 characters is cut to 255.
    OsImeSetText(u"", 0);
    // Puts the insertion point at 0, so the end of the selection equals the length of the cut
    // result.
    OsImeSetSelection(0, 0, 0);
    const std::u16string longText(300, u'x');
    ime.SetResult(longText.c_str());
    ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_RESULTSTR);
    ASSERT_EQ(Drain().size(), 1u);
    c = ReadComposition(events[0].data);
    // 255 characters and the terminator, two bytes each.
    EXPECT_EQ(c.textBytes, 256u * 2);
    EXPECT_EQ(c.selEnd, 255u);
}

TEST_F(ImeTest, ClassicCandidatesArePagedAndTrimmed)
{
    ImeScripted ime(false);
    Start(&ime);
    ime.Send(IME_WM_INPUTLANGCHANGE, 0, 0xE0010411); // Japanese: vertical lists
    std::vector<std::u16string> owned;
    // The part from the space on is a note that must not reach the payload: "cK note" arrives as
    // "cK", three units with its terminator.
    for (int i = 0; i < 25; ++i)
        owned.push_back(u"c" + std::u16string(1, (char16_t)(u'A' + i)) + u" note");
    // Collected only once owned is complete: growing a vector moves its strings, and a short
    // string may keep its characters inside itself, so pointers taken earlier could dangle.
    std::vector<const char16_t*> strings;
    for (const auto& s : owned)
        strings.push_back(s.c_str());
    // Page size 12 is capped at 10; a selection outside the page moves the page to it.
    ime.SetCandidates(strings.data(), 25, 13, 0, 12);
    // The last argument is a set of bits, one per list, so 1 is the first list and 2, further
    // down, the second.
    ime.Send(IME_WM_IME_NOTIFY, IME_IMN_OPENCANDIDATE, 1);
    ime.SetCandidates(strings.data(), 25, 21, 20, 10);
    ime.Send(IME_WM_IME_NOTIFY, IME_IMN_CHANGECANDIDATE, 1);
    ime.Send(IME_WM_IME_NOTIFY, IME_IMN_CHANGECANDIDATE, 2); // another list: not ours
    ime.Send(IME_WM_IME_NOTIFY, IME_IMN_CLOSECANDIDATE, 1);
    // All four events are drained together although the list was replaced in between, so each
    // payload must hold the list as it was when its message was sent.
    Drain();
    ASSERT_EQ(events.size(), 4u); // the state event of the layout change first
    EXPECT_EQ(events[0].type, (uint32_t)OS_MSG_IME_STATE);
    EXPECT_EQ(events[0].flags, (uint32_t)IME_LANG_JPN);
    ASSERT_EQ(events[1].type, (uint32_t)OS_MSG_IME_CANDIDATES_OPENED);
    EXPECT_EQ(MemSize(events[1].data) >= OS_IME_CANDIDATE_PAYLOAD_BYTES, true);
    Candidates c = ReadCandidates(events[1].data);
    // The size 12 becomes 10, and selection 13 lies outside 0 to 9, so the page starts at 10. Ten
    // strings of three units take 60 bytes.
    EXPECT_EQ(std::vector<uint32_t>(c.header, c.header + 8),
              (std::vector<uint32_t>{1, 25, 1, 13, 10, 10, 10, 10 * 3 * 2}));
    EXPECT_EQ(c.strings.front(), u"cK");
    EXPECT_EQ(c.strings.back(), u"cT");
    // Past the strings the block is zero.
    EXPECT_EQ(U32(events[1].data, (32 + 60) / 4), 0u);
    EXPECT_EQ(U32(events[1].data, OS_IME_CANDIDATE_PAYLOAD_BYTES / 4 - 1), 0u);

    ASSERT_EQ(events[2].type, (uint32_t)OS_MSG_IME_CANDIDATES_CHANGED);
    c = ReadCandidates(events[2].data);
    // Page 20 of 25 strings holds only 5, so the string count drops to 5 while the page size stays
    // 10.
    EXPECT_EQ(std::vector<uint32_t>(c.header, c.header + 8),
              (std::vector<uint32_t>{1, 25, 1, 21, 20, 10, 5, 5 * 6}));
    EXPECT_EQ(events[3].type, (uint32_t)OS_MSG_IME_CANDIDATES_CLOSED);

    // A reading string is not shown while candidates are open; after closing it is.
    ime.SetReading(u"ㄅㄆ", 1, true);
    ime.Send(IME_WM_IME_NOTIFY, IME_IMN_PRIVATE, 0);
    ASSERT_EQ(Drain().size(), 1u);
    ASSERT_EQ(events[0].type, (uint32_t)OS_MSG_IME_READING);
    std::u16string reading;
    // The third word repeats the position 1 given to SetReading, and the first is 0 where that
    // call's last argument was true.
    EXPECT_EQ(ReadReading(events[0].data, &reading), (std::vector<uint32_t>{0, 2, 1, 8}));
    EXPECT_EQ(reading, u"ㄅㄆ");
}

TEST_F(ImeTest, KoreanAndChineseStatesAndSelections)
{
    ImeScripted ime(false);
    Start(&ime);
    // The low half of the layout is the language. For the two 0x0404 layouts the code carries a
    // number in its upper half beside the open bit: 3 for 0xE0030404 gives 1 + (3 << 16). The mode
    // closes Korean only; the last row is open with mode 0.
    struct Case
    {
        uint32_t layout;
        bool open;
        uint32_t mode;
        uint32_t code, language;
    };
    const Case cases[] = {
        {0xE0010412, true, IME_CMODE_NATIVE, 1, IME_LANG_KOR},
        {0xE0010412, true, 0, 0, IME_LANG_KOR},          // Korean in alphanumeric mode is off
        {0xE0030404, true, IME_CMODE_NATIVE, 1 | (3 << 16), IME_LANG_CHT},
        {0xE01F0404, true, IME_CMODE_NATIVE, 1 | (10 << 16), IME_LANG_CHT},
        {0xE0010804, true, IME_CMODE_NATIVE, 1, IME_LANG_CHS},
        {0xE0010411, false, IME_CMODE_NATIVE, 0, IME_LANG_JPN},
        {0x04090409, true, 0, 1, IME_LANG_NONE},
    };
    for (const Case& c : cases)
    {
        // Set before the message is sent, because handling it is what reads the open state and the
        // mode.
        ime.open = c.open;
        ime.conversionMode = c.mode;
        ime.Send(IME_WM_INPUTLANGCHANGE, 0, c.layout);
        ASSERT_EQ(Drain().size(), 1u);
        EXPECT_EQ(events[0].type, (uint32_t)OS_MSG_IME_STATE);
        // State events of the classic path carry 0 here, those of text services 1.
        EXPECT_EQ(events[0].x, 0);
        EXPECT_EQ(events[0].code, c.code) << std::hex << c.layout;
        EXPECT_EQ(events[0].flags, c.language) << std::hex << c.layout;
    }

    // Korean: the syllable in progress is interim, and lists show no selection.
    ime.open = true;
    ime.conversionMode = IME_CMODE_NATIVE;
    ime.Send(IME_WM_INPUTLANGCHANGE, 0, 0xE0010412);
    OsImeSetText(u"", 0);
    ime.SetComposition(u"한", 1);
    ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_COMPSTR);
    const char16_t* list[] = {u"韓", u"漢"};
    ime.SetCandidates(list, 2, 1, 0, 9);
    ime.Send(IME_WM_IME_NOTIFY, IME_IMN_OPENCANDIDATE, 1);
    // The state event of the layout change comes first, then the composition and the opened list.
    ASSERT_EQ(Drain().size(), 3u);
    EXPECT_EQ(ReadComposition(events[1].data).interim, 1u);
    const Candidates c = ReadCandidates(events[2].data);
    EXPECT_EQ(c.header[0], 0u); // Korean lists run across
    // The back end was given selection 1, but a Korean list reports -1, for none.
    EXPECT_EQ((int32_t)c.header[3], -1);

    // Traditional Chinese compositions become reading strings.
    ime.Send(IME_WM_INPUTLANGCHANGE, 0, 0xE0030404);
    ime.SetComposition(u"ㄓㄨ", 2);
    ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_COMPSTR);
    ASSERT_EQ(Drain().size(), 3u);
    ASSERT_EQ(events[1].type, (uint32_t)OS_MSG_IME_READING);
    std::u16string reading;
    // No position was given for this reading string, so the third word is -1.
    EXPECT_EQ(ReadReading(events[1].data, &reading), (std::vector<uint32_t>{1, 2, (uint32_t)-1, 8}));
    EXPECT_EQ(reading, u"ㄓㄨ");
    // The reading string does not replace the composition event, which still follows it.
    EXPECT_EQ(events[2].type, (uint32_t)OS_MSG_IME_COMPOSITION);
}

TEST_F(ImeTest, ClassicCommandsReachTheInputMethod)
{
    ImeScripted ime(false);
    Start(&ime);
    // Attaching a window does not enable the input method; OsImeEnable has to.
    EXPECT_FALSE(ime.enabled);
    OsImeEnable();
    EXPECT_TRUE(ime.enabled);
    OsImeSelectCandidate(0, 4);
    // Sends two commands, selecting string 10 and then making it the start of the page, so five
    // calls leave six commands below.
    OsImeSelectCandidatePage(0, 10);
    OsImeCloseCandidates(0);
    OsImeCancelComposition();
    OsImeCompleteComposition();
    OsImeDisable();
    EXPECT_FALSE(ime.enabled);
    std::vector<std::vector<uint32_t>> got;
    for (const ImeScripted::Command& c : ime.commands)
        got.push_back({c.action, c.index, c.value});
    EXPECT_EQ(got, (std::vector<std::vector<uint32_t>>{{IME_NI_SELECTCANDIDATESTR, 0, 4},
                                                       {IME_NI_SELECTCANDIDATESTR, 0, 10},
                                                       {IME_NI_SETCANDIDATE_PAGESTART, 0, 10},
                                                       {IME_NI_CLOSECANDIDATE, 0, 0},
                                                       {IME_NI_COMPOSITIONSTR, IME_CPS_CANCEL, 0},
                                                       {IME_NI_COMPOSITIONSTR, IME_CPS_COMPLETE, 0}}));
    // Keys the pump swallows while the input method processes keys.
    const struct
    {
        // The modifiers have to match as well as the key: 0x76 counts with either one but not
        // bare, 0x79 with both but not with shift alone, 0x08 with control, and 0x5D with neither.
        bool ctrl, shift;
        uint32_t key;
        bool hot;
    } keys[] = {{false, true, 0x76, true},  {true, false, 0x76, true},  {false, false, 0x76, false},
                {true, true, 0x79, true},   {false, true, 0x79, false}, {false, false, 0x5D, true},
                {true, false, 0x08, true},  {false, false, 0x08, false}, {true, true, 0x20, false}};
    for (const auto& k : keys)
        EXPECT_EQ(OsImeIsHotKey(k.ctrl, k.shift, k.key), k.hot) << std::hex << k.key;
}

TEST_F(ImeTest, TextStoreLockProtocol)
{
    ImeScripted ime(true);
    Start(&ime);
    ImeCtfSink* store = OsCtfGetSink();
    StoreSink sink, other;
    int32_t session = 0;
    EXPECT_EQ(store->RequestLock(IME_TS_LF_READ, &session), IME_E_UNEXPECTED); // no sink yet
    EXPECT_EQ(store->AdviseSink(&sink), IME_S_OK);
    // The store holds one sink at a time, and only that one can be removed, so the other sink is
    // refused both here and on the next line.
    EXPECT_EQ(store->AdviseSink(&other), IME_CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(store->UnadviseSink(&other), IME_CONNECT_E_NOCONNECTION);

    // Without a lock the text is out of reach.
    char16_t buffer[16];
    uint32_t copied = 0;
    int32_t next = 0;
    EXPECT_EQ(store->GetText(0, -1, buffer, 16, &copied, &next), IME_TS_E_NOLOCK);

    OsImeSetText(u"hello", 5);
    int32_t inner = 0;
    // Called twice: first for the read lock, then for the read-write request queued during it. The
    // flags tell the two grants apart.
    sink.onLock = [&](uint32_t flags) {
        if (flags == IME_TS_LF_READ)
        {
            int32_t hr = 0;
            // A synchronous request cannot wait for the lock already held, so it is refused at
            // once. The code is kept in inner because hr is used again for the queued request.
            store->RequestLock(IME_TS_LF_READWRITE | IME_TS_LF_SYNC, &hr);
            inner = hr;
            store->RequestLock(IME_TS_LF_READWRITE, &hr); // queued
            EXPECT_EQ(hr, IME_TS_S_ASYNC);
            // The read lock still holds after the two nested requests.
            EXPECT_EQ(store->GetText(1, 3, buffer, 16, &copied, &next), IME_S_OK);
            EXPECT_EQ(std::u16string(buffer, copied), u"el");
            EXPECT_EQ(next, 3);
            // Position 9 lies past the five characters of "hello".
            EXPECT_EQ(store->GetText(9, -1, buffer, 16, &copied, &next), IME_TS_E_INVALIDPOS);
        }
        else
        {
            ImeTextChange change;
            int32_t start, end;
            // No selection was set, so the text goes in at 0. The change has to survive the lock,
            // as the check for "XYhello" below shows.
            EXPECT_EQ(store->InsertTextAtSelection(0, u"XY", 2, &start, &end, &change), IME_S_OK);
            EXPECT_EQ(change.start, 0);
        }
        return 0;
    };
    // Drops reports counted before this request, so the 1 expected below belongs to it alone.
    sink.layoutChanges = 0;
    // Returns only after the queued read-write lock has run as well, so the checks below see both
    // grants.
    EXPECT_EQ(store->RequestLock(IME_TS_LF_READ, &session), IME_S_OK);
    EXPECT_EQ(inner, IME_TS_E_SYNCHRONOUS);
    // The read-write request ran right after the read lock ended, then the layout was reported.
    EXPECT_EQ(sink.grants, (std::vector<uint32_t>{IME_TS_LF_READ, IME_TS_LF_READWRITE}));
    EXPECT_EQ(sink.layoutChanges, 1);

    sink.onLock = [&](uint32_t) {
        OsImeSetText(u"ignored", 7); // the game's copy does not change under a lock
        store->GetText(0, -1, buffer, 16, &copied, &next);
        return 0;
    };
    store->RequestLock(IME_TS_LF_READ, &session);
    // Also shows that the copy set before under no lock was edited in place by the insertion.
    EXPECT_EQ(std::u16string(buffer, copied), u"XYhello");
    EXPECT_EQ(store->UnadviseSink(&sink), IME_S_OK);
}

TEST_F(ImeTest, TextServicesCompositionCandidatesAndReading)
{
    ImeScripted ime(true);
    ime.langId = 0x0804; // simplified Chinese
    Start(&ime);
    OsImeEnable();
    ASSERT_EQ(Drain().size(), 1u);
    EXPECT_EQ(events[0].type, (uint32_t)OS_MSG_IME_STATE);
    EXPECT_EQ(events[0].x, 1);
    EXPECT_EQ(events[0].code, 1u);
    EXPECT_EQ(events[0].flags, (uint32_t)IME_LANG_CHS);
    EXPECT_TRUE(ime.gameDocument);

    // A composition typed into the store.
    ImeCtfSink* store = OsCtfGetSink();
    StoreSink sink;
    store->AdviseSink(&sink);
    OsImeSetText(u"ab", 2);
    OsImeSetSelection(1, 1, 1);
    // Clears the queue, so the single event expected below comes from the locked edit.
    Drain();
    // The calls follow the framework's order: the composition starts, text is inserted, its range
    // is updated and the edit ends. The event is built from the state these leave behind.
    sink.onLock = [&](uint32_t) {
        store->OnStartComposition();
        ImeTextChange change;
        int32_t s, e;
        store->InsertTextAtSelection(0, u"nihao", 5, &s, &e, &change);
        store->OnUpdateComposition(1, 1, 1, 6);
        // Each entry is start, end and attribute. The five inserted letters run from 1 to 6, so
        // the third range, 6 to 7, lies behind the composition and yields no clause.
        const ImeAttributeRange ranges[] = {{1, 3, 1}, {3, 6, 0}, {6, 7, 9}};
        store->OnEndEdit(ranges, 3);
        return 0;
    };
    int32_t session;
    store->RequestLock(IME_TS_LF_READWRITE, &session);
    // One event for the whole edit, not one per call made under the lock.
    ASSERT_EQ(Drain().size(), 1u);
    Composition c = ReadComposition(events[0].data);
    EXPECT_EQ(c.text, std::u16string(u"anihaob") + u'\0');
    EXPECT_EQ(c.selStart, 1u);
    EXPECT_EQ(c.selEnd, 6u);
    EXPECT_EQ(c.composing, 1u);
    EXPECT_EQ(c.clauses, (std::vector<std::vector<uint32_t>>{{1, 3, 1}, {3, 6, 0}}));

    // Candidates: pages of 5 become pages of 9.
    std::vector<std::u16string> owned;
    for (int i = 0; i < 23; ++i)
        owned.push_back(u"w" + std::u16string(1, (char16_t)(u'a' + i)));
    std::vector<const char16_t*> strings;
    for (const auto& s : owned)
        strings.push_back(s.c_str());
    ime.SetCandidates(strings.data(), 23, 11, 0, 0);
    // The first index of each page for 23 strings; the last argument of SetPages names the current
    // page.
    const uint32_t fives[] = {0, 5, 10, 15, 20};
    ime.SetPages(fives, 5, 1);
    ime.stringsChanged = true;
    bool show = true;
    // Clearing show tells the framework that the game draws the list itself.
    store->BeginUIElement(1, IME_ELEMENT_CANDIDATES, &show);
    EXPECT_FALSE(show);
    store->UpdateUIElement(1);
    uint32_t pageCount = 0;
    const uint32_t* pages = ime.pageIndex(&pageCount);
    // The new page starts are handed back to the back end, so both sides agree on the pages: 23
    // strings in pages of 9 start at 0, 9 and 18.
    EXPECT_EQ(std::vector<uint32_t>(pages, pages + pageCount), (std::vector<uint32_t>{0, 9, 18}));
    // The second update keeps the strings, and is reported as a change rather than as another
    // opening.
    ime.stringsChanged = false;
    store->UpdateUIElement(1);
    Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, (uint32_t)OS_MSG_IME_CANDIDATES_OPENED);
    EXPECT_EQ(events[1].type, (uint32_t)OS_MSG_IME_CANDIDATES_CHANGED);
    Candidates list = ReadCandidates(events[0].data);
    // Page 1 starts at 9 and contains selection 11. Its nine strings of three units take 54 bytes.
    EXPECT_EQ(std::vector<uint32_t>(list.header, list.header + 8),
              (std::vector<uint32_t>{1, 23, 1, 11, 9, 9, 9, 9 * 3 * 2}));
    EXPECT_EQ(list.strings.front(), u"wj");

    // A page of 12 makes pages of 10; the last page is short, its size field stays 9.
    const uint32_t twelve[] = {0, 12};
    ime.SetPages(twelve, 2, 2);
    ime.stringsChanged = true;
    store->UpdateUIElement(1);
    pages = ime.pageIndex(&pageCount);
    EXPECT_EQ(std::vector<uint32_t>(pages, pages + pageCount), (std::vector<uint32_t>{0, 10, 20}));
    ASSERT_EQ(Drain().size(), 1u);
    list = ReadCandidates(events[0].data);
    // The current page is 2, so the list starts at 20 although the selection was last set to 11,
    // and 23 - 20 = 3 strings remain.
    EXPECT_EQ(list.header[4], 20u);
    EXPECT_EQ(list.header[5], 9u);
    EXPECT_EQ(list.header[6], 3u);

    OsImeSelectCandidate(0, 7);
    // The index is passed on as given, without adding the page start 20.
    EXPECT_EQ(ime.selectedByGame, 7);

    // Reading element.
    ime.SetReading(u"ni", -1, false);
    // Element 1 is still open, so on this path a reading string is reported while candidates are
    // showing.
    store->BeginUIElement(2, IME_ELEMENT_READING, &show);
    store->UpdateUIElement(2);
    store->EndUIElement(2);
    store->EndUIElement(1);
    Drain();
    ASSERT_EQ(events.size(), 3u);
    // The update gives the reading event and each end a closing one, in the order the elements
    // were ended; beginning an element posts nothing.
    ASSERT_EQ(events[0].type, (uint32_t)OS_MSG_IME_READING);
    std::u16string reading;
    EXPECT_EQ(ReadReading(events[0].data, &reading), (std::vector<uint32_t>{1, 2, (uint32_t)-1, 8}));
    EXPECT_EQ(events[1].type, (uint32_t)OS_MSG_IME_READING_CLOSED);
    EXPECT_EQ(events[2].type, (uint32_t)OS_MSG_IME_CANDIDATES_CLOSED);

    // Once shutting down, nothing more is posted.
    store->BeginUIElement(1, IME_ELEMENT_CANDIDATES, &show);
    // The sink is a local of this test, so the store has to let go of it before the test returns.
    store->UnadviseSink(&sink);
    OsImeDetachWindow(0x42);
    store->EndUIElement(1);
    EXPECT_TRUE(Drain().empty());
}

} // namespace
