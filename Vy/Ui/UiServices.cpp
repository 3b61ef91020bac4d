// The interface's small services: the frame-rate cap.
#include "Vy/Ui/UiStart.h"

#include "Engine/Event/Event.h"
#include "Engine/Gr/GrDevice.h"
#include "Vy/Param/Param.h"
#include "Vy/Ui/UiLocal.h"
#include "Vy/Pref/Pref.h"

namespace
{

constexpr unsigned UI_FPS_CEILING = 400;
constexpr unsigned UI_FPS_FLOOR = 15;
constexpr unsigned UI_REFRESH_DEFAULT = 60;
constexpr uint32_t UI_DEVICE_METRIC_REFRESH = 22;

} // namespace

unsigned UiSetFrameRateLimit(unsigned fps)
{
    unsigned cap = fps ? fps : UI_FPS_CEILING;
    const bool device = GrDeviceExists();
    unsigned refresh = device ? GrDeviceGetMetric(HGrDevice(), UI_DEVICE_METRIC_REFRESH) : 0;
    if (!refresh)
        refresh = UI_REFRESH_DEFAULT;
    switch (PrefGetEnum(UI_PREF_ENUM_FPS_LIMIT))
    {
        case 1: cap = cap >= 30 ? 30 : cap; break;
        case 2: cap = cap >= 60 ? 60 : cap; break;
        case 3: cap = cap >= refresh ? refresh : cap; break;
        default: break;
    }
    if (!cap || cap > UI_FPS_CEILING)
        cap = UI_FPS_CEILING;
    if (cap < UI_FPS_FLOOR)
        cap = UI_FPS_FLOOR;
    // With vertical sync the display paces the frames.
    if (device && cap >= refresh && GrDeviceGetMetric(HGrDevice(), GR_METRIC_VSYNC))
        cap = 0;
    if (const unsigned forced = ParamGetValue(PARAM_FPS))
        cap = forced;
    EventSetFrameRateCap(cap);
    return cap;
}
