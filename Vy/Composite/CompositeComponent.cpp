// Components: one body part or armour item of a player composite, its geometry, its four
// textures from the cache and its colour adjustments.
#include "Base/Rtl/Err.h"
#include "Vy/Composite/CompositeCache.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Composite/CompositeLocal.h"

// Returns the component to its unloaded state, with id 0, which GetGeometry rejects. Closed
// handles are nulled so that a later Load or Clear does not close them again.
void CICompositeComponent::Clear()
{
    m_flags = m_fileSet = m_id = m_geometry = 0;
    for (HGrTexture& t : m_texture)
    {
        HandleCloseSafe(t);
        t = {};
    }
    m_hasAdjust = m_hasAdjustSecond = false;
}

// Fills the component from one item record. The sex picks a block of file slots: the geometry at
// m_fileSet, then the four textures at m_fileSet + 1 to + 4. Colours set earlier are kept, since
// only Clear resets them.
void CICompositeComponent::Load(uint32_t id, unsigned sex, unsigned resolution, bool* pending)
{
    ASSERT(id);
    const CompositeItemRecord& r = CompositeDataGetItem(id);
    m_fileSet = sex == 1 ? COMPOSITE_FILE_GEOMETRY_SET1 : COMPOSITE_FILE_GEOMETRY_SET0;
    m_flags = 0;
    if (r.header & COMPOSITE_ITEM_OVERLAY)
        m_flags |= CPS_COMPONENT_OVERLAY;
    if (resolution == COMPOSITE_RES_HALF)
        m_flags |= CPS_COMPONENT_HALF;
    // Classes below the first item class may always be coloured. Items need the matching file, at
    // + 2 or + 4, which becomes texture 1 or 3 and goes into the blit in Apply; a header bit can
    // also allow the second colour.
    if (CompositeItemClass(r) < COMPOSITE_CLASS_FIRST_ITEM)
        m_flags |= CPS_COMPONENT_ADJUST_FIRST | CPS_COMPONENT_ADJUST_SECOND;
    else
    {
        if (r.file[m_fileSet + 2])
            m_flags |= CPS_COMPONENT_ADJUST_FIRST;
        if (r.file[m_fileSet + 4] || (r.header & COMPOSITE_ITEM_SECOND_ADJUST))
            m_flags |= CPS_COMPONENT_ADJUST_SECOND;
    }
    m_id = id;
    m_geometry = r.file[m_fileSet];
    // Half resolution reads the companion directly and never waits; full resolution accepts a
    // placeholder while the file is missing.
    const unsigned mode = resolution == COMPOSITE_RES_HALF ? COMPOSITE_CACHE_HALF : COMPOSITE_CACHE_PREFER;
    for (unsigned i = 0; i < 4; ++i)
    {
        HandleCloseSafe(m_texture[i]);
        m_texture[i] = {};
        if (const uint32_t file = r.file[m_fileSet + 1 + i])
        {
            bool placeholder = false;
            m_texture[i] = CompositeCacheGetTexture(file, mode, &placeholder);
            // One bit for each texture, so texture 2 sets the first placeholder bit shifted left
            // by 2 and RefreshTextures can retry just that one.
            if (placeholder)
                m_flags |= CPS_COMPONENT_PLACEHOLDER_0 << i;
        }
    }
    if (pending)
        *pending = (m_flags & CPS_COMPONENT_PLACEHOLDERS) != 0;
}

uint32_t CICompositeComponent::GetGeometry(bool* overlay) const
{
    ASSERT(m_id);
    ASSERT(overlay);
    *overlay = (m_flags & CPS_COMPONENT_OVERLAY) != 0;
    return m_geometry;
}

void CICompositeComponent::SetAdjust(const ConstDyeEntry& color)
{
    ConstDyeEntryToRecord(&color, &m_adjust);
    m_hasAdjust = true;
}

void CICompositeComponent::SetAdjustSecond(const ConstDyeEntry& color)
{
    ConstDyeEntryToRecord(&color, &m_adjustSecond);
    m_hasAdjustSecond = true;
}

// Gives both layers the same colour, unlike the two setters above, which each fill one.
void CICompositeComponent::SetDye(const ConstDyeRecord& dye)
{
    m_adjust = m_adjustSecond = dye;
    m_hasAdjust = m_hasAdjustSecond = true;
}

// Tries to swap placeholders for the real textures. It returns true while at least one is still
// waiting, so the caller knows to ask again.
bool CICompositeComponent::RefreshTextures()
{
    if (!(m_flags & CPS_COMPONENT_PLACEHOLDERS))
        return false;
    ASSERT(m_id);
    const CompositeItemRecord& r = CompositeDataGetItem(m_id);
    // Full mode and not the preferring one, so this request never builds a doubled companion
    // itself.
    const unsigned mode = (m_flags & CPS_COMPONENT_HALF) ? COMPOSITE_CACHE_HALF : COMPOSITE_CACHE_FULL;
    for (unsigned i = 0; i < 4; ++i)
    {
        if (!(m_flags & (CPS_COMPONENT_PLACEHOLDER_0 << i)))
            continue;
        const uint32_t file = r.file[m_fileSet + 1 + i];
        ASSERT_TEXT(file, "fileId");
        bool placeholder = false;
        HGrTexture texture = CompositeCacheGetTexture(file, mode, &placeholder);
        if (placeholder)
        {
            HandleClose(texture);
            continue;
        }
        ASSERT_TEXT(m_texture[i], "m_texture[index]");
        // The old handle is closed before it is overwritten, and the bit is cleared only once the
        // real texture is in place.
        HandleClose(m_texture[i]);
        m_texture[i] = texture;
        m_flags &= ~(CPS_COMPONENT_PLACEHOLDER_0 << i);
    }
    return (m_flags & CPS_COMPONENT_PLACEHOLDERS) != 0;
}

void CICompositeComponent::Apply(HModel model, unsigned profession, unsigned sex, unsigned component,
                                 unsigned resolution) const
{
    ASSERT(model);
    if (m_texture[2])
    {
        // Colouring needs both the permission worked out in Load and a colour set since the last
        // Clear; otherwise the texture is copied as it is.
        if ((m_flags & CPS_COMPONENT_ADJUST_SECOND) && m_hasAdjustSecond)
            ICompositeTextureBlit(model, m_texture[2], profession, sex, 0, component, resolution, 1, m_adjustSecond,
                                  m_texture[3]);
        else
            ICompositeTextureCopy(model, m_texture[2], profession, sex, 0, component, resolution, 1);
    }
    if (m_texture[0])
    {
        if ((m_flags & CPS_COMPONENT_ADJUST_FIRST) && m_hasAdjust)
            ICompositeTextureBlit(model, m_texture[0], profession, sex, 1, component, resolution, 0, m_adjust,
                                  m_texture[1]);
        else
            ICompositeTextureCopy(model, m_texture[0], profession, sex, 1, component, resolution, 0);
    }
}
