#include "ui/root/updatecheck.h"
#include "ui/root/versions.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The maker's release manifest: a body is accepted only with a minimum version that parses, and
// whatever it says, the check ends in one of its three outcomes without throwing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<lumbra::ui::UpdateManifest> manifest = lumbra::ui::parseManifest(body);
    if (manifest && !lumbra::ui::parseVersion(manifest->minimumVersion))
        __builtin_trap();
    for (const char *version : { "0.6.0", "v2.0.0-rc1", "" }) {
        const lumbra::ui::UpdateCheck check
            = lumbra::ui::evaluateUpdate(QString::fromLatin1(version), manifest, QStringLiteral("linux"));
        if (check.status == lumbra::ui::UpdateStatus::Unsupported && !manifest)
            __builtin_trap();
    }
    return 0;
}
