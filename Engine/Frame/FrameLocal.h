// Internals of the frame system: the frame record and its components, the process-wide tables
// and the operations the facets share.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInputLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"

struct FrameObject;

// ---- Message component ------------------------------------------------------------------------

struct FrameClass
{
    FrameProc proc;
    uintptr_t param; // the class's instance slot
    uint32_t flags;
    uintptr_t createParam;
};

struct FrameSubNode;

struct CFrameMsg
{
    TArray<FrameClass> m_classes{21};
    uint32_t m_childCode = 0;
    uint32_t m_frameId = 0;
    TList<FrameSubNode> m_subscriptions;

    CFrameMsg();
};

// ---- Rect component ---------------------------------------------------------------------------

struct CFrameRect
{
    FramePlacement placement = {FRAME_PLACE_UNSET, 0, 0, 0, 0};
    Rect client = {};
    Rect visible = {};
    Rect outer = {};
    FrameSize16 maxSize = {};
    FrameSize16 defSize = {};
    int16_t childOffset[2] = {};
    // Sizing by a border: the drag start and whether the first step was taken.
    Vec2 sizeStartMouse = {};
    Vec2 sizeStartPos = {};
    Vec2 sizeStartSize = {};
    bool sizeStepped = false;
};

// ---- Relation component -----------------------------------------------------------------------

struct FrameCodeKey
{
    FrameObject* parent;
    uint32_t code;
    bool operator==(const FrameCodeKey& other) const
    {
        return parent == other.parent && code == other.code;
    }
};

struct FrameCodeEntry : FrameCodeKey
{
    THashLink link;
    FrameObject* frame;
};

struct CFrameRelation
{
    FrameObject* parent = nullptr;
    FrameCodeEntry codeEntry = {};
    FrameCodeEntry nameEntry = {}; // keyed by the name hash
    bool named = false;
    TList<FrameObject> childList;
    TList<FrameObject> depthList;
    int32_t depth = 0;

    CFrameRelation();
};

// ---- Timer component --------------------------------------------------------------------------

struct FrameTimerNode
{
    uint32_t timerId;
    float due; // +infinity marks a walk's position marker
    float elapsed;
    uint32_t generation; // the update that set it: not visited by that update
    TLink link;
};

// An entry of the list of frames with timers (frame null: a walk's marker).
struct FrameTimerOwner
{
    TLink link;
    FrameObject* frame = nullptr;
};

struct CFrameTimers
{
    FrameTimerOwner owner;
    TList<FrameTimerNode> nodes;

    CFrameTimers();
};

// ---- Layout anchors ---------------------------------------------------------------------------

struct FrameAnchorState;

class CFrameAnchor
{
public:
    CFrameAnchor(uint32_t targetCode, uint32_t flags, uint32_t siblingCode)
        : m_targetCode(targetCode), m_flags(flags), m_siblingCode(siblingCode)
    {
    }
    virtual ~CFrameAnchor() = default;
    // May widen the measured size.
    virtual void MeasureContribution(FrameAnchorState* state, Vec2* size) const;
    // Places the target (or, while measuring, only grows its region).
    virtual void Arrange(FrameObject* frame, FrameAnchorState* state, bool measuring) const;
    virtual bool Match(uint32_t code) const { return code == m_targetCode; }

    uint32_t m_targetCode;
    uint32_t m_flags;
    uint32_t m_siblingCode;
    Vec2 m_position = {};
    Vec2 m_size = {};
};

// ---- Render cache component -------------------------------------------------------------------

// The frame's place in the drawing order, written when the render list is built. Creating or
// destroying a frame makes the render list stale; the last one to go frees the caches.
struct CFrameCache
{
    uint32_t order = 0;

    CFrameCache();
    ~CFrameCache();
    CFrameCache(const CFrameCache&) = delete;
    CFrameCache& operator=(const CFrameCache&) = delete;
};

// ---- Content component ------------------------------------------------------------------------

// The dimming quad behind a modal frame, fading in over its first quarter second.
struct FrameBackdrop
{
    float age = 0;
    HGrModel model;
    TLink link; // in the list of backdrops still fading in
};

// What the frame shows: its content layers, opacity and fade. Linked on the invalid list from
// creation, so a new frame is painted at the next update.
struct CFrameContent
{
    float fadeSeconds = 0;
    float fadeElapsed = 0;
    uint32_t fadeFlags = 0;
    float fadeSource = 0;
    float fadeTarget = 0;
    uint32_t invalid = 0xFFFFFFFF; // bit n: layer n must be painted again
    FrameBackdrop* backdrop = nullptr;
    TArray<TArray<HGrModel>> layers{16};
    float opacity = 1;
    FrameObject* owner = nullptr;
    uint32_t paintRound = 0; // the paint step that last painted it, and how often
    uint32_t paintCount = 0;
    TLink fadeLink;    // fading, or waiting for destruction after a fade with FRAME_FADE_DESTROY
    TLink invalidLink; // waiting to be painted
};

// ---- Form component ---------------------------------------------------------------------------

struct CFrameForm
{
    int32_t m_ctlSpec = -1;  // the control record that places this frame, -1 for none
    uint32_t m_formHash = 0; // the form applied to this frame's children
    bool m_hasForm = false;
};

// ---- The record -------------------------------------------------------------------------------

struct FrameObject
{
    CFrameCache cache; // first: built first, destroyed last
    CFrameContent content;
    CFrameCursor cursor;
    CFrameForm form;
    CFrameGamepad gamepad;
    CFrameKey key;
    TLink childLink; // in the parent's child list
    TLink depthLink; // in the parent's depth list
    TLink dirtyLink; // in the layout dirty list
    TArray<CFrameAnchor*> anchors{64};
    CFrameMouse mouse;
    CFrameMsg msg;
    CFrameRect rect;
    CFrameRelation relation;
    uint32_t state = FRAME_STATE_INTERFACE | FRAME_STATE_INITIAL;
    uint32_t styles = 0;
    int32_t textStyle = 0; // inherited from the parent at creation
    CFrameTimers timers;
    FrameTip* tip = nullptr;
    CFrameTouch touch;
    uintptr_t userData = 0;
    bool releasing = false; // destruction has reached its release steps
};

// ---- Shared operations ------------------------------------------------------------------------

// The id table: a record per id, FRAME_ID_DESTROYED from destruction until the next update
// tick, null while free. Slot 0 is never used. Every message and query goes through it, so the
// lookups below are inline and the table is constant-initialised (no guard on each use).
inline FrameObject* const FRAME_ID_DESTROYED = (FrameObject*)~(uintptr_t)0;
extern TArray<FrameObject*> g_frameRefs;

inline bool IFrameValidate(unsigned frameId)
{
    if (frameId >= g_frameRefs.m_count)
        return false;
    FrameObject* const frame = g_frameRefs.m_data[frameId];
    return frame && frame != FRAME_ID_DESTROYED;
}
// The live record of an id; asserts "frameId" and a valid id.
inline FrameObject* IFrameGet(unsigned frameId)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(IFrameValidate(frameId), "Validate(id)");
    return g_frameRefs.m_data[frameId];
}
// The record of an id that may be stale: null unless valid.
inline FrameObject* IFrameLookup(unsigned frameId)
{
    return frameId && IFrameValidate(frameId) ? g_frameRefs.m_data[frameId] : nullptr;
}
// The root (id 0 stands for it where an operation accepts it).
FrameObject* IFrameRoot();
inline FrameObject* IFrameGetOrRoot(unsigned frameId)
{
    return frameId ? IFrameGet(frameId) : IFrameRoot();
}
inline unsigned IFrameId(const FrameObject* frame)
{
    return frame ? frame->msg.m_frameId : 0;
}

void FrameSetState(FrameObject* frame, uint32_t set, uint32_t clear, uint32_t toggle);

// Ids.
unsigned IFrameIdAlloc(FrameObject* frame);
void IFrameIdRelease(unsigned frameId);
// Every id destroyed before this tick becomes free.
void IFrameIdRecycle();

// Messages (internal ids below FRAME_MSG_EX allowed; not 9 or 11).
uintptr_t IFrameSend(FrameObject* frame, uint32_t msgId, uintptr_t wparam, uintptr_t lparam);
uintptr_t IFrameNotifyParent(FrameObject* child, uint32_t notifyId, uintptr_t wparam,
                             uintptr_t lparam);
void IFrameBroadcast(uint32_t msgId, uintptr_t wparam, uintptr_t lparam);
void IFrameBuildClasses(FrameObject* frame, FrameProc proc, uintptr_t createParam);
void IFrameCreateClasses(FrameObject* frame);
void IFrameDestroyClasses(FrameObject* frame);
void IFrameMsgDestroy(FrameObject* frame);
// Live message components; the registry shuts down when the last one goes.
void IFrameMsgCountAdd();

// Tree.
void IFrameRelationLink(FrameObject* frame, FrameObject* parent, uint32_t childCode,
                        const char16_t* name);
void IFrameRelationAfterClasses(FrameObject* frame);
void IFrameRelationDetach(FrameObject* frame);
void IFrameRelationDestroy(FrameObject* frame);
FrameObject* IFrameRelative(FrameObject* frame, unsigned relation, FrameObject* sibling);

// Render cache (the list half in FrameCacheList.cpp, the drawing half in FrameCacheDraw.cpp).
// The cached models and commands are released and emptied (the render list is left alone).
void IFrameCacheReleaseModels();
// State-change hook: visibility changes make the render list stale.
void FrameCacheOnState(FrameObject* frame, uint32_t newState, uint32_t changed);

// Mouse: the frame under the pointer must be found again on the next input pass.
void IFrameMouseInvalidate();
// Layout hook: a frame that takes mouse input moved from one outer rect to another; when either
// holds the resting pointer, what lies under it may have changed.
void IFrameMouseOnPlaced(const FrameObject* frame, const Rect& before, const Rect& after);

// Content (FrameContent.cpp). Construction links the new content for painting; destruction
// closes its models and its backdrop.
void IFrameContentInit(FrameObject* frame);
void IFrameContentDestroy(FrameObject* frame);
void FrameContentAfterClasses(FrameObject* frame);
void FrameContentOnState(FrameObject* frame, uint32_t newState, uint32_t changed);
// Kinds: 0 and 2 the frame (0) or its client (2) was resized: every layer is invalidated; 1 and
// 3 it only moved: the models are bound to its views again; 4 invalidate `layerMask`.
enum : unsigned
{
    FRAME_CONTENT_RESIZED = 0,
    FRAME_CONTENT_MOVED = 1,
    FRAME_CONTENT_CLIENT_RESIZED = 2,
    FRAME_CONTENT_CLIENT_MOVED = 3,
    FRAME_CONTENT_INVALIDATE = 4,
};
void FrameContentNotify(FrameObject* frame, unsigned kind, uint32_t layerMask);
// Appends the layer's models (layer 0 leads with the backdrop); false when the frame has fewer
// layers.
bool FrameContentGetLayerModels(FrameObject* frame, unsigned layer, TArray<HGrModel>* out);
// Adds models to a layer being painted: taken over as they are, or with references of its own.
void FrameContentAddModels(FrameObject* frame, unsigned count, const HGrModel* models,
                           unsigned layer, bool takeOver);
void FrameContentInvalidate(FrameObject* frame, uint32_t layerMask);
// Tests: the caret blink state and the module lists back to their start.
void IFrameContentResetForShutdown();

// Text (FrameTextLayout.cpp): the frame's pending decodes are cancelled.
void IFrameTextRelease(FrameObject* frame);

// Render list staleness, for the command half of the cache.
bool IFrameCacheListIsStale();

// ---- The image control, which the gamepad cursor shows ----------------------------------------
// What FrameGamepadSetImageControl registered; until then a procedure that only passes messages
// on and a texture routine that does nothing.
FrameProc IFrameImageProc();
void IFrameImageSetTexture(unsigned frameId, HGrTexture texture, const Vec2& size);

// Rects and layout.
Rect IFramePlacementRect(const FramePlacement& placement, float width, float height);
Vec2 IFrameParentClientSize(FrameObject* frame);
void IFrameQueue(FrameObject* frame);
void IFrameUnqueue(FrameObject* frame);
Rect IFrameInsets(FrameObject* frame);
Rect IFrameClipRect(FrameObject* frame);
void IFrameLayoutResetAll(FrameObject* frame);
void IFrameLayoutDestroyAnchors(FrameObject* frame);
void IFrameRequestParentLayout(FrameObject* frame);
Vec2 IFrameMeasureAnchors(FrameObject* frame, float width, float height);
void IFrameArrangeAnchors(FrameObject* frame);
float IFrameGapHeight();

// Forms: what the layout asks of a frame's form component ((0, 0) where there is no form).
// The default size of the form applied to the frame.
FrameSize16 FrameFormGetDefSize(const FrameObject* frame);
// The minimum size of the frame's control record.
FrameSize16 FrameFormGetMinSize(const FrameObject* frame);
// The frame's size for a reference size (its parent's client size); 0 where the form leaves a
// dimension to the frame's own measure.
Vec2 FrameFormGetSize(const FrameObject* frame, const Vec2& reference);
// The offset of the frame's (x0, y0) corner from its parent client's, for the parent's position
// on the screen, the reference size and the frame's size; false without a control record.
bool FrameFormGetPosition(const FrameObject* frame, const Vec2& parentOffset, const Vec2& reference,
                          const Vec2& size, Vec2* position);
// Each dimension: the frame's own default size, else its form's DefSize, else its control's
// minimum.
FrameSize16 IFrameDefaultSize(const FrameObject* frame);

// Timers.
void IFrameTimersKill(FrameObject* frame);
void IFrameTimersUpdate(float dt);
// Seconds until the first frame timer is due, or -1 with none.
float IFrameTimersNextDue();
// FrameLayoutPass, true when any frame was queued.
bool IFrameLayoutPass();
// FrameContentUpdate, true when the picture changed: a frame painted, a fade or a backdrop
// running, a frame gone after its fade.
bool IFrameContentUpdate(float elapsed);
// Whether the caret blinked since the last call: a change of one frame, which needs no settling.
bool IFrameContentTakeBlink();
// Seconds until the caret blinks next, or -1 with no caret.
float IFrameContentCaretWait();

// Metrics.
float IFramePixelSize();
Vec2 IFrameScreenSize();

constexpr float FRAME_RECT_TOLERANCE = 0.1f;
