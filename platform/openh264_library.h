#pragma once
// Where the OpenH264 shared library is loaded from (the system's libopenh264.so.7 by
// default). Everything that loads it goes through here, so that a missing library
// can be simulated by pointing at a name the loader cannot find.
#include <string>

namespace castora {
std::string OpenH264LibraryPath();
void SetOpenH264LibraryPath(std::string path);
// True when the dynamic loader can load the library now (the "not missing" test).
bool OpenH264LibraryLoadable();
}  // namespace castora
