#pragma once

#include "badge/renderer.h"

#include <QString>

#include <exception>
#include <optional>

namespace lumbra::cli {

// "lumbra-cli COMMAND: message" on standard error.
void fail(const char *command, const QString &message);
// "lumbra-cli COMMAND: warning: message" on standard error.
void warn(const char *command, const QString &message);
// The message of a caught error.
QString describe(std::exception_ptr error);
// ARG, which no option of COMMAND took, as the request file: "-" and anything not starting with
// '-' fill the empty PATH. On an unknown option (followed by USAGE) or a second request file the
// line naming the problem is written and false is returned; the caller exits with 2.
bool takeRequestPath(const char *command, const char *usage, const QString &arg, QString &path);
// The render requests in PATH ("-": standard input): one JSON object (one badge), a JSON array
// of request objects, or JSON Lines (one request object a line, blank lines skipped). When PATH is
// empty, or on failure, the one line naming the problem is written (for a list naming the request,
// "request 3", or the line, "line 3"; for an empty PATH followed by USAGE) and none is returned;
// the caller exits with 2. Members the renderer does not read are named in a warning each.
struct RequestList {
    QList<badge::BadgeRenderRequest> requests;
    bool single = false; // one object, not a list
};
std::optional<RequestList> readRequestList(const char *command, const char *usage, const QString &path);
// A warning when templateId is none of the templates (old names included): the badge is drawn as Classic.
void warnOnUnknownTemplate(const char *command, const QString &templateId);

} // namespace lumbra::cli
