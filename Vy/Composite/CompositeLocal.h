// Internals of the composite module: the objects behind the handles, the module lists, the texture
// blits. Included only by the module's own files.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Item/ItemCli.h"

struct CompositeItemRecord;

// ---- Component (one body part or armour item of a player) --------------------------------------

enum : uint32_t
{
    CPS_COMPONENT_ADJUST_FIRST = 0x1,  // texture 0 takes the first adjustment through its mask
    CPS_COMPONENT_ADJUST_SECOND = 0x2, // texture 2 takes the second through its mask
    CPS_COMPONENT_HALF = 0x8,
    CPS_COMPONENT_OVERLAY = 0x10,
    CPS_COMPONENT_PLACEHOLDER_0 = 0x20, // << i: texture i is an upscaled companion
    CPS_COMPONENT_PLACEHOLDERS = 0x1E0,
};

struct CICompositeComponent
{
    uint32_t m_flags = 0;
    uint32_t m_fileSet = 0; // 0 (sex 0) or 5 (sex 1)
    uint32_t m_id = 0;      // composite item id, 0 empty
    uint32_t m_geometry = 0;
    HGrTexture m_texture[4]; // colour map of blit 1, its dye mask, colour map of blit 0, its dye mask
    bool m_hasAdjust = false;
    bool m_hasAdjustSecond = false;
    ConstDyeRecord m_adjust{};       // texture 0 (hair colour or dye)
    ConstDyeRecord m_adjustSecond{}; // texture 2 (skin colour or dye)

    CICompositeComponent() = default;
    ~CICompositeComponent() { Clear(); }
    CICompositeComponent(const CICompositeComponent&) = delete;
    CICompositeComponent& operator=(const CICompositeComponent&) = delete;

    void Clear();
    // pending (may be null): whether a texture is still a placeholder.
    void Load(uint32_t id, unsigned sex, unsigned resolution, bool* pending);
    uint32_t GetGeometry(bool* overlay) const;
    void SetAdjust(const ConstDyeEntry& color);
    void SetAdjustSecond(const ConstDyeEntry& color);
    void SetDye(const ConstDyeRecord& dye);
    // Swaps arrived full-resolution textures in; answers whether placeholders remain.
    bool RefreshTextures();
    void Apply(HModel model, unsigned profession, unsigned sex, unsigned component, unsigned resolution) const;
};

// ---- Base (equip slots, costume overrides, linked models) --------------------------------------

class CICompositeBase : public CRefObject
{
public:
    CICompositeBase();
    ~CICompositeBase() override;

    virtual uint32_t GetItemClassFlags(unsigned slot);
    virtual void LoadSlot(unsigned slot);
    virtual void RefreshSlot(unsigned slot);
    virtual void RemoveItem(unsigned slot);
    virtual bool Update(); // true when done
    virtual bool AcceptLink(HModel model);
    virtual unsigned GetProfession(); // 11: none, no costume rules
    virtual bool IsPlayer() const { return false; }

    void SetSlotItem(unsigned slot, uint32_t itemId, uint32_t dye);
    uint32_t GetSlotItem(unsigned slot) const;
    const ItemCliData& GetSlotItemData(unsigned slot) const;
    HModel GetSlotLinkModel(unsigned slot, int second) const;
    // link -1: links 0 and 1.
    void SetLinkSlot(int link, unsigned slot);
    void QueueUpdate();

    HModel m_model;
    uint32_t m_linkDirty = 0;
    HModel m_linkModels[COMPOSITE_LINKS];
    uint8_t m_linkSlot[COMPOSITE_LINKS];
    ItemCliData m_slotItemData[COMPOSITE_SLOTS]{};
    uint32_t m_slotItemId[COMPOSITE_SLOTS]{};
    uint32_t m_slotOverride[COMPOSITE_SLOTS]{};
    TLink m_allLink;
    TLink m_pendingLink;
    uint32_t m_parts[16]{}; // the geometry files last given to the model (tests and diagnostics)
    unsigned m_partCount = 0;
    bool m_takesParts = true; // false: the model was made whole from its file and has no geometry parts

    // The model's geometry parts from a monster agent's composite ids.
    void SetAgentParts(uint32_t agentId);
    // Up to 8 composite ids of an agent whose class asks for them (more are logged); the count.
    static unsigned CollectAgentParts(uint32_t agentId, uint32_t* ids);

protected:
    void RefreshCostume(unsigned slot);
    bool UpdateLinks();
};

// Link of an item type: 0-3, -1 for both 0 and 1, -2 for none.
int CompositeGetSlotLink(unsigned itemType);
constexpr int CPS_LINK_BOTH = -1;
constexpr int CPS_LINK_NONE = -2;

// ---- Monster --------------------------------------------------------------------------------

class CICompositeMonster : public CICompositeBase
{
public:
    CICompositeMonster(uint32_t modelFileId, uint32_t geometryFileId, const Vec3& position);
    CICompositeMonster(uint32_t agentId, uint32_t classId, const Vec3& position, float* outScale);
};

// ---- Player ---------------------------------------------------------------------------------

class CICompositePlayer : public CICompositeBase
{
public:
    CICompositePlayer(uint32_t createFlags, unsigned resolution, uint32_t appearance, const Vec3& position,
                      float* outScale);
    ~CICompositePlayer() override;

    uint32_t GetItemClassFlags(unsigned slot) override;
    void LoadSlot(unsigned slot) override;
    void RefreshSlot(unsigned slot) override;
    void RemoveItem(unsigned slot) override;
    bool Update() override;
    bool AcceptLink(HModel model) override;
    unsigned GetProfession() override { return m_profession; }
    bool IsPlayer() const override { return true; }

    void SetItem(uint32_t id, uint32_t dye, uint32_t flags, uint32_t tint);
    bool SetAppearance(uint32_t appearance, float* outScale);
    void SetVisibility(uint32_t baseSet, uint32_t baseClear, uint32_t itemSet, uint32_t itemClear);
    void SetTabard(uint32_t teamColorId, const CompositeTabard* tabard);
    void GetSummary(CompositeSummary* summary) const;
    void ClearItems();
    void ClearEmblem();
    // Takes the other player's appearance and the items it wears (as they were given, dyes and
    // all); false, with nothing changed, when the appearance needs another composite (race, sex or
    // profession).
    bool CopyLook(const CICompositePlayer& from);

    static HModel CreateItemModel(uint32_t itemId, const Vec3& position);
    static uint32_t GetCompositeGeometry(uint32_t id, const CICompositePlayer* player);

    uint32_t m_appearance;
    CICompositeComponent m_componentBase[COMPOSITE_COMPONENTS];
    uint32_t m_partFlags[16]{};
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENTS]{};
    CICompositeComponent m_componentItem[COMPOSITE_COMPONENTS];
    uint16_t m_rebuildMask = 0xFFFF;
    uint16_t m_retextureMask = 0xFFFF;
    uint32_t m_pendingMask = 0;
    uint16_t m_showBase = 0xFFFF;
    uint16_t m_showItem = 0xFFFF;
    uint32_t m_createFlags;
    uint32_t m_profession = 0;
    uint32_t m_resolution;
    uint32_t m_race = 0;
    uint32_t m_sex = 0;
    bool m_empty = false; // no combination has assets: no geometry, no parts
    // How each component's item was last given (SetItem), so that another composite can be dressed
    // the same way.
    struct ItemDressing
    {
        uint32_t id, dye, flags, tint;
    };
    ItemDressing m_itemDressing[COMPOSITE_COMPONENTS]{};

private:
    void InitAppearance();
    void LoadBase(unsigned component, uint32_t id, uint32_t pendingBit);
    void MarkChanged(uint32_t changed);
};

// ---- Module state and helpers -------------------------------------------------------------------

// The item client's data of an item (null for none), or the tests' source.
const ItemCliData* ICompositeItemData(uint32_t itemId);
// The character client's answers about an agent (or the tests').
const uint32_t* ICompositeAgentClassData(uint32_t agentId);
bool ICompositeAgentEnumCompositeIds(uint32_t agentId, unsigned* cursor, uint32_t* id);
const uint32_t* ICompositeClassData(uint32_t classId);
uint32_t ICompositeAgentTint(uint32_t agentId);

void ICompositeLinkLive(CICompositeBase* composite);
void ICompositeUnlinkLive(CICompositeBase* composite);
void ICompositeQueue(CICompositeBase* composite);
CICompositeBase* ICompositeFirstLive();
CICompositeBase* ICompositeNextLive(CICompositeBase* composite);
const CICompositePlayer* ICompositeCurrentPlayer();

// The composite data record of an id, or null (logged) when the id names none.
const CompositeItemRecord* ICompositeFindItem(uint32_t id, const char* context);
// The archive path of a file id.
void ICompositePath(uint32_t fileId, char16_t path[8]);

// Textures (CompositeTex.cpp).
HGrTexture ICompositeCreateTexture(unsigned blitId, unsigned resolution, uint32_t textureFlags);
// The model of a skeleton with the composite textures: blit 1 only with model flag 1.
HModel ICompositeCreateModel(uint32_t skeletonFileId, unsigned resolution, const Vec3& position, uint32_t modelFlags);
void ICompositeTextureCopy(HModel model, HGrTexture source, unsigned profession, unsigned sex, unsigned blitId,
                           unsigned component, unsigned resolution, unsigned bltFlags);
void ICompositeTextureBlit(HModel model, HGrTexture source, unsigned profession, unsigned sex, unsigned blitId,
                           unsigned component, unsigned resolution, unsigned bltFlags, const ConstDyeRecord& adjust,
                           HGrTexture mask);
void ICompositeRenderTabard(HGrTexture dest, unsigned resolution, uint32_t teamColorId, const CompositeTabard* tabard);
void ICompositeAdjust(HGrTexture texture, const ConstDyeRecord& adjust);
