#include "badge/renderer.h"
#include "pdfinspect.h"
#include "support/async.h"
#include "support/images.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTest>

using namespace lumbra::badge;
using lumbra::test::await;
using lumbra::test::PdfFile;

Q_DECLARE_METATYPE(BadgeRenderRequest)

namespace {

const QString FIXTURES = QStringLiteral(LUMBRA_SOURCE_DIR "/tests/badge/fixtures");

QString pngDataUrl(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 110, 200));
    return QStringLiteral("data:image/png;base64,")
        + QString::fromLatin1(lumbra::test::encoded(image, "PNG").toBase64());
}

QByteArray contentStream(const QByteArray &pdf)
{
    const PdfFile file(pdf);
    return file.decodedStream(file.page().value(QLatin1String("/Contents")).toString().section(' ', 0, 0).toInt());
}

struct LatinBadge {
    const char *name;
    BadgeRenderRequest request;
};

// Badges whose every text Inter covers, in both templates and layouts.
QList<LatinBadge> latinBadges()
{
    BadgeRenderRequest full;
    full.participant = QJsonObject { { "id", 4711 }, { "firstName", "Jane" }, { "lastName", "Doe" },
        { "position", "Head of Platform Engineering" }, { "email", "jane.doe@acme.example" },
        { "profilePicture", pngDataUrl(30, 30) },
        { "company",
            QJsonObject { { "name", "Acme Robotics GmbH" }, { "logo", pngDataUrl(24, 12) },
                { "type", QJsonObject { { "id", 1 }, { "name", "Startup" } } } } } };
    full.event = QJsonObject { { "name", "Meridel Summit 2026" }, { "startTime", "2026-06-15T09:00:00Z" } };
    full.mainColor = QStringLiteral("#7c3aed");
    full.logo = pngDataUrl(36, 12);
    full.platformUrl = QStringLiteral("https://events.example.com");
    full.config.showCompanyLogo = true;
    full.config.showEmail = true;

    BadgeRenderRequest german = full;
    german.language = QStringLiteral("de");
    german.participant = QJsonObject { { "id", 17 }, { "firstName", "Anna-Katharina" },
        { "lastName", "Müller-Lüdenscheidt" }, { "position", "Geschäftsführerin für Straßenbau" },
        { "company",
            QJsonObject { { "name", "Internationale Gesellschaft für Zusammenarbeit und Entwicklung mbH" },
                { "type", QJsonObject { { "id", 6 } } } } } };
    german.templateId = QStringLiteral("modern");

    BadgeRenderRequest inter = full;
    inter.participant = QJsonObject { { "id", 8 }, { "firstName", "Nguyễn Thị" },
        { "lastName", "Дмитрий Κωνσταντίνου" }, { "position", "Дизайнер · Σχεδιαστής" },
        { "company", QJsonObject { { "name", "Đức & Ærø Œuvre" }, { "type", QJsonObject { { "id", 3 } } } } } };

    QList<LatinBadge> badges;
    badges.append({ "classic-portrait", full });
    BadgeRenderRequest compact = full;
    compact.heightMm = 29;
    badges.append({ "classic-compact", compact });
    badges.append({ "modern-portrait-german", german });
    BadgeRenderRequest modernCompact = german;
    modernCompact.widthMm = 102;
    modernCompact.heightMm = 51;
    modernCompact.personalization = QStringLiteral("Dr. Johanna Example");
    badges.append({ "modern-compact-personalized", modernCompact });
    badges.append({ "classic-portrait-greek-cyrillic-vietnamese", inter });
    BadgeRenderRequest tiny = full;
    tiny.widthMm = 29;
    tiny.heightMm = 40;
    badges.append({ "classic-29x40-fitted", tiny });
    return badges;
}

} // namespace

class TestScripts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Where Inter has every glyph, the page is drawn exactly as it always was: the content streams
    // are the ones recorded before other scripts were shaped.
    void latinContentUnchanged_data()
    {
        QTest::addColumn<BadgeRenderRequest>("request");
        QTest::addColumn<QString>("fixture");
        for (const LatinBadge &badge : latinBadges())
            QTest::newRow(badge.name) << badge.request
                                      << FIXTURES + QStringLiteral("/latin-content/%1.txt").arg(badge.name);
    }
    void latinContentUnchanged()
    {
        QFETCH(BadgeRenderRequest, request);
        QFETCH(QString, fixture);
        const QByteArray content = contentStream(await(renderBadgePdf(request)));
        QVERIFY(content.contains("Tj"));
        if (qEnvironmentVariableIsSet("LUMBRA_RECORD_CONTENT")) {
            QFile out(fixture);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
            return;
        }
        QFile expected(fixture);
        QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(fixture));
        QCOMPARE(content, expected.readAll());
    }
};

QTEST_GUILESS_MAIN(TestScripts)
#include "tst_scripts.moc"
