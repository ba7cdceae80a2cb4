#pragma once

#include <QString>

#include <optional>

namespace lumbra::ui {

// What the user has typed on the login screen.
struct LoginFields {
    QString platformAddress;
    QString email;
    QString password;
    QString code;
};

enum class LoginField { PlatformAddress, Email, Password, Code };

// The dictionary key of the validation error that stops an attempt before any request, or none.
// Only the address is trimmed: e-mail and password of blanks go to the platform as typed.
std::optional<QString> loginValidationErrorKey(const LoginFields &fields);

// The dictionary key of the error for an address that cannot be signed in to, or none: one with a
// scheme the HTTP client refuses (anything but https, and http to another host than localhost), or
// one that is no web address. Checked after the validation, in place of the URL parser's own text.
std::optional<QString> platformAddressErrorKey(const QString &address);

// Enter submits from the password and code fields only.
bool enterSubmits(LoginField field);

// The one-time code to send: none when the field is empty.
std::optional<QString> codeToSend(const QString &code);

// The error line for a failed attempt: the failure's own text, or "Login failed" when it carries
// none (transport failures, an address the HTTP client refuses).
QString loginFailureText(const QString &message);

// Dictionary key of the submit button's text.
QString loginButtonKey(bool codeStep);

} // namespace lumbra::ui
