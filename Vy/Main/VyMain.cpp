// Process entry. The command line is read by the start step itself; only a request for the
// options (--help, -help, -h) is answered here, before anything starts.
#include "Vy/Main/Main.h"
#include "Vy/Param/ParamUsage.h"

#include <cstring>

int main(int argc, char** argv, char**)
{
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-help") || !strcmp(argv[i], "-h"))
        {
            ParamPrintUsage(stdout);
            return 0;
        }
    return MainRun();
}
