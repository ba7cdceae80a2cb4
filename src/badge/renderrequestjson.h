#pragma once

#include "badge/renderer.h"

#include <QByteArray>
#include <QJsonObject>

namespace lumbra::badge {

// A render request from its JSON form (the record's field names, plus templateId). A missing or
// null field keeps the record's default; a field of the wrong type throws Error naming the field.
BadgeRenderRequest renderRequestFromJson(const QJsonObject &object);
// The same from a JSON text; malformed JSON or a top level that is not an object throws Error.
BadgeRenderRequest renderRequestFromJson(const QByteArray &json);

} // namespace lumbra::badge
