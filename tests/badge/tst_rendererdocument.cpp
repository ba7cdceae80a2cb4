/*
 * Renders lists of badges into one PDF with a page per badge and checks the result. Helpers build
 * fixed render requests, a test awaits renderBadgeDocumentPdf on them, and the bytes go into a
 * PdfFile that qpdf and the Poppler command-line tools read back, so most checks rest on what
 * other PDF readers see. One request list varies label size and rotation, the other the script of
 * the names. Assertions address badges by position, counting from 0 in Qt lists and from 1 for the
 * tools.
 */
#include "badge/badgedocument.h"
#include "badge/renderer.h"
#include "native/error.h"
#include "pdfinspect.h"
#include "support/async.h"
#include "support/images.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace lumbra::badge;
using lumbra::Error;
using lumbra::test::await;
using lumbra::test::encoded;
using lumbra::test::PdfFile;
using lumbra::test::runTool;

namespace {

QString dataUrl(const QByteArray &bytes, const char *mediaType)
{
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(mediaType)) + QString::fromLatin1(bytes.toBase64());
}

QString eventLogo()
{
    // Built once, so every badge carries the same string and the document can share one logo. The
    // width of 90 is how the image counts pick it out, and RGB32 has no alpha channel, so no mask
    // of that width is counted with it.
    static const QString url = [] {
        QImage image(90, 30, QImage::Format_RGB32);
        image.fill(qRgb(124, 58, 237));
        return dataUrl(encoded(image, "PNG"), "image/png");
    }();
    return url;
}

// A picture of the participant's own: every badge has a different one.
QString pictureOf(int id)
{
    // Width 24 marks a participant picture in the image counts. The red value follows the id, 40
    // for id 1 and 184 for id 11 since 440 % 256 = 184, and repeats only after 32 ids. Even ids
    // are half transparent, odd ones opaque.
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(qRgba(id * 40 % 256, 90, 200, id % 2 ? 255 : 128));
    return dataUrl(encoded(image, "PNG"), "image/png");
}

BadgeRenderRequest badge(int id, const QString &name, double widthMm, std::optional<double> heightMm, bool rotate)
{
    BadgeRenderRequest request;
    request.participant = QJsonObject { { "id", id }, { "firstName", name }, { "lastName", "Tester" },
        { "profilePicture", pictureOf(id) } };
    request.event = QJsonObject { { "name", "Summit 2026" }, { "startTime", "2026-06-15T09:00:00Z" } };
    request.mainColor = QStringLiteral("#0f766e");
    request.logo = eventLogo();
    request.platformUrl = QStringLiteral("https://events.example.com");
    request.widthMm = widthMm;
    request.heightMm = heightMm;
    request.rotate = rotate;
    return request;
}

// The open heights go unrotated, the fixed ones rotated. Sizes, names and image counts are
// asserted by index in several tests, so a badge added, moved or resized here changes what they
// must expect.
QList<BadgeRenderRequest> mixedLabels()
{
    return { badge(1, "Ada", 62, std::nullopt, false), badge(2, "Grace", 62, 29, true),
        badge(3, "Katherine", 102, 152, true), badge(4, "Margaret", 29, std::nullopt, false) };
}

QList<double> numbers(const QJsonValue &array)
{
    QList<double> result;
    for (const QJsonValue &value : array.toArray())
        result.append(value.toDouble());
    return result;
}

// The page objects in page order, through qpdf's JSON view.
QList<QJsonObject> pagesOf(const PdfFile &pdf)
{
    const QByteArray json = runTool(QStringLiteral("qpdf"), { QStringLiteral("--json=2"), pdf.path() });
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    // In version 2 of this JSON, element 1 of the qpdf array maps names to objects. A page listed
    // as 3 0 R is found under "obj:3 0 R", its dictionary in "value". Entries inherited from a
    // parent node do not appear in it.
    const QJsonObject objects = root.value("qpdf").toArray().at(1).toObject();
    QList<QJsonObject> pages;
    for (const QJsonValue &page : root.value("pages").toArray())
        pages.append(
            objects.value("obj:" + page.toObject().value("object").toString()).toObject().value("value").toObject());
    return pages;
}

// Badges named in Latin, Chinese, Arabic, Chinese again (some characters new, one shared) and
// Hindi.
struct ScriptName {
    QString firstName;
    QString lastName;
};
const QList<ScriptName> &scriptNames()
{
    static const QList<ScriptName> names { { "Jane", "Doe" }, { "王", "小明" }, { "محمد", "عبد الله" },
        { "王", "秀英" }, { "अर्जुन", "शर्मा" } };
    return names;
}

QList<BadgeRenderRequest> scriptBadges()
{
    QList<BadgeRenderRequest> requests;
    // Raised before use, so the ids run from 11 to 15, apart from the 1 to 4 of mixedLabels. The
    // insert below replaces the last name that badge() has set.
    int id = 10;
    for (const ScriptName &name : scriptNames()) {
        BadgeRenderRequest request = badge(++id, name.firstName, 62, std::nullopt, false);
        request.participant.insert("lastName", name.lastName);
        requests.append(request);
    }
    return requests;
}

// Without the direction marks pdftotext puts around right-to-left text and without white space,
// whose place next to a change of direction is the reader's choice.
QString readingOrder(QString text)
{
    // Page text and expected name both go through this, so the space inside the Arabic last name
    // drops out on both sides and the first and last name can be searched for simply joined
    // together.
    static const QRegularExpression marks(
        QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\s]"));
    return text.remove(marks);
}

QString pageText(const PdfFile &pdf, int page)
{
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"),
        { QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf.path(),
            QStringLiteral("-") }));
}

QImage pageImage(const PdfFile &pdf, int page, const QTemporaryDir &dir)
{
    // With -singlefile the tool writes the prefix plus .png and adds no page number. A later call
    // for the same page number and directory overwrites the file, but an image already returned
    // keeps the pixels it has read.
    const QString prefix = dir.filePath(QStringLiteral("page%1").arg(page));
    runTool(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
            QString::number(page), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf.path(), prefix });
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace

class TestRendererDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pagesKeepTheirLabelSizeAndRotation()
    {
        const PdfFile pdf(await(renderBadgeDocumentPdf(mixedLabels())));
        int status = -1;
        const QByteArray check = runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), pdf.path() }, &status);
        QVERIFY2(status == 0, check.constData());
        const QList<QJsonObject> pages = pagesOf(pdf);
        QCOMPARE(pages.size(), 4);
        // Millimetres become points by 72 / 25.4: 62 mm is 175.748 pt, 29 mm is 82.205 pt. The
        // open heights come out at 280.630 pt (99 mm) for the 62 mm label and 130.394 pt (46 mm)
        // for the 29 mm one. Rotation does not swap the box sides; it shows only in /Rotate.
        const QList<std::tuple<double, double, int>> expected { { 175.748, 280.630, 0 }, { 175.748, 82.205, 90 },
            { 289.134, 430.866, 90 }, { 82.205, 130.394, 0 } };
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const auto [width, height, rotation] = expected[i];
            const QList<double> box = numbers(pages[i].value("/MediaBox"));
            QCOMPARE(box.size(), 4);
            QVERIFY2(std::abs(box[2] - width) < 0.0005 && std::abs(box[3] - height) < 0.0005,
                qPrintable(QStringLiteral("page %1: %2 x %3").arg(i + 1).arg(box[2]).arg(box[3])));
            QCOMPARE(pages[i].value("/Rotate").toInt(0), rotation);
            QVERIFY(!pages[i].contains("/CropBox"));
        }
        // Form feeds separate the texts of the pages, and the empty piece after the last one is
        // dropped. A page without text would be dropped too, so the count of 4 also shows that
        // none is blank.
        const QStringList texts = pdf.text().split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(texts.size(), 4);
        for (const auto &[page, name] :
            { std::pair(0, "Ada"), std::pair(1, "Grace"), std::pair(2, "Katherine"), std::pair(3, "Margaret") })
            QVERIFY2(texts[page].contains(QLatin1String(name)), name);
    }

    // Each font once for the whole document, whole; the logo every page draws once; the pictures
    // and QR codes of each badge its own.
    void fontsAndSharedImagesAreEmbeddedOnce()
    {
        const PdfFile pdf(await(renderBadgeDocumentPdf(mixedLabels())));
        const QString fonts = QString::fromUtf8(runTool(QStringLiteral("pdffonts"), { pdf.path() }));
        QCOMPARE(fonts.count(QRegularExpression(QStringLiteral("CID TrueType\\s+Identity-H\\s+yes no\\s+yes"))), 2);
        // An embedded TrueType program carries /Length1, its uncompressed length, so these streams
        // are the font files. Each must equal one of the two resources byte for byte, which a
        // subset would not.
        QCOMPARE(pdf.streamsWith(QStringLiteral("/Length1")).size(), 2);
        for (const auto &[number, dict] : pdf.streamsWith(QStringLiteral("/Length1"))) {
            QFile regular(QStringLiteral(":/assets/fonts/Inter-Regular.ttf"));
            QFile bold(QStringLiteral(":/assets/fonts/Inter-Bold.ttf"));
            QVERIFY(regular.open(QIODevice::ReadOnly) && bold.open(QIODevice::ReadOnly));
            const QByteArray file = pdf.decodedStream(number);
            QVERIFY(file == regular.readAll() || file == bold.readAll());
        }
        int logos = 0, qrCodes = 0, pictures = 0;
        for (const auto &[number, dict] : pdf.streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image"))) {
            const int width = dict.value("/Width").toInt();
            logos += width == 90;
            qrCodes += width == 512;
            // PDF keeps transparency in a separate gray image. The colour space test leaves the
            // mask of half-transparent badge 4 out, so the pictures of badges 1, 3 and 4 make up
            // the count.
            pictures += width == 24 && dict.value("/ColorSpace").toString() == QLatin1String("/DeviceRGB");
        }
        QCOMPARE(logos, 1);
        QCOMPARE(qrCodes, 4);
        QCOMPARE(pictures, 3); // the 62 x 29 label has no room for one
        // Every page names the one logo; the 62 x 29 page draws no picture.
        QSet<QString> references;
        // The set holds references over all pages, so an object named by several pages counts
        // once: 1 logo, 4 QR codes and 3 pictures make 8. A logo object per page would make 11.
        for (const QJsonObject &page : pagesOf(pdf))
            for (const QJsonValue &reference : page.value("/Resources").toObject().value("/XObject").toObject())
                references.insert(reference.toString());
        QCOMPARE(references.size(), 1 + 4 + 3);
        const QStringList codes = pdf.qrCodes();
        QCOMPARE(codes.size(), 1); // the first page only is rasterised
        QCOMPARE(codes.first(), QStringLiteral("https://events.example.com/users/ada-tester/1"));
    }

    // A page of a document is the badge renderBadgePdf draws: the same words at the same places.
    void pagesAreTheOneBadgeLayout()
    {
        const QList<BadgeRenderRequest> requests = mixedLabels();
        const PdfFile document(await(renderBadgeDocumentPdf(requests)));
        for (int page = 1; page <= int(requests.size()); ++page) {
            const PdfFile single(await(renderBadgePdf(requests[page - 1])));
            // Each word line holds the text together with its box coordinates, so equal lines mean
            // equal wording and equal position.
            const auto words = [](const QString &path, int first) {
                QList<QByteArray> found;
                for (const QByteArray &line : runTool(QStringLiteral("pdftotext"),
                         { QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(first), QStringLiteral("-l"),
                             QString::number(first), path, QStringLiteral("-") })
                                                  .split('\n'))
                    if (line.contains("<word"))
                        found.append(line.trimmed());
                return found;
            };
            const auto inDocument = words(document.path(), page);
            QVERIFY(!inDocument.isEmpty());
            QCOMPARE(inDocument, words(single.path(), 1));
        }
    }

    // Names in other scripts come back out of their pages as typed; each fallback font is embedded
    // once for the document, subset and mapped to text, and the pages without one name none.
    void namesInOtherScriptsEmbedEachFallbackOnce()
    {
        const PdfFile pdf(await(renderBadgeDocumentPdf(scriptBadges())));
        int status = -1;
        const QByteArray check = runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), pdf.path() }, &status);
        QVERIFY2(status == 0 && check.contains("No syntax or stream encoding errors"), check.constData());

        QMap<QString, QString> fonts;
        // Takes a row of the font table apart: the name without its six-letter subset tag, the
        // embedded, subset and Unicode columns, and the two numbers of the object id. Heading and
        // ruler lines do not match. Without the tag, two subsets of one font get the same key, so
        // the check below catches a fallback embedded per page.
        static const QRegularExpression row(
            QStringLiteral("^(?:[A-Z]{6}\\+)?(\\S+)\\s.*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"));
        for (const QString &line : QString::fromUtf8(runTool(QStringLiteral("pdffonts"), { pdf.path() })).split('\n')) {
            const QRegularExpressionMatch match = row.match(line);
            if (!match.hasMatch())
                continue;
            QVERIFY2(!fonts.contains(match.captured(1)), qPrintable("embedded twice: " + match.captured(1)));
            fonts.insert(match.captured(1), match.captured(2) + ' ' + match.captured(3) + ' ' + match.captured(4));
        }
        const QMap<QString, QString> expected { { "Inter-Regular", "yes no yes" }, { "Inter-Bold", "yes no yes" },
            { "DroidSansFallback", "yes yes yes" }, { "NotoSansArabic-Bold", "yes yes yes" },
            { "NotoSansDevanagari-Bold", "yes yes yes" } };
        QCOMPARE(fonts, expected);

        for (int page = 1; page <= int(scriptNames().size()); ++page) {
            const ScriptName &name = scriptNames()[page - 1];
            const QString text = pageText(pdf, page);
            QVERIFY2(readingOrder(text).contains(readingOrder(name.firstName + name.lastName)),
                qPrintable(QStringLiteral("page %1: %2").arg(page).arg(text)));
        }
        const QList<QJsonObject> pages = pagesOf(pdf);
        QCOMPARE(pages.size(), 5);
        // The Latin page names the two Inter fonts; the first Chinese page and the Arabic one add
        // a single fallback, making 3. One font dictionary shared by all pages would give 5 on
        // each.
        for (int page : { 0, 1, 2 })
            QCOMPARE(pages[page].value("/Resources").toObject().value("/Font").toObject().size(), page == 0 ? 2 : 3);
        // Marked text needs 1.5; a document without any stays at 1.4.
        const auto version = [](const PdfFile &file) {
            static const QRegularExpression line(QStringLiteral("PDF version:\\s+(\\S+)"));
            return line.match(QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), { file.path() }))).captured(1);
        };
        QCOMPARE(version(pdf), QStringLiteral("1.5"));
        QCOMPARE(version(PdfFile(await(renderBadgeDocumentPdf(mixedLabels())))), QStringLiteral("1.4"));
    }

    // A page in another script draws what the one-badge PDF draws, from the document's subset of
    // the glyphs of all pages.
    void pagesInOtherScriptsLookLikeTheirBadge()
    {
        const QList<BadgeRenderRequest> requests = scriptBadges();
        const PdfFile document(await(renderBadgeDocumentPdf(requests)));
        QTemporaryDir dir;
        // The first badge is Latin and is passed over. This also keeps the files apart: the
        // document's page goes to page2.png or later, the single badge to page1.png.
        for (int page = 2; page <= int(requests.size()); ++page) {
            const PdfFile single(await(renderBadgePdf(requests[page - 1])));
            const QImage drawn = pageImage(document, page, dir);
            // Two null images compare equal, so a failed conversion would otherwise pass.
            QVERIFY(!drawn.isNull());
            QVERIFY2(drawn == pageImage(single, 1, dir), qPrintable(QStringLiteral("page %1").arg(page)));
        }
    }

    // Both request lists are built and rendered separately, so anything that differs between two
    // runs, such as a random identifier in the output, would show here.
    void identicalBadgesGiveIdenticalBytes()
    {
        QCOMPARE(await(renderBadgeDocumentPdf(mixedLabels())), await(renderBadgeDocumentPdf(mixedLabels())));
    }

    // A picture that cannot be fetched is left off its badge, with the warning a single badge gives.
    void unreachableImageIsLeftOff()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        // Port 0 lets the system choose a free port, and closing the server leaves one where
        // nothing listens. The URL is built first because a closed server no longer reports its
        // port.
        const QString picture = QStringLiteral("http://localhost:%1/picture.png").arg(closed.serverPort());
        closed.close();
        QList<BadgeRenderRequest> requests = mixedLabels();
        requests[1].participant.insert("profilePicture", picture);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP request failed")));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^Failed to load image " + QRegularExpression::escape(picture)));
        const PdfFile pdf(await(renderBadgeDocumentPdf(requests)));
        const QList<QJsonObject> pages = pagesOf(pdf);
        QCOMPARE(pages.size(), 4);
        QCOMPARE(pages[1].value("/Resources").toObject().value("/XObject").toObject().size(), 2); // logo, QR
        QCOMPARE(pages[0].value("/Resources").toObject().value("/XObject").toObject().size(), 3);
    }

    void failuresAreClear()
    {
        QList<BadgeRenderRequest> requests = mixedLabels();
        // Only the third label is invalid, so one bad size has to fail the whole document rather
        // than drop a page. QFAIL returns from the test, hence its place right after the call that
        // must throw.
        requests[2].widthMm = 0;
        try {
            await(renderBadgeDocumentPdf(requests));
            QFAIL("an impossible label size was written");
        } catch (const Error &error) {
            QVERIFY2(error.message().startsWith(QLatin1String("Invalid label size")), qPrintable(error.message()));
        }
        try {
            await(renderBadgeDocumentPdf({}));
            QFAIL("an empty document was written");
        } catch (const Error &error) {
            QCOMPARE(error.message(), QStringLiteral("Failed to write PDF: no badges to write"));
        }
        // A device that takes nothing fails the first write.
        QByteArray bytes;
        QBuffer readOnly(&bytes);
        readOnly.open(QIODevice::ReadOnly);
        // No badge is added: the constructor itself has to write and report the failure.
        QVERIFY_THROWS_EXCEPTION(Error, BadgeDocument document(readOnly));
    }
};

QTEST_GUILESS_MAIN(TestRendererDocument)
#include "tst_rendererdocument.moc"
