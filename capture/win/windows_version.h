#pragma once
// The version of the running system as the kernel reports it (the compatibility layer's
// answer to GetVersionEx depends on the program's manifest; this one does not).
namespace castora {

// True when the system is at least major.minor (6.0 Vista, 6.2 Windows 8, 10.0 Windows 10).
bool WindowsVersionAtLeast(unsigned major, unsigned minor);

// True when the kernel's version numbers (RtlGetNtVersionNumbers, looked up in ntdll at
// run time) are exactly major.minor; false when the function is missing.
bool NtVersionNumbersAre(unsigned major, unsigned minor);

}  // namespace castora
