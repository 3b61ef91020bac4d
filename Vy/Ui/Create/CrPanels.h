// The step panels of character creation (CrFrame.h builds them from its table): each is created
// with the creation context as its create parameter, reads the context and changes it through
// its setters, and follows the context's broadcasts.
//
//   CrStateBarProc     "State": one button per step, the current one with its label; a click
//                      jumps to that step; tells the pregame scene the camera mode of the step.
//   CrChapterProc      "Chapter": the chapter cards; chapter 3 is chosen at first.
//   CrProfessionProc   "Profession": a card per profession the chapter offers, its name and
//                      description.
//   CrSexProc          "Sex": the two sex cards, live portraits of the character in either sex
//                      where the device renders to textures (256 x 512 targets, made again
//                      after a device reset), the cards' art elsewhere.
//   CrAppearanceProc   "Appearance": the four pickers (CrPicker.h).
//   CrBodyScaleProc    "BodyScale": the body-scale slider beside the character.
//   CrItemColorProc    "ItemColor": five equipment slots with their dye swatches.
//   CrDollProc         "Doll": keeps the scene's creation character dressed (CrDoll.h).
//   CrNameProc         "Name": the labelled name entry; its validity decides readiness.
//   CrModesProc        "Modes": the two mode options of a non-PvP character.
//   CrCameraHelpProc   "CameraHelp": the camera controls' help text and picture.
//
// A card or button notification the frame acts on is 7 (a default action advances the step).
// Interface thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Engine/Frame/Frame.h"

uintptr_t CrStateBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrChapterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrProfessionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrSexProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrAppearanceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrBodyScaleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrItemColorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrNameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrModesProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrCameraHelpProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The camera mode the state bar asks of the pregame scene for a state: 0-2 -> 3 once a detail
// step (3-5) was visited, else 0; 3 -> 2; 4 -> 1; 5 -> 3.
uint32_t CrStateCameraMode(uint32_t state, bool detailVisited);

constexpr unsigned CR_SEX_PORTRAIT_WIDTH = 256, CR_SEX_PORTRAIT_HEIGHT = 512;

// What a sex panel shows, for tests: whether its cards are live portraits, how many times they
// were drawn, each figure's appearance word and the target each card shows (none without live
// portraits), and the campaign the figures are dressed for.
struct CrSexPortraits
{
    bool live;
    unsigned renders;
    uint32_t word[2];
    HGrTexture target[2];
    uint32_t campaign;
};
CrSexPortraits CrSexPortraitsForTests(unsigned frameId);
