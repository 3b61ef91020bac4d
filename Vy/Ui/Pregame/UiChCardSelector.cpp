// The character card selector: cards, portraits and the names behind card indices.
#include "Vy/Ui/Pregame/UiChCardSelector.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/UiChModel.h"
#include "Vy/Ui/UiChSummary.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Translates between character names, which the parent uses, and card indices, which the card
// select child control uses. m_cards, m_faces and the control's list run in parallel, so a deleted
// card leaves a null slot and its neighbours keep their indices until everything is cleared.
// Portraits are drawn lazily: each prepare pass asks the control which cards are on its path, and
// one without a portrait takes the next render target in rotation from the card that held it. The
// control, the empty face and the targets are made at frame creation, before cards can be added.
// Without render targets the cards stay on the empty face.
constexpr uint32_t CONTROL_STYLES = 0x80;
constexpr uint32_t ART_TEXTURE_FLAGS = 0x20;
constexpr uint32_t BACKGROUND_MATERIAL_FLAGS = 0x1C0;
constexpr uint32_t TEXT_LITERAL = 2729; // "%1"
constexpr uint32_t MSG_TARGETS_FOR_TESTS = 0x7F00;
constexpr uint32_t MSG_FACES_FOR_TESTS = 0x7F01;
constexpr int32_t FACE_EMPTY = -1;
constexpr unsigned NAME_CHARS = 20;
constexpr float PORTRAIT_FOV = 0.21055f;
constexpr float PORTRAIT_FAR = 1000;
constexpr uint32_t PORTRAIT_CLEAR = 0xFF202830;
constexpr Vec3 PORTRAIT_EYE_OFFSET = {0, 77.07708f, 27.72773f};
constexpr Vec3 PORTRAIT_HEAD = {0, 0, -60};
constexpr uint32_t MISSION_LIMIT = 877;

// Art by mission type 0 to 26.
constexpr uint32_t CARD_ART[] = {164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
                                 164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
                                 283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400};

// One character's card. The handle and the model reference are given back in Drop, not by
// destruction, so a Card must go through Drop before its slot is reset.
struct Card
{
    CUiChModel* model = nullptr; // one reference
    NetCharacter record = {};
    // One character longer than NAME_CHARS and zeroed at the start, so a name that fills all 20
    // characters is still terminated.
    char16_t name[NAME_CHARS + 1] = {};
    HGrModel background; // the place's art over the whole portrait, behind the character
    // Set and cleared in Portrait together with m_owner; while it is set, OnFramePrepare skips the
    // card, so a portrait is drawn once and not again on each pass.
    bool portrait = false; // a target holds this card's portrait
};

// A portrait's background: the art over the whole target at the far depth, its transform made
// once (it does not move with the portrait's camera).
HGrModel IPortraitBackground(uint32_t art)
{
    char16_t name[8];
    FileMakeArchivePath(art, name);
    const HGrTexture texture = GrTextureCreateFromFile(name, 0);
    const int32_t op = 0;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, BACKGROUND_MATERIAL_FLAGS, 0);
    const Rect whole = {-1, -1, 1, 1};
    const HGrModel model = GrBuildRectModel(&whole, 1, 1, material); // the art once over the rect
    // The local handles are no longer needed once the model is built; the model itself passes to
    // the caller, and Drop closes it with the card.
    HandleCloseSafe(texture);
    HandleCloseSafe(material);
    // The three transforms are pushed, replaced and popped again around the model's setup, so the
    // caller's own transforms are unchanged afterwards. Every push here needs its pop below.
    for (unsigned t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
    {
        GrTransformPush(t);
        GrTransformSetIdentity(t);
    }
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, whole, 1);
    GrModelUpdateFrustums(1, &model);
    GrModelSetTransform(model, 0);
    for (unsigned t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
        GrTransformPop(t, 1);
    return model;
}

class CUiChCardSelector : public UiCtlInstance
{
public:
    ~CUiChCardSelector() override
    {
        // Goes through Drop for each card, because destroying the vector alone would not give back
        // the model references.
        Clear();
        HandleCloseSafe(m_empty);
        ReleaseTargets();
    }

    void OnFrameCreate(uintptr_t) override
    {
        const UiCardSelectParams params = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
        FrameCreate(m_frameId, CONTROL_STYLES, UI_CH_CARDS_CHILD_CONTROL, UiCardSelectFrameProc, (uintptr_t)&params,
                    nullptr);
        // OnFramePrepare, which draws the portraits, depends on this registration.
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        m_empty = UiCardFaceFromArt(UI_CH_CARDS_EMPTY_ART, ART_TEXTURE_FLAGS);
        MakeTargets();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != UI_CH_CARDS_CHILD_CONTROL || n.notifyId != UI_CARD_NOTIFY_SELECTING || !n.wparam)
            return;
        const UiCardSelectChange& change = *(const UiCardSelectChange*)n.wparam;
        // Holds as long as the control and m_cards are filled and cleared together; an index
        // beyond the vector means the two lists have diverged.
        ASSERT_TEXT(change.index < m_cards.size(), "index < m_cards.Count()");
        const Card* card = m_cards[change.index].get();
        // A slot without a character reports a null name but still its index. The record is on the
        // stack and the name points into the card, so the parent must copy what it wants to keep.
        const UiChCardSelectNotify notify = {card ? card->name : nullptr, change.silent, change.index};
        FrameNotifyParent(m_frameId, UI_CH_CARDS_NOTIFY_SELECT, (uintptr_t)&notify, 0);
    }

    // The band behind the cards: two mirrored halves of its art meeting in the middle along the
    // bottom, as wide as the art allows or half the selector each when it is narrower.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        const UiChCardBand band = UiChCardBandFor(paint.clientWidth);
        const Vec2 art = {UI_CH_CARDS_BAND_ART_WIDTH, UI_CH_CARDS_BAND_HEIGHT};
        // Since band.u is the half width divided by the art width, texels equals band.half: the
        // art is cropped when the selector is narrow, not squeezed.
        const float middle = paint.clientWidth / 2, texels = band.u * UI_CH_CARDS_BAND_ART_WIDTH;
        UiAddArt(m_frameId, {middle - band.half, 0, middle, UI_CH_CARDS_BAND_HEIGHT}, UI_CH_CARDS_BAND_ART, art, {0, 0},
                 {texels, UI_CH_CARDS_BAND_HEIGHT}, UI_ART_OP, UI_ART_FLAGS, 0);
        // Starts at the column where the left half ended and runs back with a negative width, so
        // the same column of the art lies on both sides of the middle.
        UiAddArt(m_frameId, {middle, 0, middle + band.half, UI_CH_CARDS_BAND_HEIGHT}, UI_CH_CARDS_BAND_ART, art,
                 {texels, 0}, {-texels, UI_CH_CARDS_BAND_HEIGHT}, UI_ART_OP, UI_ART_FLAGS, 0);
    }

    void OnFrameShow(bool shown) override
    {
        if (shown)
            if (const unsigned control = Control())
                FrameSendMsg(control, UI_CARD_MSG_RESTART_FADE, 0, 0);
    }

    void OnFramePrepare(float) override
    {
        // m_portraits is false when the targets could not be made; SetFace is then called with
        // FACE_EMPTY at most, and no index into the empty materials occurs.
        if (!m_portraits || !FrameIsVisible(m_frameId))
            return;
        const unsigned control = Control();
        for (uint32_t i = 0; i < m_cards.size(); ++i)
        {
            Card* card = m_cards[i].get();
            if (!card || card->portrait || !card->model)
                continue;
            // Starts at 0, so a card counts as off the path unless the control writes otherwise.
            uint32_t onPath = 0;
            FrameSendMsg(control, UI_CARD_MSG_IS_ON_PATH, i, (uintptr_t)&onPath);
            if (onPath)
                Portrait(i);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 1;
        switch (hdr.msgId)
        {
            case UI_CH_CARDS_MSG_ADD:
                Add((const UiChCardAdd*)wparam);
                return true;
            case UI_CH_CARDS_MSG_CLEAR:
                // The control and the selector's own lists have to be emptied together, since
                // every later message pairs them by index.
                FrameSendMsg(Control(), UI_CARD_MSG_CLEAR, 0, 0);
                Clear();
                return true;
            case UI_CH_CARDS_MSG_SELECT:
            {
                const int32_t index = Find((const char16_t*)wparam);
                // A null name passes on index -1; a name that matches no card sends nothing, so
                // the current selection stays.
                if (!wparam || index >= 0)
                    FrameSendMsg(Control(), UI_CARD_MSG_SELECT, (uintptr_t)index, 0);
                return true;
            }
            case UI_CH_CARDS_MSG_GET_SELECTED:
                ASSERT_TEXT(lparam, "lparam");
                *(int32_t*)lparam = -1;
                // The caller's value was preset to -1, which remains the answer if the control
                // writes nothing.
                FrameSendMsg(Control(), UI_CARD_MSG_GET_SELECTED, 0, lparam);
                return true;
            case UI_CH_CARDS_MSG_DELETED:
                Delete((const char16_t*)wparam);
                return true;
            case UI_CH_CARDS_MSG_RENAME:
            {
                // Two names lie back to back in one buffer: the old one at character 0 and the new
                // one at character 20 (NAME_CHARS).
                const char16_t* names = (const char16_t*)wparam;
                const int32_t index = names ? Find(names) : -1;
                if (index >= 0)
                {
                    Card* card = m_cards[(unsigned)index].get();
                    StrCopy(card->name, names + NAME_CHARS, NAME_CHARS + 1);
                    // The record's copy follows the card's name so the two agree. Index, model,
                    // background and portrait are kept; only the caption is sent again.
                    memcpy(card->record.name, card->name, sizeof(card->record.name));
                    Caption((unsigned)index);
                }
                return true;
            }
            case MSG_FACES_FOR_TESTS:
                *(std::vector<int32_t>*)wparam = m_faces;
                return true;
            case MSG_TARGETS_FOR_TESTS:
                for (unsigned t = 0; t < UI_CH_CARDS_TARGETS; ++t)
                    ((int32_t*)wparam)[t] = m_owner[t];
                *(bool*)lparam = m_portraits;
                return true;
            default:
                *result = 0;
                return false;
        }
    }

private:
    unsigned Control() const { return FrameGetChild(m_frameId, UI_CH_CARDS_CHILD_CONTROL); }

    // All targets or none: a single failure releases those already made and leaves m_portraits
    // false.
    void MakeTargets()
    {
        const HGrDevice device;
        if (!(GrDeviceGetMetric(device, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS))
            return;
        GrDeviceFlush(device);
        for (unsigned t = 0; t < UI_CH_CARDS_TARGETS; ++t)
        {
            m_targets[t] = GrTextureCreateRenderTarget({UI_CH_CARDS_PORTRAIT_SIZE, UI_CH_CARDS_PORTRAIT_SIZE}, 0);
            if (!m_targets[t])
                break;
            GrDeviceSetRenderTarget(device, m_targets[t], 0, HGrTexture());
            // Creating the texture is not enough; the target is bound and flushed once to learn
            // whether the device accepts it. The normal target is restored before the result is
            // looked at, so a failure does not leave the new one bound.
            const bool flushed = GrDeviceFlush(device) != 0;
            GrDeviceSetRenderTarget(device, HGrTexture(), 1, HGrTexture());
            if (!flushed)
                break;
            m_materials[t] = UiCardFaceFromTexture(m_targets[t]);
            // Counts only finished pairs of target and material. If the flush fails at t = 3,
            // m_made stays 3 and the check after the loop releases everything.
            m_made = t + 1;
        }
        if (m_made < UI_CH_CARDS_TARGETS)
        {
            ReleaseTargets();
            return;
        }
        m_portraits = true;
    }

    void ReleaseTargets()
    {
        // Walks all slots and not just m_made, because a target whose flush failed is already
        // stored but not counted.
        for (unsigned t = 0; t < UI_CH_CARDS_TARGETS; ++t)
        {
            HandleCloseSafe(m_materials[t]);
            HandleCloseSafe(m_targets[t]);
            m_materials[t] = HGrMaterial();
            m_targets[t] = HGrTexture();
            m_owner[t] = -1;
        }
        m_made = 0;
        m_portraits = false;
    }

    int32_t Find(const char16_t* name) const
    {
        if (!name)
            return -1;
        // The first match wins and null slots are skipped, so a deleted character is no longer
        // found.
        for (uint32_t i = 0; i < m_cards.size(); ++i)
            if (m_cards[i] && !StrCmp(m_cards[i]->name, name, NAME_CHARS))
                return (int32_t)i;
        return -1;
    }

    void Caption(unsigned index)
    {
        const Card* card = m_cards[index].get();
        const uint16_t* coded =
            card ? TextEncodeStringArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, UiChShownName(card->name), 0) : nullptr;
        // A slot without a character has no coded text and sends nothing, so whatever caption the
        // control holds for it stays.
        const UiCardCaption caption = {index, 0, coded};
        if (coded)
            FrameSendMsg(Control(), UI_CARD_MSG_SET_CAPTION, (uintptr_t)&caption, 0);
    }

    // Card `index` shows the empty card (FACE_EMPTY) or the portrait in a target.
    void SetFace(unsigned index, int32_t target)
    {
        // m_faces must have an entry for the index already, which is why Add sends its first face
        // within the add message and not through here.
        m_faces[index] = target;
        const HGrMaterial material = target == FACE_EMPTY ? m_empty : m_materials[target];
        const UiCardMaterial face = {index, material};
        FrameSendMsg(Control(), UI_CARD_MSG_SET_MATERIAL, (uintptr_t)&face, 0);
    }

    void Add(const UiChCardAdd* add)
    {
        std::unique_ptr<Card> card;
        // Without a record or a model the card stays null; it still takes an index in all lists,
        // so the ones after it line up with the control.
        if (add && add->record && add->model)
        {
            card = std::make_unique<Card>();
            card->model = add->model;
            card->model->IncRef();
            card->record = *add->record;
            memcpy(card->name, card->record.name, sizeof(card->record.name));
            UiChSummary summary;
            // The size stated in the record is checked against its buffer first, and the decoder
            // runs only if it fits. A record that fails either test gets the unknown art.
            const bool decoded = card->record.dataBytes <= sizeof(card->record.data) &&
                                 UiChSummaryDecode(&summary, card->record.dataBytes, card->record.data, nullptr);
            card->background = IPortraitBackground(UiChCardArt(decoded, summary.mission));
        }
        // Every card starts as the empty card; a character's card shows its portrait once it
        // has one.
        const UiCardAdd entry = {1, m_empty, {0, 0, 1, 1}};
        FrameSendMsg(Control(), UI_CARD_MSG_ADD, (uintptr_t)&entry, 0);
        m_cards.push_back(std::move(card));
        m_faces.push_back(FACE_EMPTY);
        // Runs after the push, because Caption reads the card back from m_cards by its index.
        Caption((unsigned)m_cards.size() - 1);
    }

    void Drop(unsigned index)
    {
        Card* card = m_cards[index].get();
        if (!card)
            return;
        // Frees the target this card held. Otherwise a later Portrait would take the index for a
        // current holder and reset the face of whatever card has it by then.
        for (unsigned t = 0; t < UI_CH_CARDS_TARGETS; ++t)
            if (m_owner[t] == (int32_t)index)
                m_owner[t] = -1;
        card->model->DecRef();
        HandleCloseSafe(card->background);
        // Empties the slot but does not erase it; erasing would shift the indices kept in m_owner
        // and in the control.
        m_cards[index].reset();
    }

    void Clear()
    {
        for (unsigned i = 0; i < m_cards.size(); ++i)
            Drop(i);
        m_cards.clear();
        m_faces.clear();
    }

    void Delete(const char16_t* name)
    {
        const int32_t index = Find(name);
        if (index < 0)
            return;
        Drop((unsigned)index);
        SetFace((unsigned)index, FACE_EMPTY);
        // Sent directly because Caption does nothing for the slot, which is null after Drop.
        const UiCardCaption none = {(uint32_t)index, 0, TextEncodeStringArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST,
                                                                              u"", 0)};
        FrameSendMsg(Control(), UI_CARD_MSG_SET_CAPTION, (uintptr_t)&none, 0);
    }

    // The next target goes to card `index`; the card that held it shows the empty card until it
    // is drawn again, the next time it is on the path.
    void Portrait(unsigned index)
    {
        // Targets are handed out strictly in turn, even if another one is free. With N targets,
        // the first N portraits use 0 to N - 1 and the next one takes target 0 again.
        m_next = (m_next + 1) % UI_CH_CARDS_TARGETS;
        if (m_owner[m_next] >= 0 && (unsigned)m_owner[m_next] < m_cards.size())
            if (Card* previous = m_cards[(unsigned)m_owner[m_next]].get())
            {
                // The old holder gives up the target before it is redrawn; it would otherwise show
                // the new character's portrait. With its flag cleared, OnFramePrepare picks it up
                // again when it is on the path.
                previous->portrait = false;
                SetFace((unsigned)m_owner[m_next], FACE_EMPTY);
            }
        Card* card = m_cards[index].get();
        m_owner[m_next] = (int32_t)index;
        card->portrait = true;
        // The portrait is rendered before the card is given its material, so the card does not
        // change to the previous holder's picture.
        Render(*card, m_targets[m_next]);
        SetFace(index, (int32_t)m_next);
    }

    void Render(const Card& card, HGrTexture target)
    {
        // Preset so that there is a point to aim at even if the model supplies none.
        Vec3 head = PORTRAIT_HEAD;
        UiChModelGetPoint(card.model, UI_CH_CARDS_HEAD_POINT, &head, nullptr);
        TArray<HGrModel> list{64};
        UiChModelAppendModels(card.model, &list);
        UiChCardRenderPortrait(&list, card.background, head, target);
    }

    std::vector<std::unique_ptr<Card>> m_cards;
    std::vector<int32_t> m_faces; // what each card shows: a target's portrait or FACE_EMPTY
    HGrMaterial m_empty;
    // Begins at the last target because Portrait advances before use, which makes target 0 the
    // first one handed out.
    unsigned m_next = UI_CH_CARDS_TARGETS - 1;
    HGrTexture m_targets[UI_CH_CARDS_TARGETS];
    HGrMaterial m_materials[UI_CH_CARDS_TARGETS];
    // The card index each target belongs to, or -1. It mirrors the cards' portrait flags and
    // m_faces, so Portrait, Drop and SetFace have to keep them in step.
    int32_t m_owner[UI_CH_CARDS_TARGETS] = {-1, -1, -1, -1, -1, -1, -1, -1};
    unsigned m_made = 0;
    bool m_portraits = false;
};

} // namespace

uint32_t UiChCardArt(bool decoded, uint32_t mission)
{
    // The limit comes before the table lookup: 876 is the last mission looked up, 877 and above
    // get the unknown art.
    if (!decoded || mission >= MISSION_LIMIT)
        return UI_CH_CARDS_UNKNOWN_ART;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    // A mission without a row counts as type 0 and gets art 164400, not the unknown art. A type of
    // 27 or more lies past the table and does get the unknown art.
    const uint32_t type = row ? row->mapType : 0;
    return type < sizeof(CARD_ART) / sizeof(CARD_ART[0]) ? CARD_ART[type] : UI_CH_CARDS_UNKNOWN_ART;
}

void UiChCardRenderPortrait(TArray<HGrModel>* models, HGrModel background, const Vec3& head, HGrTexture target)
{
    const UiChPortraitCamera camera = {PORTRAIT_EYE_OFFSET, PORTRAIT_FOV, GR_PERSPECTIVE_VERTICAL, 1.0f, PORTRAIT_FAR,
                                       PORTRAIT_CLEAR};
    UiChModelRenderPortrait(models, background, head, camera, target);
}

UiChCardBand UiChCardBandFor(float width)
{
    const float full = UI_CH_CARDS_BAND_HALF;
    // The test is the same as width < 2 * full. At a width of 1.5 * full each half is 0.75 * full;
    // from 2 * full on, the halves stay at full and the band no longer grows.
    const float half = width - full < full ? width / 2 : full;
    return {half, half / UI_CH_CARDS_BAND_ART_WIDTH};
}

uintptr_t UiChCardSelectorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChCardSelector>(hdr, wparam, lparam);
}

// The owners array needs room for all targets, and both pointers must be valid, since the handler
// writes through them unchecked.
void UiChCardSelectorTargetsForTests(unsigned frameId, int32_t owners[UI_CH_CARDS_TARGETS], bool* portraits)
{
    FrameSendMsg(frameId, MSG_TARGETS_FOR_TESTS, (uintptr_t)owners, (uintptr_t)portraits);
}

void UiChCardSelectorFacesForTests(unsigned frameId, std::vector<int32_t>* faces)
{
    FrameSendMsg(frameId, MSG_FACES_FOR_TESTS, (uintptr_t)faces, 0);
}
