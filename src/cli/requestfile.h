#pragma once

#include "badge/renderer.h"

#include <QString>

#include <exception>
#include <optional>

namespace lumbra::cli {

// "lumbra-cli COMMAND: message" on standard error.
void fail(const char *command, const QString &message);
// The message of a caught error.
QString describe(std::exception_ptr error);
// The render request in PATH ("-": standard input). On failure the one line naming the problem is
// written and none is returned; the caller exits with 2.
std::optional<badge::BadgeRenderRequest> readRequestFile(const char *command, const QString &path);

} // namespace lumbra::cli
