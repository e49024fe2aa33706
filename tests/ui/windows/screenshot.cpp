/*
 * Copies a rectangle of the screen into memory through GDI and encodes such a copy as a PNG
 * without a compression library. CaptureScreen fills a Screenshot; SavePng reads it back through
 * At, builds the whole file in one byte vector and writes it at once. Chunk frames each part with
 * its length and checksum, and Zlib wraps the scanlines in the stream format that PNG demands.
 */
#include "tests/ui/windows/screenshot.h"

#include <array>
#include <cstdio>

namespace castora::test {
namespace {

// A stored block carries its length in 16 bits, so longer data has to be split.
constexpr size_t kStoredBlockMax = 65535;

// The table is built on the first call. Inverting the value on entry and on return lets a caller
// pass an earlier result as `crc` to continue over further data.
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, but the checksum covers the type as well, so both are joined
// first. `type` must have at least four characters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBigEndian(out, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> z{0x78, 0x01};
  // Adler-32 runs over the raw bytes, not over the block headers, and its first half starts at 1.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  size_t pos = 0;
  // 70000 bytes become a block of 65535 with flag 0 and one of 4465 with flag 1. Testing at the
  // end gives empty input its one final block too.
  do {
    const size_t n = std::min(kStoredBlockMax, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // The complement of the length follows it, low byte first, so that a decoder can check the
    // header.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  PutBigEndian(z, (b << 16) | a);
  return z;
}

}  // namespace

void Screenshot::At(int x, int y, int* r, int* g, int* b) const {
  // There is no range check: x and y must lie inside the picture.
  const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  *r = static_cast<int>((p >> 16) & 0xFF);
  *g = static_cast<int>((p >> 8) & 0xFF);
  *b = static_cast<int>(p & 0xFF);
}

Screenshot CaptureScreen(const RECT& area) {
  Screenshot shot;
  shot.width = area.right - area.left;
  shot.height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, shot.width, shot.height, screen, area.left, area.top, SRCCOPY);
  // GDI may batch the copy; it must have finished before the bits are read directly.
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  shot.pixels.assign(p, p + static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
  // The top byte of a 32-bit BI_RGB pixel has no defined value, so it is cleared to keep equal
  // colours equal.
  for (uint32_t& v : shot.pixels) v &= 0x00FFFFFF;
  // A bitmap cannot be deleted while it is selected into a device context.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

bool SavePng(const Screenshot& shot, const std::wstring& path) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(shot.height) * (1 + 3 * static_cast<size_t>(shot.width)));
  for (int y = 0; y < shot.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < shot.width; ++x) {
      int r, g, b;
      shot.At(x, y, &r, &g, &b);
      raw.push_back(static_cast<uint8_t>(r));
      raw.push_back(static_cast<uint8_t>(g));
      raw.push_back(static_cast<uint8_t>(b));
    }
  }
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(shot.width));
  PutBigEndian(header, static_cast<uint32_t>(shot.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Zlib(raw));
  Chunk(png, "IEND", {});
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Closing comes first in the expression so that it also happens after a short write; it can fail
  // itself when buffered bytes are flushed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace castora::test
