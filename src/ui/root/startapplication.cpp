#include "ui/root/startapplication.h"

#include "native/error.h"
#include "native/installation.h"
#include "storage/appstate.h"
#include "ui/i18n.h"
#include "ui/mainwindow.h"
#include "ui/root/applicationroot.h"
#include "ui/root/installationdialog.h"
#include "ui/style/theme.h"

#include <QApplication>
#include <QCoro/QCoroTask>

#include <optional>

namespace lumbra::ui {

namespace {

// In the language the user chose before, when it can be read; a store that cannot be read leaves
// English (and waitFor must not see an exception).
QCoro::Task<> readStoredLanguage(storage::AppState &state)
{
    try {
        co_await state.loadLanguageFromDisk();
    } catch (...) {
    }
}

} // namespace

int runApplication(QApplication &app, const StartRequest &start)
{
    applyTheme(app);
    std::optional<Installation> installation;
    try {
        installation = Installation::load();
    } catch (const Error &error) {
        // Nothing can be reached without it; the message names the file or the places searched.
        qCritical("Cannot start: %s", qUtf8Printable(error.message()));
        storage::AppState state;
        QCoro::waitFor(readStoredLanguage(state));
        InstallationDialog dialog(Translator(state), currentInstallationProblem(error.message()));
        dialog.exec();
        return 1;
    }

    storage::AppState state;
    followLanguageWithQtTexts(state, &app);
    MainWindow window;
    auto *root = new ApplicationRoot(state, *installation);
    root->openAtStart(start);
    window.setCentralWidget(root);
    window.show();
    return app.exec();
}

} // namespace lumbra::ui
