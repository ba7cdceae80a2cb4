#pragma once

#include <QStringList>

namespace lumbra::cli {

// Each takes the arguments after its command name and returns the process exit status.
int runRender(const QStringList &args);
int runPrint(const QStringList &args);

} // namespace lumbra::cli
