// The character stat frame (GmCharStatProc): one numeric stat of the player's character (the
// character client's stat table) as a label and a boxed value kept current, with a tooltip that
// explains it. The attributes window makes one per stat it shows; the create parameter is the stat
// index. Only the level (9) and the skill points (13) have words of their own: any other stat shows
// the empty label and logs once, at creation.
//
// Interface thread only. A stat index past the table is logged and the frame shows nothing.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

constexpr uint32_t GM_CHAR_STAT_CHILD = 0;

uintptr_t GmCharStatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The label's string id and the tooltip's coded text of a stat (stats 13 and 14 read through
// `stat`).
uint32_t GmCharStatLabel(unsigned stat);
const uint16_t* GmCharStatTip(unsigned stat, uint32_t (*statValue)(unsigned stat));
// Whether an open tooltip of the stat must be built again on a change of `changed`.
bool GmCharStatTipRefresh(unsigned stat, uint32_t msgId, uint32_t changed);
