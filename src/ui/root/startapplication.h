#pragma once

#include "ui/root/routing.h"

class QApplication;

namespace lumbra::ui {

// Everything after the application object: theme, installation, state, the window with the root in
// it, the event loop. Without a readable installation the program says why and ends with status 1.
// `start` is what the command line asks of the first events screen.
int runApplication(QApplication &app, const StartRequest &start = {});

} // namespace lumbra::ui
