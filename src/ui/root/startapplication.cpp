#include "ui/root/startapplication.h"

#include "native/error.h"
#include "native/identity.h"
#include "native/installation.h"
#include "storage/appstate.h"
#include "ui/i18n.h"
#include "ui/mainwindow.h"
#include "ui/root/applicationroot.h"
#include "ui/style/theme.h"

#include <QApplication>
#include <QMessageBox>

#include <optional>

namespace lumbra::ui {

int runApplication(QApplication &app)
{
    applyTheme(app);
    std::optional<Installation> installation;
    try {
        installation = Installation::load();
    } catch (const Error &error) {
        // Nothing can be reached without it; the message names the file or the places searched.
        qCritical("Cannot start: %s", qUtf8Printable(error.message()));
        QMessageBox::critical(nullptr, identity::productName, error.message());
        return 1;
    }

    storage::AppState state;
    followLanguageWithQtTexts(state, &app);
    MainWindow window;
    window.setCentralWidget(new ApplicationRoot(state, *installation));
    window.show();
    return app.exec();
}

} // namespace lumbra::ui
