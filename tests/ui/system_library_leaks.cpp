// Leak-checker suppressions for the Qt tests: fontconfig and libdbus keep caches that
// they never free (loaded by Qt's font and platform code); only those libraries are
// excused, the program's own allocations are still checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
