// For builds with the leak checker: libdbus and fontconfig keep caches that they never
// free (loaded by Qt's platform and font code). Only those libraries are excused.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
