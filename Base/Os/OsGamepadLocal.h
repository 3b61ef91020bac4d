// Private to Base/Os: the default pad source.
#pragma once

#include "Base/Os/OsGamepad.h"

// The kernel event-device source (one process-wide object); never null.
OsGamepadSource* OsGamepadEvdevSource();
