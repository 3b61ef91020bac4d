// The appearance step's picture test: the four pickers of the creation's appearance panel with the
// hair colour picker open on 16 flat portraits, shared by the test (Tests/Vy/Ui/Create/Gles) and
// the reference program that draws the golden picture from these values with raw OpenGL ES
// (Tools/UiGolden/MakePickerGolden). Coordinates are screen pixels with y up, one frame unit a
// pixel. Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace pickerscene
{

// The smallest window the frame system draws at one frame unit a pixel.
constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The appearance panel, its lower-left corner and size.
constexpr float PANEL_X = 0, PANEL_Y = 40, PANEL_W = 1024, PANEL_H = 700;

// The character: chapter 3 (race 2, whose profession 1 has 16 hair colours), profession 1, sex 0,
// hair colour choice 6 selected.
constexpr uint32_t CHAPTER = 3, RACE = 2, PROFESSION = 1, SEX = 0;
constexpr uint32_t SELECTED = 6;

// Choices of each picker (hair style, hair colour, face, skin colour) as the character tables
// give them for that race, sex and profession: the test checks them against the tables. No
// character parts are loaded, so the hair style and face lists are empty.
constexpr unsigned CHOICES[4] = {0, 16, 0, 8};
// The open picker: hair colour (the panel's child 1).
constexpr unsigned OPEN = 1;

// A portrait is a flat square of its choice's colour over the cell: a colour of 5-6-5 bits (as
// solid colours reach the screen) worked out from the hair colour value the cell's word carries.
constexpr uint32_t PortraitColour(uint32_t value)
{
    const uint32_t r5 = (value * 7 + 9) % 32, g6 = (value * 23 + 20) % 64, b5 = (value * 13 + 25) % 32;
    const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The selection band's art in this scene: every texel one colour, so that the band looks the same
// wherever its texture has scrolled to.
constexpr uint32_t BAND_ART = 164397;
constexpr unsigned BAND_ART_W = 64, BAND_ART_H = 16;
constexpr uint32_t BAND_TEXEL = 0x80604020;

// Frames drawn before the picture is read: the fill (a portrait each 1/32 s), the fades (0.5 s)
// and the selected portrait's growth have long ended.
constexpr unsigned SETTLE_FRAMES = 90;

// The pointer rests over the panel but off every picker, so that none opens and no portrait grows.
constexpr float POINTER_X = 512, POINTER_Y = 600;

// Where the probes look (screen pixels, y up): the open picker stands at x 20 of the panel, 40
// above the hair style picker (n choices measure ceil(n / 4) rows of 73 and 27 more, 36 above the
// panel's bottom); its cell i at ((i mod 4) x 73 + 8, height - (i div 4 + 1) x 73 - 23), 68
// square.
constexpr float PickerHeight(unsigned choices)
{
    return (float)((choices + 3) / 4) * 73 + 27;
}
constexpr float OPEN_X = PANEL_X + 20, OPEN_Y = PANEL_Y + 36 + PickerHeight(CHOICES[0]) + 40;
constexpr float CellX(unsigned i)
{
    return OPEN_X + (float)(i % 4) * 73 + 8;
}
constexpr float CellY(unsigned i)
{
    return OPEN_Y + PickerHeight(CHOICES[OPEN]) - (float)(i / 4 + 1) * 73 - 23;
}

// Few pixels change with a portrait's colour, the band or the selected portrait's growth: the test
// probes the middle of every portrait, the band's edges round the selected one and the grown
// portrait's side against the golden.
struct Probe
{
    float x, y;
    const char* what;
};
struct Probes
{
    Probe probe[22];
    constexpr Probes() : probe{}
    {
        const char* names[16] = {"portrait 0",  "portrait 1",  "portrait 2",  "portrait 3",
                                 "portrait 4",  "portrait 5",  "portrait 6",  "portrait 7",
                                 "portrait 8",  "portrait 9",  "portrait 10", "portrait 11",
                                 "portrait 12", "portrait 13", "portrait 14", "portrait 15"};
        for (unsigned i = 0; i < 16; ++i)
            probe[i] = {CellX(i) + 34, CellY(i) + 34, names[i]};
        const float x = CellX(SELECTED) - 8.1f, y = CellY(SELECTED) - 7.1f, side = 85.1f;
        // Just inside the band's outer left edge and a pixel inside its inner edges (it is 11.05
        // wide), off the portrait's frame: a band two pixels off moves one of them.
        probe[16] = {x + 0.6f, y + side / 2, "the band's outer left edge"};
        probe[17] = {x + 10.05f, y + side / 2, "the band's inner left edge"};
        probe[18] = {x + side - 10.05f, y + side / 2, "the band's inner right edge"};
        probe[19] = {x + side / 2, y + 10.05f, "the band's inner lower edge"};
        probe[20] = {x + side / 2, y + side - 10.05f, "the band's inner upper edge"};
        // The selected portrait grown to 78.2: its colour just inside its frame's left ring, 0.55
        // outside the cell's place at rest.
        probe[21] = {CellX(SELECTED) - 0.55f, y + side / 2, "the grown portrait's left side"};
    }
    constexpr const Probe* begin() const { return probe; }
    constexpr const Probe* end() const { return probe + 22; }
};

} // namespace pickerscene
