#include "Vy/Ui/Store/StoreSkillList.h"

#include "Vy/Ui/Store/StoreFiles.h"
#include "Vy/Ui/Store/StorePages.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiIcon.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t SKILL_LIST_CHILD_LIST = 0;
constexpr uint32_t SKILL_LIST_CHILD_LABEL = 1;
constexpr uint32_t SKILL_LIST_TEXT_LABEL = 353;
constexpr uint32_t SKILL_LIST_LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t SKILL_LIST_FRAMELIST_STYLES = 0x20300;
constexpr uint32_t SKILL_ROW_MSG_SHOW = 84;
constexpr uint32_t SKILL_ROW_MSG_SKILLS = 95; // lparam -> uint32_t[2]
constexpr uint32_t SKILL_LIST_MSG_NAME = 96;  // wparam key, lparam text
constexpr uint32_t SKILL_ROW_COLOR_ELITE = 0xFFE6B932;
constexpr uint32_t SKILL_ROW_COLOR = 0xFFF0F0F0;
constexpr float SKILL_ROW_ICON = 32.0f;
constexpr float SKILL_LIST_HALF_LINE = 8.0f;
constexpr int32_t SKILL_LIST_TEXT_STYLE = 8; // the label's and the group headers'
constexpr float SKILL_HEADER_GAP = 4.0f;
constexpr unsigned SKILL_LAST_ID = SKILLS - 1;
constexpr uint32_t SKILL_SKIPPED_FLAGS = SKILLFLAG_LIMITED | SKILLFLAG_NOT_PVP;

struct ISkillPack
{
    uint32_t item, chapter, lastProfession;
    bool core;
};

const ISkillPack s_skillPacks[] = {
    {27, 1, 6, true},   {28, 2, 8, true},   {29, 3, 10, true},  {49, 0, 6, false},
    {50, 1, 6, false},  {51, 2, 8, false},  {52, 3, 10, false}, {53, 4, 10, false},
};

// The header text of each profession's group.
uint32_t ISkillHeaderText(uint32_t profession)
{
    if (profession == 0)
        return 57818;
    if (profession <= 8)
        return 2040 + profession;
    return profession == 9 ? 31548 : 31549;
}

struct ISkillRecord
{
    uint32_t chapter;
    char16_t name[STORE_SKILL_NAME_UNITS];
    uint32_t profession;
    uint32_t skill;
};

void ISkillDecode(unsigned frameId, uint32_t skill, uint32_t key)
{
    const ConstSkillData* data = ConstSkillGetData(skill);
    FrameDecodeCodedText(frameId, TextEncodeString(data->name), key);
}

uint32_t ISkillIconFile(uint32_t skill)
{
    return UiSkillGetIconFileId(skill, true);
}

const StoreSkillSource s_tableSkills = {StoreSkillNextOf, ConstSkillGetData, ISkillDecode, ISkillIconFile};
const StoreSkillSource* s_skillSource = &s_tableSkills;

// ---- Row ----------------------------------------------------------------------------------------

HFrameImageList s_skillIcons;
unsigned s_skillIconUsers = 0;

class CStoreSkillRow : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        if (!s_skillIconUsers++)
            s_skillIcons = UiIconCreateImage(64, 0);
        for (uint32_t cell = 0; cell < 2; ++cell)
        {
            FrameCreate(m_frameId, 0x300, cell, UiCtlTextFrameProc, 0, u"Name");
            m_cells[cell].slot = s_skillIcons ? FrameImageListAllocIndex(s_skillIcons) : 0;
        }
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void OnFrameDestroy() override
    {
        if (s_skillIcons)
            for (const ICell& cell : m_cells)
                FrameImageListFreeIndex(s_skillIcons, cell.slot);
        if (!--s_skillIconUsers)
        {
            HandleCloseSafe(s_skillIcons);
            s_skillIcons = HFrameImageList();
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (hdr.msgId == SKILL_ROW_MSG_SHOW)
        {
            Show(0, (const ISkillRecord*)wparam);
            Show(1, (const ISkillRecord*)lparam);
            FrameRequestLayout(m_frameId);
            return true;
        }
        if (hdr.msgId == SKILL_ROW_MSG_SKILLS && lparam)
        {
            ((uint32_t*)lparam)[0] = m_cells[0].skill;
            ((uint32_t*)lparam)[1] = m_cells[1].skill;
            *result = 1;
            return true;
        }
        return false;
    }

    void OnFrameTick(const FrameMsgUpdateTick&) override
    {
        bool changed = false;
        for (ICell& cell : m_cells)
            if (cell.skill && !cell.ready && IconReady(cell))
                changed = true;
        if (changed)
            FrameClearContent(m_frameId);
    }

    void OnFramePaint(const FrameMsgContent& content) override
    {
        if (!s_skillIcons)
            return;
        const float half = content.clientWidth / 2;
        for (unsigned i = 0; i < 2; ++i)
        {
            const ICell& cell = m_cells[i];
            if (!cell.skill || !cell.ready)
                continue;
            const float x = i * half, top = content.clientHeight;
            FrameAddImage(m_frameId, {x, top - SKILL_ROW_ICON, x + SKILL_ROW_ICON, top}, s_skillIcons, cell.slot, 1,
                          nullptr);
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float half = layout.clientWidth / 2;
        for (unsigned i = 0; i < 2; ++i)
        {
            const unsigned name = FrameGetChild(m_frameId, i);
            if (!m_cells[i].skill)
                continue;
            const float x = i * half + SKILL_ROW_ICON + SKILL_LIST_HALF_LINE;
            const float width = std::max(half - SKILL_ROW_ICON - 2 * SKILL_LIST_HALF_LINE, 1.0f);
            const float height = FrameMeasure(name, {width, 0}).y;
            FrameSetRect(name, {x, layout.clientHeight - SKILL_ROW_ICON / 2 - height / 2}, {width, height});
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const float half = measure->availableWidth / 2;
        float height = SKILL_ROW_ICON + SKILL_LIST_HALF_LINE;
        for (unsigned i = 0; i < 2; ++i)
            if (m_cells[i].skill)
            {
                const float width = std::max(half - SKILL_ROW_ICON - 2 * SKILL_LIST_HALF_LINE, 1.0f);
                height = std::max(height, FrameMeasure(FrameGetChild(m_frameId, i), {width, 0}).y);
            }
        measure->result = {measure->availableWidth, height};
    }

private:
    struct ICell
    {
        uint32_t skill = 0;
        bool ready = false;
        bool elite = false;
        unsigned slot = 0;
    };

    void Show(unsigned index, const ISkillRecord* record)
    {
        ICell& cell = m_cells[index];
        const unsigned name = FrameGetChild(m_frameId, index);
        cell = {0, false, false, cell.slot};
        if (!record)
        {
            CtlTextSetText(name, u"");
            return;
        }
        cell.skill = record->skill;
        const ConstSkillData* data = s_skillSource->data(record->skill);
        cell.elite = data && (data->flags & SKILLFLAG_ELITE);
        CtlTextSetText(name, record->name);
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, (uintptr_t)(cell.elite ? SKILL_ROW_COLOR_ELITE : SKILL_ROW_COLOR), 0);
        IconReady(cell);
        FrameClearContent(m_frameId);
    }

    bool IconReady(ICell& cell)
    {
        if (!StoreFileRequest(s_skillSource->iconFile(cell.skill), false))
            return false;
        cell.ready = true;
        if (s_skillIcons)
            UiIconSetSkillImage(s_skillIcons, cell.slot, cell.skill, cell.elite ? (uint32_t)UI_ICON_STATE_A : 0u);
        return true;
    }

    ICell m_cells[2];
};

uintptr_t IStoreSkillRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CStoreSkillRow>(hdr, wparam, lparam);
}

// ---- Group header -------------------------------------------------------------------------------

// A group's header: the store mark at the left, the profession's name beside it (create
// parameter: the profession).
class CStoreSkillGroupHeader : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const unsigned text = FrameCreate(m_frameId, 0x300, HEADER_TEXT, UiCtlTextFrameProc,
                                          (uintptr_t)TextEncodeString(ISkillHeaderText((uint32_t)createParam)), u"Text");
        FrameSetTextStyle(text, SKILL_LIST_TEXT_STYLE);
        FrameCreate(m_frameId, 0x300, HEADER_MARK, StoreMarkProc, 0, u"Mark");
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const Vec2 text = FrameMeasure(FrameGetChild(m_frameId, HEADER_TEXT), {0, 0});
        measure->result = {STORE_MARK_SIDE + SKILL_HEADER_GAP + text.x, std::max(STORE_MARK_SIDE, text.y)};
    }

    // The mark and the name, both centred on the header's height.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        FrameSetRect(FrameGetChild(m_frameId, HEADER_MARK), {0, (layout.clientHeight - STORE_MARK_SIDE) / 2},
                     {STORE_MARK_SIDE, STORE_MARK_SIDE});
        const unsigned text = FrameGetChild(m_frameId, HEADER_TEXT);
        const Vec2 size = FrameMeasure(text, {0, 0});
        FrameSetRect(text, {STORE_MARK_SIDE + SKILL_HEADER_GAP, (layout.clientHeight - size.y) / 2}, size);
    }

private:
    enum : uint32_t
    {
        HEADER_TEXT = 0,
        HEADER_MARK = 1,
    };
};

uintptr_t IStoreSkillGroupHeaderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CStoreSkillGroupHeader>(hdr, wparam, lparam);
}

// ---- List ---------------------------------------------------------------------------------------

class CStoreSkillList : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned label = FrameCreate(m_frameId, 0x300, SKILL_LIST_CHILD_LABEL, UiCtlTextFrameProc,
                                           (uintptr_t)TextEncodeString(SKILL_LIST_TEXT_LABEL), u"Label");
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, SKILL_LIST_LABEL_COLOR, 0);
        FrameSetTextStyle(label, SKILL_LIST_TEXT_STYLE);
        FrameCreate(m_frameId, SKILL_LIST_FRAMELIST_STYLES, SKILL_LIST_CHILD_LIST, CtlFrameListProc, 0, u"List");
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        if (hdr.msgId == SKILL_LIST_MSG_NAME)
        {
            OnName((uint32_t)wparam, (const char16_t*)lparam);
            return true;
        }
        if (hdr.msgId != STORE_SKILL_MSG_FILL)
            return false;
        StoreSkillCounts counts = {0, 0};
        Fill((uint32_t)wparam, &counts);
        if (lparam)
            *(StoreSkillCounts*)lparam = counts;
        return true;
    }

    void OnFrameTextReady(const FrameMsgTextDecoded& decoded) override { OnName(decoded.key, decoded.text); }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const unsigned label = FrameGetChild(m_frameId, SKILL_LIST_CHILD_LABEL);
        const float labelHeight = FrameMeasure(label, {layout.clientWidth, 0}).y;
        float top = layout.clientHeight;
        FrameSetRect(label, {0, top - labelHeight}, {layout.clientWidth, labelHeight});
        top -= labelHeight + SKILL_LIST_HALF_LINE;
        FrameSetRect(FrameGetChild(m_frameId, SKILL_LIST_CHILD_LIST), {0, 0}, {layout.clientWidth, std::max(top, 0.0f)});
    }

private:
    struct IGroup
    {
        std::vector<ISkillRecord> records;
        bool header = false;
        uint32_t firstEntry = 0;
    };

    unsigned List() const { return FrameGetChild(m_frameId, SKILL_LIST_CHILD_LIST); }

    void Clear()
    {
        const unsigned list = List();
        for (uint32_t entry = 0; entry < m_entries; ++entry)
            if (const unsigned frame = CtlFrameListGetItemFrameId(list, entry))
                FrameDestroy(frame);
        for (auto& chapter : m_groups)
            for (IGroup& group : chapter)
                group = IGroup();
        m_entries = 0;
    }

    void Fill(uint32_t item, StoreSkillCounts* counts)
    {
        Clear();
        uint32_t chapter = 0, last = 0;
        bool core = false;
        if (!StoreSkillPackOf(item, &chapter, &last, &core))
            return;
        const unsigned list = List();
        for (uint32_t profession = 0; profession <= last; ++profession)
        {
            IGroup& group = m_groups[chapter][profession];
            const unsigned header =
                CtlFrameListCreateItem(list, 0x300, m_entries, IStoreSkillGroupHeaderProc, profession);
            group.header = true;
            group.firstEntry = m_entries++;
            unsigned coreSkills = 0;
            if (core)
                coreSkills = Collect(0, chapter, profession, &group);
            Collect(chapter, chapter, profession, &group);
            counts->core += coreSkills;
            const unsigned rows = ((unsigned)group.records.size() + 1) / 2;
            for (unsigned row = 0; row < rows; ++row)
                CtlFrameListCreateItem(list, 0x300, m_entries++, IStoreSkillRowProc, 0);
            // Ask for the names only now: an answer may come before the call returns.
            const std::vector<ISkillRecord> asked = group.records;
            for (const ISkillRecord& record : asked)
            {
                const uint32_t key = StoreSkillDecodeKey(record.chapter, record.profession, record.skill);
                if (key != STORE_SKILL_KEY_NONE)
                    s_skillSource->decode(m_frameId, record.skill, key);
            }
            if (!core && group.records.empty() && header)
                FrameShow(header, false);
            counts->other += (uint32_t)group.records.size() - coreSkills;
        }
        FrameRequestLayout(list);
    }

    // The skills of the chapter and profession, recorded under the group's chapter; their count.
    unsigned Collect(uint32_t skillChapter, uint32_t groupChapter, uint32_t profession, IGroup* group)
    {
        unsigned count = 0;
        for (uint32_t skill = s_skillSource->next(skillChapter, profession, 0); skill;
             skill = s_skillSource->next(skillChapter, profession, skill))
        {
            const ConstSkillData* data = s_skillSource->data(skill);
            if (!data || (data->flags & SKILL_SKIPPED_FLAGS))
                continue;
            ISkillRecord record = {};
            record.chapter = groupChapter;
            record.profession = profession;
            record.skill = skill;
            group->records.push_back(record);
            ++count;
        }
        return count;
    }

    void OnName(uint32_t key, const char16_t* text)
    {
        const uint32_t chapter = key >> 24, profession = (key >> 16) & 0xFF, skill = key & 0xFFFF;
        if (chapter >= STORE_SKILL_CHAPTERS || profession >= STORE_SKILL_PROFESSIONS || !text)
            return;
        IGroup& group = m_groups[chapter][profession];
        for (ISkillRecord& record : group.records)
            if (record.skill == skill)
            {
                StrCopy(record.name, text, STORE_SKILL_NAME_UNITS);
                break;
            }
        for (const ISkillRecord& record : group.records)
            if (!record.name[0])
                return;
        std::stable_sort(group.records.begin(), group.records.end(),
                         [](const ISkillRecord& a, const ISkillRecord& b) { return StrCmp(a.name, b.name) < 0; });
        const unsigned list = List();
        for (size_t k = 0; 2 * k < group.records.size(); ++k)
        {
            const unsigned row = CtlFrameListGetItemFrameId(list, group.firstEntry + 1 + (uint32_t)k);
            const ISkillRecord* second = 2 * k + 1 < group.records.size() ? &group.records[2 * k + 1] : nullptr;
            if (row)
                FrameSendMsg(row, SKILL_ROW_MSG_SHOW, (uintptr_t)&group.records[2 * k], (uintptr_t)second);
        }
    }

    IGroup m_groups[STORE_SKILL_CHAPTERS][STORE_SKILL_PROFESSIONS];
    uint32_t m_entries = 0;
};

} // namespace

bool StoreSkillPackOf(uint32_t item, uint32_t* chapter, uint32_t* lastProfession, bool* core)
{
    for (const ISkillPack& pack : s_skillPacks)
        if (pack.item == item)
        {
            *chapter = pack.chapter;
            *lastProfession = pack.lastProfession;
            *core = pack.core;
            return true;
        }
    return false;
}

uint32_t StoreSkillDecodeKey(uint32_t chapter, uint32_t profession, uint32_t skill)
{
    if (chapter >= 0xFF || profession >= 0xFF || skill >= 0xFFFF)
    {
        LogMsg(LOG_ERROR, "Store: no name key for skill %u of chapter %u, profession %u", skill, chapter, profession);
        return STORE_SKILL_KEY_NONE;
    }
    return chapter << 24 | profession << 16 | skill;
}

void StoreSkillListSetSource(const StoreSkillSource* source)
{
    s_skillSource = source ? source : &s_tableSkills;
}

uint32_t StoreSkillNextOf(uint32_t chapter, uint32_t profession, uint32_t cursor)
{
    for (uint32_t skill = cursor + 1; skill <= SKILL_LAST_ID; ++skill)
    {
        const ConstSkillData* data = ConstSkillGetData(skill);
        if (data && data->category == 1 && data->chapter == chapter && data->profession == profession)
            return skill;
    }
    return 0;
}

uintptr_t StoreSkillListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CStoreSkillList>(hdr, wparam, lparam);
}

void StoreSkillListOnName(unsigned listFrame, uint32_t key, const char16_t* text)
{
    FrameSendMsg(listFrame, SKILL_LIST_MSG_NAME, key, (uintptr_t)text);
}

bool StoreSkillListRowSkills(unsigned listFrame, uint32_t entry, uint32_t skills[2])
{
    const unsigned row = CtlFrameListGetItemFrameId(FrameGetChild(listFrame, SKILL_LIST_CHILD_LIST), entry);
    skills[0] = skills[1] = 0;
    return row && FrameSendMsg(row, SKILL_ROW_MSG_SKILLS, 0, (uintptr_t)skills) != 0;
}
