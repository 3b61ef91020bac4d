// Frame content: the content layers, painting of invalid frames, opacity and fades, the caret
// layer, modal backdrops and the operations that add models to a layer being painted.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

#include <algorithm>

namespace
{

// Keeps the models of each frame by layer and rebuilds them when a layer is marked invalid.
// FrameContentInvalidate only sets bits and queues the frame; IFrameContentUpdate drains the
// queue, and IPaint closes the old models and sends the messages whose handlers add new ones
// through the FrameAdd functions. Models can be added only to the layers being painted at that
// moment. Changes to the stored models also empty the render cache's commands, which refer to
// them. The same update advances opacity fades, the caret blink and the backdrops of modal frames,
// and message handlers may destroy frames at many of these points, hence the repeated checks by
// id.
constexpr float FRAME_CARET_BLINK_SECONDS = 0.5f;
constexpr float FRAME_BACKDROP_SECONDS = 0.25f;
constexpr float FRAME_BACKDROP_ALPHA = 0.2f;
constexpr uint32_t FRAME_BACKDROP_COLOR = 0xFF000000;
constexpr uint32_t FRAME_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t FRAME_BACKDROP_SORT = 10;
// Layers drawn in the frame's outer view; the others are in its client view.
constexpr uint32_t FRAME_OUTER_LAYERS = 0x20F;
// Covers every bit, so it can be passed as a mask whatever the number of layers in use.
constexpr uint32_t FRAME_ALL_LAYERS = 0xFFFFFFFF;
// A frame that invalidates itself in every paint is painted at most this often in one update;
// the rest waits for the next.
constexpr unsigned FRAME_PAINT_REPEATS = 8;

// The placeholder colour of each layer for elements the controls do not draw themselves.
constexpr uint32_t s_layerColor[FRAME_CONTENT_LAYERS] = {
    0xFF000000, 0xFF202020, 0xFF808080, 0xFFFFFFFF, 0xFF808080,
    0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF, 0x20000000, 0x20000000};

// One shared instance serves all frames. The lists hold links that live inside CFrameContent and
// FrameBackdrop, so an object has to be unlinked before its memory goes away.
struct IContentState
{
    TList<CFrameContent> invalid{LinkOffsetOf(&CFrameContent::invalidLink)};
    TList<CFrameContent> fading{LinkOffsetOf(&CFrameContent::fadeLink)};
    // Uses the same link as fading, so a frame is in one of the two at most, and linking it into
    // one takes it out of the other.
    TList<CFrameContent> fadeDone{LinkOffsetOf(&CFrameContent::fadeLink)};
    // Only the backdrops still fading in; a finished one leaves the list but stays with its frame.
    TList<FrameBackdrop> backdrops{LinkOffsetOf(&FrameBackdrop::link)};
    uint32_t layerInvalid = 0; // the layers being painted now
    HGrMaterial material;      // of every backdrop
    // Counts the backdrops of all living modal frames, finished ones included, and so decides how
    // long the material exists.
    unsigned backdropCount = 0;
    // Content of the frame that has the focus, or null.
    CFrameContent* caret = nullptr;
    bool caretOn = false;
    float blink = 0;
    bool blinked = false; // the caret blinked since IFrameContentTakeBlink
    uint32_t paintRound = 0; // counts the paint steps
};

IContentState& IContent()
{
    static IContentState s_content;
    return s_content;
}

bool IContentVisible(const FrameObject* frame)
{
    for (; frame; frame = frame->relation.parent)
        if (frame->state & FRAME_STATE_NOT_VISIBLE)
            return false;
    return true;
}

// Lifted frames start an opacity chain of their own: they do not inherit the opacity of their
// parents.
bool ILifted(const FrameObject* frame)
{
    return (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

float IEffectiveOpacity(const FrameObject* frame)
{
    // The product runs up to and including the nearest popup or overlay. A frame at 0.5 in a
    // parent at 0.5 gives 0.25, and if that parent is a popup, nothing above it counts.
    float opacity = 1;
    for (; frame; frame = frame->relation.parent)
    {
        opacity *= frame->content.opacity;
        if (ILifted(frame))
            break;
    }
    return std::clamp(opacity, 0.0f, 1.0f);
}

void ISetLayerPartsEnabled(FrameObject* frame, unsigned layer, bool enabled)
{
    TArray<TArray<HGrModel>>& layers = frame->content.layers;
    if (layer >= layers.Count())
        return;
    for (HGrModel model : layers[layer])
        GrModelSetPartsEnabled(model, enabled ? 1 : 0);
}

// Closes the models of the layers of the mask.
void IClearLayers(FrameObject* frame, uint32_t mask)
{
    TArray<TArray<HGrModel>>& layers = frame->content.layers;
    bool any = false;
    for (unsigned layer = 0; layer < layers.Count(); ++layer)
        any |= (mask & (1u << layer)) && layers[layer].Count();
    // Leaves the render cache alone when there is nothing to close, so painting an empty layer
    // does not force the commands to be built again.
    if (!any)
        return;
    FrameCacheInvalidateModels(); // the cache lets go of them first
    for (unsigned layer = 0; layer < layers.Count(); ++layer)
    {
        if (!(mask & (1u << layer)))
            continue;
        for (HGrModel model : layers[layer])
            HandleClose(model);
        // The layer entry stays, so the layer count never shrinks here and
        // FrameContentGetLayerModels still reports the layer, only without models.
        layers[layer].SetCount(0);
    }
}

// Binds the models of the mask's layers to the frame's views.
void IRebind(FrameObject* frame, uint32_t mask)
{
    TArray<TArray<HGrModel>>& layers = frame->content.layers;
    // View 0 is the outer view and view 1 the client view; each has transforms of its own.
    for (int view = 0; view < 2; ++view)
    {
        const uint32_t viewMask = mask & (view ? ~FRAME_OUTER_LAYERS : FRAME_OUTER_LAYERS);
        bool set = false;
        for (unsigned layer = 0; layer < layers.Count(); ++layer)
        {
            if (!(viewMask & (1u << layer)) || !layers[layer].Count())
                continue;
            // The transforms are set once per view and only if a model needs them, and they must
            // be in place before the frustums are updated.
            if (!set)
            {
                if (view)
                    FrameSetDrawTransforms(IFrameId(frame));
                else
                    FrameSetDrawTransformsClipped(IFrameId(frame));
                set = true;
            }
            GrModelUpdateFrustums(layers[layer].Count(), layers[layer].Ptr());
        }
    }
}

uint8_t IBackdropAlpha(float age)
{
    // f falls from 1 to 0 over the fade, and the factor 4 is 1 / FRAME_BACKDROP_SECONDS, so the
    // two must change together. The squared term makes the darkening start fast and end slowly:
    // alpha is 0 at age 0, 38 at 0.125 and stays at 51 from 0.25 on.
    const float f = std::max(0.0f, (FRAME_BACKDROP_SECONDS - age) * 4);
    return (uint8_t)MathRoundU((FRAME_BACKDROP_ALPHA - FRAME_BACKDROP_ALPHA * f * f) * 255);
}

// Takes in every descendant, popups and overlays included, since their visibility also depends on
// their ancestors.
void IInvalidateTree(FrameObject* frame)
{
    TList<FrameObject>& children = frame->relation.childList;
    for (FrameObject* child = children.Head(); child; child = children.Next(child))
        IInvalidateTree(child);
    FrameContentInvalidate(frame, FRAME_ALL_LAYERS);
}

// Sets the frame's models to the opacity e and its ordinary children to theirs times e.
void IApplyOpacity(FrameObject* frame, float e)
{
    const unsigned id = IFrameId(frame);
    const uint32_t alpha = MathRoundU(e * 255);
    const bool faded = (frame->state & FRAME_STATE_FADED) != 0;
    // The faded state follows the rounded alpha, not e itself, so an opacity too small to show
    // counts as invisible. It is set only when it differs, because a change of visibility
    // invalidates the render list.
    if ((alpha == 0) != faded)
        FrameSetState(frame, alpha ? 0 : FRAME_STATE_FADED, alpha ? FRAME_STATE_FADED : 0, 0);
    // Such a frame applies the opacity itself on a message. Its handler may destroy the frame, so
    // the child list is touched only after the check.
    if (frame->state & FRAME_STATE_OWN_OPACITY)
    {
        float value = e;
        IFrameSend(frame, FRAME_MSG_OPACITY, (uintptr_t)&value, 0);
        if (!IFrameValidate(id))
            return;
    }
    else
        for (TArray<HGrModel>& layer : frame->content.layers)
            for (HGrModel model : layer)
                GrModelSetAlpha(model, (uint8_t)alpha);
    // Ids are collected first because handlers further down can destroy or relink siblings while
    // the loop runs; the lookup below then skips the ones that are gone.
    TArray<unsigned> children{16};
    TList<FrameObject>& list = frame->relation.childList;
    for (FrameObject* child = list.Head(); child; child = list.Next(child))
        if (!ILifted(child))
            children.Add(IFrameId(child));
    for (unsigned childId : children)
        if (FrameObject* child = IFrameLookup(childId))
            IApplyOpacity(child, child->content.opacity * e);
}

// Entry point for a change to one frame: it multiplies in the ancestors once, and IApplyOpacity
// carries the product down.
void IApplyEffectiveOpacity(FrameObject* frame)
{
    float parent = 1;
    if (!ILifted(frame) && frame->relation.parent)
        parent = IEffectiveOpacity(frame->relation.parent);
    IApplyOpacity(frame, std::clamp(frame->content.opacity * parent, 0.0f, 1.0f));
}

// Repaints the invalid layers of one frame. It must not be nested, because layerInvalid is a
// single mask shared by all frames.
void IPaint(FrameObject* frame)
{
    IContentState& s = IContent();
    CFrameContent& content = frame->content;
    const unsigned id = IFrameId(frame);
    const CFrameRect& r = frame->rect;
    ASSERT_TEXT(MathRectIsValid(r.client), "MathRectIsValid(rect)");
    FrameMsgContent msg = {};
    msg.layers = content.invalid;
    msg.clientWidth = r.client.x1 - r.client.x0;
    msg.clientHeight = r.client.y1 - r.client.y0;
    msg.client = {0, 0, msg.clientWidth, msg.clientHeight};
    // Rects in the message are relative to the client origin: with the outer edge at 100 and the
    // client edge at 104, outer.x0 is -4.
    msg.outer = {r.outer.x0 - r.client.x0, r.outer.y0 - r.client.y0, r.outer.x1 - r.client.x0,
                 r.outer.y1 - r.client.y0};
    FrameNonclientGetElements(frame, &msg.clickElement, &msg.trackElement);

    if (!IContentVisible(frame) || !(msg.outer.x0 < msg.outer.x1 && msg.outer.y0 < msg.outer.y1))
    {
        // An invisible or empty frame gives up all its models, not just the invalid ones, and gets
        // no paint message. FrameContentOnState invalidates it in full when it becomes visible
        // again.
        IClearLayers(frame, FRAME_ALL_LAYERS);
        return;
    }
    const uint32_t mask = content.invalid;
    IClearLayers(frame, mask);
    s.layerInvalid = mask;
    // Cleared before the messages are sent, so bits found here afterwards are new requests made by
    // the handlers.
    content.invalid = 0;

    if (mask & 1)
    {
        if (FrameBackdrop* backdrop = content.backdrop)
        {
            FrameObject* root = IFrameRoot();
            if (backdrop->model)
            {
                // The cached commands still hold the old model and must let go of it before its
                // handle is closed.
                FrameCacheInvalidateModels();
                HandleClose(backdrop->model);
            }
            const Rect& ro = root->rect.outer;
            const Rect& rc = root->rect.client;
            // The quad spans the outer rect of the root, expressed in the root's client
            // coordinates; for that reason the root's transforms are set next, not those of the
            // modal frame.
            backdrop->model = FrameModelQuad(
                {ro.x0 - rc.x0, ro.y0 - rc.y0, ro.x1 - rc.x0, ro.y1 - rc.y0}, {0, 0}, {1, 1},
                s.material);
            FrameSetDrawTransforms(IFrameId(root));
            GrModelUpdateFrustum(backdrop->model);
            // A repaint picks the fade up at its current age instead of starting again from
            // transparent.
            GrModelSetAlpha(backdrop->model, IBackdropAlpha(backdrop->age));
            // Needed a second time because the new model is not in any command yet, and there may
            // have been no old one.
            FrameCacheInvalidateModels();
        }
        FrameElementMsg element = {0, 0, msg.outer, 0, 0};
        IFrameSend(frame, FRAME_MSG_ELEMENT, (uintptr_t)&element, 0);
    }
    // The element message may have destroyed the frame.
    if (IFrameValidate(id))
        IFrameSend(frame, FRAME_MSG_PAINT, (uintptr_t)&msg, 0);
    if (IFrameValidate(id))
    {
        IRebind(frame, mask);
        // A handler invalidated its own frame while painting. FrameContentInvalidate has queued it
        // again, and IFrameContentUpdate limits how often that repeats in one update.
        if (content.invalid)
            LogMsg(LOG_PERF, "Frame: Cyclical model invalidation detected (layers:%u)",
                   content.invalid);
    }
    // Reset even if the frame is gone; from here on FrameContentAddModels asserts until the next
    // paint.
    s.layerInvalid = 0;
}

void IUpdateFades(float dt)
{
    IContentState& s = IContent();
    // All fades move to a local list and return one at a time, so each is advanced once per call.
    // A fade started by a handler goes to s.fading and waits for the next update, and a frame
    // destroyed meanwhile unlinks itself from whichever list it is in.
    TList<CFrameContent> running{LinkOffsetOf(&CFrameContent::fadeLink)};
    while (CFrameContent* c = s.fading.Head())
        running.Link(c, LIST_LINK_BEFORE);
    while (CFrameContent* c = running.Head())
    {
        s.fading.Link(c, LIST_LINK_BEFORE);
        FrameObject* frame = c->owner;
        const unsigned id = IFrameId(frame);
        c->fadeElapsed += dt;
        // A fade without duration jumps to its target and avoids the division below.
        if (c->fadeSeconds <= 0)
            c->opacity = c->fadeTarget;
        else
            c->opacity = c->fadeSource + (c->fadeTarget - c->fadeSource) *
                                             std::min(c->fadeElapsed / c->fadeSeconds, 1.0f);
        IApplyEffectiveOpacity(frame);
        // Applying the opacity sends messages, so the frame may be gone, or its fade may have been
        // restarted with a smaller elapsed time.
        if (!IFrameValidate(id) || c->fadeElapsed < c->fadeSeconds)
            continue;
        if (c->fadeFlags & FRAME_FADE_FOCUS)
        {
            FrameSetFocus(id);
            if (!IFrameValidate(id))
                continue;
        }
        // Destruction waits for the next update, which drains fadeDone before it advances the
        // fades. Until then a new FrameFadeOpacity moves the frame back to fading and so cancels
        // it.
        if (c->fadeFlags & FRAME_FADE_DESTROY)
            s.fadeDone.Link(c, LIST_LINK_BEFORE);
        else
            c->fadeLink.Unlink();
    }
}

} // namespace

// ---- Hooks of the frame system ----------------------------------------------------------------

void IFrameContentInit(FrameObject* frame)
{
    // The lists hold contents, not frames, and owner is their way back. Linking the content here
    // gets a new frame looked at in the next update without an explicit invalidation.
    frame->content.owner = frame;
    IContent().invalid.Link(&frame->content, LIST_LINK_BEFORE);
}

void FrameContentAfterClasses(FrameObject* frame)
{
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    IContentState& s = IContent();
    // The first modal frame creates the material that all backdrops share, and
    // IFrameContentDestroy closes it with the last one.
    if (!s.backdropCount++)
    {
        ASSERT_TEXT(!s.material, "!s_material");
        const uint32_t black = FRAME_BACKDROP_COLOR;
        const HGrTexture texture = GrTextureCreateSolidColorEx(&black, 0);
        const int32_t op = GR_TEXOP_BLEND;
        const uint32_t flags = 0x12;
        s.material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr,
                                      FRAME_MATERIAL_FLAGS, FRAME_BACKDROP_SORT);
        HandleClose(texture);
    }
    // Only the record is made here; its model appears when IPaint handles layer 0 of the frame.
    FrameBackdrop* backdrop = new FrameBackdrop;
    frame->content.backdrop = backdrop;
    s.backdrops.Link(backdrop, LIST_LINK_BEFORE);
}

void IFrameContentDestroy(FrameObject* frame)
{
    IContentState& s = IContent();
    CFrameContent& content = frame->content;
    // Goes first so that the render cache has dropped the models before their handles are closed.
    IClearLayers(frame, FRAME_ALL_LAYERS);
    if (FrameBackdrop* backdrop = content.backdrop)
    {
        if (backdrop->model)
        {
            FrameCacheInvalidateModels();
            HandleClose(backdrop->model);
        }
        ASSERT_TEXT(s.material, "s_material");
        if (!--s.backdropCount)
        {
            HandleClose(s.material);
            s.material = HGrMaterial();
        }
        delete backdrop;
        content.backdrop = nullptr;
    }
    // A later blink would otherwise reach for the content of a destroyed frame.
    if (s.caret == &content)
        s.caret = nullptr;
    // A frame can be destroyed while it waits for a paint or in the middle of a fade; without
    // these calls the lists would keep pointing at it.
    content.fadeLink.Unlink();
    content.invalidLink.Unlink();
    content.layers.Clear();
}

void FrameContentOnState(FrameObject* frame, uint32_t newState, uint32_t changed)
{
    IContentState& s = IContent();
    if (changed & FRAME_STATE_FOCUS)
    {
        const bool focus = (newState & FRAME_STATE_FOCUS) != 0;
        ISetLayerPartsEnabled(frame, FRAME_CONTENT_CARET_LAYER, focus);
        // Restarts the blink in its visible phase, so the caret shows for a full interval right
        // after a change of focus.
        s.caretOn = true;
        s.blink = 0;
        // Losing the focus clears the caret only if it still belongs to this frame, so it does not
        // matter whether the old or the new owner is told first.
        if (focus)
            s.caret = &frame->content;
        else if (s.caret == &frame->content)
            s.caret = nullptr;
    }
    if (changed & FRAME_STATE_NOT_VISIBLE)
    {
        // XOR with the changed bits restores the state from before the change.
        const uint32_t oldState = newState ^ changed;
        // Under an invisible ancestor nothing changes on screen, and a frame that is invisible for
        // two reasons stays so when one is lifted. The tree is invalidated only if the actual
        // visibility flips.
        const bool above = !frame->relation.parent || IContentVisible(frame->relation.parent);
        const bool was = above && !(oldState & FRAME_STATE_NOT_VISIBLE);
        const bool now = above && !(newState & FRAME_STATE_NOT_VISIBLE);
        if (was != now)
            IInvalidateTree(frame);
    }
}

void FrameContentNotify(FrameObject* frame, unsigned kind, uint32_t layerMask)
{
    switch (kind)
    {
        case FRAME_CONTENT_RESIZED:
        case FRAME_CONTENT_CLIENT_RESIZED: FrameContentInvalidate(frame, FRAME_ALL_LAYERS); break;
        // A move keeps the models and only binds them to the new transforms, while a change of
        // size has to paint them again.
        case FRAME_CONTENT_MOVED:
        case FRAME_CONTENT_CLIENT_MOVED: IRebind(frame, FRAME_ALL_LAYERS); break;
        case FRAME_CONTENT_INVALIDATE: FrameContentInvalidate(frame, layerMask); break;
        default: ASSERT_FAIL("No valid case for switch variable 'element'");
    }
}

void FrameContentInvalidate(FrameObject* frame, uint32_t layerMask)
{
    // An empty mask would queue the frame with nothing to paint.
    ASSERT_TEXT(layerMask, "layerFlags");
    // Bits add up until the next paint, so several calls before an update cost one paint of all
    // the layers named.
    frame->content.invalid |= layerMask;
    IContent().invalid.Link(&frame->content, LIST_LINK_BEFORE);
}

bool IFrameContentUpdate(float elapsed)
{
    IContentState& s = IContent();
    // Anything painted, fading or backing a modal frame changes the picture (a blink is told apart:
    // IFrameContentTakeBlink).
    bool changed = !s.invalid.IsEmpty() || !s.fading.IsEmpty() || !s.fadeDone.IsEmpty() ||
                   !s.backdrops.IsEmpty();

    // Paint; a frame invalidated while painting is painted again in this step, up to a bound.
    ++s.paintRound;
    // Shares invalidLink with s.invalid, so a deferred frame is out of the queue and cannot keep
    // the loop below running.
    TList<CFrameContent> deferred{LinkOffsetOf(&CFrameContent::invalidLink)};
    while (CFrameContent* c = s.invalid.Head())
    {
        // Unlinked before the paint, so that an invalidation from inside it puts the frame back in
        // the queue.
        c->invalidLink.Unlink();
        // The count belongs to one update; comparing rounds resets it without a pass over all
        // frames.
        if (c->paintRound != s.paintRound)
        {
            c->paintRound = s.paintRound;
            c->paintCount = 0;
        }
        // The eighth paint still happens and the ninth is put off, with the invalid bits left set.
        if (++c->paintCount > FRAME_PAINT_REPEATS)
        {
            deferred.Link(c, LIST_LINK_BEFORE);
            continue;
        }
        // The paint may destroy the frame, so c is not used after this call.
        IPaint(c->owner);
    }
    // Returned only when the queue is empty; these frames are painted first thing in the next
    // update.
    while (CFrameContent* c = deferred.Head())
        s.invalid.Link(c, LIST_LINK_BEFORE);

    while (CFrameContent* c = s.fadeDone.Head())
    {
        // Takes the entry out before the destruction, so the loop moves on whatever FrameDestroy
        // does.
        c->fadeLink.Unlink();
        FrameDestroy(IFrameId(c->owner));
    }

    s.blink += elapsed;
    if (s.blink > FRAME_CARET_BLINK_SECONDS)
    {
        // The phase below turns over even without a caret, but only a caret that really changed is
        // reported through blinked.
        if (s.caret)
        {
            ISetLayerPartsEnabled(s.caret->owner, FRAME_CONTENT_CARET_LAYER, !s.caretOn);
            s.blinked = true;
        }
        // Starts from zero and drops any excess, so a long update causes one blink, not several.
        s.blink = 0;
        s.caretOn = !s.caretOn;
    }

    IUpdateFades(elapsed);

    for (FrameBackdrop* b = s.backdrops.Head(); b;)
    {
        // Fetched before the current backdrop may leave the list.
        FrameBackdrop* next = s.backdrops.Next(b);
        b->age += elapsed;
        // A backdrop has no model until its frame has been painted while visible.
        if (b->model)
            GrModelSetAlpha(b->model, IBackdropAlpha(b->age));
        // Checked after the alpha was set, so the final value is in place. Once unlinked, the
        // backdrop no longer makes the update report a change.
        if (b->age > FRAME_BACKDROP_SECONDS)
            b->link.Unlink();
        b = next;
    }
    return changed;
}

void FrameContentUpdate(float elapsed)
{
    IFrameContentUpdate(elapsed);
}

// Reading clears the flag, so each blink is reported to one caller only.
bool IFrameContentTakeBlink()
{
    IContentState& s = IContent();
    const bool blinked = s.blinked;
    s.blinked = false;
    return blinked;
}

float IFrameContentCaretWait()
{
    const IContentState& s = IContent();
    // Seconds until the next blink is due: 0.2 when 0.3 have passed. A negative result means that
    // there is no caret to wait for.
    return s.caret ? std::max(0.0f, FRAME_CARET_BLINK_SECONDS - s.blink) : -1.0f;
}

bool FrameContentGetLayerModels(FrameObject* frame, unsigned layer, TArray<HGrModel>* out)
{
    const CFrameContent& content = frame->content;
    // The backdrop counts as part of layer 0 and is handed out ahead of that layer's own models.
    const HGrModel backdrop = (!layer && content.backdrop) ? content.backdrop->model : HGrModel();
    // False tells the caller that this layer and all higher ones are absent, and IBuildCommands
    // stops there. An existing layer without models returns true.
    if (layer >= content.layers.Count() && !backdrop)
        return false;
    if (backdrop)
        out->Add(backdrop);
    if (layer < content.layers.Count())
        out->Append(content.layers[layer].Ptr(), content.layers[layer].Count());
    return true;
}

void FrameContentAddModels(FrameObject* frame, unsigned count, const HGrModel* models,
                           unsigned layer, bool takeOver)
{
    IContentState& s = IContent();
    ASSERT_TEXT(count, "modelCount");
    ASSERT_TEXT(models, "models");
    ASSERT_TEXT(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    // Models added outside a paint, or to a layer not being painted, would pile up on the old
    // ones, since only IPaint clears the layer first.
    ASSERT_TEXT(s.layerInvalid & (1u << layer), "s_layerInvalid & 1 << layer");
    TArray<TArray<HGrModel>>& layers = frame->content.layers;
    if (layer >= layers.Count())
        layers.SetCount(layer + 1);
    TArray<HGrModel>& target = layers[layer];
    // Marks where the new models begin, so the alpha is set on those alone.
    const unsigned first = target.Count();
    // With takeOver the frame keeps the caller's handles and will close them itself; otherwise it
    // stores duplicates and the caller still has to close its own.
    for (unsigned i = 0; i < count; ++i)
        target.Add(takeOver ? models[i] : HandleDuplicate(models[i]));
    if (!(frame->state & FRAME_STATE_OWN_OPACITY))
    {
        // New models have to match the current opacity at once, because IApplyOpacity runs only
        // when an opacity changes. Frames that handle their own opacity are left out there as
        // well.
        const uint32_t alpha = MathRoundU(IEffectiveOpacity(frame) * 255);
        if (alpha != 255)
            for (unsigned i = first; i < target.Count(); ++i)
                GrModelSetAlpha(target[i], (uint8_t)alpha);
    }
    FrameCacheInvalidateModels();
    // A caret painted in a frame without the focus, or during the off phase of the blink, starts
    // out hidden.
    if (layer == FRAME_CONTENT_CARET_LAYER && (s.caret != &frame->content || !s.caretOn))
        ISetLayerPartsEnabled(frame, FRAME_CONTENT_CARET_LAYER, false);
}

// Resets the caret, the blink and the paint mask. The lists and the material are not touched; they
// empty as the frames are destroyed.
void IFrameContentResetForShutdown()
{
    IContentState& s = IContent();
    s.caret = nullptr;
    s.caretOn = false;
    s.blink = 0;
    s.blinked = false;
    s.layerInvalid = 0;
}

// ---- Adding content ---------------------------------------------------------------------------

namespace
{

FrameObject* IPaintTarget(unsigned frameId, unsigned layer)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    return IFrameGet(frameId);
}

// Adds one new model; with `out` the caller receives it with a reference of its own.
void IAddOne(FrameObject* frame, HGrModel model, unsigned layer, HGrModel* out)
{
    // Without out the frame takes the handle over. With it the frame stores a duplicate, and the
    // caller has to close the one it gets back.
    FrameContentAddModels(frame, 1, &model, layer, !out);
    if (out)
        *out = model;
}

void ICheckArt(const char16_t* artFilename, const Vec2& artDims)
{
    ASSERT_TEXT(artFilename, "artFilename");
    // The cast drops any fraction before the test. 256 x 128 passes; 128 x 256 fails the last
    // check because the height may not exceed the width.
    ASSERT_TEXT(artDims.x > 0 && MathIsPow2((uint64_t)artDims.x), "MathIsPow2(artDims.x)");
    ASSERT_TEXT(artDims.y > 0 && MathIsPow2((uint64_t)artDims.y), "MathIsPow2(artDims.y)");
    ASSERT_TEXT(artDims.x >= artDims.y, "artDims.x >= artDims.y");
}

} // namespace

void FrameAddImage(unsigned frameId, const Rect& rect, HFrameImageList imageList, unsigned index,
                   unsigned layer, HGrModel* model)
{
    FrameObject* frame = IPaintTarget(frameId, layer);
    Vec2 texDims, texPos;
    const HGrMaterial material = FrameImageListGetImage(imageList, index, &texDims, &texPos);
    ASSERT_TEXT(material, "material");
    // Texture coordinates go in as two corners, so the size is added to the position.
    const HGrModel quad = FrameModelQuad(FrameSnapRectUp(rect), texPos,
                                         {texPos.x + texDims.x, texPos.y + texDims.y}, material);
    // Closes the handle obtained from the image list once the quad has been built with it.
    HandleClose(material);
    IAddOne(frame, quad, layer, model);
}

void FrameAddTextureQuad(unsigned frameId, const Rect& rect, HGrMaterial material,
                         const Vec2& texSize, const Vec2& texOrigin, unsigned layer,
                         HGrModel* model)
{
    FrameObject* frame = IPaintTarget(frameId, layer);
    IAddOne(frame,
            FrameModelQuad(FrameSnapRectUp(rect), texOrigin,
                           {texOrigin.x + texSize.x, texOrigin.y + texSize.y}, material),
            layer, model);
}

void FrameAddArt(unsigned frameId, const Rect& rect, const char16_t* artFilename,
                 const Vec2& artDims, const Vec2& sourceOrigin, const Vec2& sourceSize,
                 uint32_t texOp, uint32_t flags, unsigned layer, HGrModel* model)
{
    FrameObject* frame = IPaintTarget(frameId, layer);
    ICheckArt(artFilename, artDims);
    const Rect snapped = FrameSnapRectUp(rect);
    // A rect that is empty after snapping adds nothing. The caller's handle is still written, as a
    // null one, so it can be tested.
    if (snapped.x0 >= snapped.x1 || snapped.y0 >= snapped.y1)
    {
        if (model)
            *model = HGrModel();
        return;
    }
    IAddOne(frame,
            FrameModelArt(snapped, artFilename, artDims, sourceOrigin, sourceSize, texOp, flags),
            layer, model);
}

void FrameAddArtNineGridRect(unsigned frameId, const Rect& rect, const Rect& corners,
                             const char16_t* artFilename, const Vec2& artDims, uint32_t texOp,
                             uint32_t flags, unsigned layer, HGrModel* model)
{
    FrameObject* frame = IPaintTarget(frameId, layer);
    ICheckArt(artFilename, artDims);
    IAddOne(frame,
            FrameModelNineGrid(FrameSnapRectUp(rect), corners, artFilename, artDims, texOp, flags),
            layer, model);
}

void FrameAddArtNineGrid(unsigned frameId, const Rect& rect, const char16_t* artFilename,
                         const Vec2& artDims, uint32_t texOp, uint32_t flags, unsigned layer,
                         HGrModel* model)
{
    // Splits the art into equal thirds: 64 x 64 gives corners of about 21.3 on each side.
    const Rect corners = {artDims.x / 3, artDims.y / 3, artDims.x / 3, artDims.y / 3};
    FrameAddArtNineGridRect(frameId, rect, corners, artFilename, artDims, texOp, flags, layer,
                            model);
}

void FrameAddPixelRect(const FramePixelRectRec& rec)
{
    ASSERT_TEXT(rec.frame, "frame");
    FrameObject* frame = IPaintTarget(rec.frame, rec.layer);
    IAddOne(frame, FrameModelPixelRect(FrameSnapRectUp(rec.rect), &rec.color, rec.dashMask),
            rec.layer, rec.model);
}

void FrameAddModels(unsigned frameId, unsigned count, const HGrModel* models, unsigned layer)
{
    FrameObject* frame = IPaintTarget(frameId, layer);
    ASSERT_TEXT(!count || models, "!modelCount || models");
    // An empty list is allowed here, although FrameContentAddModels asserts on a zero count. The
    // caller keeps its own handles.
    if (count)
        FrameContentAddModels(frame, count, models, layer, false);
}

void FrameClearContent(unsigned frameId)
{
    ASSERT_TEXT(frameId, "frameId");
    // Closes nothing at once: the old models stay on screen until the next update paints the frame
    // and its handlers supply new ones.
    FrameContentInvalidate(IFrameGet(frameId), FRAME_ALL_LAYERS);
}

void FrameClearContentLayers(unsigned frameId, uint32_t layerMask)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(layerMask, "flags");
    FrameContentInvalidate(IFrameGet(frameId), layerMask);
}

// ---- Opacity ----------------------------------------------------------------------------------

void FrameSetOpacity(unsigned frameId, float opacity)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(opacity >= 0, "opacity >= 0");
    ASSERT_TEXT(opacity <= 1, "opacity <= 1");
    FrameObject* frame = IFrameGet(frameId);
    CFrameContent& c = frame->content;
    if (opacity == c.opacity)
        return;
    c.opacity = opacity;
    // A running fade goes on from the new value: elapsed is set to the point where the ramp has
    // that opacity. In a fade from 0 to 1 over 2 seconds, setting 0.25 gives 0.5 seconds.
    if (c.fadeLink.IsLinked())
    {
        // Equal ends or no duration would divide by zero; such a fade counts as finished.
        if (c.fadeSeconds > 0 && c.fadeTarget != c.fadeSource)
            c.fadeElapsed = c.fadeSeconds * (opacity - c.fadeSource) / (c.fadeTarget - c.fadeSource);
        else
            c.fadeElapsed = c.fadeSeconds;
    }
    IApplyEffectiveOpacity(frame);
}

float FrameGetOpacity(unsigned frameId)
{
    ASSERT_TEXT(frameId, "frameId");
    // The frame's own value, without the opacity of its parents.
    return IFrameGet(frameId)->content.opacity;
}

void FrameFadeOpacity(unsigned frameId, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t flags)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(seconds >= 0, "seconds >= 0.0f");
    ASSERT_TEXT(sourceOpacity >= 0, "sourceOpacity >= 0.0f");
    ASSERT_TEXT(sourceOpacity <= 1, "sourceOpacity <= 1.0f");
    ASSERT_TEXT(targetOpacity >= 0, "targetOpacity >= 0.0f");
    ASSERT_TEXT(targetOpacity <= 1, "targetOpacity <= 1.0f");
    FrameObject* frame = IFrameGet(frameId);
    CFrameContent& c = frame->content;
    // Without this flag the fade starts from the current opacity, and sourceOpacity only fixes the
    // slope of the ramp.
    if (flags & FRAME_FADE_FROM_SOURCE)
        c.opacity = sourceOpacity;
    c.fadeSeconds = seconds;
    c.fadeFlags = flags;
    c.fadeSource = sourceOpacity;
    c.fadeTarget = targetOpacity;
    // Skips the part of the ramp already covered: from 0 to 1 over 2 seconds with the opacity at
    // 0.5, elapsed starts at 1 and one second remains. An opacity before the source gives a
    // negative elapsed time and a longer fade; one beyond the target ends it at the next update.
    if (seconds > 0 && targetOpacity != sourceOpacity)
        c.fadeElapsed = seconds * (c.opacity - sourceOpacity) / (targetOpacity - sourceOpacity);
    else
        c.fadeElapsed = seconds;
    // Nothing is applied here, not even the source opacity; the next IUpdateFades does that.
    // Linking a frame that is already fading just replaces its parameters.
    IContent().fading.Link(&c, LIST_LINK_BEFORE);
}

// ---- The default element procedure ------------------------------------------------------------

uintptr_t FrameDefaultElementProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId != FRAME_MSG_ELEMENT)
        return FrameDefProc(hdr, wparam, lparam);
    const FrameElementMsg& add = *(const FrameElementMsg*)wparam;
    ASSERT_TEXT(add.layer < FRAME_CONTENT_LAYERS, "add.layer < arrsize(s_layerColor)");
    // A plain quad in the colour of the layer stands for an element that no control has drawn.
    const HGrMaterial material =
        GrMaterialCreateSolidColorEx(&s_layerColor[add.layer], FRAME_MATERIAL_FLAGS, 0);
    const HGrModel model = FrameModelQuad(FrameSnapRectUp(add.rect), {0, 0}, {1, 1}, material);
    ASSERT_TEXT(model, "model");
    // A non-null data is where the sender wants the model returned. The add works only during a
    // paint of that layer, so this message has to be sent from within one.
    IAddOne(IFrameGet(hdr.frameId), model, add.layer, (HGrModel*)add.data);
    HandleClose(material);
    return 0;
}
