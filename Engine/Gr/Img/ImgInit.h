// Start-up of the image module: fills its registries (pixel converters, colour adjusters,
// flippers, mip shrinkers, unpackers), each in the order of its table, then checks the constant
// channel tables. Runs once; later calls return at once. Every lookup calls it first, so callers
// need not, but the client calls it early from its start-up so the work is not paid by a frame.
// Any thread; the first call does the work under the compiler's static-initialisation guard.
#pragma once

void ImgInitialize();
