/*
 * Copies pixels off the screen through GDI into an RGB Picture and writes such a picture as a PNG
 * whose chunks are built here by hand. CaptureWindow repaints the window and pumps messages, then
 * gives its rectangle to CaptureScreenArea, which gets 32-bit pixels from CopyBits and drops their
 * top byte. SavePng puts a filter byte before each row, wraps the rows with ZlibStored and frames
 * the result with PutChunk. DrawsDistinctGlyphs reads its own memory bitmap back through the same
 * CopyBits.
 */
#include "tests/support/win/window_screenshot.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace castora::test {

namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kBitDepth = 8;
// A stored deflate block gives its length in 16 bits, so longer data has to be split.
constexpr size_t kMaxStoredBlock = 65535;

// Table-driven CRC-32 as PNG uses it; the table is built on the first call. The value is inverted
// on entry and on return, so passing an earlier result as crc continues that checksum.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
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
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG fields and the zlib checksum need: 320 becomes 00 00 01 40.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
  PutBe32(out, static_cast<uint32_t>(body.size()));
  // The length field counts the body alone, while the checksum covers type and body, so the start
  // is taken after the length. An empty body still gets a checksum over its four type bytes.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBe32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t pos = 0;
  // The body runs once even for empty input, because a deflate stream needs a final block. 70000
  // bytes give a block of 65535 and a last one of 4465.
  do {
    const size_t n = std::min(kMaxStoredBlock, raw.size() - pos);
    const bool last = pos + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    // The length is followed by its complement, both low byte first: 4465 is 0x1171 and is written
    // 71 11 8E EE.
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(pos), raw.begin() + static_cast<ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes. Reducing at each step keeps both sums far below 32 bits; a
  // single zero byte gives a = 1, b = 1, written 00 01 00 01.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(out, (b << 16) | a);
  return out;
}

// Pixels of a screen-sized device context region as top-down 32-bit BGRA.
std::vector<uint32_t> CopyBits(HDC source, int x, int y, int width, int height) {
  // Starts as zeros and keeps that size when no bitmap could be made, so the result has width *
  // height entries either way.
  std::vector<uint32_t> bits(static_cast<size_t>(width) * static_cast<size_t>(height));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows. Rows of 32-bit pixels need no padding, so one memcpy
  // can take the whole image.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bitmap && pixels) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // GDI may batch drawing calls; the flush makes the copy land in the bitmap's memory before it
    // is read directly.
    GdiFlush();
    std::memcpy(bits.data(), pixels, bits.size() * sizeof(uint32_t));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  return bits;
}

// Handles the calling thread's messages for about ms milliseconds, at least one round even for 0.
// The signed difference survives the tick counter's wrap: end 0x10 and now 0xFFFFFFF0 leave 32 ms.
void PumpFor(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  MSG msg;
  do {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

}  // namespace

// The caller keeps x and y inside the picture. With width 10, pixel (2, 1) starts at byte (1 * 10
// + 2) * 3 = 36.
uint32_t Picture::Pixel(int x, int y) const {
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return (static_cast<uint32_t>(rgb[at]) << 16) | (static_cast<uint32_t>(rgb[at + 1]) << 8) | rgb[at + 2];
}

size_t Picture::DistinctColours() const {
  std::set<uint32_t> colours;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) colours.insert(Pixel(x, y));
  return colours.size();
}

Picture CaptureWindow(HWND window, bool raise) {
  if (raise) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The redraw above has already sent the paint messages; pumping handles what is still queued and
  // gives the screen time to show it. The rectangle is read afterwards, so a move in that time is
  // followed.
  PumpFor(150);
  RECT r{};
  GetWindowRect(window, &r);
  return CaptureScreenArea(r);
}

Picture CaptureScreenArea(const RECT& area) {
  Picture picture;
  picture.width = area.right - area.left;
  picture.height = area.bottom - area.top;
  // An empty or inverted rectangle gives an empty picture, which SavePng refuses.
  if (picture.width <= 0 || picture.height <= 0) return Picture{};
  HDC screen = GetDC(nullptr);
  const std::vector<uint32_t> bits = CopyBits(screen, area.left, area.top, picture.width, picture.height);
  ReleaseDC(nullptr, screen);
  picture.rgb.reserve(bits.size() * 3);
  for (uint32_t bgra : bits) {
    picture.rgb.push_back(static_cast<uint8_t>(bgra >> 16));
    picture.rgb.push_back(static_cast<uint8_t>(bgra >> 8));
    picture.rgb.push_back(static_cast<uint8_t>(bgra));
  }
  return picture;
}

bool SavePng(const Picture& picture, const std::string& path) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  std::vector<uint8_t> raw;
  const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
  raw.reserve((rowBytes + 1) * static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    raw.push_back(0);  // filter: none
    const auto row = picture.rgb.begin() + static_cast<ptrdiff_t>(rowBytes * static_cast<size_t>(y));
    raw.insert(raw.end(), row, row + static_cast<ptrdiff_t>(rowBytes));
  }
  std::vector<uint8_t> header;
  PutBe32(header, static_cast<uint32_t>(picture.width));
  PutBe32(header, static_cast<uint32_t>(picture.height));
  // These five bytes complete the 13-byte header; the zeros are the compression, filter and
  // interlace methods.
  header.insert(header.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});
  std::vector<uint8_t> file(std::begin(kPngSignature), std::end(kPngSignature));
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", ZlibStored(raw));
  PutChunk(file, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // The close comes first in the expression, so it happens after a short write too, and an error
  // found while flushing counts as failure.
  return std::fclose(f) == 0 && written;
}

bool DrawsDistinctGlyphs(HFONT font, wchar_t first, wchar_t second) {
  constexpr int kCell = 64;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's context because a new memory context holds a monochrome bitmap, and one
  // compatible with it would be monochrome too.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kCell, kCell);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  HGDIOBJ oldFont = SelectObject(memory, font);
  auto draw = [&](wchar_t c) {
    RECT all{0, 0, kCell, kCell};
    // Both characters share one bitmap, so it is wiped to white before each drawing.
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, TRANSPARENT);
    TextOutW(memory, 2, 2, &c, 1);
    return CopyBits(memory, 0, 0, kCell, kCell);
  };
  const std::vector<uint32_t> a = draw(first), b = draw(second);
  SelectObject(memory, oldFont);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  auto inked = [](const std::vector<uint32_t>& bits) {
    for (uint32_t p : bits)
      if ((p & 0xFFFFFF) != 0xFFFFFF) return true;
    return false;
  };
  return inked(a) && inked(b) && a != b;
}

std::string ScreenshotFolder() {
  std::string folder;
  const char* chosen = std::getenv("CASTORA_SCREENSHOTS");
  const char* tmp = std::getenv("CASTORA_TEST_TMP");
  if (chosen && *chosen) {
    folder = chosen;
  } else if (tmp && *tmp) {
    folder = std::string(tmp) + "/screenshots";
  } else {
    char path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, path);
    folder = std::string(path) + "castora-screenshots";
  }
  // The folder cannot be empty here, since both fallbacks append a name. "/tmp/t/screenshots" ends
  // up as "Z:\tmp\t\screenshots\".
  if (folder.front() == '/') folder = "Z:" + folder;  // a host path under Wine: drive Z: is the root
  for (char& c : folder)
    if (c == '/') c = '\\';
  // Creates just the last component, so the parent must exist. The call also fails for a folder
  // that is already there, which does no harm.
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + '\\';
}

}  // namespace castora::test
