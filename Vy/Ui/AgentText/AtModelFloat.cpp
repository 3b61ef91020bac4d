// Floating numbers: the glyph model, its start against the float list and its run along the curves.
#include "Vy/Ui/AgentText/AtModelFloat.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Array.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/Ui/AgentText/AtCurve.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiIcon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The agent view's number message is the create record as it stands.
static_assert(sizeof(AtNumberCreate) == sizeof(UiMsgAgentFloat));
// The size check alone would miss two fields that had changed places. Some names differ between
// the two records: source is read from b and value from a.
static_assert(offsetof(AtNumberCreate, text) == offsetof(UiMsgAgentFloat, skillName));
static_assert(offsetof(AtNumberCreate, skill) == offsetof(UiMsgAgentFloat, skill));
static_assert(offsetof(AtNumberCreate, iconMode) == offsetof(UiMsgAgentFloat, style));
static_assert(offsetof(AtNumberCreate, source) == offsetof(UiMsgAgentFloat, b));
static_assert(offsetof(AtNumberCreate, value) == offsetof(UiMsgAgentFloat, a));

namespace
{

constexpr uint32_t AT_GLYPH_TEXTURE_FLAGS = 32;
constexpr int32_t AT_GLYPH_TEXOP = 7;
constexpr uint32_t AT_GLYPH_STAGE = 18;
constexpr uint32_t AT_GLYPH_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t AT_GLYPH_SORT = 11;
// Glyph squares are twice as wide as the advance, so neighbouring squares overlap by half.
constexpr float AT_GLYPH_ADVANCE = 16, AT_GLYPH_SIDE = 32, AT_NUMBER_HEIGHT = 52;
constexpr float AT_ICON_SIDE = 32, AT_ICON_GAP = 10;
constexpr uint32_t AT_SKILL_LINE_STYLES = 0x184200;
constexpr uint32_t AT_SKILL_LINE_ALIGN = 16;
constexpr uint32_t AT_SKILL_LINE_FRIEND = 0xFFFFFF00, AT_SKILL_LINE_OTHER = 0xFFFF8080;
constexpr uint32_t AT_ALLEGIANCE_FOE = 3;
constexpr unsigned AT_PREF_FLOATER_SCALE = 7;
// Small enough that the model hardly shows before the first tick gives it the curve's scale.
constexpr float AT_MODEL_START_SCALE = 0.0025f;
constexpr float AT_FLOATER_GAP = 10;
constexpr unsigned AT_GAME_MODEL_LAYER = 6;
constexpr float AT_TEXT_CELL = 32; // a text is laid out in 32 units a character by 32
constexpr uint32_t AT_TEXT_FONT_FLAGS = 0x40; // the floater's text effect
constexpr uint32_t AT_TEXT_DECODE_KEY = 0;
// Coded texts longer than this are cut (a floater shows a few words).
constexpr size_t AT_TEXT_MAX_CODED = 1024;

// Shared by the number floaters and indexed by AtNumberMaterial's result. A floater uses these
// handles but must not close them.
HGrMaterial s_numberMaterials[AT_NUMBER_MATERIALS];

// Passed to the geoset as raw memory, so the order must match the vertex format in IGeoset:
// position first, then one texture coordinate pair.
struct IGlyphVertex
{
    float x, y, z, u, v;
};

// A quad from (x0, y0) to (x1, y1), its texture square from (u0, v0) (top) to (u1, v1), y up.
void IQuad(std::vector<IGlyphVertex>* vertices, std::vector<uint16_t>* indices, float x0, float y0, float x1,
           float y1, float u0, float v0, float u1, float v1)
{
    // Indices count from the vertices already present, so several quads can share one buffer: the
    // second quad gets 4 5 6 and 6 5 7. They are 16 bits wide, which is ample for the 24 vertices
    // of a six-glyph number.
    const uint16_t q = (uint16_t)vertices->size();
    vertices->push_back({x0, y1, 0, u0, v0});
    vertices->push_back({x1, y1, 0, u1, v0});
    vertices->push_back({x0, y0, 0, u0, v1});
    vertices->push_back({x1, y0, 0, u1, v1});
    for (const uint16_t i : {0, 1, 2, 2, 1, 3})
        indices->push_back((uint16_t)(q + i));
}

HGrGeoset IGeoset(const std::vector<IGlyphVertex>& vertices, const std::vector<uint16_t>& indices)
{
    return GrGeosetCreate((unsigned)vertices.size(), (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), vertices.data(),
                          (unsigned)indices.size(), indices.data(), 0);
}

} // namespace

unsigned AtNumberMaterial(uint32_t kind, int32_t value, bool sourceValid, uint32_t sourceAllegiance)
{
    // A value of 0 counts as not positive. For -12, a valid source of allegiance 1 gives 4, while
    // allegiance 3 or no valid source gives 3.
    if (kind == 0)
        return value > 0 ? 0 : (sourceValid && sourceAllegiance != AT_ALLEGIANCE_FOE ? 4 : 3);
    return kind == 2 ? 1 : 2;
}

float AtFloaterBaseScale(uint32_t scalePercent, bool agentValid, float cameraDistance2)
{
    // The frame system draws text at its own size: the font scale is 1.
    float scale = (float)scalePercent / 100.0f * 0.8f + 0.7f;
    // At 100 percent the scale is 1.5 before this step; it becomes 1.65 at the camera and 1.2 at a
    // squared distance of 3000000.
    if (agentValid)
        scale *= 1.1f - cameraDistance2 / 3000000.0f * 0.3f;
    // The distance factor falls to 0 at a squared distance of 11000000 and is negative beyond it,
    // so this floor also keeps far floaters from getting a zero or negative scale.
    return std::fmax(scale, 0.5f);
}

void AtModelNumberInit()
{
    for (unsigned i = 0; i < AT_NUMBER_MATERIALS; ++i)
    {
        // A repeated call fills only empty slots and so doesn't overwrite a handle that is still
        // open.
        if (s_numberMaterials[i])
            continue;
        char16_t name[UI_ART_NAME_CHARS];
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(AT_NUMBER_GLYPH_FILES[i], name), AT_GLYPH_TEXTURE_FLAGS);
        s_numberMaterials[i] = GrMaterialCreate(1, &texture, &AT_GLYPH_TEXOP, &AT_GLYPH_STAGE, nullptr, nullptr,
                                                AT_GLYPH_MATERIAL_FLAGS, AT_GLYPH_SORT);
        HandleCloseSafe(texture);
    }
}

void AtModelNumberRelease()
{
    for (HGrMaterial& material : s_numberMaterials)
    {
        HandleCloseSafe(material);
        // An emptied slot makes AtModelNumberReady answer false and lets a later AtModelNumberInit
        // fill it again.
        material = HGrMaterial();
    }
}

bool AtModelNumberReady()
{
    // Looks at the first slot only, as a sign that AtModelNumberInit has run.
    return (bool)s_numberMaterials[0];
}

// ---- The model floater ------------------------------------------------------------------------

CAtModelFloat::CAtModelFloat(unsigned frameId) : CAtFloat(frameId)
{
}

CAtModelFloat::~CAtModelFloat()
{
    HandleCloseSafe(m_model);
}

void CAtModelFloat::Update()
{
    // The size uses the base scale, not the curve's current one, so it stays constant while the
    // model grows or shrinks. A width of 48 at base scale 1.5 gives 72. If Project fails, the last
    // placement stays.
    if (Project())
        UpdateWithSize(m_width * m_baseScale, m_height * m_baseScale);
}

Vec2 CAtModelFloat::Measure(const Vec2&)
{
    return {m_width * m_baseScale, m_height * m_baseScale};
}

void CAtModelFloat::Paint(uint32_t layers)
{
    // The mask has one bit per layer, so this tests bit 8 (0x100).
    if (m_model && (layers & (1u << AT_MODEL_LAYER)))
        UiAddModels(m_frameId, 1, &m_model, AT_MODEL_LAYER);
}

// Needs m_agent, m_width and m_height set, so it comes last in the number's Create and in
// TextDecoded. The base scale must be known before Update, which sizes the frame with it, and the
// frame must be placed before it is pushed.
void CAtModelFloat::Start()
{
    if (m_model)
    {
        // The world transform is shared state, so it is reset first to keep an earlier user's
        // values out of this model.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformScale(GR_TRANSFORM_WORLD, AT_MODEL_START_SCALE);
        GrModelSetTransform(m_model, 0);
    }
    const AtAgentQueries& agents = AtGetAgentQueries();
    const bool valid = agents.validate(m_agent);
    // Stays 0 for an agent that is gone; AtFloaterBaseScale then ignores it.
    float d2 = 0;
    if (valid)
    {
        const Vec3 eye = agents.eye(), at = agents.position(m_agent);
        d2 = (eye.x - at.x) * (eye.x - at.x) + (eye.y - at.y) * (eye.y - at.y) + (eye.z - at.z) * (eye.z - at.z);
    }
    m_baseScale = AtFloaterBaseScale(agents.prefValue(AT_PREF_FLOATER_SCALE), valid, d2);
    m_flags |= AT_FLAG_CHEST;
    Update();
    MoveFrame();
    TList<CAtFloat>& floats = AtGetFloats();
    // This floater is not in the list yet, so a single entry is some other one. An empty list
    // needs no push.
    if (CAtFloat* only = floats.Head(); only && !floats.Next(only))
    {
        const Rect& r = only->m_rect;
        // An all-zero rectangle gives the overlap test nothing to work with, so the floater steps
        // right by its full width plus the gap: 48 at scale 1.5 moves it by 82. This path leaves
        // the alternating side as it was.
        if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0)
            ShiftX(false, m_width * m_baseScale + AT_FLOATER_GAP);
        else
            StackAway(AT_FLOATER_GAP);
    }
    else if (only)
        StackAway(AT_FLOATER_GAP);
    // Taken after the push, because Tick sets the height from this base each time instead of
    // adding to the last one.
    m_baseOffset = m_offset;
    Hide();
    JoinFloats();
}

// Replaces the rising text's Tick altogether: the set's curves drive the motion, and the rise rows
// play no part.
void CAtModelFloat::Tick(float seconds)
{
    if (!m_model)
        return;
    m_elapsed += seconds;
    if (m_elapsed > AtCurveSetDuration(m_spline))
    {
        FrameDestroy(m_frameId); // deletes this
        return;
    }
    const AtCurveSet& set = AtGetCurveSet(m_spline);
    // A spline can swing past its keys, so the scale is kept from going negative and the opacity
    // within 0 to 1.
    const float scale = std::fmax(AtCurveEval(set.scale, m_elapsed) * m_baseScale, 0.0f);
    m_opacity = std::clamp(AtCurveEval(set.opacity, m_elapsed), 0.0f, 1.0f);
    m_offset.y = m_baseOffset.y + AtCurveEval(set.offset, m_elapsed) * m_baseScale;
    // Zero also counts as the end before the duration is up, so a set's scale and opacity must be
    // above 0 by the first tick or the floater vanishes at once.
    if (m_opacity == 0 || scale == 0)
    {
        FrameDestroy(m_frameId);
        return;
    }
    FrameSetOpacity(m_frameId, m_opacity);
    // The glyphs run from -8 n to 8 n: their middle over the frame's.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // The shift uses the base scale, so the middle stays put while the curve scales the glyphs.
    // For a width of 48 at 1.5 it is 36: at curve value 1 the glyphs' -36..36 becomes 0..72. A
    // text model starts at 0 and needs no shift.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {m_centred ? m_width * m_baseScale / 2 : 0, 0, 0});
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(m_model, 0);
    Update();
    MoveFrame();
}

// ---- The number ---------------------------------------------------------------------------------

void CAtModelNumber::Create(const void* param)
{
    ASSERT_TEXT(param, "msg.createParam");
    const AtNumberCreate& record = *(const AtNumberCreate*)param;
    m_agent = record.agent;
    m_offset.y = -20;
    m_width = m_height = 0;
    m_elapsed = 0;
    m_skill = record.skill;
    m_iconMode = record.iconMode;
    m_source = record.source;
    m_kind = record.kind;
    // Kept as unsigned bits and cast back to signed in BuildModel, so -35 survives the round trip.
    m_value = (uint32_t)record.value;
    m_spline = record.value > 0 ? AT_SPLINE_POSITIVE : AT_SPLINE_NOT_POSITIVE;
    m_centred = true;
    // Reads the skill, icon mode, source, kind and value set above, and sets the width and height
    // that the name line below builds on.
    BuildModel();
    if (m_skill && m_iconMode == 2)
    {
        const AtAgentQueries& agents = AtGetAgentQueries();
        // A source that is missing or no longer valid counts as not friendly and gets the other
        // colour.
        const bool friendly = m_source && agents.validate(m_source) && agents.allegiance(m_source) != AT_ALLEGIANCE_FOE;
        if (const unsigned text = FrameCreate(m_frameId, AT_SKILL_LINE_STYLES, AT_FLOAT_TEXT_CHILD, CtlTextProc, 0, nullptr))
        {
            CtlSendMsg88(text, friendly ? AT_SKILL_LINE_FRIEND : AT_SKILL_LINE_OTHER);
            if (record.text)
                CtlTextSetCodedText(text, record.text);
            CtlSendMsg89(text, AT_SKILL_LINE_ALIGN);
            FrameSetTextStyle(text, (int32_t)record.textStyle);
            const Vec2 size = FrameMeasureUnbounded(text);
            // Centres the line on the digits' width, so it must come before m_width is widened:
            // digits of 48 and a name of 100 give x = -26, a line from -26 to 74 around 24.
            FrameMoveTo(text, {-(size.x - m_width) / 2, -20});
            m_width = std::fmax(m_width, size.x);
            m_height += size.y;
        }
    }
    Start();
}

void CAtModelNumber::BuildModel()
{
    const AtAgentQueries& agents = AtGetAgentQueries();
    const bool sourceValid = m_source && agents.validate(m_source);
    // The 7 only fills the argument when there is no valid source; AtNumberMaterial doesn't look
    // at the allegiance then.
    const unsigned material =
        AtNumberMaterial(m_kind, (int32_t)m_value, sourceValid, sourceValid ? agents.allegiance(m_source) : 7);
    uint8_t glyphs[AT_NUMBER_MAX_GLYPHS];
    const unsigned n = AtNumberGlyphs((int32_t)m_value, glyphs);
    m_width = AT_GLYPH_ADVANCE * (float)n;
    m_height = AT_NUMBER_HEIGHT;
    // Centres the advances on 0, as m_centred promises: three glyphs give a width of 48 and start
    // at -24, -8 and 8.
    const float x0 = -AT_GLYPH_ADVANCE / 2 * (float)n;
    std::vector<IGlyphVertex> vertices;
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i < n; ++i)
    {
        ASSERT_TEXT(glyphs[i] < FLOATER_CHARACTERS, "floaterIndex < FLOATER_CHARACTERS");
        // The texture is a grid of 4 by 4 cells read row by row: glyph 11 is in column 3 of row 2,
        // so u = 0.75 and v = 0.5.
        const float u = (float)(glyphs[i] % 4) * 0.25f, v = (float)(glyphs[i] / 4) * 0.25f;
        const float x = x0 + AT_GLYPH_ADVANCE * (float)i;
        IQuad(&vertices, &indices, x, 0, x + AT_GLYPH_SIDE, AT_GLYPH_SIDE, u, v, u + 0.25f, v + 0.25f);
    }
    HGrGeoset geosets[2] = {IGeoset(vertices, indices), HGrGeoset()};
    HGrMaterial materials[2] = {s_numberMaterials[material], HGrMaterial()};
    unsigned parts = 1;
    if (m_skill && m_iconMode == 1)
    {
        // The skill's icon beside the digits.
        std::vector<IGlyphVertex> icon;
        std::vector<uint16_t> iconIndices;
        // The icon starts one gap past the end of the advances: with three glyphs that is 48 - 24
        // + 10 = 34.
        const float x = m_width + x0 + AT_ICON_GAP;
        IQuad(&icon, &iconIndices, x, 0, x + AT_ICON_SIDE, AT_ICON_SIDE, 0, 0, 1, 1);
        // Without an icon texture the number stays a model of one part, and its width doesn't
        // grow. With one, a width of 48 becomes 90.
        if (HGrTexture texture = UiIconGetSkill(m_skill))
        {
            const int32_t op = AT_GLYPH_TEXOP;
            const uint32_t stage = AT_GLYPH_STAGE;
            materials[1] = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, AT_GLYPH_MATERIAL_FLAGS, AT_GLYPH_SORT);
            HandleCloseSafe(texture);
            geosets[1] = IGeoset(icon, iconIndices);
            parts = 2;
            m_width += AT_ICON_SIDE + AT_ICON_GAP;
        }
    }
    // Each part needs both its geoset and its material; otherwise m_model stays empty, and Paint
    // and Tick do nothing.
    if (geosets[0] && materials[0] && (parts == 1 || (geosets[1] && materials[1])))
        m_model = GrModelCreate(parts, geosets, materials, nullptr, nullptr);
    if (m_model)
        GrModelSetLayer(m_model, AT_GAME_MODEL_LAYER);
    for (HGrGeoset& g : geosets)
        HandleCloseSafe(g);
    // Only the icon's material was made here. The digits' material belongs to the shared table and
    // must stay open.
    HandleCloseSafe(materials[1]);
}

namespace
{

// A model floater's frame create: the frame's parameter is its element, made from the create
// record the frame was given.
template <typename Floater>
uintptr_t ICreateFloater(const FrameMsgHdr& hdr, uintptr_t wparam)
{
    const uintptr_t param = wparam ? *(const uintptr_t*)wparam : 0;
    ASSERT_TEXT(param, "msg.createParam");
    Floater* floater = new Floater(hdr.frameId);
    *hdr.param = (uintptr_t)floater;
    // The frame's parameter must already be set: a text's Create starts a decoding that may answer
    // at once, and that message finds its element through the parameter.
    floater->Create((const void*)param);
    return 0;
}

} // namespace

uintptr_t AtModelNumberProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The cast holds because this procedure's create case makes a CAtModelNumber.
    CAtModelFloat* element = (CAtModelFloat*)AtFromFrameParam(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            return ICreateFloater<CAtModelNumber>(hdr, wparam);
        case FRAME_MSG_PAINT:
            if (element)
                element->Paint(((const FrameMsgContent*)wparam)->layers);
            return AtBaseProc(hdr, wparam, lparam);
        // Tick, measure and destroy go through AtFloatProc, whose virtual calls reach the model
        // floater's versions.
        default: return AtFloatProc(hdr, wparam, lparam);
    }
}

// ---- The text -------------------------------------------------------------------------------------

void CAtModelText::Create(const void* param)
{
    ASSERT_TEXT(param, "msg.createParam");
    const AtTextCreate& record = *(const AtTextCreate*)param;
    m_agent = record.agent;
    m_color = record.colour;
    m_source = record.source;
    m_textStyle = (int32_t)record.textStyle;
    m_kind = record.kind;
    m_value = 0;
    m_spline = AT_SPLINE_TEXT;
    // Set before the decoding starts, because TextDecoded measures and lays out with this frame's
    // default style.
    FrameSetTextStyle(m_frameId, m_textStyle);
    if (!record.text)
    {
        LogMsg(LOG_ERROR, "Floating text over agent %u: no text", record.agent);
        // Start is not reached, so the floater never joins the list or asks for ticks.
        return;
    }
    size_t length = 0;
    // Stops at the terminator or after 1024 units, so the copy with its own terminator holds at
    // most 1025.
    while (record.text[length] && length < AT_TEXT_MAX_CODED)
        ++length;
    // The copy is a member because the decoding may finish after the create record is gone.
    m_coded.assign(record.text, record.text + length);
    m_coded.push_back(0);
    // Must stay the last step: an immediate answer runs TextDecoded inside this call, which needs
    // the colour, style and curve set from above.
    FrameDecodeCodedText(m_frameId, m_coded.data(), AT_TEXT_DECODE_KEY); // may answer at once
}

void CAtModelText::TextDecoded(const char16_t* text)
{
    if (!text)
    {
        // Only the text is dropped. A model already laid out stays and keeps running.
        m_text.clear();
        m_decoded = false;
        return;
    }
    // A text decoded again (a new language) keeps the model it started with.
    if (m_model)
        return;
    m_text = text;
    m_decoded = true;
    const unsigned count = (unsigned)m_text.size();
    // One cell of 32 a character gives the measuring a wide single line: five characters get 160
    // by 32. The layout below then uses the measured size.
    const Rect area = {0, 0, AT_TEXT_CELL * (float)count, AT_TEXT_CELL};
    const Vec2 size = FrameMeasureText(m_frameId, m_text.c_str(), count, area, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    m_width = size.x;
    m_height = size.y;
    TArray<HGrModel> models;
    FrameLayoutText(m_frameId, m_text.c_str(), count, {0, 0, m_width, m_height}, 0, FRAME_TEXT_STYLE_DEFAULT,
                    AT_TEXT_FONT_FLAGS, m_color, nullptr, &models);
    // The first model is the floater's; any further ones (a text of several fonts) go.
    for (unsigned i = 0; i < models.Count(); ++i)
        if (i == 0)
            m_model = models[0];
        else
            HandleCloseSafe(models[i]);
    if (!m_model)
    {
        LogMsg(LOG_ERROR, "Floating text over agent %u: nothing to draw", m_agent);
        // With m_model still empty, a later decoding can try the layout again.
        return;
    }
    Start();
}

uintptr_t AtModelTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    CAtModelFloat* element = (CAtModelFloat*)AtFromFrameParam(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            return ICreateFloater<CAtModelText>(hdr, wparam);
        case FRAME_MSG_TEXT_DECODED:
            // The cast down to CAtModelText holds because this procedure's create case makes that
            // type.
            if (element)
                ((CAtModelText*)element)->TextDecoded(((const FrameMsgTextDecoded*)wparam)->text);
            return 0;
        case FRAME_MSG_PAINT:
            if (element)
                element->Paint(((const FrameMsgContent*)wparam)->layers);
            return AtBaseProc(hdr, wparam, lparam);
        default: return AtFloatProc(hdr, wparam, lparam);
    }
}
