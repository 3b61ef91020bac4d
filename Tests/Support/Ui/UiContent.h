// The interface kit's content, written test-side: every art file the skins name (by archive
// file id, at the size the skins draw it with) as an uncompressed 32-bit TGA, and the form file
// of the kit's forms (UTF-16 INI text). Header-only, without GoogleTest, so that the reference
// program of the kit's golden picture (Tools/UiGolden) and the local realm's content generator
// can use it.
//
// The pictures are plain and opaque so that any renderer shows them the same: an image list's
// art is a grid of cells, each of one colour; other art is a ring of 4 texels (or of a quarter
// of its smaller side) around a centre of another colour. Colours are made from the file id and
// hold exactly in 5-6-5 bits. Some arts carry drawings: the name entry's rule marks (a tick and a
// cross), the root's window buttons (bevelled faces with their signs, PaintRootButtons), the
// root's dialog icons and system cursors (UiRootArt.h), which are transparent around their shapes,
// the icon overlays (frames round transparent middles, PaintIconOverlays) and the skill images'
// frames (PaintSkillFrames).
#pragma once

#include "Tests/Support/Ui/BookArtPaint.h"
#include "Tests/Support/Ui/InvSlotArtPaint.h"
#include "Tests/Support/Ui/SkillMenuArtPaint.h"
#include "Tests/Support/Ui/UiArtPaint.h"
#include "Tests/Support/Ui/UiRootArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace uicontent
{

// The name entry's rule marks.
constexpr uint32_t RULE_MARKS_ART = 134741;
// The root's window buttons: six 21 x 21 cells side by side, exit, restore and minimise, each as
// {normal, pushed}.
constexpr uint32_t ROOT_BUTTONS_ART = 143762;
constexpr unsigned ROOT_BUTTON_CELL = 21;
// The icon images' overlays (five 56 x 56 cells, four to a row) and their placeholder picture.
constexpr uint32_t ICON_OVERLAYS_ART = 98140;
constexpr uint32_t ICON_PLACEHOLDER_ART = 98142;
constexpr unsigned ICON_CELL = 56;
// The skill images' frames: twelve 56 x 56 cells, four to a row, the plain and elite frame of each
// kind of skill (cells 0 and 1 plain, then pairs for the typed frames).
constexpr uint32_t SKILL_FRAMES_ART = 265556;
constexpr unsigned SKILL_FRAME_CELLS = 12;
constexpr unsigned SKILL_FRAME_RING = 4;
constexpr unsigned SKILL_OVERLAY_RING = 2;
constexpr unsigned ROOT_BUTTON_OUTLINE = 2;
constexpr uint32_t SPEECH_BUBBLE_ART = 144538;
constexpr uint32_t PARTY_ICON_ART = 9125;
constexpr uint32_t QUEST_RING_ART = 111831;
// The compass's command buttons: 27 cells of 64 x 64, four to a row (PaintCompassButtons).
constexpr uint32_t COMPASS_BUTTONS_ART = 256681;
// The floating numbers' glyphs: five 128 x 128 sheets of sixteen 32 x 32 cells, four to a row,
// the digits 0-9, then minus and plus, in one colour each (PaintFloaterGlyphs): healing green,
// the second kind yellow, other kinds blue, damage red, and orange for damage a friend dealt.
constexpr uint32_t FLOATER_GLYPH_ARTS[5] = {265565, 265566, 265569, 265567, 265568};
constexpr uint32_t FLOATER_GLYPH_COLOURS[5] = {0xFF60F060u, 0xFFFFE040u, 0xFF80C0FFu, 0xFFFF4040u, 0xFFFFA030u};
// Under the command buttons: a 128 x 128 square over the buttons' square (PaintCompassButtonBacking).
// The compass's flags: eight 32 x 32 cells, four to a row (PaintCompassFlags).
constexpr uint32_t COMPASS_FLAGS_ART = 256682;
constexpr uint32_t COMPASS_BUTTON_BACKING_ART = 256680;
// What the compass's map shows where no map has data: a 64 x 64 tile (PaintCompassMapFallback).
constexpr uint32_t COMPASS_MAP_FALLBACK_ART = 9153;
// The compass's face, three 128 x 128 layers over its square (PaintCompassRose): the rose that
// turns, the fixed glass and the fixed shading.
constexpr uint32_t COMPASS_ROSE_ART = 143016, COMPASS_GLASS_ART = 143015, COMPASS_SHADE_ART = 143017;
// The feat boards' medals: four 64 x 96 cells along the top of a 256 x 128 art, gold, silver and
// bronze for the first three places and a plain plaque for the others (PaintFeatMedals).
constexpr uint32_t FEAT_MEDALS_ART = 193163;
constexpr uint32_t FEAT_MEDAL_COLORS[4] = {0xFFE0B030u, 0xFFC8CCD4u, 0xFFB87333u, 0xFF8C8470u};
// The tournament window: the bracket along a pair of parties and the party sort menu's icons
// (four 24 x 24 cells: one by one, lit; in pairs, lit).
constexpr uint32_t TOURN_BRACKET_ART = 294240;
constexpr uint32_t TOURN_SORT_ICONS_ART = 293024;
// The weapon set slot: its background (two 64 x 64 halves side by side: the panel, then the frame
// laid over it) and its key caps (five to a row of 48 x 48 cells from (2, 2): '1' to '9' and '0',
// then twelve more keys and, in cell 24, none).
constexpr uint32_t WEAPON_SLOT_BACK_ART = 144758;
constexpr uint32_t WEAPON_KEY_CAPS_ART = 143032;
// The overlay panel's border, drawn over a frame's 3-D content (a model preview): its middle is
// transparent so that the model shows through.
constexpr uint32_t OVERLAY_PANEL_ART = 144524;
// The selected model icon's frame (stylist, mercenary roster): a ring round a transparent middle.
constexpr uint32_t ICON_SELECTED_FRAME_ART = 257163;
// The filled tooltip box's border and the stat bar's border, drawn over the box's colour and the
// bar's fill: rings round transparent middles, so that what they frame shows through.
constexpr uint32_t TIP_FILLED_BORDER_ART = 284000;
constexpr uint32_t STAT_BAR_BORDER_ART = 205438;

struct ArtSpec
{
    uint32_t id;
    uint16_t width, height;
    uint16_t cellWidth, cellHeight; // an image list's images; 0 for other art
};

// The attribute list's rank buttons: normal, lit, pressed and disabled faces of the decrease
// button in the first row, of the increase button in the second.
constexpr uint32_t RANK_BUTTONS_ART = 918720;
// The faction page's icons, by faction: a coloured shield of its own shape each.
constexpr uint32_t FACTION_ICON_ARTS[4] = {918722, 918724, 918726, 918728};

// The template list's entry icons: a folder, the parent folder (a folder with an arrow up) and a
// template (a written page), 16 x 16 each side by side.
constexpr uint32_t TEMPLATE_ICONS_ART = 918730;
// The template storage menu's button and entry faces: icons and backgrounds.
constexpr uint32_t TEMPLATE_MENU_ICONS_ART = 918732, TEMPLATE_MENU_BACKGROUND_ART = 918734;
// The tabard designer's emblem entries (PaintEmblemEntryArt): three 64 x 64 cells, a frame ring
// round a clear middle, a highlight ring just inside it (clear elsewhere) and an opaque background.
constexpr uint32_t EMBLEM_ENTRY_ART = 919050;
constexpr unsigned EMBLEM_ENTRY_FRAME_RING = 4, EMBLEM_ENTRY_HIGHLIGHT_RING = 4;
// The equipment visibility menus' icons (PaintVisibilityIcons): eight 24 x 24 cells, five to a row.
constexpr uint32_t VISIBILITY_ICONS_ART = 919070;
// The salvage window's icons (three 64 x 64 cells side by side) and its options' icons (64 x 64
// cells, four to a row): the materials (PaintSalvageMaterials) in the first and the fourth.
constexpr uint32_t SALVAGE_ICONS_ART = 919072, SALVAGE_ENTRY_ICONS_ART = 919074;
// The equipment panel's art (PaintEquipmentPanel), stretched over the panel: the player's own
// character's and a hero's.
constexpr uint32_t EQUIPMENT_PANEL_OWN_ART = 919280, EQUIPMENT_PANEL_HERO_ART = 919282;
constexpr uint32_t EQUIPMENT_PANEL_OWN_FILL = 0xFF302418, EQUIPMENT_PANEL_HERO_FILL = 0xFF182430;
constexpr uint32_t EQUIPMENT_PANEL_RIM = 0xFF6A5C40;
// The start menu's bar (PaintStartMenuBar): four 128 x 27 faces one below the other (at rest,
// lit, pressed, pressed and lit), each a bronze plate rounded at its left end and fading out at
// its right; its popup's back (PaintStartMenuPopup), a dark plate with a gold rim, drawn as a
// nine-grid.
constexpr uint32_t START_MENU_BAR_ART = 919560, START_MENU_POPUP_ART = 919562;
// The touch HUD's key buttons (PaintTouchKeyButtons): four 64 x 64 faces side by side, a round
// plate with one, two, three and no white pips.
constexpr uint32_t TOUCH_KEY_BUTTONS_ART = 919564;
// The skill deck's toggle (PaintDeckToggle): four 64 x 16 faces one above another, a tab narrowing
// upward with a gold rim and a chevron, at rest, lit, pressed (chevron down, darker) and pressed lit.
constexpr uint32_t DECK_TOGGLE_ART = 919576;

// The observer party panel's buttons (PaintObserveButtons): six 32 x 32 cells, four to a row, the
// team button's frames (rings round clear middles: at rest, on, pushed, under the mouse) and the
// open-window button's faces (a plate with a window on it, at rest and on); and its light.
constexpr uint32_t OBSERVE_BUTTONS_ART = 919600, OBSERVE_HIGHLIGHT_ART = 919602;

// The platform's icon: the art the platform layer names as its string 0.
constexpr uint32_t PLATFORM_ICON_ART = 919430;

// Character creation's portrait frame (its pickers' cells): a ring round a transparent middle, so
// that the portrait shows through.
constexpr uint32_t CREATE_PORTRAIT_FRAME_ART = 164435;

// The skill images' overlays, drawn over the icon (a mark, a highlight, the pending and usable
// sheens, the combo-link and weapon marks, the failed frame), each with the size of its images.
// Each image is a thin ring round a transparent middle, so that the icon always shows through;
// the combo-link marks are corner badges instead.
// The effect bar's status icons: the mission status (two 56 x 56 cells in a 128 x 64 art, not
// done and done), the counter and the morale up and down pictures (PaintEffectStatus).
constexpr uint32_t EFFECT_MISSION_ART = 293028, EFFECT_COUNTER_ART = 193167, EFFECT_MORALE_UP_ART = 32745,
                   EFFECT_MORALE_DOWN_ART = 32746;

// The shared marks: four 32 x 32 images in a 64 x 64 art (PaintMarks).
constexpr uint32_t MARKS_ART = 157942;
constexpr unsigned MARK_CELL = 32;
// The party marks: the same four marks in one row of a 128 x 32 art; the agent status frame draws
// image 1 (the green check) for a party member marked ready.
constexpr uint32_t PARTY_MARKS_ART = 919760;

inline const std::vector<ArtSpec>& SkillOverlayArts()
{
    static const std::vector<ArtSpec> s_arts = {
        {MARKS_ART, 64, 64, MARK_CELL, MARK_CELL}, {143772, 256, 256, 64, 64}, {265557, 64, 64, 56, 56},
        {257172, 64, 64, 56, 56},   {144753, 64, 64, 64, 64},   {143774, 256, 256, 64, 64},
        {143776, 64, 64, 64, 64},   {265562, 64, 64, 56, 56},   {164476, 128, 64, 32, 32},
        {164477, 128, 64, 32, 32},  {158160, 128, 128, 21, 64}, {158162, 64, 64, 56, 56},
    };
    return s_arts;
}

// The list with the skill images' overlays after it.
inline std::vector<ArtSpec> IWithSkillOverlays(std::vector<ArtSpec> arts)
{
    for (const ArtSpec& o : SkillOverlayArts())
        arts.push_back(o);
    return arts;
}

// Every art file of the kit (Vy/Ui and its folders) at the size its users give.
inline const std::vector<ArtSpec>& Arts()
{
    static const std::vector<ArtSpec> s_arts = IWithSkillOverlays({
        // The effect bar's status icons.
        {EFFECT_MISSION_ART, 128, 64, 56, 56}, {EFFECT_COUNTER_ART, 64, 64, 0, 0},
        {EFFECT_MORALE_UP_ART, 64, 64, 0, 0}, {EFFECT_MORALE_DOWN_ART, 64, 64, 0, 0},
        // The character doll's ring: its two texture layers.
        {122669, 64, 64, 0, 0}, {122670, 64, 64, 0, 0},
        // Shared art primitives.
        {122679, 16, 16, 0, 0}, {122681, 16, 16, 0, 0}, {122683, 16, 16, 0, 0},
        {192402, 128, 128, 16, 16}, {151338, 64, 32, 32, 16}, {164437, 128, 128, 0, 0},
        {164426, 256, 64, 0, 0}, {205455, 1024, 256, 0, 0},
        // The network indicator's download icon and its latency cells (good, medium, bad).
        {8976, 16, 16, 0, 0}, {277147, 64, 64, 16, 16},
        // The platform's icon (the platform login's recommended choice and its link dialog).
        {PLATFORM_ICON_ART, 128, 32, 0, 0},
        // Dialog.
        {134733, 128, 16, 16, 16}, {134731, 128, 32, 0, 0}, {134712, 128, 128, 0, 0},
        {293020, 128, 128, 0, 0}, {134711, 128, 128, 0, 0}, {293021, 128, 128, 0, 0},
        {158484, 128, 128, 0, 0}, {134710, 128, 128, 0, 0},
        // Buttons.
        {134699, 128, 32, 21, 21}, {134707, 32, 32, 0, 0}, {134708, 32, 32, 0, 0},
        {134709, 32, 32, 0, 0}, {134703, 32, 32, 0, 0}, {195338, 32, 32, 0, 0},
        {134702, 32, 32, 0, 0}, {382137, 32, 32, 0, 0}, {382135, 32, 32, 0, 0},
        {134704, 32, 32, 0, 0}, {134705, 32, 32, 0, 0}, {134700, 32, 32, 0, 0},
        {193142, 32, 32, 16, 16},
        // Tooltip, panels, banner.
        {143005, 32, 32, 0, 0}, {284000, 32, 32, 0, 0}, {144524, 32, 32, 0, 0},
        {ICON_SELECTED_FRAME_ART, 32, 32, 0, 0},
        {156340, 32, 32, 0, 0}, {134696, 32, 32, 0, 0}, {134697, 32, 32, 0, 0},
        {191395, 32, 32, 0, 0}, {134698, 32, 32, 0, 0}, {164469, 512, 32, 0, 0},
        // Lists, scroll bars, sliders, drop lists.
        {134725, 16, 16, 0, 0}, {134726, 16, 16, 0, 0}, {134727, 16, 16, 0, 0},
        {134728, 16, 16, 0, 0}, {134723, 64, 16, 16, 16}, {134724, 64, 16, 16, 16},
        {134729, 32, 16, 0, 0}, {205451, 32, 16, 0, 0}, {134730, 32, 32, 0, 0},
        {205452, 32, 32, 0, 0}, {134715, 128, 32, 0, 0}, {134713, 128, 32, 0, 0},
        {300838, 128, 32, 0, 0}, {134714, 32, 32, 0, 0},
        // Edit boxes and input-method windows.
        {134717, 32, 16, 0, 0}, {134716, 32, 16, 0, 0}, {8959, 128, 128, 17, 17},
        {142998, 32, 32, 0, 0},
        // Drop menu dividers.
        {294789, 32, 16, 0, 0}, {329728, 32, 4, 0, 0}, {143760, 32, 4, 0, 0},
        // Progress bars.
        {205419, 256, 16, 0, 0}, {205420, 256, 16, 0, 0}, {205421, 256, 16, 0, 0},
        {205422, 256, 16, 0, 0}, {205423, 64, 32, 0, 0}, {205424, 64, 16, 0, 0},
        {205425, 64, 16, 0, 0}, {205426, 64, 16, 0, 0}, {205427, 64, 16, 0, 0},
        {205428, 64, 16, 0, 0}, {205429, 64, 16, 0, 0}, {205430, 64, 16, 0, 0},
        {205431, 64, 16, 0, 0}, {205432, 64, 16, 0, 0}, {205433, 64, 16, 0, 0},
        {205434, 64, 16, 0, 0}, {205435, 64, 16, 0, 0}, {205436, 64, 16, 0, 0},
        {205437, 32, 32, 0, 0}, {382133, 32, 32, 0, 0}, {382134, 32, 32, 0, 0},
        {205438, 16, 16, 0, 0}, {205439, 16, 16, 0, 0}, {205440, 16, 16, 0, 0},
        {205441, 16, 16, 0, 0}, {198583, 16, 16, 0, 0}, {31522, 32, 16, 10, 16},
        // Selection band, mode icons.
        {164397, 64, 16, 0, 0}, {386816, 256, 64, 64, 64},
        // Hint panels.
        {151817, 32, 32, 0, 0}, {151819, 32, 32, 0, 0}, {344369, 32, 32, 0, 0},
        {151818, 32, 16, 16, 16}, {151820, 32, 16, 16, 16},
        // Bullets, pages, header band.
        {108147, 32, 16, 13, 13}, {134721, 32, 32, 0, 0}, {134722, 32, 32, 0, 0},
        {134720, 32, 32, 0, 0}, {134732, 128, 32, 0, 0},
        // The card selector's card picture.
        {164307, 64, 64, 0, 0},
        // The root's window buttons (PaintRootButtons).
        {ROOT_BUTTONS_ART, 128, 32, 21, 21},
        // The name entry's rule marks (a tick in image 1, a cross in image 3).
        {RULE_MARKS_ART, 64, 64, 32, 32},
        // The root's dialog icons and system cursors (UiRootArt.h).
        {DIALOG_ICONS_ART, 256, 64, DIALOG_ICON_CELL, DIALOG_ICON_CELL},
        {CURSOR_ARTS[0], 32, 32, 0, 0}, {CURSOR_ARTS[1], 32, 32, 0, 0}, {CURSOR_ARTS[2], 32, 32, 0, 0},
        {CURSOR_ARTS[3], 32, 32, 0, 0}, {CURSOR_ARTS[4], 32, 32, 0, 0}, {CURSOR_ARTS[5], 32, 32, 0, 0},
        // The world's cursors over agents.
        {WORLD_CURSOR_HOSTILE_ART, 32, 32, 0, 0}, {WORLD_CURSOR_AGENT_ART, 32, 32, 0, 0},
        // The icon images' frame overlays (PaintIconOverlays) and placeholder picture.
        {ICON_OVERLAYS_ART, 256, 128, ICON_CELL, ICON_CELL}, {ICON_PLACEHOLDER_ART, 64, 64, 0, 0},
        // The login screen's message of the day: each message's panel.
        {192406, 128, 128, 0, 0},
        // Character creation's cards: the chapters, the professions (the face in 460 x 449 of
        // each) and the two sexes.
        {164429, 256, 256, 0, 0}, {164431, 256, 256, 0, 0}, {205456, 256, 256, 0, 0},
        {164455, 512, 512, 0, 0}, {164451, 512, 512, 0, 0}, {164447, 512, 512, 0, 0},
        {164449, 512, 512, 0, 0}, {164445, 512, 512, 0, 0}, {164443, 512, 512, 0, 0},
        {164441, 512, 512, 0, 0}, {164453, 512, 512, 0, 0}, {205464, 512, 512, 0, 0},
        {205462, 512, 512, 0, 0}, {164467, 256, 256, 0, 0}, {164465, 256, 256, 0, 0},
        // Its pickers: the portrait frame and the label's backing (the background is the shared
        // 164437).
        {CREATE_PORTRAIT_FRAME_ART, 64, 64, 0, 0}, {164439, 256, 64, 0, 0},
        // Its state bar: the current step's tab and the step marks (2 a step, 1 a done step's tick).
        {164424, 64, 64, 0, 0}, {144533, 64, 64, 32, 32},
        // Its body step: the slider's track, the panel's strip and the marker; the camera help's
        // picture; the download row's slot icons (eight 32 x 32 cells).
        {164459, 64, 64, 0, 0}, {164461, 64, 64, 0, 0}, {164463, 64, 64, 0, 0}, {175120, 64, 128, 0, 0},
        {122641, 128, 64, 32, 32},
        // Character selection's cards: the empty card and the place art by the kind of place
        // where a character was last (PaintCardPlace).
        {164398, 128, 128, 0, 0}, {164400, 128, 128, 0, 0}, {164402, 128, 128, 0, 0},
        {164404, 128, 128, 0, 0}, {164406, 128, 128, 0, 0}, {164408, 128, 128, 0, 0},
        {164410, 128, 128, 0, 0}, {164412, 128, 128, 0, 0}, {164414, 128, 128, 0, 0},
        {164416, 128, 128, 0, 0}, {164418, 128, 128, 0, 0}, {164420, 128, 128, 0, 0},
        {164422, 128, 128, 0, 0}, {256670, 128, 128, 0, 0}, {256672, 128, 128, 0, 0},
        {256674, 128, 128, 0, 0}, {256676, 128, 128, 0, 0}, {256678, 128, 128, 0, 0},
        {283980, 128, 128, 0, 0}, {283982, 128, 128, 0, 0}, {283984, 128, 128, 0, 0},
        {283986, 128, 128, 0, 0}, {293931, 128, 128, 0, 0},
        // Its info panel's backing and the band behind its cards.
        {296984, 128, 128, 0, 0}, {200570, 512, 256, 0, 0},
        // The account pages' backing art, warm and cool.
        {191398, 256, 256, 0, 0}, {191400, 256, 256, 0, 0},
        // The login screen's rating notice: three 85 x 128 pictures (the reasons, two badges), and
        // the border round the reasons.
        {106033, 256, 128, 0, 0}, {296233, 128, 128, 0, 0},
        // The loading screen's background of the first region and its banner.
        {134773, 512, 256, 0, 0}, {205453, 512, 64, 0, 0},
        // The chat's tab buttons, the skill bar's edge, the skill images' frames (56 x 56, four a
        // row) and the image of no skill.
        {143014, 128, 512, 64, 64}, {143021, 64, 64, 0, 0}, {SKILL_FRAMES_ART, 256, 256, ICON_CELL, ICON_CELL},
        {265559, 64, 64, 0, 0},
        // The options window's adaptive-music status icons (64 x 64, four cells).
        {844000, 128, 128, 64, 64},
        // The target frame's clear button: four 16 x 16 faces.
        {150520, 64, 16, 16, 16},
        // The agent status frame's party marks.
        {PARTY_MARKS_ART, 128, 32, MARK_CELL, MARK_CELL},
        // The hero command panel's mode buttons (six cells), target button (four) and highlight.
        {860000, 128, 64, 32, 32}, {860001, 128, 32, 32, 32}, {860002, 32, 32, 0, 0},
        // The gold display's coins: platinum, gold.
        {866000, 64, 32, 32, 32},
        // The party entries' commander button (off, on; 20 x 20) and its highlight, and the assist
        // button's four 32 x 16 icons.
        {886000, 64, 32, 20, 20}, {886002, 32, 32, 0, 0}, {886004, 64, 32, 32, 16},
        // The party window's mode buttons (six 22 x 22 faces), the ready menu's icons (21 of 22 x
        // 22) and its three 24 x 24 backgrounds.
        {919270, 128, 64, 22, 22}, {919272, 256, 64, 22, 22}, {919274, 64, 64, 24, 24},
        // The score boxes' icon sheet: 52 x 52 cells, nine to a row.
        {888000, 512, 128, 52, 52},
        // The observer's game entries' icons: 31 cells of 24 x 24, ten to a row.
        {916600, 256, 128, 24, 24},
        // The feat boards' medals (PaintFeatMedals).
        {FEAT_MEDALS_ART, 256, 128, 64, 96},
        // The battle guide's four 64 x 64 battle icons.
        {904000, 128, 128, 64, 64},
        // The proximity list's row, its talk icons (32 x 16) and its use icon.
        {898000, 256, 64, 0, 0}, {898001, 64, 32, 32, 16}, {898002, 64, 64, 64, 64},
        // The speech bubble (PaintSpeechBubble) and the party sign's icon (PaintPartyIcon).
        {SPEECH_BUBBLE_ART, 64, 64, 0, 0}, {PARTY_ICON_ART, 16, 16, 0, 0},
        // The compass's quest flash: a white ring the compass tints (PaintQuestRing).
        {QUEST_RING_ART, 64, 64, 0, 0},
        // The compass's command buttons (PaintCompassButtons).
        {COMPASS_BUTTONS_ART, 256, 512, 64, 64}, {COMPASS_BUTTON_BACKING_ART, 128, 128, 0, 0},
        {COMPASS_FLAGS_ART, 128, 64, 32, 32},
        // The floating numbers' glyph sheets (PaintFloaterGlyphs).
        {FLOATER_GLYPH_ARTS[0], 128, 128, 0, 0}, {FLOATER_GLYPH_ARTS[1], 128, 128, 0, 0},
        {FLOATER_GLYPH_ARTS[2], 128, 128, 0, 0}, {FLOATER_GLYPH_ARTS[3], 128, 128, 0, 0},
        {FLOATER_GLYPH_ARTS[4], 128, 128, 0, 0},
        // The compass map's fallback (PaintCompassMapFallback).
        {COMPASS_MAP_FALLBACK_ART, 64, 64, 0, 0},
        // The compass's face (PaintCompassRose).
        {COMPASS_ROSE_ART, 128, 128, 0, 0}, {COMPASS_GLASS_ART, 128, 128, 0, 0}, {COMPASS_SHADE_ART, 128, 128, 0, 0},
        // The tournament window's pair bracket and sort icons (PaintTournArt), the sort menu's
        // item backgrounds (three 24 x 24 cells) and its highlight.
        {TOURN_BRACKET_ART, 64, 64, 0, 0}, {TOURN_SORT_ICONS_ART, 128, 32, 24, 24}, {293022, 64, 64, 24, 24},
        {152636, 32, 32, 0, 0},
        // The pet command panel's behaviour buttons: six 32 x 32 images (three modes, plain and
        // chosen).
        {283999, 128, 64, 32, 32},
        // The vote dialog's picture (GM_VOTE_ART): four 64 x 64 images, the dialog shows the second.
        {919470, 256, 64, 64, 64},
        // The skill list's menu icons (sort method, view mode, filters): 36 cells of 24 x 24.
        {SKILL_MENU_ICONS_ART, 256, 128, SKILL_MENU_ICON_SIDE, SKILL_MENU_ICON_SIDE},
        // The books: pages, side art, page slot, missing page, shades, corner, the close and
        // contents buttons (three 64 x 36 faces) and the page state icons.
        {332762, 256, 512, 0, 0}, {329763, 128, 512, 0, 0}, {335309, 64, 64, 0, 0}, {329742, 256, 512, 0, 0},
        {329744, 256, 512, 0, 0}, {329765, 128, 128, 0, 0}, {329746, 256, 512, 0, 0}, {329768, 512, 512, 0, 0},
        {332766, 128, 512, 0, 0}, {332768, 128, 512, 0, 0}, {332770, 64, 64, 0, 0}, {329767, 64, 128, 0, 0},
        {332772, 64, 128, 0, 0}, {329741, 256, 64, 32, 32},
        // The books' scroll bar: its arrows (four 16 x 16 cells), thumb and track.
        {329770, 64, 16, 16, 16}, {329771, 16, 16, 0, 0}, {329772, 64, 64, 0, 0},
        // The weapon set slot's background and key caps (PaintWeaponSlotArt).
        {WEAPON_SLOT_BACK_ART, 128, 64, 0, 0}, {WEAPON_KEY_CAPS_ART, 256, 256, 0, 0},
        // The page board: its cork (the top half of 256 x 512) and its slot's frame.
        {332773, 256, 512, 0, 0}, {332775, 64, 64, 0, 0},
        // The world map's information panel: the frame round the owning alliance's tabard.
        {175175, 32, 32, 0, 0},
        // The registrar pages' image buttons: ten 21 x 21 images (arrows and zoom, normal and
        // pushed), six to a row.
        {918700, 128, 64, 21, 21},
        // The colour pick's swatches (PaintSwatchArt): frame, unused, highlighted frame, base.
        {175123, 128, 32, 32, 32},
        // The guild member entry's menu button: three 32 x 16 images (enabled, unused, disabled).
        {918702, 64, 32, 32, 16},
        // The guild services' icons: fourteen 64 x 64 images, four to a row.
        {918704, 256, 256, 64, 64},
        // The crafter's material icons: 41 images of 16 x 16, eight to a row, one per element; its
        // skill-point icon, one 16 x 16 image.
        {919090, 128, 128, 16, 16}, {919092, 16, 16, 16, 16},
        // The vendor's bag buttons: 32 x 32 faces, eight to a row, four states for each of the
        // five kinds of button; and the 32 x 32 light over the button under the mouse.
        {919094, 256, 128, 32, 32}, {919096, 32, 32, 0, 0},
        // The unlock pages' filter buttons: the professions' and the item types' 32 x 32
        // backgrounds (each face and its pushed face), the check mark and the light.
        {919260, 256, 128, 32, 32}, {919262, 256, 128, 32, 32}, {919264, 32, 32, 0, 0}, {919266, 32, 32, 0, 0},
        // The attribute list's rank buttons (PaintRankButtons): eight 32 x 32 cells.
        {RANK_BUTTONS_ART, 128, 64, 32, 32},
        // The faction page's four icons (PaintFactionIcon), 32 x 32 each.
        {FACTION_ICON_ARTS[0], 32, 32, 0, 0}, {FACTION_ICON_ARTS[1], 32, 32, 0, 0},
        {FACTION_ICON_ARTS[2], 32, 32, 0, 0}, {FACTION_ICON_ARTS[3], 32, 32, 0, 0},
        // The template list's three entry icons (PaintTemplateIcons), 16 x 16 each.
        {TEMPLATE_ICONS_ART, 64, 16, 16, 16},
        // The template storage menu's faces: ten 24 x 24 icons (five a row: the menu's, load,
        // save, manage and code, each then highlighted) and two backgrounds (resting, open).
        {TEMPLATE_MENU_ICONS_ART, 128, 64, 24, 24}, {TEMPLATE_MENU_BACKGROUND_ART, 64, 32, 24, 24},
        // The tabard designer's emblem entries: frame, highlight and background, 64 x 64 each.
        {EMBLEM_ENTRY_ART, 256, 64, 64, 64},
        // The equipment visibility menus' icons: four pairs of 24 x 24 (plain, highlighted).
        {VISIBILITY_ICONS_ART, 128, 64, 24, 24},
        // The salvage window's materials pictures.
        {SALVAGE_ICONS_ART, 256, 64, 64, 64}, {SALVAGE_ENTRY_ICONS_ART, 256, 256, 64, 64},
        // The equipment panel's two arts.
        {EQUIPMENT_PANEL_OWN_ART, 64, 64, 0, 0}, {EQUIPMENT_PANEL_HERO_ART, 64, 64, 0, 0},
        // The start menu's item icons: 72 cells of 24 x 24, ten to a row, four states of each
        // icon (normal, lit, pressed, pressed and lit).
        {143781, 256, 256, 24, 24},
        // The observer party panel's button frames and faces, and its light.
        {OBSERVE_BUTTONS_ART, 128, 64, 32, 32}, {OBSERVE_HIGHLIGHT_ART, 32, 32, 0, 0},
        // The start menu's bar faces and popup back, the touch HUD's key buttons.
        {START_MENU_BAR_ART, 128, 128, 128, 27}, {START_MENU_POPUP_ART, 128, 128, 0, 0},
        {TOUCH_KEY_BUTTONS_ART, 256, 64, 64, 64},
        // The skill deck's toggle.
        {DECK_TOGGLE_ART, 64, 64, 64, 16},
        // The inventory slots' backgrounds and targeting cursors.
        {INV_SLOT_BACKGROUNDS_ART, 512, 256, INV_SLOT_BACKGROUND_W, INV_SLOT_BACKGROUND_H},
        {INV_CURSOR_TOOL1_ART, 32, 32, 0, 0}, {INV_CURSOR_TOOL2_ART, 32, 32, 0, 0}, {INV_CURSOR_DYE_ART, 32, 32, 0, 0},
        {INV_CURSOR_TARGET_ART, 32, 32, 0, 0}, {INV_CURSOR_KIT1_ART, 32, 32, 0, 0}, {INV_CURSOR_KIT2_ART, 32, 32, 0, 0},
    });
    return s_arts;
}

// Art only the realm's store holds: the item image's slot background and overlay (four 52 x 64
// cells each), which the interface tests paint for themselves where they draw item images.
constexpr uint32_t ITEM_FRAME_ART = 108152, ITEM_OVERLAY_ART = 108154;
// The store's backdrop overlay (PaintStoreOverlay), stretched over the pages; the store's top bar,
// its logo, its category bar and its mark beside cart lines.
constexpr uint32_t STORE_OVERLAY_ART = 200556, STORE_TOP_BAR_ART = 200563, STORE_LOGO_ART = 134737,
                   STORE_CATEGORY_BAR_ART = 200548, STORE_MARK_ART = 200559;
// The start page's banner picture for a store opened without an offer (number 12), and the side
// picture that fills the width beside any banner.
constexpr uint32_t STORE_BANNER_ART = 369093, STORE_BANNER_SIDE_ART = 296965;
// The image buttons' lists (PaintStoreButtonCells: four 64 x 64 cells, a round plate at rest, lit,
// selected and its glow), by style; the start page's header strip (its upper 24 rows a band); the
// panel skin's two arts (a dark plate with a rim) and the hover frame (a rim, clear inside).
constexpr uint32_t STORE_BUTTON_ARTS[5] = {200541, 200542, 200543, 200544, 200547};
constexpr uint32_t STORE_STRIP_ART = 296979, STORE_PANEL_ART = 200552, STORE_PANEL_ALT_ART = 200554,
                   STORE_HOVER_ART = 296963;
// The picture of the store item the start page offers a store opened without an offer (item 61,
// PaintStoreItemPicture: a gold medallion with a plus on a dark plate, 256 x 256).
constexpr uint32_t STORE_ITEM_PICTURE_ART = 120404;
// The pictures of ten more items the realm's store sells (items 0-5 and 7-10, their first content
// files): the same medallion, each in a colour of its own.
constexpr uint32_t STORE_PRODUCT_PICTURE_ARTS[10] = {216626, 153724, 91036, 203019, 189032,
                                                     130687, 207285, 179952, 194110, 307280};
constexpr uint32_t STORE_PRODUCT_PICTURE_GOLDS[10] = {0xFF40A0E0, 0xFF60C060, 0xFFE06060, 0xFFC080E0, 0xFFE0E060,
                                                      0xFF60E0C0, 0xFFE09040, 0xFFA0A0A0, 0xFFE070B0, 0xFF80B0FF};
inline const std::vector<ArtSpec>& StoreArts()
{
    static const std::vector<ArtSpec> s_arts = {{STORE_BUTTON_ARTS[0], 128, 128, 0, 0},
                                                {STORE_BUTTON_ARTS[1], 128, 128, 0, 0},
                                                {STORE_BUTTON_ARTS[2], 128, 128, 0, 0},
                                                {STORE_BUTTON_ARTS[3], 128, 128, 0, 0},
                                                {STORE_BUTTON_ARTS[4], 128, 128, 0, 0},
                                                {STORE_STRIP_ART, 32, 32, 0, 0},
                                                {STORE_PANEL_ART, 128, 128, 0, 0},
                                                {STORE_PANEL_ALT_ART, 128, 128, 0, 0},
                                                {STORE_HOVER_ART, 32, 32, 0, 0},
                                                {STORE_ITEM_PICTURE_ART, 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[0], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[1], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[2], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[3], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[4], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[5], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[6], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[7], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[8], 256, 256, 0, 0},
                                                {STORE_PRODUCT_PICTURE_ARTS[9], 256, 256, 0, 0},
                                                {ITEM_FRAME_ART, 128, 128, 52, 64},
                                                {ITEM_OVERLAY_ART, 128, 128, 52, 64},
                                                {STORE_OVERLAY_ART, 64, 64, 0, 0},
                                                {STORE_TOP_BAR_ART, 256, 8, 0, 0},
                                                {STORE_LOGO_ART, 512, 128, 0, 0},
                                                {STORE_CATEGORY_BAR_ART, 256, 64, 0, 0},
                                                {STORE_MARK_ART, 16, 16, 0, 0},
                                                {STORE_BANNER_ART, 1024, 256, 0, 0},
                                                {STORE_BANNER_SIDE_ART, 64, 64, 0, 0},
                                                // The promotion page: its large and small pictures,
                                                // its fill and its wide picture.
                                                {327193, 256, 256, 0, 0},
                                                {327191, 32, 32, 0, 0},
                                                {327189, 256, 256, 0, 0},
                                                {341300, 1024, 256, 0, 0}};
    return s_arts;
}

inline const ArtSpec* FindArt(uint32_t id)
{
    for (const std::vector<ArtSpec>* list : {&Arts(), &StoreArts()})
        for (const ArtSpec& art : *list)
            if (art.id == id)
                return &art;
    return nullptr;
}

// The colour of a file id, varied by a shade: mid-range channels, darker for higher shades.
// A ring round a transparent middle.
inline void PaintHollow(std::vector<uint32_t>* px, unsigned width, unsigned height)
{
    for (unsigned y = 4; y + 4 < height; ++y)
        for (unsigned x = 4; x + 4 < width; ++x)
            (*px)[(size_t)y * width + x] = 0;
}

inline uint32_t ArtColor(uint32_t id, uint32_t shade)
{
    uint32_t h = id * 2654435761u + shade * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const uint32_t r5 = 8 + h % 20, g6 = 16 + (h >> 8) % 40, b5 = 8 + (h >> 16) % 20;
    const uint32_t dim = shade % 2 ? 2 : 1;
    return Color565(r5 / dim, g6 / dim, b5 / dim);
}

// The observer party panel's buttons: cells 0-3 a team button's frame (a ring, clear inside) at
// rest (dark), on (a thicker gold ring), pushed (grey) and under the mouse (light); cells 4 and 5
// the open-window button, a plate with a small window (a frame under a title bar), at rest and on.
inline void PaintObserveButtons(std::vector<uint32_t>* px)
{
    constexpr unsigned width = 128, side = 32;
    const uint32_t rings[4] = {0xFF202020u, 0xFFFFEAB8u, 0xFF808080u, 0xFFD0D0D0u};
    const unsigned ringWidth[4] = {2, 3, 2, 2};
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const unsigned cell = (y / side) * 4 + x / side, cx = x % side, cy = y % side;
            uint32_t c = 0;
            if (cell < 4)
            {
                const unsigned r = ringWidth[cell];
                if (cx < r || cy < r || cx >= side - r || cy >= side - r)
                    c = rings[cell];
            }
            else if (cell < 6)
            {
                const bool on = cell == 5;
                c = on ? 0xFF707060u : 0xFF484848u;
                const bool inside = cx >= 7 && cx <= 24 && cy >= 8 && cy <= 23;
                const bool edge = inside && (cx <= 8 || cx >= 23 || cy >= 22 || cy <= 12);
                if (edge)
                    c = on ? 0xFFFFEAB8u : 0xFFC8C8C8u;
            }
            (*px)[(size_t)y * width + x] = c;
        }
}

// The colour pick's 32 x 32 cells: 0 a dark 2-texel frame, 2 a light one, both open inside, 3 the
// white swatch base that the control tints.
inline void PaintSwatchArt(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 128; ++x)
        {
            const unsigned cell = x / 32, cx = x % 32;
            const bool ring = cx < 2 || y < 2 || cx >= 30 || y >= 30;
            uint32_t c = 0;
            if (cell == 0 && ring)
                c = 0xFF302818u;
            else if (cell == 2 && ring)
                c = 0xFFFFEAB8u;
            else if (cell == 3)
                c = 0xFFFFFFFFu;
            (*px)[(size_t)y * 128 + x] = c;
        }
}

// The emblem entries' cells: 0 the frame (a ring of the cell's colour, clear inside), 1 the
// highlight (a ring of its colour inside the frame's, clear elsewhere), 2 the background (solid).
inline void PaintEmblemEntryArt(std::vector<uint32_t>* px)
{
    constexpr unsigned side = 64, frame = EMBLEM_ENTRY_FRAME_RING,
                       glow = EMBLEM_ENTRY_FRAME_RING + EMBLEM_ENTRY_HIGHLIGHT_RING;
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < 4 * side; ++x)
        {
            const unsigned cell = x / side, cx = x % side;
            const unsigned edge = std::min(std::min(cx, side - 1 - cx), std::min(y, side - 1 - y));
            uint32_t& c = (*px)[(size_t)y * 4 * side + x];
            if ((cell == 0 && edge >= frame) || (cell == 1 && (edge < frame || edge >= glow)))
                c = 0;
        }
}

// A green tick over the 32 x 32 cell of image 1 (top right) and a red cross over image 3 (bottom
// right) of the 64 x 64 rule-marks art.
inline void PaintRuleMarks(std::vector<uint32_t>* px)
{
    const uint32_t green = Color565(4, 52, 4), red = Color565(28, 6, 4);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x)
        {
            const float fx = (float)x + 0.5f, fy = (float)y + 0.5f;
            if (NearSegment(fx, fy, 6, 17, 13, 25, 2.5f) || NearSegment(fx, fy, 13, 25, 26, 7, 2.5f))
                (*px)[(size_t)y * 64 + 32 + x] = green;
            if (NearSegment(fx, fy, 7, 7, 25, 25, 2.5f) || NearSegment(fx, fy, 25, 7, 7, 25, 2.5f))
                (*px)[(size_t)(32 + y) * 64 + 32 + x] = red;
        }
}

// The outline of a window button's cell, ROOT_BUTTON_OUTLINE texels wide: dark bronze, a colour
// of its own for each cell (blue 0-5, red above green, unlike the backdrop and the text over it),
// so that a picture shows where each button lies. Two texels wide, it keeps its exact colour on
// screen where a cell's edge pixels blend its two outer texels.
inline uint32_t RootButtonOutline(unsigned cell)
{
    return Color565(7, 10, cell);
}

// How much of the texel (x, y) of a cell a window button's sign covers, 0 to 1, sampled 4 x 4:
// a cross (exit), two overlapping windows (restore) or a bar at the foot (minimise). The pushed
// look shifts the sign one texel to the lower right.
inline float RootButtonSign(unsigned button, bool pushed, unsigned x, unsigned y)
{
    const float shift = pushed ? 1.0f : 0.0f;
    unsigned hits = 0;
    for (unsigned sy = 0; sy < 4; ++sy)
        for (unsigned sx = 0; sx < 4; ++sx)
        {
            const float fx = (float)x + ((float)sx + 0.5f) / 4 - shift;
            const float fy = (float)y + ((float)sy + 0.5f) / 4 - shift;
            bool in = false;
            if (button == 0)
                in = NearSegment(fx, fy, 6.5f, 6.5f, 14.5f, 14.5f, 1.3f) ||
                     NearSegment(fx, fy, 14.5f, 6.5f, 6.5f, 14.5f, 1.3f);
            else if (button == 1)
            {
                // The front window's frame, its title bar thicker, and the back window's edges
                // above and to the right of it.
                auto frame = [&](float x0, float y0, float x1, float y1)
                {
                    const bool inside = fx >= x0 && fx < x1 && fy >= y0 && fy < y1;
                    const bool hole = fx >= x0 + 1 && fx < x1 - 1 && fy >= y0 + 2 && fy < y1 - 1;
                    return inside && !hole;
                };
                const bool front = frame(5, 9, 13, 16);
                const bool back = frame(8, 5, 16, 12) && !(fx >= 5 && fx < 13 && fy >= 9 && fy < 16);
                in = front || back;
            }
            else
                in = fx >= 6 && fx < 15 && fy >= 13 && fy < 15.5f;
            hits += in ? 1 : 0;
        }
    return (float)hits / 16;
}

// The window buttons: an outline, a bevelled bronze face (lit from the upper left, the light
// reversed when pushed) whose exit button is reddened, and a parchment-coloured sign.
inline void PaintRootButtons(std::vector<uint32_t>* px, unsigned width)
{
    for (unsigned cell = 0; cell < 6; ++cell)
    {
        const unsigned button = cell / 2;
        const bool pushed = cell % 2 != 0;
        for (unsigned y = 0; y < ROOT_BUTTON_CELL; ++y)
            for (unsigned x = 0; x < ROOT_BUTTON_CELL; ++x)
            {
                // The face's first and last texels in either direction.
                const unsigned first = ROOT_BUTTON_OUTLINE, last = ROOT_BUTTON_CELL - 1 - ROOT_BUTTON_OUTLINE;
                uint32_t& texel = (*px)[(size_t)y * width + cell * ROOT_BUTTON_CELL + x];
                if (x < first || y < first || x > last || y > last)
                {
                    texel = RootButtonOutline(cell);
                    continue;
                }
                // The face darkens downwards; pushed faces are darker throughout.
                const float t = (float)(y - first) / (float)(last - first);
                float r = 120 - 50 * t, g = 92 - 42 * t, b = 56 - 26 * t;
                if (button == 0)
                {
                    r += 36;
                    g -= 22;
                    b -= 14;
                }
                if (pushed)
                {
                    r *= 0.75f;
                    g *= 0.75f;
                    b *= 0.75f;
                }
                const bool lit = x == first || y == first, shaded = x == last || y == last;
                if (lit != shaded)
                {
                    const bool light = lit != pushed;
                    const float k = light ? 1.6f : 0.55f;
                    r *= k;
                    g *= k;
                    b *= k;
                }
                const float sign = RootButtonSign(button, pushed, x, y);
                r += (238 - r) * sign;
                g += (226 - g) * sign;
                b += (190 - b) * sign;
                texel = Nearest565(r, g, b);
            }
    }
}

// The art's texels, ARGB, the top row first.
// The icon overlays: 0 the normal frame (a 3-texel bronze ring), 1 the empty slot (a grey ring
// round a dark middle), 2 the frame of skills with a frame of their own (gold), 3 a half-dark veil
// and 4 a faint red veil (the two states); the middles of 0 and 2, and everything outside the
// five cells, transparent.
inline void PaintIconOverlays(std::vector<uint32_t>* px, unsigned width, unsigned height)
{
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const unsigned cell = (y / ICON_CELL) * (width / ICON_CELL) + x / ICON_CELL;
            const unsigned cx = x % ICON_CELL, cy = y % ICON_CELL;
            const bool inside = x < width / ICON_CELL * ICON_CELL && y < height / ICON_CELL * ICON_CELL;
            const bool ring = cx < 3 || cy < 3 || cx >= ICON_CELL - 3 || cy >= ICON_CELL - 3;
            uint32_t c = 0;
            if (inside && cell == 0)
                c = ring ? Color565(22, 36, 10) : 0;
            else if (inside && cell == 1)
                c = ring ? Color565(16, 32, 16) : Color565(3, 6, 3);
            else if (inside && cell == 2)
                c = ring ? Color565(31, 52, 6) : 0;
            else if (inside && cell == 3)
                c = 0x80000000u;
            else if (inside && cell == 4)
                c = 0x40FF0000u;
            (*px)[(size_t)y * width + x] = c;
        }
}

// The skill images' frames (PaintSkillFrames): a ring of SKILL_FRAME_RING texels round each of the
// twelve cells, its outer texel dark, the rest light stone on the plain frames (even cells) and
// gold on the elite ones (odd cells); the middles and everything outside the cells transparent,
// so that the skill's icon shows through.
inline uint32_t SkillFrameColor(unsigned cell, unsigned cx, unsigned cy)
{
    const unsigned edge = std::min(std::min(cx, cy), std::min(ICON_CELL - 1 - cx, ICON_CELL - 1 - cy));
    if (cell >= SKILL_FRAME_CELLS || edge >= SKILL_FRAME_RING)
        return 0;
    if (edge == 0)
        return Color565(3, 6, 3);
    return cell % 2 ? Color565(30, 50, 8) : Color565(22, 44, 20);
}

inline void PaintSkillFrames(std::vector<uint32_t>* px, unsigned width, unsigned height)
{
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const unsigned columns = width / ICON_CELL;
            const bool inside = x < columns * ICON_CELL && y < height / ICON_CELL * ICON_CELL;
            const unsigned cell = inside ? (y / ICON_CELL) * columns + x / ICON_CELL : SKILL_FRAME_CELLS;
            (*px)[(size_t)y * width + x] = SkillFrameColor(cell, x % ICON_CELL, y % ICON_CELL);
        }
}

// A skill image overlay (PaintSkillOverlays): in each image cell a ring of SKILL_OVERLAY_RING texels
// in the art's own colour, everything else (the middles, the texels outside the cells) the texel
// that leaves the icon as it is: transparent for the lists that blend, but the lists that
// multiply the icon by their art need white (the adrenaline fill, times L) or mid-grey (the
// highlight, pending and usable sheens, times 2L) there, as transparent black would blacken it.
inline bool IsSkillOverlayArt(uint32_t id)
{
    for (const ArtSpec& art : SkillOverlayArts())
        if (art.id == id)
            return true;
    return false;
}
inline uint32_t SkillOverlayMiddle(uint32_t id)
{
    switch (id)
    {
        case 143772: return 0xFFFFFFFFu;
        case 144753:
        case 143774:
        case 143776: return 0xFF808080u;
        default: return 0;
    }
}
// The combo-link marks (the provided ones drawn over the skill icon's upper right, the required
// ones over its upper left): in each cell a small triangle in the cell's outer top
// corner, one colour for each link, edged dark; the rest transparent, so that the icon shows.
constexpr uint32_t COMBO_PROVIDED_ART = 164476, COMBO_REQUIRED_ART = 164477;
constexpr unsigned COMBO_LINKS = 6;
constexpr uint32_t COMBO_LINK_COLORS[COMBO_LINKS] = {0xFFE8C040u, 0xFF40A8E8u, 0xFFE85048u,
                                                     0xFF58C858u, 0xFFB070E0u, 0xFFE89038u};
inline void PaintComboLinks(std::vector<uint32_t>* px, uint32_t id, unsigned width, unsigned height, unsigned cell)
{
    const unsigned columns = width / cell, rows = height / cell, leg = cell * 3 / 8;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const unsigned cx = x % cell, cy = y % cell, image = (y / cell) * columns + x / cell;
            const unsigned side = id == COMBO_PROVIDED_ART ? cell - 1 - cx : cx; // from the outer side
            uint32_t c = 0;
            if (y / cell < rows && x / cell < columns && image < COMBO_LINKS && side + cy < leg)
                c = side == 0 || cy == 0 || side + cy + 1 == leg ? 0xFF202020u : COMBO_LINK_COLORS[image];
            (*px)[(size_t)y * width + x] = c;
        }
}

// The shared marks (MARKS_ART, four 32 x 32 images in 64 x 64): 0 a pale blue ring, 1 a green
// check (a rule holds, the skill is active, the input-method button is on), 2 an amber diamond,
// 3 a red cross (a rule does not hold yet, the skill's key mark); each edged dark so that it reads
// over any backing. The rest is transparent and so is each cell's middle (the cross is broken
// there), as the skill image shows its icon through images 1 and 3.
constexpr uint32_t MARK_COLORS[4] = {0xFFA8C0E0u, 0xFF38D038u, 0xFFE8B030u, 0xFFE03838u};
constexpr uint32_t MARK_EDGE_COLOR = 0xFF181818u;
// How far (x, y) of a cell lies from the stroke of mark `cell`, less its half width: <= 0 on it.
inline float MarkDistance(unsigned cell, float x, float y)
{
    const float dx = x - 16, dy = y - 16;
    switch (cell)
    {
        case 0:
            return std::fabs(std::hypot(dx, dy) - 10) - 1.5f;
        case 1:
            return std::min(SegmentDistance(x, y, 7, 20, 12, 26),
                            SegmentDistance(x, y, 12, 26, 26, 11)) -
                   1.5f;
        case 2:
            return std::fabs(std::fabs(dx) + std::fabs(dy) - 11) - 1.5f;
        default:
            if (std::hypot(dx, dy) < 2.5f)
                return 2; // the broken middle, without an edge
            return std::min(SegmentDistance(x, y, 8, 8, 24, 24),
                            SegmentDistance(x, y, 24, 8, 8, 24)) -
                   1.5f;
    }
}

// The shared marks in a row (PARTY_MARKS_ART).
inline void PaintPartyMarks(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < MARK_CELL; ++y)
        for (unsigned x = 0; x < 4 * MARK_CELL; ++x)
        {
            const unsigned cell = x / MARK_CELL;
            const float d = MarkDistance(cell, (float)(x % MARK_CELL) + 0.5f, (float)y + 0.5f);
            (*px)[(size_t)y * 4 * MARK_CELL + x] = d <= 0 ? MARK_COLORS[cell] : d <= 1 ? MARK_EDGE_COLOR : 0;
        }
}

inline void PaintMarks(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 2 * MARK_CELL; ++y)
        for (unsigned x = 0; x < 2 * MARK_CELL; ++x)
        {
            const unsigned cell = (y / MARK_CELL) * 2 + x / MARK_CELL;
            const float d =
                MarkDistance(cell, (float)(x % MARK_CELL) + 0.5f, (float)(y % MARK_CELL) + 0.5f);
            (*px)[(size_t)y * 2 * MARK_CELL + x] = d <= 0   ? MARK_COLORS[cell]
                                                   : d <= 1 ? MARK_EDGE_COLOR
                                                            : 0;
        }
}

inline void PaintSkillOverlays(std::vector<uint32_t>* px, uint32_t id, unsigned width, unsigned height,
                               unsigned cellWidth, unsigned cellHeight)
{
    if (id == MARKS_ART)
    {
        PaintMarks(px);
        return;
    }
    if (id == COMBO_PROVIDED_ART || id == COMBO_REQUIRED_ART)
    {
        PaintComboLinks(px, id, width, height, cellWidth);
        return;
    }
    const uint32_t ring = ArtColor(id, 0), middle = SkillOverlayMiddle(id);
    const unsigned columns = width / cellWidth, rows = height / cellHeight;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const unsigned cx = x % cellWidth, cy = y % cellHeight;
            const bool inside = x / cellWidth < columns && y / cellHeight < rows;
            const unsigned edge = std::min(std::min(cx, cy), std::min(cellWidth - 1 - cx, cellHeight - 1 - cy));
            (*px)[(size_t)y * width + x] = inside && edge < SKILL_OVERLAY_RING ? ring : middle;
        }
}

// The empty character card and the cards' place art.
constexpr uint32_t CARD_EMPTY_ART = 164398;
// The empty card's face inside its frame: a dark slate.
inline uint32_t CardEmptyFace()
{
    return Color565(5, 10, 7);
}
inline bool IsCardPlaceArt(uint32_t id)
{
    return id == CARD_EMPTY_ART || (id >= 164400 && id <= 164422) || (id >= 256670 && id <= 256678) ||
           (id >= 283980 && id <= 283986) || id == 293931;
}

// The character info panel's backing: a dark translucent slate with a lighter 2-texel rim, so
// that the panel's lines read over the backdrop and the backdrop still shows through.
constexpr uint32_t CHAR_INFO_BACK_ART = 296984;
inline void PaintCharInfoBack(std::vector<uint32_t>* px, unsigned width, unsigned height)
{
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const bool rim = x < 2 || y < 2 || x + 2 >= width || y + 2 >= height;
            (*px)[(size_t)y * width + x] = rim ? 0xD08C7A5A : 0xB0141C24;
        }
}

// The account pages' backing art: a panel shading from a lighter top to a darker foot under a
// rim of two texels, warm (191398) or cool (191400); the pages darken it with their colour
// adjustment.
constexpr uint32_t ACCOUNT_PAGE_ART = 191398;
constexpr uint32_t ACCOUNT_PAGE_ART_COOL = 191400;
inline void PaintAccountPage(std::vector<uint32_t>* px, uint32_t id, unsigned width, unsigned height)
{
    const bool cool = id == ACCOUNT_PAGE_ART_COOL;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const bool rim = x < 2 || y < 2 || x + 2 >= width || y + 2 >= height;
            const uint32_t shade = 0x60 - 0x40 * y / (height - 1);
            const uint32_t r = cool ? shade / 2 : shade, g = shade * 3 / 4, b = cool ? shade : shade / 2;
            (*px)[(size_t)y * width + x] = rim ? (cool ? 0xE0708CA0u : 0xE0A08C70u) : 0xE0000000u | r << 16 | g << 8 | b;
        }
}

// The band behind the character cards: clear at its top row, deepening to a dark wash at its
// bottom, with a pale line a quarter down where the cards stand; its right edge (where the two
// mirrored halves meet) carries the same rows, so the seam does not show.
constexpr uint32_t CHAR_CARD_BAND_ART = 200570;
inline void PaintCharCardBand(std::vector<uint32_t>* px, unsigned width, unsigned height)
{
    for (unsigned y = 0; y < height; ++y)
    {
        const uint32_t line = y >= height / 4 && y < height / 4 + 2 ? 0x60B0A080u : 0;
        const uint32_t alpha = 0xC0 * y / (height - 1);
        for (unsigned x = 0; x < width; ++x)
            (*px)[(size_t)y * width + x] = line ? line : alpha << 24 | 0x0A1018;
    }
}

// A place on a card: a sky over a ground with a horizon a little below the middle, both in the
// art's own shades, inside the art's frame; the empty card a dark slate with its frame only.
inline void PaintCardPlace(std::vector<uint32_t>* px, uint32_t id, unsigned width, unsigned height)
{
    const uint32_t h = id * 2654435761u;
    // Dusk colours, dark enough that a card's white caption reads over them.
    const uint32_t sky = Color565(3 + h % 4, 10 + (h >> 4) % 8, 9 + (h >> 8) % 5);
    const uint32_t ground = Color565(3 + (h >> 12) % 4, 8 + (h >> 16) % 8, 2 + (h >> 20) % 3);
    const unsigned ring = 4, horizon = height * 9 / 16;
    for (unsigned y = ring; y < height - ring; ++y)
        for (unsigned x = ring; x < width - ring; ++x)
            (*px)[(size_t)y * width + x] = id == CARD_EMPTY_ART ? CardEmptyFace() : y < horizon ? sky : ground;
}

// The speech bubble: a white box with a dark outline and rounded corners over the top 54 rows,
// and below it, in the middle eighth of the width, the tail narrowing to a point; the rest of the
// bottom rows is transparent.
inline void PaintSpeechBubble(std::vector<uint32_t>* px)
{
    constexpr unsigned size = 64, body = 54;
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x)
        {
            uint32_t c = 0;
            if (y < body)
            {
                const int dx = x < 4 ? 4 - (int)x : x >= size - 4 ? (int)x - (int)(size - 5) : 0;
                const int dy = y < 4 ? 4 - (int)y : y >= body - 4 ? (int)y - (int)(body - 5) : 0;
                const int d2 = dx * dx + dy * dy;
                if (d2 <= 16)
                    c = d2 > 9 || x == 0 || y == 0 || x == size - 1 || y == body - 1 ? 0xFF303030u : 0xFFFFFFFFu;
            }
            else
            {
                const float half = 4.0f * (1.0f - (float)(y - body) / 10.0f);
                const float off = std::fabs((float)x + 0.5f - 32.0f);
                if (off <= half)
                    c = off > half - 1.2f ? 0xFF303030u : 0xFFFFFFFFu;
            }
            (*px)[(size_t)y * size + x] = c;
        }
}

// The weapon set slot's art. The background: on the left a slate panel inside a bronze border, on
// the right a light frame round a transparent middle. The key caps: a dark cap with a light edge
// and the key's digit (a 3 x 5 pattern at 6 texels a dot) in cells 0 to 9, a dot in the other
// keys' cells; cell 24 and the rest are transparent.
inline void PaintWeaponSlotArt(std::vector<uint32_t>* px, uint32_t id)
{
    if (id == WEAPON_SLOT_BACK_ART)
    {
        for (unsigned y = 0; y < 64; ++y)
            for (unsigned x = 0; x < 128; ++x)
            {
                const unsigned cx = x % 64;
                const unsigned edge = std::min(std::min(cx, 63 - cx), std::min(y, 63 - y));
                uint32_t c;
                if (x < 64)
                    c = edge < 3 ? 0xFFB08850u : 0xE0283040u;
                else
                    c = edge < 2 ? 0xFFE8D8A8u : 0;
                (*px)[(size_t)y * 128 + x] = c;
            }
        return;
    }
    static const char* const DIGITS[10] = {"111101101101111", "010110010010111", "111001111100111",
                                           "111001111001111", "101101111001001", "111100111001111",
                                           "111100111101111", "111001001001001", "111101111101111",
                                           "111101111001111"};
    std::fill(px->begin(), px->end(), 0u);
    for (unsigned cell = 0; cell < 24; ++cell)
    {
        const unsigned x0 = 2 + 48 * (cell % 5), y0 = 2 + 48 * (cell / 5);
        const char* digit = cell < 10 ? DIGITS[(cell + 1) % 10] : nullptr;
        for (unsigned y = 0; y < 46; ++y)
            for (unsigned x = 0; x < 46; ++x)
            {
                const unsigned edge = std::min(std::min(x, 45 - x), std::min(y, 45 - y));
                uint32_t c = edge < 2 ? 0xFFD8D0C0u : 0xF0202020u;
                if (digit && x >= 14 && x < 32 && y >= 8 && y < 38 && digit[(y - 8) / 6 * 3 + (x - 14) / 6] == '1')
                    c = 0xFFF8F0E0u;
                if (!digit && x >= 19 && x < 27 && y >= 19 && y < 27)
                    c = 0xFFF8F0E0u;
                (*px)[(size_t)(y0 + y) * 256 + x0 + x] = c;
            }
    }
}

// The party icon: three light heads over shoulders on a transparent ground.
inline void PaintPartyIcon(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x)
        {
            uint32_t c = 0;
            for (const float cx : {4.0f, 8.0f, 12.0f})
            {
                const float fx = (float)x + 0.5f - cx, fy = (float)y + 0.5f;
                const bool front = cx == 8.0f;
                if ((fx * fx + (fy - 5) * (fy - 5)) <= 5.0f || (fy > 9 && fy < 15 && std::fabs(fx) < 3.2f))
                    c = front || !c ? (front ? 0xFFF0E0C0u : 0xFFB0A080u) : c;
            }
            (*px)[(size_t)y * 16 + x] = c;
        }
}

// The rank buttons' faces: a round-cornered plate inside each 32 x 32 cell, a lighter rim round a
// body, the decrease button's reddish and the increase button's greenish; lit brighter, pressed
// darker with the rim below, disabled grey. Outside the plate the cell is transparent.
inline uint32_t IShade(uint32_t r, uint32_t g, uint32_t b, float k, uint32_t alpha = 255)
{
    const auto ch = [k](uint32_t v) { return (uint32_t)std::min(255.0f, (float)v * k); };
    return alpha << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
}

inline void PaintStartMenuBar(std::vector<uint32_t>* px)
{
    const float scale[4] = {1.0f, 1.35f, 0.7f, 0.95f};
    std::fill(px->begin(), px->end(), 0u);
    for (unsigned y = 0; y < 108; ++y)
        for (unsigned x = 0; x < 128; ++x)
        {
            const unsigned face = y / 27, row = y % 27;
            const float fy = (float)row + 0.5f - 13.5f;
            // The left end is a half disc of radius 13.5 about (13.5, 13.5).
            const float fx = (float)x + 0.5f;
            if (fx < 13.5f && std::hypot(13.5f - fx, fy) > 13.0f)
                continue;
            const bool pressed = face >= 2;
            const bool rim = row < 2 || row > 24 || fx < 2.5f;
            const bool light = rim && (pressed ? row > 24 : row < 2);
            const float k = scale[face] * (rim ? (light ? 1.5f : 0.55f) : 1.0f);
            // Fully opaque up to x 96, then fading to nothing at the right end.
            const uint32_t alpha = x < 96 ? 255u : (uint32_t)(255.0f * (127.5f - fx) / 32.0f);
            (*px)[(size_t)y * 128 + x] = IShade(120, 84, 40, k, alpha);
        }
}

inline void PaintStartMenuPopup(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 128; ++y)
        for (unsigned x = 0; x < 128; ++x)
        {
            // A square of half-side 64 with corners rounded by 12.
            const float fx = (float)x + 0.5f - 64, fy = (float)y + 0.5f - 64;
            const float qx = std::max(std::fabs(fx) - 52, 0.0f), qy = std::max(std::fabs(fy) - 52, 0.0f);
            const float d = std::hypot(qx, qy);
            uint32_t c = 0;
            if (d <= 12)
                c = d > 9 ? 0xFFA07838u : 0xE8181410u;
            (*px)[(size_t)y * 128 + x] = c;
        }
}

inline void PaintTouchKeyButtons(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 256; ++x)
        {
            const unsigned cell = x / 64;
            const float fx = (float)(x % 64) + 0.5f - 32, fy = (float)y + 0.5f - 32;
            const float d = std::hypot(fx, fy);
            uint32_t c = 0;
            if (d <= 28)
                c = d > 25 ? 0xFF8CA0BEu : 0xF0283246u;
            // Pips 14 units apart along the middle row.
            const unsigned pips = cell < 3 ? cell + 1 : 0;
            for (unsigned p = 0; p < pips; ++p)
            {
                const float px0 = ((float)p - (float)(pips - 1) / 2) * 14;
                if (std::hypot(fx - px0, fy) <= 5)
                    c = 0xFFF0F0F0u;
            }
            (*px)[(size_t)y * 256 + x] = c;
        }
}

inline void PaintDeckToggle(std::vector<uint32_t>* px)
{
    const float scale[4] = {1.0f, 1.4f, 0.75f, 1.05f};
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x)
        {
            const unsigned face = y / 16, row = y % 16;
            // The tab spans rows 1-14, its sides slanting in by 6 from its foot to its top.
            const float fx = (float)x + 0.5f, inset = 2 + 6 * (14 - (float)row) / 13;
            uint32_t c = 0;
            if (row >= 1 && row <= 14 && fx >= inset && fx <= 64 - inset)
            {
                const bool rim = row == 1 || fx < inset + 1.5f || fx > 64 - inset - 1.5f;
                c = rim ? IShade(200, 160, 70, scale[face]) : IShade(40, 52, 78, scale[face]);
                // A chevron 10 wide at the middle: pointing up at rest, down when pressed.
                const float cx = std::fabs(fx - 32), cy = face < 2 ? (float)row - 4 : 11 - (float)row;
                if (cx <= 5 && cy >= 0 && std::fabs(cy - cx) < 1.2f)
                    c = IShade(235, 225, 190, scale[face]);
            }
            (*px)[(size_t)y * 64 + x] = c;
        }
}

inline void PaintRankButtons(std::vector<uint32_t>* px)
{
    struct Face
    {
        uint32_t r, g, b;
    };
    const Face tint[2] = {{150, 70, 55}, {60, 130, 70}};
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 128; ++x)
        {
            const unsigned state = x / 32, kind = y / 32;
            const float fx = (float)(x % 32) + 0.5f - 16, fy = (float)(y % 32) + 0.5f - 16;
            // A square of half-side 13 with corners rounded by 4.
            const float qx = std::max(std::fabs(fx) - 9, 0.0f), qy = std::max(std::fabs(fy) - 9, 0.0f);
            const float d = std::hypot(qx, qy);
            uint32_t c = 0;
            if (d <= 4)
            {
                Face f = state == 3 ? Face{90, 90, 90} : tint[kind];
                const float scale = state == 1 ? 1.3f : state == 2 ? 0.7f : 1.0f;
                const bool rim = d > 2.5f;
                const bool lit = rim && (state == 2 ? fy > 0 : fy < 0);
                const float k = scale * (rim ? (lit ? 1.4f : 0.6f) : 1.0f);
                const auto ch = [k](uint32_t v) { return (uint32_t)std::min(255.0f, v * k); };
                c = 0xFF000000u | ch(f.r) << 16 | ch(f.g) << 8 | ch(f.b);
            }
            (*px)[(size_t)y * 128 + x] = c;
        }
}

// The template list's icons on a transparent ground: in cell 0 a folder (a tab over a tan body),
// in cell 1 the same folder with a dark arrow pointing up on it, in cell 2 a light page with a
// folded corner and three dark lines of writing.
inline void PaintTemplateIcons(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 64; ++x)
        {
            const unsigned cell = x / 16, cx = x % 16;
            uint32_t c = 0;
            if (cell < 2)
            {
                const bool tab = y >= 2 && y < 4 && cx >= 1 && cx < 7;
                const bool body = y >= 4 && y < 14 && cx >= 1 && cx < 15;
                if (tab || body)
                    c = (y == 4 || y == 13 || cx == 1 || cx == 14) ? 0xFF8C6420u : 0xFFD2AA50u;
                // The arrow: a head from row 6 widening down to row 9, a stem to row 12.
                const int dx = std::abs((int)cx * 2 + 1 - 16) / 2;
                if (cell == 1 && ((y >= 6 && y < 10 && dx <= (int)y - 6) || (y >= 10 && y < 13 && dx == 0)))
                    c = 0xFF3C2810u;
            }
            else if (cell == 2 && cx >= 3 && cx < 13 && y >= 1 && y < 15)
            {
                const bool corner = cx >= 10 && y < 4 && (cx - 10) + (3 - y) > 2;
                const bool line = (y == 6 || y == 9 || y == 12) && cx >= 5 && cx < 11;
                if (!corner)
                    c = line ? 0xFF505050u : (cx == 3 || cx == 12 || y == 1 || y == 14) ? 0xFFA0A0A0u : 0xFFF0F0E6u;
            }
            (*px)[(size_t)y * 64 + x] = c;
        }
}

// The visibility menus' icons on a transparent ground, a pair per showing (cells 2e and 2e + 1,
// five cells to a row; the second of a pair gold, the first light grey): an eye, open (e 0), with
// its left half filled (1: one of the two places), its right half filled (2: the other) and
// struck through in red (3: hidden).
// The equipment panel: one fill (warm for the own character, cool for a hero) inside a 2-texel
// rim.
inline void PaintEquipmentPanel(std::vector<uint32_t>* px, unsigned width, unsigned height, uint32_t fill)
{
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const bool rim = x < 2 || y < 2 || x + 2 >= width || y + 2 >= height;
            (*px)[(size_t)y * width + x] = rim ? EQUIPMENT_PANEL_RIM : fill;
        }
}

inline void PaintVisibilityIcons(std::vector<uint32_t>* px)
{
    constexpr unsigned WIDTH = 128, CELL = 24, COLUMNS = WIDTH / CELL;
    for (unsigned cell = 0; cell < 8; ++cell)
    {
        const unsigned e = cell / 2;
        const uint32_t ink = (cell & 1) ? 0xFFF0C850u : 0xFFD0D0D0u;
        const unsigned left = (cell % COLUMNS) * CELL, top = (cell / COLUMNS) * CELL;
        for (unsigned y = 0; y < CELL; ++y)
            for (unsigned x = 0; x < CELL; ++x)
            {
                const float dx = (float)x - 11.5f, dy = (float)y - 11.5f;
                const float half = dx * dx < 100 ? 7 * (1 - dx * dx / 100) : -1; // the lids' height
                const bool inside = std::fabs(dy) <= half, lid = inside && std::fabs(dy) > half - 2.5f;
                const bool pupil = dx * dx + dy * dy <= 12;
                uint32_t c = 0;
                if (lid || pupil)
                    c = ink;
                else if (inside && ((e == 1 && dx < 0) || (e == 2 && dx > 0)))
                    c = ink & 0x80FFFFFFu;
                if (e == 3 && std::fabs(dx - dy) <= 2.2f && std::fabs(dx) <= 10)
                    c = 0xFFD03020u;
                (*px)[(size_t)(top + y) * WIDTH + left + x] = c;
            }
    }
}

// Salvaged materials on a transparent ground in one 64 x 64 cell (the rest of the art clear): three
// lumps of ore, grey, rust and slate, with a gold nugget in front, each darker at its rim.
inline void PaintSalvageMaterials(std::vector<uint32_t>* px, unsigned width, unsigned height, unsigned cell)
{
    std::fill(px->begin(), px->end(), 0u);
    struct Lump
    {
        float x, y, rx, ry;
        uint32_t fill, rim;
    };
    static const Lump s_lumps[] = {{20, 40, 15, 11, 0xFF9A9A96u, 0xFF5A5A56u},
                                   {44, 40, 15, 11, 0xFFA0583Cu, 0xFF603020u},
                                   {32, 24, 17, 12, 0xFF687884u, 0xFF384048u},
                                   {32, 14, 9, 6, 0xFFE0B840u, 0xFF806010u}};
    const unsigned columns = width / 64, left = (cell % columns) * 64, top = (cell / columns) * 64;
    if (top + 64 > height)
        return;
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x)
            for (const Lump& l : s_lumps)
            {
                const float dx = ((float)x + 0.5f - l.x) / l.rx, dy = ((float)y + 0.5f - l.y) / l.ry;
                const float d = dx * dx + dy * dy;
                if (d <= 1)
                    (*px)[(size_t)(top + y) * width + left + x] = d > 0.6f ? l.rim : l.fill;
            }
}

// A faction's icon on a transparent ground: a shield (a box with a pointed foot) of the
// faction's colour with a darker rim and a light mark of the faction's shape on it (a bar, a
// ring, a diamond, a cross).
inline void PaintFactionIcon(std::vector<uint32_t>* px, unsigned faction)
{
    const uint32_t body[4] = {0xFF3C64B4, 0xFFB4463C, 0xFFB48C3C, 0xFF3C9650};
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x)
        {
            const float fx = (float)x + 0.5f - 16, fy = (float)y + 0.5f;
            // The shield: straight sides from the top down to 18, then narrowing to a point at 30.
            const float half = fy < 18 ? 12 : 12 * (30 - fy) / 12;
            const bool inside = fy >= 3 && fy <= 30 && std::fabs(fx) <= half;
            if (!inside)
            {
                (*px)[(size_t)y * 32 + x] = 0;
                continue;
            }
            const bool rim = fy < 5 || std::fabs(fx) > half - 2;
            const float mx = std::fabs(fx), my = std::fabs(fy - 14);
            bool mark = false;
            switch (faction)
            {
                case 0: mark = mx < 2 && fy > 7 && fy < 24; break;
                case 1: mark = std::fabs(std::hypot(fx, fy - 14) - 5) < 1.5f; break;
                case 2: mark = mx + my < 6; break;
                default: mark = (mx < 1.5f && my < 7) || (my < 1.5f && mx < 7); break;
            }
            uint32_t c = body[faction];
            if (rim)
                c = 0xFF000000 | ((c >> 1) & 0x7F7F7F);
            else if (mark)
                c = 0xFFF0E6C8;
            (*px)[(size_t)y * 32 + x] = c;
        }
}

// A white ring between radii 20 and 30 of a 64 x 64 art, its edges softened over a texel, with a
// gap at the top so that its turning shows.
inline void PaintQuestRing(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x)
        {
            const float dx = (float)x + 0.5f - 32, dy = (float)y + 0.5f - 32;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp(std::min(r - 20, 30 - r) + 0.5f, 0.0f, 1.0f);
            if (dy < 0 && std::fabs(dx) < 5)
                a = 0;
            (*px)[(size_t)y * 64 + x] = ((uint32_t)(a * 255) << 24) | 0xFFFFFFu;
        }
}

// The compass map's fallback: opaque dark slate with a faint diagonal hatch every 16 texels, so
// that land without a map reads as unknown rather than as black.
inline void PaintCompassMapFallback(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x)
            (*px)[(size_t)y * 64 + x] = (x + y) % 16 < 2 ? 0xFF34404Eu : 0xFF1E252Eu;
}

// The compass's face over its square, 128 x 128 each. The rose: a four-pointed star round the
// middle, its points from 10 to 36 texels out, the north one (up) red, the others pale,
// transparent round it and in its hub, where the nearest agents' dots lie under it. The
// glass: clear but for a faint light band across its upper left. The shading: neutral grey (it
// doubles what lies under it), a little darker toward the disc's rim (radius 52).
inline void PaintCompassRose(std::vector<uint32_t>* px, uint32_t id)
{
    for (unsigned y = 0; y < 128; ++y)
        for (unsigned x = 0; x < 128; ++x)
        {
            const float fx = (float)x + 0.5f - 64, fy = (float)y + 0.5f - 64;
            const float r = std::sqrt(fx * fx + fy * fy);
            uint32_t c = 0;
            if (id == COMPASS_ROSE_ART)
            {
                // A point along an axis: narrower as it goes out.
                const float along = std::max(std::fabs(fx), std::fabs(fy)), across = std::min(std::fabs(fx), std::fabs(fy));
                if (along >= 10 && along <= 36 && across <= 5 * (1 - along / 36))
                    c = (fy < 0 && std::fabs(fx) < std::fabs(fy)) ? 0xFFE04030u : 0xE0F0E6C8u;
            }
            else if (id == COMPASS_GLASS_ART)
            {
                const float band = std::fabs(fx + fy + 40);
                c = band < 6 && r < 52 ? 0x30FFFFFFu : 0;
            }
            else
            {
                const uint32_t g = r < 52 ? (uint32_t)std::lround(128 - std::max(0.0f, r - 40) * 2) : 128;
                c = 0xFF000000u | g << 16 | g << 8 | g;
            }
            (*px)[(size_t)y * 128 + x] = c;
        }
}

// A sheet of floating-number glyphs: cell g (four to a row, texture y down) holds digit g as seven
// segments 3 texels thick in a 16 x 26 box, 10 a minus and 11 a plus, in the colour with a black
// edge one texel wide; transparent elsewhere.
inline void PaintFloaterGlyphs(std::vector<uint32_t>* px, uint32_t colour)
{
    // Segments a (top), b, c (right, top to bottom), d (bottom), e, f (left, bottom to top), g.
    static const uint8_t kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const auto lit = [](unsigned glyph, int x, int y) {
        const uint8_t segments = glyph < 10 ? kDigits[glyph] : 0x40;
        const bool a = y >= 3 && y < 6 && x >= 8 && x < 24, d = y >= 26 && y < 29 && x >= 8 && x < 24;
        const bool g = y >= 15 && y < 18 && x >= 8 && x < 24;
        const bool right = x >= 21 && x < 24, left = x >= 8 && x < 11;
        const bool upper = y >= 3 && y < 17, lower = y >= 16 && y < 29;
        const bool on[7] = {a, right && upper, right && lower, d, left && lower, left && upper, g};
        for (unsigned k = 0; k < 7; ++k)
            if ((segments >> k & 1) && on[k])
                return true;
        return glyph == 11 && x >= 15 && x < 18 && y >= 9 && y < 24;
    };
    for (unsigned glyph = 0; glyph < 12; ++glyph)
    {
        const unsigned cx = (glyph % 4) * 32, cy = (glyph / 4) * 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                uint32_t c = 0;
                if (lit(glyph, x, y))
                    c = colour;
                else
                    for (int dy = -1; dy <= 1 && !c; ++dy)
                        for (int dx = -1; dx <= 1 && !c; ++dx)
                            if (lit(glyph, x + dx, y + dy))
                                c = 0xFF000000u;
                (*px)[(size_t)(cy + y) * 128 + cx + x] = c;
            }
    }
}

// The compass's flags: in each 32 x 32 cell a dark pole from the cell's middle (the flag's foot)
// up to 3 texels from the top (texture y down) and a pennant beside its top, from x 18 to 29 and
// y 3 to 11: the party flag blue, heroes 1-3 green, yellow and red (cells 0-3); cells 4-7 the same
// lit, the pennant ringed in white.
inline void PaintCompassFlags(std::vector<uint32_t>* px)
{
    const uint32_t colours[4] = {0xFF40A0FFu, 0xFF60E060u, 0xFFE0E040u, 0xFFE06060u};
    for (unsigned cell = 0; cell < 8; ++cell)
    {
        const unsigned cx = (cell % 4) * 32, cy = (cell / 4) * 32;
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 32; ++x)
            {
                uint32_t c = 0;
                const bool pennant = x >= 18 && x < 30 && y >= 3 && y < 12;
                if (x >= 15 && x < 18 && y >= 3 && y <= 16)
                    c = 0xFF303030u;
                else if (pennant)
                    c = colours[cell % 4];
                else if (cell >= 4 && x >= 16 && x < 32 && y >= 1 && y < 14)
                    c = 0xFFFFFFFFu;
                (*px)[(size_t)(cy + y) * 128 + cx + x] = c;
            }
    }
}

// Under the compass's command buttons: a dark bronze band along the upper half of the ring they
// sit on (from 0.359 to 0.484 of the side out from the middle, texture y down), transparent
// elsewhere.
inline void PaintCompassButtonBacking(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 128; ++y)
        for (unsigned x = 0; x < 128; ++x)
        {
            const float fx = ((float)x + 0.5f) / 128 - 0.5f, fy = ((float)y + 0.5f) / 128 - 0.5f;
            const float r2 = fx * fx + fy * fy;
            (*px)[(size_t)y * 128 + x] = fy < 0 && r2 > 0.129f && r2 < 0.2346f ? 0xB0302418u : 0;
        }
}

// The compass's command buttons: in each 64 x 64 cell (four to a row) a round button of radius 15
// in the middle, a lighter rim round a face, transparent outside. Cells 0-23 are the flag buttons,
// button i = cell % 4 (the party flag blue, the heroes' green, yellow and red) in the look
// cell / 4: plain, lit, placed (greenish face), lit while placed, being placed (golden face),
// disabled (grey, its flag grey); each shows a white pole with its flag. Cells 24-26 are the clear
// button: a red cross, lit brighter, or grey while no flag is placed.
inline void PaintCompassButtons(std::vector<uint32_t>* px)
{
    constexpr uint32_t kFaces[6] = {0xFF404858u, 0xFF68789Cu, 0xFF2E6040u, 0xFF4E9A66u, 0xFFA07C28u, 0xFF3A3A3Au};
    constexpr uint32_t kFlags[4] = {0xFF40A0FFu, 0xFF60E060u, 0xFFE0E040u, 0xFFE06060u};
    constexpr uint32_t kClearFaces[3] = {0xFF503030u, 0xFF804040u, 0xFF3A3A3Au};
    constexpr uint32_t kClearCross[3] = {0xFFFF5040u, 0xFFFFA090u, 0xFF707070u};
    const auto lighter = [](uint32_t c) {
        uint32_t out = 0xFF000000u;
        for (unsigned shift : {0u, 8u, 16u})
            out |= std::min<uint32_t>(255, ((c >> shift) & 0xFF) + 60) << shift;
        return out;
    };
    for (unsigned y = 0; y < 512; ++y)
        for (unsigned x = 0; x < 256; ++x)
        {
            const unsigned cell = (y / 64) * 4 + x / 64;
            const float fx = (float)(x % 64) + 0.5f - 32, fy = (float)(y % 64) + 0.5f - 32;
            const float r = std::sqrt(fx * fx + fy * fy);
            uint32_t c = 0;
            if (cell < 27 && r <= 15)
            {
                const bool clear = cell >= 24;
                const uint32_t face = clear ? kClearFaces[cell - 24] : kFaces[cell / 4];
                c = r > 13 ? lighter(face) : face;
                if (!clear)
                {
                    const bool disabled = cell / 4 == 5;
                    if (fx >= -5 && fx < -3 && fy >= -8 && fy < 9)
                        c = disabled ? 0xFF808080u : 0xFFFFFFFFu;
                    else if (fx >= -3 && fy >= -8 && fy < 1 && fx - -3 < (fy < -3.5f ? fy + 8 : 1 - fy) * 1.6f)
                        c = disabled ? 0xFF606060u : kFlags[cell % 4];
                }
                else if (std::fabs(std::fabs(fx) - std::fabs(fy)) < 1.6f && std::fabs(fx) < 7)
                    c = kClearCross[cell - 24];
            }
            (*px)[(size_t)y * 256 + x] = c;
        }
}

// The feat medals: in each 64 x 96 cell a ribbon from the top edge to a disc of radius 22 centred
// 58 texels down, in the cell's colour with a rim a quarter darker (the fourth cell a plaque
// instead of a disc); the rest of the art clear.
inline void PaintFeatMedals(std::vector<uint32_t>* px)
{
    for (unsigned y = 0; y < 128; ++y)
        for (unsigned x = 0; x < 256; ++x)
        {
            uint32_t c = 0;
            const unsigned cell = x / 64;
            const float fx = (float)(x % 64) + 0.5f - 32, fy = (float)y + 0.5f;
            if (y < 96)
            {
                const uint32_t metal = FEAT_MEDAL_COLORS[cell];
                const uint32_t rim = 0xFF000000u | (((metal >> 16 & 0xFF) * 3 / 4) << 16) |
                                     (((metal >> 8 & 0xFF) * 3 / 4) << 8) | ((metal & 0xFF) * 3 / 4);
                const float r = std::sqrt(fx * fx + (fy - 58) * (fy - 58));
                const bool body = cell < 3 ? r <= 22 : std::fabs(fx) <= 22 && std::fabs(fy - 58) <= 18;
                const bool edge = cell < 3 ? r > 19 : std::fabs(fx) > 19 || std::fabs(fy - 58) > 15;
                if (body)
                    c = edge ? rim : metal;
                else if (fy < 40 && std::fabs(fx) < 9)
                    c = 0xFF7A2430u; // the ribbon
            }
            (*px)[(size_t)y * 256 + x] = c;
        }
}

// The effect bar's status icons (PaintEffectStatus): each cell a dark ground in a lighter frame
// with a symbol in its upper half, where the icon's number or percentage does not cover it: the
// mission status a pennant on a pole, grey while the mission is open and gold once done; the
// counter three tally strokes; morale a green chevron up, or a red one down.
inline bool IsEffectStatusArt(uint32_t id)
{
    return id == EFFECT_MISSION_ART || id == EFFECT_COUNTER_ART || id == EFFECT_MORALE_UP_ART ||
           id == EFFECT_MORALE_DOWN_ART;
}
inline uint32_t EffectStatusColor(uint32_t id, unsigned cell, float u, float v)
{
    const float edge = std::min(std::min(u, v), std::min(1 - u, 1 - v));
    if (edge < 0.06f)
        return 0xFF8C8470u;
    bool ink = false;
    uint32_t color = 0xFFE8E0D0u;
    switch (id)
    {
        case EFFECT_MISSION_ART:
            ink = NearSegment(u, v, 0.30f, 0.14f, 0.30f, 0.56f, 0.035f) ||
                  InsidePolygon({{0.33f, 0.14f}, {0.72f, 0.25f}, {0.33f, 0.36f}}, u, v);
            color = cell ? 0xFFE8C040u : 0xFFA0A8B0u;
            break;
        case EFFECT_COUNTER_ART:
            for (const float x : {0.22f, 0.34f, 0.46f})
                ink = ink || NearSegment(u, v, x, 0.14f, x, 0.42f, 0.035f);
            break;
        default:
        {
            const bool up = id == EFFECT_MORALE_UP_ART;
            const float tip = up ? 0.14f : 0.42f, foot = up ? 0.36f : 0.20f;
            ink = NearSegment(u, v, 0.14f, foot, 0.30f, tip, 0.05f) || NearSegment(u, v, 0.30f, tip, 0.46f, foot, 0.05f);
            color = up ? 0xFF58D060u : 0xFFE05048u;
            break;
        }
    }
    return ink ? color : 0xFF1C2026u;
}
inline void PaintEffectStatus(std::vector<uint32_t>* px, uint32_t id, unsigned width, unsigned height, unsigned cell)
{
    const unsigned side = cell ? cell : width, columns = width / side, rows = height / side;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const bool inside = x / side < columns && y / side < rows;
            const float u = ((float)(x % side) + 0.5f) / (float)side, v = ((float)(y % side) + 0.5f) / (float)side;
            (*px)[(size_t)y * width + x] = inside ? EffectStatusColor(id, (y / side) * columns + x / side, u, v) : 0;
        }
}

// The tournament window's art on a transparent ground: a pale bracket "[" down the left of the
// bracket art's used part (texels 16 to 63); the sort icons as bars, three for one by one, two
// pairs for in pairs, the lit cells brighter.
inline void PaintTournArt(std::vector<uint32_t>* px, uint32_t id, unsigned width, unsigned height)
{
    std::fill(px->begin(), px->end(), 0u);
    auto bar = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint32_t c)
    {
        for (unsigned y = y0; y < y1 && y < height; ++y)
            for (unsigned x = x0; x < x1 && x < width; ++x)
                (*px)[(size_t)y * width + x] = c;
    };
    if (id == TOURN_BRACKET_ART)
    {
        const uint32_t c = 0xFFD8C890u;
        bar(20, 2, 24, 62, c);
        bar(20, 2, 44, 6, c);
        bar(20, 58, 44, 62, c);
        return;
    }
    for (unsigned cell = 0; cell < 4; ++cell)
    {
        const unsigned x = cell * 24;
        const uint32_t c = cell % 2 ? 0xFFFFF0C0u : 0xFFB0A890u;
        if (cell < 2)
            for (unsigned row = 0; row < 3; ++row)
                bar(x + 4, 5 + row * 6, x + 20, 8 + row * 6, c);
        else
            for (unsigned row = 0; row < 2; ++row)
            {
                bar(x + 4, 4 + row * 9, x + 20, 6 + row * 9, c);
                bar(x + 4, 8 + row * 9, x + 20, 10 + row * 9, c);
            }
    }
}

// The item image's cells: the background a dark translucent well with a lighter rim (cell 0, the
// plain slot; the others tinted a little by their index), the overlay a thin light border round a
// clear middle.
inline void PaintItemSlotArt(std::vector<uint32_t>* px, const ArtSpec& art)
{
    const unsigned columns = art.width / art.cellWidth, rows = art.height / art.cellHeight;
    for (unsigned y = 0; y < art.height; ++y)
        for (unsigned x = 0; x < art.width; ++x)
        {
            const unsigned cx = x % art.cellWidth, cy = y % art.cellHeight;
            const unsigned col = x / art.cellWidth, row = y / art.cellHeight;
            uint32_t& t = (*px)[(size_t)y * art.width + x];
            if (col >= columns || row >= rows)
            {
                t = 0;
                continue;
            }
            const unsigned cell = row * columns + col;
            const unsigned edge = std::min(std::min(cx, cy), std::min(art.cellWidth - 1 - cx, art.cellHeight - 1 - cy));
            if (art.id == ITEM_OVERLAY_ART)
                t = edge < 2 ? 0x90D8CCB0 : 0;
            else
                t = edge < 2 ? 0xE0706070 : 0xC0000000 | (0x28 + 8 * cell) << 16 | 0x24 << 8 | (0x2C + 4 * cell);
        }
}

// A dark blue wash that lets the backdrop show through: faint at the top (the texture's first
// rows), deeper towards the bottom, where the pages' text stands.
inline void PaintStoreOverlay(std::vector<uint32_t>* px, unsigned width, unsigned height)
{
    for (unsigned y = 0; y < height; ++y)
    {
        const uint32_t alpha = 0x28 + 0x58 * y / (height - 1);
        for (unsigned x = 0; x < width; ++x)
            (*px)[(size_t)y * width + x] = alpha << 24 | 0x0c1420;
    }
}

// The banner and its sides: a dusk sky lightening towards the horizon (rows count from the top)
// over a dark ridge, so that the white texts over its right half read; the banner has a gold rim.
inline void PaintStoreBanner(std::vector<uint32_t>* px, unsigned width, unsigned height, bool rim)
{
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const float t = (float)y / (float)(height - 1);
            const float ridge = 0.72f + 0.08f * std::sin((float)x * 0.013f) + 0.04f * std::sin((float)x * 0.051f);
            uint32_t r = (uint32_t)(24 + 120 * t), g = (uint32_t)(20 + 60 * t), b = (uint32_t)(70 + 40 * t);
            if (t > ridge)
                r = 18, g = 22, b = 34;
            const unsigned edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
            if (rim && edge < 3)
                r = 0xD8, g = 0xB0, b = 0x48;
            (*px)[(size_t)y * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
}

// The image buttons' cells, rows from the top: a plate at rest (dim), lit (bright), selected
// (gold) and the glow (a soft warm disc whose alpha falls off to its rim). Each list has its own
// hue so that the buttons tell apart.
inline void PaintStoreButtonCells(std::vector<uint32_t>* px, uint32_t id)
{
    unsigned list = 0;
    for (unsigned i = 0; i < 5; ++i)
        if (STORE_BUTTON_ARTS[i] == id)
            list = i;
    const uint32_t hues[5][3] = {{70, 110, 170}, {150, 70, 60}, {60, 140, 90}, {170, 140, 50}, {110, 80, 160}};
    for (unsigned y = 0; y < 128; ++y)
        for (unsigned x = 0; x < 128; ++x)
        {
            const unsigned cell = (y / 64) * 2 + x / 64;
            const float dx = (float)(x % 64) - 31.5f, dy = (float)(y % 64) - 31.5f;
            const float r = std::sqrt(dx * dx + dy * dy) / 28.0f;
            uint32_t argb = 0;
            if (cell == 3)
            {
                const float a = r < 1.1f ? (1.1f - r) / 1.1f : 0.0f;
                argb = (uint32_t)(a * 255) << 24 | 0xFFE890;
            }
            else if (r <= 1.0f)
            {
                const float light = cell == 0 ? 0.55f : cell == 1 ? 1.0f : 0.8f;
                uint32_t c[3] = {hues[list][0], hues[list][1], hues[list][2]};
                if (cell == 2)
                    c[0] = 0xD8, c[1] = 0xB0, c[2] = 0x48;
                const float shade = light * (1.0f - 0.35f * r);
                argb = 0xFF000000u | (uint32_t)(c[0] * shade) << 16 | (uint32_t)(c[1] * shade) << 8 | (uint32_t)(c[2] * shade);
                if (r > 0.88f)
                    argb = 0xFFD8C8A0;
            }
            (*px)[(size_t)y * 128 + x] = argb;
        }
}

// The strip: a band of warm dusk over its upper 24 rows, a gold line at its foot, clear below.
// The panel: a dark blue plate with a soft rim (the other art a warmer plate). The hover frame,
// which multiplies what lies under it by twice its colour: a light rim two texels wide that
// brightens the picture's edge, mid grey inside, which leaves the picture as it is.
inline void PaintStoreSkin(std::vector<uint32_t>* px, uint32_t id, unsigned width, unsigned height)
{
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const unsigned edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
            uint32_t argb = 0;
            if (id == STORE_STRIP_ART)
                argb = y < 22 ? 0xE0000000u | (0x30 + 2 * y) << 16 | (0x20 + y) << 8 | 0x38 : y < 24 ? 0xFFD8B048 : 0;
            else if (id == STORE_HOVER_ART)
                argb = edge < 2 ? 0xFFFFF0C0 : 0xFF808080; // drawn doubled over what is under it: grey leaves it
            else
            {
                const bool warm = id == STORE_PANEL_ALT_ART;
                argb = edge < 3 ? 0xFFB09058 : warm ? 0xD8302418 : 0xD0101828;
            }
            (*px)[(size_t)y * width + x] = argb;
        }
}

inline void PaintStoreItemPicture(std::vector<uint32_t>* px, uint32_t gold = 0xFFE0B040)
{
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x)
        {
            const float dx = (float)x - 127.5f, dy = (float)y - 127.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            uint32_t argb = 0xFF1C2230;
            if (r < 96)
            {
                const float shade = 1.0f - 0.4f * r / 96;
                argb = 0xFF000000u | (uint32_t)(((gold >> 16) & 0xFF) * shade) << 16 |
                       (uint32_t)(((gold >> 8) & 0xFF) * shade) << 8 | (uint32_t)((gold & 0xFF) * shade);
                if ((std::fabs(dx) < 12 && std::fabs(dy) < 56) || (std::fabs(dy) < 12 && std::fabs(dx) < 56))
                    argb = 0xFFFFF4D0;
            }
            else if (r < 104)
                argb = 0xFF806020;
            (*px)[(size_t)y * 256 + x] = argb;
        }
}

inline std::vector<uint32_t> ArtPixels(const ArtSpec& art)
{
    std::vector<uint32_t> px((size_t)art.width * art.height);
    const unsigned ring = std::min<unsigned>(4, std::min(art.width, art.height) / 4);
    for (unsigned y = 0; y < art.height; ++y)
        for (unsigned x = 0; x < art.width; ++x)
        {
            uint32_t shade;
            if (art.cellWidth)
            {
                const unsigned columns = art.width / art.cellWidth;
                const unsigned cx = x / art.cellWidth, cy = y / art.cellHeight;
                shade = 2 + (cx < columns ? cy * columns + cx : 999);
            }
            else
            {
                const bool edge = x < ring || y < ring || x >= art.width - ring ||
                                  y >= art.height - ring;
                shade = edge ? 1 : 0;
                if (!edge && art.id == OVERLAY_PANEL_ART)
                {
                    px[(size_t)y * art.width + x] = 0;
                    continue;
                }
            }
            px[(size_t)y * art.width + x] = ArtColor(art.id, shade);
        }
    if (art.id == STORE_OVERLAY_ART)
        PaintStoreOverlay(&px, art.width, art.height);
    if (art.id == STORE_ITEM_PICTURE_ART)
        PaintStoreItemPicture(&px);
    for (unsigned i = 0; i < 10; ++i)
        if (art.id == STORE_PRODUCT_PICTURE_ARTS[i])
            PaintStoreItemPicture(&px, STORE_PRODUCT_PICTURE_GOLDS[i]);
    for (uint32_t id : STORE_BUTTON_ARTS)
        if (art.id == id)
            PaintStoreButtonCells(&px, art.id);
    if (art.id == STORE_STRIP_ART || art.id == STORE_PANEL_ART || art.id == STORE_PANEL_ALT_ART ||
        art.id == STORE_HOVER_ART)
        PaintStoreSkin(&px, art.id, art.width, art.height);
    if (art.id == STORE_BANNER_ART || art.id == STORE_BANNER_SIDE_ART)
        PaintStoreBanner(&px, art.width, art.height, art.id == STORE_BANNER_ART);
    if (art.id == RULE_MARKS_ART)
        PaintRuleMarks(&px);
    if (art.id == PARTY_MARKS_ART)
        PaintPartyMarks(&px);
    if (art.id == ROOT_BUTTONS_ART)
        PaintRootButtons(&px, art.width);
    if (art.id == DIALOG_ICONS_ART)
        PaintDialogIcons(&px, art.width);
    for (unsigned cursor = 0; cursor < 6; ++cursor)
        if (art.id == CURSOR_ARTS[cursor])
            PaintCursor(&px, cursor);
    if (art.id == WORLD_CURSOR_HOSTILE_ART || art.id == WORLD_CURSOR_AGENT_ART)
        PaintWorldCursor(&px, art.id);
    if (art.id == ICON_OVERLAYS_ART)
        PaintIconOverlays(&px, art.width, art.height);
    if (art.id == SKILL_FRAMES_ART)
        PaintSkillFrames(&px, art.width, art.height);
    if (IsSkillOverlayArt(art.id))
        PaintSkillOverlays(&px, art.id, art.width, art.height, art.cellWidth, art.cellHeight);
    if (IsEffectStatusArt(art.id))
        PaintEffectStatus(&px, art.id, art.width, art.height, art.cellWidth);
    if (IsCardPlaceArt(art.id))
        PaintCardPlace(&px, art.id, art.width, art.height);
    if (art.id == CHAR_INFO_BACK_ART)
        PaintCharInfoBack(&px, art.width, art.height);
    if (art.id == ACCOUNT_PAGE_ART || art.id == ACCOUNT_PAGE_ART_COOL)
        PaintAccountPage(&px, art.id, art.width, art.height);
    if (art.id == CHAR_CARD_BAND_ART)
        PaintCharCardBand(&px, art.width, art.height);
    if (art.id == SPEECH_BUBBLE_ART)
        PaintSpeechBubble(&px);
    if (art.id == PARTY_ICON_ART)
        PaintPartyIcon(&px);
    if (art.id == QUEST_RING_ART)
        PaintQuestRing(&px);
    if (art.id == COMPASS_BUTTONS_ART)
        PaintCompassButtons(&px);
    if (art.id == COMPASS_BUTTON_BACKING_ART)
        PaintCompassButtonBacking(&px);
    if (art.id == COMPASS_FLAGS_ART)
        PaintCompassFlags(&px);
    for (unsigned i = 0; i < 5; ++i)
        if (art.id == FLOATER_GLYPH_ARTS[i])
            PaintFloaterGlyphs(&px, FLOATER_GLYPH_COLOURS[i]);
    if (art.id == COMPASS_MAP_FALLBACK_ART)
        PaintCompassMapFallback(&px);
    if (art.id == COMPASS_ROSE_ART || art.id == COMPASS_GLASS_ART || art.id == COMPASS_SHADE_ART)
        PaintCompassRose(&px, art.id);
    if (art.id == FEAT_MEDALS_ART)
        PaintFeatMedals(&px);
    if (art.id == TOURN_BRACKET_ART || art.id == TOURN_SORT_ICONS_ART)
        PaintTournArt(&px, art.id, art.width, art.height);
    if (IsBookArt(art.id))
        PaintBookArt(&px, art.id, art.width, art.height);
    if (art.id == SKILL_MENU_ICONS_ART)
        PaintSkillMenuIcons(&px, art.width, art.height);
    if (art.id == CREATE_PORTRAIT_FRAME_ART || art.id == ICON_SELECTED_FRAME_ART ||
        art.id == TIP_FILLED_BORDER_ART || art.id == STAT_BAR_BORDER_ART)
        PaintHollow(&px, art.width, art.height);
    if (art.id == WEAPON_SLOT_BACK_ART || art.id == WEAPON_KEY_CAPS_ART)
        PaintWeaponSlotArt(&px, art.id);
    if (art.id == RANK_BUTTONS_ART)
        PaintRankButtons(&px);
    if (art.id == START_MENU_BAR_ART)
        PaintStartMenuBar(&px);
    if (art.id == START_MENU_POPUP_ART)
        PaintStartMenuPopup(&px);
    if (art.id == TOUCH_KEY_BUTTONS_ART)
        PaintTouchKeyButtons(&px);
    if (art.id == DECK_TOGGLE_ART)
        PaintDeckToggle(&px);
    if (art.id == ITEM_FRAME_ART || art.id == ITEM_OVERLAY_ART)
        PaintItemSlotArt(&px, art);
    if (art.id == TEMPLATE_ICONS_ART)
        PaintTemplateIcons(&px);
    if (art.id == VISIBILITY_ICONS_ART)
        PaintVisibilityIcons(&px);
    if (art.id == EQUIPMENT_PANEL_OWN_ART || art.id == EQUIPMENT_PANEL_HERO_ART)
        PaintEquipmentPanel(&px, art.width, art.height,
                            art.id == EQUIPMENT_PANEL_OWN_ART ? EQUIPMENT_PANEL_OWN_FILL : EQUIPMENT_PANEL_HERO_FILL);
    if (art.id == SALVAGE_ICONS_ART)
        PaintSalvageMaterials(&px, art.width, art.height, 0);
    if (art.id == SALVAGE_ENTRY_ICONS_ART)
        PaintSalvageMaterials(&px, art.width, art.height, 3);
    if (art.id == 175123)
        PaintSwatchArt(&px);
    if (art.id == OBSERVE_BUTTONS_ART)
        PaintObserveButtons(&px);
    // The filter buttons' check mark: a green tick on nothing.
    if (art.id == 919264)
        for (unsigned y = 0; y < art.height; ++y)
            for (unsigned x = 0; x < art.width; ++x)
            {
                const int fx = (int)x, fy = (int)y;
                const bool shortStroke = fx >= 6 && fx <= 13 && std::abs((fy - 16) - (fx - 6)) <= 1;
                const bool longStroke = fx >= 13 && fx <= 27 && std::abs((fy - 23) + (fx - 13)) <= 1;
                px[(size_t)y * art.width + x] = shortStroke || longStroke ? 0xFF40E040u : 0u;
            }
    // The vendor's bag-button light, the filter buttons' and the observer buttons' light: a faint
    // white veil with a brighter rim.
    if (art.id == 919096 || art.id == 919266 || art.id == OBSERVE_HIGHLIGHT_ART)
        for (unsigned y = 0; y < art.height; ++y)
            for (unsigned x = 0; x < art.width; ++x)
            {
                const bool rim = x < 2 || y < 2 || x >= art.width - 2u || y >= art.height - 2u;
                px[(size_t)y * art.width + x] = rim ? 0x90FFFFFFu : 0x30FFFFFFu;
            }
    if (art.id == EMBLEM_ENTRY_ART)
        PaintEmblemEntryArt(&px);
    if (art.id == INV_SLOT_BACKGROUNDS_ART)
        PaintInvSlotBackgrounds(&px, art.width);
    if (art.id == INV_CURSOR_TARGET_ART || art.id == INV_CURSOR_KIT1_ART || art.id == INV_CURSOR_KIT2_ART)
        PaintInvTargetCursor(&px, art.id - INV_CURSOR_TARGET_ART);
    if (art.id == INV_CURSOR_TOOL1_ART || art.id == INV_CURSOR_TOOL2_ART || art.id == INV_CURSOR_DYE_ART)
        PaintInvCursorPicture(&px, art.id - INV_CURSOR_TOOL1_ART);
    for (unsigned faction = 0; faction < 4; ++faction)
        if (art.id == FACTION_ICON_ARTS[faction])
            PaintFactionIcon(&px, faction);
    return px;
}

inline void Put16(std::vector<uint8_t>* f, size_t at, uint32_t v)
{
    (*f)[at] = (uint8_t)v;
    (*f)[at + 1] = (uint8_t)(v >> 8);
}

// An uncompressed 32-bit TGA (image type 2), rows top first: the 18 header bytes and four bytes
// per texel in B, G, R, A order.
inline std::vector<uint8_t> Tga32(unsigned width, unsigned height, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> f(18 + argb.size() * 4, 0);
    f[2] = 2;
    Put16(&f, 12, width);
    Put16(&f, 14, height);
    f[16] = 32;
    f[17] = 0x28; // 8 alpha bits, the origin at the top left
    for (size_t i = 0; i < argb.size(); ++i)
    {
        const uint32_t p = argb[i];
        f[18 + 4 * i] = (uint8_t)p;
        f[19 + 4 * i] = (uint8_t)(p >> 8);
        f[20 + 4 * i] = (uint8_t)(p >> 16);
        f[21 + 4 * i] = (uint8_t)(p >> 24);
    }
    return f;
}

inline std::vector<uint8_t> ArtFile(const ArtSpec& art)
{
    return Tga32(art.width, art.height, ArtPixels(art));
}

// The archive file id of the form file.
constexpr uint32_t FORM_FILE_ID = 96337;

// The root's window buttons: 21 x 21 with 2 between them and from the screen's top-right
// corner, minimise, restore and exit from left to right.
constexpr float ROOT_BUTTON_SIZE = 21;
constexpr float ROOT_BUTTON_GAP = 2;

// The login screen's forms (y counts up from the bottom edge; T anchors there, B to the top): the
// login dialog beside the news at the screen's left, clear of it down to the smallest screen laid
// out (792 units wide), and the options
// button, hide-interface toggle and bottom bar along the bottom; the agreement and the e-mail
// dialogs in the middle too.
inline std::u16string LoginFormText()
{
    return u"[ActFrLogin]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"Login = 380, 214, 340, 330, L\r\n"
           u"Eula = 232, 124, 560, 540\r\n"
           u"ValidationError = 332, 234, 360, 300\r\n"
           u"Rename = 332, 204, 360, 360\r\n"
           u"ChooseAccount = 352, 234, 320, 300\r\n"
           u"Motd = 24, 240, 330, 420, LB\r\n"
           u"BottomBar = 0, 0, 1024, 40, LRT\r\n"
           u"OptionsBtn = 16, 8, 140, 24, LT\r\n"
           u"HideUi = 168, 10, 20, 20, LT\r\n"
           u"[ActDlgLogin]\r\n"
           u"DefSize = 320, 290\r\n"
           u"Login = 10, 132, 300, 150, LT\r\n"
           u"BtnLogin = 10, 98, 300, 28, LT\r\n"
           u"TxtTerritory = 10, 70, 140, 22, LT\r\n"
           u"DrpTerritory = 160, 70, 150, 22, LT\r\n"
           u"BtnCreate = 10, 66, 300, 20, LT\r\n"
           u"BtnForgot = 10, 46, 300, 20, LT\r\n"
           u"BtnNetDiag = 10, 26, 300, 20, LT\r\n"
           u"UrlSupport = 10, 6, 300, 20, LT\r\n"
           u"[ActCtlLogin]\r\n"
           u"DefSize = 300, 150\r\n"
           u"TxtAccount = 0, 130, 300, 20, LT\r\n"
           u"EditAccount = 0, 102, 300, 26, LT\r\n"
           u"BtnRemember = 0, 80, 300, 20, LT\r\n"
           u"TxtPassword = 0, 54, 300, 20, LT\r\n"
           u"EditPassword = 0, 26, 300, 26, LT\r\n"
           u"BtnRememberPass = 0, 4, 300, 20, LT\r\n"
           u"[ActDlgEula]\r\n"
           u"DefSize = 540, 500\r\n"
           u"TxtTitle = 10, 462, 520, 30, LT\r\n"
           u"TxtEula = 10, 56, 520, 400, LT\r\n"
           u"BtnAccept = 150, 16, 110, 28, LT\r\n"
           u"BtnDecline = 280, 16, 110, 28, LT\r\n"
           u"[Motd]\r\n"
           u"DefSize = 330, 420\r\n"
           u"Announce = 0, 390, 330, 30, LT\r\n"
           u"List = 0, 6, 330, 380, LT\r\n";
}

// The account windows' forms (y up from the bottom as above): the title along the top and the
// buttons along the bottom bar, cancel and back at its left, the next step at its right; the page
// in the middle, the type page's explanation above its buttons, the publisher's note below them.
// The editing window's form is of the smallest screen the interface lays out (792 x 536), which a
// window is at least.
inline std::u16string AccountFormText()
{
    return u"[ActCreate-Base]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"BottomBar = 0, 0, 1024, 60, LRT\r\n"
           u"TopBarText = 0, 716, 1024, 40, LRB\r\n"
           u"BtnPrev = 16, 16, 140, 28, LT\r\n"
           u"BtnCreate = 868, 16, 140, 28, RT\r\n"
           u"Email = 212, 90, 600, 600\r\n"
           u"[ActCrEmail]\r\n"
           u"DefSize = 600, 600\r\n"
           u"Border = 0, 0, 600, 600, LT\r\n"
           u"EmailExplain = 20, 540, 560, 50, LT\r\n"
           u"EmailPolicyText = 20, 500, 560, 36, LT\r\n"
           u"EmailAgeText = 20, 460, 560, 36, LT\r\n"
           u"EmailText = 20, 420, 300, 22, LT\r\n"
           u"EmailEdit = 20, 392, 400, 26, LT\r\n"
           u"ErrorEmailImg = 430, 390, 32, 32, LT\r\n"
           u"ErrorEmail = 470, 392, 120, 26, LT\r\n"
           u"EmailVerifyText = 20, 352, 300, 22, LT\r\n"
           u"EmailVerifyEdit = 20, 324, 400, 26, LT\r\n"
           u"ErrorEmailVerifyImg = 430, 322, 32, 32, LT\r\n"
           u"ErrorEmailVerify = 470, 324, 120, 26, LT\r\n"
           u"PasswordText = 20, 284, 300, 22, LT\r\n"
           u"PasswordEdit = 20, 256, 400, 26, LT\r\n"
           u"ErrorPasswordImg = 430, 254, 32, 32, LT\r\n"
           u"ErrorPassword = 470, 256, 120, 26, LT\r\n"
           u"PasswordVerifyText = 20, 216, 300, 22, LT\r\n"
           u"PasswordVerifyEdit = 20, 188, 400, 26, LT\r\n"
           u"ErrorPasswordVerifyImg = 430, 186, 32, 32, LT\r\n"
           u"ErrorPasswordVerify = 470, 188, 120, 26, LT\r\n"
           u"[ActEdit-Base]\r\n"
           u"DefSize = 792, 536\r\n"
           u"BottomBar = 0, 0, 792, 60, LRT\r\n"
           u"TopBarText = 0, 484, 792, 40, LRB\r\n"
           u"BtnCancel = 16, 16, 140, 28, LT\r\n"
           u"BtnPrev = 164, 16, 140, 28, LT\r\n"
           u"BtnNext = 636, 16, 140, 28, RT\r\n"
           u"BtnChange = 636, 16, 140, 28, RT\r\n"
           u"BtnReset = 636, 16, 140, 28, RT\r\n"
           u"AccountEditWeb = 146, 62, 500, 420\r\n"
           u"Email = 146, 62, 500, 420\r\n"
           u"Password = 146, 62, 500, 420\r\n"
           u"PasswordReset = 146, 62, 500, 420\r\n"
           u"Border = 146, 64, 500, 416\r\n"
           u"TypeExplainText = 166, 388, 460, 84\r\n"
           u"TypeAccountNameBtn = 246, 340, 300, 30\r\n"
           u"TypePasswordBtn = 246, 300, 300, 30\r\n"
           u"TypeAddressBtn = 246, 260, 300, 30\r\n"
           u"PlayTavoExplain = 166, 80, 460, 80\r\n"
           u"[ActEditWeb]\r\n"
           u"DefSize = 500, 420\r\n"
           u"TxtTitle = 10, 380, 480, 30, LT\r\n"
           u"TxtFirst = 10, 330, 480, 22, LT\r\n"
           u"EditName = 10, 300, 480, 26, LT\r\n"
           u"EditOld = 10, 300, 480, 26, LT\r\n"
           u"EditAccount = 10, 300, 480, 26, LT\r\n"
           u"TxtSecond = 10, 260, 480, 22, LT\r\n"
           u"EditPassword = 10, 230, 480, 26, LT\r\n"
           u"EditNew = 10, 230, 480, 26, LT\r\n"
           u"BtnDone = 180, 10, 140, 28, LT\r\n";
}

// The pregame's forms (y up from the bottom as above): the network indicator in the top-left
// corner; on character selection the cards in a band above the bottom row of buttons, the slot
// count above the cards with the sort order over it, the online status over the cards' right end
// above Play, the info panel at the right under the root's window buttons, log out, account
// editing and the store link at the left of the bottom row and rename, delete, create and play at
// its right, the online store's link in the top-left corner under the network indicator;
// the choice of the character's kind with its title at the top, the cards in the middle and Back
// and Next at the bottom corners. The selection form is of the smallest screen the interface lays
// out (792 x 536): its seven buttons share the bottom row and the info panel ends above the online
// status with the panel's background below it, so that nothing overlaps on any larger screen.
inline std::u16string PregameFormText()
{
    return u"[UiPregame]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"DnStat = 8, 744, 16, 16, LB\r\n"
           u"[UiCharSelect]\r\n"
           u"DefSize = 792, 536\r\n"
           u"Selector = 16, 60, 760, 160, LRT\r\n"
           u"SlotCount = 16, 224, 300, 20, LT\r\n"
           u"Sort = 16, 250, 200, 52, LT\r\n"
           u"StatusOverride = 624, 226, 152, 26, RT\r\n"
           u"Info = 512, 292, 264, 176, RB\r\n"
           u"Logout = 16, 16, 100, 28, LT\r\n"
           u"EditAcct = 124, 16, 100, 28, LT\r\n"
           u"Store = 232, 16, 100, 28, LT\r\n"
           u"WebStore = 16, 488, 160, 28, LB\r\n"
           u"CharRename = 352, 16, 100, 28, RT\r\n"
           u"CharDelete = 460, 16, 100, 28, RT\r\n"
           u"CharCreate = 568, 16, 100, 28, RT\r\n"
           u"CharCreateNoChar = 568, 16, 100, 28, RT\r\n"
           u"Play = 676, 16, 100, 28, RT\r\n"
           u"PlayNoChar = 676, 16, 100, 28, RT\r\n"
           u"[CharCreate-PvpPvm]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"Title = 312, 690, 400, 40, B\r\n"
           u"Cards = 112, 120, 800, 540, LRTB\r\n"
           u"Back = 16, 16, 140, 28, LT\r\n"
           u"Next = 868, 16, 140, 28, RT\r\n";
}

// Character creation's forms (y up from the bottom as above). Every step shows the step title and
// the state bar along the top and Back (or Cancel) and Next (or Create) at the bottom corners; the
// panels a step shows have one place in all six steps: the card steps in the middle, the pickers
// over the whole screen (they place themselves at its sides), the body scale beside the character
// on its left and the colours on the right, the name at the foot with the modes on the right and
// the camera help on the left, the download row of the preview under the character.
inline std::u16string CreationFormText()
{
    const std::u16string places = u"DefSize = 1024, 768\r\n"
                                  u"StateTitle = 312, 724, 400, 28, B\r\n"
                                  u"State = 212, 680, 600, 40, B\r\n"
                                  u"StatePrev = 16, 16, 140, 28, LT\r\n"
                                  u"StateCancel = 16, 16, 140, 28, LT\r\n"
                                  u"StateNext = 868, 16, 140, 28, RT\r\n"
                                  u"StateCreate = 868, 16, 140, 28, RT\r\n"
                                  u"Chapter = 112, 110, 800, 540, LRTB\r\n"
                                  u"Profession = 32, 110, 960, 540, LRTB\r\n"
                                  u"Sex = 212, 110, 600, 540, LRTB\r\n"
                                  u"Appearance = 0, 56, 1024, 620, LRTB\r\n"
                                  u"BodyScale = 150, 0, 400, 768, TB\r\n"
                                  u"ItemColor = 684, 120, 320, 540, RTB\r\n"
                                  u"Doll = 412, 56, 200, 24, T\r\n"
                                  u"Name = 362, 60, 300, 56, T\r\n"
                                  u"Modes = 704, 140, 300, 120, RT\r\n"
                                  u"CameraHelp = 20, 140, 300, 160, LT\r\n";
    std::u16string text;
    for (const char16_t* state : {u"StateChapterSelection", u"StateProfession", u"StateSex", u"StateAppearance",
                                  u"StateBody", u"StateName"})
        text += u"[CharCreate-" + std::u16string(state) + u"]\r\n" + places;
    // The colours: five slots one above the other, each with its item's icon, its label above and
    // the swatches beside the icon (the head's with the show-head check under them).
    for (const char16_t* group : {u"ItemColorGroup", u"ItemColorGroupNoHelmColor"})
        text += u"[CharCreate-" + std::u16string(group) + u"]\r\n"
                u"DefSize = 320, 540\r\n"
                u"HeadLabel = 0, 518, 320, 20, LRB\r\n"
                u"Head = 0, 430, 320, 86, LRB\r\n"
                u"TorsoLabel = 0, 408, 320, 20, LRB\r\n"
                u"Torso = 0, 328, 320, 78, LRB\r\n"
                u"LegsLabel = 0, 306, 320, 20, LRB\r\n"
                u"Legs = 0, 226, 320, 78, LRB\r\n"
                u"HandsLabel = 0, 204, 320, 20, LRB\r\n"
                u"Hands = 0, 124, 320, 78, LRB\r\n"
                u"FeetLabel = 0, 102, 320, 20, LRB\r\n"
                u"Feet = 0, 22, 320, 78, LRB\r\n";
    text += u"[CharCreate-ItemColorPick]\r\n"
            u"DefSize = 320, 78\r\n"
            u"ItemIcon = 0, 7, 64, 64, LT\r\n"
            u"Colors = 72, 0, 248, 78, LRTB\r\n"
            u"[CharCreate-ItemColorPickHead]\r\n"
            u"DefSize = 320, 86\r\n"
            u"ItemIcon = 0, 22, 64, 64, LT\r\n"
            u"Colors = 72, 22, 248, 64, LRTB\r\n"
            u"ShowHead = 72, 0, 200, 20, LT\r\n"
            u"[CharCreate-ItemColorNoHelmColor]\r\n"
            u"DefSize = 320, 86\r\n"
            u"ItemIcon = 0, 22, 64, 64, LT\r\n"
            u"ShowHead = 72, 0, 200, 20, LT\r\n"
            u"[CharCreate-CameraHelp]\r\n"
            u"DefSize = 300, 160\r\n"
            u"ImgHelp = 0, 16, 64, 128, LT\r\n"
            u"TxtHelp = 72, 16, 228, 128, LRTB\r\n";
    return text;
}

// The store's form (y up from the bottom as above): the top bar with the logo, the navigation bar
// and the category bar along the top, one place in the middle for whichever page shows, the
// warning line under it and the back and next buttons at the bottom corners.
inline std::u16string StoreFormText()
{
    return u"[Store-Base]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"TopBar = 0, 728, 1024, 40, LRB\r\n"
           u"Logo = 16, 732, 240, 32, LB\r\n"
           u"NavBar = 0, 688, 1024, 36, LRB\r\n"
           u"Categories = 0, 648, 1024, 36, LRB\r\n"
           u"StartPage = 112, 84, 800, 556, LRTB\r\n"
           u"Store = 112, 84, 800, 556, LRTB\r\n"
           u"Promo = 112, 84, 800, 556, LRTB\r\n"
           u"Checkout = 112, 84, 800, 556, LRTB\r\n"
           u"Confirm = 112, 84, 800, 556, LRTB\r\n"
           u"Warning = 112, 54, 800, 24, LRT\r\n"
           u"BtnCancel = 16, 16, 140, 28, LT\r\n"
           u"BtnPrev = 16, 16, 140, 28, LT\r\n"
           u"BtnShopPrev = 16, 16, 140, 28, LT\r\n"
           u"BtnNext = 868, 16, 140, 28, RT\r\n"
           u"CheckoutNext = 868, 16, 140, 28, RT\r\n";
}

// The chat window's forms (y up from the bottom): the state button and the tab strip along the
// top, the log under them, the filter boxes above the message line at the bottom; on the whisper
// tab the name line takes the message line's left end.
inline std::u16string ChatFormText()
{
    return u"[GmChat]\r\n"
           u"DefSize = 440, 280\r\n"
           u"BtnStateSwitch = 0, 250, 40, 30, LT\r\n"
           u"Tabs = 44, 250, 396, 30, LRT\r\n"
           u"Log = 0, 58, 440, 190, LRTB\r\n"
           u"Filters = 0, 30, 440, 26, LRB\r\n"
           u"EditMessage = 0, 0, 440, 28, LRB\r\n"
           u"[GmChat-MessageOnly]\r\n"
           u"DefSize = 440, 280\r\n"
           u"EditMessage = 0, 0, 440, 28, LRB\r\n"
           u"[GmChat-NameAndMessage]\r\n"
           u"DefSize = 440, 280\r\n"
           u"EditName = 0, 0, 130, 28, LB\r\n"
           u"EditMessage = 134, 0, 306, 28, LRB\r\n";
}

// The game view's desktop HUD (y up from the bottom as above): the start menu, chat and skill
// monitor on the left, the skill bar with its bars and effects along the bottom middle, the
// bundle and the weapon sets right of it (clear of the chat's edit line), the target, mission progress and notices along the top middle with the mission status
// (the score boxes) under them, clear of the party window, the compass and task tracker on the
// right; the clock and the input guide in the corners. The party window's own form puts it at the
// right edge under the compass, its top edge kept there as it grows downward (its size is its own:
// the form's is the least).
// The hero and pet command panels (registry rows "AgentCommander0".."6", "PetCommanderPlayer",
// "PetCommanderHero0".."6"), at their own measure (about 318 x 133 and 318 x 93 with the dialog's
// frame), each hanging from a place of its own so that no two open on one another: the heroes'
// panels down the left, four to a column, 140 apart; the player's pet and the first four heroes'
// pets down a third column below the compass, 94 apart; the other heroes' pets below the first
// two columns.
inline std::u16string CommanderFormRows()
{
    const auto row = [](const std::u16string& name, unsigned x, unsigned top)
    {
        const std::string v = std::to_string(x) + ", " + std::to_string(top);
        return name + u" = " + std::u16string(v.begin(), v.end()) + u", 0, 0, LB\r\n";
    };
    std::u16string rows = row(u"PetCommanderPlayer", 660, 552);
    for (unsigned slot = 0; slot < 7; ++slot)
    {
        const std::u16string number(1, char16_t(u'0' + slot));
        rows += row(u"AgentCommander" + number, 8 + 326 * (slot / 4), 720 - 140 * (slot % 4));
        const unsigned petX = slot < 4 ? 660 : slot < 6 ? 334 : 8;
        const unsigned petTop = slot < 4 ? 458 - 94 * slot : slot < 6 ? 300 - 94 * (slot - 4) : 160;
        rows += row(u"PetCommanderHero" + number, petX, petTop);
    }
    return rows;
}

inline std::u16string GameViewFormText()
{
    return u"[GmView]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"StartMenuBar = 8, 8, 120, 28, LT\r\n"
           u"Chat = 8, 44, 420, 190, LT\r\n"
           u"SkillMonitor = 8, 250, 200, 180, L\r\n"
           u"Perf = 8, 440, 420, 20, L\r\n"
           u"DamageMonitor = 8, 600, 200, 40, LB\r\n"
           u"Hint = 8, 650, 300, 60, LB\r\n"
           u"DnStat = 8, 744, 16, 16, LB\r\n"
           u"District = 32, 740, 160, 22, LB\r\n"
           u"SkillBar = 262, 8, 500, 56, T\r\n"
           u"Bundle = 770, 8, 56, 56, T\r\n"
           u"WeaponBar = 832, 8, 76, 56, T\r\n"
           u"StatHealth = 312, 70, 196, 20, T\r\n"
           u"StatEnergy = 516, 70, 196, 20, T\r\n"
           u"BtnTrade = 720, 94, 100, 22, T\r\n"
           u"Effects = 312, 94, 400, 24, T\r\n"
           u"SkillUpkeep = 312, 120, 400, 24, T\r\n"
           u"SkillWarmup = 312, 146, 400, 20, T\r\n"
           u"NpcDialogue1 = 312, 172, 400, 80, T\r\n"
           u"NpcDialogue2 = 312, 256, 400, 80, T\r\n"
           u"LevelProgress = 362, 744, 300, 16, B\r\n"
           u"Target = 387, 710, 250, 28, B\r\n"
           u"MissionProgress = 362, 680, 300, 24, B\r\n"
           u"Blurb = 312, 620, 400, 50, B\r\n"
           u"NotifyText = 312, 560, 400, 50, B\r\n"
           u"Compass = 856, 560, 160, 160, RB\r\n"
           // The mission status's container centres the status in it: tall enough for the score
           // box with a status row above it, so that neither rises over the notices above.
           u"MissionStatus = 279, 260, 466, 300, B\r\n"
           u"TaskTracker = 741, 188, 275, 160, R\r\n"
           u"InputGuide = 860, 44, 156, 140, RT\r\n"
           u"StClock = 950, 8, 66, 20, RT\r\n"
           u"[GmView-Party]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"Party = 816, 502, 200, 50, RB\r\n"
           // The registry windows that open without a placement of the player's: sized by their
           // own measure (no size here), placed by an edge. The inventory hangs from 48 units
           // under the view's top, 8 in from its right edge, clear of the bottom bars.
           u"[GmView-Dialog]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"Inventory = 1016, 720, 0, 0, RB\r\n"
           // The other windows a key or the start menu opens: centred in the view at their own
           // measure, until the player places them.
           u"Attributes = 0, 0, 760, 0, HV\r\n"
           u"Friends = 0, 0, 0, 0, HV\r\n"
           u"Guild = 0, 0, 0, 0, HV\r\n"
           u"HelpGuide = 0, 0, 0, 0, HV\r\n"
           u"InvAggregate = 0, 0, 0, 0, HV\r\n"
           u"MapWindow = 0, 0, 0, 0, HV\r\n"
           u"ObserveSelect = 0, 0, 0, 0, HV\r\n"
           u"PartySearch = 0, 0, 0, 0, HV\r\n"
           u"Quest = 0, 0, 0, 0, HV\r\n"
           u"ScoreChart = 0, 0, 0, 0, HV\r\n"
           // The mission selection window does not measure itself: centred at this size, room
           // for a few entries of its list, its foe panel and its button row.
           u"SelectMission = 0, 0, 520, 560, HV\r\n"
           u"SkillTome = 0, 0, 0, 0, HV\r\n" +
           CommanderFormRows();
}

// The mercenary roster's preview: narrow enough for its framing (the whole figure in the doll's
// diagonal field of view, aimed 34 above the ground) to reach over the character's head.
constexpr unsigned MERCENARY_PREVIEW_WIDTH = 240, MERCENARY_PREVIEW_HEIGHT = 374;

// The game windows' forms (y up from the bottom as above): the friends window's own-status row,
// the player's name above the status caption and its list; the stylist (the preview at the left,
// the option rows at the right), its option row, the mercenary roster and the dye window.
inline std::u16string GameWindowsFormText()
{
    const auto number = [](unsigned v)
    {
        const std::string digits = std::to_string(v);
        return std::u16string(digits.begin(), digits.end());
    };
    return u"[FriendsListStatus]\r\n"
           u"DefSize = 280, 52\r\n"
           u"CharName = 4, 28, 272, 20, LRB\r\n"
           u"StatusLabel = 4, 2, 100, 22, LT\r\n"
           u"StatusList = 108, 2, 168, 22, LRT\r\n"
           // The option rows are 104 high: the 84-high icons over the 4-unit gap and the 16-high
           // scroll bar of their view.
           u"[GmView-Hair]\r\n"
           u"DefSize = 640, 692\r\n"
           u"Preview = 8, 96, 240, 572, LTB\r\n"
           u"CheckboxGender = 8, 66, 240, 22, LB\r\n"
           u"CheckboxHelm = 8, 40, 240, 22, LB\r\n"
           u"InfoText = 256, 648, 376, 40, LRT\r\n"
           u"StyleLabel = 256, 624, 376, 20, LRT\r\n"
           u"HairStylePicker = 256, 518, 376, 104, LRT\r\n"
           u"ColorLabel = 256, 494, 376, 20, LRT\r\n"
           u"HairColorPicker = 256, 388, 376, 104, LRT\r\n"
           u"FaceLabel = 256, 364, 376, 20, LRT\r\n"
           u"FacePicker = 256, 258, 376, 104, LRT\r\n"
           u"SkinColorLabel = 256, 234, 376, 20, LRT\r\n"
           u"SkinColorPicker = 256, 128, 376, 104, LRT\r\n"
           u"ScaleLabel = 256, 100, 80, 20, LT\r\n"
           u"SizeSlider = 340, 100, 292, 20, LRT\r\n"
           u"CostText = 256, 40, 376, 40, LRB\r\n"
           u"Random = 8, 8, 100, 26, LB\r\n"
           u"Cancel = 424, 8, 100, 26, RB\r\n"
           u"Apply = 532, 8, 100, 26, RB\r\n"
           u"[GmView-StylistOptions]\r\n"
           u"DefSize = 376, 104\r\n"
           u"Icons = 0, 0, 376, 104, LRTB\r\n"
           u"[GmView-MercenaryRoster]\r\n"
           u"DefSize = 700, 520\r\n"
           u"RosterPicker = 8, 426, 684, 86, LRT\r\n" +
           std::u16string(u"Preview = 8, 44, ") + number(MERCENARY_PREVIEW_WIDTH) + u", " +
           number(MERCENARY_PREVIEW_HEIGHT) + u", LTB\r\n"
           u"InfoText = 316, 330, 376, 88, LRT\r\n"
           u"SpinnerChatter = 316, 296, 200, 20, LT\r\n"
           u"CostText = 316, 250, 376, 40, LRT\r\n"
           u"Random = 316, 210, 150, 26, LT\r\n"
           u"Cancel = 484, 8, 100, 26, RB\r\n"
           u"Apply = 592, 8, 100, 26, RB\r\n"
           u"[GmView-Dye]\r\n"
           u"DefSize = 400, 600\r\n"
           u"Dye1 = 20, 520, 64, 64, LT\r\n"
           u"Dye2 = 110, 520, 64, 64, LT\r\n"
           u"Dye3 = 200, 520, 64, 64, LT\r\n"
           u"Dye4 = 290, 520, 64, 64, LT\r\n"
           u"Preview = 20, 90, 360, 420, LRTB\r\n"
           u"MixWarning = 20, 44, 360, 40, LRB\r\n"
           u"Cancel = 180, 8, 100, 26, RB\r\n"
           u"Apply = 290, 8, 100, 26, RB\r\n";
}

// The quest log: its least size (its children place themselves).
inline std::u16string QuestFormText()
{
    return u"[QuestLog]\r\n"
           u"DefSize = 560, 360\r\n";
}

// The skill card of the skill lists (y up from the bottom as above): the icon at the top left,
// the name beside it with the four stat icons at its right end, the description under them; with
// a tag line, the tag under the name and the description shorter by its height.
inline std::u16string SkillCardFormText()
{
    const std::u16string top = u"DefSize = 400, 145\r\n"
                               u"ImgIcon = 4, 85, 56, 56, LT\r\n"
                               u"TxtName = 64, 119, 196, 22, LRT\r\n"
                               u"SkillStat2 = 260, 119, 36, 22, RT\r\n"
                               u"SkillStat3 = 296, 119, 34, 22, RT\r\n"
                               u"SkillStat4 = 330, 119, 34, 22, RT\r\n"
                               u"SkillStat1 = 364, 119, 34, 22, RT\r\n";
    return u"[GmCtlSkList-Description-NoTag]\r\n" + top + u"TxtDesc = 64, 4, 332, 111, LRTB\r\n" +
           u"[GmCtlSkList-Description-Tag]\r\n" + top + u"TxtTag = 64, 99, 196, 18, LRT\r\n" +
           u"TxtDesc = 64, 4, 332, 93, LRTB\r\n";
}

// The world map's information panel (y up from the bottom as above): the location's name in the
// window skin's title band (3 to 23 above the panel's inside), the thumbnail in its border at the
// top left with the owning alliance's tabard beside it, the description under them, the district
// picker, Travel and Cancel along the bottom; a guild hall has no district picker, a port
// location lists the ports under its caption instead, the caption beside the ports' group
// header's toggle.
inline std::u16string MapInfoTop(const char16_t* size, const char16_t* top, const char16_t* border,
                                 const char16_t* thumb, const char16_t* tabard)
{
    return std::u16string(u"DefSize = 320, ") + size + u"\r\n" + u"TxtTitle = 10, " + top + u", 300, 20, LRT\r\n" +
           u"BorderThumb = 6, " + border + u", 136, 104, LT\r\n" + u"ImgThumb = 10, " + thumb +
           u", 128, 96, LT\r\n" + u"TabardAlliance = 150, " + tabard + u", 48, 80, LT\r\n" +
           u"BtnTravel = 10, 8, 144, 26, LB\r\n" + u"BtnCancel = 166, 8, 144, 26, RB\r\n";
}

inline std::u16string MapInfoFormText()
{
    const std::u16string top = MapInfoTop(u"300", u"303", u"190", u"194", u"210");
    return u"[GmMapInfo]\r\n" + top + u"TxtDesc = 10, 74, 300, 110, LRTB\r\n" +
           u"District = 10, 40, 300, 26, LRB\r\n" + u"[GmMapInfo-GuildHall]\r\n" + top +
           u"TxtDesc = 10, 40, 300, 144, LRTB\r\n" + u"[GmMapInfo-UsingPortList]\r\n" +
           MapInfoTop(u"400", u"403", u"290", u"294", u"310") + u"TxtDesc = 10, 200, 300, 84, LRT\r\n" +
           u"TxtPorts = 30, 176, 280, 20, LRT\r\n" + u"GapPorts = 10, 176, 300, 20, LRT\r\n" +
           u"ListPorts = 10, 74, 300, 94, LRTB\r\n" + u"District = 10, 40, 300, 26, LRB\r\n";
}

// The party window's forms (y up from the bottom as above): an invitation entry's name across the
// entry, or, while the party counts two or more, the member count at its right end beside it.
inline std::u16string PartyFormText()
{
    return u"[PartyEntry]\r\n"
           u"DefSize = 100, 20\r\n"
           u"NameProf = 0, 0, 62, 20, LRTB\r\n"
           u"TxtCount = 66, 0, 34, 20, RTB\r\n"
           u"[PartyEntry-NoCount]\r\n"
           u"DefSize = 100, 20\r\n"
           u"NameProf = 0, 0, 100, 20, LRTB\r\n";
}

// The inventory's bag bar (y up from the bottom as above): the five bag buttons and the trash can
// beside them, centred as one row however wide the bar is.
inline std::u16string InventoryFormText()
{
    return u"[Inventory-Bags]\r\n"
           u"DefSize = 251, 48\r\n"
           u"Slot1 = 2, 0, 39, 48, T\r\n"
           u"Slot2 = 45, 0, 39, 48, T\r\n"
           u"Slot3 = 88, 0, 39, 48, T\r\n"
           u"Slot4 = 131, 0, 39, 48, T\r\n"
           u"Slot5 = 174, 0, 39, 48, T\r\n"
           u"Trash = 217, 8, 32, 32, T\r\n";
}

// The guild window's forms (y up from the bottom as above: T anchors to the bottom edge, B to the
// top). A form's default size is the least size of its frame, so each is small and its controls
// stretch (LR, TB) or keep to an edge as the window grows. The navigator: the guild's name with the
// travel button at its right end along the top, the status line under them, the pages below. The
// status page: the announcement over the history. The roster: the tabard in the top-left corner
// and the member list beside it. Invitations: without a guild, the founding texts over the two
// lists. Entries: the guild's name over the inviter, the time left at the right; an allied guild's
// tabard at the left, its name and faction points on one line, the join date under them.
inline std::u16string GuildFormText()
{
    return u"[GuildNav]\r\n"
           u"DefSize = 240, 240\r\n"
           u"TxtGuild = 0, 214, 132, 26, LRB\r\n"
           u"BtnTravel = 136, 214, 104, 26, RB\r\n"
           u"TxtStatus = 0, 174, 240, 38, LRB\r\n"
           u"Pages = 0, 0, 240, 170, LRTB\r\n"
           u"[GuildStatus]\r\n"
           u"DefSize = 240, 240\r\n"
           u"MOTD = 0, 88, 240, 152, LRB\r\n"
           u"History = 0, 0, 240, 80, LRTB\r\n"
           u"[GuildMotd]\r\n"
           u"DefSize = 200, 120\r\n"
           u"TxtTitle = 0, 100, 200, 20, LRB\r\n"
           u"TxtAuthor = 0, 82, 200, 18, LRB\r\n"
           u"EditMessage = 0, 30, 200, 50, LRTB\r\n"
           u"BtnEdit = 0, 0, 64, 26, RT\r\n"
           u"BtnCancel = 68, 0, 64, 26, RT\r\n"
           u"BtnSubmit = 136, 0, 64, 26, RT\r\n"
           u"[GuildHistory]\r\n"
           u"DefSize = 200, 60\r\n"
           u"TxtTitle = 0, 40, 200, 20, LRB\r\n"
           u"ListEvents = 0, 0, 200, 38, LRTB\r\n"
           u"[GuildRoster]\r\n"
           u"DefSize = 240, 160\r\n"
           u"Tabard = 0, 32, 64, 128, LB\r\n"
           u"Members = 72, 0, 168, 160, LRTB\r\n"
           u"[GuildInviteIncoming-Guilded]\r\n"
           u"DefSize = 200, 100\r\n"
           u"InviteGuest = 0, 0, 200, 100, LRTB\r\n"
           u"[GuildInviteIncoming-Unguilded]\r\n"
           u"DefSize = 240, 300\r\n"
           u"TxtCreateTitle = 0, 276, 240, 24, LRB\r\n"
           u"TxtCreate = 0, 196, 240, 78, LRB\r\n"
           u"InviteMember = 0, 104, 240, 88, LRTB\r\n"
           u"InviteGuest = 0, 0, 240, 100, LRT\r\n"
           u"[GuildInviteEdit]\r\n"
           u"DefSize = 200, 24\r\n"
           u"EditInvite = 0, 0, 52, 24, LRTB\r\n"
           u"Gold = 56, 0, 60, 24, RTB\r\n"
           u"BtnInvite = 120, 0, 80, 24, RTB\r\n"
           u"[GuildInviteEdit-NoGold]\r\n"
           u"DefSize = 200, 24\r\n"
           u"EditInvite = 0, 0, 116, 24, LRTB\r\n"
           u"BtnInvite = 120, 0, 80, 24, RTB\r\n"
           u"[GuildInvitation]\r\n"
           u"DefSize = 120, 40\r\n"
           u"TxtGuild = 0, 20, 80, 20, LRB\r\n"
           u"TxtTime = 80, 20, 40, 20, RB\r\n"
           u"TxtInviter = 0, 0, 120, 20, LRT\r\n"
           u"[GuildInvitationList]\r\n"
           u"DefSize = 200, 60\r\n"
           u"TxtHeader = 0, 40, 200, 20, LRB\r\n"
           u"ListInvites = 0, 0, 200, 38, LRTB\r\n"
           u"[GuildInvitationList-Accept]\r\n"
           u"DefSize = 200, 90\r\n"
           u"TxtHeader = 0, 70, 200, 20, LRB\r\n"
           u"ListInvites = 0, 30, 200, 38, LRTB\r\n"
           u"BtnAccept = 110, 0, 90, 26, RT\r\n"
           u"[GuildInvitationList-AcceptDecline]\r\n"
           u"DefSize = 200, 90\r\n"
           u"TxtHeader = 0, 70, 200, 20, LRB\r\n"
           u"ListInvites = 0, 30, 200, 38, LRTB\r\n"
           u"BtnAccept = 16, 0, 90, 26, RT\r\n"
           u"BtnDecline = 110, 0, 90, 26, RT\r\n"
           u"[GuildAlliance]\r\n"
           u"DefSize = 240, 160\r\n"
           u"Tabard = 176, 32, 64, 128, RB\r\n"
           u"[GuildAlliance-IncomingInvites]\r\n"
           u"DefSize = 240, 160\r\n"
           u"Tabard = 176, 32, 64, 128, RB\r\n"
           u"InviteList = 0, 30, 240, 120, LRT\r\n"
           u"[GuildAllianceMember]\r\n"
           u"DefSize = 120, 40\r\n"
           u"Tabard = 0, 0, 20, 40, LTB\r\n"
           u"TxtTitle = 24, 20, 56, 20, LRB\r\n"
           u"TxtFaction = 80, 20, 40, 20, RB\r\n"
           u"TxtJoinDate = 24, 0, 96, 20, LRT\r\n";
}

// The guild registrar's tabard designer and its pickers (y up from the bottom, as above). The
// designer's default size is the least its colour slots take at a third of the colour picker each
// (three buttons of 110 with 2 between): the exit, accept and random buttons along the bottom
// (random at the left), the price over them, the help text's two lines along the top; between
// them the doll on the left, as tall as the band, its zoom button in its lower right corner, and
// right of it the pickers top-down: colours and emblems kept to the top, the pattern taking the
// rest. The colour picker: the slot buttons along its top, the brightness slider under them, the
// swatches filling the rest. The emblem picker: its scrolling view over all of it. The pattern
// picker: two arrows at each end of its bottom edge, the pattern's name between them.
inline std::u16string GuildTabardFormText()
{
    return u"[VnGuildTabard-Empty]\r\n"
           u"DefSize = 566, 520\r\n"
           u"TxtHelp = 6, 478, 554, 36, LRB\r\n"
           u"BtnCancel = 450, 6, 110, 30, RT\r\n"
           u"[VnGuildTabard-Full]\r\n"
           u"DefSize = 566, 520\r\n"
           u"TxtHelp = 6, 478, 554, 36, LRB\r\n"
           u"Doll = 6, 68, 210, 406, LTB\r\n"
           u"BtnZoom = 195, 68, 21, 21, LT\r\n"
           u"ColorPicker = 224, 285, 336, 189, LRB\r\n"
           u"EmblemPicker = 224, 133, 336, 148, LRB\r\n"
           u"PatternPicker = 224, 68, 336, 61, LRTB\r\n"
           u"Gold = 6, 40, 554, 24, LRT\r\n"
           u"BtnRandom = 6, 6, 110, 30, LT\r\n"
           u"BtnAccept = 334, 6, 110, 30, RT\r\n"
           u"BtnCancel = 450, 6, 110, 30, RT\r\n"
           u"[VnGuildTabardColor]\r\n"
           u"DefSize = 336, 189\r\n"
           u"BtnBackground = 0, 165, 110, 24, LB\r\n"
           u"BtnEmblem = 112, 165, 110, 24, B\r\n"
           u"BtnPattern = 224, 165, 110, 24, RB\r\n"
           u"Brightness = 0, 141, 336, 20, LRB\r\n"
           u"ColorPick = 0, 0, 336, 137, LRTB\r\n"
           u"[VnGuildTabardEmblem]\r\n"
           u"DefSize = 128, 148\r\n"
           u"Emblems = 0, 0, 128, 148, LRTB\r\n"
           u"[VnGuldTabardPattern]\r\n"
           u"DefSize = 140, 21\r\n"
           u"BtnLeftLarge = 0, 0, 21, 21, LT\r\n"
           u"BtnLeft = 23, 0, 21, 21, LT\r\n"
           u"TxtPattern = 46, 0, 48, 21, LRT\r\n"
           u"BtnRight = 94, 0, 21, 21, RT\r\n"
           u"BtnRightLarge = 117, 0, 21, 21, RT\r\n";
}

// The kit's forms: the group header's toggle at its x0 end and its name beside it; the root's
// window buttons in the screen's top-right corner (anchored to the x1 and y1 edges); then the
// login screen's. A form's default size is also the least size of the frame it is applied to, so
// the root's is the least screen the frame system lays out (792 x 536 units: a smaller window gets
// a larger screen of units): a larger one would make the root outgrow a small screen and put the
// buttons off it. The options window sits in the middle of the root.
inline std::u16string FormText()
{
    return u"[UiCtlGroupHeader]\r\n"
           u"DefSize = 200, 24\r\n"
           u"CheckOpen = 4, 4, 16, 16, LT\r\n"
           u"TxtName = 24, 0, 176, 24, LRT\r\n"
           u"[UiRoot]\r\n"
           u"DefSize = 792, 536\r\n"
           u"BtnMin = 723, 513, 21, 21, RB\r\n"
           u"BtnRestore = 746, 513, 21, 21, RB\r\n"
           u"BtnExit = 769, 513, 21, 21, RB\r\n"
           u"[UiOptions]\r\n"
           u"DefSize = 792, 536\r\n"
           u"Options = 126, 28, 540, 480, T\r\n" +
           LoginFormText() + AccountFormText() + PregameFormText() + CreationFormText() + StoreFormText() + ChatFormText() + GameViewFormText() +
           GameWindowsFormText() + SkillCardFormText() + QuestFormText() + MapInfoFormText() + PartyFormText() + InventoryFormText() + GuildFormText() +
           GuildTabardFormText();
}

// A text file as the client reads its profiles and agreements: UTF-16 little-endian with its
// byte-order mark.
inline std::vector<uint8_t> Utf16File(const std::u16string& text)
{
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (char16_t ch : text)
    {
        bytes.push_back((uint8_t)ch);
        bytes.push_back((uint8_t)(ch >> 8));
    }
    return bytes;
}

inline std::vector<uint8_t> FormFile()
{
    return Utf16File(FormText());
}

// The kit's art into a test's archive (anything with Put(file id, bytes)): every art file as the
// content writer paints it.
template <class Archive> void PutArt(Archive* archive)
{
    for (const ArtSpec& art : Arts())
        archive->Put(art.id, ArtFile(art));
}

// The whole kit: its art and the form file.
template <class Archive> void PutKit(Archive* archive)
{
    PutArt(archive);
    archive->Put(FORM_FILE_ID, FormFile());
}

} // namespace uicontent
