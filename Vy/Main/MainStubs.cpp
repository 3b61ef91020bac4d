// Stand-ins for the subsystems the start-up calls before they exist. Each goes when its module
// lands; until then the client starts, says what it cannot do and ends cleanly.
#include "Vy/Main/MainLocal.h"

void CompositeCacheInit()
{
}

void CompositeReleaseAll()
{
}

void ModelSetKeepUnused(bool)
{
}

void ModelSuspendImpostors(bool)
{
}

void ModelForceFullDetail(bool)
{
}

void ModelFlushUnused()
{
}

void AgentAdvance(uint32_t)
{
}

void AgentShutdown()
{
}

