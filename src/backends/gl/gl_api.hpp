#pragma once
/// The OpenGL functions the renderer calls: through libepoxy on the desktop, and from the
/// browser's WebGL 2 (OpenGL ES 3.0) in the browser build.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
