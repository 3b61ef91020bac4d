/*
 * Switches integrated login off with constant answers, ignoring package and direction.
 */
#include "Platform/Sspi/Sspi.h"

bool SspiIsAvailable()
{
    return false;
}

SspiContext* SspiCreate(const char*, int)
{
    return nullptr;
}
