// The marked-up text control: its decodes, its walks (drawing, measuring, making children,
// listing anchors), its messages, and the process-wide bullet and anchor-parameter pool.
#include "Engine/Controls/CtlTextMlLocal.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t IMAGE_TEXTURE_FLAGS = 48;
// Bounds for walks that don't care where text lands: the error check and the anchor listing run
// outside layout, when there may be no client size to use.
constexpr float ML_UNBOUNDED = 100000;

// Pointer-aligned: pool blocks lie back to back, each at a multiple of the block size.
struct alignas(8) AnchorParam
{
    uint32_t anchorId;
    char16_t anchorText[CTLTEXTML_TEXT_CHARS];
};

static_assert(sizeof(AnchorParam) % 8 == 0);
// Shared by all controls of this kind. A block belongs to the control whose anchorParams lists it,
// and it goes back to the pool from there.
CPool s_anchorPool;
constexpr const char* ANCHOR_TAG = "CtlTextMl::AnchorParam";

struct IBullet
{
    // Owned by s_bullet. CtlTextMlSetBullet closes the old handle before it stores another.
    HGrMaterial material;
    Vec2 artSize = {0, 0}, viewPos = {0, 0}, size = {0, 0}, offset = {0, 0};
};
IBullet s_bullet;

// A measure kept for the rest of a layout pass: the lists and views around a control measure it
// more than once per pass, at one width. The styles the walk reads are part of the key.
struct IMeasureKept
{
    uint32_t pass = 0; // 0: none kept
    uint32_t styles = 0;
    Vec2 available = {0, 0};
    Vec2 result = {0, 0};
};
// NO_WRAP reaches the walk through ISource and COLLECT_ANCHORS through SkipsAnchors. If either
// style is switched within a pass, the key differs and the text is measured again. A further style
// that changes the measured size has to be added here.
constexpr uint32_t MEASURE_STYLES = CTLTEXTML_STYLE_NO_WRAP | CTLTEXTML_STYLE_COLLECT_ANCHORS;

struct CtlTextMlProps
{
    CtlTextHolder text;
    // Non-zero when the parent wants to rewrite each decoded text before it is shown (message 93).
    uint32_t filter = 0;
    unsigned frame = 0;
    CtlTextMlState base;
    // Filled after a decode when the control has the COLLECT_ANCHORS style. Each entry owns its
    // text, a StrDup copy.
    TArray<CtlTextMlAnchor> anchors{32};
    TArray<AnchorParam*> anchorParams{64};
    // The images handed in with the text by message 97. They belong to that text, so setting
    // another one releases them.
    TArray<HGrMaterial> images{64};
    TArray<uint32_t> fileIds{8};
    TArray<HGrMaterial> fileMaterials{8};
    // Two entries used in turn, so a pass that alternates between two sizes finds both. A third
    // size replaces the older one.
    IMeasureKept measured[2];
    unsigned measuredNext = 0;
};

// The text, its base state, its images or the frame's text style changed.
void IForgetMeasures(CtlTextMlProps* props)
{
    // Zero can't match a later lookup, because IMeasure doesn't search the entries when the pass
    // number is 0.
    for (IMeasureKept& kept : props->measured)
        kept.pass = 0;
}

// The anchor children keep raw pointers to these records as user data. It is therefore called from
// layout, which destroys the children next, and from the control's own destruction.
void IReleaseAnchorParams(CtlTextMlProps* props)
{
    for (AnchorParam* param : props->anchorParams)
        PoolFree(&s_anchorPool, param);
    props->anchorParams.SetCount(0);
}

void IReleaseAnchors(CtlTextMlProps* props)
{
    for (CtlTextMlAnchor& anchor : props->anchors)
        MemFree(anchor.text);
    props->anchors.SetCount(0);
}

void IReleaseImages(CtlTextMlProps* props)
{
    for (HGrMaterial material : props->images)
        HandleClose(material);
    props->images.SetCount(0);
}

// Called on destroy alone, unlike IReleaseImages, which also runs when a new text is set. Both
// arrays are emptied together so that ids and materials stay in step.
void IReleaseFileMaterials(CtlTextMlProps* props)
{
    for (HGrMaterial material : props->fileMaterials)
        HandleClose(material);
    props->fileMaterials.SetCount(0);
    props->fileIds.SetCount(0);
}

// Gathers what a walk reads. It holds pointers into props and owns nothing, so it is built afresh
// for each walk, which also picks up the current NO_WRAP style. Only the check walk in
// IAfterDecode passes report as true; otherwise every paint and measure would log the same errors
// again.
CtlTextMlWalkSource ISource(CtlTextMlProps* props, bool report)
{
    return {props->frame,
            &props->base,
            &props->images,
            &props->fileIds,
            &props->fileMaterials,
            FrameTestStyles(props->frame, CTLTEXTML_STYLE_NO_WRAP) != 0,
            report};
}

bool ISkipsAnchors(unsigned frameId)
{
    return FrameTestStyles(frameId, CTLTEXTML_STYLE_COLLECT_ANCHORS) != 0;
}

// ---- Walkers ----------------------------------------------------------------------------------

class IMeasureWalker : public CtlTextMlWalker
{
public:
    explicit IMeasureWalker(unsigned frameId) : m_frame(frameId) {}
    CtlTextMlPlaced Run(const CtlTextMlRun& run) override
    {
        return CtlTextMlPlaceRun(m_frame, run, false, nullptr);
    }
    bool SkipsAnchors() const override { return ISkipsAnchors(m_frame); }

protected:
    unsigned m_frame;
};

// The walk that reports markup errors: none of them depends on where text goes, so no text is
// placed.
class ICheckWalker : public IMeasureWalker
{
public:
    using IMeasureWalker::IMeasureWalker;
    CtlTextMlPlaced Run(const CtlTextMlRun& run) override
    {
        // The whole run counts as taken, so the walk moves on, and the pen stays put. The
        // rectangle is empty because its right edge, -1, lies left of its left edge, 0; IMeasure
        // tests for the same convention.
        return {run.count, run.pen, {0, 0, -1, -1}};
    }
};

class IDrawWalker : public IMeasureWalker
{
public:
    using IMeasureWalker::IMeasureWalker;
    CtlTextMlPlaced Run(const CtlTextMlRun& run) override
    {
        // Anchor text is placed but not drawn. The space stays free for the text buttons that
        // IChildWalker puts there; drawing it here as well would show it twice.
        return CtlTextMlPlaceRun(m_frame, run, !run.state->inAnchor, nullptr);
    }
};

// The layout walk: it turns anchor text and images into child frames. Plain text is still placed,
// since the position of everything after it depends on it.
class IChildWalker : public IMeasureWalker
{
public:
    IChildWalker(CtlTextMlProps* props) : IMeasureWalker(props->frame), m_props(props) {}

    CtlTextMlPlaced Run(const CtlTextMlRun& run) override
    {
        if (!run.state->inAnchor)
            return CtlTextMlPlaceRun(m_frame, run, false, nullptr);
        // Receives the placed lines of the run. A button is a single rectangle, so an anchor that
        // wraps needs one per line. Lines with no drawn characters get none.
        TArray<FrameTextLine> lines{8};
        const CtlTextMlPlaced placed = CtlTextMlPlaceRun(m_frame, run, false, &lines);
        for (const FrameTextLine& line : lines)
            if (line.drawn)
                Piece(run, line);
        return placed;
    }

    void Image(const CtlTextMlImage& image) override
    {
        // The child code tells an anchor's image from a plain one. CtlTextMlProc relies on it to
        // recognise clicks, and to know what the child's user data holds.
        const unsigned child = FrameCreate(
            m_frame, 0, image.inAnchor ? CTLTEXTML_CHILD_ANCHOR_IMAGE : CTLTEXTML_CHILD_IMAGE,
            CtlImgProc, 0, nullptr);
        if (!child)
            return;
        CtlImgSetMaterial(child, image.material, image.size, image.uvExtent, image.uvOrigin);
        if (image.inAnchor)
        {
            // The id itself, not a pointer to an AnchorParam as on text buttons. Code that reads
            // user data must look at the child code first.
            FrameSetUserData(child, image.anchorId);
            FrameSetMouseFlags(child, FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE, 0);
        }
        FrameSetRect(child, {image.rect.x0, image.rect.y0},
                     {image.rect.x1 - image.rect.x0, image.rect.y1 - image.rect.y0});
    }
    bool MakesChildren() const override { return true; }

private:
    void Piece(const CtlTextMlRun& run, const FrameTextLine& line)
    {
        const CtlTextMlState& state = *run.state;
        // The control's own click-on-press style is translated into the text button's, as the two
        // are separate constants.
        const uint32_t styles = FrameTestStyles(m_frame, CTLTEXTML_STYLE_ANCHOR_ON_PRESS)
                                    ? CTLTEXTBTN_STYLE_ON_PRESS
                                    : 0;
        const unsigned child =
            FrameCreate(m_frame, styles, CTLTEXTML_CHILD_ANCHOR, CtlTextBtn, 0, nullptr);
        if (!child)
            return;
        AnchorParam* param =
            (AnchorParam*)PoolAlloc(&s_anchorPool, sizeof(AnchorParam), ANCHOR_TAG);
        param->anchorId = state.anchorId;
        StrCopy(param->anchorText, state.anchorText, CTLTEXTML_TEXT_CHARS);
        // From here the record is owned by the control and lives until the next layout or the
        // control's destruction.
        m_props->anchorParams.Add(param);
        FrameSetUserData(child, (uintptr_t)param);
        // A negative style means that none is set, and the button keeps the one it was created
        // with.
        if (state.textStyle >= 0)
            FrameSetTextStyle(child, state.textStyle);
        // The line points into the middle of the control's text, with no terminator where the
        // piece ends. The count is what stops the button from taking the rest of the text.
        CtlTextBtnSetText(child, line.start, line.drawn);
        FrameSendMsg(child, 89, (uintptr_t)&state.anchorColor, 0);
        FrameSendMsg(child, 91, (uintptr_t)&state.anchorHoverColor, 0);
        CtlTextBtnSetEffects(child, state.anchorEffects);
        const Rect& r = line.rect;
        FrameSetRect(child, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    }

    CtlTextMlProps* m_props;
};

// Every anchor's text, one entry per "<a" tag.
class IAnchorWalker : public CtlTextMlWalker
{
public:
    explicit IAnchorWalker(CtlTextMlProps* props) : m_props(props) {}
    CtlTextMlPlaced Run(const CtlTextMlRun& run) override
    {
        if (run.state->inAnchor)
        {
            // Entries are told apart by tag instance, so two tags with the same anchor id give two
            // entries. The count is tested too because m_instance starts at 0 and could equal the
            // first instance. This needs props->anchors to be empty before the walk.
            if (run.anchorInstance != m_instance || !m_props->anchors.Count())
            {
                m_instance = run.anchorInstance;
                m_props->anchors.Add({run.state->anchorId, nullptr});
                m_text.SetCount(0);
            }
            // One anchor may arrive as several runs. The text gathered so far is copied again
            // after each, so the entry is complete whenever the tag ends: runs "go " and "home"
            // leave first "go " and then "go home".
            m_text.Append(run.text, run.count);
            CtlTextMlAnchor& anchor = *m_props->anchors.Top();
            MemFree(anchor.text);
            m_text.Add(0);
            anchor.text = StrDup(m_text.Ptr());
            // Takes the terminator off again, so that the next run of the same anchor is appended
            // directly to the text.
            m_text.SetCount(m_text.Count() - 1);
        }
        return {run.count, run.pen, {0, 0, -1, -1}};
    }

private:
    CtlTextMlProps* m_props;
    uint32_t m_instance = 0;
    TArray<char16_t> m_text{128};
};

// ---- Decodes ----------------------------------------------------------------------------------

// What follows a decode taken (the control's own, or one handed in by message 98).
void IAfterDecode(unsigned id, CtlTextMlProps* props, uint32_t key)
{
    CtlTextHolder& text = props->text;
    IForgetMeasures(props);
    // The parent edits a copy through the notification, and the result replaces the shown text
    // before anything is checked, measured or listed.
    if (props->filter)
    {
        TArray<char16_t> rewritten{128};
        CtlCopyString(&rewritten, text.Shown(), text.ShownLength());
        FrameNotifyParent(id, FRAME_NOTIFY_EX + 2, 0, (uintptr_t)&rewritten);
        // The parent may destroy the control while it handles a notification. props is freed by
        // then, so nothing of it may be touched before this test.
        if (!FrameIsValid(id))
            return;
        // m_text holds the coded text first and the shown text from m_display on. Cutting at
        // m_display drops the old shown text and keeps the coded part for message 88 and later
        // decodes.
        const unsigned kept = (unsigned)text.m_display;
        text.m_text.SetCount(kept);
        unsigned length = 0;
        // The parent may leave a terminator in the array or not. The length ends at the first one
        // or at the end of the array, so {h, i, 0} and {h, i} both give 2, and exactly one
        // terminator is added below.
        while (length < rewritten.Count() && rewritten[length])
            ++length;
        text.m_text.Append(rewritten.Ptr(), length);
        text.m_text.Add(0);
    }
    // Markup errors are logged once per decoded text, by a walk over the whole of it.
    ICheckWalker checker(id);
    CtlTextMlMarkup(ISource(props, true), text.Shown(), {0, 0, ML_UNBOUNDED, ML_UNBOUNDED},
                    &checker);

    // The anchor and image children are made during layout, so new text needs one even if the size
    // stays the same. The parent's layout follows because the measured size may change.
    FrameRequestLayout(id);
    FrameRequestParentLayout(id);
    FrameClearContent(id);
    FrameNotifyParent(id, FRAME_NOTIFY_EX + 3, key, 0);
    if (!FrameIsValid(id) || !ISkipsAnchors(id))
        return;
    // Freed before the walk, because IAnchorWalker appends and takes an empty array as the sign of
    // a first entry.
    IReleaseAnchors(props);
    IAnchorWalker collector(props);
    CtlTextMlMarkup(ISource(props, false), text.Shown(), {0, 0, ML_UNBOUNDED, ML_UNBOUNDED},
                    &collector);
    // The list points at the control's own array and texts, which the next collection frees, so a
    // parent that wants to keep them has to copy. This notification comes last: props isn't used
    // afterwards, and no validity test is needed.
    const CtlTextMlAnchorList list = {props->anchors.Ptr(), props->anchors.Count()};
    FrameNotifyParent(id, FRAME_NOTIFY_EX, (uintptr_t)&list, 0);
}

void IOnDecoded(unsigned id, CtlTextMlProps* props, const FrameMsgTextDecoded* decoded)
{
    // When the holder doesn't take the result, the shown text, the measures and the parent are
    // left alone.
    if (props->text.TakeDecoded(decoded))
        IAfterDecode(id, props, decoded->key);
}

// Measures by walking the markup within the available size, or returns the result kept for the
// same pass, styles and size. Pass 0 neither looks up nor stores a result.
Vec2 IMeasure(CtlTextMlProps* props, const Vec2& available)
{
    const unsigned id = props->frame;
    const uint32_t pass = FrameGetLayoutPass();
    const uint32_t styles = FrameTestStyles(id, MEASURE_STYLES);
    if (pass)
        for (const IMeasureKept& kept : props->measured)
            if (kept.pass == pass && kept.styles == styles && kept.available.x == available.x &&
                kept.available.y == available.y)
                return kept.result;
    Vec2 result = {0, 0};
    IMeasureWalker walker(id);
    const Rect bounds = CtlTextMlMarkup(ISource(props, false), props->text.Shown(),
                                        {0, 0, available.x, available.y}, &walker);
    // The size stays 0 by 0 when the walk placed nothing and its bounds come back inverted, such
    // as {0, 0, -1, -1}, which would otherwise give a size of -1 by -1.
    if (bounds.x0 <= bounds.x1 && bounds.y0 <= bounds.y1)
        result = {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
    if (pass)
    {
        // The slot index flips between 0 and 1. After sizes A and B, a third size C overwrites A.
        props->measured[props->measuredNext] = {pass, styles, available, result};
        props->measuredNext ^= 1;
    }
    return result;
}

void ISetCoded(unsigned id, CtlTextMlProps* props, const uint16_t* coded)
{
    IForgetMeasures(props);
    // These images belong to the text being replaced. Message 97 brings its own and so doesn't go
    // through this function.
    IReleaseImages(props);
    if (coded)
        props->text.SetCoded(id, coded);
    else
        props->text.Clear();
}

// The anchor's pieces (text buttons of code 2), their captions or its "text=".
void IAnchorText(unsigned id, const CtlTextMlAnchorQuery* query, char16_t* out, bool param)
{
    // With no capacity there isn't even room for the terminator, so out is left untouched.
    if (!query->capacity)
        return;
    unsigned used = 0;
    // The answer is an empty string when no child carries the anchor id, for instance before the
    // first layout has made the buttons.
    out[0] = 0;
    for (unsigned child = FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(id, FRAME_REL_NEXT_SIBLING, child))
    {
        // This test must come before the cast: an anchor image's user data is a plain id and would
        // be read as an address.
        if (FrameGetChildCode(child) != CTLTEXTML_CHILD_ANCHOR)
            continue;
        const AnchorParam* anchor = (const AnchorParam*)FrameGetUserData(child);
        if (!anchor || anchor->anchorId != query->anchorId)
            continue;
        if (param)
        {
            // Every piece of an anchor carries the same "text=", so the first match is enough.
            StrCopy(out, anchor->anchorText, query->capacity);
            return;
        }
        // Stops unless one more character and a terminator fit. With capacity 8 and 7 characters
        // used, 7 + 1 reaches 8 and the pieces read so far are the answer.
        if (used + 1 >= query->capacity)
            return;
        CtlTextBtnGetText(child, out + used, query->capacity - used);
        // Moves to the terminator just written, so the next piece overwrites it and the captions
        // join with nothing between them.
        used += StrLen(out + used);
    }
}

// Tells whether the value changed, which lets the caller skip a new layout and repaint when a
// parent sends the same colour or effects again.
bool ISetBase(uint32_t* field, uintptr_t value)
{
    if (*field == (uint32_t)value)
        return false;
    *field = (uint32_t)value;
    return true;
}

} // namespace

HGrMaterial CtlTextMlBulletGet(Vec2* artSize, Vec2* viewPos, Vec2* size, Vec2* offset)
{
    *artSize = s_bullet.artSize;
    *viewPos = s_bullet.viewPos;
    *size = s_bullet.size;
    *offset = s_bullet.offset;
    // The handle stays owned by the bullet. It is closed by the next CtlTextMlSetBullet or at
    // shutdown, so a caller must not close it or keep it beyond that.
    return s_bullet.material;
}

void CtlTextMlSetBullet(const char16_t* textureFilename, const Vec2& artSize, const Vec2& viewPos,
                        const Vec2& size, const Vec2& offset)
{
    HandleCloseSafe(s_bullet.material);
    // Resetting everything first means a null file name leaves no material and zero sizes.
    // CtlTextMlShutdown clears the bullet that way.
    s_bullet = IBullet();
    if (!textureFilename)
        return;
    const HGrTexture texture = GrTextureCreateFromFile(textureFilename, IMAGE_TEXTURE_FLAGS);
    ASSERT_TEXT(texture, "texture");
    s_bullet.material = CtlImgMaterialFromTexture(texture);
    HandleClose(texture);
    s_bullet.artSize = artSize;
    s_bullet.viewPos = viewPos;
    s_bullet.size = size;
    s_bullet.offset = offset;
}

void CtlTextMlStartup()
{
    CtlTextMlTablesInit();
}

void CtlTextMlShutdown()
{
    CtlTextMlSetBullet(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    CtlTextMlTablesRelease();
}

uintptr_t CtlTextMlProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    CtlTextMlProps* props = CtlProps<CtlTextMlProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            props = new CtlTextMlProps;
            // The frame and the parameter slot are both set before SetCoded is called below. A
            // decode can complete at once, and its handling needs props to be reachable and to
            // know its frame.
            props->frame = id;
            *hdr.param = (uintptr_t)props;
            FrameRegisterMsg(id, FRAME_MSG_SCALE_OPTION);
            FrameGamepadSetFlags(id, 0, FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP);
            // wparam points at the create parameter, itself a pointer that may be null. The
            // control then starts without text.
            const CtlTextMlCreateParam* param = *(const CtlTextMlCreateParam* const*)wparam;
            if (param && param->codedText)
                props->text.SetCoded(id, param->codedText);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (props)
            {
                // The arrays hold raw pool blocks, string copies and handles, so their contents
                // are released one by one before props is deleted.
                IReleaseAnchorParams(props);
                IReleaseAnchors(props);
                IReleaseImages(props);
                IReleaseFileMaterials(props);
                delete props;
                *hdr.param = 0;
            }
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent* content = (const FrameMsgContent*)wparam;
            if ((content->layers & CTL_TEXT_LAYER_MASK) && props->text.Shown())
            {
                // Walks the same text from the same base state as layout does. The gaps left for
                // anchors fit the child buttons only while both walks place runs alike.
                IDrawWalker walker(id);
                CtlTextMlMarkup(ISource(props, false), props->text.Shown(), content->client,
                                &walker);
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
            // A click on a piece of text and one on an anchor's image arrive under different
            // notification numbers. Both go up as FRAME_NOTIFY_EX + 1 with the anchor id in
            // wparam, so the parent needn't know which was hit.
            if (n->childCode == CTLTEXTML_CHILD_ANCHOR && n->notifyId == FRAME_NOTIFY_EX)
            {
                const AnchorParam* anchor = (const AnchorParam*)FrameGetUserData(n->childId);
                if (anchor)
                    FrameNotifyParent(id, FRAME_NOTIFY_EX + 1, anchor->anchorId, n->lparam);
            }
            else if (n->childCode == CTLTEXTML_CHILD_ANCHOR_IMAGE &&
                     n->notifyId == FRAME_NOTIFY_EX + 1)
                FrameNotifyParent(id, FRAME_NOTIFY_EX + 1, FrameGetUserData(n->childId), n->lparam);
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout* layout = (const FrameMsgLayout*)wparam;
            IReleaseAnchorParams(props);
            // The children are rebuilt from nothing at every layout, since a new width can change
            // how many lines an anchor covers. The frame is tested again afterwards, before props
            // is read.
            FrameDestroyChildren(id);
            if (FrameIsValid(id) && props->text.Shown())
            {
                IChildWalker walker(props);
                CtlTextMlMarkup(ISource(props, false), props->text.Shown(),
                                {0, 0, layout->clientWidth, layout->clientHeight}, &walker);
            }
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            msg->result = {0, 0};
            if (!props->text.Shown())
                return 0;
            msg->result = IMeasure(props, {msg->availableWidth, msg->availableHeight});
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            IForgetMeasures(props);
            FrameClearContent(id);
            FrameRequestParentLayout(id);
            return 0;
        case FRAME_MSG_TEXT_DECODED:
            IOnDecoded(id, props, (const FrameMsgTextDecoded*)wparam);
            return 0;
        case FRAME_MSG_SCALE_OPTION:
            IForgetMeasures(props);
            // The text is decoded again for the new setting, and the kept measures are dropped
            // because they describe the old one.
            props->text.Redecode(id, CtlTextHolder::RedecodeKey(wparam));
            return 0;
        case 84:
            // Decodes again so that the parent can rewrite the text anew, for example after the
            // data it inserts has changed. Without the filter the parent has no part in the text,
            // and nothing is done.
            if (props->filter)
            {
                IForgetMeasures(props);
                props->text.Redecode(id, 0);
            }
            return 0;
        case 85:
        case 86:
            ASSERT_TEXT(lparam, "decodedText");
            IAnchorText(id, (const CtlTextMlAnchorQuery*)wparam, (char16_t*)lparam,
                        hdr.msgId == 86);
            return 0;
        case 87:
        {
            TArray<char16_t>* out = (TArray<char16_t>*)lparam;
            const char16_t* shown = props->text.Shown();
            CtlCopyString(out, shown ? shown : u"", shown ? props->text.ShownLength() : 0);
            return 0;
        }
        case 88:
        {
            TArray<char16_t>* out = (TArray<char16_t>*)lparam;
            const CtlTextHolder& text = props->text;
            // With a positive m_display the coded text is the part in front of it; otherwise the
            // whole array is returned.
            const unsigned count =
                text.m_display > 0 ? (unsigned)text.m_display : text.m_text.Count();
            out->SetCount(0);
            out->Append(text.m_text.Ptr(), count);
            // Adds a terminator only if the copied part lacks one, so the result ends in one even
            // when there is no text.
            if (!out->Count() || *out->Top())
                out->Add(0);
            return 0;
        }
        case 89:
        case 90:
        case 91:
        case 92:
        case 94:
        {
            CtlTextMlState& base = props->base;
            uint32_t* field = hdr.msgId == 89   ? &base.anchorColor
                              : hdr.msgId == 90 ? &base.anchorEffects
                              : hdr.msgId == 91 ? &base.anchorHoverColor
                              : hdr.msgId == 92 ? &base.textColor
                                                : &base.textEffects;
            // The base state is where every walk starts. Layout is requested even for a colour,
            // because the anchor buttons get their colours when they are made.
            if (ISetBase(field, wparam))
            {
                IForgetMeasures(props);
                FrameRequestLayout(id);
                FrameRequestParentLayout(id);
                FrameClearContent(id);
            }
            return 0;
        }
        case 93:
            // Takes effect at the next decode. Text already shown stays as it is until message 84
            // or a new text.
            props->filter = wparam ? 1 : 0;
            return 0;
        case CTLTEXTML_MSG_GET_BASE:
            ASSERT_TEXT(lparam, "base");
            *(CtlTextMlState*)lparam = props->base;
            return 0;
        case 96:
            ISetCoded(id, props, (const uint16_t*)wparam);
            return 0;
        case 98:
            ASSERT_TEXT(wparam, "decodedText");
            if (!props->text.TakeDecodedText((const char16_t*)wparam))
                return 0;
            // No decode key belongs to text handed in directly, so the parent is told 0. The
            // control may be gone when this returns, and props is not used again.
            IAfterDecode(id, props, 0);
            return 1;
        case 97:
        {
            const CtlTextMlImagesMsg* msg = (const CtlTextMlImagesMsg*)wparam;
            ASSERT_TEXT(msg->codedText, "msg.codedText");
            ASSERT_TEXT(!(msg->imageCount && !msg->imageFilenames),
                        "!(msg.imageCount && !msg.imageFilenames)");
            // The images first: a decode that completes at once checks its image tags
            // against them.
            IForgetMeasures(props);
            IReleaseImages(props);
            for (uint32_t i = 0; i < msg->imageCount; ++i)
            {
                ASSERT_TEXT(msg->imageFilenames[i], "filename");
                const HGrTexture texture =
                    GrTextureCreateFromFile(msg->imageFilenames[i], IMAGE_TEXTURE_FLAGS);
                ASSERT_TEXT(texture, "texture");
                const HGrMaterial material = CtlImgMaterialFromTexture(texture);
                ASSERT_TEXT(material, "material");
                // The control keeps the material and gives up its own handle to the texture.
                HandleClose(texture);
                props->images.Add(material);
            }
            // Goes to the holder directly: ISetCoded would release the images that were just
            // loaded.
            props->text.SetCoded(id, msg->codedText);
            return 0;
        }
        default:
            return 0;
    }
}

void CtlTextMlSetCodedText(unsigned frameId, const uint16_t* codedText)
{
    // Null is refused here, although message 96 itself takes null as a request to clear the text.
    ASSERT_TEXT(codedText, "codedText");
    FrameSendMsg(frameId, 96, (uintptr_t)codedText, 0);
}

bool CtlTextMlTakeDecodedText(unsigned frameId, const char16_t* decodedText)
{
    ASSERT_TEXT(decodedText, "decodedText");
    return FrameSendMsg(frameId, 98, (uintptr_t)decodedText, 0) != 0;
}

void CtlTextMlGetDecodedText(unsigned frameId, TArray<char16_t>* decodedText)
{
    ASSERT_TEXT(decodedText, "decodedText");
    FrameSendMsg(frameId, 87, 0, (uintptr_t)decodedText);
}

void CtlTextMlGetCodedText(unsigned frameId, TArray<char16_t>* codedText)
{
    ASSERT_TEXT(codedText, "codedText");
    FrameSendMsg(frameId, 88, 0, (uintptr_t)codedText);
}

void CtlTextMlGetAnchorText(unsigned frameId, uint32_t anchorId, char16_t* text, unsigned capacity)
{
    // The query lives on the stack. That is enough because the handler reads it before
    // FrameSendMsg returns.
    const CtlTextMlAnchorQuery query = {anchorId, capacity};
    FrameSendMsg(frameId, 85, (uintptr_t)&query, (uintptr_t)text);
}

void CtlTextMlGetAnchorParamText(unsigned frameId, uint32_t anchorId, char16_t* text,
                                 unsigned capacity)
{
    const CtlTextMlAnchorQuery query = {anchorId, capacity};
    FrameSendMsg(frameId, 86, (uintptr_t)&query, (uintptr_t)text);
}
