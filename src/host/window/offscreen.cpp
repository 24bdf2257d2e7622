/*
 * Sets up an EGL context without any surface and gives it two framebuffers of its own to stand in
 * for a window. Drawing lands in the multisampled one; finish and readPixels first call resolve,
 * which copies its colour into the plain one and then binds the multisampled one for drawing
 * again, so rendering can go on afterwards. The GL calls here act on whichever context is current,
 * so the object's own must be current when its methods or destructor run. writePng stands apart
 * and takes rows in the order readPixels returns them.
 */
#include "host/window/offscreen.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/core/output_file.hpp"

namespace runner {

Result<std::unique_ptr<OffscreenContext>> OffscreenContext::create(int width, int height, GlApi api, int samples) {
  // Surfaceless Mesa needs no X server, Wayland compositor or GPU device node.
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) == EGL_FALSE) {
    return fail("no EGL surfaceless display");
  }
  // From here on the object owns what is made, so each early return below lets the destructor
  // release whatever exists so far.
  std::unique_ptr<OffscreenContext> c(new OffscreenContext);
  c->display_ = display;
  const bool es = api == GlApi::Es3;
  // The surface type is named because EGL's default asks for configurations that can draw to
  // windows, which a surfaceless display has no use for.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                     es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                     EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // eglBindAPI has to come before eglCreateContext, which makes a context for whichever API is
  // bound at that moment.
  if (eglChooseConfig(display, configAttributes, &config, 1, &configs) == EGL_FALSE || configs < 1 ||
      eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API) == EGL_FALSE) {
    return fail(es ? "no EGL configuration for OpenGL ES 3" : "no EGL configuration for desktop GL");
  }
  const EGLint desktopAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  c->context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, es ? esAttributes : desktopAttributes);
  if (c->context_ == EGL_NO_CONTEXT ||
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->context_) == EGL_FALSE) {
    return fail(es ? "no OpenGL ES 3.0 context through EGL" : "no GL 3.3 core context through EGL");
  }
  c->width_ = width;
  c->height_ = height;
  // Drawing goes to a multisampled target (as many samples as asked, or as the context has);
  // reading and finishing resolve it into a plain one, as a window's swap would.
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // With a limit of 8, asking for 4 gives 4, asking for 16 gives 8, and a negative number gives 0.
  c->samples_ = std::clamp(samples, 0, static_cast<int>(maxSamples));
  // The plain target gets no depth buffer, since only colour is ever resolved into it.
  glGenFramebuffers(1, &c->framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer_);
  glGenRenderbuffers(1, &c->colour_);
  glBindRenderbuffer(GL_RENDERBUFFER, c->colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->colour_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return fail("the offscreen framebuffer is incomplete");
  }
  glGenFramebuffers(1, &c->drawFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, c->drawFramebuffer_);
  glGenRenderbuffers(1, &c->drawColour_);
  glBindRenderbuffer(GL_RENDERBUFFER, c->drawColour_);
  // Colour and depth take the same sample count, as a framebuffer with differing counts is
  // incomplete; a count of 0 gives ordinary single-sampled storage.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, c->samples_, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->drawColour_);
  glGenRenderbuffers(1, &c->depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, c->depth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, c->samples_, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c->depth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return fail("the multisampled offscreen framebuffer is incomplete");
  }
  return c;
}

OffscreenContext::~OffscreenContext() {
  // A non-zero name shows that create got as far as a current context. Names still at 0 after a
  // partial create are ignored by the GL delete calls.
  if (framebuffer_ != 0) {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteFramebuffers(1, &drawFramebuffer_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteRenderbuffers(1, &drawColour_);
    glDeleteRenderbuffers(1, &depth_);
  }
  if (context_ != nullptr) {
    // Released first, because EGL puts off destroying a context for as long as it is current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // The display is left initialised: EGL hands the same one to every later context in the
  // process, and terminating it unloads the driver, which would drop the names of its
  // allocations from leak reports.
}

void OffscreenContext::resolve() const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  // Source and target rectangles are the same size, as resolving samples requires; nothing is
  // scaled.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // glReadPixels cannot read a multisampled framebuffer, so the plain one stays bound for reading
  // while drawing returns to the other.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
}

void OffscreenContext::finish() const {
  resolve();
  glFinish();
}

std::vector<std::uint8_t> OffscreenContext::readPixels() const {
  const auto row = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(height_));
  resolve();
  // Rows are packed end to end, whatever alignment was set before: at width 5 a row is 20 bytes,
  // which an alignment of 8 would pad to 24 and so overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL's rows run from the bottom; images run from the top.
  std::vector<std::uint8_t> line(row);
  // Swaps rows from both ends inwards: with 4 rows, 0 trades with 3 and 1 with 2; with 3 rows, the
  // middle one stays.
  for (std::size_t top = 0, bottom = static_cast<std::size_t>(height_) - 1; top < bottom; ++top, --bottom) {
    std::memcpy(line.data(), &pixels[top * row], row);
    std::memcpy(&pixels[top * row], &pixels[bottom * row], row);
    std::memcpy(&pixels[bottom * row], line.data(), row);
  }
  return pixels;
}

Result<void> writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
  // Encoded in memory, then written with every step checked: stb's own file writing does not
  // report a failed write.
  std::string png;
  // Has no captures, so it converts to the plain function pointer stb takes; the string comes in
  // through `to` and grows with each piece handed over.
  const auto append = [](void* to, void* data, int size) {
    static_cast<std::string*>(to)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  // `rgba` must hold width * height * 4 bytes, as stb walks it by a stride of width * 4 and is not
  // told its size.
  if (stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4) == 0) {
    return fail(path + ": cannot encode the PNG image");
  }
  return writeOutputFile(path, png);
}

}  // namespace runner
