#pragma once
// The presenter: one RGB picture drawn with OpenGL as a textured quad into the player
// window, stretched to its client area. The context is created and used by the player
// thread only; the window belongs to the user-interface thread, so every draw holds
// the window handle's surface lock and does nothing once the window is gone.
#include <cstdint>
#include <memory>
#include <vector>

#include "reverse/player_window.h"
#include "reverse/presenter_quad.h"

class QOpenGLContext;

namespace castora {

class QtPlayerWindowLink;

class GlPresenter : public PlayerDisplay {
 public:
  static constexpr uint32_t kFormatA8R8G8B8 = 21;

  GlPresenter();
  ~GlPresenter() override;
  GlPresenter(const GlPresenter&) = delete;
  GlPresenter& operator=(const GlPresenter&) = delete;

  PresenterResult Init(std::shared_ptr<PlayerWindow> window, uint32_t width, uint32_t height) override;
  PresenterResult CreateTexture() override;
  void CreateQuad() override;
  PresenterResult UploadRGB(const uint8_t* rgb) override;
  PresenterResult Render() override;
  void ReleaseAll() override;

  bool Initialised() const { return window_ != nullptr; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // Reads the texture back as 32-bit pixels (A in the top byte, then R, G, B), row by
  // row. False when there is no texture or the window is gone.
  bool ReadTexture(std::vector<uint32_t>* pixels);

 private:
  class Gl;
  bool MakeCurrentLocked();

  std::shared_ptr<QtPlayerWindowLink> window_;  // null while uninitialised
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<Gl> gl_;
  uint32_t format_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::unique_ptr<uint8_t[]> staging_;  // width * height * 4 bytes, B, G, R, A
};

}  // namespace castora
