#pragma once

#include "ui/root/routing.h"

#include <optional>

namespace lumbra::app {

// Reads lumbra's own options before any Qt application object exists, so that --help and
// --version work without a display. Returns the exit status when the program ends here (0 after
// the help or the version, 2 after a usage error, each already printed), nothing when the window
// should open; then `request` holds what --open-event and --scan-to-print ask. Options with one
// dash (-platform xcb, -style Fusion) are left to Qt.
std::optional<int> handleCommandLine(int argc, char **argv, ui::StartRequest &request);

} // namespace lumbra::app
