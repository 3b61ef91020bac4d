// Fuzz target of the guild window and the guild registrar's pages on a game session: after a
// valid set-up (the own guild 4 at rank 5 with an ally, members and an invitation) the guild
// window and a vendor window with the registration, services, faction and tabard pages are open.
// The input is a run of records: a first byte with its two top bits set is a step (reopen the
// window, a transaction result, a page's result, a service record with random words, a press of
// a page's or the window's buttons, a reset of the guild); otherwise it and the next byte choose
// one of the guild receive rows or the vendor dialog rows, whose fields are packed from the input
// as the wire wants them. Faults show as sanitizer reports or assertions; logged drops are
// expected.
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Tests/Support/GameClients.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Tools/Fuzz/GameFuzzSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/Guild/GuildRules.h"
#include "Vy/Ui/Guild/GuildTransaction.h"
#include "Vy/Ui/Guild/GuildWindow.h"
#include "Vy/Ui/Vendor/Vendor.h"

#include <vector>

namespace
{
const uint8_t s_contribution[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
constexpr uint32_t CODE_GUILD = 0x4701, CODE_VENDOR = 0x4702, CODE_RELAY = 0x4703;

unsigned s_vendor = 0;

// The pages that list skills show skill images, which need a graphics device this session has
// not (the skill trainer and the skill unlock page): their records are not relayed.
bool IRelayed(uint32_t service)
{
    return service != CHAR_TRANSACTION_LEARN_SKILL && service != CHAR_TRANSACTION_UNLOCK_SKILL;
}

// The game view's part: service records go to the vendor window, results to the transactions.
uintptr_t IRelayProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CHAR_MSG_DIALOG && wparam && FrameIsValid(s_vendor) && IRelayed((uint32_t)*(const uintptr_t*)wparam))
        FrameSendMsg(s_vendor, VN_MSG_ADD_SERVICE, wparam, 0);
    return FrameDefProc(hdr, wparam, lparam);
}

void IOpenVendor()
{
    if (FrameIsValid(s_vendor))
        FrameDestroy(s_vendor);
    s_vendor = FrameCreate(0, 0, CODE_VENDOR, VnFrameProc, 0, nullptr);
    if (s_vendor)
        FrameSetRect(s_vendor, {0, 0}, {560, 520});
}

void IOpenGuild()
{
    if (const unsigned old = FrameGetChild(0, CODE_GUILD))
        FrameDestroy(old);
    if (const unsigned window = FrameCreate(0, 0, CODE_GUILD, GuildWindowProc, 0, nullptr))
        FrameSetRect(window, {0, 0}, {460, 560});
}

// Presses the enabled buttons among the descendants of a frame, down to a depth, at most a few.
void IPress(unsigned frame, unsigned depth, unsigned* budget, uint8_t pick)
{
    // The children first: a press may destroy any of them, or the frame.
    std::vector<unsigned> children;
    for (unsigned c = FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(frame, FRAME_REL_NEXT_SIBLING, c))
        children.push_back(c);
    for (unsigned c : children)
    {
        if (!*budget || (frame && !FrameIsValid(frame)))
            return;
        if (!FrameIsValid(c) || FrameIsDestroying(c))
            continue;
        if ((FrameGetChildCode(c) & 7) == (pick & 7) && FrameHasClass(c, CtlBtnProc) && FrameIsEnabled(c) &&
            FrameIsShown(c))
        {
            --*budget;
            FrameSendMsg(c, 84, 0, 0);
        }
        if (depth && FrameIsValid(c) && !FrameIsDestroying(c))
            IPress(c, depth - 1, budget, pick >> 1);
    }
}

void IStep(uint8_t op, ISource* src)
{
    switch (op & 7)
    {
        case 0: IOpenGuild(); break;
        case 1:
        {
            const uintptr_t result[2] = {src->Value(1) % 8, src->Value(1)};
            FrameBroadcastMsg(GUILD_MSG_RESULT, (uintptr_t)result, 0);
            break;
        }
        case 2:
        {
            const uint32_t kind[2] = {src->Value(1) % 12, src->Value(1)};
            FrameBroadcastMsg((op & 8) ? CHAR_MSG_DIALOG_VALUE : CHAR_MSG_DIALOG_KIND, (uintptr_t)kind, 0);
            break;
        }
        case 3:
        {
            // A service record as the character client relays it, its words from the input.
            static const uint32_t kinds[] = {5, 6, 8, 9, 1, 11};
            uintptr_t record[10] = {kinds[src->Byte() % 6], 2, src->Value(4), (uintptr_t)(src->Byte() & 1u),
                                    src->Value(4),          src->Value(4)};
            if (FrameIsValid(s_vendor))
                FrameSendMsg(s_vendor, VN_MSG_ADD_SERVICE, (uintptr_t)record, 0);
            break;
        }
        case 4:
        {
            unsigned budget = 3;
            IPress(FrameIsValid(s_vendor) ? s_vendor : 0, 5, &budget, src->Byte());
            break;
        }
        case 5:
        {
            unsigned budget = 3;
            IPress(FrameGetChild(0, CODE_GUILD), 6, &budget, src->Byte());
            break;
        }
        case 6: IOpenVendor(); break;
        default:
            if (op & 8)
                GuildCliReset();
            else
                FrameLayoutPass();
            break;
    }
}

void IRegisterOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    IGatherRows([](uint32_t id) { return (id >= 278 && id <= 308) || (id >= 195 && id <= 206) || id == 132; });
}

void IGuid(std::vector<uint8_t>* out, uint8_t first)
{
    out->push_back(first);
    out->insert(out->end(), 15, 0);
}

void ISetUp(ISession* s, std::vector<uint8_t>* plain)
{
    // Guild 4 (own, rank 5, a tabard) and guild 6 leading the alliance; members, an invitation.
    IPut(plain, 288, 2);
    IPut(plain, 4, 2);
    IGuid(plain, 4);
    IPut(plain, 0, 2);
    IPut(plain, 0, 2);
    IPut(plain, 40, 1);
    for (uint32_t part = 1; part <= 5; ++part)
        IPut(plain, part, 1);
    IPut(plain, 60, 2);
    IPut(plain, 7, 1);
    IPut(plain, 1, 1);
    IPut(plain, 50, 4);
    IPut(plain, 2, 1);
    IPut(plain, 280, 2);
    IPut(plain, 4, 2);
    IGuid(plain, 4);
    IPut(plain, 5, 1);
    IPut(plain, 278, 2);
    IPut(plain, 6, 2);
    IGuid(plain, 6);
    IPut(plain, 3, 1);
    IPut(plain, 1, 4);
    for (uint32_t m = 0; m < 4; ++m)
        IFixed(plain, 295, {0, 1, 2, m * 60, 1 + m % 5});
    IFixed(plain, 291, {1, 2, 1});
    IFixed(plain, 287, {1});
    IReceive(s, plain);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IRegisterOnce();
    ISession s;
    IOpen(&s, s_contribution);
    GuildContextCreate();
    FrameRegisterMsg(FrameCreate(0, 0, CODE_RELAY, IRelayProc, 0, nullptr), CHAR_MSG_DIALOG);

    std::vector<uint8_t> plain;
    ISetUp(&s, &plain);
    IOpenGuild();
    IOpenVendor();
    for (uint32_t kind : {8u, 5u, 6u, 9u})
    {
        uintptr_t record[6] = {kind, 2, 100, 0, kind == 6 ? 1u : 0x0A23u, kind == 5 ? 2u : 0u};
        FrameSendMsg(s_vendor, VN_MSG_ADD_SERVICE, (uintptr_t)record, 0);
    }

    ISource src;
    src.p = data;
    src.end = data + size;
    while (src.p < src.end)
    {
        const uint8_t op = src.Byte();
        if ((op & 0xC0) == 0xC0)
        {
            IReceive(&s, &plain);
            IStep(op, &src);
            continue;
        }
        const unsigned pick = ((op & 0x3F) << 8 | src.Byte()) % s_rows.size();
        IPack(&plain, s_rows[pick], &src, true);
    }
    IReceive(&s, &plain);
    FrameLayoutPass();

    if (const unsigned window = FrameGetChild(0, CODE_GUILD))
        FrameDestroy(window);
    if (FrameIsValid(s_vendor))
        FrameDestroy(s_vendor);
    s_vendor = 0;
    GuildContextDestroy();
    IClose(&s);
    return 0;
}
