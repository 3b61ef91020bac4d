// The text store's formatted text, attribute requests and extents, and the open state kept in
// compartments, driven through the scripted framework.
#include "Tests/Base/Os/Ime/ImeTestFixture.h"

#include "Base/Os/OsX11.h"
#include "Tests/Support/Xvfb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The request the data object serves in full. Later rows change its format, aspect or medium one
// at a time to reach each error code.
constexpr ImeFormatEtc kText = {IME_CF_UNICODETEXT, nullptr, IME_DVASPECT_CONTENT, -1,
                                IME_TYMED_HGLOBAL};

// Runs `body` under a read lock of the store.
void WithReadLock(StoreSink* sink, const std::function<void()>& body)
{
    // Captures body by reference, so this function object must not outlive the call.
    sink->onLock = [&](uint32_t)
    {
        body();
        return 0;
    };
    int32_t session = 0;
    // With no other lock held the store grants the lock inside this call, so body has finished
    // when it returns.
    ASSERT_EQ(OsCtfGetSink()->RequestLock(IME_TS_LF_READ, &session), IME_S_OK);
    // Drops the lambda before its reference to body dangles; a later grant then finds an empty
    // function and returns 0.
    sink->onLock = nullptr;
}

// The block counts bytes, two per UTF-16 unit. The length is passed on explicitly, so the
// terminator stays in the string and the expected texts must include it.
std::u16string MediumText(const ImeMedium& medium)
{
    return std::u16string((const char16_t*)medium.block, medium.bytes / 2);
}

TEST(ImeIds, MatchTheirWrittenForms)
{
    const struct
    {
        const Guid* id;
        const char16_t* text;
    } ids[] = {
        {&IME_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, u"58273AAD-01BB-4164-95C6-755BA0B5162D"},
        {&IME_GUID_COMPARTMENT_KOREAN_OPEN, u"91656349-4BA9-4143-A1AE-7FBC20B631BC"},
        {&IME_GUID_PROP_MODEBIAS, u"372E0716-974F-40AC-A088-08CDC92EBFBC"},
        {&IME_TSATTRID_TEXT_ORIENTATION, u"6BAB707F-8785-4C39-8B52-96F878303FFB"},
        {&IME_TSATTRID_TEXT_VERTICALWRITING, u"6BBA8195-046F-4EA9-B311-97FD66C4274B"},
    };
    for (const auto& row : ids)
    {
        Guid parsed;
        ASSERT_TRUE(GuidFromString(&parsed, row.text));
        // A written id has 32 digits and 4 hyphens, 36 characters, all ASCII, so copying each unit
        // to a char loses nothing in the message.
        EXPECT_TRUE(ImeGuidEqual(parsed, *row.id)) << std::string(row.text, row.text + 36);
    }
}

TEST_F(ImeTest, FormattedTextIsACopyInADataObject)
{
    ImeScripted ime(true);
    Start(&ime);
    ImeCtfSink* store = OsCtfGetSink();
    StoreSink sink;
    store->AdviseSink(&sink);
    OsImeSetText(u"hello", 5);

    ImeDataObject* data = reinterpret_cast<ImeDataObject*>(uintptr_t{8}); // cleared on failure
    // No lock is held yet, and the text can be read only under one.
    EXPECT_EQ(store->GetFormattedText(0, -1, &data), IME_TS_E_NOLOCK);
    EXPECT_EQ(data, nullptr);

    // Ranges: the start must lie in the text, the end is cut to it.
    const struct
    {
        // The end is exclusive, and -1 stands for the end of the text. In "hello", 1 to 4 gives
        // "ell" and 99 is cut to 5. A start of 5 is still valid and gives an empty text, as does
        // an end before the start; a start of 6 is refused.
        int32_t start, end;
        int32_t result;
        const char16_t* text;
    } ranges[] = {
        {1, 4, IME_S_OK, u"ell"},
        {2, -1, IME_S_OK, u"llo"},
        {0, 99, IME_S_OK, u"hello"},
        {5, -1, IME_S_OK, u""},
        {3, 1, IME_S_OK, u""},
        {6, -1, IME_TS_E_INVALIDPOS, nullptr},
        {-1, 2, IME_TS_E_INVALIDPOS, nullptr},
    };
    for (const auto& r : ranges)
        WithReadLock(&sink,
                     [&]
                     {
                         ImeDataObject* got = nullptr;
                         ASSERT_EQ(store->GetFormattedText(r.start, r.end, &got), r.result)
                             << r.start << " " << r.end;
                         // A refused range yields no object, so there is nothing to read or
                         // release.
                         if (!r.text)
                             return;
                         ImeMedium medium = {};
                         ASSERT_EQ(got->GetData(&kText, &medium), IME_S_OK);
                         EXPECT_EQ(medium.tymed, IME_TYMED_HGLOBAL);
                         // The terminator is part of the block even for an empty range, which then
                         // holds one unit.
                         EXPECT_EQ(MediumText(medium), std::u16string(r.text) + u'\0')
                             << r.start << " " << r.end;
                         // The medium and the object are released separately: GetData hands the
                         // caller a block of its own.
                         ImeMediumRelease(&medium);
                         got->Release();
                     });

    // The object is obtained under the lock but used below without one; the range 1 to 3 holds
    // "el".
    WithReadLock(&sink, [&] { ASSERT_EQ(store->GetFormattedText(1, 3, &data), IME_S_OK); });
    OsImeSetText(u"other", 5); // the object keeps its own copy

    // Reading into the caller's block: it must hold the text and its terminator.
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    // "el" with its terminator needs 3 units, or 6 bytes. The 4 bytes offered here would hold the
    // letters alone, and that is refused.
    ImeMedium mine = {IME_TYMED_HGLOBAL, buffer, 4};
    EXPECT_EQ(data->GetDataHere(&kText, &mine), IME_STG_E_MEDIUMFULL);
    mine.bytes = 6;
    EXPECT_EQ(data->GetDataHere(&kText, &mine), IME_S_OK);
    // The fourth unit is still x, so exactly 6 bytes were written. The explicit length keeps the
    // comparison from stopping at the terminator.
    EXPECT_EQ(std::u16string(buffer, 4), std::u16string(u"el\0x", 4));

    // Requests it cannot serve fail with their own codes and leave the medium empty.
    const struct
    {
        // The medium field is a set of bits: a request that includes the memory block among others
        // is served, one without it is not. The last row shows the two calls differing: GetData
        // accepts an aspect that QueryGetData refuses.
        uint16_t format;
        uint32_t aspect, tymed;
        int32_t get, query;
    } formats[] = {
        {IME_CF_UNICODETEXT, IME_DVASPECT_CONTENT, IME_TYMED_HGLOBAL | 4, IME_S_OK, IME_S_OK},
        {1, IME_DVASPECT_CONTENT, IME_TYMED_HGLOBAL, IME_DV_E_FORMATETC, IME_DV_E_FORMATETC},
        {IME_CF_UNICODETEXT, IME_DVASPECT_CONTENT, 4, IME_DV_E_TYMED, IME_DV_E_TYMED},
        {IME_CF_UNICODETEXT, 4, IME_TYMED_HGLOBAL, IME_S_OK, IME_DV_E_DVASPECT},
    };
    for (const auto& f : formats)
    {
        const ImeFormatEtc format = {f.format, nullptr, f.aspect, -1, f.tymed};
        ImeMedium medium = {};
        EXPECT_EQ(data->GetData(&format, &medium), f.get)
            << f.format << " " << f.aspect << " " << f.tymed;
        EXPECT_EQ(medium.block != nullptr, f.get == IME_S_OK);
        if (medium.block)
        {
            EXPECT_EQ(MediumText(medium), std::u16string(u"el\0", 3));
        }
        // Also runs after a failed request, so releasing an empty medium must do no harm.
        ImeMediumRelease(&medium);
        EXPECT_EQ(data->QueryGetData(&format), f.query)
            << f.format << " " << f.aspect << " " << f.tymed;
    }

    ImeFormatEtc canonical = kText;
    // Starts as a non-null pointer, so that the null found afterwards must have been written by
    // the call.
    canonical.targetDevice = &canonical;
    EXPECT_EQ(data->GetCanonicalFormatEtc(&kText, &canonical), IME_DATA_S_SAMEFORMATETC);
    EXPECT_EQ(canonical.targetDevice, nullptr);
    EXPECT_EQ(data->SetData(&kText, &mine, false), IME_E_NOTIMPL);
    data->Release();
    store->UnadviseSink(&sink);
}

TEST_F(ImeTest, AttributeRequestsAnswerTheSupportedAttributes)
{
    ImeScripted ime(true);
    const Guid other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    ime.RegisterGuid(other); // the null id's atom is then not the first
    // The other id was registered first, which leaves atom 2 for the null id. The expected mode
    // bias value below is this atom, so it cannot pass by being a constant 1.
    const uint32_t nullAtom = ime.RegisterGuid(IME_GUID_NULL);
    ASSERT_EQ(nullAtom, 2u);
    Start(&ime);
    ImeCtfSink* store = OsCtfGetSink();
    OsImeSetText(u"abc", 3);

    // The values the store is expected to report: the null id's atom for the mode bias, 0 for the
    // orientation and false for vertical writing.
    const ImeAttrVal modeBias = {IME_GUID_PROP_MODEBIAS, 0, {IME_VT_I4, (int32_t)nullAtom}};
    const ImeAttrVal orientation = {IME_TSATTRID_TEXT_ORIENTATION, 0, {IME_VT_I4, 0}};
    const ImeAttrVal vertical = {IME_TSATTRID_TEXT_VERTICALWRITING, 0, {IME_VT_BOOL, 0}};
    // One request followed by several fetches. Each entry of calls is what one fetch must return,
    // and an empty last entry shows that a value handed out is not handed out again.
    struct Case
    {
        int32_t position; // -1: all supported attributes, else at that position
        std::vector<Guid> ids;
        uint32_t flags;
        int32_t result;
        uint32_t room; // values fetched per call
        std::vector<std::vector<ImeAttrVal>> calls;
    };
    const Case cases[] = {
        // Unknown ids are skipped; answers come in the store's order.
        {-1,
         {IME_TSATTRID_TEXT_ORIENTATION, other, IME_GUID_PROP_MODEBIAS},
         0,
         IME_S_OK,
         8,
         {{modeBias, orientation}, {}}},
        {-1,
         {IME_TSATTRID_TEXT_VERTICALWRITING},
         IME_TS_ATTR_FIND_WANT_VALUE,
         IME_S_OK,
         8,
         {{vertical}, {}}},
        // Too little room: the rest stay marked for the next call.
        {3,
         {IME_TSATTRID_TEXT_VERTICALWRITING, IME_TSATTRID_TEXT_ORIENTATION, IME_GUID_PROP_MODEBIAS},
         0,
         IME_S_OK,
         2,
         {{modeBias, orientation}, {vertical}, {}}},
        {-1, {other}, IME_TS_ATTR_FIND_WANT_VALUE, IME_S_OK, 8, {{}}},
        {4, {IME_GUID_PROP_MODEBIAS}, 0, IME_TS_E_INVALIDPOS, 8, {{}}},
    };
    for (const Case& c : cases)
    {
        // The two requests take their flags at opposite ends of the argument list. Position 3, the
        // end of "abc", is accepted, while 4 lies past the text and is refused.
        const int32_t hr =
            c.position < 0
                ? store->RequestSupportedAttrs(c.flags, (uint32_t)c.ids.size(), c.ids.data())
                : store->RequestAttrsAtPosition(c.position, (uint32_t)c.ids.size(), c.ids.data(),
                                                c.flags);
        ASSERT_EQ(hr, c.result) << c.position;
        for (const std::vector<ImeAttrVal>& expected : c.calls)
        {
            ImeAttrVal got[8] = {};
            // Starts at a value no fetch can return, so a call that leaves it unwritten is
            // noticed.
            uint32_t fetched = 99;
            // Succeeds even when no marks are left or the request before it was refused; the count
            // alone tells that nothing came.
            ASSERT_EQ(store->RetrieveRequestedAttrs(c.room, got, &fetched), IME_S_OK);
            // Must stop the test on a mismatch, because the loop below indexes expected by this
            // count.
            ASSERT_EQ(fetched, expected.size());
            for (uint32_t i = 0; i < fetched; ++i)
            {
                EXPECT_TRUE(ImeGuidEqual(got[i].id, expected[i].id)) << i;
                EXPECT_EQ(got[i].overlapId, 0u);
                EXPECT_EQ(got[i].value.type, expected[i].value.type) << i;
                EXPECT_EQ(got[i].value.value, expected[i].value.value) << i;
            }
        }
    }

    // A new request replaces the marks of the one before.
    store->RequestSupportedAttrs(0, 1, &IME_GUID_PROP_MODEBIAS);
    store->RequestSupportedAttrs(0, 1, &IME_TSATTRID_TEXT_ORIENTATION);
    ImeAttrVal got[3];
    uint32_t fetched = 0;
    store->RetrieveRequestedAttrs(3, got, &fetched);
    // There was room for three values, so a count of 1 shows that the mode bias mark of the first
    // request is gone.
    ASSERT_EQ(fetched, 1u);
    EXPECT_TRUE(ImeGuidEqual(got[0].id, IME_TSATTRID_TEXT_ORIENTATION));

    int32_t next;
    bool found;
    int32_t offset;
    // The output variables are left unset, since only the result code is looked at.
    EXPECT_EQ(store->RequestAttrsTransitionedAtPosition(0, 1, &IME_GUID_PROP_MODEBIAS, 0),
              IME_E_NOTIMPL);
    EXPECT_EQ(
        store->FindNextAttrTransition(0, 3, 1, &IME_GUID_PROP_MODEBIAS, 0, &next, &found, &offset),
        IME_E_NOTIMPL);
}

TEST_F(ImeTest, ExtentsWithoutAWindowHaveNoLayout)
{
    ImeScripted ime(true);
    // Window 0 leaves the store attached but with nothing to measure.
    Start(&ime, 0);
    ImeCtfSink* store = OsCtfGetSink();
    ImeRect rect;
    bool clipped;
    // The store has a single view, numbered 0, and the view number is checked before the window.
    EXPECT_EQ(store->GetTextExt(1, 0, 0, &rect, &clipped), IME_E_INVALIDARG);
    // No lock is held here, yet the answer is the missing layout: the window is checked before the
    // lock. The next test has a window and gets the lock error for the same call.
    EXPECT_EQ(store->GetTextExt(0, 0, 0, &rect, &clipped), IME_TS_E_NOLAYOUT);
    EXPECT_EQ(store->GetScreenExt(0, &rect), IME_TS_E_NOLAYOUT);
    EXPECT_EQ(store->GetScreenExt(1, &rect), IME_E_INVALIDARG);
    // Starts non-zero, so that the 0 read back shows the call wrote it; the flags and the view
    // below start at 9 for the same reason.
    uintptr_t window = 7;
    EXPECT_EQ(store->GetWnd(0, &window), IME_S_OK);
    EXPECT_EQ(window, 0u);

    uint32_t dynamicFlags = 9, staticFlags = 0, view = 9;
    EXPECT_EQ(store->GetStatus(&dynamicFlags, &staticFlags), IME_S_OK);
    EXPECT_EQ(dynamicFlags, 0u);
    EXPECT_EQ(staticFlags, IME_TS_SS_REGIONS);
    EXPECT_EQ(store->GetActiveView(&view), IME_S_OK);
    EXPECT_EQ(view, 0u);
}

TEST_F(ImeTest, ExtentsMapTheFieldToTheScreen)
{
    VY_REQUIRE_XVFB();
    OsX11CloseDisplay(); // a connection tried before the server ran is not kept
    Display* display = OsX11GetDisplay();
    ASSERT_NE(display, nullptr);
    // A borderless child of the root window at 30, 40, sized 200 by 100, so its screen rectangle
    // ends at 30 + 200 = 230 and 40 + 100 = 140.
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 30, 40, 200, 100, 0, 0, 0);
    ImeScripted ime(true);
    Start(&ime, window);
    ImeCtfSink* store = OsCtfGetSink();
    StoreSink sink;
    store->AdviseSink(&sink);

    ImeRect rect = {};
    bool clipped = false;
    // Text extents need a lock, while the screen extent on the next line is answered without one.
    EXPECT_EQ(store->GetTextExt(0, 0, 0, &rect, &clipped), IME_TS_E_NOLOCK);
    ASSERT_EQ(store->GetScreenExt(0, &rect), IME_S_OK);
    EXPECT_EQ(std::vector<int32_t>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<int32_t>({30, 40, 230, 140}));

    // The screen rectangle is the field moved by the window's origin: 10, 20 becomes 40, 60. A
    // field reaching outside the window is flagged as clipped but not cut, so a right edge of 250
    // is reported as 280 although the window ends at 230. A field that exactly fills the window is
    // not clipped.
    const struct
    {
        ImeRect field;
        ImeRect screen;
        bool clipped;
    } fields[] = {
        {{10, 20, 60, 35}, {40, 60, 90, 75}, false},
        {{0, 0, 200, 100}, {30, 40, 230, 140}, false},
        {{150, 90, 250, 110}, {180, 130, 280, 150}, true},
        {{-5, 10, 20, 30}, {25, 50, 50, 70}, true},
    };
    for (const auto& f : fields)
    {
        OsImeSetRect(f.field.left, f.field.top, f.field.right, f.field.bottom);
        WithReadLock(&sink,
                     [&] { ASSERT_EQ(store->GetTextExt(0, 0, 1, &rect, &clipped), IME_S_OK); });
        EXPECT_EQ(
            std::vector<int32_t>({rect.left, rect.top, rect.right, rect.bottom}),
            std::vector<int32_t>({f.screen.left, f.screen.top, f.screen.right, f.screen.bottom}));
        EXPECT_EQ(clipped, f.clipped) << f.field.left << " " << f.field.top;
    }

    // A window that went away has no layout.
    XDestroyWindow(display, window);
    // The store still holds the destroyed window's id, so the failure shows only when it asks for
    // the geometry.
    EXPECT_EQ(store->GetScreenExt(0, &rect), IME_TS_E_NOLAYOUT);
    WithReadLock(&sink, [&]
                 { EXPECT_EQ(store->GetTextExt(0, 0, 1, &rect, &clipped), IME_TS_E_NOLAYOUT); });
    store->UnadviseSink(&sink);
}

TEST_F(ImeTest, CompartmentChangesReportTheOpenState)
{
    ImeScripted ime(true);
    Start(&ime);
    OsImeEnable();
    ASSERT_EQ(Drain().size(), 1u); // open: the keyboard compartment starts at 1

    const Guid& keyboard = IME_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE;
    const Guid& korean = IME_GUID_COMPARTMENT_KOREAN_OPEN;
    // The rows run in order on the same compartments. In the 0x0804 row only the Korean one
    // changes, and the state reported agrees with the 1 that the row before left in the keyboard
    // compartment. Outside Korean any non-zero integer reads as open, such as 5; Korean accepts 1
    // alone, so 9 reads as closed.
    const struct
    {
        uint16_t langId;
        const Guid* changed;
        ImeVariant value;
        int code; // -1: no event
        uint32_t language;
    } cases[] = {
        {0x0411, &keyboard, {IME_VT_I4, 0}, 0, IME_LANG_JPN},
        {0x0411, &keyboard, {IME_VT_I4, 1}, 1, IME_LANG_JPN},
        {0x0804,
         &korean,
         {IME_VT_I4, 1},
         1,
         IME_LANG_CHS}, // any change makes the others read theirs
        {0x0412, &keyboard, {IME_VT_I4, 0}, -1, IME_LANG_KOR}, // Korean hears only its own
        {0x0412, &korean, {IME_VT_I4, 1}, 1, IME_LANG_KOR},
        {0x0412, &korean, {IME_VT_I4, 0}, 0, IME_LANG_KOR},
        {0x0412, &korean, {IME_VT_I4, 9}, 0, IME_LANG_KOR}, // open only at 1
        {0x0409, &keyboard, {IME_VT_I4, 5}, 1, IME_LANG_NONE},
        // A value that is not a 32-bit integer reads as closed.
        {0x0409, &keyboard, {IME_VT_BOOL, -1}, 0, IME_LANG_NONE},
        {0x0409, &keyboard, {IME_VT_EMPTY, 0}, 0, IME_LANG_NONE},
    };
    for (const auto& c : cases)
    {
        // Set before the compartment changes, because the language in force decides which
        // compartment counts.
        ime.langId = c.langId;
        ime.SetCompartment(*c.changed, c.value);
        // Also frees and drops the events of the row before, so the checks see this row's alone.
        Drain();
        if (c.code < 0)
        {
            EXPECT_TRUE(events.empty()) << std::hex << c.langId;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << std::hex << c.langId;
        EXPECT_EQ(events[0].type, (uint32_t)OS_MSG_IME_STATE);
        // State events from text services carry 1 here; those from the classic path carry 0.
        EXPECT_EQ(events[0].x, 1);
        EXPECT_EQ(events[0].code, (uint32_t)c.code) << std::hex << c.langId << " " << c.value.value;
        EXPECT_EQ(events[0].flags, c.language);
    }

    // Disabled: nothing is told.
    OsImeDisable();
    // The last row left a non-Korean language, and the 0x0804 row showed such a language reacting
    // to this compartment, so the silence comes from being disabled.
    ime.SetCompartment(korean, {IME_VT_I4, 1});
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ImeTest, CompartmentsAreAdvisedOnceAndTakenAgainOnActivation)
{
    ImeScripted ime(true);
    Start(&ime);
    OsImeEnable();
    const Guid& keyboard = IME_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE;
    const Guid& korean = IME_GUID_COMPARTMENT_KOREAN_OPEN;
    EXPECT_EQ(ime.CompartmentSinks(keyboard), 1u);
    EXPECT_EQ(ime.CompartmentSinks(korean), 1u);
    EXPECT_EQ(ime.CompartmentSinks(keyboard, true), 0u); // thread compartments, not global ones

    ImeCtfSink* store = OsCtfGetSink();
    store->OnActivated(0x0411, true, false);
    EXPECT_EQ(ime.CompartmentSinks(keyboard), 1u); // unadvised before advised again
    EXPECT_EQ(ime.CompartmentSinks(korean), 1u);
    // Discards whatever the activation itself posted, so the next count covers the compartment
    // change alone.
    Drain();
    ime.SetCompartment(keyboard, {IME_VT_I4, 0});
    // A sink left behind by the second advise would show up here as a second event.
    EXPECT_EQ(Drain().size(), 1u);

    // New compartment objects are heard of only once an input processor is activated; a
    // keyboard layout does not take them again.
    ime.RenewCompartments();
    store->OnActivated(0x0409, false, false);
    Drain();
    ime.SetCompartment(keyboard, {IME_VT_I4, 1});
    EXPECT_TRUE(Drain().empty());
    // The second argument tells an input processor, true, from a keyboard layout, false; only the
    // former makes the store take the compartments afresh.
    store->OnActivated(0x0411, true, false);
    Drain();
    ime.SetCompartment(keyboard, {IME_VT_I4, 1});
    ASSERT_EQ(Drain().size(), 1u);
    EXPECT_EQ(events[0].code, 1u);

    // 0x42 is the window Start attaches by default. Detaching it must remove both sinks, or the
    // back end would keep calling a store that is shut down.
    OsImeDetachWindow(0x42);
    EXPECT_EQ(ime.CompartmentSinks(keyboard), 0u);
    EXPECT_EQ(ime.CompartmentSinks(korean), 0u);
}

TEST_F(ImeTest, WithoutCompartmentsNoStateIsReported)
{
    ImeScripted ime(true);
    // Set before Start, so the back end refuses compartments from the first request on.
    ime.failCompartments = true;
    Start(&ime);
    OsImeEnable();
    // With compartments, enabling alone posts one state event. Without them nothing is posted, not
    // even a closed state.
    EXPECT_TRUE(Drain().empty());
}

} // namespace
