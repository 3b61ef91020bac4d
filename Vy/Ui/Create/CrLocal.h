// Shared by the creation panels.
#pragma once

#include "Base/Rtl/Err.h"
#include "Vy/Ui/Create/CrContext.h"

// Messages the creation frame sends its "Name" panel.
enum : uint32_t
{
    CR_NAME_MSG_GET = 84,           // wparam capacity, lparam char16_t* buffer
    CR_NAME_MSG_RELEASE_FOCUS = 85,
};

// The colour of the creation panels' labels.
constexpr uint32_t CR_LABEL_COLOR = 0xFFFFEAB8;

// Plays one of the creation screen's interface sounds (an archive file).
void CrPlaySound(uint32_t file);

// A panel's create parameter: the creation context.
inline CrContext* CrPanelContext(uintptr_t createParam)
{
    ASSERT_TEXT(createParam, "msg.createParam");
    return (CrContext*)createParam;
}
