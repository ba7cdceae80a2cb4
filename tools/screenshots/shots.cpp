#include "shots.h"

#include <vector>

namespace lumbra::shots {

namespace {

std::vector<ShotFunction> &functions()
{
    static std::vector<ShotFunction> list;
    return list;
}

std::vector<Shot> &shots()
{
    static std::vector<Shot> list;
    return list;
}

} // namespace

void addShot(Shot shot)
{
    shots().push_back(std::move(shot));
}

bool registerShotFunction(ShotFunction function)
{
    functions().push_back(function);
    return true;
}

const std::vector<Shot> &registeredShots()
{
    static const bool ran = [] {
        for (ShotFunction function : functions())
            function();
        return true;
    }();
    Q_UNUSED(ran);
    return shots();
}

} // namespace lumbra::shots
