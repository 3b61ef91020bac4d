// Process entry. The command line is read by the start step itself.
#include "Vy/Main/Main.h"

int main(int, char**, char**)
{
    return MainRun();
}
