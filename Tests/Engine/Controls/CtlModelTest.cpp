// The model display controls on the recording back end: the drag model's content, and the 3D
// model control drawing a loaded model in its own viewport after a cleared depth buffer.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlModel.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Tests/Support/ModelFileWriter.h"

#include <sstream>

namespace
{

using namespace ctltest;

// A model of two quads on a chain of two transforms, one sequence of a second.
mdlfile::Model IQuadsModel()
{
    mdlfile::Model m;
    mdlfile::Geometry g;
    g.layered = {mdlfile::OneTextureMtl()};
    g.geosets = {mdlfile::QuadGeoset(0, 0, 0, 1, 0), mdlfile::QuadGeoset(0, 1, 0, 1, 1)};
    m.geometry = g;
    mdlfile::Skeleton k;
    k.tracks.resize(2);
    k.tracks[1].flags = 1;
    mdlfile::Sequence q;
    q.id = 7;
    q.end = 100000;
    k.sequences = {q};
    m.skeleton = k;
    m.texturePaths = {u"quad.dds"};
    return m;
}

// The dump's lines that start with the given command name (after the indentation).
unsigned ICount(const std::string& dump, const std::string& command)
{
    std::istringstream in(dump);
    unsigned n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(command) != std::string::npos && line.find_first_not_of(' ') == line.find(command))
            ++n;
    return n;
}

class CtlModelTest : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        frtest::s_labels.clear();
        // Models released from the test's own calls stamp their shared records on its clock.
        TimeContextStart(1, 0);
    }
    void TearDown() override
    {
        for (unsigned id : m_frames)
            if (FrameIsValid(id))
                FrameDestroy(id);
        ModelResetForTests();
        MdlLoadResetForTests();
        CtlFixture::TearDown();
    }
    std::u16string WriteModel(const char* name, const mdlfile::Model& m)
    {
        WriteFileBytes(m_dir.File(name), mdlfile::Expanded(m));
        return FromUtf8(m_dir.File(name));
    }
    unsigned Make3d(const Rect& rect)
    {
        const unsigned id = FrameCreate(0, FRAME_STYLE_VIEWPORT, 5, Ctl3dModelProc, 0, nullptr);
        Place(id, rect);
        m_frames.push_back(id);
        return id;
    }
    static Ctl3dModelLight Light(float intensity)
    {
        return {{255, 255, 255}, intensity, {0, 1, 0}, {40, 40, 40}, intensity};
    }
    std::vector<unsigned> m_frames;
};

TEST_F(CtlModelTest, TheDragModelDrawsTheModelItIsGivenOnLayerFour)
{
    const uint32_t red = 0xFFFF0000;
    HGrMaterial material = GrMaterialCreateSolidColor(&red);
    HGrModel quad = FrameModelQuad({0, 0, 10, 10}, {0, 0}, {1, 1}, material);
    HandleClose(material);
    frtest::ILabelModel(quad, "drag");

    const unsigned id = FrameCreate(0, 0, 3, CtlDragModelProc, 0, nullptr);
    m_frames.push_back(id);
    Place(id, {100, 100, 200, 200});
    Step();
    EXPECT_EQ(frtest::IDrawing(m_recorder->TakeDump()), "vp(0,0,1,1) vp(0,0,1,1)") << "nothing without a model";

    CtlDragModelSet(id, quad);
    HandleClose(quad); // the control holds its own
    Step();
    EXPECT_EQ(frtest::IDrawing(m_recorder->TakeDump()), "vp(0,0,1,1) [drag] vp(0,0,1,1)");

    CtlDragModelSet(id, HGrModel());
    Step();
    EXPECT_EQ(frtest::IDrawing(m_recorder->TakeDump()), "vp(0,0,1,1) vp(0,0,1,1)");
}

TEST_F(CtlModelTest, TheModelIsDrawnInTheControlsViewportAfterADepthClear)
{
    const unsigned id = Make3d({640, 480, 960, 720});
    Ctl3dModelSetModel(id, WriteModel("quads.mdl", IQuadsModel()).c_str());
    Ctl3dModelSetLight(id, Light(1));
    Ctl3dModelSetEye(id, {0, -10, 0});
    Ctl3dModelSetTarget(id, {0, 0, 0});
    Ctl3dModelPlaySequence(id, 7, 0);
    Step();
    const std::string dump = m_recorder->TakeDump();
    // The viewport is the control's rect as screen fractions; both quads are drawn in it.
    const std::string drawing = frtest::IDrawing(dump);
    EXPECT_NE(drawing.find("vp(0.5,0.5,0.75,0.75) [? ?]"), std::string::npos) << drawing;
    EXPECT_EQ(ICount(dump, "CLEAR"), 1u) << "the depth buffer, once";
    EXPECT_EQ(ICount(dump, "SET_FOG"), 2u) << "fog off while the model draws, then the state back";

    // Both intensities 0: no light. Replacing the model releases the first.
    Ctl3dModelSetLight(id, Light(0));
    Ctl3dModelSetModel(id, WriteModel("other.mdl", IQuadsModel()).c_str());
    EXPECT_EQ(ModelGetLiveCount(), 1u);
    Ctl3dModelSetLight(id, Light(0.5f));
    Step();
    EXPECT_NE(frtest::IDrawing(m_recorder->TakeDump()).find("vp(0.5,0.5,0.75,0.75) [? ?]"), std::string::npos);
    FrameDestroy(id);
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

TEST_F(CtlModelTest, AFileThatCannotBeDrawnShowsThePlaceholder)
{
    const unsigned id = Make3d({0, 0, 320, 240});
    Ctl3dModelSetModel(id, FromUtf8(m_dir.File("missing.mdl")).c_str());
    Ctl3dModelSetLight(id, Light(1));
    Step();
    EXPECT_NE(frtest::IDrawing(m_recorder->TakeDump()).find("vp(0,0,0.25,0.25) [?]"), std::string::npos);
}

} // namespace
