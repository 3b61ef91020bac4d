// The OpenGL ES 3 render back end: one EGL context per device, drawing into an EGL surface that
// comes through a small seam: the device window's surface on the program's X11 connection, or an
// off-screen pbuffer of Mesa's surfaceless platform (headless runs, tests and benchmarks) sized by
// the device's width and height metrics.
//
// GlDdiExecute is the back end's one entry (the contract of DdiDispatch.h); it and everything it
// reaches run on the one thread the dispatcher pins. The seam is chosen before the first device
// opens and stays for the process. A surface that cannot be created or made current answers
// DDI_NO_DEVICE to the apply-changes command that tried, with the EGL error logged; until a later
// apply succeeds the frame commands of that context answer DDI_NO_DEVICE and draw nothing.
#pragma once

#include "Base/Rtl/Types.h"

#include <EGL/egl.h>

unsigned GlDdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* records);

// Where the EGL display and a device's surface come from.
struct GlSurfaceSeam
{
    EGLDisplay (*getDisplay)();
    EGLint surfaceBit;  // EGL_WINDOW_BIT or EGL_PBUFFER_BIT
    bool usesWindow;    // the device opens a window and the surface is the window's
    // The device's surface: over the window handle, or width x height off screen.
    EGLSurface (*createSurface)(EGLDisplay display, EGLConfig config, uintptr_t window, int width,
                                int height);
};

// The device window on the program's X11 display (the default).
const GlSurfaceSeam* GlSurfaceSeamWindow();
// A pbuffer of the surfaceless platform.
const GlSurfaceSeam* GlSurfaceSeamPbuffer();
// Chooses the seam; only while no device is open (of this back end or of another user of the
// display below).
void GlDdiSetSurfaceSeam(const GlSurfaceSeam* seam);

// The EGL display of the chosen seam for other users of OpenGL ES in the process (the Direct3D 9
// layer): each successful acquire holds the display like an open device until its release.
// EGL_NO_DISPLAY (nothing held) when the display cannot be initialised.
EGLDisplay GlEglAcquire();
void GlEglRelease();
const GlSurfaceSeam* GlEglSeam();
// Shows a surface's frame (eglSwapBuffers) with the context current. A window surface goes to the
// X server under the connection's lock and only while the server is there (OsX11CheckServer):
// once it has gone nothing is shown, the loss takes the program's orderly way out, and the answer
// is false.
bool GlEglSwap(EGLDisplay display, EGLSurface surface);
