#include "badge/renderer.h"
#include "printing/printdispatch.h"
#include "printing/qzclient.h"
#include "qz-standin/printedbadges.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using lumbra::printing::QzClient;
using lumbra::printing::QzConfig;
using lumbra::qzstandin::fileNamePart;
using lumbra::qzstandin::largestText;
using lumbra::qzstandin::printedBadgeFileName;
using lumbra::test::await;

namespace {

// Waits for the renderer and returns the PDF as base64 text, the form handed to the print call.
// Callers that need the PDF itself decode it first. The position is deliberately longer than the
// short names used below, so length alone can't single out the holder.
QString badge(
    const QString &firstName, const QString &lastName, std::optional<QString> personalization = {}, bool rotate = false)
{
    lumbra::badge::BadgeRenderRequest request;
    request.participant = QJsonObject { { "id", 1 }, { "firstName", firstName }, { "lastName", lastName },
        { "position", QStringLiteral("Head of Partnerships") },
        { "company", QJsonObject { { "name", "Northwind" } } } };
    request.event = QJsonObject { { "id", 1001 }, { "name", QStringLiteral("Meridel Summit") } };
    request.heightMm = 100;
    request.personalization = personalization;
    request.rotate = rotate;
    return await(lumbra::badge::renderBadgeBase64(request));
}

// Turns an exception into a value that QCOMPARE can check: an empty string means the print was
// accepted, anything else is the error's text. The strings are taken by value so the coroutine
// owns them while suspended; the client is only referenced and must outlive the task.
QCoro::Task<QString> printOutcome(QzClient &client, QString printer, QString pdf)
{
    try {
        co_await client.print(printer, lumbra::printing::qzPrintOptions(lumbra::badge::PrinterSettings {}),
            lumbra::printing::qzPrintData(pdf));
        co_return QString();
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
}

// pdftotext -bbox-layout's lines, as it writes them.
QString bboxLine(double yMin, double yMax, const QStringList &words)
{
    // Only the vertical bounds vary, because a line's height is what these tests are about. In the
    // word template the text is filled in last, so a percent sign in it can't be taken for a
    // placeholder.
    QString line = QStringLiteral(R"re(<line xMin="1.0" yMin="%1" xMax="90.0" yMax="%2">)re").arg(yMin).arg(yMax);
    for (const QString &word : words)
        line += QStringLiteral(R"re(<word xMin="1.0" yMin="%1" xMax="9.0" yMax="%2">%3</word>)re")
                    .arg(yMin)
                    .arg(yMax)
                    .arg(word);
    return line + QStringLiteral("</line>\n");
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data, once per row.
class TestQzStandInSaving : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileNameParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("part");
        QTest::newRow("plain") << "Ada Lovelace"
                               << "Ada Lovelace";
        // Each slash or backslash becomes a dash, so the text can't add a folder level. The
        // leading dots stay because other characters follow them.
        QTest::newRow("path separators") << "../AC/DC\\Fan"
                                         << "..-AC-DC-Fan";
        // The tab, the newline and the bell character each turn into a blank, while the blanks and
        // the zero-width space at the ends are dropped.
        QTest::newRow("control characters and blanks") << "  Ada\tvon\nLove\x07lace\u200b "
                                                       << "Ada von Love lace";
        // On its own this would name the parent folder, so nothing is left of it.
        QTest::newRow("dots alone") << ".."
                                    << "";
        QTest::newRow("accents kept") << "Zoë Ñúñez"
                                      << "Zoë Ñúñez";
        // The limit is 60 UTF-16 units. In the next row the emoji takes units 60 and 61, so a
        // plain cut would keep half of it; the result stops at 59 instead.
        QTest::newRow("long") << QString(70, QLatin1Char('x')) << QString(60, QLatin1Char('x'));
        // Cut before a character that takes two UTF-16 units rather than through it.
        QTest::newRow("cut at a surrogate pair")
            << QString(59, QLatin1Char('a')) + QStringLiteral("\U0001F600b") << QString(59, QLatin1Char('a'));
    }
    void fileNameParts()
    {
        QFETCH(QString, text);
        QFETCH(QString, part);
        QCOMPARE(fileNamePart(text), part);
    }

    void fileNameTellsTimePrinterAndPerson()
    {
        // The 7 milliseconds must come out as 007: fixed widths keep names sorting by time.
        const QDateTime at(QDate(2026, 6, 15), QTime(9, 30, 5, 7));
        QCOMPARE(printedBadgeFileName("Demo Label Printer 1", at, "Ada Lovelace"),
            QStringLiteral("2026-06-15 09.30.05.007 - Demo Label Printer 1 - Ada Lovelace.pdf"));
        // With no person, the last separator goes too.
        QCOMPARE(printedBadgeFileName("Door/2", at, ""), QStringLiteral("2026-06-15 09.30.05.007 - Door-2.pdf"));
        // An empty printer is replaced by the word "printer". The person "/" cleans to "-", which
        // isn't empty, so it keeps its place.
        QCOMPARE(printedBadgeFileName("", at, "/"), QStringLiteral("2026-06-15 09.30.05.007 - printer - -.pdf"));
    }

    // The name is the tallest text, over two lines when it wraps; XML escapes are undone.
    void largestTextIsTheName()
    {
        // The heights are 13.3, 21.8, 21.7 and 13.3. The two name lines differ by 0.1, so lines of
        // nearly the greatest height have to count as one text, joined by a blank.
        const QString layout = bboxLine(10, 23.3, { "Meridel", "Summit" }) + bboxLine(30, 51.8, { "Maximiliane" })
            + bboxLine(52.3, 74.0, { "O&apos;Brien-&amp;-Co" }) + bboxLine(80, 93.3, { "Northwind" });
        QCOMPARE(largestText(layout), QStringLiteral("Maximiliane O'Brien-&-Co"));
        QCOMPARE(largestText(QString()), QString());
    }

    // Real badges as pdftotext reads them: upright and rotated, the holder's name is the largest text,
    // not the longest line (the position and the company run longer here).
    void largestTextOfRealBadges_data()
    {
        QTest::addColumn<bool>("rotate");
        QTest::newRow("upright") << false;
        QTest::newRow("rotated") << true;
    }

    void largestTextOfRealBadges()
    {
        QFETCH(bool, rotate);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("badge.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromBase64(badge("Ada", "Lee", std::nullopt, rotate).toLatin1()));
        // Closing flushes the PDF to disk before the other process opens it.
        file.close();
        QProcess reader;
        reader.start(QStringLiteral("pdftotext"), { QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-") });
        // Also fails when pdftotext can't be started, so the test needs it on the search path.
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(reader.exitCode(), 0);
        QCOMPARE(largestText(QString::fromUtf8(reader.readAllStandardOutput())), QStringLiteral("Ada Lee"));
    }

    // The program itself: a signed print through the real client ends as that badge's PDF in the
    // folder, named by time, printer and holder; a job the printer refuses leaves no file.
    void savesEveryAcceptedBadge()
    {
        // An unset variable gives an empty path, which doesn't exist, so the test stops here with
        // the message.
        const QString program = qEnvironmentVariable("QZ_STANDIN");
        QVERIFY2(QFile::exists(program), "QZ_STANDIN names the qz-standin program");
        lumbra::test::TempHome home;
        QTemporaryDir dir;
        const lumbra::test::QzTestKeys keys = lumbra::test::makeQzTestKeys(dir.path());
        QVERIFY(!keys.keyPath.isEmpty());
        const QString folder = dir.filePath(QStringLiteral("printed"));

        // Declared after the temporary folder and so destroyed before it: if a check returns
        // early, the process is killed before its files are removed.
        QProcess standIn;
        // Port 0 leaves the choice of a free port to the system, which is why the real one is read
        // from the output. "Jammed" is set up as the printer that refuses jobs.
        standIn.start(program,
            { "--port", "0", "--certificate", keys.certificatePath, "--printer", "Demo Label Printer 1", "--printer",
                "Demo Label Printer 2", "--fail", "Jammed", "--save-to", folder });
        QVERIFY(standIn.waitForStarted());
        const QRegularExpression listening(QStringLiteral("listening on ws://localhost:(\\d+)"));
        QString output;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Each read drains what has arrived, and the line may come in pieces, so the text
                // is collected. It is used again at the end to look for the saved message.
                output += QString::fromUtf8(standIn.readAllStandardOutput());
                return listening.match(output).hasMatch();
            },
            10000));
        QzConfig config;
        config.hostNames = { QStringLiteral("localhost") };
        config.ports = { quint16(listening.match(output).captured(1).toUInt()) };
        config.certificatePath = keys.certificatePath;
        config.signingKeyPath = keys.keyPath;
        QzClient client(config);
        QVERIFY(await(client.ensureConnection()));

        const QString ada = badge("Ada", "Lovelace");
        // The personalization, not "Bob Stone", is expected in the file name, with its slash
        // turned into a dash.
        const QString fan = badge("Bob", "Stone", QStringLiteral("AC/DC Fan"));
        // Taken after both renders, with a millisecond of slack, as the lower bound for the times
        // in the file names.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        QCOMPARE(await(printOutcome(client, "Demo Label Printer 1", ada)), QString());
        QCOMPARE(await(printOutcome(client, "Demo Label Printer 2", fan)), QString());
        QCOMPARE(await(printOutcome(client, "Jammed", ada)), QStringLiteral("Printer Jammed is not available"));

        QDir printed(folder);
        // A file may appear after its print call has returned, so the folder is polled. Until the
        // folder exists the list is simply empty.
        QVERIFY(QTest::qWaitFor([&] { return printed.entryList(QDir::Files).size() >= 2; }, 10000));
        // Gives a wrongly saved third file time to show up before the exact count.
        QTest::qWait(300);
        const QDateTime after = QDateTime::currentDateTime();
        // Names begin with the time, so sorting by name gives print order and lines up with the
        // expected entries. Even within the same millisecond, printer 1 sorts before printer 2.
        const QStringList files = printed.entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        const struct {
            QString printer;
            QString person;
            QString pdf;
        } expected[]
            = { { "Demo Label Printer 1", "Ada Lovelace", ada }, { "Demo Label Printer 2", "AC-DC Fan", fan } };
        for (int i = 0; i < 2; ++i) {
            // The fixed part is escaped so that its dots match only dots; the group captures the
            // time for the range check below.
            const QRegularExpression pattern(
                QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3}) - ")
                + QRegularExpression::escape(expected[i].printer + " - " + expected[i].person + ".pdf") + "$");
            const QRegularExpressionMatch match = pattern.match(files.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(files.join(", ")));
            const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz"));
            QVERIFY2(at >= before && at <= after, qPrintable(match.captured(1)));
            QFile file(printed.filePath(files.at(i)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY(bytes.startsWith("%PDF-"));
            // The saved file must equal the rendered PDF byte for byte, not just look like a PDF.
            QCOMPARE(bytes, QByteArray::fromBase64(expected[i].pdf.toLatin1()));
        }
        output += QString::fromUtf8(standIn.readAllStandardOutput());
        QVERIFY2(output.contains(QStringLiteral("saved ") + printed.filePath(files.at(0))), qPrintable(output));
        standIn.terminate();
        QVERIFY(standIn.waitForFinished(5000));
    }
};

// The class is declared in this source file, so moc's output has to be included after it.
QTEST_MAIN(TestQzStandInSaving)
#include "tst_qzstandinsaving.moc"
