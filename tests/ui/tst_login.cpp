// The login screen against the demo platform on localhost, driven offscreen.
//
// Object names of its controls (also used by the end-to-end test):
//   loginScreen        the screen               loginCard        the centred card
//   loginLogo          maker logo (alt "Corvanta")
//   loginTitle, loginSubtitle
//   loginPlatformUrl   address field            loginPlatformUrlLabel
//   loginEmail         e-mail field             loginEmailLabel
//   loginPassword      password field           loginPasswordLabel
//   loginCodeGroup     shown in the code step:  loginCode (field), loginCodeLabel, loginCodeHint
//   loginError         the error line
//   loginSubmit        "Login" / "Verify MFA"
//   loginLanguage      compact language selector

#include "native/installation.h"
#include "storage/appstate.h"
#include "support/fakeplatform.h"
#include "support/images.h"
#include "support/temphome.h"
#include "ui/login/loginscreen.h"
#include "ui/style/theme.h"
#include "ui/widgets/languageselector.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace lumbra;
using lumbra::ui::LoginScreen;

namespace {

// The platform signs this account in with the password alone; the account on the next line is sent
// to the code step first.
const QString organizer = QStringLiteral("organizer@example.com");
const QString mfaAccount = QStringLiteral("mfa@example.com");
const QString password = QStringLiteral("demo");
const QString logoPath = QStringLiteral("/assets/maker-logo.png");

// A localhost port with nothing listening on it.
quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one. The server is a local, so
    // it closes on return and a connection to the returned port finds no listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so a case starts
// with a fresh home, platform, state and installation. The screen is not part of that: a test
// calls open() itself, which leaves it room to script replies or delays on the platform first.
class TestLogin : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<storage::AppState> m_state;
    std::unique_ptr<Installation> m_installation;
    // Null until open() runs. It is built from *m_state and *m_installation, so it has to go
    // before either of them.
    std::unique_ptr<LoginScreen> m_screen;

    // A wrong name or type ends the whole run through qFatal, so callers use the result without a
    // null check. Hidden controls are found too; visibility is a separate question.
    template<typename T> T *find(const char *name) const
    {
        T *widget = m_screen->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    QLineEdit *field(const char *name) const { return find<QLineEdit>(name); }
    // A label that is not visible reads as an empty string, so comparing with QString() means "no
    // error shows", whatever text the label may still hold.
    QString errorLine() const
    {
        QLabel *error = find<QLabel>("loginError");
        return error->isVisible() ? error->text() : QString();
    }

    // Has to come before find(), field(), fill() or submitAndWait(), which go through m_screen. It
    // waits for the window to be exposed because the tests check visibility and focus.
    void open()
    {
        m_screen = std::make_unique<LoginScreen>(ui::ScreenContext { *m_state, *m_installation, nullptr });
        m_screen->resize(1280, 960);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    }

    // Sends a key event per character, so the field reacts as it does to a user. Text already in
    // the field is not cleared, and an empty text sends no key, which is how the rows with an
    // empty e-mail or password leave their field blank.
    void type(const char *name, const QString &text)
    {
        QLineEdit *edit = field(name);
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    void fill(const QString &address, const QString &email, const QString &pass)
    {
        type("loginPlatformUrl", address);
        type("loginEmail", email);
        type("loginPassword", pass);
    }

    // QTRY_VERIFY tests its condition before it runs the event loop, so this relies on the screen
    // turning busy within the click itself. When the input is refused on the spot the screen is
    // idle already and the wait ends at once.
    void submitAndWait()
    {
        QTest::mouseClick(find<QPushButton>("loginSubmit"), Qt::LeftButton);
        QTRY_VERIFY(!m_screen->isBusy());
    }

    // Shows how far attempts got: one that reaches the platform adds one fetch. Only requests to
    // this fake server count, so an attempt sent to another address reads 0 as well.
    int configRequests() const { return m_platform->server().requestsTo(QStringLiteral("/default.json")).size(); }

private Q_SLOTS:
    void initTestCase() { ui::applyTheme(*qApp); }

    // The home comes first because the state writes its session into it, and the platform comes
    // before the installation because its base URL goes into the installation's addresses.
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_platform = std::make_unique<test::FakePlatform>(10);
        m_state = std::make_unique<storage::AppState>();
        const QString origin = m_platform->baseUrl();
        // The logo address points at the fake platform, so the logo tests can script the reply for
        // logoPath. The two placeholders are the texts
        // showsTheFieldsWithTheirLabelsAndPlaceholders() expects in the address and e-mail fields.
        m_installation = std::make_unique<Installation>(Installation::fromJson(
            QJsonObject {
                { "apiBaseUrl", origin },
                { "makerLogoUrl", origin + logoPath },
                { "platformUrlPlaceholder", QStringLiteral("https://events.example.com") },
                { "emailPlaceholder", QStringLiteral("you@example.com") },
            },
            QStringLiteral("installation.json")));
    }

    // Also runs after a failed test, so m_screen may still be null here; reset() accepts that.
    // Users go before what they use: the screen before the state and the installation, and the
    // home last.
    void cleanup()
    {
        m_screen.reset();
        // Let the session write land before the home goes away.
        QTest::qWait(50);
        m_state.reset();
        m_platform.reset();
        m_installation.reset();
        m_home.reset();
    }

    void showsTheFieldsWithTheirLabelsAndPlaceholders()
    {
        open();
        QCOMPARE(find<QLabel>("loginTitle")->text(), QStringLiteral("Lumbra"));
        QCOMPARE(find<QLabel>("loginSubtitle")->text(), QStringLiteral("Login to your Meridel platform"));
        // The code field is in the table although its group is still hidden: label, buddy,
        // accessible name and placeholder can be read without the widget being visible.
        const struct {
            const char *field, *label;
            QString text, placeholder;
        } rows[] = {
            { "loginPlatformUrl", "loginPlatformUrlLabel", "Platform URL", "https://events.example.com" },
            { "loginEmail", "loginEmailLabel", "Email", "you@example.com" },
            { "loginPassword", "loginPasswordLabel", "Password", "••••••••" },
            { "loginCode", "loginCodeLabel", "MFA Code", "123456" },
        };
        for (const auto &row : rows) {
            QLabel *label = find<QLabel>(row.label);
            QCOMPARE(label->text(), row.text);
            QCOMPARE(label->buddy(), field(row.field));
            // What a screen reader announces for the field.
            QCOMPARE(QAccessible::queryAccessibleInterface(field(row.field))->text(QAccessible::Name), row.text);
            QCOMPARE(field(row.field)->placeholderText(), row.placeholder);
        }
        QCOMPARE(field("loginPassword")->echoMode(), QLineEdit::Password);
        QVERIFY(!find<QWidget>("loginCodeGroup")->isVisible());
        QVERIFY(!find<QLabel>("loginError")->isVisible());
        QCOMPARE(find<QPushButton>("loginSubmit")->text(), QStringLiteral("Login"));
        QVERIFY(find<ui::LanguageSelector>("loginLanguage")->isCompact());
        // keyboardAloneSignsIn() builds on this: it starts typing without a click and expects the
        // address field to receive the keys.
        QVERIFY(field("loginPlatformUrl")->hasFocus());
    }

    // Keyboard alone: type, Tab on in reading order, Enter in the password field signs in.
    void keyboardAloneSignsIn()
    {
        open();
        // Shorter than the list of stops: only the first three take text. The button and the
        // language selector are passed through without typing.
        const QStringList typed { m_platform->baseUrl(), organizer, password };
        const QStringList expected { "loginPlatformUrl", "loginEmail", "loginPassword", "loginSubmit",
            "loginLanguage" };
        QStringList order;
        // Five stops need four Tabs, so the last round sends none and the focus stays on the
        // language selector.
        for (int i = 0; i < expected.size(); ++i) {
            // Asked from the application instead of looked up by name, so the keys go where a
            // user's would and the recorded order is the real one.
            QWidget *focus = QApplication::focusWidget();
            order << focus->objectName();
            if (i < typed.size())
                QTest::keyClicks(focus, typed[i]);
            if (i + 1 < expected.size())
                QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(order, expected);
        // Two steps back from the language selector: first to the submit button, then to the
        // password field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), field("loginPassword"));
        QTest::keyClick(field("loginPassword"), Qt::Key_Return);
        QTRY_VERIFY(m_state->auth().has_value());
    }

    void signInSetsTheSession()
    {
        open();
        // Typed with blanks, upper case and a path: the session keeps the bare origin.
        fill(QStringLiteral("  http://LocalHost:%1/some/path?q=1 ").arg(m_platform->server().port()), organizer,
            password);
        QTest::keyClick(field("loginPassword"), Qt::Key_Return);
        QTRY_VERIFY(m_state->auth().has_value());
        QCOMPARE(m_state->auth()->platformUrl, m_platform->baseUrl());
        QCOMPARE(m_state->auth()->appId, m_platform->appId());
        QVERIFY(!m_state->auth()->accessToken.isEmpty());
        // Waited for apart from the session, so the check of the error line does not depend on
        // both changing at the same moment.
        QTRY_VERIFY(!m_screen->isBusy());
        QCOMPARE(errorLine(), QString());
    }

    // Four attempts in one screen, each fetching the configuration once: the password alone makes
    // the count 1, the empty code 2, the wrong code 3 and the right code 4.
    void accountWithCodeGoesThroughTheCodeStep()
    {
        open();
        fill(m_platform->baseUrl(), mfaAccount, password);
        submitAndWait();
        QVERIFY(m_screen->inCodeStep());
        QVERIFY(find<QWidget>("loginCodeGroup")->isVisible());
        QCOMPARE(find<QLabel>("loginCodeHint")->text(), QStringLiteral("Enter the code from your authenticator app"));
        QVERIFY(field("loginCode")->hasFocus());
        QCOMPARE(find<QPushButton>("loginSubmit")->text(), QStringLiteral("Verify MFA"));
        QCOMPARE(errorLine(), QString());
        // The password alone must not produce a session for this account; it appears only after a
        // code was accepted.
        QVERIFY(!m_state->auth().has_value());

        // An empty code is not sent: the platform asks again and no error shows.
        QTest::keyClick(field("loginCode"), Qt::Key_Return);
        QTRY_VERIFY(!m_screen->isBusy());
        // The second fetch proves that Return on an empty code runs a whole attempt and is not
        // simply ignored.
        QCOMPARE(configRequests(), 2);
        QCOMPARE(errorLine(), QString());
        // The last login request belongs to the empty code. The key has to be absent from its
        // body, not present with an empty value.
        const auto lastLogin = m_platform->server().requestsTo(QStringLiteral("/login/")).last();
        QVERIFY(!lastLogin.body.contains("mfa_code"));

        // A wrong code brings the platform's message; typing neither clears it nor leaves the step.
        QTest::keyClicks(field("loginCode"), QStringLiteral("000000"));
        QTest::keyClick(field("loginCode"), Qt::Key_Return);
        QTRY_VERIFY(!m_screen->isBusy());
        QCOMPARE(errorLine(), QStringLiteral("Invalid one-time code"));
        // Typing adds to what the field holds, so it is emptied first and the next attempt sends
        // exactly the six digits.
        field("loginCode")->clear();
        QTest::keyClicks(field("loginCode"), QStringLiteral("123456"));
        // One character added and taken off again: the e-mail field has been edited, yet it holds
        // the same account for the attempt that follows.
        QTest::keyClicks(field("loginEmail"), QStringLiteral("x"));
        QTest::keyClick(field("loginEmail"), Qt::Key_Backspace);
        QCOMPARE(errorLine(), QStringLiteral("Invalid one-time code"));
        QVERIFY(m_screen->inCodeStep());

        // The attempt with the code fetches the configuration again, then signs in.
        QTest::keyClick(field("loginCode"), Qt::Key_Return);
        QTRY_VERIFY(m_state->auth().has_value());
        QCOMPARE(configRequests(), 4);
    }

    // The last column is the number of configuration fetches. Only the wrong password has 1, since
    // it is refused after the configuration was read; the other rows end before they reach the
    // fake platform.
    void failures_data()
    {
        QTest::addColumn<QString>("address"); // {origin} and {port} are filled in
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("configRequests");

        QTest::newRow("address of blanks") << "   " << organizer << password << "Please enter your platform URL" << 0;
        QTest::newRow("password empty") << "{origin}" << organizer << ""
                                        << "Please enter email and password" << 0;
        QTest::newRow("email empty") << "{origin}"
                                     << "" << password << "Please enter email and password" << 0;
        QTest::newRow("wrong password") << "{origin}" << organizer << "wrong"
                                        << "Invalid username or password" << 1;
        // Passes the address rules, as http is allowed for localhost, and fails on connecting. The
        // count stays 0 because the fake platform listens on another port.
        QTest::newRow("nothing listening")
            << "http://localhost:{closed}" << organizer << password << "Login failed" << 0;
        // Plain http leaves the machine only for localhost: said before any request, with what to do.
        const QString scheme = QStringLiteral("Use an https:// address (http only for localhost)");
        QTest::newRow("refused by the HTTP client") << "http://example.com" << organizer << password << scheme << 0;
        QTest::newRow("does not parse") << "https://exa mple.com" << organizer << password
                                        << "This is not a web address" << 0;
        QTest::newRow("unsupported scheme") << "httpx://demo" << organizer << password << scheme << 0;
    }

    void failures()
    {
        QFETCH(QString, address);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(int, configRequests);
        open();
        address.replace(QStringLiteral("{origin}"), m_platform->baseUrl());
        // Runs for each row, though a single address holds the marker; replace() leaves the others
        // as they are.
        address.replace(QStringLiteral("{closed}"), QString::number(closedPort()));
        fill(address, email, password);
        submitAndWait();
        if (error.endsWith(QLatin1Char('(')))
            QVERIFY2(errorLine().startsWith(error), qPrintable(errorLine()));
        else
            QCOMPARE(errorLine(), error);
        // The fetched column hides the method of the same name, so the call needs "this->". The
        // fetched password hides the file's constant in the same way.
        QCOMPARE(this->configRequests(), configRequests);
        QVERIFY(!m_state->auth().has_value());
        QVERIFY(!m_screen->inCodeStep());
        // The fields keep what was typed.
        QCOMPARE(field("loginPlatformUrl")->text(), address);
        QCOMPARE(field("loginPassword")->text(), password);
    }

    void configurationNotFound()
    {
        m_platform->server().script("GET", QStringLiteral("/default.json"), demo::ScriptedReply(404, "missing"));
        open();
        fill(m_platform->baseUrl() + QStringLiteral("/tenant/"), organizer, password);
        submitAndWait();
        QCOMPARE(errorLine(),
            QStringLiteral("Failed to fetch platform config from %1/default.json (404)").arg(m_platform->baseUrl()));
    }

    void enterInAddressAndEmailDoesNotSubmit()
    {
        open();
        fill(m_platform->baseUrl(), organizer, password);
        // Key_Return is the main key and Key_Enter the one on the keypad; each of the two fields
        // gets one of them.
        QTest::keyClick(field("loginPlatformUrl"), Qt::Key_Return);
        QTest::keyClick(field("loginEmail"), Qt::Key_Enter);
        QVERIFY(!m_screen->isBusy());
        // A request would need the event loop to get to the server, so a count of 0 says something
        // only after some time has passed.
        QTest::qWait(100);
        QCOMPARE(configRequests(), 0);
        QVERIFY(!m_state->auth().has_value());
    }

    void oneAttemptAtATime()
    {
        // The slowed reply keeps the first attempt running while the second Return and the click
        // arrive.
        m_platform->server().setDelay(QStringLiteral("/default.json"), 200);
        open();
        fill(m_platform->baseUrl(), organizer, password);
        QTest::keyClick(field("loginPassword"), Qt::Key_Return);
        QTest::keyClick(field("loginPassword"), Qt::Key_Return);
        QPushButton *submit = find<QPushButton>("loginSubmit");
        QVERIFY(m_screen->isBusy());
        QVERIFY(!submit->isEnabled());
        // The button is disabled by now, so this click must start nothing.
        QTest::mouseClick(submit, Qt::LeftButton);
        QTRY_VERIFY(m_state->auth().has_value());
        QTRY_VERIFY(!m_screen->isBusy());
        // Three triggers, one attempt: a second one that was queued instead of dropped would raise
        // these counts.
        QCOMPARE(configRequests(), 1);
        QCOMPARE(m_platform->server().requestsTo(QStringLiteral("/login/")).size(), 1);
    }

    void languageSwitchKeepsTheErrorLine()
    {
        open();
        // The fields are untouched, so the attempt ends at the first check, the missing address,
        // and no platform is needed.
        submitAndWait();
        QCOMPARE(errorLine(), QStringLiteral("Please enter your platform URL"));
        m_state->setLanguage(QStringLiteral("de"));
        QCOMPARE(
            find<QLabel>("loginSubtitle")->text(), QStringLiteral("Melden Sie sich bei Ihrer Meridel-Plattform an"));
        QCOMPARE(find<QLabel>("loginPlatformUrlLabel")->text(), QStringLiteral("Plattform-URL"));
        QCOMPARE(field("loginPassword")->accessibleName(), QStringLiteral("Passwort"));
        QCOMPARE(find<QPushButton>("loginSubmit")->text(), QStringLiteral("Anmelden"));
        // The line already shown keeps the language it was made in, while the labels around it
        // have changed.
        QCOMPARE(errorLine(), QStringLiteral("Please enter your platform URL"));
        // A new error is made in the language of the moment.
        submitAndWait();
        QCOMPARE(errorLine(), QStringLiteral("Bitte geben Sie Ihre Plattform-URL ein"));
    }

    void makerLogo()
    {
        // Taller than the 32 units the label is expected to show, so the last check proves that
        // the logo is scaled down: 40 becomes 32.
        QImage image(120, 40, QImage::Format_ARGB32);
        image.fill(Qt::darkBlue);
        m_platform->server().script("GET", logoPath,
            demo::ScriptedReply(200, test::encoded(image, "PNG"), { { "Content-Type", "image/png" } }));
        open();
        QLabel *logo = find<QLabel>("loginLogo");
        QCOMPARE(logo->accessibleName(), QStringLiteral("Corvanta"));
        // The image comes over HTTP after the screen has opened, so it is waited for; the
        // accessible name above is there from the start.
        QTRY_VERIFY(!logo->pixmap().isNull());
        // The size is taken without the device pixel ratio, so the expected height is the same on
        // screens of higher density.
        QCOMPARE(logo->pixmap().deviceIndependentSize().height(), 32.0);
    }

    void missingLogoShowsItsAlternativeText()
    {
        m_platform->server().script("GET", logoPath, demo::ScriptedReply(404, "missing"));
        open();
        QTRY_COMPARE(find<QLabel>("loginLogo")->text(), QStringLiteral("Corvanta"));
    }
};

// Provides the QApplication that widgets need. The include after it brings in the meta-object
// code, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
