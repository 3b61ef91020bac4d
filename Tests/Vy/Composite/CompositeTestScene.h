// The composite tests' scene: a data archive with a composite data file written by the test-side
// writer for profession 1 (race 0 for both sexes), its skeleton and body-part model files (each
// geometry's header flags word is its own file id, so part flags name their file), solid-colour
// item textures, and item client data served by the test instead of the item client.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/CompositeDataWriter.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/Gr/GrTexels.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeCache.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCli.h"

#include <map>
#include <memory>
#include <vector>

namespace cpstest
{
constexpr unsigned PROFESSION = 1;

// File ids: geometry of sex 0 at base, of sex 1 at base + 5.
enum : uint32_t
{
    SKELETON = 0x1000,
    FACE_A = 0x1100,
    FACE_B = 0x1200,
    HAIR = 0x1300,
    BODY3 = 0x1400,
    BODY4 = 0x1500,
    BODY5 = 0x1600,
    BODY6 = 0x1700,
    EMBLEM = 0x1800,
    CHEST = 0x2000,      // class 15 (component 3), textures at 0x2001..
    HELM = 0x2100,       // class 17 (component 2), overlay
    GLOVES = 0x2200,     // class 19 (component 1)
    OTHER_PROF = 0x2300, // class 15 of profession 2
    WEAPON = 0x3000,     // a linked model file
};

inline uint32_t Appearance(unsigned race, unsigned sex, unsigned face = 0, int height = 0)
{
    return CharDataAppearanceMake(3, PROFESSION) | CharDataAppearanceMake(4, race) | CharDataAppearanceMake(6, sex) |
           CharDataAppearanceMake(0, face) | CharDataAppearanceMake(5, (uint32_t)height & 15);
}

inline std::map<uint32_t, ItemCliData>& Items()
{
    static std::map<uint32_t, ItemCliData> items;
    return items;
}

inline const ItemCliData* ItemData(uint32_t id)
{
    auto it = Items().find(id);
    return it == Items().end() ? nullptr : &it->second;
}

// On the recording back end (CompositeScene), or on another graphics fixture (a Mesa one for
// pictures).
template <class Base>
class CompositeSceneOn : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        ConstStartup();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        m_log = LogQueueCreate(0);
        Items().clear();
        CompositeSetItemDataProcForTests(ItemData);
        Write();
    }
    void TearDown() override
    {
        CompositeReleaseAll();
        CompositeDataFree();
        CompositeSetItemDataProcForTests(nullptr);
        ModelResetForTests();
        LogQueueDestroy(m_log);
        m_archive.reset();
        Base::TearDown();
        ExeIoShutdown();
    }

    static void PutStream(uint32_t id, unsigned stream, const std::vector<uint8_t>& bytes)
    {
        HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }

    // A model file of one quad whose header flags word is `flags`.
    static void PutPart(uint32_t id, uint32_t flags)
    {
        mdlfile::Model m;
        mdlfile::Geometry g;
        g.modelSig = g.visSig = 1;
        g.forceGroup = true;
        g.flags = flags;
        g.layered = {mdlfile::OneTextureMtl()};
        g.geosets.push_back(mdlfile::QuadGeoset(0, 0, 0, 1, 1));
        m.geometry = g;
        m.texturePaths = {u"skin.dds"};
        PutModel(id, m);
    }

    // A model file as the archive holds it once downloaded: packed, and expanded beside.
    static void PutModel(uint32_t id, const mdlfile::Model& m)
    {
        PutStream(id, 0, mdlfile::Packed(m));
        PutStream(id, MDL_STREAM_EXPANDED, mdlfile::Expanded(m));
    }

    // A skeleton whose first cylinder is `height` tall.
    static void PutSkeleton(uint32_t id, float height)
    {
        mdlfile::Model m;
        m.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
        m.skeleton->cylinders = {mdlfile::Cylinder{0, 36, height, 0}};
        PutModel(id, m);
    }

    void PutTexture(uint32_t id, unsigned side, uint32_t argb)
    {
        m_archive->Put(id, ddsfile::Argb(side, side, [argb](unsigned, unsigned) { return argb; }));
    }

    std::array<uint32_t, 11> Files(uint32_t base, bool textures = false)
    {
        std::array<uint32_t, 11> f{};
        f[0] = base;
        f[5] = base + 5;
        if (textures)
        {
            f[1] = base + 0x10; // texture 0 of sex 0 (blit 1); its companion at + 0x11
            f[3] = base + 0x30; // texture 2 of sex 0 (blit 0)
            f[6] = base + 0x60;
            f[8] = base + 0x80;
        }
        return f;
    }

    void Write()
    {
        using W = CompositeDataWriter;
        W& w = m_writer;
        w.rows = 3;
        m_skeleton = w.AddItem(W::Header(0, PROFESSION), Files(SKELETON));
        m_faceA = w.AddItem(W::Header(10, PROFESSION), Files(FACE_A));
        m_faceB = w.AddItem(W::Header(10, PROFESSION), Files(FACE_B));
        m_hair = w.AddItem(W::Header(12, PROFESSION), Files(HAIR));
        m_body[0] = w.AddItem(W::Header(3, PROFESSION), Files(BODY3));
        m_body[1] = w.AddItem(W::Header(4, PROFESSION), Files(BODY4));
        m_body[2] = w.AddItem(W::Header(5, PROFESSION), Files(BODY5));
        m_body[3] = w.AddItem(W::Header(6, PROFESSION), Files(BODY6));
        m_emblem = w.AddItem(W::Header(7, PROFESSION), Files(EMBLEM));
        m_chest = w.AddItem(W::Header(15, PROFESSION), Files(CHEST, true));
        m_helm = w.AddItem(W::Header(17, PROFESSION, COMPOSITE_ITEM_OVERLAY), Files(HELM));
        m_gloves = w.AddItem(W::Header(19, PROFESSION), Files(GLOVES));
        m_otherProf = w.AddItem(W::Header(15, 2), Files(OTHER_PROF));
        for (unsigned row = 0; row < 3; ++row)
        {
            w.SetList(row, PROFESSION, COMPOSITE_LIST_FACES_SEX0, {m_faceA, m_faceB});
            w.SetList(row, PROFESSION, COMPOSITE_LIST_FACES_SEX1, {m_faceA, m_faceB});
            w.SetList(row, PROFESSION, COMPOSITE_LIST_HAIR_SEX0, {m_hair});
            w.SetList(row, PROFESSION, COMPOSITE_LIST_HAIR_SEX1, {m_hair});
        }
        // Only race 0 has a skeleton and a body; the others borrow nothing (row 0 is the
        // profession's home row, so its lists stand in for empty ones elsewhere).
        w.SetList(0, PROFESSION, COMPOSITE_LIST_SKELETON, {m_skeleton});
        w.SetList(0, PROFESSION, 3, {m_body[0]});
        w.SetList(0, PROFESSION, 5, {m_body[1]});
        w.SetList(0, PROFESSION, 6, {m_body[2]});
        w.SetList(0, PROFESSION, 4, {m_body[3]});
        w.SetList(0, PROFESSION, COMPOSITE_LIST_EMBLEMS, {m_emblem});
        const std::vector<uint8_t> bytes = w.Bytes();
        ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
        for (uint32_t base : {SKELETON})
        {
            PutSkeleton(base, 72);
            PutSkeleton(base + 5, 72);
        }
        for (uint32_t base : {FACE_A, FACE_B, HAIR, BODY3, BODY4, BODY5, BODY6, EMBLEM, CHEST, HELM, GLOVES})
        {
            PutPart(base, base);
            PutPart(base + 5, base + 5);
        }
    }

    // An item of the item client: a composite item (by composite id) or a linked one (by type).
    uint32_t AddComposite(uint32_t itemId, uint32_t compositeId, uint16_t dye = 0, uint32_t flags = 0)
    {
        Items()[itemId] = ItemCliData{compositeId, 0, 0, dye, 0, ITEM_FLAG_COMPOSITE | flags};
        return itemId;
    }
    uint32_t AddLinked(uint32_t itemId, uint32_t fileId, uint8_t type)
    {
        Items()[itemId] = ItemCliData{fileId, type, 0, 0, 0, 0};
        return itemId;
    }

    // Pumps until the composite is no longer queued (at most `frames` times); answers the count.
    static unsigned Pump(unsigned frames = 8)
    {
        unsigned n = 0;
        for (; n < frames; ++n)
            CompositePump();
        return n;
    }

    static std::vector<uint32_t> Parts(HComposite c)
    {
        uint32_t ids[16];
        const unsigned n = CompositeGetPartsForTests(c, ids);
        return std::vector<uint32_t>(ids, ids + n);
    }

    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }

    // The ARGB colour of one texel of a texture (its data decoded).
    static uint32_t Texel(HGrTexture texture, unsigned x, unsigned y)
    {
        Coord2u dims{};
        const std::vector<uint32_t> texels = GrTestReadTexels(texture, &dims);
        return texels[(size_t)y * dims.x + x];
    }

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
    LogQueue* m_log = nullptr;
    CompositeDataWriter m_writer;
    uint16_t m_skeleton = 0, m_faceA = 0, m_faceB = 0, m_hair = 0, m_body[4] = {}, m_emblem = 0, m_chest = 0,
             m_helm = 0, m_gloves = 0, m_otherProf = 0;
};
using CompositeScene = CompositeSceneOn<GrCoreTest>;
} // namespace cpstest
