#pragma once
// The presenter on Direct3D 9: one RGB picture drawn as a textured quad into the player
// window and presented stretched to its client area. The device is created and used by
// the player thread only; the window belongs to the user-interface thread, hence the
// device's multithreaded protection. A lost device is reset on the next Render.
#include <d3d9.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "reverse/player_window.h"
#include "reverse/presenter_quad.h"

namespace castora {

class CD3DDisplay : public PlayerDisplay {
 public:
  static constexpr uint32_t kFormatA8R8G8B8 = 21;  // D3DFMT_A8R8G8B8

  CD3DDisplay() = default;
  ~CD3DDisplay() override;
  CD3DDisplay(const CD3DDisplay&) = delete;
  CD3DDisplay& operator=(const CD3DDisplay&) = delete;

  PresenterResult Init(std::shared_ptr<PlayerWindow> window, uint32_t width, uint32_t height) override;
  PresenterResult CreateTexture() override;
  void CreateQuad() override;
  PresenterResult UploadRGB(const uint8_t* rgb) override;
  PresenterResult Render() override;
  void ReleaseAll() override;

  bool Initialised() const { return window_ != nullptr; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // Resets the device with its presentation parameters and rebuilds what the reset
  // discards (the quad and the device states); the managed texture keeps the picture.
  // Render does this when the device reports that it can be reset. 0 or -1.
  int ResetDevice();
  // Reads the texture back as 32-bit pixels as they lie in memory (B, G, R, A), row by
  // row. False when there is no texture.
  bool ReadTexture(std::vector<uint32_t>* pixels);

 private:
  void SetDeviceStates();
  void ReleaseQuad();

  HWND window_ = nullptr;  // null while uninitialised
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  IDirect3DVertexBuffer9* quad_ = nullptr;
  D3DPRESENT_PARAMETERS presentation_{};
  uint32_t format_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

}  // namespace castora
