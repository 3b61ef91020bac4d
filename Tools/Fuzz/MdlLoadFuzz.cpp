// Fuzz target of the model loader: arbitrary bytes as the expanded stream of a model file id, loaded
// into its geometry and skeleton records, with its cameras, its graphics geosets and, when both
// records hold something, the geometry combined onto the skeleton as a composite would be. Any
// fault shows as a sanitizer report; refusals are expected and only logged. Seeds: scripts/fuzz-models
// writes them with MdlFuzzSeeds.
#include "MdlFuzzSupport.h"

#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Exe/Riff.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MdlFuzzSetUp();
    const uint32_t id = 0x5001;
    HFile stream = FileOpenArchiveId(HArchive(), id, 2, FILE_OPEN_WRITE, nullptr);
    FileWrite(stream, data, (unsigned)size);
    HandleClose(stream);
    char16_t name[4];
    FileMakeArchivePath(id, name);
    MdlGeom* geom = nullptr;
    MdlSkel* skel = nullptr;
    MdlLoadModelFile(name, &geom, &skel, nullptr);
    if (RiffGetType(data, (unsigned)size))
    {
        HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, (unsigned)size, data);
        MdlLoadCameras(skel, riff);
        HandleClose(riff);
    }
    MdlGeometryPrepare(geom);
    if (skel->IsValid() && geom->HasContent())
    {
        MdlGeom* composite = MdlGeometryRecordCreate(u"composite");
        const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
        uint32_t result = 0;
        ModelCombineGeometry(composite, 1, &geom, skel, blits, &result);
        MdlRecordDestroy(composite);
    }
    MdlLoadResetForTests();
    return 0;
}
