#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace lumbra::printing {

using nlohmann::ordered_json;

// What one text frame from QZ Tray says.
struct QzFrame {
    enum class Kind {
        Reply, // the answer to the request with `uid`
        Event, // an event stream message (it has a "type")
        Ignored, // a reply whose "uid" is not text: nothing to match it with
        Unreadable, // not a frame QZ Tray sends
    };
    Kind kind = Kind::Unreadable;
    QString uid;
    bool ok = false;
    ordered_json result; // of a successful reply
    QString error; // of a failed reply: the error text, or the error value as JSON
};

QzFrame readQzFrame(const QString &text);

} // namespace lumbra::printing
