// The transaction queue: created in order, run one at a time from the head.
#include "Base/Rtl/Err.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcConn.h"
#include "Net/Gc/GcLocal.h"
#include "Net/Gc/NetGameClient.h"

namespace
{
using Gc::GcTrans;

// The list is built on first use, so it exists whenever the first transaction is made. It links
// through m_link inside each transaction.
TList<GcTrans>& ITransList()
{
    static TList<GcTrans> s_list(LinkOffsetOf(&GcTrans::m_link));
    return s_list;
}

// The id given last; it starts at 0, so the first transaction gets 1.
uint32_t s_transCounter;

// The connection's status for a transaction: 0 up, -1 connecting, else an error.
int IQueryStatus(unsigned protocol, uint32_t* connId)
{
    switch (protocol)
    {
    case 3:
        return GcAuthCmdQueryServerError(connId);
    case 0:
        *connId = 0;
        // This protocol reports the constant id 0, so only the status can show Update that a
        // connection was lost.
        return (int)GcGameCmdGetDisconnectReason();
    default:
        ASSERT_FAIL("No valid case for switch variable 'protocol'");
    }
}
} // namespace

namespace Gc
{

GcTrans::GcTrans(uint32_t type, unsigned protocol) : m_type(type), m_protocol(protocol)
{
    // Ids wrap from 0xFFFFFFFF to 1, so 0 is not handed out here.
    m_transId = s_transCounter == 0xFFFFFFFF ? 1 : s_transCounter + 1;
    s_transCounter = m_transId;
    // Construction queues the object, and Update or GcTransDestroyAll later deletes it, so a
    // transaction must come from new.
    ITransList().Link(this, LIST_LINK_BEFORE);
}

GcTrans::~GcTrans()
{
    m_link.Unlink();
}

int GcTrans::OnConnect()
{
    if (m_protocol != 3)
        ASSERT_FAIL("No valid case for switch variable 'protocol'");
    ExeNetAddr remembered;
    GcAuthCmdLoadServerAddr(&remembered);
    GcConnAuthConnect(1, &remembered);
    return 1;
}

// Advances the state as far as it can without waiting. False means still waiting; true means the
// outcome was posted and the object is deleted, so the caller must not touch it. With the
// connection already up, one call goes from new through connecting to sent, then returns false on
// the next pass.
bool GcTrans::Update()
{
    for (;;)
    {
        if (m_error)
            break;
        const unsigned oldState = m_state;
        if (m_state == TRANS_STATE_ANSWERED)
            break;
        if (m_state == TRANS_STATE_NEW)
        {
            if (!OnConnect())
                return false;
            m_state = TRANS_STATE_CONNECTING;
        }
        // Not an else: a transaction that has just started connecting is checked in the same pass.
        if (m_state == TRANS_STATE_CONNECTING)
        {
            const int status = IQueryStatus(m_protocol, &m_connId);
            if (status == -1)
                return false;
            if (status == 0)
            {
                // The state becomes sent only after this returns, so GcTransFindAwaiting does not
                // find the transaction during the send.
                OnSendTrans();
                m_state = TRANS_STATE_SENT;
            }
            else
                m_error = (uint32_t)status;
        }
        else if (m_state == TRANS_STATE_SENT)
        {
            // A separate variable keeps m_connId, the connection that carried the request. If the
            // id has changed, or the link is connecting again, the request ends with error 7.
            uint32_t connId = 0;
            const int status = IQueryStatus(m_protocol, &connId);
            if (status == 0 && connId == m_connId)
                return false;
            m_error = status == 0 || status == -1 ? 7 : (uint32_t)status;
        }
        // A pass that neither fails nor changes state would loop forever.
        ASSERT(m_error || (m_state != oldState));
    }
    OnPostEvent();
    if (m_error == 14 || (m_type & TRANS_TYPE_LOGIN_STATE))
        NetGameClientPostLoginState();
    delete this;
    return true;
}

} // namespace Gc

// Runs transactions until one has to wait. The old head may already be deleted after Update, so
// only its address is compared.
void GcTransPump()
{
    TList<GcTrans>& list = ITransList();
    while (GcTrans* head = list.Head())
    {
        head->Update();
        if (list.Head() == head)
            return;
    }
}

// Marks matches with error 1; the event and the deletion follow when Update runs them from the
// head. The upper 16 bits match on any shared bit, the lower 16 only as a whole, so code 0 hits
// the transactions whose low word is 0.
void GcTransCancelMatching(uint32_t code)
{
    TList<GcTrans>& list = ITransList();
    for (GcTrans* trans = list.Head(); trans; trans = list.Next(trans))
        if ((trans->m_type & code & 0xFFFF0000) || (trans->m_type & 0xFFFF) == (code & 0xFFFF))
            trans->m_error = 1;
    if (code & 0x20000000)
        GcGameCmdDisconnect(0);
}

GcTrans* GcTransFind(uint32_t transId)
{
    TList<GcTrans>& list = ITransList();
    for (GcTrans* trans = list.Head(); trans; trans = list.Next(trans))
        if (trans->m_transId == transId)
            return trans;
    return nullptr;
}

// Finds a transaction that may take an answer: one in the sent state and, unless kind is 0, of
// that kind.
GcTrans* GcTransFindAwaiting(uint32_t transId, unsigned kind)
{
    GcTrans* trans = GcTransFind(transId);
    if (!trans || trans->m_state != Gc::TRANS_STATE_SENT)
        return nullptr;
    if (kind && (trans->m_type & Gc::TRANS_KIND_MASK) != kind)
        return nullptr;
    return trans;
}

// Deletes without posting events; the loop ends because the destructor unlinks each head.
void GcTransDestroyAll()
{
    TList<GcTrans>& list = ITransList();
    while (GcTrans* head = list.Head())
        delete head;
}

void GcTransResetIdForTests(uint32_t counter)
{
    s_transCounter = counter;
}
