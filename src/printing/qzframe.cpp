/*
 * Turns one text message from QZ Tray into a QzFrame without throwing on malformed JSON. The
 * nesting is measured on the raw text first, and only then is it parsed. A uid makes the message a
 * reply, and a type without a uid makes it an event.
 */
#include "printing/qzframe.h"

namespace lumbra::printing {

namespace {

// Far deeper than any QZ Tray reply; copying or writing out a value nested much deeper (as a peer
// on the port may send) would overflow the stack.
constexpr int maxNesting = 64;

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

QString errorText(const ordered_json &error)
{
    return error.is_string() ? fromUtf8(error.get<std::string>()) : fromUtf8(error.dump());
}

bool nestedTooDeep(const QString &text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Brackets inside strings do not count, and an escaped quote does not end a string: in "a\"["
    // the bracket is still text.
    for (const QChar c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (++depth > maxNesting)
                return true;
        } else if (c == QLatin1Char(']') || c == QLatin1Char('}')) {
            --depth;
        }
    }
    return false;
}

} // namespace

QzFrame readQzFrame(const QString &text)
{
    QzFrame frame;
    if (nestedTooDeep(text))
        return frame;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so leaves at the next test.
    const ordered_json message = ordered_json::parse(text.toStdString(), nullptr, false);
    if (!message.is_object())
        return frame;
    if (message.contains("uid")) {
        const ordered_json &uid = message.at("uid");
        if (!uid.is_string()) {
            frame.kind = QzFrame::Kind::Ignored;
            return frame;
        }
        frame.kind = QzFrame::Kind::Reply;
        frame.uid = fromUtf8(uid.get<std::string>());
        // An error of null counts as success; a result that is absent then becomes null.
        if (message.contains("error") && !message.at("error").is_null()) {
            frame.error = errorText(message.at("error"));
        } else {
            frame.ok = true;
            frame.result = message.value("result", ordered_json());
        }
        return frame;
    }
    if (message.contains("type"))
        frame.kind = QzFrame::Kind::Event;
    return frame;
}

} // namespace lumbra::printing
