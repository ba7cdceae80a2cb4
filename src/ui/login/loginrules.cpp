/*
 * Holds the decisions of the login form as plain functions without widgets, so the screen only
 * asks and shows. Error results are dictionary keys for the caller to translate, except
 * loginFailureText(), which returns the text to display.
 */
#include "ui/login/loginrules.h"

#include "native/httpclient.h"
#include "records/platformorigin.h"

#include <QUrl>

namespace lumbra::ui {

std::optional<QString> loginValidationErrorKey(const LoginFields &fields)
{
    if (fields.platformAddress.trimmed().isEmpty())
        return QStringLiteral("login.errorPlatformUrl");
    if (fields.email.isEmpty() || fields.password.isEmpty())
        return QStringLiteral("login.errorCredentials");
    return std::nullopt;
}

std::optional<QString> platformAddressErrorKey(const QString &address)
{
    static const QString schemeKey = QStringLiteral("login.errorScheme");
    // The scheme as sign-in reads it: an address without one is taken as https.
    QString text = address.trimmed();
    if (!text.startsWith(QLatin1String("http")))
        text.prepend(QLatin1String("https://"));
    const QString scheme = text.left(text.indexOf(QLatin1Char(':'))).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return schemeKey;
    const std::optional<QString> origin = records::platformOriginOrNone(address);
    if (!origin)
        return QStringLiteral("login.errorNotAddress");
    // The test above lets plain http through for any host. The HTTP client's own scope decides
    // whether this host may use it, and a refusal is reported as a scheme error.
    if (!HttpClient::inScope(QUrl(*origin)))
        return schemeKey;
    return std::nullopt;
}

bool enterSubmits(LoginField field)
{
    return field == LoginField::Password || field == LoginField::Code;
}

std::optional<QString> codeToSend(const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

QString loginFailureText(const QString &message)
{
    return message.isEmpty() ? QStringLiteral("Login failed") : message;
}

QString loginButtonKey(bool codeStep)
{
    return codeStep ? QStringLiteral("login.buttonMfa") : QStringLiteral("login.button");
}

} // namespace lumbra::ui
