#include "ui/login/loginrules.h"

namespace lumbra::ui {

std::optional<QString> loginValidationErrorKey(const LoginFields &fields)
{
    if (fields.platformAddress.trimmed().isEmpty())
        return QStringLiteral("login.errorPlatformUrl");
    if (fields.email.isEmpty() || fields.password.isEmpty())
        return QStringLiteral("login.errorCredentials");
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
