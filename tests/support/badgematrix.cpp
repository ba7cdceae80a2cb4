/*
 * Provides fixed sample badges for tests: a list of label sizes and, for one size and one amount
 * of data, a drawing context filled with participant, event and images. Sizes are given in
 * millimetres and converted to points when the context is built. Everything comes from constants
 * and the arguments, so the same call gives the same content each time.
 */
#include "support/badgematrix.h"

#include "badge/badgesettings.h"
#include "badge/layoutkit.h"

#include <QJsonObject>

namespace lumbra::test {

using namespace lumbra::badge;

namespace {

// These serve as lookup keys: the same constant goes into the participant or logo field and into
// ctx.images, and the two must match for an image to be found.
const QString LOGO_URL = QStringLiteral("https://cdn.test/event.png");
const QString PICTURE_URL = QStringLiteral("https://cdn.test/face.jpg");
const QString COMPANY_LOGO_URL = QStringLiteral("https://cdn.test/company.png");

} // namespace

// Yields one label per die-cut size, then for each tape width one label of automatic length plus
// one per length preset.
QList<MatrixLabel> matrixLabels()
{
    QList<MatrixLabel> labels;
    // The height is dereferenced without a check, so every entry of DIE_CUT_SIZES must have one.
    for (const LabelSize &size : DIE_CUT_SIZES)
        labels.append({ size.label, double(size.width), double(*size.height) });
    for (int width : TAPE_WIDTHS) {
        PrinterSettings automatic;
        automatic.labelWidth = width;
        // With no height set, effectiveLabelHeight() has to choose the length itself, which is the
        // case this label stands for.
        automatic.labelHeight.reset();
        labels.append(
            { QStringLiteral("%1mm tape").arg(width), double(width), double(effectiveLabelHeight(automatic)) });
        for (int length : BADGE_LENGTH_PRESETS)
            labels.append(
                { QStringLiteral("%1mm tape cut at %2mm").arg(width).arg(length), double(width), double(length) });
    }
    return labels;
}

// Must stay in step with the first and last names in matrixContext(). Minimal has no last name, so
// its full name is just "Jo", without a trailing space.
QString matrixName(MatrixData data)
{
    switch (data) {
    case MatrixData::Typical:
        return QStringLiteral("Jane Doe");
    case MatrixData::Long:
        return QStringLiteral("Anna-Katharina Müller-Lüdenscheidt");
    case MatrixData::Minimal:
        return QStringLiteral("Jo");
    }
    // Reached only by a value outside the three cases, and gives a null string.
    return {};
}

BadgeDrawContext matrixContext(DrawingSurface &surface, const MatrixLabel &label, MatrixData data)
{
    BadgeDrawContext ctx { surface };
    ctx.pageWidth = mmToPt(label.widthMm);
    ctx.pageHeight = mmToPt(label.heightMm);
    ctx.mainColor = Rgb { 0.49, 0.23, 0.93 };
    // Set before the switch, so the QR code, date and event name are present even with Minimal
    // data. Long later replaces the event name.
    ctx.qrImage = EmbeddedImage { MATRIX_QR, 512, 512 };
    ctx.eventDate = QStringLiteral("15.06.2026");
    ctx.eventName = QStringLiteral("Meridel Summit 2026");
    switch (data) {
    case MatrixData::Typical:
        ctx.input.participant = QJsonObject { { "id", 4711 }, { "firstName", "Jane" }, { "lastName", "Doe" },
            { "position", "Head of Platform Engineering" }, { "email", "jane.doe@acme.example" },
            { "profilePicture", PICTURE_URL },
            { "company",
                QJsonObject { { "name", "Acme Robotics GmbH" }, { "logo", COMPANY_LOGO_URL },
                    { "type", QJsonObject { { "id", 1 }, { "name", "Startup" } } } } } };
        ctx.input.logo = LOGO_URL;
        ctx.images.insert(LOGO_URL, EmbeddedImage { MATRIX_LOGO, 360, 120 });
        ctx.images.insert(PICTURE_URL, EmbeddedImage { MATRIX_PICTURE, 300, 300 });
        ctx.images.insert(COMPANY_LOGO_URL, EmbeddedImage { MATRIX_COMPANY_LOGO, 120, 120 });
        break;
    case MatrixData::Long:
        ctx.input.participant
            = QJsonObject { { "id", 4711 }, { "firstName", "Anna-Katharina" }, { "lastName", "Müller-Lüdenscheidt" },
                  { "position", "Senior Vice President of International Strategic Partnerships and Alliances" },
                  { "email", "anna-katharina.mueller-luedenscheidt@internationale-zusammenarbeit.example" },
                  { "profilePicture", PICTURE_URL },
                  { "company",
                      QJsonObject { { "name", "Internationale Gesellschaft für Zusammenarbeit und Entwicklung mbH" },
                          { "logo", COMPANY_LOGO_URL }, { "type", QJsonObject { { "id", 6 } } } } } };
        ctx.input.logo = LOGO_URL;
        ctx.images.insert(LOGO_URL, EmbeddedImage { MATRIX_LOGO, 360, 120 });
        ctx.images.insert(PICTURE_URL, EmbeddedImage { MATRIX_PICTURE, 300, 300 });
        // At 600 by 150 this logo is four times as wide as high, while the one in Typical is
        // square, so the two take up space differently.
        ctx.images.insert(COMPANY_LOGO_URL, EmbeddedImage { MATRIX_COMPANY_LOGO, 600, 150 });
        ctx.eventName = QStringLiteral("Meridel International Innovation and Technology Summit 2026");
        // Each table entry points to a boolean member of the config. Going through the table turns
        // on every element listed there, whatever its default.
        for (const ElementSwitch &element : ELEMENT_SWITCHES)
            ctx.config.*element.field = true;
        break;
    case MatrixData::Minimal:
        // No last name, position, email, picture or company, and no images are added, so a layout
        // has to cope with their absence.
        ctx.input.participant = QJsonObject { { "id", 4711 }, { "firstName", "Jo" } };
        break;
    }
    return ctx;
}

} // namespace lumbra::test
