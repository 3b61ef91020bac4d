// The back end whose layer is not built on this platform yet: the layer falls back to
// NullDevice when a preference names them.
#include "Engine/Sound/SndDevice.h"

CSoundDevice* SndDsDevice()
{
    return nullptr;
}
