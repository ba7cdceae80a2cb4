#include "cli/commands.h"

#include <cstdio>

namespace lumbra::cli {

int runPrint(const QStringList &)
{
    std::fputs("lumbra-cli: print is not available in this build\n", stderr);
    return 2;
}

} // namespace lumbra::cli
