/*
 * Draws RGB pictures into the player window through an OpenGL context of its own. Init builds the
 * context and shader program, CreateTexture and CreateQuad add what is drawn, and then UploadRGB
 * and Render run for each picture until ReleaseAll. GL work is done under the window's surface
 * mutex, with the context made current on entry and released before the mutex is. window_ is set
 * only at the end of a successful Init, so the other methods test it to learn whether there is
 * anything to work with.
 */
#include "reverse/qt/gl_presenter.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <cstring>
#include <new>

#include "platform/trace.h"
#include "reverse/qt/qt_player_window.h"

#ifndef GL_BGRA
// OpenGL ES headers may lack this name, but UploadRGB chooses the pixel order at run time and
// needs it to compile.
#define GL_BGRA 0x80E1
#endif

namespace castora {
namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr float kAlphaReference = 16.0f / 255.0f;  // alpha test: greater than 16
constexpr int kDepthBits = 16;

// Pre-transformed vertices: pixel coordinates of the picture mapped onto the whole
// viewport, so the picture is stretched to the client area.
const char* const kVertexShader = R"(
attribute vec4 a_position;
attribute vec4 a_colour;
attribute vec2 a_uv;
uniform vec2 u_picture;
varying vec4 v_colour;
varying vec2 v_uv;
void main() {
  vec2 p = a_position.xy / u_picture;
  gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, a_position.z, 1.0);
  v_colour = a_colour;
  v_uv = a_uv;
}
)";

// Texture modulated by the diffuse colour; alpha test "greater than 16".
const char* const kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_texture;
uniform float u_alphaRef;
varying vec4 v_colour;
varying vec2 v_uv;
void main() {
  vec4 c = texture2D(u_texture, v_uv) * v_colour;
  if (c.a <= u_alphaRef) discard;
  gl_FragColor = c;
}
)";

// BuildProgram binds the shader inputs to these indices and Render describes the vertex fields
// under the same ones.
enum Attribute : GLuint { kPosition = 0, kColour = 1, kUv = 2 };

}  // namespace

// The GL objects of one initialisation.
class GlPresenter::Gl {
 public:
  // Holds the function pointers of one context; Init fills it once that context is current, before
  // any call through it.
  QOpenGLFunctions f;
  // Zero in program, texture or quad means not created, which is what ReleaseAll tests before
  // deleting.
  GLuint program = 0;
  GLint pictureUniform = -1;
  GLuint texture = 0;
  GLuint quad = 0;
  bool gles = false;

  // Needs the context current. After a false return Init drops the context, and whatever was
  // created here goes with it.
  bool BuildProgram() {
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) return false;
    program = f.glCreateProgram();
    f.glAttachShader(program, vs);
    f.glAttachShader(program, fs);
    // Attribute locations take effect at the next link, so they must be bound before
    // glLinkProgram.
    f.glBindAttribLocation(program, kPosition, "a_position");
    f.glBindAttribLocation(program, kColour, "a_colour");
    f.glBindAttribLocation(program, kUv, "a_uv");
    f.glLinkProgram(program);
    // The shaders are still attached, so GL only marks them and frees them with the program.
    f.glDeleteShader(vs);
    f.glDeleteShader(fs);
    GLint linked = 0;
    f.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    f.glUseProgram(program);
    pictureUniform = f.glGetUniformLocation(program, "u_picture");
    // Uniform values stay with the program, so these two are set once. Unit 0 matches the
    // GL_TEXTURE0 that Render activates.
    f.glUniform1i(f.glGetUniformLocation(program, "u_texture"), 0);
    f.glUniform1f(f.glGetUniformLocation(program, "u_alphaRef"), kAlphaReference);
    return true;
  }

 private:
  GLuint Compile(GLenum type, const char* source) {
    GLuint shader = f.glCreateShader(type);
    f.glShaderSource(shader, 1, &source, nullptr);
    f.glCompileShader(shader);
    GLint ok = 0;
    f.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[512] = {};
      f.glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
      TraceF("presenter shader: %s\n", log);
      f.glDeleteShader(shader);
      return 0;
    }
    return shader;
  }
};

GlPresenter::GlPresenter() = default;

GlPresenter::~GlPresenter() { ReleaseAll(); }

// The caller must hold the surface mutex, and must call doneCurrent after a true result. False
// when the window is gone or the context cannot be made current on it.
bool GlPresenter::MakeCurrentLocked() {
  QtPlayerWindow* window = window_ ? window_->WindowLocked() : nullptr;
  return window && context_ && context_->makeCurrent(window);
}

// Builds everything in locals and moves it into the members last, so a failure leaves the
// presenter released. A null window, or one that is not a QtPlayerWindowLink, fails at the cast.
PresenterResult GlPresenter::Init(std::shared_ptr<PlayerWindow> window, uint32_t width, uint32_t height) {
  ReleaseAll();
  auto link = std::dynamic_pointer_cast<QtPlayerWindowLink>(window);
  if (!link || width == 0 || height == 0) return PresenterResult::kFailed;
  format_ = kFormatA8R8G8B8;
  width_ = width;
  height_ = height;

  auto context = std::make_unique<QOpenGLContext>();
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setDepthBufferSize(kDepthBits);
  // With interval 0 swapBuffers does not wait for the vertical refresh, a wait Render would spend
  // holding the surface mutex.
  format.setSwapInterval(0);
  context->setFormat(format);
  if (!context->create()) return PresenterResult::kFailed;
  auto gl = std::make_unique<Gl>();

  std::lock_guard<std::mutex> lock(link->SurfaceMutex());
  QtPlayerWindow* target = link->WindowLocked();
  if (!target || !context->makeCurrent(target)) return PresenterResult::kFailed;
  gl->f.initializeOpenGLFunctions();
  gl->gles = context->isOpenGLES();
  bool built = gl->BuildProgram();
  if (built) {
    gl->f.glDisable(GL_CULL_FACE);
    gl->f.glDisable(GL_DEPTH_TEST);
    gl->f.glDisable(GL_DITHER);
    gl->f.glDisable(GL_STENCIL_TEST);
    gl->f.glEnable(GL_BLEND);
    gl->f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // Done on failure too, before the context is either kept or destroyed.
  context->doneCurrent();
  if (!built) return PresenterResult::kFailed;
  context_ = std::move(context);
  gl_ = std::move(gl);
  window_ = std::move(link);
  return PresenterResult::kOk;
}

PresenterResult GlPresenter::CreateTexture() {
  if (!window_) return PresenterResult::kFailed;
  // Widened before multiplying, so the product is not formed in 32 bits; 1920 x 1080 needs 8294400
  // bytes.
  size_t bytes = static_cast<size_t>(width_) * height_ * 4;
  staging_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!staging_) return PresenterResult::kFailed;
  std::lock_guard<std::mutex> lock(window_->SurfaceMutex());
  if (!MakeCurrentLocked()) return PresenterResult::kFailed;
  auto& f = gl_->f;
  GLint maxSize = 0;
  f.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  bool ok = static_cast<GLint>(width_) <= maxSize && static_cast<GLint>(height_) <= maxSize;
  if (ok) {
    // Clears errors left by earlier calls, so that the check after glTexImage2D speaks for this
    // allocation alone.
    while (f.glGetError() != GL_NO_ERROR) {
    }
    f.glGenTextures(1, &gl_->texture);
    f.glBindTexture(GL_TEXTURE_2D, gl_->texture);
    // Clamping keeps linear filtering from mixing in the opposite edge of the picture.
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only level 0 is supplied; the default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width_),
                   static_cast<GLsizei>(height_), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ok = f.glGetError() == GL_NO_ERROR;
    if (!ok) {
      // Back to zero, so UploadRGB fails and Render skips the quad.
      f.glDeleteTextures(1, &gl_->texture);
      gl_->texture = 0;
    }
  }
  context_->doneCurrent();
  return ok ? PresenterResult::kOk : PresenterResult::kFailed;
}

// Failure is not reported: the quad stays zero and Render shows only the black background.
void GlPresenter::CreateQuad() {
  if (!window_) return;
  std::vector<QuadVertex> vertices = QuadVertices(width_, height_);
  std::lock_guard<std::mutex> lock(window_->SurfaceMutex());
  if (!MakeCurrentLocked()) return;
  auto& f = gl_->f;
  f.glGenBuffers(1, &gl_->quad);
  f.glBindBuffer(GL_ARRAY_BUFFER, gl_->quad);
  f.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(QuadVertex)),
                 vertices.data(), GL_STATIC_DRAW);
  context_->doneCurrent();
}

// Pixels are converted into the staging buffer before the mutex is taken, so the window is locked
// only for the transfer.
PresenterResult GlPresenter::UploadRGB(const uint8_t* rgb) {
  if (!window_ || !staging_) return PresenterResult::kFailed;
  const size_t pixels = static_cast<size_t>(width_) * height_;
  uint8_t* out = staging_.get();
  // Desktop GL takes the pixels as B, G, R, A; OpenGL ES only as R, G, B, A.
  const bool bgra = !gl_->gles;
  if (!rgb) {
    // In little-endian memory the bytes are 0, 0, 0, 255, which is opaque black in both pixel
    // orders.
    for (size_t i = 0; i < pixels; ++i) std::memcpy(out + i * 4, &kOpaqueBlack, 4);
  } else if (bgra) {
    for (size_t i = 0; i < pixels; ++i, rgb += 3, out += 4) {
      // Red 10, green 20, blue 30 is stored as 30, 20, 10, 255.
      out[0] = rgb[2];
      out[1] = rgb[1];
      out[2] = rgb[0];
      out[3] = 255;
    }
  } else {
    for (size_t i = 0; i < pixels; ++i, rgb += 3, out += 4) {
      out[0] = rgb[0];
      out[1] = rgb[1];
      out[2] = rgb[2];
      out[3] = 255;
    }
  }
  std::lock_guard<std::mutex> lock(window_->SurfaceMutex());
  if (!gl_->texture || !MakeCurrentLocked()) return PresenterResult::kFailed;
  auto& f = gl_->f;
  f.glBindTexture(GL_TEXTURE_2D, gl_->texture);
  // Rows are width * 4 bytes, so an alignment of 4 adds no padding between them.
  f.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  f.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_),
                    static_cast<GLsizei>(height_), bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE,
                    staging_.get());
  f.glBindTexture(GL_TEXTURE_2D, 0);
  context_->doneCurrent();
  return PresenterResult::kOk;
}

PresenterResult GlPresenter::Render() {
  if (!window_) return PresenterResult::kFailed;
  std::lock_guard<std::mutex> lock(window_->SurfaceMutex());
  // May be null here; MakeCurrentLocked then fails, so swapBuffers below gets a live window.
  QtPlayerWindow* window = window_->WindowLocked();
  if (!MakeCurrentLocked()) return PresenterResult::kFailed;
  auto& f = gl_->f;
  // Read at each call, so the picture follows a resized window.
  f.glViewport(0, 0, window_->ClientWidth(), window_->ClientHeight());
  f.glClearColor(0.f, 0.f, 0.f, 1.f);
  f.glClearDepthf(1.f);
  f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (gl_->texture && gl_->quad) {
    f.glUseProgram(gl_->program);
    // The shader divides pixel positions by this size: in a 640-wide picture x = 320 lands at 0,
    // the middle of the viewport.
    f.glUniform2f(gl_->pictureUniform, static_cast<float>(width_), static_cast<float>(height_));
    f.glActiveTexture(GL_TEXTURE0);
    f.glBindTexture(GL_TEXTURE_2D, gl_->texture);
    f.glBindBuffer(GL_ARRAY_BUFFER, gl_->quad);
    const GLsizei stride = sizeof(QuadVertex);
    f.glEnableVertexAttribArray(kPosition);
    f.glEnableVertexAttribArray(kColour);
    f.glEnableVertexAttribArray(kUv);
    f.glVertexAttribPointer(kPosition, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(QuadVertex, x)));
    // Normalised, so white bytes of 255 become 1.0 and leave the texture's colours unchanged.
    f.glVertexAttribPointer(kColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                            reinterpret_cast<const void*>(offsetof(QuadVertex, colour)));
    f.glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(QuadVertex, u)));
    f.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    f.glBindTexture(GL_TEXTURE_2D, 0);
  }
  // A window that is not exposed skips the swap, and the result is still kOk.
  if (window_->Exposed()) context_->swapBuffers(window);
  context_->doneCurrent();
  return PresenterResult::kOk;
}

// Reads the texture back through a temporary framebuffer, since OpenGL ES has no call to read a
// texture directly. The vector is resized and filled only on success.
bool GlPresenter::ReadTexture(std::vector<uint32_t>* pixels) {
  if (!window_) return false;
  std::lock_guard<std::mutex> lock(window_->SurfaceMutex());
  if (!gl_->texture || !MakeCurrentLocked()) return false;
  auto& f = gl_->f;
  GLuint fbo = 0;
  f.glGenFramebuffers(1, &fbo);
  f.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl_->texture, 0);
  bool ok = f.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f.glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA,
                   GL_UNSIGNED_BYTE, rgba.data());
    pixels->resize(static_cast<size_t>(width_) * height_);
    // Bytes R, G, B, A become one ARGB word: 1, 2, 3, 255 gives 0xFF010203.
    for (size_t i = 0; i < pixels->size(); ++i) {
      const uint8_t* p = &rgba[i * 4];
      (*pixels)[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  // Qt's default framebuffer is not 0 on every platform, so the context is asked for it.
  f.glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
  f.glDeleteFramebuffers(1, &fbo);
  context_->doneCurrent();
  return ok;
}

// May be called repeatedly: window_ is null after the first call, and after a failed Init.
void GlPresenter::ReleaseAll() {
  if (!window_) return;
  {
    // The inner block ends the lock before window_ is reset, because the mutex is reached through
    // that object and may go with it.
    std::lock_guard<std::mutex> lock(window_->SurfaceMutex());
    if (MakeCurrentLocked()) {
      auto& f = gl_->f;
      if (gl_->texture) f.glDeleteTextures(1, &gl_->texture);
      if (gl_->quad) f.glDeleteBuffers(1, &gl_->quad);
      if (gl_->program) f.glDeleteProgram(gl_->program);
      context_->doneCurrent();
    }
  }
  gl_.reset();
  context_.reset();  // objects not deleted above go with their context
  staging_.reset();
  window_.reset();
}

}  // namespace castora
