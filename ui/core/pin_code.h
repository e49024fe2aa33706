#pragma once
// The PIN rules of the two PIN modes.
#include <cstdint>
#include <string>

namespace castora {

// Eight-digit PIN → receiver address. The first two numbers come from this PC's
// address (a and b); the digits D0..D7 give K = 10·D0 + D1, c = K xor D2D3D4,
// d = K xor D5D6D7. A coded number above 255 yields a text that is not valid IPv4.
std::string Pin8TargetAddress(const std::string& localIp, const std::string& eightDigits);

// The number before the first "." and the one between the first and the second of an
// address text, each kept in one byte (C library text-to-integer conversion).
void AddressLeadingNumbers(const std::string& ip, uint8_t* a, uint8_t* b);

// The station id of a six-digit-PIN connection: the last number of this PC's address
// (kept in one byte).
uint8_t StationIdFromAddress(const std::string& localIp);

// A device password is at most 10 bytes of ASCII letters and digits (empty allowed).
bool DevicePasswordAcceptable(const std::string& utf8);

}  // namespace castora
