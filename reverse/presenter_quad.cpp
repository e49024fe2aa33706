/*
 * Lists the corners as top left, top right, bottom left, bottom right, the order a strip needs; a
 * 640-wide picture spans x from 0.5 to 640.5.
 */
#include "reverse/presenter_quad.h"

namespace castora {
namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr float kHalfPixel = 0.5f;

}  // namespace

std::vector<QuadVertex> QuadVertices(uint32_t width, uint32_t height) {
  float w = static_cast<float>(width) + kHalfPixel;
  float h = static_cast<float>(height) + kHalfPixel;
  return {
      {kHalfPixel, kHalfPixel, 0.f, 1.f, kOpaqueWhite, 0.f, 0.f},
      {w, kHalfPixel, 0.f, 1.f, kOpaqueWhite, 1.f, 0.f},
      {kHalfPixel, h, 0.f, 1.f, kOpaqueWhite, 0.f, 1.f},
      {w, h, 0.f, 1.f, kOpaqueWhite, 1.f, 1.f},
  };
}

}  // namespace castora
