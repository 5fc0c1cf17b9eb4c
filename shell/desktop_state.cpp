#include "shell/desktop_state.h"

namespace {

// The one record of the desktop program's state.
std::unique_ptr<DesktopState>& held() {
  static std::unique_ptr<DesktopState> state = std::make_unique<DesktopState>();
  return state;
}

}  // namespace

DesktopState& desktop() { return *held(); }

void resetDesktop() {
  // The preview borrows the run's mosaic: let it go first.
  held()->preview = PreviewState();
  held() = std::make_unique<DesktopState>();
}
