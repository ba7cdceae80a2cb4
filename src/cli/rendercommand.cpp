#include "cli/commands.h"

#include <cstdio>

namespace lumbra::cli {

int runRender(const QStringList &)
{
    std::fputs("lumbra-cli: render is not available in this build\n", stderr);
    return 2;
}

} // namespace lumbra::cli
