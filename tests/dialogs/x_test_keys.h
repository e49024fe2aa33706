#pragma once
// Presses and releases keys on the X server through XTEST (no X headers here, so the
// toolkit's headers stay clean of X macros).
namespace castora::testing {
bool XTestKeysAvailable();
// keysymName as X names it ("Alt_L", "Alt_R"); false when the keyboard has no such key.
bool HasKey(const char* keysymName);
void SetKey(const char* keysymName, bool down);
}  // namespace castora::testing
