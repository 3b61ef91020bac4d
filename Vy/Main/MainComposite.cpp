// The composite models' share of the start: the composite data file, and the seams through which
// the item client, the character client and the Game frame reach composites.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Main/MainLocal.h"
#include "Vy/Mission/MissionCliManifest.h"
#include "Vy/Ui/UiGame.h"

#include <cstring>

namespace
{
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
    if (!CompositeLoadData())
        LogMsg(LOG_ERROR, "Composite data could not be read; characters cannot be dressed until it is fetched again");
    ItemCliSetCompositeFilesProc(IMainCompositeFiles);
    MissionCliSetCompositeFilesProc(CompositeAddManifestFiles);
    CharCliSetCompositeSummaryProc(IMainCompositeAppearance);
    static const UiGameComposite s_composite = {IMainCompositeSummary, CompositeIsItem, IMainCompositeClear};
    UiGameSetComposite(&s_composite);
}
