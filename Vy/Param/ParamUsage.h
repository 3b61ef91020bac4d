// The command line's options as a user reads them.
#pragma once

#include <cstdio>

// The options, one a line with the kind of value each takes, for a user who asks (--help).
void ParamPrintUsage(FILE* to);
