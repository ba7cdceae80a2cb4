// The login screen: empty, with a validation error, in the code step, and busy signing in.

#include "shots.h"

#include "ui/login/loginscreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

using namespace lumbra;

namespace {

// Makes a login screen for each shot, fills its fields by object name and presses the submit
// button, so that the screen runs its own sign-in. What is typed decides the state shown: no
// password, an account that leads to the code step, another address, or a server that stays
// silent. Fields are filled before submitting, and the builder returns without waiting for the
// outcome, which has to appear within the shot's settle time.
void fill(QWidget *screen, const QString &address, const QString &email, const QString &password)
{
    screen->findChild<QLineEdit *>(QStringLiteral("loginPlatformUrl"))->setText(address);
    screen->findChild<QLineEdit *>(QStringLiteral("loginEmail"))->setText(email);
    screen->findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(password);
}

void submit(QWidget *screen)
{
    screen->findChild<QPushButton *>(QStringLiteral("loginSubmit"))->click();
}

} // namespace

static void loginShots()
{
    shots::addShot({ QStringLiteral("login-empty"),
        [](shots::ShotEnv &env) -> QWidget * { return new ui::LoginScreen(env.context); }, 600 });

    shots::addShot({ QStringLiteral("login-error"),
        [](shots::ShotEnv &env) -> QWidget * {
            auto *screen = new ui::LoginScreen(env.context);
            // The password is left empty on purpose: that is the error this shot shows.
            fill(screen, env.platformUrl, QStringLiteral("organizer@example.com"), QString());
            submit(screen);
            return screen;
        },
        600 });

    // The code step comes only after the platform has answered, so this shot gets 1200 ms where
    // the others get 600.
    shots::addShot({ QStringLiteral("login-code"),
        [](shots::ShotEnv &env) -> QWidget * {
            auto *screen = new ui::LoginScreen(env.context);
            fill(screen, env.platformUrl, QStringLiteral("mfa@example.com"), QStringLiteral("demo"));
            submit(screen);
            return screen;
        },
        1200 });

    shots::addShot({ QStringLiteral("login-error-800x600"),
        [](shots::ShotEnv &env) -> QWidget * {
            auto *screen = new ui::LoginScreen(env.context);
            fill(screen, QStringLiteral("http://example.com"), QStringLiteral("organizer@example.com"),
                QStringLiteral("demo"));
            submit(screen);
            return screen;
        },
        600, shots::SMALL_WINDOW });

    // A platform that takes the connection and never answers keeps the attempt running.
    shots::addShot({ QStringLiteral("login-busy"),
        [](shots::ShotEnv &env) -> QWidget * {
            auto *screen = new ui::LoginScreen(env.context);
            // A child of the screen, so it goes on listening for as long as the attempt can be
            // seen.
            auto *silent = new QTcpServer(screen);
            // No port is given, so the system picks a free one; serverPort() has a usable value
            // only after this call.
            silent->listen(QHostAddress::LocalHost);
            fill(screen, QStringLiteral("http://localhost:%1").arg(silent->serverPort()),
                QStringLiteral("organizer@example.com"), QStringLiteral("demo"));
            submit(screen);
            return screen;
        },
        600 });
}
LUMBRA_SHOTS(loginShots)
