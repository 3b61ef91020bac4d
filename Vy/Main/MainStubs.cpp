// Stand-ins for the subsystems the start-up calls before they exist. Each goes when its module
// lands; until then the client starts, says what it cannot do and ends cleanly.
#include "Vy/Main/MainLocal.h"

void CompositeCacheInit()
{
}

void CompositeReleaseAll()
{
}
