// The frame tree: parents, child and depth lists, the code and name tables, popups and
// overlays.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

namespace
{

using IFrameTable = THash<FrameCodeEntry, FrameCodeKey>;

struct IFrameTreeGlobals
{
    // Keyed by parent and child code. The entries are members of the frames themselves, so a frame
    // has to leave the table before its memory goes.
    IFrameTable codeTable;
    // Keyed by parent and name hash; holds only the first frame to claim a given pair.
    IFrameTable nameTable;
    TArray<FrameObject*> popups; // activation order: the last is the top popup
    TArray<FrameObject*> overlays;

    IFrameTreeGlobals()
    {
        codeTable.Init(LinkOffsetOf(&FrameCodeEntry::link), 256);
        nameTable.Init(LinkOffsetOf(&FrameCodeEntry::link), 64);
        // Every frame is in the code table, and a window full of lists holds tens of thousands:
        // let its slots keep up so that a child lookup stays a short walk.
        codeTable.SetGrowLimit(1u << 16);
    }
};

// Every child lookup and every creation asks for the tables: in line, the guard is one test.
inline __attribute__((always_inline)) IFrameTreeGlobals& ITree()
{
    static IFrameTreeGlobals s_tree;
    return s_tree;
}

// The shift drops low address bits that vary little between aligned objects, and the high half of
// the product spreads the rest. The code's multiplier is odd, so different codes under one parent
// never share a full hash.
uint32_t IKeyHash(const FrameCodeKey& key)
{
    const uint64_t parent = (uint64_t)(uintptr_t)key.parent;
    return (uint32_t)((parent >> 4) * 0x9E3779B97F4A7C15ull >> 32) ^ (key.code * 0x85EBCA6Bu);
}

// Returns -1 when the frame is not in the array; callers test for that before using the result as
// an index.
int IFindIndex(const TArray<FrameObject*>& array, const FrameObject* frame)
{
    for (unsigned i = 0; i < array.Count(); ++i)
        if (array[i] == frame)
            return (int)i;
    return -1;
}

FrameObject* ITopPopup()
{
    TArray<FrameObject*>& popups = ITree().popups;
    return popups.Count() ? *popups.Top() : nullptr;
}

// The tooltip and the drag frame stay above every ordinary popup.
bool IIsTopmostKind(const FrameObject* popup)
{
    return FrameTipIsTipFrame(popup) || FrameCursorIsDragFrame(popup);
}

// The highest ordinary popup other than `except`, as an index; -1 when there is none.
int IHighestOrdinary(const FrameObject* except)
{
    TArray<FrameObject*>& popups = ITree().popups;
    // The decrement in the condition visits the last index down to 0 and ends at once on an empty
    // array. Passing null for except considers all popups.
    for (unsigned i = popups.Count(); i--;)
        if (popups[i] != except && !IIsTopmostKind(popups[i]))
            return (int)i;
    return -1;
}

// Moves an ordinary popup directly above the highest other ordinary popup, the tooltip or drag
// frame to the very top; true when the order changed.
bool IRaisePopup(FrameObject* popup)
{
    TArray<FrameObject*>& popups = ITree().popups;
    const int from = IFindIndex(popups, popup);
    ASSERT_TEXT(from >= 0, "thisNode");
    int to;
    if (IIsTopmostKind(popup))
        to = (int)popups.Count() - 1;
    else
    {
        // Above the highest other ordinary popup; with none, below the tooltip and drag frame.
        const int below = IHighestOrdinary(popup);
        // Deleting the popup shifts those above it down by one, so the target depends on the side.
        // With T the tooltip, raising A in [A, B, C, T] has below 2 and to 2, giving [B, C, A, T].
        // Raising C in [A, T, C] has below 0 and to 1, giving [A, C, T].
        to = below < 0 ? 0 : below < from ? below + 1 : below;
    }
    // Reporting no change lets FrameActivatePopup leave the cached list alone.
    if (to == from)
        return false;
    popups.DeleteOrdered((unsigned)from);
    popups.Insert((unsigned)to, popup);
    return true;
}

// The depth list is kept in ascending depth, a new frame after the others of its depth. Most
// frames share their siblings' depth, so the walk starts at the tail: adding a child stays O(1)
// however many siblings it has.
void IInsertByDepth(FrameObject* parent, FrameObject* frame)
{
    // The frame must not be in the list yet, or the walk could stop at the frame itself. For
    // depths 0, 0, 5 a new 0 passes the 5 and goes in after the second 0.
    TList<FrameObject>& list = parent->relation.depthList;
    FrameObject* after = list.Tail();
    while (after && after->relation.depth > frame->relation.depth)
        after = list.Prev(after);
    list.Link(frame, LIST_LINK_AFTER, after); // no such frame: at the head
}

} // namespace

CFrameRelation::CFrameRelation()
    : childList(LinkOffsetOf(&FrameObject::childLink)),
      depthList(LinkOffsetOf(&FrameObject::depthLink))
{
}

// IFrameRelationLink accepts a null parent only while the table is empty, so the root is the first
// entry added, and this relies on the table's head being that entry. Null before the root is
// linked.
FrameObject* IFrameRoot()
{
    FrameCodeEntry* head = ITree().codeTable.Head();
    return head ? head->frame : nullptr;
}

void IFrameRelationLink(FrameObject* frame, FrameObject* parent, uint32_t childCode,
                        const char16_t* name)
{
    IFrameTreeGlobals& tree = ITree();
    CFrameRelation& rel = frame->relation;
    ASSERT_TEXT(parent || !tree.codeTable.Head(), "m_keyCode.m_parent || !s_codeTable.Head()");
    rel.parent = parent;
    // The key fields are filled in before the hash is taken from them; they must not change while
    // the entry is in the table, or lookups would miss it.
    rel.codeEntry.parent = parent;
    rel.codeEntry.code = childCode;
    rel.codeEntry.frame = frame;
    if (parent)
    {
        parent->relation.childList.Link(frame, LIST_LINK_BEFORE);
        IInsertByDepth(parent, frame);
    }
    tree.codeTable.Add(&rel.codeEntry, IKeyHash(rel.codeEntry));
    if (name)
    {
        rel.nameEntry.parent = parent;
        rel.nameEntry.code = StrHashI(name);
        rel.nameEntry.frame = frame;
        const uint32_t hash = IKeyHash(rel.nameEntry);
        // A sibling with the same name hash keeps the slot and this frame stays unnamed. It does
        // not move up when that sibling is destroyed.
        if (!tree.nameTable.Find(hash, rel.nameEntry))
        {
            tree.nameTable.Add(&rel.nameEntry, hash);
            rel.named = true;
        }
    }
}

void IFrameRelationAfterClasses(FrameObject* frame)
{
    const bool popup = (frame->styles & FRAME_STYLE_POPUP) != 0;
    const bool overlay = (frame->styles & FRAME_STYLE_OVERLAY) != 0;
    ASSERT_TEXT(!(popup && overlay), "A frame cannot be both a popup and an overlay.");
    if (popup)
    {
        // Added before the activation, because FrameActivatePopup ignores a popup that is not in
        // the array. The activation then moves it from the end to its place below the tooltip and
        // drag frame.
        ITree().popups.Add(frame);
        FrameActivatePopup(IFrameId(frame));
    }
    if (overlay)
        ITree().overlays.Add(frame);
}

// Has to run before IFrameRelationDestroy, which asserts that the frame has left both arrays. The
// frame is still in the tree and the tables here, so handlers of the messages can look it up.
void IFrameRelationDetach(FrameObject* frame)
{
    IFrameTreeGlobals& tree = ITree();
    if (frame->styles & FRAME_STYLE_POPUP)
    {
        const int index = IFindIndex(tree.popups, frame);
        ASSERT_TEXT(index >= 0, "thisNode");
        if (frame == ITopPopup())
        {
            IFrameSend(frame, FRAME_MSG_POPUP_ACTIVATE, 0, 0);
            // Looked up again, since the handler of the message just sent may have reordered the
            // popups. The branch for a lower popup sends nothing and can use the first index.
            tree.popups.DeleteOrdered((unsigned)IFindIndex(tree.popups, frame));
            // An ordinary popup takes over before the tooltip or the drag frame.
            const int ordinary = IHighestOrdinary(nullptr);
            // With no ordinary popup left this falls back to the tooltip or drag frame, or to null
            // when the array is empty.
            FrameObject* next = ordinary >= 0 ? tree.popups[(unsigned)ordinary] : ITopPopup();
            if (next)
                IFrameSend(next, FRAME_MSG_POPUP_ACTIVATE, 1, 0);
            FrameCacheInvalidateList();
        }
        else
            tree.popups.DeleteOrdered((unsigned)index);
    }
    if (frame->styles & FRAME_STYLE_OVERLAY)
    {
        const int index = IFindIndex(tree.overlays, frame);
        ASSERT_TEXT(index >= 0, "thisNode");
        tree.overlays.DeleteOrdered((unsigned)index);
    }
}

void IFrameRelationDestroy(FrameObject* frame)
{
    IFrameTreeGlobals& tree = ITree();
    CFrameRelation& rel = frame->relation;
    ASSERT_TEXT(!rel.parent || frame->childLink.IsLinked(),
                "!m_keyCode.m_parent || m_keyCode.m_parent->m_childList.IsLinked(this)");
    ASSERT_TEXT(!rel.parent || frame->depthLink.IsLinked(),
                "!m_keyCode.m_parent || m_keyCode.m_parent->m_depthList.IsLinked(this)");
    ASSERT_TEXT(IFindIndex(tree.overlays, frame) < 0, "!s_overlayTable.Find(this)");
    ASSERT_TEXT(IFindIndex(tree.popups, frame) < 0, "!s_popupTable.Find(this)");
    tree.codeTable.Remove(&rel.codeEntry);
    // A frame whose name was already taken was never added, so removal depends on the flag set at
    // linking and not on whether a name was given.
    if (rel.named)
        tree.nameTable.Remove(&rel.nameEntry);
    frame->childLink.Unlink();
    frame->depthLink.Unlink();
}

// ---- Queries ----------------------------------------------------------------------------------

FrameObject* IFrameRelative(FrameObject* frame, unsigned relation, FrameObject* sibling)
{
    // The first argument is the parent whose lists are used. First and last by depth mean lowest
    // and highest depth, as that list is ascending.
    TList<FrameObject>& children = frame->relation.childList;
    TList<FrameObject>& depth = frame->relation.depthList;
    switch (relation)
    {
        case FRAME_REL_FIRST_BY_DEPTH:
            return depth.Head();
        case FRAME_REL_FIRST_CHILD:
            return children.Head();
        case FRAME_REL_LAST_CHILD:
            return children.Tail();
        case FRAME_REL_LAST_BY_DEPTH:
            return depth.Tail();
        case FRAME_REL_NEXT_BY_DEPTH:
        case FRAME_REL_PREV_BY_DEPTH:
        case FRAME_REL_NEXT_SIBLING:
        case FRAME_REL_PREV_SIBLING:
        {
            ASSERT_TEXT(sibling, "marker");
            // Without this check the step would follow the links of another parent's list.
            if (sibling->relation.parent != frame)
                return nullptr;
            // The four step relations come down to two choices, which list and which direction. A
            // step past either end gives null.
            const bool byDepth =
                relation == FRAME_REL_NEXT_BY_DEPTH || relation == FRAME_REL_PREV_BY_DEPTH;
            const bool next =
                relation == FRAME_REL_NEXT_BY_DEPTH || relation == FRAME_REL_NEXT_SIBLING;
            TList<FrameObject>& list = byDepth ? depth : children;
            return next ? list.Next(sibling) : list.Prev(sibling);
        }
        default:
            ASSERT_FAIL("No valid case for switch variable 'relation'");
    }
}

unsigned FrameGetParent(unsigned frameId)
{
    return IFrameId(IFrameGet(frameId)->relation.parent);
}

// The parent is part of the key, so only direct children are found, not deeper descendants; 0 when
// there is none.
unsigned FrameGetChild(unsigned parentId, uint32_t childCode)
{
    FrameObject* parent = IFrameGetOrRoot(parentId);
    const FrameCodeKey key = {parent, childCode};
    FrameCodeEntry* entry = ITree().codeTable.Find(IKeyHash(key), key);
    return entry ? IFrameId(entry->frame) : 0;
}

uint32_t FrameGetChildCode(unsigned frameId)
{
    return IFrameGet(frameId)->msg.m_childCode;
}

unsigned FrameGetRelative(unsigned frameId, unsigned relation, unsigned siblingId)
{
    FrameObject* frame = IFrameGetOrRoot(frameId);
    FrameObject* sibling = siblingId ? IFrameGet(siblingId) : nullptr;
    return IFrameId(IFrameRelative(frame, relation, sibling));
}

// The hash must come from StrHashI, as in IFrameRelationLink. Names are compared by hash alone,
// and among siblings with equal hashes only the one in the table is found.
FrameObject* FrameFindChildByName(FrameObject* parent, uint32_t nameHash)
{
    const FrameCodeKey key = {parent, nameHash};
    FrameCodeEntry* entry = ITree().nameTable.Find(IKeyHash(key), key);
    return entry ? entry->frame : nullptr;
}

// The walk starts at the frame itself, so a frame counts as its own ancestor.
bool FrameIsAncestor(unsigned ancestorId, unsigned frameId)
{
    if (!frameId)
        return false;
    FrameObject* ancestor = IFrameGetOrRoot(ancestorId);
    for (FrameObject* frame = IFrameGet(frameId); frame; frame = frame->relation.parent)
        if (frame == ancestor)
            return true;
    return false;
}

void FrameReorder(unsigned frameId, unsigned mode, unsigned siblingId)
{
    FrameObject* frame = IFrameGet(frameId);
    FrameObject* parent = frame->relation.parent;
    ASSERT_TEXT(parent, "parent");
    FrameObject* sibling = siblingId ? IFrameGet(siblingId) : nullptr;
    ASSERT_TEXT(!sibling || sibling->relation.parent == parent,
                "!sibling || sibling->relation.GetParent() == parent");
    if (sibling == frame)
        return;
    // Only the child list changes; the depth order stays. Mode 0 puts the frame after the sibling,
    // or first without one; mode 1 puts it before the sibling, or last. With [A, B, C], moving A
    // after B gives [B, A, C]. Other modes do nothing.
    if (mode == 0)
        parent->relation.childList.Link(frame, LIST_LINK_AFTER, sibling);
    else if (mode == 1)
        parent->relation.childList.Link(frame, LIST_LINK_BEFORE, sibling);
}

void FrameSetDepth(unsigned frameId, int32_t depth)
{
    FrameObject* frame = IFrameGet(frameId);
    // Setting the same depth again keeps the frame's place among its equals; a real change puts it
    // behind the others of the new depth.
    if (frame->relation.depth == depth)
        return;
    frame->relation.depth = depth;
    if (FrameObject* parent = frame->relation.parent)
    {
        // Taken out first, because the walk in IInsertByDepth would otherwise compare the frame
        // with itself. The new depth is already stored, as that walk reads it.
        frame->depthLink.Unlink();
        IInsertByDepth(parent, frame);
    }
    FrameCacheInvalidateList();
}

void FrameActivatePopup(unsigned frameId)
{
    FrameObject* popup = IFrameGet(frameId);
    // Any frame inside a popup will do: the search climbs to the nearest popup, the frame itself
    // included.
    while (popup && !(popup->styles & FRAME_STYLE_POPUP))
        popup = popup->relation.parent;
    // A frame with the popup style is outside the array before IFrameRelationAfterClasses and
    // after IFrameRelationDetach; IRaisePopup asserts that it is inside.
    if (popup && IFindIndex(ITree().popups, popup) < 0)
        popup = nullptr;
    // Sent even when frameId lies in no popup; then nothing is activated in its place.
    if (FrameObject* top = ITopPopup())
        IFrameSend(top, FRAME_MSG_POPUP_ACTIVATE, 0, 0);
    // The handler just called may have destroyed frames, so the id is checked before the popup is
    // touched.
    if (!popup || !IFrameValidate(frameId))
        return;
    // Raised before the message, so that the handler sees the new order.
    const bool changed = IRaisePopup(popup);
    IFrameSend(popup, FRAME_MSG_POPUP_ACTIVATE, 1, 0);
    if (changed)
        FrameCacheInvalidateList();
}

// Appends to what the array already holds, from the lowest popup to the top one.
void FrameEnumPopups(TArray<unsigned>* array)
{
    ASSERT_TEXT(array, "array");
    for (FrameObject* frame : ITree().popups)
        array->Add(IFrameId(frame));
}

void FrameEnumOverlays(TArray<unsigned>* array)
{
    ASSERT_TEXT(array, "array");
    for (FrameObject* frame : ITree().overlays)
        array->Add(IFrameId(frame));
}

// Steps a marker frame through its parent's lists: it moves past the frame found and returns that
// frame, so the next call goes on from there. With children [M, A, B] and M the marker, the next
// sibling is A and the list becomes [A, M, B]; the following call returns B. At the end it returns
// null and the marker stays.
FrameObject* FrameMoveBeside(FrameObject* marker, unsigned relation)
{
    ASSERT_TEXT(marker, "marker");
    FrameObject* parent = marker->relation.parent;
    if (!parent)
        return nullptr;
    FrameObject* related = IFrameRelative(parent, relation, marker);
    // First and last relations can find the marker itself, which cannot be linked beside itself;
    // it is returned unmoved.
    if (!related || related == marker)
        return related;
    CFrameRelation& rel = parent->relation;
    switch (relation)
    {
        case FRAME_REL_FIRST_BY_DEPTH:
        case FRAME_REL_NEXT_BY_DEPTH:
            rel.depthList.Link(marker, LIST_LINK_AFTER, related);
            break;
        case FRAME_REL_FIRST_CHILD:
        case FRAME_REL_NEXT_SIBLING:
            rel.childList.Link(marker, LIST_LINK_AFTER, related);
            break;
        case FRAME_REL_LAST_CHILD:
        case FRAME_REL_PREV_SIBLING:
            rel.childList.Link(marker, LIST_LINK_BEFORE, related);
            break;
        default:
            // The remaining relations are last and previous by depth: a backward walk puts the
            // marker before the frame it found.
            rel.depthList.Link(marker, LIST_LINK_BEFORE, related);
            break;
    }
    return related;
}

FrameObject* FrameGetRelativeByDepth(unsigned relation, FrameObject* sibling, bool* layerChanged)
{
    ASSERT_TEXT(sibling, "sibling");
    ASSERT_TEXT(layerChanged, "layerChanged");
    // The frame passed as sibling has two roles: for next and previous it is the place to step
    // from in its parent's lists, for first and last it is the parent whose children are asked
    // for.
    const bool needsSibling = relation == FRAME_REL_NEXT_BY_DEPTH ||
                              relation == FRAME_REL_PREV_BY_DEPTH ||
                              relation == FRAME_REL_NEXT_SIBLING ||
                              relation == FRAME_REL_PREV_SIBLING;
    // For siblings of depth 0, 0, 5, stepping by depth from the first gives the second and no
    // layer change; from the second it gives the last and a change. A root has no siblings, so
    // stepping from it finds nothing, and the flag is then false.
    FrameObject* found = needsSibling
                             ? (sibling->relation.parent
                                    ? IFrameRelative(sibling->relation.parent, relation, sibling)
                                    : nullptr)
                             : IFrameRelative(sibling, relation, nullptr);
    *layerChanged = found && found->relation.depth != sibling->relation.depth;
    return found;
}
