// Forms: form files and code tables, binding a form's controls to a frame's children, and the
// sizes and positions the layout takes from them.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

namespace
{

// One control of a form.
struct FrameCtlSpec
{
    uint32_t key; // the key name's hash, or the child code (FRAME_FORM_CONTROL_BY_CODE)
    // Kept as a hash and not a pointer, because dlgSpecs is sorted and an insert shifts its
    // entries. IFormOf looks the form up again each time.
    uint32_t formHash;
    uint32_t flags;
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
    uint16_t minWidth;
    uint16_t minHeight;
};

struct IForms
{
    TArray<FrameDlgSpec> dlgSpecs{16}; // sorted by hash
    // Grows only at the end until FrameFormResetForTests clears it, so the indices held in
    // firstControl and in a frame's m_ctlSpec stay valid as forms are added.
    TArray<FrameCtlSpec> ctlSpecs{64}; // a form's controls together
};

IForms& IFormsGet()
{
    static IForms s_forms;
    return s_forms;
}

// Binary search for the first entry whose hash is not below the given one, or Count() when there
// is none. With hashes 10, 20, 30, a search for 20 gives 1 and a search for 25 gives 2, the place
// where 25 would be inserted.
unsigned ILowerBound(uint32_t hash)
{
    const TArray<FrameDlgSpec>& specs = IFormsGet().dlgSpecs;
    unsigned low = 0, high = specs.Count();
    while (low < high)
    {
        const unsigned mid = (low + high) / 2;
        if (specs[mid].hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Null when the hash is unknown. The pointer goes into the sorted array, so don't hold it across
// IInsertForm.
const FrameDlgSpec* IFindForm(uint32_t hash)
{
    const TArray<FrameDlgSpec>& specs = IFormsGet().dlgSpecs;
    const unsigned at = ILowerBound(hash);
    return at < specs.Count() && specs[at].hash == hash ? &specs[at] : nullptr;
}

// Does not look for duplicates. Both callers check IFindForm first, which keeps the hashes unique.
void IInsertForm(const FrameDlgSpec& spec)
{
    IFormsGet().dlgSpecs.Insert(ILowerBound(spec.hash), spec);
}

// Letters combine in any order and either case, so "LR" sets both side anchors. Unknown letters
// are skipped, and null or empty text gives 0.
uint32_t IAnchorFlags(const char16_t* letters)
{
    uint32_t flags = 0;
    for (; letters && *letters; ++letters)
    {
        switch (*letters)
        {
            case u'B': case u'b': flags |= FRAME_FORM_ANCHOR_B; break;
            case u'L': case u'l': flags |= FRAME_FORM_ANCHOR_L; break;
            case u'R': case u'r': flags |= FRAME_FORM_ANCHOR_R; break;
            case u'T': case u't': flags |= FRAME_FORM_ANCHOR_T; break;
            case u'S': case u's': flags |= FRAME_FORM_ANCHOR_S; break;
            case u'H': case u'h': flags |= FRAME_FORM_ANCHOR_H; break;
            case u'V': case u'v': flags |= FRAME_FORM_ANCHOR_V; break;
            default: break;
        }
    }
    return flags;
}

void ILoadSection(HProfile profile, const char16_t* section)
{
    IForms& forms = IFormsGet();
    const uint32_t hash = StrHashI(section);
    // Tested before anything is stored, so a refused section leaves no stray controls behind. The
    // form loaded first stays.
    if (IFindForm(hash))
    {
        LogMsgW(LOG_ERROR, u"Frame: Form '%s' hashes to same value as an existing form.", section);
        return;
    }
    FrameDlgSpec spec = {};
    spec.hash = hash;
    spec.defSizeX = (uint16_t)ProfileGetUnsigned(profile, section, u"DefSize", 0, 0);
    spec.defSizeY = (uint16_t)ProfileGetUnsigned(profile, section, u"DefSize", 0, 1);
    // Taken before the keys are read. The controls added below then form one unbroken run of
    // controlCount entries from here.
    spec.firstControl = forms.ctlSpecs.Count();
    const char16_t* scaleMode = ProfileGetString(profile, section, u"ScaleMode", nullptr, 0);
    if (scaleMode && !StrCmpI(scaleMode, u"contain"))
    {
        spec.scaleMode = FRAME_FORM_SCALE_CONTAIN;
        // Scaling divides by the default size.
        if (!spec.defSizeX || !spec.defSizeY)
        {
            LogMsgW(LOG_ERROR, u"Frame: Form '%s' cannot scale without a non-zero 'DefSize'.",
                    section);
            // The form still loads but is laid out by its anchors, which keeps the non-zero sizes
            // that FrameFormGetScale asserts.
            spec.scaleMode = FRAME_FORM_SCALE_NONE;
        }
    }

    TArray<uint32_t> keyHashes(16);
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
    while (const char16_t* key = ProfileKeyEnumNext(keys))
    {
        // These two keys describe the form itself, so no control can use either name.
        if (!StrCmpI(key, u"DefSize") || !StrCmpI(key, u"ScaleMode"))
            continue;
        const uint32_t keyHash = StrHashI(key);
        bool repeated = false;
        for (uint32_t seen : keyHashes)
            repeated = repeated || seen == keyHash;
        if (repeated)
        {
            LogMsgW(LOG_ERROR,
                    u"Frame: Control key '%s' in form '%s' hashes to the same value as another "
                    u"key in the same section.",
                    key, section);
            // The first key with a given hash wins. Two specs with one key would both bind to the
            // same child, and the later would replace the earlier.
            continue;
        }
        keyHashes.Add(keyHash);
        FrameCtlSpec ctl = {};
        ctl.key = keyHash;
        ctl.formHash = hash;
        // A control's values stand in the order x, y, width, height, anchors, minimum width,
        // minimum height. So 10, 20, 100, 30, LR, 50, 20 is a 100 by 30 control at 10, 20 that
        // stretches sideways and has a 50 by 20 minimum.
        ctl.flags = IAnchorFlags(ProfileGetString(profile, section, key, nullptr, 4));
        ctl.x = (int16_t)ProfileGetInt(profile, section, key, 0, 0);
        ctl.y = (int16_t)ProfileGetInt(profile, section, key, 0, 1);
        ctl.width = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 2);
        ctl.height = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 3);
        ctl.minWidth = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 5);
        ctl.minHeight = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 6);
        // Stretching and far anchoring subtract the form's default size, so a zero there is
        // reported. It is only logged: the control is added either way.
        if (!(ctl.flags & FRAME_FORM_ANCHOR_S))
        {
            const uint32_t horizontal = ctl.flags & (FRAME_FORM_ANCHOR_L | FRAME_FORM_ANCHOR_R);
            const uint32_t vertical = ctl.flags & (FRAME_FORM_ANCHOR_T | FRAME_FORM_ANCHOR_B);
            if (horizontal != FRAME_FORM_ANCHOR_L && !spec.defSizeX)
                LogMsgW(LOG_ERROR,
                        u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key,
                        section);
            if (vertical != FRAME_FORM_ANCHOR_T && !spec.defSizeY)
                LogMsgW(LOG_ERROR,
                        u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value",
                        key, section);
        }
        forms.ctlSpecs.Add(ctl);
        ++spec.controlCount;
    }
    HandleClose(keys);
    // Inserted last, once controlCount has its final value and the controls are in place.
    IInsertForm(spec);
}

// Null for a frame that no form has bound, which a negative m_ctlSpec marks. The pointer is good
// until the next form adds controls.
const FrameCtlSpec* ICtlSpec(const FrameObject* frame)
{
    if (frame->form.m_ctlSpec < 0)
        return nullptr;
    const TArray<FrameCtlSpec>& specs = IFormsGet().ctlSpecs;
    ASSERT_TEXT((unsigned)frame->form.m_ctlSpec < specs.Count(), "m_ctlSpec < s_ctlSpecs.Count()");
    return &specs[(unsigned)frame->form.m_ctlSpec];
}

const FrameDlgSpec& IFormOf(const FrameCtlSpec& ctl)
{
    const FrameDlgSpec* spec = IFindForm(ctl.formHash);
    ASSERT_TEXT(spec, "dlgSpec");
    return *spec;
}

// The size a control measures against: the screen for S controls, else the caller's.
Vec2 IReference(const FrameCtlSpec& ctl, const Vec2& reference)
{
    // The screen size is rounded to whole units here, while the caller's reference passes through
    // unchanged.
    if (!(ctl.flags & FRAME_FORM_ANCHOR_S))
        return reference;
    const Vec2 screen = IFrameScreenSize();
    return {MathRoundF(screen.x), MathRoundF(screen.y)};
}

// The scale factor of a form that scales, when it is not exactly 1.
bool FrameFormGetScale(const FrameDlgSpec& spec, const Vec2& reference, float* scale)
{
    // On false the caller goes on with the anchor rules and must not read *scale, which may be
    // unset.
    if (spec.scaleMode == FRAME_FORM_SCALE_NONE)
        return false;
    ASSERT_TEXT(spec.defSizeX > 0 && spec.defSizeY > 0,
                "dlgSpec.defSizeX > 0 && dlgSpec.defSizeY > 0");
    // A reference of zero on both axes would give a factor of 0 and shrink the controls to
    // nothing.
    if (reference.x == 0 && reference.y == 0)
        return false;
    *scale = std::min(reference.x / spec.defSizeX, reference.y / spec.defSizeY);
    // The smaller ratio makes the whole form fit. An 800 by 600 form in 1600 by 900 gets min(2,
    // 1.5) = 1.5. At exactly 1 the anchors apply instead.
    return *scale != 1.0f;
}

// Rounds down and treats negatives as zero: 7 gives 3 and -5 gives 0.
int64_t IHalf(int64_t value)
{
    return (int64_t)((uint64_t)std::max<int64_t>(value, 0) / 2);
}

// One axis of an unscaled position: near anchor (L or T), far anchor (R or B), centring (H or V).
int64_t IAxisPosition(bool nearEdge, bool farEdge, bool centre, int64_t reference, int64_t def,
                      int64_t pos, int64_t extent, int64_t size)
{
    // The near edge wins when both edges are set. A control anchored LR stays at its position, and
    // FrameFormGetSize does the stretching.
    if (nearEdge)
        return pos;
    // Keeps the designed gap to the far edge. With reference 1000, default 800, position 700,
    // extent and size 80, the result is 900, so the gap of 20 is the same in both.
    if (farEdge)
        return reference - def + pos + extent - size;
    // Here the position is an offset from the centred place: reference 1000, size 200 and position
    // 10 give 500 - 100 + 10 = 410.
    if (centre)
        return IHalf(reference) - IHalf(size) + pos;
    // Without an anchor, the centre of the control keeps its distance from the centre of the form.
    // Reference 1000, default 800, position 100, extent 200 and size 100 give 250: a centre at
    // 300, still 200 before the middle.
    return IHalf(extent) + IHalf(reference) - IHalf(def) - IHalf(size) + pos;
}

} // namespace

// Each section of the file becomes one form. A file that fails to load is logged, and forms loaded
// before stay as they are.
void FrameLoadFormFile(const char16_t* filename)
{
    ASSERT_TEXT(filename, "filename");
    HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, filename))
    {
        // A name that yields a file id is logged by that id, and other names are logged as text.
        if (const uint32_t fileId = ExtractArchiveFileId(filename, nullptr))
            LogMsgW(LOG_ERROR, u"Frame: Failed to load form file %#08x", fileId);
        else
            LogMsgW(LOG_ERROR, u"Frame: Failed to load form file %s", filename);
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
        ILoadSection(profile, section);
    HandleClose(sections);
    HandleClose(profile);
}

// Returns null and leaves the frame alone when the form is unknown, so its form must be loaded
// first. Children the form does not mention keep the binding they had.
const FrameDlgSpec* FrameApplyForm(unsigned frameId, const char16_t* formName)
{
    ASSERT_TEXT(formName, "formName");
    FrameObject* frame = IFrameGetOrRoot(frameId);
    const FrameDlgSpec* spec = IFindForm(StrHashI(formName));
    if (!spec)
        return nullptr;
    frame->form.m_formHash = spec->hash;
    frame->form.m_hasForm = true;
    const TArray<FrameCtlSpec>& ctlSpecs = IFormsGet().ctlSpecs;
    for (uint32_t i = spec->firstControl; i < spec->firstControl + spec->controlCount; ++i)
    {
        const FrameCtlSpec& ctl = ctlSpecs[i];
        FrameObject* child = nullptr;
        if (ctl.flags & FRAME_FORM_CONTROL_BY_CODE)
        {
            // Zero stands for no child with that code.
            if (const unsigned childId = FrameGetChild(IFrameId(frame), ctl.key))
                child = IFrameGet(childId);
        }
        else
            child = FrameFindChildByName(frame, ctl.key);
        // A control without a matching child is not an error, so a form may list controls that a
        // frame has not created.
        if (!child)
            continue;
        child->form.m_ctlSpec = (int32_t)i;
        IFrameQueue(child);
    }
    return spec;
}

// The table is read only the first time a form name is seen. Later calls with that name reuse the
// stored form and ignore defSize and formControls, even if they differ.
const FrameDlgSpec* FrameApplyFormWithControls(unsigned frameId, const char16_t* formName,
                                               FrameFormSize defSize, unsigned formControlCount,
                                               const FrameFormControl* formControls)
{
    ASSERT_TEXT(formName, "formName");
    ASSERT_TEXT(formControlCount, "formControlCount");
    ASSERT_TEXT(formControls, "formControls");
    const uint32_t hash = StrHashI(formName);
    if (!IFindForm(hash))
    {
        IForms& forms = IFormsGet();
        FrameDlgSpec spec = {};
        spec.hash = hash;
        spec.defSizeX = (uint16_t)defSize.width;
        spec.defSizeY = (uint16_t)defSize.height;
        spec.firstControl = forms.ctlSpecs.Count();
        spec.controlCount = formControlCount;
        // Forms from code tables don't scale, so a zero defSize is accepted here without a check.
        spec.scaleMode = FRAME_FORM_SCALE_NONE;
        for (unsigned i = 0; i < formControlCount; ++i)
        {
            const FrameFormControl& control = formControls[i];
            FrameCtlSpec ctl = {};
            ctl.key = control.childCode;
            ctl.formHash = hash;
            // Tells FrameApplyForm to read key as a child code and not as a name hash.
            ctl.flags = control.flags | FRAME_FORM_CONTROL_BY_CODE;
            ctl.x = (int16_t)control.x;
            ctl.y = (int16_t)control.y;
            ctl.width = (uint16_t)control.width;
            ctl.height = (uint16_t)control.height;
            ctl.minWidth = (uint16_t)control.minWidth;
            ctl.minHeight = (uint16_t)control.minHeight;
            forms.ctlSpecs.Add(ctl);
        }
        IInsertForm(spec);
    }
    return FrameApplyForm(frameId, formName);
}

// True for a child bound to a control, not for the frame that holds the form. Frame 0 gives false.
bool FrameIsFormControl(unsigned frameId)
{
    return frameId && ICtlSpec(IFrameGet(frameId)) != nullptr;
}

// Frames bound earlier keep their indices and form hashes, which then trip the asserts in ICtlSpec
// and FrameFormGetDefSize. Use it when no such frame is left.
void FrameFormResetForTests()
{
    IForms& forms = IFormsGet();
    forms.dlgSpecs.Clear();
    forms.ctlSpecs.Clear();
}

// ---- What the layout asks ---------------------------------------------------------------------

FrameSize16 FrameFormGetDefSize(const FrameObject* frame)
{
    // Zero means no default, and IFrameDefaultSize then falls back to the control's minimum.
    if (!frame->form.m_hasForm)
        return {0, 0};
    const FrameDlgSpec* spec = IFindForm(frame->form.m_formHash);
    ASSERT_TEXT(spec, "dlgSpec");
    return {spec->defSizeX, spec->defSizeY};
}

FrameSize16 FrameFormGetMinSize(const FrameObject* frame)
{
    const FrameCtlSpec* ctl = ICtlSpec(frame);
    if (!ctl)
        return {0, 0};
    return {ctl->minWidth, ctl->minHeight};
}

Vec2 FrameFormGetSize(const FrameObject* frame, const Vec2& reference)
{
    const FrameCtlSpec* ctl = ICtlSpec(frame);
    if (!ctl)
        return {0, 0};
    const FrameDlgSpec& form = IFormOf(*ctl);
    const Vec2 ref = IReference(*ctl, reference);
    float scale;
    // A scaled form ignores stretching, and the fraction is cut off: a width of 101 at 1.5 becomes
    // 151.
    if (FrameFormGetScale(form, ref, &scale))
        return {std::trunc(ctl->width * scale), std::trunc(ctl->height * scale)};

    int64_t width = ctl->width, height = ctl->height;
    const uint32_t lr = FRAME_FORM_ANCHOR_L | FRAME_FORM_ANCHOR_R;
    const uint32_t tb = FRAME_FORM_ANCHOR_T | FRAME_FORM_ANCHOR_B;
    // Stretches by the difference between reference and default: width 200, default 800 and
    // reference 1000 give 400. At reference 500 the sum is -100, so it stops at 1. A width of zero
    // stays zero and is not stretched.
    if (width && (ctl->flags & lr) == lr)
        width = std::max<int64_t>(width + (int64_t)ref.x - form.defSizeX, 1);
    if (height && (ctl->flags & tb) == tb)
        height = std::max<int64_t>(height + (int64_t)ref.y - form.defSizeY, 1);
    return {(float)width, (float)height};
}

// Returns false for an unbound frame and leaves *position alone. The size passed in is the one the
// frame really gets, which may differ from the control's own.
bool FrameFormGetPosition(const FrameObject* frame, const Vec2& parentOffset,
                          const Vec2& reference, const Vec2& size, Vec2* position)
{
    const FrameCtlSpec* ctl = ICtlSpec(frame);
    if (!ctl)
        return false;
    const FrameDlgSpec& form = IFormOf(*ctl);
    const Vec2 ref = IReference(*ctl, reference);
    float scale;
    // With an 800 wide form in 1600 by 900 at scale 1.5, the spare width is 400, so the form
    // starts at 200, and a control at x 100 lands on 200 + 150 = 350. Anchor letters other than S
    // play no part.
    if (FrameFormGetScale(form, ref, &scale))
    {
        // The scaled form is centred.
        position->x = (float)(IHalf((int64_t)std::trunc(ref.x - scale * form.defSizeX)) +
                              (int64_t)std::trunc(scale * ctl->x));
        position->y = (float)((int64_t)std::trunc(scale * ctl->y) +
                              IHalf((int64_t)std::trunc(ref.y - scale * form.defSizeY)));
    }
    else
    {
        const uint32_t f = ctl->flags;
        position->x = (float)IAxisPosition(
            f & FRAME_FORM_ANCHOR_L, f & FRAME_FORM_ANCHOR_R, f & FRAME_FORM_ANCHOR_H,
            (int64_t)ref.x, form.defSizeX, ctl->x, ctl->width, (int64_t)MathRoundF(size.x));
        position->y = (float)IAxisPosition(
            f & FRAME_FORM_ANCHOR_T, f & FRAME_FORM_ANCHOR_B, f & FRAME_FORM_ANCHOR_V,
            (int64_t)ref.y, form.defSizeY, ctl->y, ctl->height, (int64_t)MathRoundF(size.y));
    }
    // An S position was measured on the screen, so the parent's offset is taken off to make it
    // relative: screen 350 with an offset of 100 gives 250.
    if (ctl->flags & FRAME_FORM_ANCHOR_S)
    {
        position->x -= parentOffset.x;
        position->y -= parentOffset.y;
    }
    return true;
}

// Each axis is settled by itself: the frame's own default, then its form's, then its control's
// minimum. An own size of 0 by 40, a form of 300 by 200 and a minimum of 50 by 20 give 300 by 40.
FrameSize16 IFrameDefaultSize(const FrameObject* frame)
{
    FrameSize16 size = frame->rect.defSize;
    const FrameSize16 def = FrameFormGetDefSize(frame);
    const FrameSize16 min = FrameFormGetMinSize(frame);
    if (!size.x)
        size.x = def.x ? def.x : min.x;
    if (!size.y)
        size.y = def.y ? def.y : min.y;
    return size;
}
