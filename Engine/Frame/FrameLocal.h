// Internals of the frame system: the frame record and its components, the process-wide tables
// and the operations the facets share.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInputLocal.h"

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

// ---- The record -------------------------------------------------------------------------------

struct FrameObject
{
    CFrameCache cache; // first: built first, destroyed last
    CFrameCursor cursor;
    CFrameGamepad gamepad;
    CFrameKey key;
    TLink childLink;  // in the parent's child list
    TLink depthLink;  // in the parent's depth list
    TLink dirtyLink;  // in the layout dirty list
    TArray<CFrameAnchor*> anchors{64};
    CFrameMouse mouse;
    CFrameMsg msg;
    CFrameRect rect;
    CFrameRelation relation;
    uint32_t state = FRAME_STATE_INTERFACE | FRAME_STATE_INITIAL;
    uint32_t styles = 0;
    CFrameTimers timers;
    FrameTip* tip = nullptr;
    CFrameTouch touch;
    uintptr_t userData = 0;
    bool releasing = false; // destruction has reached its release steps
};

// ---- Shared operations ------------------------------------------------------------------------

// The live record of an id; asserts "frameId" and a valid id.
FrameObject* IFrameGet(unsigned frameId);
// The record of an id that may be stale: null unless valid.
FrameObject* IFrameLookup(unsigned frameId);
// The root (id 0 stands for it where an operation accepts it).
FrameObject* IFrameRoot();
FrameObject* IFrameGetOrRoot(unsigned frameId);
unsigned IFrameId(const FrameObject* frame);
bool IFrameValidate(unsigned frameId);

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

// ---- Other modules' operations that input routing calls ---------------------------------------
// Stand-ins in FrameStubsInput.cpp until the modules that own them land.

// Content layers: the layers of the mask are painted again.
void FrameContentInvalidate(FrameObject* frame, uint32_t layerFlags);
// The text cache's asynchronous decode of a coded string; resultFunc(param, text) runs once the
// display text is ready (possibly before TextDecode returns).
using TextDecodeResult = void (*)(uintptr_t param, const char16_t* text);
void TextDecode(const uint16_t* codedString, TextDecodeResult resultFunc, uintptr_t param);
void TextCancelDecode(TextDecodeResult resultFunc, uintptr_t param);
// The image control: its frame procedure, and the texture it shows at a size (source corners in
// texels, null for the whole texture).
uintptr_t CtlImgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlImgSetTexture(unsigned frameId, HGrTexture texture, const Vec2& size,
                      const Rect* sourceCorners);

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

// Timers.
void IFrameTimersKill(FrameObject* frame);
void IFrameTimersUpdate(float dt);

// Metrics.
float IFramePixelSize();
Vec2 IFrameScreenSize();

constexpr float FRAME_RECT_TOLERANCE = 0.1f;
