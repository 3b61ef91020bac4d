// The interface kit's art and form file (Tests/Support/Ui/UiContent.h, as the local realm serves
// them) in a temporary data archive that is the program's default archive while it lives; for
// benchmarks that draw the interface on a window. Header-only; the user links BaseRtlExe.
#pragma once

#include "Bench/Support/BenchArchive.h"
#include "Tests/Support/Ui/UiContent.h"

struct BenchKitArchive
{
    BenchArchive archive;

    BenchKitArchive()
    {
        if (!archive.IsOpen())
            return;
        archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
        for (const uicontent::ArtSpec& art : uicontent::Arts())
            archive.Put(art.id, uicontent::ArtFile(art));
    }
};
