// The auxiliary bag window on the real item client: "AcceptAll" asks only while items wait, and
// the window follows the items leaving bag slot 6 and closes with the last.
#include "Tests/Support/GameSession.h"
#include "Tests/Support/Ui/FormProbe.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Engine/Controls/CtlButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The inventory id leads every inventory message below; the bag id given in 0x13f must be repeated
// in 0x13e, or the items would not land in the auxiliary bag.
constexpr uint32_t AUX_INVENTORY = 7, AUX_BAG_ID = 5;

// The backpack, and the auxiliary bag (slot 6, four places) holding the given items.
struct AuxSession : GameSession
{
    explicit AuxSession(const std::vector<uint32_t>& items) : GameSession({})
    {
        using Realm::W;
        EXPECT_TRUE(Send(0x144, {W(AUX_INVENTORY), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(AUX_INVENTORY), W(1), W(0), W(1), W(10), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(AUX_INVENTORY), W(3), W(INV_AUX_BAG), W(AUX_BAG_ID), W(4), W(0)})); // kind 3: auxiliary
        uint32_t slot = 0;
        for (uint32_t item : items)
        {
            // An item is described by 0x161 before 0x13e places it. Places count up from 0 and the
            // bag was given four, so a test should pass at most four items.
            EXPECT_TRUE(Send(0x161, {W(item), W(0x1000), W(11), W(0), W(0), W(0), W(0), W(0), W(10), W(0), W(1),
                                     Realm::T(std::u16string(1, (char16_t)0x1F4)), W(0)}));
            EXPECT_TRUE(Send(0x13e, {W(AUX_INVENTORY), W(item), W(AUX_BAG_ID), W(slot++)}));
        }
        EXPECT_EQ(ErrorLines(), 0u);
        // Called with its result dropped, to clear what the setup sent, so that SentIds() reports
        // the test's own messages.
        Sent();
        m_window = FrameCreate(0, 0, 0x7E000006, InvAuxProc, 0, nullptr);
    }
    // The window may already have closed itself with its last item, hence the validity check. This
    // body runs before the GameSession base is destroyed, so the frame goes while the session
    // still exists.
    ~AuxSession()
    {
        if (FrameIsValid(m_window))
            FrameDestroy(m_window);
    }

    std::vector<uint32_t> SentIds()
    {
        std::vector<uint32_t> ids;
        for (const Realm::Message& m : Sent())
            ids.push_back(m.id);
        return ids;
    }
    void AcceptAll()
    {
        FrameSendMsg(FrameGetChild(m_window, INV_AUX_CHILD_ACCEPT_ALL), CTLBTN_MSG_CLICK, 0, 0);
    }

    unsigned m_window = 0;
};

} // namespace

TEST(InvAux, AcceptsWhileItemsWaitAndClosesWithTheLast)
{
    AuxSession s({300, 301});
    ASSERT_NE(s.m_window, 0u);
    EXPECT_NE(FrameGetChild(s.m_window, 1), 0u);
    EXPECT_NE(FrameGetChild(s.m_window, 2), 0u);
    s.AcceptAll();
    // Two waiting items give one request, not one each. The request removes nothing itself: the
    // window stays until the two 0x14d messages take the items out.
    EXPECT_EQ(s.SentIds(), std::vector<uint32_t>{0x73});
    ASSERT_TRUE(s.Send(0x14d, {Realm::W(AUX_INVENTORY), Realm::W(300)}));
    EXPECT_TRUE(FrameIsValid(s.m_window));
    ASSERT_TRUE(s.Send(0x14d, {Realm::W(AUX_INVENTORY), Realm::W(301)}));
    EXPECT_FALSE(FrameIsValid(s.m_window));
}

TEST(InvAux, AcceptingWithNoItemsLeftSendsNothing)
{
    // An empty bag does not keep the window from opening; it closes when the last item leaves, not
    // because none is there.
    AuxSession s({});
    ASSERT_NE(s.m_window, 0u);
    s.AcceptAll();
    EXPECT_TRUE(s.SentIds().empty());
}

TEST(InvAux, TheWindowAppliesItsForm)
{
    // The probe must exist before the session, whose constructor creates the window.
    uitest::FormProbe forms({u"Inventory-Aux"});
    AuxSession s({300});
    ASSERT_NE(s.m_window, 0u);
    EXPECT_EQ(forms.Of(s.m_window), "Inventory-Aux");
}
