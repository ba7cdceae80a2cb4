#include "badge/drawcontext.h"
#include "badge/fallbackfonts.h"
#include "badge/fonts.h"
#include "badge/layoutkit.h"
#include "badge/renderer.h"
#include "badge/textcase.h"
#include "badge/textshaping.h"
#include "pdfinspect.h"
#include "support/async.h"
#include "support/images.h"
#include "support/recordingsurface.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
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

// The text as a reader gets it, for comparing the order of its characters: without the direction
// marks pdftotext puts around right-to-left text, and without white space, whose place next to a
// change of direction is the reader's choice.
QString readingOrder(QString text)
{
    static const QRegularExpression marks(
        QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\s]"));
    return text.remove(marks);
}

// pdffonts' rows: the font's name (without a subset tag) and whether it is embedded, subset and
// has a ToUnicode map, as "yes yes yes".
QMap<QString, QString> embeddedFonts(const PdfFile &pdf)
{
    QMap<QString, QString> fonts;
    const QStringList lines
        = QString::fromUtf8(lumbra::test::runTool(QStringLiteral("pdffonts"), { pdf.path() })).split('\n');
    static const QRegularExpression row(
        QStringLiteral("^(?:[A-Z]{6}\\+)?(\\S+)\\s.*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch())
            fonts.insert(match.captured(1), match.captured(2) + ' ' + match.captured(3) + ' ' + match.captured(4));
    }
    return fonts;
}

BadgeRenderRequest nameBadge(const QString &firstName, const QString &lastName)
{
    BadgeRenderRequest request;
    request.participant = QJsonObject { { "id", 4711 }, { "firstName", firstName }, { "lastName", lastName } };
    request.event = QJsonObject { { "name", "Meridel Summit 2026" }, { "startTime", "2026-06-15T09:00:00Z" } };
    request.platformUrl = QStringLiteral("https://events.example.com");
    return request;
}

struct CliRun {
    int exitCode = -1;
    QByteArray pdf;
    QString err;
};

// lumbra-cli render of the request, with the environment changes given.
CliRun renderWithCli(const QJsonObject &request, const QTemporaryDir &dir, const QProcessEnvironment &environment)
{
    QFile file(dir.filePath(QStringLiteral("request.json")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(request).toJson());
    file.close();
    QProcess process;
    process.setProcessEnvironment(environment);
    const QString out = dir.filePath(QStringLiteral("badge.pdf"));
    process.start(qEnvironmentVariable("LUMBRA_CLI"), { QStringLiteral("render"), file.fileName(), "-o", out });
    if (!process.waitForFinished(20000))
        return {};
    QFile pdf(out);
    pdf.open(QIODevice::ReadOnly);
    return { process.exitCode(), pdf.readAll(), QString::fromUtf8(process.readAllStandardError()) };
}

QJsonObject requestJson(const QString &firstName, const QString &lastName, const QString &position)
{
    return QJsonObject {
        { "participant",
            QJsonObject {
                { "id", 4711 }, { "firstName", firstName }, { "lastName", lastName }, { "position", position } } },
        { "event", QJsonObject { { "name", "Summit" }, { "startTime", "2026-06-15T09:00:00Z" } } },
        { "platformUrl", "events.example.com" },
        { "widthMm", 62 },
        { "heightMm", 100 },
    };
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
    // Runs first, so that the fallback fonts load while renders race for them: each badge still
    // gets its own name.
    void concurrentRendersInManyScripts()
    {
        const QStringList names { QStringLiteral("王小明"), QStringLiteral("محمد"), QStringLiteral("김민준"),
            QStringLiteral("अर्जुन"), QStringLiteral("สมชาย"), QStringLiteral("דוד"), QStringLiteral("山田"),
            QStringLiteral("عبد الله") };
        std::vector<lumbra::test::Started<QByteArray>> renders;
        for (int round = 0; round < 2; ++round)
            for (const QString &name : names)
                renders.push_back(lumbra::test::start(renderBadgePdf(nameBadge(name, QString()))));
        for (size_t i = 0; i < renders.size(); ++i) {
            const PdfFile pdf(await(std::move(renders[i])));
            const QString text
                = QString::fromUtf8(lumbra::test::runTool(QStringLiteral("pdftotext"), { pdf.path(), "-" }));
            QVERIFY2(readingOrder(text).contains(readingOrder(names[qsizetype(i % names.size())])), qPrintable(text));
        }
    }

    // A name in every script a badge is likely to meet comes back out of the PDF as typed, in logical
    // order, with its fonts embedded, subset and mapped to text.
    void namesInEveryScript_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QStringList>("fallbacks");
        const auto row = [](const char *name, const char *first, const char *last, QStringList fallbacks) {
            QTest::newRow(name) << QString::fromUtf8(first) << QString::fromUtf8(last) << fallbacks;
        };
        row("chinese", "王小明", "", { "DroidSansFallback" });
        row("japanese kana and kanji", "山田", "さくら", { "DroidSansFallback" });
        row("korean", "김", "민준", { "NanumGothicBold" });
        row("arabic", "محمد", "عبد الله", { "NotoSansArabic-Bold" });
        row("hebrew", "דוד", "כהן", { "NotoSansHebrew-Bold" });
        row("hindi", "अर्जुन", "शर्मा", { "NotoSansDevanagari-Bold" });
        row("thai", "สมชาย", "ใจดี", { "NotoSansThai-Bold" });
        row("greek", "Νίκος", "Παπαδόπουλος", {});
        row("cyrillic", "Дмитрий", "Иванов", {});
        row("vietnamese", "Nguyễn Thị", "Hồng Ánh", {});
        row("vietnamese with combining marks", "Nguye\u0302\u0303n Thi\u0323", "Ho\u0302\u0300ng", {});
        row("latin and arabic", "Dr. محمد", "Ali", { "NotoSansArabic-Bold" });
    }
    void namesInEveryScript()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QStringList, fallbacks);
        const QString name = (firstName + ' ' + lastName).trimmed();
        const PdfFile pdf(await(renderBadgePdf(nameBadge(firstName, lastName))));
        const QString text = QString::fromUtf8(lumbra::test::runTool(QStringLiteral("pdftotext"), { pdf.path(), "-" }));
        QVERIFY2(readingOrder(text).contains(readingOrder(name)), qPrintable(text));

        const QMap<QString, QString> fonts = embeddedFonts(pdf);
        QMap<QString, QString> expected { { "Inter-Regular", "yes no yes" }, { "Inter-Bold", "yes no yes" } };
        for (const QString &fallback : fallbacks)
            expected.insert(fallback, QStringLiteral("yes yes yes"));
        QCOMPARE(fonts, expected);
        // Every character has a glyph: no empty boxes.
        for (const ShapedGlyph &glyph : shapeText(name, FontFace::Bold)->glyphs)
            QVERIFY2(glyph.glyph != 0, qPrintable(glyph.font->family));
    }

    // Only text beyond Inter's glyphs is shaped; Latin, Greek, Cyrillic and precomposed accents are
    // measured and drawn as Inter's advances always were.
    void onlyTextInterLacksIsShaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shaped");
        QTest::newRow("latin") << QStringLiteral("Anna-Katharina Müller-Lüdenscheidt…") << false;
        QTest::newRow("greek and cyrillic") << QStringLiteral("Νίκος Дмитрий") << false;
        QTest::newRow("precomposed vietnamese") << QStringLiteral("Nguyễn Thị Hồng") << false;
        QTest::newRow("combining marks") << QStringLiteral("Nguye\u0302\u0303n") << true;
        QTest::newRow("hebrew") << QStringLiteral("Anna כהן") << true;
        QTest::newRow("han") << QStringLiteral("王") << true;
        QTest::newRow("emoji beyond the basic plane") << QStringLiteral("Jo \U0001F600") << true;
    }
    void onlyTextInterLacksIsShaped()
    {
        QFETCH(QString, text);
        QFETCH(bool, shaped);
        for (FontFace face : { FontFace::Regular, FontFace::Bold }) {
            QCOMPARE(needsShaping(text, face), shaped);
            if (!shaped)
                QCOMPARE(measureText(text, face, 13.5), fontMetrics(face).textWidth(text, 13.5));
        }
    }

    // Arabic joins its letters and reads right to left; Devanagari forms its conjuncts and draws a
    // vowel sign before the consonant it follows; a mixed name keeps its parts in order.
    void shapedRunsJoinReorderAndKeepOrder()
    {
        const auto nominal = [](const ShapedGlyph &glyph, const QString &text) {
            hb_codepoint_t id = 0;
            hb_font_get_nominal_glyph(glyph.font->font, text.at(glyph.clusterStart).unicode(), &id);
            return id;
        };
        const QString arabic = QStringLiteral("محمد");
        const std::shared_ptr<const ShapedText> joined = shapeText(arabic, FontFace::Bold);
        QCOMPARE(joined->glyphs.size(), size_t(4));
        QCOMPARE(joined->runs.size(), size_t(1));
        QVERIFY(joined->runs[0].rightToLeft);
        // Left to right on the page: the last letter first, each in its joining form.
        for (size_t i = 0; i < 4; ++i) {
            QCOMPARE(joined->glyphs[i].clusterStart, qsizetype(3 - i));
            QVERIFY(joined->glyphs[i].glyph != nominal(joined->glyphs[i], arabic));
        }

        const QString hindi = QStringLiteral("क्षकि");
        const std::shared_ptr<const ShapedText> conjunct = shapeText(hindi, FontFace::Regular);
        QCOMPARE(conjunct->glyphs.size(), size_t(3)); // the conjunct ksha, then the i sign before ka
        QCOMPARE(conjunct->glyphs[0].clusterEnd, qsizetype(3));
        QCOMPARE(conjunct->glyphs[1].clusterStart, qsizetype(3));
        QCOMPARE(conjunct->glyphs[2].glyph, quint16(nominal(conjunct->glyphs[2], hindi))); // ka, after its sign

        const QString mixed = QStringLiteral("Dr. محمد Ali");
        const std::shared_ptr<const ShapedText> parts = shapeText(mixed, FontFace::Bold);
        QCOMPARE(parts->runs.size(), size_t(3));
        QCOMPARE(parts->runs[0].start, qsizetype(0));
        QVERIFY(parts->runs[1].rightToLeft);
        QCOMPARE(parts->runs[2].end, mixed.size());
        QCOMPARE(parts->glyphs.front().font->family, QStringLiteral("Inter"));
        QCOMPARE(parts->glyphs[4].clusterStart, qsizetype(7)); // the Arabic from its last letter
        QCOMPARE(parts->glyphs.back().clusterStart, mixed.size() - 1);
        QCOMPARE(measureText(mixed, FontFace::Bold, 10), parts->width * 10);
    }

    // Capitals follow ICU's full case mapping; Greek capitals drop their accents.
    void capitalsByCaseMapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("capitals");
        QTest::newRow("german") << QStringLiteral("Öffentliche Einrichtung") << "de"
                                << QStringLiteral("ÖFFENTLICHE EINRICHTUNG");
        QTest::newRow("sharp s") << QStringLiteral("Straßenbau") << "de" << QStringLiteral("STRASSENBAU");
        QTest::newRow("ligature") << QStringLiteral("\uFB01nance") << "en" << QStringLiteral("FINANCE");
        QTest::newRow("greek") << QStringLiteral("Έρευνα και Ανάπτυξη") << "en"
                               << QStringLiteral("ΕΡΕΥΝΑ ΚΑΙ ΑΝΑΠΤΥΞΗ");
        QTest::newRow("cyrillic") << QStringLiteral("Стартап") << "de" << QStringLiteral("СТАРТАП");
        QTest::newRow("arabic has none") << QStringLiteral("شركة ناشئة") << "en" << QStringLiteral("شركة ناشئة");
    }
    void capitalsByCaseMapping()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, capitals);
        QCOMPARE(upperCase(text, language), capitals);
    }

    // The company type row: a platform's own type name in Greek, a table name in German.
    void companyTypeInCapitals()
    {
        lumbra::test::RecordingSurface surface;
        BadgeDrawContext ctx { surface };
        ctx.language = QStringLiteral("de");
        const auto withType = [](int id, const QString &name) {
            return QJsonObject { { "company",
                QJsonObject { { "type", QJsonObject { { "id", id }, { "name", name } } } } } };
        };
        ctx.input.participant = withType(42, QStringLiteral("Έρευνα"));
        QCOMPARE(badgefields::companyTypeText(ctx), QStringLiteral("ΕΡΕΥΝΑ"));
        ctx.input.participant = withType(6, QString());
        QCOMPARE(badgefields::companyTypeText(ctx), QStringLiteral("ÖFFENTLICHE EINRICHTUNG"));
    }

    // A badge with a Chinese name embeds a few glyphs of the CJK font, not the whole 4 MB of it.
    void chineseBadgeStaysSmall()
    {
        const QByteArray pdf = await(renderBadgePdf(nameBadge(QStringLiteral("王小明"), QString())));
        QVERIFY2(pdf.size() < 450 * 1024, qPrintable(QString::number(pdf.size())));
        const PdfFile file(pdf);
        bool found = false;
        for (const auto &[number, dict] : file.streamsWith(QStringLiteral("/Length1"))) {
            if (dict.value("/Length1").toInt() < 100 * 1024)
                found = true;
        }
        QVERIFY(found);
    }

    // lumbra-cli render draws a name in another script exactly as the renderer does in the app.
    void cliRendersTheSame()
    {
        QTemporaryDir dir;
        const CliRun run
            = renderWithCli(requestJson(QStringLiteral("محمد"), QStringLiteral("王小明"), QStringLiteral("अर्जुन")), dir,
                QProcessEnvironment::systemEnvironment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        BadgeRenderRequest request = nameBadge(QStringLiteral("محمد"), QStringLiteral("王小明"));
        request.participant.insert("position", QStringLiteral("अर्जुन"));
        request.platformUrl = QStringLiteral("events.example.com");
        request.event = QJsonObject { { "name", "Summit" }, { "startTime", "2026-06-15T09:00:00Z" } };
        request.heightMm = 100;
        QCOMPARE(contentStream(run.pdf), contentStream(await(renderBadgePdf(request))));
        QCOMPARE(embeddedFonts(PdfFile(run.pdf)).keys(),
            QStringList({ "DroidSansFallback", "Inter-Bold", "Inter-Regular", "NotoSansArabic-Bold",
                "NotoSansDevanagari-Regular" }));
    }

    // Without the fallback fonts installed, their runs are drawn in Inter's empty boxes, with one
    // warning per missing family that names the package to install, and the badge still renders.
    void missingFallbackFontLeavesBoxes()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("fonts.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        // Arabic in the bold name and the regular position: still one warning for the family.
        const CliRun run = renderWithCli(
            requestJson(QStringLiteral("محمد"), QStringLiteral("王"), QStringLiteral("مهندس")), dir, environment);
        QCOMPARE(run.exitCode, 0);
        const QStringList warnings = run.err.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(
            warnings.filter(QStringLiteral("\"Noto Sans Arabic\"")).filter(QStringLiteral("fonts-noto-core")).size(),
            1);
        QCOMPARE(warnings.filter(QStringLiteral("\"Droid Sans Fallback\""))
                     .filter(QStringLiteral("fonts-droid-fallback"))
                     .size(),
            1);
        const PdfFile pdf(run.pdf);
        QCOMPARE(embeddedFonts(pdf).keys(), QStringList({ "Inter-Bold", "Inter-Regular" }));
        const QByteArray content = contentStream(run.pdf);
        QVERIFY2(content.contains("<0000000000000000"), content.constData()); // the boxes of "محمد"
    }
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
        // Only for a change of the Latin look that is meant: records the new streams instead.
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
