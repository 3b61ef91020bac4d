/*
 * Runs two nested frames, a tag and the image frame inside it, whose image children are kept in
 * step with a list of tokens. A change of hover, display state, party option or mission progress
 * leads to Refresh, which takes a snapshot of the game through s_tagWorld, has it turned into
 * tokens and lets Apply change just the children that differ. Clicks travel up from the image
 * frame through the tag to its parent, and the display state travels down the same path. The image
 * lists in s_lists are shared by the image frames, so they must be loaded at class init before the
 * first such frame is created.
 */
#include "Vy/Ui/Map/GmMapLocationTag.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Map/GmMapTagImages.h"
#include "Vy/Ui/Map/View/MapModels.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

constexpr uint32_t TAG_CHILD_STYLES = 0x300;
constexpr uint32_t TAG_PLACE = 259; // centred, at the low-y edge, consuming it
constexpr uint32_t TAG_LIST_TEXFLAGS = 18;
constexpr uint32_t TAG_FACTION_LIST = 14; // the faction fill's background, recoloured
constexpr int32_t TAG_FACTION_TEXOP = 7;
constexpr uint32_t TAG_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t TAG_FLAG_ALLIANCE_HIT = 0x8010000;
constexpr uint32_t TAG_FLAG_SPECIAL_MODE = 0x10000000;
constexpr uint32_t PLACEHOLDER_HOVERED = 0xFFFF00FF, PLACEHOLDER = 0xFFB000B0;
constexpr uint32_t EMBLEM_TEXFLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_FULL_DETAIL; // 80
constexpr int32_t EMBLEM_OP = 7;
constexpr uint32_t EMBLEM_STAGE = 2066;
constexpr unsigned EMBLEM_UNPACK = 1;    // the emblem's mask lies in the lower half of its alpha
constexpr unsigned EMBLEM_WORD_IMAGE = 5; // the emblem words: five colours and shapes, the image, the finish
constexpr float EMBLEM_SIDE = 24;
// PULSE_START is PULSE_UP plus PULSE_DOWN, one whole cycle, and scales the random first delay.
// Change it together with those two.
constexpr float PULSE_LOW = 0.2f, PULSE_HIGH = 0.5f, PULSE_UP = 0.2f, PULSE_DOWN = 1.1f, PULSE_START = 1.3f;

enum : uint32_t
{
    UI_MSG_PARTY_OPTION = 0x1000011A,
    UI_MSG_QUEST_ACTIVE_CLEARED = 0x10000150,
    UI_MSG_MISSION_BIT = 0x10000152,
    UI_MSG_QUEST_UPDATED = 0x10000153,
    UI_MSG_MISSION_STATE_A = 0x10000157,
    UI_MSG_MISSION_STATE_B = 0x10000158,
    ACTIVE_QUEST_ALIAS_MAP = 837, // the active quest's map that mission 17's name also marks
    ALIAS_MISSION = 17,
};

const GmMapTagWorld kDefaultTagWorld = {
    PartyCliGetOptionFlag,
    CharCliMissionCompletionSet,
    [](bool mode, uint32_t mission) {
        // Mode true goes to the query without the suffix and mode false to the Alt one;
        // ILocationKind relies on this when it passes true.
        return mode ? CharCliMissionGetCompletion(mission) : CharCliMissionGetCompletionAlt(mission);
    },
    CharCliGetMapFlagSet,
    CharCliChallengeGetDoneBits,
    GmMapGetLocationOwner,
};

// The pointer itself is kept, so a replacement world must outlive its use here.
const GmMapTagWorld* s_tagWorld = &kDefaultTagWorld;

// hot is the point of the image that Layout puts on the frame's centre. The margins are part of
// size: Measure takes them off, Layout does not.
struct IImageProps
{
    Vec2 hot, size;
    float left, bottom, right, top;
};

// Entry i belongs to row i of kGmMapImageLists, and a token's list number indexes both. Filled at
// class init, closed at class shutdown.
std::vector<HFrameImageList> s_lists;

// Joins a list's row with the layout it names. The caller must pass an index below
// LOCATION_IMAGE_LISTS.
IImageProps IListProps(uint32_t list)
{
    const GmMapImageListRow& row = kGmMapImageLists[list];
    const GmMapImageLayout& l = kGmMapImageLayouts[row.layout];
    return {{(float)l.hotX, (float)l.hotY},
            {(float)l.imageWidth, (float)l.imageHeight},
            (float)l.marginLeft, (float)l.marginBottom, (float)l.marginRight, (float)l.marginTop};
}

// The geometry Measure and Layout use for a token. The fixed sizes must agree with what ISetImage
// sends: 24 square for the emblem, 64 square for the placeholder, each with its hot point in the
// middle.
IImageProps ITokenProps(const GmMapImageToken& t)
{
    switch (t.type)
    {
        case GM_MAP_TOKEN_LIST: return IListProps(t.list);
        case GM_MAP_TOKEN_FACTION_BACKGROUND: return IListProps(TAG_FACTION_LIST);
        case GM_MAP_TOKEN_FACTION_EMBLEM: return {{12, 12}, {24, 24}, 0, 0, 0, 0};
        default: return {{32, 32}, {64, 64}, 0, 0, 0, 0};
    }
}

void ICreateLists()
{
    ASSERT_TEXT(s_lists.empty(), "!sm_locationImageLists.Count()");
    for (const GmMapImageListRow& row : kGmMapImageLists)
    {
        const GmMapImageLayout& l = kGmMapImageLayouts[row.layout];
        const Coord2u image{l.imageWidth, l.imageHeight};
        // A single row's file is one image, so its art size is the image size and its count 1,
        // whatever art size and count the layout holds.
        const Coord2u art = row.single ? image : Coord2u{l.artWidth, l.artHeight};
        char16_t name[8];
        FileMakeArchivePath(row.file, name);
        const HFrameImageList list =
            FrameImageListCreate(row.kind, row.second, TAG_LIST_TEXFLAGS, image, art, name, row.single ? 1 : l.imageCount);
        ASSERT_TEXT(list, "m_imageList");
        s_lists.push_back(list);
    }
    ASSERT_TEXT(s_lists.size() == LOCATION_IMAGE_LISTS, "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
}

void ICloseLists()
{
    for (HFrameImageList& list : s_lists)
        HandleCloseSafe(list);
    // Emptied so that the assert in ICreateLists holds if the class is initialised again.
    s_lists.clear();
}

// Must follow the same single-row rule as ICreateLists, since the senders below check image
// numbers against it.
unsigned IListImageCount(uint32_t list)
{
    const GmMapImageListRow& row = kGmMapImageLists[list];
    return row.single ? 1 : kGmMapImageLayouts[row.layout].imageCount;
}

// The image of a list into an image child.
void ISendListImage(unsigned child, uint32_t list, uint32_t image)
{
    ASSERT_TEXT(list < LOCATION_IMAGE_LISTS, "imageToken.imageListIndex < LOCATION_IMAGE_LISTS");
    ASSERT_TEXT(image < IListImageCount(list), "imageToken.imageIndex < imageList.GetImageCount()");
    Vec2 dims{0, 0}, pos{0, 0};
    CtlImgMaterialRec rec{};
    rec.material = FrameImageListGetImage(s_lists[list], image, &dims, &pos);
    rec.uvExtent = dims;
    rec.uvOrigin = pos;
    rec.size = IListProps(list).size;
    // The record is on the stack and the handle is closed right after, so the image child has to
    // take what it needs during the call.
    FrameSendMsg(child, 88, (uintptr_t)&rec, 0);
    HandleCloseSafe(rec.material);
}

// The faction fill's background: list 14's image in the colour of the side holding the region.
void ISendFactionBackground(unsigned child, uint32_t mission, uint32_t image)
{
    ASSERT_TEXT(image < IListImageCount(TAG_FACTION_LIST), "imageToken.imageIndex < imageList.GetImageCount()");
    Vec2 dims{0, 0}, pos{0, 0};
    // The recolouring is applied to this extracted texture, not to a material obtained from the
    // list as in ISendListImage.
    const HGrTexture texture = FrameImageListExtractImage(s_lists[TAG_FACTION_LIST], image, &dims, &pos);
    // The colour is found in steps: mission to region kind, kind to style, style to dye record.
    // Without a record the image keeps its own colours.
    const ConstDyeRecord* colour = ConstColorGetInfo(GmMapRegionStyle(GmMapGetRegionKind(mission)));
    if (texture && colour)
        GrTextureAdjust(texture, colour->brightness, colour->contrast, colour->hue, colour->saturation,
                        colour->lightness);
    const int32_t op = TAG_FACTION_TEXOP;
    const uint32_t flags = TAG_LIST_TEXFLAGS;
    CtlImgMaterialRec rec{};
    // Without a texture the child is still sent a record, with a null material, instead of being
    // left with its earlier picture unmentioned.
    rec.material = texture ? GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, TAG_MATERIAL_FLAGS, 0)
                           : HGrMaterial();
    rec.uvExtent = dims;
    rec.uvOrigin = pos;
    rec.size = IListProps(TAG_FACTION_LIST).size;
    FrameSendMsg(child, 88, (uintptr_t)&rec, 0);
    HandleCloseSafe(rec.material);
    HandleCloseSafe(texture);
}

// Gives an existing child the picture of one token in three steps: the art for its type, the
// transforms, then the opacity. The child under this code must have been created first. The owner
// and the region's colour are looked up here at the time of the call, not carried in the token.
void ISetImage(unsigned frame, uint32_t mission, uint32_t code, const GmMapImageToken& t)
{
    const unsigned child = FrameGetChild(frame, code);
    ASSERT_TEXT(child, "imageFrameId");
    // The extra parts of the image: only the emblem has one, its quad's texture transform.
    static const CtlImgTexTransform kUnitQuad = {0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    CtlImgTransformsMsg parts{0, nullptr};
    switch (t.type)
    {
        case GM_MAP_TOKEN_LIST: ISendListImage(child, t.list, t.image); break;
        case GM_MAP_TOKEN_FACTION_BACKGROUND: ISendFactionBackground(child, mission, t.image); break;
        case GM_MAP_TOKEN_FACTION_EMBLEM:
        {
            // One unit quad over the image's square; nothing while no alliance owns the location.
            CtlImgMaterialRec rec{GmMapTagEmblemMaterial(s_tagWorld->locationOwner(mission), t.image), {1, 1}, {0, 0},
                                  {EMBLEM_SIDE, EMBLEM_SIDE}};
            FrameSendMsg(child, 88, (uintptr_t)&rec, 0);
            if (rec.material)
                parts = {1, &kUnitQuad};
            HandleCloseSafe(rec.material);
            break;
        }
        case GM_MAP_TOKEN_DEFAULT:
        {
            const uint32_t colour = t.image == 1 ? PLACEHOLDER_HOVERED : PLACEHOLDER;
            CtlImgRec rec{GrTextureCreateSolidColor(&colour), {1, 1}, {0, 0}, {64, 64}};
            FrameSendMsg(child, 86, (uintptr_t)&rec, 0);
            HandleCloseSafe(rec.texture);
            break;
        }
        default: ASSERT_FAIL("No valid case for switch variable '\"\"'"); return;
    }
    // Sent for each handled type, also with a count of zero, because Apply reuses children: one
    // that showed the emblem before may now show a list image.
    FrameSendMsg(child, 87, (uintptr_t)&parts, 0);
    // A pulsing image waits at the low opacity until the timer's first Pulse. Other images go to
    // full opacity at once by a fade of no length, which matters for a child that pulsed under its
    // previous token.
    if (t.pulse)
        FrameSetOpacity(child, PULSE_LOW);
    else
        FrameFadeOpacity(child, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
}

// Does not depend on the party option: it reads completion sets 1 and 3 and the mode-true
// completion in either mode, whereas ITagState follows the option.
uint32_t ILocationKind(uint32_t mission)
{
    const GmMapLocationProgress progress{{s_tagWorld->completionSet(1), s_tagWorld->completionSet(3)},
                                         s_tagWorld->completion(true, mission),
                                         s_tagWorld->challengeDone()};
    return GmMapGetLocationKind(mission, progress);
}

// Collects in one snapshot what GmMapTagTokens needs to choose the images, so that the choice is
// made from values read together.
GmMapTagState ITagState(uint32_t mission, uint32_t display, bool hovered)
{
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    GmMapTagState s{};
    s.mission = mission;
    s.world = row.world;
    s.kind = ILocationKind(mission);
    s.flags = row.flags;
    s.display = display;
    s.hovered = hovered;
    s.mode = s_tagWorld->optionFlag() != 0;
    // The mode picks a pair of sets: 1 and 2 with the option off, 3 and 4 with it on, for
    // completed and partnered in that order.
    s.completed = CharBitSetTest(s_tagWorld->completionSet(s.mode ? 3 : 1), mission);
    s.partnered = CharBitSetTest(s_tagWorld->completionSet(s.mode ? 4 : 2), mission);
    s.completion = s_tagWorld->completion(s.mode, mission);
    s.mapFlag = CharBitSetTest(s_tagWorld->mapFlagSet(), mission);
    s.regionKind = GmMapGetRegionKind(mission);
    return s;
}

// State of one image frame. Between calls current[i] describes the child with code
// GM_MAP_TAG_IMAGE_FIRST + i; Measure, Layout and Pulse depend on that match, so change children
// and current together.
struct IImage
{
    unsigned frame;
    uint32_t mission;
    std::vector<GmMapImageToken> current;
    uint32_t display = 0;

    static bool Pulses(const std::vector<GmMapImageToken>& tokens)
    {
        return std::any_of(tokens.begin(), tokens.end(), [](const GmMapImageToken& t) { return t.pulse != 0; });
    }

    // The images lie on top of each other, so the size is the largest trimmed width and height,
    // not a sum: a 64 square placeholder with a 24 square emblem measures 64 by 64. An empty stack
    // measures zero.
    Vec2 Measure() const
    {
        Vec2 size{0, 0};
        for (const GmMapImageToken& t : current)
        {
            const IImageProps p = ITokenProps(t);
            size = {std::max(size.x, p.size.x - p.left - p.right), std::max(size.y, p.size.y - p.bottom - p.top)};
        }
        return size;
    }

    // Reads the hover state afresh, so a hover message needs no data of its own passed on.
    void Refresh()
    {
        std::vector<GmMapImageToken> next;
        GmMapTagTokens(ITagState(mission, display, FrameIsUnderMouse(frame)), &next);
        Apply(next);
    }

    // Moves the children from the current tokens to the next ones by position. Going from A, B, C
    // to A, D leaves child 0 alone, gives child 1 the art of D and destroys child 2; an unchanged
    // image thus keeps a fade that is under way.
    void Apply(const std::vector<GmMapImageToken>& next)
    {
        ASSERT_TEXT(next.size() <= 0xFFFFFF, "imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)");
        // Both values describe the old stack and must be taken before the loops alter current.
        const bool pulsed = Pulses(current);
        const Vec2 before = Measure();
        const size_t common = std::min(current.size(), next.size());
        for (size_t i = 0; i < common; ++i)
            if (!(current[i] == next[i]))
            {
                ISetImage(frame, mission, GM_MAP_TAG_IMAGE_FIRST + (uint32_t)i, next[i]);
                current[i] = next[i];
            }
        for (size_t i = current.size(); i < next.size(); ++i)
        {
            const uint32_t code = GM_MAP_TAG_IMAGE_FIRST + (uint32_t)i;
            // A child already under this code would mean that current and the frame's children
            // have come apart.
            ASSERT_TEXT(!FrameGetChild(frame, code), "!FrameGetChild(m_frameId, imageChildCode)");
            const unsigned child = FrameCreate(frame, TAG_CHILD_STYLES, code, CtlImgProc, 0, nullptr);
            // Depth follows the token's position, so the order of the list decides how the images
            // overlap.
            FrameSetDepth(child, (int32_t)i);
            current.push_back(next[i]);
            ISetImage(frame, mission, code, next[i]);
        }
        // current keeps its old length during this loop, which needs it to find the surplus
        // children; it is cut down afterwards.
        for (size_t i = next.size(); i < current.size(); ++i)
        {
            const unsigned child = FrameGetChild(frame, GM_MAP_TAG_IMAGE_FIRST + (uint32_t)i);
            ASSERT_TEXT(child, "imageFrameId");
            FrameDestroy(child);
        }
        current.resize(next.size());
        const bool pulses = Pulses(current);
        // Timers are touched just when pulsing starts or stops, so a stack that goes on pulsing
        // keeps its rhythm. Either timer may be pending, hence both are killed. The random first
        // delay lets tags that start together drift apart.
        if (pulsed && !pulses)
        {
            FrameKillTimer(frame, 0);
            FrameKillTimer(frame, 1);
        }
        else if (!pulsed && pulses)
            FrameSetTimer(frame, 0, RandomFloat() * PULSE_START);
        // The parent is asked for a new layout just when the measured size really changed, by more
        // than 0.01 on an axis; swapping images of equal size costs none.
        const Vec2 after = Measure();
        if (std::fabs(after.x - before.x) > 0.01f || std::fabs(after.y - before.y) > 0.01f)
            FrameRequestParentLayout(frame);
    }

    // Timer 0 starts the rise and timer 1 the fall, and each arms the other for the length of its
    // own fade. Timer 0 fades 0.2 to 0.5 over 0.2 and sets timer 1; that fades back over 1.1 and
    // sets timer 0, giving a cycle of 1.3.
    void Pulse(uint32_t timer)
    {
        const bool up = timer == 0;
        for (size_t i = 0; i < current.size(); ++i)
            if (current[i].pulse)
                FrameFadeOpacity(FrameGetChild(frame, GM_MAP_TAG_IMAGE_FIRST + (uint32_t)i), up ? PULSE_LOW : PULSE_HIGH,
                                 up ? PULSE_HIGH : PULSE_LOW, up ? PULSE_UP : PULSE_DOWN, FRAME_FADE_FROM_SOURCE);
        FrameSetTimer(frame, up ? 1 : 0, up ? PULSE_UP : PULSE_DOWN);
    }

    // Puts each image's hot point on the frame's centre. In a 200 by 100 frame the placeholder,
    // hot point 32, 32, starts at 68, 18. The full size is used, so margins may reach past the box
    // Measure reported.
    void Layout(float w, float h)
    {
        for (size_t i = 0; i < current.size(); ++i)
            if (const unsigned child = FrameGetChild(frame, GM_MAP_TAG_IMAGE_FIRST + (uint32_t)i))
            {
                const IImageProps p = ITokenProps(current[i]);
                FrameSetRect(child, {w / 2 - p.hot.x, h / 2 - p.hot.y}, p.size);
            }
    }
};

// The create message's wparam points at the create parameter, which is itself a pointer to the
// mission id, hence two reads. A null parameter yields MISSIONS, one past the last valid id, which
// the range assert in the create handlers catches.
uint32_t IMissionParam(uintptr_t wparam)
{
    const uintptr_t param = wparam ? *(const uintptr_t*)wparam : 0;
    ASSERT_TEXT(param, "msg.createParam");
    return param ? *(const uint32_t*)param : MISSIONS;
}

// State of one tag frame. Children are looked up by code at each use and not remembered, so
// destroying the image leaves no stale frame id behind.
struct ITag
{
    unsigned frame;
    uint32_t mission;

    // Does nothing for a tag without a label. Colour 0 is sent when the location is not the
    // quest's, to undo an earlier green.
    void ColourName() const
    {
        const unsigned name = FrameGetChild(frame, GM_MAP_TAG_CHILD_NAME);
        if (!name)
            return;
        const uint32_t quest = GmMapGetActiveQuestMap();
        const bool green = quest == mission || (mission == ALIAS_MISSION && quest == ACTIVE_QUEST_ALIAS_MAP);
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, green ? GM_MAP_TAG_NAME_QUEST : 0, 0);
    }

    // Makes the image child exist exactly when the location calls for one, and may be called
    // repeatedly. The special case depends on the party option, which is why that message calls
    // this again.
    void UpdateImageChild()
    {
        const uint32_t flags = GmMapGetLocationFlags(mission);
        const GmMapMissionRow row = GmMapGetMissionRow(mission);
        const bool special = row.type == 2 && (row.flags & TAG_FLAG_SPECIAL_MODE) && s_tagWorld->optionFlag();
        const unsigned image = FrameGetChild(frame, GM_MAP_TAG_CHILD_IMAGE);
        if ((flags & GM_MAP_LOCATION_TAG) || special)
        {
            if (image)
                return;
            // The new frame gets the address of this tag's mission and copies the id while it is
            // being created.
            const unsigned child = FrameCreate(frame, TAG_CHILD_STYLES, GM_MAP_TAG_CHILD_IMAGE, GmMapLocationImageProc,
                                               (uintptr_t)&mission, nullptr);
            FrameSetDepth(child, 0);
            // The name becomes a tooltip just when the location has an image tag but no quest tag;
            // with a quest tag the label already shows it.
            if ((flags & (GM_MAP_LOCATION_TAG | GM_MAP_LOCATION_QUEST_TAG)) == GM_MAP_LOCATION_TAG)
            {
                const char16_t* text = (const char16_t*)TextEncodeString(row.nameText);
                FrameSetTip(child, 0, UiTipTextFrameProc, (uintptr_t)text, StrBytes(text));
            }
        }
        else if (image)
            FrameDestroy(image);
    }
};

} // namespace

HGrMaterial GmMapTagEmblemMaterial(const GuildCliLocation* owner, uint32_t imageIndex)
{
    float brightness = 0;
    // The index is checked before the owner, so a bad index asserts even for an unowned location.
    // A missing owner is an ordinary case and gives a null material, which ISetImage passes on.
    switch (imageIndex)
    {
        case 0: brightness = 0.7f; break;
        case 1: brightness = 0.9f; break;
        default: ASSERT_FAIL("No valid case for switch variable '\"\"'"); return HGrMaterial();
    }
    if (!owner)
        return HGrMaterial();
    // The file may still be arriving: the texture layer queues the changes until it has loaded.
    const HGrTexture texture = MapTextureFromFile(ConstGuildGetEmblem(owner->emblem[EMBLEM_WORD_IMAGE]), EMBLEM_TEXFLAGS);
    GrTextureRemoveLevel(texture, 1);
    GrTextureUnpack(texture, EMBLEM_UNPACK);
    GrTextureAdjust(texture, brightness, 1, 0, 1, 1);
    const HGrMaterial material = MapMaterialCreate(texture, EMBLEM_OP, EMBLEM_STAGE, 0);
    HandleClose(texture);
    return material;
}

// Affects later queries; frames that already exist are not refreshed by the switch.
void GmMapTagSetWorld(const GmMapTagWorld* world)
{
    s_tagWorld = world ? world : &kDefaultTagWorld;
}

uintptr_t GmMapLocationTagProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The frame's slot holds the ITag from create to destroy, and the handlers that use tag count
    // on being called between the two.
    ITag* tag = hdr.param ? (ITag*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // Stored in the slot before the children are made, so a message reaching this frame
            // during their creation finds its state.
            tag = new ITag{hdr.frameId, IMissionParam(wparam)};
            *hdr.param = (uintptr_t)tag;
            ASSERT_TEXT(tag->mission < MISSIONS, "m_mission < MISSIONS");
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            const uint32_t flags = GmMapGetLocationFlags(tag->mission);
            if (flags & GM_MAP_LOCATION_QUEST_TAG)
            {
                const uint16_t* name = TextEncodeString(GmMapGetMissionRow(tag->mission).nameText);
                const unsigned label =
                    FrameCreate(hdr.frameId, TAG_CHILD_STYLES, GM_MAP_TAG_CHILD_NAME, CtlTextProc, (uintptr_t)name, nullptr);
                FrameSetDepth(label, 1);
                FrameSetTextStyle(label, (flags & GM_MAP_LOCATION_TAG) ? 8 : 7);
            }
            tag->UpdateImageChild();
            // Has to come after the label is created, since it colours that child.
            tag->ColourName();
            for (uint32_t msg : std::initializer_list<uint32_t>{UI_MSG_PARTY_OPTION, UI_MSG_QUEST_UPDATED, UI_MSG_QUEST_ACTIVE_CLEARED})
                FrameRegisterMsg(hdr.frameId, msg);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete tag;
            *hdr.param = 0;
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
            // Just the two click notifications of the image child go on to the parent, with their
            // ids unchanged; others end here.
            if (n->childCode == GM_MAP_TAG_CHILD_IMAGE &&
                (n->notifyId == GM_MAP_TAG_NOTIFY_CLICK || n->notifyId == GM_MAP_TAG_NOTIFY_DOUBLE_CLICK))
                FrameNotifyParent(hdr.frameId, n->notifyId, 0, 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            if (l.clientWidth && l.clientHeight)
            {
                Rect margins{0, 0, l.clientWidth, l.clientHeight};
                // The order matters: each placement uses up its strip of the margins, so the name
                // takes the low-y edge and the image is placed in what remains.
                for (uint32_t code : {GM_MAP_TAG_CHILD_NAME, GM_MAP_TAG_CHILD_IMAGE})
                    if (const unsigned child = FrameGetChild(hdr.frameId, code))
                        FramePlaceInMargins(child, TAG_PLACE, &margins, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* m = (FrameMsgMeasure*)wparam;
            const unsigned image = FrameGetChild(hdr.frameId, GM_MAP_TAG_CHILD_IMAGE);
            const unsigned name = FrameGetChild(hdr.frameId, GM_MAP_TAG_CHILD_NAME);
            const Vec2 i = image ? FrameMeasureUnbounded(image) : Vec2{0, 0};
            const Vec2 n = name ? FrameMeasureUnbounded(name) : Vec2{0, 0};
            // The name's height counts twice, leaving as much room beyond the image as the label
            // takes before it, so the image stays centred in the tag. A name of 80 by 12 with an
            // image of 64 by 64 gives 80 by 88, and the image's middle lies at 12 + 32 = 44.
            m->result = image ? Vec2{std::max(n.x, i.x), 2 * n.y + i.y} : n;
            return 0;
        }
        case GM_MAP_TAG_MSG_MISSION:
            ASSERT_TEXT(wparam, "mission");
            if (wparam)
                *(uint32_t*)wparam = tag->mission;
            return 0;
        case GM_MAP_TAG_MSG_STATE:
        {
            ASSERT_TEXT(wparam <= 1, "No valid case for switch variable 'msg'");
            // The alternate state hides the label, and the image child then picks its own images
            // for that state.
            if (const unsigned name = FrameGetChild(hdr.frameId, GM_MAP_TAG_CHILD_NAME))
                FrameShow(name, wparam == 0);
            if (const unsigned image = FrameGetChild(hdr.frameId, GM_MAP_TAG_CHILD_IMAGE))
                FrameSendMsg(image, GM_MAP_TAG_MSG_STATE, wparam, 0);
            return 0;
        }
        case UI_MSG_PARTY_OPTION: tag->UpdateImageChild(); return 0;
        case UI_MSG_QUEST_UPDATED:
        case UI_MSG_QUEST_ACTIVE_CLEARED: tag->ColourName(); return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmMapLocationImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Null during the class messages, which work on the shared lists and do not touch it.
    IImage* image = hdr.param ? (IImage*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT: ICreateLists(); break;
        case FRAME_MSG_CLASS_SHUTDOWN: ICloseLists(); break;
        case FRAME_MSG_CREATE:
        {
            image = new IImage{hdr.frameId, IMissionParam(wparam), {}, 0};
            *hdr.param = (uintptr_t)image;
            ASSERT_TEXT(s_lists.size() == LOCATION_IMAGE_LISTS, "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
            ASSERT_TEXT(image->mission < MISSIONS, "m_mission < MISSIONS");
            if (GmMapGetLocationFlags(image->mission) & GM_MAP_LOCATION_TRAVEL)
            {
                char16_t cursor[8];
                FileMakeArchivePath(GM_MAP_TAG_TRAVEL_CURSOR, cursor);
                FrameSetCursorArt(hdr.frameId, cursor, {0, 0});
            }
            // current is still empty here, so this first refresh creates the whole stack.
            image->Refresh();
            for (uint32_t msg : std::initializer_list<uint32_t>{GM_MAP_UI_TERRITORY, UI_MSG_PARTY_OPTION, UI_MSG_MISSION_BIT, UI_MSG_MISSION_STATE_A,
                                 UI_MSG_MISSION_STATE_B})
                FrameRegisterMsg(hdr.frameId, msg);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete image;
            *hdr.param = 0;
            break;
        case FRAME_MSG_HIT_TEST_CLIENT:
        {
            const GmMapMissionRow row = GmMapGetMissionRow(image->mission);
            // Result 0 makes the client area not count as hit, for a location of kind 2 or one in
            // the alternate state. Either bit of TAG_FLAG_ALLIANCE_HIT lifts the second reason but
            // not the first. Otherwise the default procedure decides.
            if (ILocationKind(image->mission) == 2 || (image->display == 1 && !(row.flags & TAG_FLAG_ALLIANCE_HIT)))
            {
                ((FrameMsgHitTest*)wparam)->result = 0;
                return 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            // Presses of other buttons also end here, without a notification.
            if (m.button == 0)
                FrameNotifyParent(hdr.frameId,
                                  (m.flags & FRAME_MOUSE_FLAG_DOUBLE) ? GM_MAP_TAG_NOTIFY_DOUBLE_CLICK
                                                                      : GM_MAP_TAG_NOTIFY_CLICK,
                                  0, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_HOVER:
        // Unlike most cases here, these two also go on to the default procedure after the refresh.
        case UI_MSG_PARTY_OPTION: image->Refresh(); break;
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            image->Layout(l.clientWidth, l.clientHeight);
            return 0;
        }
        case FRAME_MSG_MEASURE: ((FrameMsgMeasure*)wparam)->result = image->Measure(); return 0;
        case FRAME_MSG_TIMER: image->Pulse(((const FrameMsgTimer*)wparam)->timerId); return 0;
        case GM_MAP_TAG_MSG_MISSION:
            ASSERT_TEXT(wparam, "mission");
            if (wparam)
                *(uint32_t*)wparam = image->mission;
            return 0;
        case GM_MAP_TAG_MSG_STATE:
            // Repeating the current state costs nothing.
            if (wparam != image->display)
            {
                image->display = (uint32_t)wparam;
                image->Refresh();
                // Needed besides the request in Apply, which is made just on a change of size: new
                // children need their rectangles even if the stack measures the same.
                FrameRequestLayout(hdr.frameId);
            }
            return 0;
        case GM_MAP_UI_TERRITORY:
            // Only a location an alliance can hold changes hands.
            if (GmMapGetMissionRow(image->mission).factionThreshold)
            {
                // The owner and region colour are not taken from the tokens, so a token can
                // compare equal although its picture has changed. Dropping the children and
                // clearing current together makes Apply build the stack anew.
                FrameDestroyChildren(hdr.frameId);
                image->current.clear();
                image->Refresh();
            }
            return 0;
        case UI_MSG_MISSION_BIT:
            // A quest removed: only the location's own quest, once done, changes the tag.
            if (wparam == GmMapGetMissionRow(image->mission).challenge &&
                CharBitSetTest(s_tagWorld->challengeDone(), (uint32_t)wparam))
                image->Refresh();
            return 0;
        case UI_MSG_MISSION_STATE_A:
        case UI_MSG_MISSION_STATE_B:
            // Just the tag of the mission that the map's world reports as its own is refreshed.
            if (GmMapGetWorld().mission() == image->mission)
                image->Refresh();
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
