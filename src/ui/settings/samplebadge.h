#pragma once

#include <QDateTime>
#include <QJsonObject>

namespace lumbra::ui {

// The participant and event the settings preview shows: a fictitious person with a placeholder
// portrait and company logo compiled into the program, so the preview needs no network.
QJsonObject sampleParticipant(const QDateTime &now);
QJsonObject sampleEvent();

} // namespace lumbra::ui
