#pragma once

class QApplication;

namespace lumbra::ui {

// Everything after the application object: theme, installation, state, the window with the root in
// it, the event loop. Without a readable installation the program says why and ends with status 1.
int runApplication(QApplication &app);

} // namespace lumbra::ui
