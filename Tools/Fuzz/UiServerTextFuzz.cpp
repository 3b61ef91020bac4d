// Fuzz target of the server's texts and ids that the interface shows: error records of every
// context (codes, details, suspensions, territories, diagnostics, names and addresses) turned
// into coded texts and into the dialogs that show them, the communication results' text ids and
// the recent-text references, the server's message boxes, and the ends of a connection and of a
// game as the Game frame receives them. The set-up is valid: the game clients registered, a
// property context of the interface and the frame system made for each input, the dialog module
// joined and a Game frame.
// The input is a run of records, each a kind byte and its fields taken from the input (missing
// bytes read as 0). A text built from a record that does not validate, or a result text id of 0,
// is a finding (abort); logged drops are expected.
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/GameClients.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Dialog/UiDialogs.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiError.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiStart.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t s_contexts[] = {13, 14, 16, 18, 22, 29, 30, 35, 37, 55, 59, 203, 209};
constexpr unsigned kServerTextWords = 122;

struct IInput
{
    const uint8_t* p;
    const uint8_t* end;

    uint8_t Byte() { return p < end ? *p++ : 0; }
    uint32_t Word()
    {
        uint32_t v = 0;
        for (unsigned k = 0; k < 4; ++k)
            v |= (uint32_t)Byte() << (8 * k);
        return v;
    }
    uint16_t Half() { return (uint16_t)(Byte() | Byte() << 8); }
    // Up to `most` characters, ended by a 0 or the input's end.
    std::u16string Text(unsigned most)
    {
        std::u16string text;
        const unsigned length = Byte() % (most + 1);
        for (unsigned i = 0; i < length; ++i)
            if (const char16_t c = (char16_t)Half())
                text += c;
        return text;
    }
};

void ISetup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    UiDialogRegister();
}

void IValid(const uint16_t* text)
{
    if (!text || !TextValidateCoded(text))
        abort();
}

void IErrorRecord(IInput* in, unsigned game)
{
    const uint8_t pick = in->Byte();
    const uint32_t context = pick < 2 * std::size(s_contexts) ? s_contexts[pick % std::size(s_contexts)] : pick;
    UiErrorRecord record = {};
    record.code = in->Word();
    record.detail = in->Word();
    record.suspendMinutes = in->Word();
    record.suspendKind = in->Word();
    record.flags = in->Word();
    record.territory = (int32_t)in->Word();
    for (uint16_t& d : record.diag)
        d = in->Half();
    const std::u16string name = in->Text(40);
    const std::u16string address = in->Text(48);
    record.name = name.empty() && (pick & 1) ? nullptr : name.c_str();
    record.address = address.empty() ? nullptr : address.c_str();
    uint32_t shown = 0;
    IValid(UiErrorGetText(context, record, &shown));
    IValid(UiErrorGetGenericText(record.code));
    if (const unsigned dialog = UiErrorCreateDialog(game, 16, context, record))
        FrameDestroy(dialog);
    if (const unsigned dialog = UiErrorCreateNamedDialog(game, 16, record.code, record.name))
        FrameDestroy(dialog);
}

void ICommResult(IInput* in)
{
    if (!CommCliGetCodeText(in->Word()))
        abort();
    const uint32_t message[2] = {262, in->Word()};
    if (CommCliRecvTextRef(message, nullptr) != 1)
        abort();
}

void IServerMessage(IInput* in, unsigned game)
{
    std::vector<char16_t> words;
    const unsigned count = in->Byte() % (kServerTextWords + 1);
    for (unsigned i = 0; i < count; ++i)
        words.push_back((char16_t)in->Half());
    words.push_back(0);
    const MissionTextPayload payload = {words.data()};
    FrameBroadcastMsg(UI_MSG_SERVER_MESSAGE, (uintptr_t)&payload, 0);
    if (const unsigned box = FrameGetChild(game, UI_GAME_CHILD_MESSAGE_BOX))
        FrameDestroy(box);
}

void IEnd(IInput* in)
{
    uint32_t words[8];
    for (uint32_t& w : words)
        w = in->Word();
    FrameBroadcastMsg(in->Byte() & 1 ? UI_MSG_GAME_LEFT : UI_MSG_CONNECTION_ENDED, (uintptr_t)words, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ISetup();
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    FrameInitializeForTests(640, 480);
    // The Game frame lives inside the UI context (and its district counts), as in the client.
    UiContextCreate();
    const unsigned game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
    IInput in = {data, data + size};
    CommCliSendChatText(u"recent", 0);
    for (unsigned records = 0; in.p < in.end && records < 64; ++records)
    {
        switch (in.Byte() % 4)
        {
            case 0: IErrorRecord(&in, game); break;
            case 1: ICommResult(&in); break;
            case 2: IServerMessage(&in, game); break;
            default: IEnd(&in); break;
        }
        TextRecycleBuffers();
    }
    if (FrameIsValid(game))
        FrameDestroy(game);
    CommCliReset();
    UiContextDestroy();
    TextRecycleBuffers();
    FrameShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
