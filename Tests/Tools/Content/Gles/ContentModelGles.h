// The store's models loaded as the client loads them: the content writer's packed file expanded
// by the client's loader into an archive of a temporary folder, with an OpenGL ES device (Mesa).
#pragma once

#include "Engine/Gr/GrDevice.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlRecord.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrGlesModel.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tools/Content/Content.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvChar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ContentModelGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesModelTest::SetUp();
        OpenModelDevice(16, 16);
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &m_rows, &error)) << error;
    }
    // The store's model of a base id, as the client makes it; null when the store has no row.
    HModel Load(uint32_t base)
    {
        for (const ContentRow& row : m_rows)
            if (row.base == base && row.Stored())
            {
                const ContentWriter* writer = ContentFindWriter(row.writer);
                std::vector<uint8_t> packed;
                std::string error;
                EXPECT_TRUE(writer && writer->write({"", &m_rows}, row, &packed, &error)) << error;
                EXPECT_TRUE(MdlBloat(base, (unsigned)packed.size(), packed.data(), nullptr));
                return ModelCreateFromFile(mdlfile::ArchiveName(base).c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
            }
        return {};
    }
    // The head's point of the content's figures (where the pregame aims a portrait).
    static constexpr uint32_t HEAD_POINT = 0x9A20;
    // The sequence the character views play for an animation of their table (any stance), or -1.
    static int32_t LookupAnimation(CAvCharAnimSet* set, HModel model, unsigned animation)
    {
        uint32_t id = 0;
        int32_t index = -1;
        EXPECT_TRUE(AvCharAnimLookup(set, model, 0, animation, &id, &index)) << "animation " << animation;
        return index;
    }
    // Where the model's point is after playing the sequence for `seconds` from its start.
    static Vec3 PointAfter(HModel model, int32_t index, float seconds, uint32_t point)
    {
        ModelPlaySequence(model, (uint32_t)index, 0x2 | 0x4);
        TArray<HGrModel> drawn;
        ModelUpdate(model, seconds, &drawn, 0);
        TArray<Vec3> points;
        ModelCollectPoints(model, point, &points, nullptr);
        EXPECT_EQ(points.Count(), 1u);
        return points.Count() ? points[0] : Vec3{0, 0, 0};
    }
    uint32_t Base(const std::string& name) const
    {
        for (const ContentRow& row : m_rows)
            if (row.name == name)
                return row.base;
        return 0;
    }

    std::vector<ContentRow> m_rows;
};
