// Map load progress: nested weighted progress of one load, creation or expansion, reported as
// one value from 0 to 1.
//
// Each level of work claims a share (cost) of the range of the task in progress; ending a task
// reports the end of its range through the callback. Consecutive tasks of one parent follow each
// other. The tracker lives on the caller's stack for one operation and belongs to one thread.
// Misuse (a cost above 1, ending the bottom range) is an assertion.
#pragma once

#include "Base/Rtl/Array.h"

// Called with 0, the user data and the new value.
using MsProgressProc = void (*)(uint32_t zero, uintptr_t userData, float value);

struct MsProgressRange
{
    float start, end;
};

struct MsProgress
{
    MsProgressProc callback = nullptr;
    uintptr_t userData = 0;
    float value = 0;    // the last value reached
    float current = 0;  // where the next task starts
    float reported = 0; // the last value handed to the callback
    TArray<MsProgressRange> m_tasks{32};

    MsProgress() = default;
    MsProgress(const MsProgress&) = delete;
    MsProgress& operator=(const MsProgress&) = delete;
};

// Resets to one bottom range {0, 1}.
void MsProgressInit(MsProgress* progress, MsProgressProc callback, uintptr_t userData);
void MsProgressBeginTask(MsProgress* progress, float cost);
void MsProgressEndTask(MsProgress* progress);
// Reports a fraction of the task in progress without ending it.
void MsProgressSetFraction(MsProgress* progress, float fraction);
