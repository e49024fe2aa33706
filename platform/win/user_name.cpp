#include <windows.h>
#define SECURITY_WIN32
#include <secext.h>

#include "platform/adapters.h"
#include "platform/win/wide_text.h"

namespace castora {
namespace {
constexpr ULONG kMaxNameChars = 256;
}

// The account's display name, else its logon name, else "user".
std::string UserDisplayName() {
  wchar_t name[kMaxNameChars + 1] = {};
  ULONG length = kMaxNameChars;
  if (GetUserNameExW(NameDisplay, name, &length) && name[0]) return win::Narrow(name);
  DWORD logon_length = kMaxNameChars;
  if (GetUserNameW(name, &logon_length) && name[0]) return win::Narrow(name);
  return "user";
}

}  // namespace castora
