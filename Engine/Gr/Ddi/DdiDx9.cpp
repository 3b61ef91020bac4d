// The Direct3D 9 entry while that back end is not built: every device command and every probe
// answers DDI_NO_API, so the core falls back to OpenGL ES 3.
#include "Engine/Gr/Ddi/DdiDispatch.h"

namespace
{

class CDx9Absent final : public IDdiBackEnd
{
public:
    bool Handles(uint32_t) const override { return true; }
    bool LogsUnhandled() const override { return false; }
    DdiContext* CreateContext() override { return new DdiContext; }
    unsigned Open(DdiContext*, const DdiCmdOpen&) override { return DDI_NO_API; }
    unsigned Close(DdiContext*) override { return DDI_OK; }
    unsigned AdapterIdentifier(const DdiCmdAdapterIdentifier&) override { return DDI_NO_API; }
    unsigned DisplayMode(const DdiCmdDisplayMode&) override { return DDI_NO_API; }
    unsigned DrawBatch(DdiContext*, const DdiCmdDrawBatch&) override { return DDI_NO_DEVICE; }
    unsigned DestroyObject(DdiContext*, uint32_t, uint32_t) override { return DDI_OK; }
    unsigned Command(DdiContext*, const DdiCmd&) override { return DDI_NO_DEVICE; }
};

CDdiDispatcher& IDx9Dispatcher()
{
    static CDx9Absent s_backEnd;
    static CDdiDispatcher s_dispatcher(&s_backEnd);
    return s_dispatcher;
}

} // namespace

unsigned Dx9DdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    return IDx9Dispatcher().Execute(deviceIndex, bytes, records);
}
