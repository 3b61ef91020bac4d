// Fuzz target of the item and account messages and of item name composition, after a valid
// session set-up: player 5's inventory 7 holds a basic bag, the equipment bag and items with
// details. The input is a run of records: a first byte with its two top bits set is a client step
// (a clock tick, a name or description of an item with random caller flags, a composition of
// random code words, a request, a reset); otherwise it and the next byte choose one of the item
// or account receive rows, whose fields are packed from the input as the wire wants them (counts,
// string lengths and group repetitions below their maximum). The stream is enciphered with the
// server's key. Faults show as sanitizer reports or assertions; logged drops are expected.
#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameClients.h"
#include "Tests/Support/Realm/RealmKey.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Tools/Fuzz/GameFuzzSession.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Item/ItemName.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const uint8_t s_contribution[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};

// Item ids of the steps: the set-up's and a few beyond.
uint32_t IItemId(ISource* src)
{
    return 100 + src->Byte() % 24;
}

void IStep(uint8_t op, ISource* src)
{
    const uint32_t item = IItemId(src);
    const uint32_t flags = src->Value(2) & 0x7FF;
    switch (op & 7)
    {
    case 0:
        AgentUpdate(src->Byte() * 4u);
        break;
    case 1:
        ItemCliGetName(item, flags, src->Byte() % 4);
        break;
    case 2:
    {
        const uint16_t *name = nullptr, *desc = nullptr;
        ItemCliGetNameAndInfo(item, flags, src->Byte() % 4, src->Byte() % 21, &name, &desc);
        ItemCliGetInfoText(item, flags, src->Byte() % 21);
        break;
    }
    case 3:
    {
        // Random code words straight into the composer.
        uint32_t codes[64];
        const unsigned count = src->Byte() % 65;
        for (unsigned at = 0; at < count; ++at)
        {
            // Code ids mostly from the table's range, the rest of the word random.
            const uint32_t word = src->Value(4);
            codes[at] = (src->Byte() & 1) ? word : ((word & 0xC00FFFFF) | ((500 + word % 160) << 20));
        }
        const uint16_t base[2] = {0x100 + 500, 0};
        ItemNameInput in = {base, src->Byte() % 300u, src->Byte() % 50u, src->Byte() % 21u, flags,
                            src->Value(4), src->Value(4), src->Value(2), count, codes};
        TArray<uint16_t> name, single, desc;
        ItemNameCompose(in, &name, &single, &desc);
        break;
    }
    case 4:
        ItemCliRequestMoveToBag(item, (int)(src->Byte() % 23) - 1, src->Byte() % 12);
        ItemCliRequestSplitStack(item, src->Byte(), (int)(src->Byte() % 23) - 1, src->Byte() % 12);
        break;
    case 5:
    {
        uint32_t pair[2];
        ItemCliGetEquipSetWeapons(src->Byte() % 5, pair);
        uint32_t ids[64];
        unsigned n = 0;
        ItemCliGetCarriedItems(7, 64, ids, &n);
        ItemCliGetBagItems(src->Byte() % 22, ids, 64, &n);
        ItemCliFindItemByAuxValue(src->Byte(), src->Byte() & 1 ? item : 0);
        ItemCliCanApplyComponent(item, IItemId(src));
        break;
    }
    case 6:
        TextRecycleBuffers();
        break;
    default:
        ItemCliReset();
        break;
    }
}

// Registration once per process, as the client's start does.
void IRegisterOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    IGatherRows([](uint32_t id) { return (id >= 15 && id <= 29) || (id >= 0x135 && id <= 0x16d) || id == 30; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IRegisterOnce();
    ISession s;
    IOpen(&s, s_contribution);

    std::vector<uint8_t> plain;
    IFixed(&plain, 0x144, {7, 0});
    IFixed(&plain, 0x15e, {100, 0x1000, 3, 0, 0, 0, 0, 0, 1});
    IFixed(&plain, 0x13f, {7, 1, 0, 1, 8, 100});
    IFixed(&plain, 0x13f, {7, 2, 0, 2, 9, 0});
    for (uint32_t item = 101; item < 110; ++item)
        IFixed(&plain, 0x15e, {item, 0x1000, item % 46, 0, 0, 0, 0, 0, 10});
    IReceive(&s, &plain);
    // Details with a name and a few code words, placed in the bags.
    for (uint32_t item = 101; item < 110; ++item)
    {
        IPut(&plain, 0x160, 2);
        IPut(&plain, item, 4);
        IPut(&plain, item, 4);
        IPut(&plain, item % 3 + 1, 4);
        IPut(&plain, 1, 2);
        IPut(&plain, 0x100 + 500, 2);
        IPut(&plain, 2, 1);
        IPut(&plain, (587u << 20) | (3u << 8), 4);
        IPut(&plain, (634u << 20) | (20u << 8) | 10u, 4);
        IFixed(&plain, 0x13e, {7, item, item < 105 ? 1u : 2u, item < 105 ? item - 101 : item - 105});
    }
    IReceive(&s, &plain);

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

    IClose(&s);
    return 0;
}
