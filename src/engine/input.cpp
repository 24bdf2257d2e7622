#include "engine/input.hpp"

namespace runner {

void FrameInput::addPointer(PointerEvent e) {
  if (pointerCount < pointer.size()) {
    pointer[pointerCount++] = e;
    return;
  }
  // Full: a down or up must not be lost, so it replaces the last event; moves merge into it.
  pointer[pointer.size() - 1] = e;
}

}  // namespace runner
