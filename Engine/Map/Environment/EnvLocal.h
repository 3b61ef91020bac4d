// Shared inside the environment module.
#pragma once

#include "Engine/Map/Environment/Env.h"

// Frees the records, tags, partition and lights without touching the device.
void IEnvFree(Environment* env);
// Send the record's fog (its end times the scale), or its height fog, to the current device, when
// there is one: each only when it changes, since every call queues a device command.
void IEnvSendFog(const EnvParams& params, float scale);
void IEnvSendHeightFog(const EnvParams& params);
