#include "api/requestbounds.h"

namespace lumbra::api {

namespace {

// Only the interface thread sends platform requests.
RequestBounds &bounds()
{
    static RequestBounds current;
    return current;
}

} // namespace

RequestBounds requestBounds()
{
    return bounds();
}

void setRequestBounds(const RequestBounds &next)
{
    bounds() = next;
}

} // namespace lumbra::api
