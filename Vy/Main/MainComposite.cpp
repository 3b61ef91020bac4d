// The composite models' share of the start: the composite data file, and the seams through which
// the item client, the character client and the Game frame reach composites. A composite data
// file that cannot be read has already been removed from the archive (the next start fetches it
// again); the client then cannot dress a character, so it says so and ends with status 1: in a
// box over the interface on a display, else on the terminal.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Main/MainLocal.h"
#include "Vy/Mission/MissionCliManifest.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiRoot.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr char TEXT_DAMAGED[] =
    "Damaged Data\n\nOrrendel's file of character parts (file 13290) was damaged and has been "
    "removed. Start Orrendel again: it fetches the file afresh.";

bool s_damaged;
unsigned IMainCompositeFiles(uint32_t compositeItem, uint32_t* ids, unsigned max)
{
    TArray<uint32_t> files;
    CompositeGetItemFileIds(1, &compositeItem, &files);
    const unsigned count = files.Count() < max ? files.Count() : max;
    memcpy(ids, files.Ptr(), count * sizeof(uint32_t));
    return count;
}

// The look a hired mercenary takes: the current composite's appearance word.
uint32_t IMainCompositeAppearance()
{
    CompositeSummary summary;
    return CompositeGetSummary({}, &summary) ? summary.appearance : 0;
}

int IMainCompositeSummary(CompositeSummary* out)
{
    return CompositeGetSummary({}, out);
}

void IMainCompositeClear()
{
    CompositeSetCurrent({});
}
} // namespace

void MainCompositeStart()
{
    s_damaged = !CompositeLoadData();
    if (s_damaged)
        LogMsg(LOG_ERROR, "Composite data could not be read; the client ends and fetches it at its next start");
    ItemCliSetCompositeFilesProc(IMainCompositeFiles);
    MissionCliSetCompositeFilesProc(CompositeAddManifestFiles);
    CharCliSetCompositeSummaryProc(IMainCompositeAppearance);
    static const UiGameComposite s_composite = {IMainCompositeSummary, CompositeIsItem, IMainCompositeClear};
    UiGameSetComposite(&s_composite);
}

bool MainCompositeEndIfDamaged(bool display)
{
    if (!s_damaged)
        return false;
    if (display)
    {
        char16_t wide[sizeof(TEXT_DAMAGED)];
        StrFromAnsi(wide, TEXT_DAMAGED, arrsize(wide));
        const uint16_t* text = TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, wide, 0);
        if (UiErrorCreateFatal(FrameGetChild(0, 0), UI_ROOT_CHILD_FATAL, text))
            return true;
    }
    fprintf(stderr, "%s\n", TEXT_DAMAGED);
    ExeSetExitStatus(UI_ERROR_FATAL_EXIT_STATUS);
    EventQuit();
    return true;
}
