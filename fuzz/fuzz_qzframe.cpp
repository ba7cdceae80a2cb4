#include "printing/qzframe.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// A text frame from whatever answers on the QZ Tray port.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const lumbra::printing::QzFrame frame
        = lumbra::printing::readQzFrame(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    // The client keeps the result and may write it out again.
    if (frame.ok)
        frame.result.dump();
    return 0;
}
