// Floating numbers over agents (AtModelNumberProc): damage, healing and the like, drawn as a model
// of digit glyphs that pops out at the agent's chest, grows or shrinks, rises and fades along the
// curves of its set (AtCurve.h), and removes itself after 1.25 seconds. Numbers above 0 take the
// first set, the others the second. A number may carry its skill: its icon beside the digits, or
// its name on a line below them.
//
// Floating texts (AtModelTextProc), such as the outcome of the player's attack over its target,
// run along the third set once their coded text is decoded: laid out unbroken in the record's
// colour and text style into a text model. One whose text never comes shows nothing and stays an
// empty frame until the game view removes it.
//
// The floaters are members of the rising texts' float list (AtFloat.h), pushed sideways off the
// ones already there when they start, and move themselves on their frame's tick.
//
// The game view creates a floater as its child with code AT_FLOAT_CHILD_BASE + agent and the
// agent view's number record as create parameter. The number glyph materials are made by AtInit
// and released by AtDestroy. Interface thread only.
#pragma once

#include "Vy/Ui/AgentText/AtFloat.h"

#include "Vy/AgentView/AvAgent.h"

#include "Base/Rtl/Handles.h"

#include <string>
#include <vector>

// The create record of a number (the agent view's number message).
struct AtNumberCreate
{
    uint32_t agent;
    uint32_t kind;         // 0 damage or healing, 2 and others: their own glyph colours
    const uint16_t* text;  // coded: the skill's name, shown under the digits with icon mode 2
    uint32_t unused0;
    uint32_t textStyle;
    uint32_t unused1;
    uint32_t skill;        // 0 for none
    uint32_t iconMode;     // 1 the skill's icon beside the digits, 2 its name below them
    uint32_t source;       // the agent that caused the number, 0 for none
    int32_t value;
};

// The create record of a text: the agent view's event message as it stands.
using AtTextCreate = UiMsgAgentEvent;

constexpr unsigned AT_NUMBER_MATERIALS = 5;
constexpr uint32_t AT_NUMBER_GLYPH_FILES[AT_NUMBER_MATERIALS] = {265565, 265566, 265569, 265567, 265568};
constexpr unsigned AT_MODEL_LAYER = 8;

// The glyph material of a number: kind 0 above 0 material 0; kind 0 at or below 0 material 4 when
// caused by an agent that is there and not of allegiance 3, else 3; kind 2 material 1; any other
// kind material 2.
unsigned AtNumberMaterial(uint32_t kind, int32_t value, bool sourceValid, uint32_t sourceAllegiance);
// The floater's starting scale: the floater-scale preference (percent), smaller with the squared
// distance from the camera (1.1 at the camera, 0.8 at about 1732 units), never below 0.5.
float AtFloaterBaseScale(uint32_t scalePercent, bool agentValid, float cameraDistance2);

class CAtModelFloat : public CAtFloat
{
public:
    explicit CAtModelFloat(unsigned frameId);
    ~CAtModelFloat() override;

    void Update() override;
    void Tick(float seconds) override;
    Vec2 Measure(const Vec2& available) override;
    void Paint(uint32_t layers);

    Vec2 m_baseOffset = {0, 0};
    HGrModel m_model;
    float m_width = 0, m_height = 0; // of the model, unscaled
    float m_opacity = 0;
    uint32_t m_source = 0;
    unsigned m_spline = 0;
    float m_elapsed = 0;
    float m_baseScale = 1;
    bool m_centred = false; // the model runs from -width / 2 to width / 2 (else from 0)

protected:
    // Scales the model down until the first tick, sets the base scale, places the floater and
    // pushes it off the float list's members, then hides it and joins the list.
    void Start();
};

class CAtModelNumber : public CAtModelFloat
{
public:
    explicit CAtModelNumber(unsigned frameId) : CAtModelFloat(frameId) {}
    void Create(const void* record) override;

    uint32_t m_skill = 0;
    uint32_t m_iconMode = 0;

private:
    void BuildModel();
};

uintptr_t AtModelNumberProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

class CAtModelText : public CAtModelFloat
{
public:
    explicit CAtModelText(unsigned frameId) : CAtModelFloat(frameId) {}
    // Takes the record and asks for the coded text's decoding.
    void Create(const void* record) override;
    // The decoded text (null: none): the first lays the model out and starts the floater.
    void TextDecoded(const char16_t* text);

    int32_t m_textStyle = 0;
    std::vector<uint16_t> m_coded; // with its terminator
    std::u16string m_text;         // decoded
    bool m_decoded = false;
};

uintptr_t AtModelTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The number glyph materials (made once; AtInit and AtDestroy call these).
void AtModelNumberInit();
void AtModelNumberRelease();
bool AtModelNumberReady();
