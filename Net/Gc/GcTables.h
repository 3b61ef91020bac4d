// Registration of the authentication and game-connection tables with their handlers.
#pragma once

#include "Net/Proto/GcProto.h"

void GcAuthTablesRegister();
void GcGameTablesRegister();
