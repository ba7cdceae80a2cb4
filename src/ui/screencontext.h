#pragma once

#include "native/installation.h"
#include "storage/appstate.h"
#include "ui/i18n.h"

namespace lumbra::ui {

class ToastArea;

// What a screen needs from the program, handed down by the root so that a test can build any screen
// alone. The cache, print dispatch and QZ Tray client are process-wide and reached through their own
// free functions.
struct ScreenContext {
    storage::AppState &state;
    const Installation &installation;
    // The notification area of the main screens; null on the login screen, the wizard and the gate.
    ToastArea *toasts = nullptr;

    Translator tr() const { return Translator(state); }
};

} // namespace lumbra::ui
