#pragma once

#include "native/installation.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace lumbra::ui {

// The text of the installation's QZ Tray certificate, read on the worker pool. Throws Error when
// the installation names none or the file cannot be read.
QCoro::Task<QString> readCertificateText(const Installation &installation);

} // namespace lumbra::ui
