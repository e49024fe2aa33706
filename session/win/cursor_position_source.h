#pragma once
// The pointer position for the session's cursor reports, read with GetCursorPos.
#include "session/session_seams.h"

namespace castora {

class CursorPositionSource : public PointerSource {
 public:
  bool PointerPosition(int* x, int* y) override;
};

}  // namespace castora
