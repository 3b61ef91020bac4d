#include "Engine/Sound/SndOpenAlLoad.h"

int SndOpenAlLibraryLoad()
{
    return 1;
}
