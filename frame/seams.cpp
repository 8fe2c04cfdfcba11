/*
 * Keeps one process-wide seam table; the reset restores every default.
 */
#include "frame/seams.hpp"

namespace tna {

FrameSeams& frame_seams() {
  static FrameSeams seams;
  return seams;
}

void reset_frame_seams() { frame_seams() = FrameSeams{}; }

}  // namespace tna
