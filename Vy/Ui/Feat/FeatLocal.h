// What the feat board's parts share.
#pragma once

#include "Vy/Ui/Feat/Feat.h"

const FeatSource& FeatGetSource();
