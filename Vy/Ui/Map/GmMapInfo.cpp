/*
 * Runs the panel that describes a picked map location and holds the destination the player would
 * travel to. Creation builds the children, lets a form lay them out, chooses the first destination
 * and then fills in the contents. From there the port list and the district picker change the
 * destination members, and RefreshInfo redraws title, picture, text and tabard from them.
 * Travelling is a two-step exchange: the panel notifies its parent without any data, and the
 * parent asks for the destination with a control message. Painting adds a wedge that points at the
 * pin.
 */
#include "Vy/Ui/Map/GmMapInfo.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiCtlMissionImage.h"
#include "Vy/Ui/Controls/UiTabard.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Map/View/MapModels.h"
#include "Vy/Ui/Options/District.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include <cstring>

namespace {

constexpr uint32_t INFO_TEXT_CANCEL = 24, INFO_TEXT_TRAVEL = 687, INFO_TEXT_PORTS = 697;
constexpr uint32_t INFO_TEXT_OWNED = 692, INFO_TEXT_OWNER = 510, INFO_TEXT_LINE = 2, INFO_TEXT_FACTION = 694;
constexpr uint32_t INFO_TEXT_UNOWNED = 693, INFO_TEXT_PARAGRAPH = 7, INFO_TEXT_NO_FACTION = 3;
constexpr uint32_t INFO_GUILD_HALL = 4;
constexpr uint32_t INFO_CLASS_FLAGS = UI_DLG_RESIZE_X | UI_DLG_NO_PADDING;
constexpr uint32_t INFO_LAYER = 0;

// The alliance's tabard sits in a small frame of its own art, its cape inside the frame's margins.
constexpr uint32_t TABARD_FRAME_ART = 175175;
constexpr Vec2 TABARD_FRAME_ART_DIMS = {32, 32};
// Under the cape (layer 5), round it out to the frame's edges.
constexpr unsigned TABARD_FRAME_LAYER = 1;
constexpr Rect TABARD_FRAME_MARGINS = {8, 5, 8, 8}; // left, bottom, right, top

// Builds on the tabard control: painting adds the frame art and then goes on to the default
// handling, which draws the cape, while the insets are answered here so that the cape keeps clear
// of the frame.
uintptr_t ITabardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE: ((FrameClassCreateMsg*)wparam)->baseProc = UiTabardProc; return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            // A paint message names the layers wanted as bits; the art is added just when its own
            // layer, bit value 2, is among them.
            if (paint.layers & (1u << TABARD_FRAME_LAYER))
                UiAddNineGrid(hdr.frameId, paint.outer, TABARD_FRAME_ART, TABARD_FRAME_ART_DIMS, UI_ART_OP,
                              UI_ART_FLAGS, TABARD_FRAME_LAYER);
            break; // the cape itself
        }
        case FRAME_MSG_GET_INSETS: *(Rect*)lparam = TABARD_FRAME_MARGINS; return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A class over a base procedure with its class flags; true for the class message.
bool IBaseClass(const FrameMsgHdr& hdr, uintptr_t wparam, FrameProc base, uint32_t flags)
{
    if (hdr.msgId != FRAME_MSG_CLASS_CREATE)
        return false;
    FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
    msg->baseProc = base;
    // Added to the flags already in the message, not put in their place.
    msg->baseFlags |= flags;
    return true;
}

// The thumbnail's border: the panel background drawn over it.
uintptr_t IBorderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IBaseClass(hdr, wparam, UiCtlPanelFrameProc, UI_PANEL_OVERLAY) ? 0 : FrameDefProc(hdr, wparam, lparam);
}

// State of one open panel. Mission, territory, language and district together form the
// destination; for a port location the mission is the selected port, not the location that was
// picked.
class GmMapInfo final : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override;
    void OnFrameNotify(const FrameNotifyMsg& msg) override;
    void OnFramePaint(const FrameMsgContent& msg) override;
    // The panel is as large as its form: the world map measures it to place it beside the pin,
    // and its children, laid out by the form, give no size of their own.
    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = m_formSize; }
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result);

private:
    void SelectDestination(uint32_t mission, bool refresh);
    void RefreshInfo();
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    uint32_t m_language = DISTRICT_LANGUAGE_NONE;
    int32_t m_district = -1;
    uint32_t m_mission = MISSIONS;
    int32_t m_territory = DISTRICT_TERRITORY_NONE;
    // In the parent frame's coordinates, as given at creation; painting converts it to the panel's
    // own.
    Vec2 m_pin{0, 0};
    // Stays (0, 0) when no form was applied, and the panel then measures as empty.
    Vec2 m_formSize{0, 0};
    uint32_t m_location = MISSIONS; // the picked location (its ports lead elsewhere)
};

// The order matters: the form lays out children that already exist, the port list must be filled
// before its selection is read, and RefreshInfo needs both the children and the destination.
void GmMapInfo::OnFrameCreate(uintptr_t createParam)
{
    ASSERT_TEXT(createParam, "msg.createParam");
    const GmMapInfoCreate& create = *(const GmMapInfoCreate*)createParam;
    m_location = create.mission;
    const GmMapMissionRow row = GmMapGetMissionRow(create.mission);
    const bool guildHall = row.type == INFO_GUILD_HALL;
    const bool port = (row.flags & GM_MAP_MISSION_NO_TRAVEL) != 0;
    // The two kinds exclude each other: the form choice below tests for a guild hall first, so a
    // location that was both would get port children under a form meant for none.
    ASSERT_TEXT(!(guildHall && port), "!(guildHall && port)");

    const unsigned border = FrameCreate(m_frameId, 0, GM_MAP_INFO_CHILD_BORDER, IBorderProc, 0, u"BorderThumb");
    // Border, tabard and picture get depths 2, 1 and 0, so their stacking does not hang on the
    // order of creation.
    FrameSetDepth(border, 2);
    // The border child frames the picture: no panel of its own under it.
    FrameCreate(m_frameId, UI_MISSION_IMAGE_STYLE_NO_PANEL, GM_MAP_INFO_CHILD_THUMB, UiCtlMissionImageProc,
                create.mission, u"ImgThumb");
    FrameSetDepth(Child(GM_MAP_INFO_CHILD_THUMB), 0);
    const unsigned tabard = FrameCreate(m_frameId, 0, GM_MAP_INFO_CHILD_TABARD, ITabardProc, 0, u"TabardAlliance");
    FrameSetDepth(tabard, 1);
    const CtlBtnCreateParam cancel = {TextEncodeString(INFO_TEXT_CANCEL)};
    FrameCreate(m_frameId, 0x442000, GM_MAP_INFO_CHILD_CANCEL, UiCtlBtnFrameProc, (uintptr_t)&cancel, u"BtnCancel");
    const CtlBtnCreateParam travel = {TextEncodeString(INFO_TEXT_TRAVEL)};
    FrameCreate(m_frameId, 0x444000, GM_MAP_INFO_CHILD_TRAVEL, UiCtlBtnFrameProc, (uintptr_t)&travel, u"BtnTravel");
    // RefreshInfo looks this child up and skips it when it is absent, as it is for a guild hall.
    if (!guildHall)
        FrameCreate(m_frameId, 0x1000, GM_MAP_INFO_CHILD_DISTRICT, UiCtlDistrictProc, 0, u"District");
    // The description scrolls in the game's view when it is longer than its box.
    const CtlViewCreate descPage = {0, CtlTextMlProc, 0};
    FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, GM_MAP_INFO_CHILD_DESC, UiCtlViewFrameProc,
                (uintptr_t)&descPage, u"TxtDesc");
    const unsigned title = FrameCreate(m_frameId, 0xA4000, GM_MAP_INFO_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
    FrameSetTextStyle(title, 8);
    if (port)
    {
        FrameCreate(m_frameId, 0x4000, GM_MAP_INFO_CHILD_GAP_PORTS, UiCtlGroupHeaderFrameProc, 0, u"GapPorts");
        const unsigned caption = FrameCreate(m_frameId, 0x80000, GM_MAP_INFO_CHILD_PORTS_CAPTION, CtlTextProc,
                                             (uintptr_t)TextEncodeString(INFO_TEXT_PORTS), u"TxtPorts");
        FrameSetTextStyle(caption, 8);
        // The ports: a selecting frame list (the first port selects itself) scrolling in the
        // game's view on a plain panel.
        const CtlViewCreate portsPage = {CTL_FRAMELIST_STYLE_RESELECT | CTL_FRAMELIST_STYLE_SELECT_FIRST,
                                         CtlFrameListSelectProc, 0};
        const unsigned list = FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, GM_MAP_INFO_CHILD_PORTS,
                                          UiCtlViewFrameProc, (uintptr_t)&portsPage, u"ListPorts");
        FrameAddClass(list, UiCtlPanelFrameProc, 0);
        TArray<uint32_t> ports;
        // The list is built from the location's world, not its mission number, so it can also hold
        // ports of that same world; the loop below drops those.
        GmMapGetPortList(row.world, &ports);
        ASSERT_TEXT(ports.Count(), "portList.Count()");
        for (uint32_t p : ports)
        {
            const GmMapMissionRow portRow = GmMapGetMissionRow(p);
            if (portRow.world != row.world)
                CtlFrameListCreateItem(list, 0x4000, p, UiCtlBulletItemFrameProc,
                                       (uintptr_t)TextEncodeString(portRow.nameText));
        }
    }
    const FrameDlgSpec* form =
        FrameApplyForm(m_frameId, guildHall ? u"GmMapInfo-GuildHall" : port ? u"GmMapInfo-UsingPortList" : u"GmMapInfo");
    if (form)
        m_formSize = {(float)form->defSizeX, (float)form->defSizeY};
    m_pin = {create.pinX, create.pinY};
    uint32_t destination = create.mission;
    if (port)
    {
        uint32_t selected = MISSIONS;
        // Reads the selection the list made by itself while it was being filled, so the panel
        // opens with a valid destination before the player has clicked anything.
        const bool haveSelection = CtlFrameListGetSelection(Child(GM_MAP_INFO_CHILD_PORTS), &selected);
        // A port without another world's port keeps its own map as the destination.
        destination = haveSelection ? selected : create.mission;
    }
    // No refresh here, because the next line fills the panel anyway.
    SelectDestination(destination, false);
    RefreshInfo();
    // Without this registration a change of ownership would not reach OnControlMsg while the panel
    // is open.
    FrameRegisterMsg(m_frameId, GM_MAP_UI_TERRITORY);
    // A gamepad moves among the panel's buttons and list as one group.
    FrameGamepadSetFlags(m_frameId, FRAME_GAMEPAD_NAV_CONTAINER, 0);
}

// Makes a mission the destination and resets what belongs to the former one: territory and
// language come from the player's preference for the new mission, and the district goes back to 0.
// With refresh set the children are updated at once.
void GmMapInfo::SelectDestination(uint32_t mission, bool refresh)
{
    UiGetPreferredDistrict(mission, &m_territory, &m_language);
    m_mission = mission;
    m_district = 0;
    if (refresh)
        RefreshInfo();
}

// Rewrites the children from m_mission and the current owner of the location. It changes no
// member, so it can be repeated whenever the destination or the ownership changes.
void GmMapInfo::RefreshInfo()
{
    const GmMapMissionRow row = GmMapGetMissionRow(m_mission);
    // A mission beyond the table has no client data; the description then falls back to text 0.
    const ConstMissionClientData* data = m_mission < MISSIONS ? ConstMissionGetClientData(m_mission) : nullptr;
    const bool alliance = row.factionThreshold != 0;
    // The threshold doubles as the key of the owner lookup. Owner is null both for an unowned
    // location and for one no alliance can hold, so the text below also tests alliance.
    const GuildCliLocation* owner = alliance ? GmMapGetWorld().locationOwner(row.factionThreshold) : nullptr;
    if (const unsigned district = Child(GM_MAP_INFO_CHILD_DISTRICT))
    {
        UiDistrict current{m_mission, m_territory, m_language, m_district};
        // The picker is given the successor's map, while m_mission keeps the original: the travel
        // destination still names the location that was chosen.
        if (row.flags & GM_MAP_MISSION_SUCCESSOR)
        {
            ASSERT_TEXT(row.successor != MISSIONS, "MISSIONS != testMissionData.successor");
            current.map = row.successor;
        }
        FrameSendMsg(district, DISTRICT_MSG_SET_CURRENT, (uintptr_t)&current, 0);
    }
    FrameSendMsg(Child(GM_MAP_INFO_CHILD_THUMB), UI_MISSION_IMAGE_MSG_SET, m_mission, 0);
    CtlTextSetCodedText(Child(GM_MAP_INFO_CHILD_TITLE), TextEncodeString(row.nameText));

    const uint16_t* text = nullptr;
    // Three cases: an owned location gets owner and faction lines before its description, an
    // unowned one a single notice, and one outside alliance control the description alone.
    if (alliance && owner)
    {
        // Name and tag go in as literal text; the result is itself encoded, so the next call takes
        // it as a coded parameter.
        const uint16_t* name = TextEncodeStringArgs(INFO_TEXT_OWNER, TEXT_PARAM_LITERAL_FIRST, owner->name,
                                                    TEXT_PARAM_LITERAL_FIRST + 1, owner->tag, 0);
        text = TextEncodeStringArgs(INFO_TEXT_OWNED, TEXT_PARAM_CODED_FIRST, name, 0);
        text = TextConcatEncoded(text, INFO_TEXT_LINE);
        // Only kinds 0 and 1 have a faction name to look up; a higher kind takes the fixed text
        // instead.
        const uint32_t faction = owner->kind <= 1 ? ConstCharGetFactionName(owner->kind) : INFO_TEXT_NO_FACTION;
        text = TextConcatEncodedArgs(text, INFO_TEXT_FACTION, TEXT_PARAM_CODED_FIRST, TextEncodeString(faction),
                                     TEXT_PARAM_NUMBER_FIRST, owner->value, 0);
    }
    else if (alliance)
        text = TextEncodeString(INFO_TEXT_UNOWNED);
    const uint32_t description = data ? data->description : 0;
    // The paragraph text separates the ownership lines from the description; with no such lines it
    // is left out, so the description does not start with a gap.
    text = text ? TextConcatEncoded(TextConcatEncoded(text, INFO_TEXT_PARAGRAPH), description)
                : TextEncodeString(description);
    CtlTextMlSetCodedText(Child(GM_MAP_INFO_CHILD_DESC), text);

    const unsigned tabard = Child(GM_MAP_INFO_CHILD_TABARD);
    if (owner)
    {
        CompositeTabard cape = {};
        // The copy below reads the emblem as a tabard byte for byte, which holds only while both
        // have the same size.
        static_assert(sizeof(cape) == sizeof(owner->emblem));
        memcpy(&cape, owner->emblem, sizeof(cape));
        const UiTabardRequest request = {0, &cape};
        FrameSendMsg(tabard, UI_TABARD_MSG_SET, (uintptr_t)&request, 0);
    }
    // Hiding matters after a change of port or owner: the control would otherwise go on showing
    // the last alliance's cape.
    FrameShow(tabard, owner != nullptr);
}

// Turns the children's notifications into changes of the destination or a notice to the parent.
// Codes are read per child, since the same number can come from several of them.
void GmMapInfo::OnFrameNotify(const FrameNotifyMsg& msg)
{
    switch (msg.childCode)
    {
        case GM_MAP_INFO_CHILD_CANCEL:
            if (msg.notifyId == 7)
                FrameDestroy(m_frameId);
            break;
        case GM_MAP_INFO_CHILD_TRAVEL:
            // Sends no data along; the parent fetches the destination with
            // GM_MAP_INFO_MSG_DESTINATION.
            if (msg.notifyId == 7)
                FrameNotifyParent(m_frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
            break;
        case GM_MAP_INFO_CHILD_DISTRICT:
            if (msg.notifyId == DISTRICT_NOTIFY_CHOSEN && msg.wparam)
            {
                // The map in the choice is not taken over, because for a mission with a successor
                // the picker was given another map than m_mission.
                const UiDistrict& d = *(const UiDistrict*)msg.wparam;
                m_territory = d.territory;
                m_language = d.language;
                m_district = d.instance;
            }
            break;
        case GM_MAP_INFO_CHILD_PORTS:
            // The list's own notification 9 carries the selected port's mission number.
            if (msg.notifyId == 9)
                SelectDestination((uint32_t)msg.wparam, true);
            else if (msg.notifyId == 7 && msg.wparam)
            {
                const CtlFrameListNotify& item = *(const CtlFrameListNotify*)msg.wparam;
                // An item's notification arrives wrapped in the list's notification 7, so two
                // levels are unpacked to reach the mouse message; single clicks are ignored. The
                // port itself is not read here: the parent gets whichever destination the panel
                // holds at that moment.
                if (item.notifyId == 9 && item.wparam &&
                    (((const FrameMouseMsg*)item.wparam)->flags & FRAME_MOUSE_FLAG_DOUBLE))
                    FrameNotifyParent(m_frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
            }
            break;
        default: break;
    }
}

// Rebuilds the wedge for each paint of layer 0 from the present position of the pin relative to
// the panel, and hands it to the frame as a model.
void GmMapInfo::OnFramePaint(const FrameMsgContent& msg)
{
    if (!(msg.layers & 1))
        return;
    const Vec2 pin = FrameMapPoint(FrameGetParent(m_frameId), m_pin, m_frameId);
    // From the frame's outer rectangle, which the skin's art surrounds.
    const GmMapInfoWedge wedge = GmMapInfoWedgeOf(msg.outer, pin);
    // No triangles means that the pin lies within the inner rectangle and there is nothing to
    // point at.
    if (!wedge.indexCount)
        return;
    struct
    {
        float x, y, z, u, v;
    } v[4];
    // The texture has one colour throughout, so one texture coordinate serves all four corners.
    for (unsigned k = 0; k < 4; ++k)
        v[k] = {wedge.vertices[k].x, wedge.vertices[k].y, 0, 0, 0};
    // All four vertices are passed even when just one triangle, three indices, uses them.
    const HGrGeoset geoset = GrGeosetCreate(4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), v,
                                            wedge.indexCount, wedge.indices, 0);
    const uint32_t colour = GM_MAP_INFO_WEDGE_COLOUR;
    const HGrTexture texture = GrTextureCreateSolidColor(&colour);
    const int32_t op = 7;
    const HGrMaterial material = MapMaterialCreate(texture, op, 0, 0);
    if (geoset && material)
        if (const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr))
        {
            // The vertices are already in the panel's coordinates and need no further transform.
            MapModelSetIdentity(model);
            FrameAddModels(m_frameId, 1, &model, INFO_LAYER);
            HandleClose(model);
        }
    // Reached also when geoset or material could not be made, so these handles may be null here.
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
}

// Answers the two messages the panel knows and returns true for them with the result set; for
// others it returns false and leaves the result untouched.
bool GmMapInfo::OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
{
    if (hdr.msgId == GM_MAP_INFO_MSG_DESTINATION)
    {
        ASSERT_TEXT(wparam, "travelDestination");
        // The values follow the struct's declared order: language, district, mission, territory.
        if (wparam)
            *(GmMapTravelDestination*)wparam = {m_language, m_district, m_mission, m_territory};
        *result = 0;
        return true;
    }
    if (hdr.msgId == GM_MAP_UI_TERRITORY)
    {
        // Ownership feeds the text and the tabard, so both are read anew; the chosen destination
        // and district stay as they are.
        RefreshInfo();
        *result = 0;
        return true;
    }
    return false;
}

} // namespace

// Works with y upwards. For a rectangle (0, 0) to (200, 100) the inner edges are left 5, bottom 4,
// right 196 and top 103. A pin at (300, 50) then gives the one triangle from the pin to (196, 4)
// and (196, 103); a pin at (300, 200) lies beyond two edges and gives two triangles that share the
// corner (196, 103).
GmMapInfoWedge GmMapInfoWedgeOf(const Rect& c, Vec2 pin)
{
    // The top edge lies 3 above the rectangle's top where the others lie inside it: lopsided, but
    // the window skin's art reaches 12 above the top, so the wedge's corners stay inside the art.
    const float left = c.x0 + 5, bottom = c.y0 + 4, right = c.x1 - 4, top = c.y1 + 3;
    // The near corner is picked by the rectangle's middle; a pin exactly on it counts as left or
    // below.
    const bool pinRight = pin.x > (c.x0 + c.x1) / 2, pinAbove = pin.y > (c.y0 + c.y1) / 2;
    const float nearX = pinRight ? right : left, farX = pinRight ? left : right;
    const float nearY = pinAbove ? top : bottom, farY = pinAbove ? bottom : top;
    GmMapInfoWedge w{};
    // Inside the lambda c is an index and hides the rectangle. It is called at most twice, which
    // just fills the six indices.
    const auto add = [&w](uint16_t a, uint16_t b, uint16_t c) {
        w.indices[w.indexCount++] = a;
        w.indices[w.indexCount++] = b;
        w.indices[w.indexCount++] = c;
    };
    w.vertices[0] = pin;
    w.vertices[1] = {nearX, nearY};
    w.vertices[2] = {farX, nearY};
    w.vertices[3] = {nearX, farY};
    // The two tests are independent, so a pin off a corner passes both. A pin exactly on an inner
    // edge is not beyond it and adds no triangle for that side.
    if (pin.y > top || pin.y < bottom)
        add(0, 2, 1);
    if (pin.x > right || pin.x < left)
        add(0, 1, 3);
    return w;
}

// The class message is answered here with the dialog window as the base; the rest goes to the
// GmMapInfo instance behind the frame.
uintptr_t GmMapInfoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // A window of the game's skin: its title band over the location's name, widened by its grip,
    // and no inner spacing (the form places the children).
    if (IBaseClass(hdr, wparam, UiCtlDlgFrameProc, INFO_CLASS_FLAGS))
        return 0;
    return UiCtlInstance::FrameProc<GmMapInfo>(hdr, wparam, lparam);
}
