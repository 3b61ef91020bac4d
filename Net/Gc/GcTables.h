// Registration of the authentication and game-connection tables with their handlers, and of the
// agents' rows of the game protocol (received 30..47, sent 12 and 13), whose sends go through
// MsgConnSend.
#pragma once

#include "Net/Proto/GcProto.h"

void GcAuthTablesRegister();
void GcGameTablesRegister();
void GcAgentTablesRegister();
