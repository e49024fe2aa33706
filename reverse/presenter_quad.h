#pragma once
// The quad the presenter draws the picture on: four pre-transformed vertices covering the
// picture's pixels, drawn as a triangle strip. The same layout serves the Direct3D 9 and
// the OpenGL presenter.
#include <cstdint>
#include <vector>

namespace castora {

// Flexible vertex format of a quad vertex: XYZRHW | DIFFUSE | TEX1.
constexpr uint32_t kQuadVertexFormat = 0x144;

// One vertex of the quad: pre-transformed position (pixels of the picture), colour
// (ARGB) and texture coordinates; 28 bytes.
struct QuadVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(QuadVertex) == 28);

constexpr uint32_t kQuadVertexCount = 4;

// The four corners of a width x height picture, drawn as a triangle strip, offset by
// half a pixel (+0.5).
std::vector<QuadVertex> QuadVertices(uint32_t width, uint32_t height);

}  // namespace castora
