#pragma once

#include "badge/renderer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

namespace lumbra::badge {

// A render request from its JSON form (the record's field names, plus templateId). A missing or
// null field keeps the record's default; a field of the wrong type throws Error naming the field.
BadgeRenderRequest renderRequestFromJson(const QJsonObject &object);
// The same from a JSON text; malformed JSON or a top level that is not an object throws Error.
BadgeRenderRequest renderRequestFromJson(const QByteArray &json);
// The request's members that are not read, sorted by name: top-level names and config
// switches as "config.<name>". (The participant and event are platform records: any member goes.)
QStringList unknownRequestMembers(const QJsonObject &object);

// Every member a request may have, in the order the record lists them.
extern const QStringList RENDER_REQUEST_MEMBERS;

} // namespace lumbra::badge
