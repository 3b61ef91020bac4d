// The creation preview: the "Doll" panel keeps the pregame scene's creation character in step
// with the creation context. It sends the appearance word when it changes (clearing the nine
// item channels first when the sex, profession or campaign changed), puts on each creation
// slot's item only when all of the item's model files are in the archive, and hides what does
// not belong to the step: the weapons show only in the body step, the head item only there and
// while "show head" is on. Items still downloading wait in a bit set, each with an icon in the
// "Download" row (no icon for the weapon slots), and are put on at the first prepare after their
// last file arrived.
//
// A waiting slot whose item went (0) is cleared; a file the download layer will not bring any more
// ends the wait for its item (logged once; the slot shows nothing). Once the play request for the
// created character is out the doll dresses nothing more.
//
// Interface thread only.
#pragma once

#include "Base/Rtl/Types.h"

// Whether an archive file is here: 1 ready, 0 still coming (asked for once), -1 it will not come.
struct CrDollFiles
{
    int (*fileState)(uint32_t fileId);
    // The item's model files: a composite item's files, else its one file; false for no item.
    bool (*itemFiles)(uint32_t item, uint32_t* files, unsigned max, unsigned* count);
    bool (*itemKnown)(uint32_t item);
};
// Null: the archive, the download layer and the item client.
void CrDollSetFiles(const CrDollFiles* files);

// Icon cell of an item equip slot in the download row; 0 for none.
unsigned CrDollIconCell(unsigned equipSlot);
