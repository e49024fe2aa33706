/*
 * Decodes PIN digits and address text, and checks device passwords, with no state kept between
 * calls. Pin8TargetAddress takes the first two numbers from the PC's address and works out the
 * other two from the PIN.
 */
#include "ui/core/pin_code.h"

#include <cstdio>
#include <cstdlib>

namespace castora {
namespace {

constexpr size_t kMaxDevicePasswordBytes = 10;

// A position past the end counts as 0, so a short PIN gives an address instead of an out-of-range
// read.
int Digit(const std::string& digits, size_t i) { return i < digits.size() ? digits[i] - '0' : 0; }

}  // namespace

void AddressLeadingNumbers(const std::string& ip, uint8_t* a, uint8_t* b) {
  *a = static_cast<uint8_t>(std::atoi(ip.c_str()));
  const size_t dot = ip.find('.');
  *b = dot == std::string::npos ? 0 : static_cast<uint8_t>(std::atoi(ip.c_str() + dot + 1));
}

std::string Pin8TargetAddress(const std::string& localIp, const std::string& d) {
  uint8_t a = 0, b = 0;
  AddressLeadingNumbers(localIp, &a, &b);
  const int k = 10 * Digit(d, 0) + Digit(d, 1);
  // For PIN 01169051, k is 1, c is 1 xor 169 = 168 and last is 1 xor 51 = 50.
  const int c = k ^ (100 * Digit(d, 2) + 10 * Digit(d, 3) + Digit(d, 4));
  const int last = k ^ (100 * Digit(d, 5) + 10 * Digit(d, 6) + Digit(d, 7));
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", a, b, c, last);
  return text;
}

uint8_t StationIdFromAddress(const std::string& localIp) {
  const size_t dot = localIp.rfind('.');
  // Without a dot the whole text is converted.
  const char* last = localIp.c_str() + (dot == std::string::npos ? 0 : dot + 1);
  return static_cast<uint8_t>(std::atoi(last));
}

bool DevicePasswordAcceptable(const std::string& utf8) {
  if (utf8.size() > kMaxDevicePasswordBytes) return false;
  for (unsigned char c : utf8) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!digit && !letter) return false;
  }
  return true;
}

}  // namespace castora
