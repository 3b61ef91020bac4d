// The rename dialog: Rename is offered only for an acceptable name other than the current one, the
// request carries both names and waits behind the network wait, a result for another rename is
// ignored, and success reports both names and closes. The paid dialog's marks follow the renames
// left and the retyped name; both dialogs stack their rows top down above the buttons.
#include "Tests/Vy/Ui/Pregame/UiChTestSupport.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Vy/Ui/Controls/UiNameCreator.h"
#include "Vy/Ui/Pregame/UiChRename.h"
#include "Vy/Ui/Pregame/UiChSelect.h"

#include <functional>
#include <string>

namespace
{

using namespace uitest;

// Runs the plain and the paid rename dialog against a scripted account. The functions of
// s_renameNet record each request in s_renames and serve the counts of renames bought and used; no
// reply comes by itself, so a test posts the result event when it wants one. What a dialog then
// tells its parent is caught by s_onNotify and kept in s_reported. A test opens a dialog, focuses
// a field, types, clicks and posts the result, in that order.
std::vector<std::u16string> s_renames;
std::vector<std::u16string> s_reported;
unsigned s_bought, s_used;

UiChSelectNet IRenameNet()
{
    UiChSelectNet net = {};
    net.rename = [](const char16_t* oldName, const char16_t* newName) {
        // The arrow tells the two routes apart: "->" for a plain request and "=>" for a paid one.
        s_renames.push_back(std::u16string(oldName) + u" -> " + newName);
    };
    net.paidRename = [](const char16_t* oldName, const char16_t* newName) {
        s_renames.push_back(std::u16string(oldName) + u" => " + newName);
    };
    net.renamesBought = [] { return s_bought; };
    net.renamesUsed = [] { return (uint32_t)s_used; };
    // Raises the same count renamesUsed reads, so a test can see that a paid rename was charged.
    net.addPaidRenameUsed = [] { ++s_used; };
    return net;
}
// Kept in static storage because SetUp hands out its address, not a copy.
const UiChSelectNet s_renameNet = IRenameNet();

class UiChRenameTest : public UiChFixture
{
protected:
    void SetUp() override
    {
        UiChFixture::SetUp();
        s_renames.clear();
        s_reported.clear();
        // One rename bought and none used, so a paid rename is possible unless a test says
        // otherwise.
        s_bought = 1;
        s_used = 0;
        UiChSelectSetNet(&s_renameNet);
        s_onNotify = [](const FrameNotifyMsg& n) {
            // Notification 7 is the dialog's report of success; one without a names pointer is
            // passed over.
            if (n.notifyId == 7 && n.wparam)
            {
                const char16_t* names = (const char16_t*)n.wparam;
                // The report is one buffer of two 20-unit slots, the old name at 0 and the new one
                // at 20.
                s_reported = {std::u16string(names), std::u16string(names + 20)};
            }
        };
    }
    void TearDown() override
    {
        // The handler is global, so it is removed here to keep it from acting in later tests.
        s_onNotify = nullptr;
        UiChSelectSetNet(nullptr);
        UiChFixture::TearDown();
    }
    static uint32_t MarkIndex(unsigned dialog, uint32_t code)
    {
        CtlImageListRec image = {};
        const unsigned mark = FrameGetChild(dialog, code);
        // 0 stands for a missing mark and differs from both images the tests expect, 1 and 3.
        if (!mark)
            return 0;
        CtlImageListGetImage(mark, &image);
        return image.imageIndex;
    }
    unsigned Open(FrameProc proc)
    {
        unsigned dialog = 0;
        Do([&] { dialog = At(proc, {100, 100, 540, 400}, 0, (uintptr_t)u"Cael Old"); });
        return dialog;
    }
    void Focus(unsigned edit)
    {
        Do([&] { FrameSetFocus(edit); });
    }
    // Sends the text one character at a time to whatever has the focus, so Focus or FrameSetFocus
    // comes first. It does not empty the field: a test that types a second name there clears it
    // itself.
    void Type(const std::u16string& text)
    {
        KeyDown(OS_KEY_F1 + 11);
        for (char16_t ch : text)
            Char(ch);
        KeyUp(OS_KEY_F1 + 11);
        Step();
    }
    // Posts the reply to a plain rename. The record holds the new name before the old one, the
    // reverse of the dialog's own report, and the parameters follow the record.
    void Result(uint32_t result, const std::u16string& newName, const std::u16string& oldName)
    {
        struct
        {
            uint32_t result;
            char16_t newName[20];
            char16_t oldName[20];
        } record = {result, {}, {}};
        // copy() writes no terminator; the zeroed arrays end a name shorter than 20 units.
        newName.copy(record.newName, 20);
        oldName.copy(record.oldName, 20);
        Post(UI_CH_RENAME_NET_RESULT, record);
    }
};

} // namespace

TEST_F(UiChRenameTest, ANewAcceptableNameRenamesAndOnlyItsOwnResultCounts)
{
    unsigned dialog = 0;
    Do([&] { dialog = At(UiChRenameProc, {100, 100, 540, 400}, 0, (uintptr_t)u"Cael Old"); });
    ASSERT_NE(dialog, 0u);
    const unsigned rename = FrameGetChild(dialog, UI_CH_RENAME_CHILD_RENAME);
    EXPECT_FALSE(FrameIsEnabled(rename));
    Do([&] { FrameSetFocus(FrameGetChild(FrameGetChild(dialog, UI_CH_RENAME_CHILD_NAME), UI_NAME_CHILD_EDIT)); });
    Type(u"Cael Old");
    EXPECT_FALSE(FrameIsEnabled(rename)) << "the current name";
    // Without this the next name would be added to "Cael Old" instead of replacing it.
    Do([&] { CtlEditSetText(FrameGetChild(FrameGetChild(dialog, UI_CH_RENAME_CHILD_NAME), UI_NAME_CHILD_EDIT), u""); });
    Type(u"Mira Stone");
    ASSERT_TRUE(FrameIsEnabled(rename));

    Do([&] { FrameSendMsg(rename, CTLBTN_MSG_CLICK, 0, 0); });
    EXPECT_EQ(s_renames, std::vector<std::u16string>{u"Cael Old -> Mira Stone"});
    EXPECT_FALSE(FrameIsEnabled(dialog));
    EXPECT_NE(FrameGetChild(dialog, UI_CH_RENAME_CHILD_WAIT), 0u) << "the request waits behind the network wait";
    // Result 0 means success and the old name matches, so the new name alone marks this reply as
    // foreign.
    Result(0, u"Other Name", u"Cael Old"); // not this dialog's rename
    EXPECT_FALSE(FrameIsEnabled(dialog));
    EXPECT_NE(FrameGetChild(dialog, UI_CH_RENAME_CHILD_WAIT), 0u);
    EXPECT_TRUE(s_reported.empty());
    Result(1, u"Mira Stone", u"Cael Old"); // cancelled: the dialog stays, enabled, without its wait
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_EQ(FrameGetChild(dialog, UI_CH_RENAME_CHILD_WAIT), 0u);
    EXPECT_TRUE(s_reported.empty());
    // Nothing is typed again: the name survives the cancelled request, and the button works at
    // once.
    Do([&] { FrameSendMsg(rename, CTLBTN_MSG_CLICK, 0, 0); });
    Result(0, u"Mira Stone", u"Cael Old");
    EXPECT_EQ(s_reported, (std::vector<std::u16string>{u"Cael Old", u"Mira Stone"}));
    // The dialog may already be gone or only be on its way out; both count as closed.
    EXPECT_TRUE(!FrameIsValid(dialog) || FrameIsDestroying(dialog));
}

TEST_F(UiChRenameTest, APaidRenameWantsTheRetypedNameAConfirmationAndARenameLeft)
{
    // Bought and used; more used than bought leaves none (not "a different count").
    const std::pair<unsigned, unsigned> accounts[] = {{1, 0}, {0, 0}, {1, 2}};
    // Only the first account has a rename left. For 1 bought and 2 used, an unsigned subtraction
    // would wrap to 4294967295 and look like plenty, so the counts must be compared.
    for (const auto& [bought, used] : accounts)
    {
        SCOPED_TRACE(testing::Message() << bought << " bought, " << used << " used");
        // Set before the dialog opens, as its mark for renames left is checked straight away.
        s_bought = bought;
        s_used = used;
        s_renames.clear();
        s_reported.clear();
        const unsigned dialog = Open(UiChPaidRenameProc);
        ASSERT_NE(dialog, 0u);
        const unsigned rename = FrameGetChild(dialog, UI_CH_RENAME_CHILD_RENAME);
        const bool left = bought > used;
        // Image 1 marks a condition that is met and image 3 one that is not.
        EXPECT_EQ(MarkIndex(dialog, UI_CH_PAID_RENAME_CHILD_LEFT_MARK), left ? 1u : 3u);
        EXPECT_EQ(MarkIndex(dialog, UI_CH_PAID_RENAME_CHILD_CONFIRM_MARK), 3u);
        Focus(FrameGetChild(FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_NAME), UI_NAME_CHILD_EDIT));
        Type(u"Mira Stone");
        EXPECT_FALSE(FrameIsEnabled(rename)) << "the current name is not retyped yet";
        Focus(FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_RETYPE));
        Type(u"  cael   OLD"); // as names are normalised
        EXPECT_EQ(MarkIndex(dialog, UI_CH_PAID_RENAME_CHILD_CONFIRM_MARK), 1u);
        // Both names are in order by now, so the renames left alone decide whether the button is
        // enabled.
        EXPECT_EQ(FrameIsEnabled(rename), left);
        if (!left)
        {
            Do([&] { FrameDestroy(dialog); });
            continue;
        }
        Do([&] { FrameSendMsg(rename, CTLBTN_MSG_CLICK, 0, 0); });
        EXPECT_TRUE(s_renames.empty()) << "not before the confirmation";
        const unsigned question = FrameGetChild(dialog, UI_CH_PAID_RENAME_CHILD_QUESTION);
        ASSERT_NE(question, 0u);
        // Notification 12 from the question stands for the player's yes; the request goes out only
        // after it.
        Do([&] { FrameNotifyParent(question, 12, 0, 0); });
        EXPECT_EQ(s_renames, std::vector<std::u16string>{u"Cael Old => Mira Stone"});
        // The same layout as in Result, built here because that helper posts the plain rename's
        // event.
        struct
        {
            uint32_t result;
            char16_t newName[20];
            char16_t oldName[20];
        } record = {0, {}, {}};
        std::u16string(u"Mira Stone").copy(record.newName, 20);
        std::u16string(u"Cael Old").copy(record.oldName, 20);
        Post(UI_CH_PAID_RENAME_NET_RESULT, record);
        EXPECT_EQ(s_reported, (std::vector<std::u16string>{u"Cael Old", u"Mira Stone"}));
        // The count goes from 0 to 1 with the success; of the three accounts, only {1, 0} gets
        // this far.
        EXPECT_EQ(s_used, 1u);
    }
}

// Rows top down, a line apart, each inside the dialog; a mark at the left of its text, which starts
// 32 in; the retyped name's field at most 250 wide; Cancel then Rename side by side at the bottom.
TEST_F(UiChRenameTest, BothDialogsStackTheirRowsAboveTheButtons)
{
    const struct
    {
        FrameProc proc;
        // Child codes from top to bottom. The marks are left out, as they stand beside rows and
        // not between them.
        std::vector<uint32_t> rows;
    } dialogs[] = {
        {UiChRenameProc, {UI_CH_RENAME_CHILD_TEXT, UI_CH_RENAME_CHILD_NAME}},
        {UiChPaidRenameProc,
         {UI_CH_PAID_RENAME_CHILD_PROMPT, UI_CH_PAID_RENAME_CHILD_LEFT, UI_CH_PAID_RENAME_CHILD_RETYPE_TEXT,
          UI_CH_PAID_RENAME_CHILD_RETYPE, UI_CH_PAID_RENAME_CHILD_CONFIRM, UI_CH_PAID_RENAME_CHILD_NEW_TEXT,
          UI_CH_PAID_RENAME_CHILD_NAME}},
    };
    for (const auto& d : dialogs)
    {
        unsigned dialog = 0;
        Do([&] { dialog = At(d.proc, {100, 100, 640, 800}, 0, (uintptr_t)u"Cael Old"); });
        ASSERT_NE(dialog, 0u);
        // The layout must have run before any rectangle is read.
        Do([] { FrameLayoutPass(); });
        const Rect client = FrameGetClientRect(dialog);
        const auto rect = [&](uint32_t code) { return FrameGetOuterRect(FrameGetChild(dialog, code)); };
        // The extra 20 lets the first row touch the top: with client.y1 at 800, above is 820 and
        // the row may reach 800.5, half a unit being tolerance.
        float above = client.y1 + 20; // y grows upward: each row lies a line below the one above
        for (uint32_t code : d.rows)
        {
            SCOPED_TRACE(testing::Message() << "child " << code);
            const Rect r = rect(code);
            EXPECT_GE(r.y1, r.y0);
            EXPECT_LE(r.y1, above - 19.5f) << "a line below the row above";
            EXPECT_GE(r.x0, client.x0 - 0.5f);
            EXPECT_LE(r.x1, client.x1 + 0.5f);
            above = r.y0;
        }
        // The paid dialog uses the plain one's codes for these two buttons, so one check serves
        // both.
        const Rect cancel = rect(UI_CH_RENAME_CHILD_CANCEL), rename = rect(UI_CH_RENAME_CHILD_RENAME);
        EXPECT_NEAR(cancel.y0, client.y0, 0.5f);
        EXPECT_NEAR(rename.y0, client.y0, 0.5f);
        EXPECT_NEAR(cancel.x1 - cancel.x0, 100, 0.5f);
        EXPECT_NEAR(rename.x0, cancel.x1, 0.5f) << "side by side, Cancel first";
        // above is the bottom of the last row here, so the buttons too keep a line's distance.
        EXPECT_LE(cancel.y1, above - 19.5f);
        if (d.proc == UiChPaidRenameProc)
        {
            const Rect retype = rect(UI_CH_PAID_RENAME_CHILD_RETYPE);
            EXPECT_LE(retype.x1 - retype.x0, 250.5f);
            const Rect mark = rect(UI_CH_PAID_RENAME_CHILD_CONFIRM_MARK), text = rect(UI_CH_PAID_RENAME_CHILD_CONFIRM);
            EXPECT_NEAR(text.x0 - client.x0, 32, 0.5f);
            EXPECT_LE(mark.x1, text.x0 + 0.5f);
            // Together with the next check this asks only that mark and text overlap in height,
            // not that their edges line up.
            EXPECT_LT(mark.y0, text.y1);
            EXPECT_GT(mark.y1, text.y0) << "beside its text";
        }
        Do([&] { FrameDestroy(dialog); });
    }
}
