/*
 * Exercises the badge renderer from outside: requests built in memory are rendered to PDF, and the
 * finished file is read back as objects, streams, extracted text, decoded QR codes and rasterised
 * pages. Most whole-badge tests start from one sample request, change a few fields, wait for the
 * asynchronous render and hand the bytes to PdfFile for inspection. Other tests call single steps
 * directly, such as QR encoding, image preparation, colour parsing, link building and JSON
 * reading. Images carry no names in the PDF, so tests pick them out by pixel width: 48 for the
 * logo, 32 for the portrait, QR_IMAGE_WIDTH for the code.
 */
#include "badge/badgeimages.h"
#include "badge/blackandwhite.h"
#include "badge/layoutkit.h"
#include "badge/pdfsurface.h"
#include "badge/qrcode.h"
#include "badge/renderer.h"
#include "badge/renderrequestjson.h"
#include "native/error.h"
#include "pdfinspect.h"
#include "support/async.h"
#include "support/images.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTest>

#include <qrcodegen.hpp>

#include <cmath>

using namespace lumbra::badge;
using lumbra::Error;
using lumbra::test::await;
using lumbra::test::encoded;
using lumbra::test::PdfFile;
using lumbra::test::start;

namespace {

// Embeds the bytes in the request itself, so rendering a sample badge needs no network or file for
// its pictures. Base64 output is plain ASCII, which is why converting it through Latin-1 loses
// nothing.
QString dataUrl(const QByteArray &bytes, const char *mediaType)
{
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(mediaType)) + QString::fromLatin1(bytes.toBase64());
}

// Must give the same bytes on each call, because imagesKeepTheirFormats compares the stream stored
// in the PDF with a second call's result. The 48-pixel width also serves as the logo's identity
// when tests search the PDF's images.
QByteArray jpegLogo()
{
    // The gradient stays inside 0 to 255: red ends at 47 * 5 = 235 and green at 255 - 23 * 10 =
    // 25. It runs from dark to bright, so the black-and-white test finds both black and white
    // samples in it.
    QImage image(48, 24, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, 255 - y * 10, 120));
    return encoded(image, "JPEG", 90);
}

// Upper half fully transparent, lower half opaque. A reader of the soft mask can therefore check
// one sample from the first row and one from the last and also learn that the rows were not
// flipped.
QByteArray translucentPng()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(qRgba(200, 30, 30, 255));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, qRgba(20, 90, 200, 0));
    return encoded(image, "PNG", 90);
}

// The baseline for the whole-badge tests. It leaves heightMm, config, templateId, language and
// date format at their defaults, so a change to those defaults shows up in many tests at once.
// Callers get their own copy and may alter it freely.
BadgeRenderRequest sampleRequest()
{
    BadgeRenderRequest request;
    // The text values reappear as expectations elsewhere: the type name is looked for in capitals,
    // and id and names together make the slug jane-doe/4711 in the QR link.
    request.participant = QJsonObject {
        { "id", 4711 },
        { "firstName", "Jane" },
        { "lastName", "Doe" },
        { "position", "Head of Engineering" },
        { "profilePicture", dataUrl(translucentPng(), "image/png") },
        { "company",
            QJsonObject { { "name", "Acme GmbH" }, { "type", QJsonObject { { "id", 2 }, { "name", "Corporate" } } } } },
    };
    // With the default date format dd.MM.yyyy this start time is expected on the badge as
    // 15.06.2026.
    request.event = QJsonObject { { "name", "Summit 2026" }, { "startTime", "2026-06-15T09:00:00Z" } };
    request.mainColor = QStringLiteral("#e11d48");
    request.logo = dataUrl(jpegLogo(), "image/jpeg");
    // Given without a scheme and with a path on purpose: the expected link is https on the bare
    // host, with /app dropped.
    request.platformUrl = QStringLiteral("events.example.com/app");
    return request;
}

// A value that is not an array gives an empty list and an entry that is not a number gives 0, so
// callers need to check the size before indexing.
QList<double> numbers(const QJsonValue &array)
{
    QList<double> result;
    for (const QJsonValue &value : array.toArray())
        result.append(value.toDouble());
    return result;
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot with a matching _data partner once
// per row of its table. The class holds no fields, so tests share no state and can be run singly
// or in another order.
class TestRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Finds the fonts from two sides, by counting streams with a /Length1 entry and by following
    // the font descriptors to their files, then compares the decoded streams with the bundled TTF
    // resources byte for byte.
    void embedsBothFontsWhole()
    {
        const PdfFile pdf(await(renderBadgePdf(sampleRequest())));
        const auto fontFiles = pdf.streamsWith(QStringLiteral("/Length1"));
        QCOMPARE(fontFiles.size(), 2);
        QStringList names;
        const QJsonObject all = pdf.objects();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonObject value = it.value().toObject().value(QLatin1String("value")).toObject();
            // The object table mixes pages, images, fonts and more; entries whose value is not a
            // dictionary turn into an empty object here and are skipped by the same test.
            if (value.value(QLatin1String("/Type")).toString() != QLatin1String("/FontDescriptor"))
                continue;
            const QString name = value.value(QLatin1String("/FontName")).toString();
            names.append(name);
            // References inside dictionaries read like "12 0 R", while objectNumber is given them
            // with an "obj:" prefix, so the prefix is put in front before the number is taken. The
            // same step recurs wherever a reference is followed.
            const int file
                = PdfFile::objectNumber(QStringLiteral("obj:") + value.value(QLatin1String("/FontFile2")).toString());
            // mid(1) drops the slash of the PDF name, turning /Inter-Bold into
            // :/assets/fonts/Inter-Bold.ttf. A subset font, whose name carries a six-letter tag
            // and a plus sign, would find no such resource and fail here.
            QFile ttf(QStringLiteral(":/assets/fonts/%1.ttf").arg(name.mid(1)));
            QVERIFY2(ttf.open(QIODevice::ReadOnly), qPrintable(name));
            const QByteArray original = ttf.readAll();
            QVERIFY2(pdf.decodedStream(file) == original, qPrintable(name + " is not the whole font file"));
        }
        // Descriptors turn up in the order of the object keys, which says nothing about the faces,
        // so the names are sorted before comparing.
        names.sort();
        QCOMPARE(names, QStringList({ "/Inter-Bold", "/Inter-Regular" }));

        // Both faces are Type0 fonts with glyph ids, and poppler can map the text back.
        const QString pdffonts = QString::fromUtf8(lumbra::test::runTool(QStringLiteral("pdffonts"), { pdf.path() }));
        // The yes and no columns of pdffonts are embedded, subset and has-ToUnicode, so the
        // pattern demands fonts that are embedded, not subset and mappable to text. A count of 2
        // covers both faces.
        QCOMPARE(pdffonts.count(QRegularExpression(QStringLiteral("CID TrueType\\s+Identity-H\\s+yes no\\s+yes"))), 2);
        const QString text = pdf.text();
        for (const char *expected :
            { "Jane Doe", "Head of Engineering", "Acme GmbH", "CORPORATE", "Summit 2026", "15.06.2026" })
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
    }

    // An invalid QVariant stands for a height left unset, which makes the renderer choose one.
    // Expected points are mm * 72 / 25.4, for example 62 * 72 / 25.4 = 175.748.
    void pageSizeRotationAndInfo_data()
    {
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<QVariant>("heightMm");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<double>("widthPt");
        QTest::addColumn<double>("heightPt");
        QTest::newRow("62 continuous, automatic 99 mm") << 62.0 << QVariant() << false << 175.748 << 280.630;
        QTest::newRow("29 continuous, automatic 46 mm") << 29.0 << QVariant() << false << 82.205 << 130.394;
        QTest::newRow("62 x 29 rotated") << 62.0 << QVariant(29.0) << true << 175.748 << 82.205;
        QTest::newRow("102 x 152 rotated") << 102.0 << QVariant(152.0) << true << 289.134 << 430.866;
    }
    // Rotation must show up as a page attribute only: the rotated rows still expect the MediaBox
    // as width by height, unswapped, next to /Rotate 90.
    void pageSizeRotationAndInfo()
    {
        QFETCH(double, widthMm);
        QFETCH(QVariant, heightMm);
        QFETCH(bool, rotate);
        QFETCH(double, widthPt);
        QFETCH(double, heightPt);
        BadgeRenderRequest request = sampleRequest();
        request.widthMm = widthMm;
        request.heightMm = heightMm.isValid() ? std::optional(heightMm.toDouble()) : std::nullopt;
        request.rotate = rotate;
        const PdfFile pdf(await(renderBadgePdf(request)));
        const QJsonObject page = pdf.page();
        const QList<double> box = numbers(page.value(QLatin1String("/MediaBox")));
        QCOMPARE(box.size(), 4);
        QCOMPARE(box[0], 0.0);
        QCOMPARE(box[1], 0.0);
        // The table gives points to three decimals, so rounding alone can put an expectation off
        // by up to 0.0005; an exact comparison would fail on correct pages.
        QVERIFY2(std::abs(box[2] - widthPt) < 0.0005, qPrintable(QString::number(box[2], 'f', 6)));
        QVERIFY2(std::abs(box[3] - heightPt) < 0.0005, qPrintable(QString::number(box[3], 'f', 6)));
        QVERIFY(!page.contains(QLatin1String("/CropBox")));
        // The default passed to toInt lets a page without a /Rotate entry count as unrotated.
        QCOMPARE(page.value(QLatin1String("/Rotate")).toInt(0), rotate ? 90 : 0);

        // Only what the writer records by default: no title, author, subject or keywords of ours.
        const QJsonObject trailer
            = pdf.objects().value(QLatin1String("trailer")).toObject().value(QLatin1String("value")).toObject();
        const QJsonObject info = pdf.valueOf(
            PdfFile::objectNumber(QStringLiteral("obj:") + trailer.value(QLatin1String("/Info")).toString()));
        // QJsonObject returns its keys sorted, so the comparison does not depend on the order in
        // which the entries were written.
        QStringList keys = info.keys();
        QCOMPARE(keys, QStringList({ "/CreationDate", "/Producer" }));
    }

    // Guards against needless recoding: the JPEG has to sit in the file with its original bytes,
    // while the portrait with transparency has to be split into colour samples and a separate
    // mask.
    void imagesKeepTheirFormats()
    {
        const PdfFile pdf(await(renderBadgePdf(sampleRequest())));
        const auto jpegs = pdf.streamsWith(QStringLiteral("/Filter"), QStringLiteral("/DCTDecode"));
        QCOMPARE(jpegs.size(), 1);
        // The raw stream is taken rather than the decoded one, since only the undecoded bytes can
        // prove that the JPEG was passed through instead of compressed a second time.
        QCOMPARE(pdf.rawStream(jpegs[0].first), jpegLogo());
        QCOMPARE(jpegs[0].second.value(QLatin1String("/Width")).toInt(), 48);
        QCOMPARE(jpegs[0].second.value(QLatin1String("/ColorSpace")).toString(), QStringLiteral("/DeviceRGB"));

        // The translucent picture: RGB samples plus an 8-bit soft mask; the QR code is opaque gray.
        int masked = 0;
        for (const auto &[number, dict] : pdf.streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image"))) {
            // Only the portrait has transparency, so the presence of a soft mask singles it out.
            // The count after the loop catches both a lost mask and one added to an opaque
            // picture.
            if (!dict.contains(QLatin1String("/SMask")))
                continue;
            ++masked;
            QCOMPARE(dict.value(QLatin1String("/Filter")).toString(), QStringLiteral("/FlateDecode"));
            QCOMPARE(dict.value(QLatin1String("/Width")).toInt(), 32);
            const int mask
                = PdfFile::objectNumber(QStringLiteral("obj:") + dict.value(QLatin1String("/SMask")).toString());
            const QByteArray alpha = pdf.decodedStream(mask);
            QCOMPARE(alpha.size(), 32 * 32);
            QCOMPARE(quint8(alpha.at(0)), quint8(0));
            // Index 32 * 31 = 992 is the first pixel of the last row, in the opaque half, whereas
            // index 0 lies in the transparent half.
            QCOMPARE(quint8(alpha.at(32 * 31)), quint8(255));
            // Three bytes per pixel, 3072 in all, shows that the alpha channel was taken out of
            // the colour samples and that rows carry no padding.
            QCOMPARE(pdf.decodedStream(number).size(), 32 * 32 * 3);
        }
        QCOMPARE(masked, 1);
    }

    // Decodes the code from the finished page, so scaling, placement and contrast are tested
    // together with the link text. The second request repeats this on a 29 mm high label with the
    // other template in black and white, where the room is tightest.
    void qrCodeLinksToProfile()
    {
        const PdfFile pdf(await(renderBadgePdf(sampleRequest())));
        QCOMPARE(pdf.qrCodes(), QStringList({ "https://events.example.com/users/jane-doe/4711" }));

        BadgeRenderRequest compact = sampleRequest();
        compact.heightMm = 29;
        compact.templateId = QStringLiteral("modern");
        compact.blackAndWhite = true;
        QCOMPARE(PdfFile(await(renderBadgePdf(compact))).qrCodes(),
            QStringList({ "https://events.example.com/users/jane-doe/4711" }));
    }

    // The code needs three things at once: the switch on, a platform address that is not blank,
    // and no personalization. The rows take these away one at a time from a first row that has
    // them all.
    void qrCodeOnlyWithSwitchAndLink_data()
    {
        QTest::addColumn<bool>("showQrCode");
        QTest::addColumn<QVariant>("platformUrl");
        QTest::addColumn<bool>("personalized");
        QTest::addColumn<int>("qrImages");
        QTest::newRow("switch on, signed in") << true << QVariant("https://p.example.org") << false << 1;
        QTest::newRow("nobody signed in") << true << QVariant() << false << 0;
        QTest::newRow("blank platform address") << true << QVariant("   ") << false << 0;
        QTest::newRow("switch off") << false << QVariant("https://p.example.org") << false << 0;
        // Not even encoded: the personalization keeps it off the page.
        QTest::newRow("personalized") << true << QVariant("https://p.example.org") << true << 0;
    }
    void qrCodeOnlyWithSwitchAndLink()
    {
        QFETCH(bool, showQrCode);
        QFETCH(QVariant, platformUrl);
        QFETCH(bool, personalized);
        QFETCH(int, qrImages);
        BadgeRenderRequest request = sampleRequest();
        request.config.showQrCode = showQrCode;
        // Keeps "no address" apart from "blank address": an invalid variant becomes nullopt, while
        // the three spaces arrive as a string that is present but useless.
        request.platformUrl = platformUrl.isValid() ? std::optional(platformUrl.toString()) : std::nullopt;
        if (personalized)
            request.personalization = QStringLiteral("Guest of Honour");
        const PdfFile pdf(await(renderBadgePdf(request)));
        int found = 0;
        // Counts by pixel width because the logo and the portrait are images too; at 48 and 32
        // pixels they cannot be mistaken for the code.
        for (const auto &[number, dict] : pdf.streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image")))
            found += dict.value(QLatin1String("/Width")).toInt() == QR_IMAGE_WIDTH ? 1 : 0;
        QCOMPARE(found, qrImages);
        if (personalized)
            QVERIFY(pdf.qrCodes().isEmpty());
    }

    // A link too long for any QR code fails nothing: with a personalization it is never encoded,
    // without one the badge is printed without it and a warning says why.
    void unencodableLinkLeavesQrCodeOut()
    {
        BadgeRenderRequest request = sampleRequest();
        // The id goes into the link, which then passes 5000 characters. The largest QR symbol
        // holds 2953 bytes even at its lowest correction level, and the letters of the address
        // rule out treating the whole link as digits.
        request.participant.insert("id", QString(5000, QLatin1Char('7')));
        request.personalization = QStringLiteral("Guest of Honour");
        QVERIFY(PdfFile(await(renderBadgePdf(request))).text().contains(QStringLiteral("Guest of Honour")));

        request.personalization.reset();
        // Has to be registered before the render that triggers it. Qt Test also fails the test if
        // the message does not arrive, so this line checks that the warning is given, not merely
        // that it is tolerated.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^QR code left out: Failed to encode QR code: ")));
        const PdfFile pdf(await(renderBadgePdf(request)));
        QVERIFY(pdf.text().contains(QStringLiteral("Jane Doe")));
        for (const auto &[number, dict] : pdf.streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image")))
            QVERIFY(dict.value(QLatin1String("/Width")).toInt() != QR_IMAGE_WIDTH);
    }

    // Reads the symbol straight from the pixels instead of through a decoder, since a decoder
    // would accept a wrong margin or a different error-correction level without complaint.
    void qrImageIsBlackOnWhiteWithoutQuietZone()
    {
        QImage image;
        QVERIFY(image.loadFromData(qrCodePng(QStringLiteral("https://p.example.org/users/jane-doe/4711")), "PNG"));
        QCOMPARE(image.width(), 512);
        QCOMPARE(image.height(), 512);
        // The finder pattern starts at the very corner: dark, with no margin.
        QCOMPARE(qGray(image.pixel(0, 0)), 0);
        // Three corners of a QR symbol hold finder patterns with dark outer rings; the fourth,
        // bottom right, does not and is therefore not tested.
        QCOMPARE(qGray(image.pixel(511, 0)), 0);
        QCOMPARE(qGray(image.pixel(0, 511)), 0);
        for (int y = 0; y < 512; y += 7)
            for (int x = 0; x < 512; x += 5) {
                const QRgb pixel = image.pixel(x, y);
                QVERIFY(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255));
            }
        // The format information next to the top-left finder pattern names the error-correction level.
        int run = 0;
        // The top edge of the finder pattern is seven dark modules followed by a light one, so the
        // length of this run gives the module size.
        for (int x = 0; x < 512 && qGray(image.pixel(x, 0)) == 0; ++x)
            ++run;
        // With 29 modules the run is 124 pixels, and 7 * 512 / 124 = 28.9 rounds to 29. Symbols
        // have 17 + 4 * version modules to a side, so the remainder test below rejects a misread
        // size: (29 - 17) % 4 = 0.
        const int modules = qRound(7.0 * 512 / run);
        QCOMPARE((modules - 17) % 4, 0);
        // Samples the middle of a module, where uneven pixel widths do no harm. For 29 modules,
        // column 8 is read at pixel int(8.5 * 512 / 29) = 150.
        const auto dark = [&](int x, int y) {
            return qGray(image.pixel(int((x + 0.5) * 512 / modules), int((y + 0.5) * 512 / modules))) == 0;
        };
        int bits = 0;
        // Collects the 15 format bits, lowest first: down column 8, around the corner, then
        // leftwards along row 8. Row 6 and column 6 belong to the timing pattern and are stepped
        // over, hence the separate reads for bits 6 to 8.
        for (int i = 0; i <= 5; ++i)
            bits |= dark(8, i) << i;
        bits |= dark(8, 7) << 6;
        bits |= dark(8, 8) << 7;
        bits |= dark(7, 8) << 8;
        for (int i = 9; i < 15; ++i)
            bits |= dark(14 - i, 8) << i;
        // The standard XORs the format bits with 0x5412, so that has to be undone first. The two
        // highest of the 15 bits then hold the correction level.
        const int levelBits = ((bits ^ 0x5412) >> 13) & 3;
        QCOMPARE(levelBits, 0); // M; L is 1, Q 3, H 2
    }

    // The mask is chosen here rather than by the encoder, so it must be the very symbol the encoder
    // would make: links of every length from a few bytes to version 40, version information and
    // the irregular alignment spacing of version 32 among them.
    void qrCodeIsTheEncodersOwnSymbol()
    {
        using qrcodegen::QrCode;
        // Short links grow in steps of 7 and those from 120 on in steps of 97, which reaches large
        // versions without testing all lengths. The last length is 2254, still below the 2331
        // bytes that version 40 holds at level M.
        for (int length = 1; length <= 2300; length += length < 120 ? 7 : 97) {
            QString link = QStringLiteral("https://p.example.org/users/");
            // The address prefix is 28 characters long, so smaller lengths leave it as it is.
            // Letters depend on position and length, which gives the symbols differing content and
            // so different masks to choose from.
            for (int i = 0; link.size() < length; ++i)
                link += QChar(u'a' + (i * 7 + length) % 26);
            // Mask -1 lets the encoder choose for itself, and the final false stops it from
            // raising the correction level when there is room to spare; a raised level would give
            // another symbol than the one at M.
            const QrCode code = QrCode::encodeSegments(
                qrcodegen::QrSegment::makeSegments(link.toUtf8().constData()), QrCode::Ecc::MEDIUM, 1, 40, -1, false);
            const int modules = code.getSize();
            const QImage image = qrCodeImage(link);
            const QByteArray bits = qrCodeBits(link);
            for (int y = 0; y < QR_IMAGE_WIDTH; ++y)
                for (int x = 0; x < QR_IMAGE_WIDTH; ++x) {
                    // Integer scaling from pixel to module, the rule both image forms have to
                    // follow. Since 512 is seldom a multiple of the module count, modules differ
                    // in width by a pixel, and another rounding would show up here.
                    const bool dark = code.getModule(x * modules / QR_IMAGE_WIDTH, y * modules / QR_IMAGE_WIDTH);
                    const bool imageDark = qGray(image.pixel(x, y)) == 0;
                    // Packed rows are QR_IMAGE_WIDTH / 8 = 64 bytes long, leftmost pixel in the
                    // highest bit, and a set bit means white. Pixel (10, 2) is therefore byte 2 *
                    // 64 + 1 = 129, mask 0x80 >> 2 = 0x20.
                    const bool bitDark = !(uchar(bits[y * QR_IMAGE_WIDTH / 8 + x / 8]) & (0x80 >> (x % 8)));
                    if (imageDark != dark || bitDark != dark)
                        QFAIL(qPrintable(QStringLiteral("length %1 (version %2, mask %3): pixel %4, %5 differs")
                                             .arg(length)
                                             .arg(code.getVersion())
                                             .arg(code.getMask())
                                             .arg(x)
                                             .arg(y)));
                }
        }
    }

    // Embedded at one bit per pixel, the code prints exactly as it did at eight.
    void qrCodeAtOneBitRasterisesAsAtEight()
    {
        const QString link = QStringLiteral("https://events.example.com/users/jane-doe/4711");
        // Places the given image identically on a fresh page, so that the two files differ in
        // nothing but how the image is stored. Embedding yields the handle that drawing needs, and
        // finish comes last because it delivers the file.
        const auto page = [](const PdfImageData &image) {
            PdfSurface surface(mmToPt(62), mmToPt(99));
            surface.drawImage(surface.embedImage(image), 20, 30, mmToPt(18), mmToPt(18));
            return surface.finish();
        };
        const PdfFile oneBit(page(prepareBilevelPdfImage(QR_IMAGE_WIDTH, QR_IMAGE_WIDTH, qrCodeBits(link))));
        const PdfFile eightBits(page(preparePdfImage(qrCodeImage(link))));
        const auto images = oneBit.streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image"));
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].second.value(QLatin1String("/BitsPerComponent")).toInt(), 1);
        QCOMPARE(images[0].second.value(QLatin1String("/ColorSpace")).toString(), QStringLiteral("/DeviceGray"));
        for (int dpi : { 300, 600 }) {
            QImage one(oneBit.rasterize(dpi));
            QImage eight(eightBits.rasterize(dpi));
            // Two failed rasterisations would both be null images and compare equal, so this check
            // has to come before the comparison.
            QVERIFY(!one.isNull());
            QCOMPARE(one, eight);
        }
        QCOMPARE(oneBit.qrCodes(), QStringList({ link }));
    }

    // An opaque 8-bit PNG goes in with its own compressed rows, read back through the PNG
    // predictor; any other PNG is decoded. Either way the page shows the same pixels.
    void pngsGoInAsTheyAre_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("asItIs");
        // The odd width matters: 37 RGB pixels take 111 bytes, which QImage pads to 112 per row.
        // Code that copies padding into the PDF or the expectation gives itself away.
        QImage rgb(37, 23, QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                rgb.setPixel(x, y, qRgb(x * 7, y * 11, (x * y) % 256));
        QTest::newRow("rgb") << rgb << true;
        QTest::newRow("grey") << rgb.convertToFormat(QImage::Format_Grayscale8) << true;
        // From here on the rows cannot be passed through: palette, 16-bit and alpha images have
        // samples other than the plain 8-bit grey or RGB that the direct path takes.
        QTest::newRow("palette") << rgb.convertToFormat(QImage::Format_Indexed8) << false;
        QTest::newRow("16 bits") << rgb.convertToFormat(QImage::Format_RGBX64) << false;
        QImage translucent = rgb.convertToFormat(QImage::Format_ARGB32);
        // A single pixel that is not opaque is enough to rule out the direct path, since the alpha
        // channel has to leave the colour samples.
        translucent.setPixel(3, 3, qRgba(0, 0, 0, 10));
        QTest::newRow("alpha") << translucent << false;
    }
    void pngsGoInAsTheyAre()
    {
        QFETCH(QImage, image);
        QFETCH(bool, asItIs);
        const QByteArray png = encoded(image, "PNG");
        const PdfImageData data = preparePdfImage(png, ImageFormat::Png);
        // A nonzero pngPredictorColors marks data still in the PNG's own compressed form, whose
        // rows have to be run through the predictor when read. Zero means that the picture was
        // decoded first.
        QCOMPARE(data.pngPredictorColors != 0, asItIs);
        const auto page = [](const PdfImageData &image) {
            PdfSurface surface(mmToPt(62), mmToPt(40));
            surface.drawImage(surface.embedImage(image), 10, 10, 148, 92);
            return surface.finish();
        };
        const PdfFile pdf(page(data));
        const auto images = pdf.streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image"));
        QVERIFY(!images.isEmpty());
        const QJsonObject parameters = images[0].second.value("/DecodeParms").toObject();
        // Predictor 15 announces PNG row filters to the PDF reader. Without it the filter byte at
        // the start of each row would be taken for picture data. An absent entry reads as 0.
        QCOMPARE(parameters.value("/Predictor").toInt(), asItIs ? 15 : 0);
        if (asItIs) {
            const QImage decoded = decodeImage(png, ImageFormat::Png);
            // The expected layout follows the decoded picture, one byte per pixel for grey and
            // three for colour, because the decoded stream has to match it exactly in length as
            // well as content.
            const bool grey = decoded.isGrayscale();
            const QImage samples = decoded.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
            QByteArray expected;
            // Copied row by row with the net width, because scan lines are aligned to four bytes:
            // a grey row of 37 bytes occupies 40 in memory.
            for (int y = 0; y < samples.height(); ++y)
                expected.append(
                    reinterpret_cast<const char *>(samples.constScanLine(y)), samples.width() * (grey ? 1 : 3));
            QCOMPARE(pdf.decodedStream(images[0].first), expected);
        }
        // Draws the same picture by the decoding route through the QImage overload. Equal rasters
        // show that the shortcut changes the storage and not the look.
        const PdfFile decodedPage(page(preparePdfImage(decodeImage(png, ImageFormat::Png))));
        QCOMPARE(QImage(pdf.rasterize(150)), QImage(decodedPage.rasterize(150)));
    }

    // Rows that do not inflate to what the header promises are not passed on to the page.
    void damagedPngIsNotPassedOn()
    {
        QImage rgb(40, 40, QImage::Format_RGB32);
        rgb.fill(qRgb(10, 200, 30));
        QByteArray png = encoded(rgb, "PNG");
        const qsizetype idat = png.indexOf("IDAT");
        QVERIFY(idat > 0);
        // The four letters of the chunk type come first, so offset 10 is the seventh data byte.
        // That is past the two-byte zlib header and inside the compressed rows, leaving the image
        // header and its promised size intact.
        png[idat + 10] = char(png[idat + 10] ^ 0x55);
        try {
            const PdfImageData data = preparePdfImage(png, ImageFormat::Png);
            // Two outcomes are accepted: the data falls back to decoded samples, or preparation
            // throws Error. Handing on the damaged rows under a predictor is the one result that
            // fails.
            QCOMPARE(data.pngPredictorColors, 0);
        } catch (const Error &) {
            // Not decodable either: left off the badge, as for any broken image.
        }
    }

    // Rows expecting #3b82f6 are inputs that must be refused, as that is the fallback colour.
    // Three digits are doubled one by one, so #abc becomes #aabbcc.
    void parsesMainColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("six digits") << "#e11d48"
                                    << "#e11d48";
        QTest::newRow("upper case, no hash") << "E11D48"
                                             << "#e11d48";
        QTest::newRow("three digits") << "#abc"
                                      << "#aabbcc";
        QTest::newRow("white space") << "  #00ff00 "
                                     << "#00ff00";
        QTest::newRow("empty") << ""
                               << "#3b82f6";
        QTest::newRow("colour name") << "red"
                                     << "#3b82f6";
        QTest::newRow("eight digits") << "#11223344"
                                      << "#3b82f6";
        QTest::newRow("not hexadecimal") << "#12345g"
                                         << "#3b82f6";
        // Six characters long, so a length check alone would let it pass, and number parsers such
        // as QString::toInt accept a leading plus sign. It has to be refused by looking at the
        // characters.
        QTest::newRow("sign") << "+12345"
                              << "#3b82f6";
        QTest::newRow("two hashes") << "##abc"
                                    << "#3b82f6";
    }
    void parsesMainColor()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Rgb color = parseMainColor(text);
        // Channels are fractions from 0 to 1, so they are scaled and rounded back before
        // comparing: 0xe1 is 225, held as 225 / 255, and returns as e1. Width 2 with a zero fill
        // keeps small values such as 00 at two digits.
        const QString hex = QStringLiteral("#%1%2%3")
                                .arg(qRound(color.r * 255), 2, 16, QLatin1Char('0'))
                                .arg(qRound(color.g * 255), 2, 16, QLatin1Char('0'))
                                .arg(qRound(color.b * 255), 2, 16, QLatin1Char('0'));
        QCOMPARE(hex, expected);
    }

    // The link is the origin of the platform address plus /users/, a slug of the names and the id.
    // An empty expected string means that no link can be made, which in turn leaves the QR code
    // off the badge.
    void profileLinks_data()
    {
        QTest::addColumn<QVariant>("platformUrl");
        QTest::addColumn<QJsonObject>("participant");
        QTest::addColumn<QString>("link");
        const QJsonObject jane { { "id", 4711 }, { "firstName", "Jane" }, { "lastName", "Doe" } };
        QTest::newRow("bare host with path")
            << QVariant("events.example.com/some/path?x=1") << jane << "https://events.example.com/users/jane-doe/4711";
        QTest::newRow("port kept, host lower-cased") << QVariant("http://Events.Example.com:8080/") << jane
                                                     << "http://events.example.com:8080/users/jane-doe/4711";
        QTest::newRow("letters outside a-z dropped")
            << QVariant("p.example.org")
            << QJsonObject { { "id", 7 }, { "firstName", "Jürgen" }, { "lastName", "Müller-Lüdenscheidt" } }
            << "https://p.example.org/users/jrgen-mller-ldenscheidt/7";
        // Mixed runs of blanks, tabs and dashes shrink to one dash and the apostrophe vanishes.
        // Leading blanks leave no dash, but the trailing "--" keeps one, hence "oneil-/7". Tidying
        // that up would change printed links.
        QTest::newRow("runs of space and dash")
            << QVariant("p.example.org")
            << QJsonObject { { "id", 7 }, { "firstName", "  Anna\t Maria " }, { "lastName", "- O'Neil --" } }
            << "https://p.example.org/users/anna-maria-oneil-/7";
        // Names are optional but the id is not: without names the slug is empty and the double
        // slash remains, whereas the rows with a missing, zero or empty id expect no link at all.
        QTest::newRow("empty slug") << QVariant("p.example.org") << QJsonObject { { "id", 7 } }
                                    << "https://p.example.org/users//7";
        QTest::newRow("manual badge") << QVariant("p.example.org")
                                      << QJsonObject { { "id", "manual-1700000000000" }, { "firstName", "Walk" },
                                             { "lastName", "In" } }
                                      << "https://p.example.org/users/walk-in/manual-1700000000000";
        // The id is percent-encoded as a single path segment. An unescaped question mark would end
        // the path and cut the id short.
        QTest::newRow("id needing escapes") << QVariant("p.example.org") << QJsonObject { { "id", "a b?c" } }
                                            << "https://p.example.org/users//a%20b%3Fc";
        QTest::newRow("id missing") << QVariant("p.example.org") << QJsonObject { { "firstName", "Jane" } } << "";
        QTest::newRow("id zero") << QVariant("p.example.org") << QJsonObject { { "id", 0 }, { "firstName", "Jane" } }
                                 << "";
        QTest::newRow("id empty") << QVariant("p.example.org") << QJsonObject { { "id", "" }, { "firstName", "Jane" } }
                                  << "";
        QTest::newRow("no platform address") << QVariant() << jane << "";
        QTest::newRow("empty platform address") << QVariant("") << jane << "";
        QTest::newRow("unparsable platform address") << QVariant("http://exa mple.com") << jane << "";
    }
    void profileLinks()
    {
        QFETCH(QVariant, platformUrl);
        QFETCH(QJsonObject, participant);
        QFETCH(QString, link);
        BadgeRenderRequest request;
        request.participant = participant;
        request.platformUrl = platformUrl.isValid() ? std::optional(platformUrl.toString()) : std::nullopt;
        QCOMPARE(profileLink(request), link);
    }

    // Tests the threshold right at its edge. The mean is not rounded first: 129 + 128 + 128 = 385,
    // and 385 / 3 is just above 128, so that pixel already has to turn white.
    void blackAndWhiteThreshold()
    {
        // ARGB32 stores colours without multiplying them by alpha, so the faint and the fully
        // transparent pixels still carry the colours whose means are being tested.
        QImage image(4, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(128, 128, 128, 255)); // mean exactly 128: black
        image.setPixel(1, 0, qRgba(129, 128, 128, 255)); // mean 128.33: white
        image.setPixel(2, 0, qRgba(255, 0, 200, 77)); // mean 151.67: white, alpha kept
        image.setPixel(3, 0, qRgba(10, 250, 10, 0)); // mean 90: black, still transparent
        QImage result;
        QVERIFY(result.loadFromData(toBlackAndWhite(encoded(image, "PNG", 90), ImageFormat::Png), "PNG"));
        // The reader may pick another pixel format for the loaded PNG; converting gives the pixel
        // comparisons one format with alpha.
        result = result.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(result.pixel(0, 0), qRgba(0, 0, 0, 255));
        QCOMPARE(result.pixel(1, 0), qRgba(255, 255, 255, 255));
        QCOMPARE(result.pixel(2, 0), qRgba(255, 255, 255, 77));
        QCOMPARE(result.pixel(3, 0), qRgba(0, 0, 0, 0));

        QVERIFY_THROWS_EXCEPTION(Error, toBlackAndWhite(QByteArray("not an image"), ImageFormat::Jpeg));
    }

    // Black and white has to hold for the stored samples, which a JPEG cannot promise because
    // lossy compression brings back in-between greys. Hence no /DCTDecode stream may remain and
    // the logo has to be Flate data.
    void blackAndWhiteJpegLogoBecomesPurePng()
    {
        BadgeRenderRequest request = sampleRequest();
        request.blackAndWhite = true;
        const PdfFile pdf(await(renderBadgePdf(request)));
        QVERIFY(pdf.streamsWith(QStringLiteral("/Filter"), QStringLiteral("/DCTDecode")).isEmpty());
        bool foundLogo = false;
        for (const auto &[number, dict] : pdf.streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image"))) {
            if (dict.value(QLatin1String("/Width")).toInt() != 48)
                continue;
            foundLogo = true;
            QCOMPARE(dict.value(QLatin1String("/Filter")).toString(), QStringLiteral("/FlateDecode"));
            const QByteArray samples = pdf.decodedStream(number);
            QVERIFY(!samples.isEmpty());
            QSet<quint8> values;
            for (char sample : samples)
                values.insert(quint8(sample));
            // Both values must occur, so a logo flattened to one colour fails too. The gradient
            // supplies them: the bottom left has a mean near (0 + 25 + 120) / 3 = 48 and the top
            // right near (235 + 255 + 120) / 3 = 203.
            QCOMPARE(values, QSet<quint8>({ 0, 255 }));
        }
        QVERIFY(foundLogo);
    }

    // The PDF records a creation date, so raw bytes may differ between runs. Comparisons therefore
    // go through withoutRunStamps on both sides.
    void identicalInputsGiveIdenticalBytes()
    {
        const BadgeRenderRequest request = sampleRequest();
        const QByteArray first = await(renderBadgePdf(request));
        // Overlapping renders on the worker pool must not disturb each other.
        std::vector<lumbra::test::Started<QByteArray>> renders;
        // All six renders are started before the first is awaited. Awaiting inside this loop would
        // run them one after another and test no overlap.
        for (int i = 0; i < 6; ++i)
            renders.push_back(start(renderBadgePdf(request)));
        for (auto &render : renders)
            QCOMPARE(lumbra::test::withoutRunStamps(await(std::move(render))), lumbra::test::withoutRunStamps(first));

        BadgeRenderRequest unknownTemplate = request;
        // An unknown template name must not fail the print; it has to give the same badge as the
        // default template.
        unknownTemplate.templateId = QStringLiteral("fancy");
        QCOMPARE(lumbra::test::withoutRunStamps(await(renderBadgePdf(unknownTemplate))),
            lumbra::test::withoutRunStamps(first));
        // The template passed as an argument takes precedence over the one in the request. The
        // inequality also shows that withoutRunStamps leaves enough of the file to tell two badges
        // apart.
        QVERIFY(lumbra::test::withoutRunStamps(await(renderBadgePdf(request, QStringLiteral("modern"))))
            != lumbra::test::withoutRunStamps(first));
    }

    // The three entry points have to deliver the same document in different wrappings. They render
    // separately, so the results are again compared without their run stamps.
    void base64AndBlob()
    {
        const BadgeRenderRequest request = sampleRequest();
        const QString base64 = await(renderBadgeBase64(request));
        QVERIFY(!base64.contains(QLatin1Char('\n')));
        // A length divisible by four shows that the padding is in place. The strict decoding that
        // follows rejects stray characters, which the default mode would silently skip.
        QCOMPARE(base64.size() % 4, 0);
        const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded);
        QVERIFY(decoded.decoded.startsWith("%PDF-"));
        const PdfBlob blob = await(renderBadgeBlob(request));
        QCOMPARE(blob.mediaType, QStringLiteral("application/pdf"));
        QCOMPARE(lumbra::test::withoutRunStamps(blob.bytes), lumbra::test::withoutRunStamps(decoded.decoded));
    }

    void impossiblePageSizesFailClearly_data()
    {
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<QVariant>("heightMm");
        QTest::newRow("width 0") << 0.0 << QVariant();
        QTest::newRow("negative") << -10.0 << QVariant(50.0);
        QTest::newRow("absurdly wide") << 1e9 << QVariant(50.0);
        // The width is fine here, so the height alone has to be refused: 6000 mm is about 17008
        // points, beyond the 14400 units usual as the limit for a PDF page. At the other end, 1 mm
        // is under 3 points.
        QTest::newRow("absurdly long") << 62.0 << QVariant(6000.0);
        QTest::newRow("too small") << 1.0 << QVariant(1.0);
    }
    void impossiblePageSizesFailClearly()
    {
        QFETCH(double, widthMm);
        QFETCH(QVariant, heightMm);
        BadgeRenderRequest request = sampleRequest();
        request.widthMm = widthMm;
        request.heightMm = heightMm.isValid() ? std::optional(heightMm.toDouble()) : std::nullopt;
        // The render is asynchronous, but its Error has to surface from await. The message prefix
        // is checked so that a failure for some unrelated reason does not count as a refusal of
        // the size.
        try {
            await(renderBadgePdf(request));
            QFAIL("rendered a page PDF cannot have");
        } catch (const Error &error) {
            QVERIFY2(error.message().startsWith(QLatin1String("Invalid label size")), qPrintable(error.message()));
        }
    }

    void drawnAdvancesMatchMeasuredWidths()
    {
        // Poppler places each glyph by the widths in the PDF; its word box must end exactly where
        // the width the layouts measured says.
        PdfSurface surface(400, 100);
        // Chosen to be awkward: pairs such as Wa and Tâ invite kerning and ffi invites a ligature.
        // If drawing applied either and measuring did not, the right edge would move.
        const QString text = QStringLiteral("Wavy Tâvé Office");
        const double width = surface.textWidth(text, FontFace::Bold, 18);
        surface.drawText(text, FontFace::Bold, 18, 12.5, 40, Rgb {});
        const PdfFile file(surface.finish());
        const QString html = QString::fromUtf8(lumbra::test::runTool(
            QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), file.path(), QStringLiteral("-") }));
        static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\""));
        QList<double> edges;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto match = it.next();
            edges << match.captured(1).toDouble() << match.captured(2).toDouble();
        }
        // Three words with a left and a right edge each. The first left edge is where drawing
        // began and the last right edge includes the two spaces, so together they span the full
        // measured width.
        QCOMPARE(edges.size(), 6);
        QVERIFY2(std::abs(edges.first() - 12.5) < 0.01, qPrintable(QString::number(edges.first())));
        QVERIFY2(std::abs(edges.last() - (12.5 + width)) < 0.01,
            qPrintable(QStringLiteral("%1 vs %2").arg(edges.last()).arg(12.5 + width)));
    }

    void thousandsOfDistinctGlyphs()
    {
        // Long width arrays and a ToUnicode map in many blocks: still a valid file that maps back.
        PdfSurface surface(200, 200);
        QString text;
        // Stays below 0x2000, where a character takes one UTF-16 unit, so cutting the text into
        // pieces of 64 cannot split a surrogate pair.
        for (char32_t c = 0x20; c < 0x2000; ++c)
            if (QChar::isPrint(c) && !QChar::isSurrogate(c))
                text += QString::fromUcs4(&c, 1);
        // Regular gathers its glyphs over many calls and Bold in a single one, so both ways of
        // filling a font's tables are covered. The pieces may overprint each other, as only the
        // glyphs used matter.
        for (qsizetype at = 0; at < text.size(); at += 64)
            surface.drawText(text.mid(at, 64), FontFace::Regular, 6, 10, 10, Rgb {});
        surface.drawText(text, FontFace::Bold, 6, 10, 20, Rgb {});
        const QByteArray pdf = surface.finish();
        const PdfFile file(pdf);
        // Starts at -1 so that a tool which sets no exit code is not taken for success. qpdf
        // returns nonzero for warnings as well as errors, so 0 demands a file it has no complaint
        // about.
        int exitCode = -1;
        lumbra::test::runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), file.path() }, &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY(file.text().contains(QStringLiteral("ABCDEFG")));
    }

    // Covers three cases: an empty object gives the defaults, a full one sets the fields, and
    // explicit nulls count as absent. The defaults are written out because callers that leave
    // fields away depend on them.
    void requestFromJson()
    {
        const BadgeRenderRequest defaults = renderRequestFromJson(QByteArray("{}"));
        QCOMPARE(defaults.widthMm, 62.0);
        QVERIFY(!defaults.heightMm);
        QVERIFY(!defaults.logo && !defaults.platformUrl && !defaults.personalization);
        QVERIFY(defaults.config == BadgeConfig());
        QCOMPARE(defaults.dateFormat, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(defaults.language, QStringLiteral("en"));
        QCOMPARE(defaults.templateId, QStringLiteral("classic"));
        QVERIFY(!defaults.blackAndWhite && !defaults.rotate);

        const BadgeRenderRequest full = renderRequestFromJson(
            QByteArray("{\"participant\": {\"id\": 5, \"firstName\": \"Ada\"}, \"event\": {\"name\": \"Expo\"}, "
                       "\"mainColor\": \"#abc\", \"logo\": \"https://cdn.example.org/logo.png\", \"config\": "
                       "{\"showQrCode\": true, \"showEmail\": true}, \"dateFormat\": \"yyyy-MM-dd\", \"widthMm\": 102, "
                       "\"heightMm\": 51, \"platformUrl\": \"p.example.org\", \"blackAndWhite\": true, \"rotate\": "
                       "true, \"personalization\": \"Guest\", \"language\": \"de\", \"templateId\": \"modern\"}"));
        QCOMPARE(full.participant.value("firstName").toString(), QStringLiteral("Ada"));
        QCOMPARE(full.event.value("name").toString(), QStringLiteral("Expo"));
        QCOMPARE(full.mainColor, QStringLiteral("#abc"));
        QCOMPARE(full.logo.value_or(""), QStringLiteral("https://cdn.example.org/logo.png"));
        // A config given replaces the default switches whole: the ones it leaves out are off.
        QVERIFY(full.config.showQrCode && full.config.showEmail && !full.config.showProfilePicture);
        QCOMPARE(full.dateFormat, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(full.widthMm, 102.0);
        QCOMPARE(full.heightMm.value_or(0), 51.0);
        QCOMPARE(full.platformUrl.value_or(""), QStringLiteral("p.example.org"));
        QVERIFY(full.blackAndWhite && full.rotate);
        QCOMPARE(full.personalization.value_or(""), QStringLiteral("Guest"));
        QCOMPARE(full.language, QStringLiteral("de"));
        QCOMPARE(full.templateId, QStringLiteral("modern"));

        const BadgeRenderRequest nulls
            = renderRequestFromJson(QByteArray("{\"logo\": null, \"heightMm\": null, \"personalization\": null}"));
        QVERIFY(!nulls.logo && !nulls.heightMm && !nulls.personalization);
    }

    // Bad data must still give a printable badge rather than an error, so this mixes characters
    // outside the basic plane, a lone surrogate, a noncharacter, a 300-letter word without a break
    // and values of the wrong JSON type.
    void oddTextAndDataRenders()
    {
        BadgeRenderRequest request = sampleRequest();
        request.participant = QJsonObject {
            { "id", 1 },
            { "firstName", QStringLiteral("Zoë 😀 𝔘𝔫𝔦 ✓ 漢字") },
            { "lastName", QStringLiteral("\U0001F680\u0301\uFFFF") + QChar(0xD800) },
            { "position", QString(300, QLatin1Char('W')) },
            { "email", QStringLiteral("a@b") },
            { "company",
                QJsonObject {
                    { "name", 42 }, { "type", QJsonObject { { "id", "x" }, { "name", QJsonValue::Null } } } } },
        };
        // The name and startTime keys are missing, so title and startDate have to step in. A date
        // that cannot be parsed is expected on the badge as written.
        request.event = QJsonObject { { "title", QStringLiteral("Fallback title") }, { "startDate", "not a date" } };
        request.config.showEmail = true;
        request.mainColor = QStringLiteral("papayawhip");
        const PdfFile pdf(await(renderBadgePdf(request)));
        const QString text = pdf.text();
        QVERIFY2(text.contains(QStringLiteral("Zoë")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Fallback title")));
        QVERIFY(text.contains(QStringLiteral("not a date")));
        QVERIFY(!pdf.rasterize(72).isEmpty());
    }
};

// Runs under QCoreApplication without a GUI application object, so the code under test has to get
// by without one. As the Q_OBJECT class lives in this source file, its generated moc code has to
// be included below it.
QTEST_GUILESS_MAIN(TestRenderer)
#include "tst_renderer.moc"
