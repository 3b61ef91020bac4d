// The render device the live context keeps alive: closed by the render hook when the live
// context goes.
#include "Engine/Event/EventLocal.h"

#include "Engine/Gr/GrDevice.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

HGrDevice s_grDevice;

void IEventCloseGrDevice()
{
    ASSERT_TEXT(s_grDevice, "s_grDevice");
    HandleClose(s_grDevice);
    s_grDevice = HGrDevice();
}

} // namespace

void EventSetGrDevice(HGrDevice device)
{
    ASSERT_TEXT(device, "device");
    ASSERT_TEXT(!s_grDevice, "!s_grDevice");
    s_grDevice = HandleDuplicate(device);
    EventSetGrHook(IEventCloseGrDevice);
    ASSERT_TEXT(GrDeviceValidate(s_grDevice), "Failed to validate Gr device");
}
