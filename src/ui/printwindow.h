#pragma once

#include <QCoro/QCoroTask>

namespace lumbra::native {

// Prints the main window's content through the desktop's print dialog. Completes once the dialog is
// open; what the user chooses there is not reported. Throws Error "No main window" when there is
// none. Runs on the interface thread: it works with widgets.
QCoro::Task<> print_window();

} // namespace lumbra::native
