#pragma once

#include "badge/drawingsurface.h"
#include "badge/fontmetrics.h"

#include <QByteArray>
#include <QString>

namespace lumbra::badge {

inline const QString REGULAR_FONT_PATH = QStringLiteral(":/assets/fonts/Inter-Regular.ttf");
inline const QString BOLD_FONT_PATH = QStringLiteral(":/assets/fonts/Inter-Bold.ttf");

// One loaded TrueType font: its whole file and the metrics read from it.
struct LoadedFont {
    QString path;
    QByteArray bytes;
    FontMetrics metrics;
};

// Reads a font file (resource or disk). Throws lumbra::Error "Failed to load font <path>: <status>"
// when it cannot be read or is not a usable TrueType font.
LoadedFont loadFontFile(const QString &path);

// The face's font file as a zlib stream, as a PDF's FlateDecode reads it: deflated at the best level
// when the program was built and compiled in, so no render deflates it. Throws lumbra::Error
// "Failed to load font <path>: <status>" when it is missing.
QByteArray deflatedFontFile(FontFace face);

// The process-wide font cache: each face is loaded on its first use, from any thread, exactly once;
// the references stay valid for the life of the process. A failed load throws and is retried on the
// next call.
const LoadedFont &loadedFont(FontFace face);
inline const QByteArray &fontBytes(FontFace face)
{
    return loadedFont(face).bytes;
}
inline const FontMetrics &fontMetrics(FontFace face)
{
    return loadedFont(face).metrics;
}
inline const FontMetrics &regularMetrics()
{
    return fontMetrics(FontFace::Regular);
}
inline const FontMetrics &boldMetrics()
{
    return fontMetrics(FontFace::Bold);
}

} // namespace lumbra::badge
