/*
 * Shows RGB pictures by copying them into one texture and drawing it on a quad through Direct3D 9.
 * Init makes the device and fixes the picture size that the later steps use; CreateTexture and
 * CreateQuad need that device, UploadRGB needs the texture, and Render draws what was last
 * uploaded. A lost device is noticed at the start of Render, which calls ResetDevice once the
 * device allows it. ReleaseAll drops the device and its resources, after which Init can start
 * again.
 */
#include "reverse/win/cd3d_display.h"

#include <cstring>

#include "platform/trace.h"
#include "reverse/win/win_player_window.h"

namespace castora {
namespace {

constexpr UINT kSdkVersion = 32;  // D3D_SDK_VERSION of the Direct3D 9 headers
constexpr UINT kAdapter = 0;
constexpr DWORD kAmbient = 0xFFFFFF;
constexpr DWORD kAlphaReference = 16;  // alpha test: pass when greater
constexpr D3DCOLOR kClearColour = 0xFF000000;
constexpr float kClearDepth = 1.0f;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint8_t kOpaqueAlpha = 255;
constexpr UINT kQuadBytes = kQuadVertexCount * sizeof(QuadVertex);
constexpr UINT kTrianglesInQuad = 2;
static_assert(kQuadBytes == 112);

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

CD3DDisplay::~CD3DDisplay() { ReleaseAll(); }

// Starts from nothing even when called twice. Fails for a null window, one that is not a
// WinPlayerWindow, one already destroyed, or a zero width or height.
PresenterResult CD3DDisplay::Init(std::shared_ptr<PlayerWindow> window, uint32_t width, uint32_t height) {
  ReleaseAll();
  auto link = std::dynamic_pointer_cast<WinPlayerWindow>(window);
  HWND hwnd = link ? link->Handle() : nullptr;
  if (!hwnd || width == 0 || height == 0) return PresenterResult::kFailed;
  format_ = kFormatA8R8G8B8;
  width_ = width;
  height_ = height;

  d3d_ = Direct3DCreate9(kSdkVersion);
  if (!d3d_) return PresenterResult::kFailed;
  presentation_ = {};
  // The back buffer has the picture's size, not the window's: a 1280 by 720 picture in a 640 by
  // 360 window is scaled by Present, so resizing the window needs no reset.
  presentation_.BackBufferWidth = width;
  presentation_.BackBufferHeight = height;
  presentation_.BackBufferFormat = D3DFMT_UNKNOWN;  // the display's
  presentation_.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentation_.hDeviceWindow = hwnd;
  presentation_.Windowed = TRUE;
  presentation_.EnableAutoDepthStencil = TRUE;
  presentation_.AutoDepthStencilFormat = D3DFMT_D16;
  presentation_.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  HRESULT hr = d3d_->CreateDevice(kAdapter, D3DDEVTYPE_HAL, hwnd,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                  &presentation_, &device_);
  // window_ is still null here and ReleaseAll would return at once, so the Direct3D object has to
  // be released on the spot.
  if (FAILED(hr) || !device_) {
    TraceF("CD3DDisplay CreateDevice err=0x%08lx\n", static_cast<unsigned long>(hr));
    device_ = nullptr;
    Release(d3d_);
    return PresenterResult::kFailed;
  }
  window_ = hwnd;
  SetDeviceStates();
  return PresenterResult::kOk;
}

// Called after creation and again after each successful reset, since Reset puts these states back
// to their defaults.
void CD3DDisplay::SetDeviceStates() {
  // Clamping keeps linear filtering from blending in pixels of the opposite edge along the
  // picture's border.
  device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);

  device_->SetRenderState(D3DRS_AMBIENT, kAmbient);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_DITHERENABLE, FALSE);
  device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device_->SetRenderState(D3DRS_ALPHAREF, kAlphaReference);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);

  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

PresenterResult CD3DDisplay::CreateTexture() {
  if (!device_) return PresenterResult::kFailed;
  Release(texture_);
  // One level, without mipmaps. The managed pool lets the processor lock the texture and keeps it
  // across a device reset, which is why ResetDevice leaves it alone.
  HRESULT hr = device_->CreateTexture(width_, height_, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr);
  if (FAILED(hr) || !texture_) {
    texture_ = nullptr;
    return PresenterResult::kFailed;
  }
  D3DSURFACE_DESC level{};
  if (FAILED(texture_->GetLevelDesc(0, &level))) return PresenterResult::kFailed;
  return level.Format == D3DFMT_A8R8G8B8 || level.Format == D3DFMT_YUY2 ? PresenterResult::kOk : PresenterResult::kFailed;
}

// Reports failure only by leaving quad_ null: Render then skips the draw but still presents a
// black frame, and ResetDevice returns -1.
void CD3DDisplay::CreateQuad() {
  if (!device_) return;
  ReleaseQuad();
  if (FAILED(device_->CreateVertexBuffer(kQuadBytes, 0, kQuadVertexFormat, D3DPOOL_DEFAULT, &quad_, nullptr))) {
    quad_ = nullptr;
    return;
  }
  void* data = nullptr;
  if (FAILED(quad_->Lock(0, kQuadBytes, &data, 0))) {
    ReleaseQuad();
    return;
  }
  std::vector<QuadVertex> vertices = QuadVertices(width_, height_);
  std::memcpy(data, vertices.data(), kQuadBytes);
  quad_->Unlock();
}

void CD3DDisplay::ReleaseQuad() { Release(quad_); }

PresenterResult CD3DDisplay::UploadRGB(const uint8_t* rgb) {
  if (!texture_) return PresenterResult::kFailed;
  D3DLOCKED_RECT locked{};
  if (FAILED(texture_->LockRect(0, &locked, nullptr, 0))) return PresenterResult::kFailed;
  auto* row = static_cast<uint8_t*>(locked.pBits);
  // Pitch may be larger than width_ * 4, so rows are stepped by it, while the source runs on
  // without padding at 3 bytes a pixel. rgb must hold width_ * height_ * 3 bytes or be null, which
  // paints the texture black.
  for (uint32_t y = 0; y < height_; ++y, row += locked.Pitch) {
    if (!rgb) {
      for (uint32_t x = 0; x < width_; ++x) std::memcpy(row + x * 4, &kOpaqueBlack, 4);
      continue;
    }
    uint8_t* out = row;
    for (uint32_t x = 0; x < width_; ++x, rgb += 3, out += 4) {
      // The texture stores blue first: source bytes 10, 20, 30 become 30, 20, 10, 255.
      out[0] = rgb[2];
      out[1] = rgb[1];
      out[2] = rgb[0];
      out[3] = kOpaqueAlpha;
    }
  }
  return FAILED(texture_->UnlockRect(0)) ? PresenterResult::kFailed : PresenterResult::kOk;
}

PresenterResult CD3DDisplay::Render() {
  if (!device_) return PresenterResult::kFailed;
  HRESULT state = device_->TestCooperativeLevel();
  if (state == D3DERR_DEVICELOST) return PresenterResult::kFailed;  // not yet resettable: try again with the next picture
  if (state == D3DERR_DEVICENOTRESET && ResetDevice() != 0) return PresenterResult::kFailed;

  if (FAILED(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, kClearDepth, 0)))
    return PresenterResult::kFailed;
  if (FAILED(device_->BeginScene())) return PresenterResult::kFailed;
  device_->SetTexture(0, texture_);
  device_->SetStreamSource(0, quad_, 0, sizeof(QuadVertex));
  device_->SetVertexShader(nullptr);
  device_->SetFVF(kQuadVertexFormat);
  if (texture_ && quad_) device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, kTrianglesInQuad);
  device_->SetTexture(0, nullptr);
  device_->EndScene();
  device_->Present(nullptr, nullptr, nullptr, nullptr);  // a loss shows at the next Render
  return PresenterResult::kOk;
}

int CD3DDisplay::ResetDevice() {
  if (!device_) return -1;
  ReleaseQuad();  // the default pool does not survive a reset
  // The device holds its own reference to a bound vertex buffer, and Reset fails while a
  // default-pool resource is alive, so releasing quad_ is not enough.
  device_->SetStreamSource(0, nullptr, 0, 0);
  device_->SetTexture(0, nullptr);
  // Reset can write into the structure it gets; the copy keeps presentation_ unchanged for the
  // next one.
  D3DPRESENT_PARAMETERS presentation = presentation_;
  HRESULT hr = device_->Reset(&presentation);
  if (FAILED(hr)) {
    TraceF("CD3DDisplay Reset err=0x%08lx\n", static_cast<unsigned long>(hr));
    return -1;
  }
  SetDeviceStates();
  CreateQuad();
  return quad_ ? 0 : -1;
}

bool CD3DDisplay::ReadTexture(std::vector<uint32_t>* pixels) {
  if (!texture_) return false;
  D3DLOCKED_RECT locked{};
  if (FAILED(texture_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return false;
  pixels->resize(static_cast<size_t>(width_) * height_);
  const auto* row = static_cast<const uint8_t*>(locked.pBits);
  // Pitch padding is left out: with width_ 4, row 2 lands at index 8.
  for (uint32_t y = 0; y < height_; ++y, row += locked.Pitch)
    std::memcpy(&(*pixels)[static_cast<size_t>(y) * width_], row, static_cast<size_t>(width_) * 4);
  texture_->UnlockRect(0);
  return true;
}

void CD3DDisplay::ReleaseAll() {
  // window_ is set only at the end of a successful Init, so it marks whether there is anything to
  // release; a repeated call returns here.
  if (!window_) return;
  Release(device_);
  Release(d3d_);
  Release(texture_);
  ReleaseQuad();
  window_ = nullptr;
}

}  // namespace castora
