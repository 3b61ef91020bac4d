/*
 * Keeps a table of standing character models that grows on demand and is emptied at shutdown.
 * Setting or placing an index makes its record, while clearing and the getters look one up without
 * making it. A build reads the placement stored in the record, so the placement has to be stored
 * before the build to show. The gather pass then feeds the models near the eye into the caller's
 * draw list.
 */
#include "Vy/AgentView/AvMannequin.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/Model.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Download/DnApi.h"

namespace
{

struct Mannequin
{
    Vec2 facing = {1, 0};
    Vec3 position = {0, 0, 0};
    HComposite m_composite;
    HModel m_model;

    ~Mannequin()
    {
        // The destructor closes nothing itself: Close has to run before the delete, as
        // AvMannequinShutdown does.
        ASSERT_TEXT(!m_composite, "!m_composite");
        ASSERT_TEXT(!m_model, "!m_model");
    }
    void Close()
    {
        HandleCloseSafe(m_composite);
        HandleCloseSafe(m_model);
        // Emptied so that a second Close or the destructor's checks do not meet handles already
        // closed.
        m_composite = {};
        m_model = {};
    }
};

TArray<Mannequin*> s_mannequins;

Mannequin* IGet(uint32_t index)
{
    if (index >= AV_MANNEQUINS)
    {
        LogMsg(LOG_ERROR, "Mannequin index %u is out of range", index);
        return nullptr;
    }
    // Gaps are filled with null: index 5 on an empty table adds six slots and makes one record.
    // Loops over the table therefore have to expect null.
    while (s_mannequins.Count() <= index)
        s_mannequins.Add(nullptr);
    if (!s_mannequins[index])
        s_mannequins[index] = new Mannequin;
    return s_mannequins[index];
}

Mannequin* IFind(uint32_t index)
{
    return index < s_mannequins.Count() ? s_mannequins[index] : nullptr;
}

} // namespace

void AvMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* items,
                    const uint32_t* dyeColors, const uint32_t* dyeTints)
{
    Mannequin* m = IGet(index);
    if (!m)
        return;
    m->Close();
    // Creation also fills m_model, which is tested further down before the model is posed.
    m->m_composite = CompositeCreatePlayer(COMPOSITE_CREATE_FULL_DETAIL, COMPOSITE_RES_FULL, appearance, m->position,
                                           &m->m_model, nullptr);
    TArray<uint32_t> worn(16);
    for (uint32_t i = 0; i < count; ++i)
        if (items[i])
        {
            CompositeSetItem(m->m_composite, items[i], dyeColors[i], dyeTints[i]);
            worn.Add(items[i]);
        }
    TArray<uint32_t> files(64);
    CompositeGetItemFileIds(worn.Count(), worn.Ptr(), &files);
    DownloadRequestFiles(files.Count(), files.Ptr(), DOWNLOAD_FLAG_HIGH_PRIORITY);
    if (!m->m_model)
        return;
    ModelSetPosition(m->m_model, m->position, {m->facing.x, m->facing.y, 0});
    ModelPlaySequenceById(m->m_model, MdlSeqId{AV_MANNEQUIN_SEQUENCE}, 0);
    ModelSetScale(m->m_model, AV_MANNEQUIN_SCALE);
}

void AvMannequinClear(uint32_t index)
{
    if (Mannequin* m = IFind(index))
        m->Close();
}

void AvMannequinSetPlacement(uint32_t index, const Vec3* position, const Vec2* facing)
{
    if (Mannequin* m = IGet(index))
    {
        m->position = *position;
        m->facing = *facing;
    }
}

void AvMannequinGather(const Vec3* eye, float, TArray<HGrModel>* models)
{
    for (Mannequin* m : s_mannequins)
    {
        if (!m || !m->m_model)
            continue;
        const float dx = m->position.x - eye->x, dy = m->position.y - eye->y, dz = m->position.z - eye->z;
        // Squares are compared to spare the root, so the limit is 25,000,000 and a model at
        // exactly 5000 is left out.
        if (dx * dx + dy * dy + dz * dz < AV_MANNEQUIN_DRAW_DISTANCE * AV_MANNEQUIN_DRAW_DISTANCE)
            ModelUpdate(m->m_model, 0, models, 0);
    }
}

void AvMannequinShutdown()
{
    for (Mannequin*& m : s_mannequins)
    {
        if (m)
            m->Close();
        delete m;
        m = nullptr;
    }
    s_mannequins.Clear();
}

unsigned AvMannequinGetCount()
{
    return s_mannequins.Count();
}

HComposite AvMannequinGetComposite(uint32_t index)
{
    const Mannequin* m = IFind(index);
    return m ? m->m_composite : HComposite();
}

HModel AvMannequinGetModel(uint32_t index)
{
    const Mannequin* m = IFind(index);
    return m ? m->m_model : HModel();
}
