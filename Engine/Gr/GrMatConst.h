// Shader constant registry: every constant name that shader programs read gets a small id, fixed
// for the life of the process (dense from 0 in order of first registration), so that the code
// that sets a value and the back end that compiled a program agree without comparing strings.
// Names compare exactly (case-sensitive). A name registered again with another register count
// is logged and keeps the smaller count. No lock: the content code and the back ends' flushes
// run on the graphics core's thread.
#pragma once

#include "Base/Rtl/Types.h"

// The id of the constant, registered with `registers` four-float registers when new (slot 24).
uint32_t GrMatConstRegister(const char* name, uint32_t registers);
// GrMatConstRegister(name, 1).
uint32_t GrMatConstGetId(const char* name);
// The name of an id, "" for an id never given (slot 25).
const char* GrMatConstGetName(uint32_t id);
// The register count of a registered id, 0 for an unknown one.
uint32_t GrMatConstGetRegisters(uint32_t id);

void GrMatConstResetForTests();
