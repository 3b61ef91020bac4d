// Drawing only on change. Off after FrameInitialize: every interface update draws. On, an update
// draws when something may have changed the picture: an event reached the interface (input, a
// post, a timer), a frame was laid out or painted, a fade, backdrop or caret blink runs, the
// screen changed, textures or materials are still loading (they load only while frames are
// presented), a frame asked (FrameRequestDraw), or within FRAME_DRAW_SETTLE_SECONDS after any of
// these. Otherwise it draws nothing and lets the live context wait for input until the next frame
// timer or caret blink (EventSetIdle).
//
// Threads: the interface thread.
#pragma once

void FrameSetDrawOnChange(bool on);
constexpr float FRAME_DRAW_SETTLE_SECONDS = 0.5f;
// The next update draws: for frames whose picture changes without painting (models they move).
void FrameRequestDraw();
