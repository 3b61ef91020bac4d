// Drawing only on change. Off after FrameInitialize: every interface update draws. On, an update
// draws when something may have changed the picture: an event reached the interface (input, a
// post, a timer), a frame was laid out or painted, a fade, backdrop or caret blink runs, the
// screen changed, textures or materials are still loading (they load only while frames are
// presented), a frame asked (FrameRequestDraw), or within FRAME_DRAW_SETTLE_SECONDS after any of
// these. Otherwise it draws nothing and lets the live context wait for input until the next frame
// timer or caret blink (EventSetIdle).
//
// A frame that asks every frame (a scene that keeps moving) does not make the interface draw back
// to back: a draw only a request wants comes at most every FRAME_ASKED_DRAW_PERIOD and, after an
// update that drew for longer than FRAME_SLOW_DRAW_SECONDS, not before twice that update's time
// has passed since it began, so that however long a frame takes at least half the time is left
// to input, posts, timers and the rest of the program. Meanwhile the live context waits for input
// as above, at most until the asked draw is due. A request made while a frame is prepared is
// served by that frame when it draws anyway, else by a later one.
//
// Threads: the interface thread.
#pragma once

void FrameSetDrawOnChange(bool on);
constexpr float FRAME_DRAW_SETTLE_SECONDS = 0.5f;
constexpr float FRAME_SLOW_DRAW_SECONDS = 0.05f;
constexpr float FRAME_ASKED_DRAW_PERIOD = 1.0f / 30;
// A coming update draws: for frames whose picture changes without painting (models they move).
void FrameRequestDraw();
