#pragma once

// What differs from one system to another in setting mpv up. Each system has
// one file for it (mpvplatform_linux.cpp here); another system's build
// changes that file alone.
namespace mpvplatform {

// The sound outputs mpv tries, in order.
const char *audioOutputs();
// A font with Chinese in it for the on-screen text.
const char *osdFont();
// Whether a graphics card is there to draw the picture with OpenGL, asked
// without loading any OpenGL.
bool hasRenderNode();
// Quiets the libraries under mpv's sound outputs, which print their errors
// straight to the terminal; a machine without sound would fill it.
void silenceSoundLibraries();

} // namespace mpvplatform
