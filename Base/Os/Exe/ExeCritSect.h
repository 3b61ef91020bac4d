// The lock primitive used by nearly every shared structure: a recursive mutex (the owning thread
// may enter again). Cheap when uncontended. Any thread.
#pragma once

#include <pthread.h>

struct CritSect
{
    pthread_mutex_t mutex;
};

CritSect* CritSectInit(CritSect* section);
void CritSectDestroy(CritSect* section);
void CritSectEnter(CritSect* section);
void CritSectLeave(CritSect* section);

// Enters a section for the life of a scope.
class CritSectScope
{
public:
    explicit CritSectScope(CritSect* section) : m_section(section) { CritSectEnter(section); }
    ~CritSectScope() { CritSectLeave(m_section); }
    CritSectScope(const CritSectScope&) = delete;
    CritSectScope& operator=(const CritSectScope&) = delete;

private:
    CritSect* m_section;
};

// Constant initialiser for a process-wide section that must be usable from the first static
// initialiser on, whatever the order of initialisation across files:
//   static CritSect s_lock = CRITSECT_STATIC_INIT;
#define CRITSECT_STATIC_INIT {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}
