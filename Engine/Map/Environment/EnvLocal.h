// Shared inside the environment module.
#pragma once

#include "Engine/Map/Environment/Env.h"

// Frees the records, tags, partition and lights without touching the device.
void IEnvFree(Environment* env);
// Sends the record's fog (its end times the scale) and, when asked, its height fog to the current
// device, when there is one.
void IEnvSetFog(const EnvParams& params, float scale, bool height);
