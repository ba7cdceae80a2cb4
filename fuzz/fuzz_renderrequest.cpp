#include "badge/renderrequestjson.h"
#include "native/error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// A render request as lumbra-cli reads it from a file: any text either gives a request or an Error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        lumbra::badge::renderRequestFromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const lumbra::Error &) {
    }
    return 0;
}
