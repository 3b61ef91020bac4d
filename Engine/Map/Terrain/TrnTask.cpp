// The task manager: five FIFO queues of keyed tasks; the oldest key runs first, type by type.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Err.h"

namespace
{

// Allocation tags indexed by task type, so their order must follow the TASK_ values.
const char* const s_taskTags[TASKS] = {"ITerrain::BuildTask", "ITerrain::PredecimateTask", "ITerrain::DecimateTask",
                                       "ITerrain::LightTask", "ITerrain::TextureTask"};

// Compares just the queue heads, which is enough while keys are queued in rising order. The strict
// comparison gives a tie to the lower type: heads 7, 5 and 5 choose type 1.
void IChooseBest(TrnTaskMgr* tasks)
{
    uint32_t best = TASK_NONE;
    for (uint32_t type = 0; type < TASKS; ++type)
        if (tasks->queue[type].count && (best == TASK_NONE || tasks->queue[type].headKey < tasks->queue[best].headKey))
            best = type;
    if (tasks->total)
        ASSERT_TEXT(best != TASK_NONE, "bestTask != TASK_NONE");
    tasks->activeTask = best;
    tasks->activeKey = best == TASK_NONE ? 0 : tasks->queue[best].headKey;
}

// Keeps to the active key while a queue of the same or a later type has it at its head, so one
// key's work goes through the types in order. When none has, a new key is chosen.
void IAdvance(TrnTaskMgr* tasks)
{
    ASSERT_TEXT(tasks->activeTask < TASKS, "m_activeTask < TASKS");
    uint32_t type = tasks->activeTask;
    while (type < TASK_NONE && !(tasks->queue[type].count && tasks->queue[type].headKey == tasks->activeKey))
        ++type;
    ASSERT_TEXT(type <= TASK_NONE, "m_activeTask <= TASK_NONE");
    tasks->activeTask = type;
    if (type == TASK_NONE)
        IChooseBest(tasks);
}

void IRemove(TrnTaskMgr* tasks, uint32_t type, TrnTask* task)
{
    TrnTaskFifo& q = tasks->queue[type];
    const bool head = q.list.Head() == task;
    q.list.Unlink(task);
    // The task was built by placement new in pool memory, so its link is destroyed by hand before
    // the block goes back.
    task->link.~TLink();
    PoolFree(&tasks->pools[type], task);
    --q.count;
    --tasks->total;
    if (!head)
        return;
    q.headKey = q.count ? q.list.Head()->key : 0;
    // The active choice moves only when its own queue has run out of the active key. With key 5
    // active, a next head of 5 changes nothing and a next head of 6 advances.
    if (type == tasks->activeTask && (!q.count || q.headKey != tasks->activeKey))
        IAdvance(tasks);
}

} // namespace

void TrnTaskMgrInit(TrnTaskMgr* tasks)
{
    for (TrnTaskFifo& q : tasks->queue)
    {
        q.list.SetLinkOffset(LinkOffsetOf(&TrnTask::link));
        q.count = 0;
        q.headKey = 0;
    }
    for (CPool& pool : tasks->pools)
        PoolInit(&pool);
    tasks->activeKey = 0;
    tasks->activeTask = TASK_NONE;
    tasks->total = 0;
}

void TrnTaskMgrFree(TrnTaskMgr* tasks)
{
    for (uint32_t type = 0; type < TASKS; ++type)
    {
        TrnTaskFifo& q = tasks->queue[type];
        while (TrnTask* task = q.list.Head())
        {
            // Unlinking first is what makes Head give the next task and the loop end.
            q.list.Unlink(task);
            task->link.~TLink();
            PoolFree(&tasks->pools[type], task);
        }
        q.count = 0;
        ASSERT_TEXT(!q.list.Head(), "!m_queue.Head()");
        PoolDestroy(&tasks->pools[type]);
    }
    tasks->total = 0;
    tasks->activeTask = TASK_NONE;
    tasks->activeKey = 0;
}

void TrnTaskQueue(TrnTaskMgr* tasks, uint32_t type, uint32_t key, Coord2u coord)
{
    switch (type)
    {
    case TASK_BUILD:
    case TASK_PREDECIMATE:
    case TASK_DECIMATE:
    case TASK_LIGHT:
    case TASK_TEXTURE: break;
    default: ASSERT_FAIL("No valid case for switch variable 'taskType'");
    }
    TrnTask* task = new (PoolAlloc(&tasks->pools[type], sizeof(TrnTask), s_taskTags[type])) TrnTask{key, {}, coord, 0, 0};
    TrnTaskFifo& q = tasks->queue[type];
    // New tasks join behind the older ones, so the cached head key changes here only for an empty
    // queue. The active type and key are left alone, even for a smaller key.
    if (!q.count)
        q.headKey = key;
    q.list.Link(task, LIST_LINK_BEFORE);
    ++q.count;
    ++tasks->total;
}

void TrnTaskQueueDecimate(TrnTaskMgr* tasks, uint32_t key)
{
    TrnTaskQueue(tasks, TASK_DECIMATE, key, {0, 0});
}

TrnTask* TrnTaskHead(TrnTaskMgr* tasks, uint32_t type)
{
    return tasks->queue[type].list.Head();
}

// Finishes the head of the type's queue and frees it, so the caller must not touch its task
// pointer afterwards. An empty queue is ignored.
void TrnTaskComplete(TrnTaskMgr* tasks, uint32_t type)
{
    TrnTask* task = tasks->queue[type].list.Head();
    if (!task)
        return;
    IRemove(tasks, type, task);
}

void TrnTaskCancel(TrnTaskMgr* tasks, uint32_t type, Coord2u coord)
{
    TrnTaskFifo& q = tasks->queue[type];
    for (TrnTask* task = q.list.Head(); task; task = q.list.Next(task))
        if (task->coord.x == coord.x && task->coord.y == coord.y)
        {
            IRemove(tasks, type, task);
            // Stops at the first match: the task is freed, so the loop could not step on from it.
            return;
        }
}

uint32_t TrnTaskActiveKey(TrnTaskMgr* tasks)
{
    // The choice is put off until someone asks, since queuing into an idle manager leaves
    // TASK_NONE active. With no tasks the key is 0, which a real key could also be, so total tells
    // the two apart.
    if (tasks->total && tasks->activeTask == TASK_NONE)
        IChooseBest(tasks);
    return tasks->activeKey;
}
