// Private to the runtime: the slot objects of the runtime's own property slots, registered by
// PropStartup.
#pragma once

void* IRandomContextCreate();
void IRandomContextDestroy(void* slot);
// The static random state of the default context, which its destroyer leaves alone.
void* IRandomDefaultState();

void* ITimeContextCreate();
void ITimeContextDestroy(void* slot);
