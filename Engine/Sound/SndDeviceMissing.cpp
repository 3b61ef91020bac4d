// The back ends whose layers are not built on this platform yet: the layer falls back to
// NullDevice when a preference names them.
#include "Engine/Sound/SndDevice.h"

CSoundDevice* SndKitDevice()
{
    return nullptr;
}

CSoundDevice* SndDsDevice()
{
    return nullptr;
}
