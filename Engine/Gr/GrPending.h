// Loads that progress only while frames are presented: texture files are decoded and material
// files polled once per presented frame.
//
// Threads: the graphics core's thread.
#pragma once

// Whether a texture or material file is still being read.
bool GrHasPendingLoads();
