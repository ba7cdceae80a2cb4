/*
 * Checks the decisions behind signing in as plain functions, with no window and no platform: which
 * message key a set of fields or an address earns, where Enter submits, and what becomes of an
 * empty code or failure text. The table-driven tests take their rows from the function of the same
 * name ending in _data, which Qt Test calls first. In both tables an empty key stands for "no
 * error".
 */
#include "ui/login/loginrules.h"

#include <QTest>

using namespace lumbra::ui;

class TestLoginRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void validation_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("errorKey");

        const QString none;
        QTest::newRow("all filled") << "demo.example"
                                    << "a@b.c"
                                    << "pw" << none;
        QTest::newRow("address empty") << ""
                                       << "a@b.c"
                                       << "pw"
                                       << "login.errorPlatformUrl";
        QTest::newRow("address of blanks") << " \t "
                                           << "a@b.c"
                                           << "pw"
                                           << "login.errorPlatformUrl";
        // All three fields are unusable here, so the row fixes the order of the checks: the
        // address is reported before the credentials.
        QTest::newRow("address wins over credentials") << "  "
                                                       << ""
                                                       << ""
                                                       << "login.errorPlatformUrl";
        QTest::newRow("email empty") << "demo.example"
                                     << ""
                                     << "pw"
                                     << "login.errorCredentials";
        QTest::newRow("password empty") << "demo.example"
                                        << "a@b.c"
                                        << ""
                                        << "login.errorCredentials";
        // Blanks in e-mail and password are what the user typed, and the platform judges them.
        QTest::newRow("blank credentials pass") << "demo.example"
                                                << " "
                                                << "  " << none;
    }

    void validation()
    {
        QFETCH(QString, address);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, errorKey);
        // The fourth value is empty in each row, so the result depends on the first three alone.
        const auto key = loginValidationErrorKey(LoginFields { address, email, password, QString() });
        // A missing key becomes an empty string, which is how the table writes "no error".
        QCOMPARE(key.value_or(QString()), errorKey);
    }

    void addressErrors_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("errorKey");
        const QString none;
        // An address without a scheme is accepted as it stands; the rule on http applies only
        // where http is written out.
        QTest::newRow("bare host") << "demo.example" << none;
        QTest::newRow("https") << "https://demo.example/path" << none;
        QTest::newRow("http on localhost") << "http://localhost:8080" << none;
        QTest::newRow("http elsewhere") << "http://demo.example"
                                        << "login.errorScheme";
        // The exception for http goes by the name localhost, not by where the address leads: the
        // loopback number is refused.
        QTest::newRow("http to the loopback address") << "http://127.0.0.1:8080"
                                                      << "login.errorScheme";
        QTest::newRow("other scheme") << "httpx://demo.example"
                                      << "login.errorScheme";
        QTest::newRow("space in the host") << "https://demo example"
                                           << "login.errorNotAddress";
        // The scheme is fine here and in the next row; what fails is the host, missing here and
        // with an unclosed bracket there. Both get the key for "not an address", not the one for
        // the scheme.
        QTest::newRow("no host") << "https://"
                                 << "login.errorNotAddress";
        QTest::newRow("open bracket") << "https://[::1"
                                      << "login.errorNotAddress";
    }

    // An address that sign-in would refuse is named for what to do, not with the parser's text.
    void addressErrors()
    {
        QFETCH(QString, address);
        QFETCH(QString, errorKey);
        QCOMPARE(platformAddressErrorKey(address).value_or(QString()), errorKey);
    }

    void enterSubmitsFromPasswordAndCodeOnly()
    {
        QVERIFY(!enterSubmits(LoginField::PlatformAddress));
        QVERIFY(!enterSubmits(LoginField::Email));
        QVERIFY(enterSubmits(LoginField::Password));
        QVERIFY(enterSubmits(LoginField::Code));
    }

    void anEmptyCodeIsNotSent()
    {
        // Empty input gives no value at all, not an empty string, so the caller can leave the code
        // out of its request.
        QCOMPARE(codeToSend(QString()), std::nullopt);
        QCOMPARE(codeToSend(QStringLiteral("123456")), std::optional<QString>(QStringLiteral("123456")));
    }

    void failuresWithoutTextReadLoginFailed()
    {
        // Only an empty text is replaced; a message from the platform passes through unchanged.
        QCOMPARE(loginFailureText(QString()), QStringLiteral("Login failed"));
        QCOMPARE(loginFailureText(QStringLiteral("Invalid one-time code")), QStringLiteral("Invalid one-time code"));
    }
};

// These rules need no widgets, so the test runs with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestLoginRules)
#include "tst_loginrules.moc"
