// Fuzz target of character creation on a game session: the creation frame is open (its requests
// go out on the session's connection, its play and preferences to stubs) while random runs of the
// channel's receive rows arrive (created records, refusals, character and item updates among
// them). A first byte with its two top bits set is a player step on the creation frame (next,
// back, a card or state-bar choice, the name error's or the play wait's answers, an item
// broadcast); otherwise it and the next byte choose a receive row whose fields are packed from the
// input. The stream is enciphered with the server's key. Faults show as sanitizer reports or
// assertions; logged drops are expected.
#include "Engine/Frame/Frame.h"
#include "Tests/Support/CreateSessionClients.h"
#include "Tests/Support/GameClients.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Tools/Fuzz/GameFuzzSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrFrame.h"

#include <vector>

namespace
{
const uint8_t s_contribution[20] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};
const CrFrameNet s_net = {
    [](unsigned, NetCharacter*) { return 0; },
    [](const char16_t*) {},
    [] {},
    CrSendCreateRequest,
    [](unsigned) { return (const char16_t*)u"\x01\x02"; },
    [](unsigned, const char16_t*) {},
};

uintptr_t IHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

void INotify(unsigned frame, uint32_t child, uint32_t notify, uintptr_t wparam = 0)
{
    if (const unsigned from = FrameGetChild(frame, child))
        FrameNotifyParent(from, notify, wparam, 0);
}

void IStep(unsigned frame, uint8_t op, ISource* src)
{
    const uint8_t value = src->Byte();
    CreateSessionClients::now += value * 8u;
    switch (op & 7)
    {
    case 0:
        INotify(frame, CR_CHILD_STATE_NEXT, 7);
        break;
    case 1:
        INotify(frame, CR_CHILD_STATE_PREV, 7);
        break;
    case 2:
        INotify(frame, CR_CHILD_NAME_ERROR, 7 + (value & 1));
        break;
    case 3:
        INotify(frame, CR_CHILD_WAIT, 8);
        break;
    case 4:
    {
        // A card of the step's panel, chosen with or without the default action.
        static const uint32_t panels[3] = {CR_CHILD_CHAPTER, CR_CHILD_PROFESSION, CR_CHILD_SEX};
        if (const unsigned panel = FrameGetChild(frame, panels[value % 3]))
        {
            UiCardSelectChange change = {(uint32_t)(value >> 7), (uint32_t)(src->Byte() % 12), 0};
            INotify(panel, 0, UI_CARD_NOTIFY_SELECTING, (uintptr_t)&change);
        }
        break;
    }
    case 5:
    {
        const uint32_t item[1] = {src->Value(4) % 200};
        static const uint32_t msgs[4] = {UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_REFRESH,
                                         UI_MSG_ITEM_SLOT_UNCHANGED};
        FrameBroadcastMsg(msgs[value % 4], (uintptr_t)item, 0);
        break;
    }
    case 6:
        INotify(frame, CR_CHILD_PLAY_ERROR, 7);
        break;
    default:
        if (const unsigned bar = FrameGetChild(frame, CR_CHILD_STATE))
            INotify(bar, value % 6, 7);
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
    IGatherRows();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IRegisterOnce();
    ISession s;
    IOpen(&s, s_contribution);
    CreateSessionClients::now = 1000;
    CreateSessionClients::random = 0;
    CrContextSetClients(CreateSessionClients::Get());
    CrFrameSetNet(&s_net);
    const unsigned host = FrameCreate(0, 0, 2, IHostProc, 0, nullptr);
    const CrCreateParam param = {size && (data[0] & 1) ? 1u : 0u, 0};
    const unsigned frame = FrameCreate(host, 0x80, 3, CharCreateProc, (uintptr_t)&param, nullptr);

    std::vector<uint8_t> plain;
    ISource src;
    src.p = data;
    src.end = data + size;
    while (src.p < src.end)
    {
        const uint8_t op = src.Byte();
        if ((op & 0xC0) == 0xC0)
        {
            IReceive(&s, &plain);
            if (FrameIsValid(frame))
                IStep(frame, op, &src);
            continue;
        }
        const unsigned pick = ((op & 0x3F) << 8 | src.Byte()) % s_rows.size();
        IPack(&plain, s_rows[pick], &src);
    }
    IReceive(&s, &plain);

    FrameDestroy(host);
    CrFrameSetNet(nullptr);
    CrContextSetClients(nullptr);
    IClose(&s);
    return 0;
}
