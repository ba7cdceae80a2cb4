#pragma once

#include "badge/drawcontext.h"

#include <QList>
#include <QString>

namespace lumbra::test {

// Every label size a user can choose: each die-cut size, each tape width at its automatic length
// and at each badge-length preset.
struct MatrixLabel {
    QString name;
    double widthMm = 0;
    double heightMm = 0; // effective
};
QList<MatrixLabel> matrixLabels();

// typical: the default switches with a full profile; long: a long double-barrelled name, long
// texts, every element on; minimal: a first name only, no images.
enum class MatrixData { Typical, Long, Minimal };
inline const char *const MATRIX_DATA_NAMES[] = { "typical", "long", "minimal" };

inline constexpr int MATRIX_LOGO = 1, MATRIX_PICTURE = 2, MATRIX_COMPANY_LOGO = 3, MATRIX_QR = 9;

// A context for the label and data, drawing onto the surface; the images are stand-ins of the
// usual pixel sizes, the QR code is always available.
badge::BadgeDrawContext matrixContext(badge::DrawingSurface &surface, const MatrixLabel &label, MatrixData data);

// The name as the badge should show it, words separated by single spaces.
QString matrixName(MatrixData data);

} // namespace lumbra::test
