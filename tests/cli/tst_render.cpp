/*
 * Runs the render command as a child process and checks its exit code, error text and PDF, partly
 * with outside tools such as qpdf and pdfinfo. Tests take sampleRequest(), change the members they
 * are about, write the result with requestFile() or writeFile() and hand the path to run(). The
 * files go into m_dir, one temporary directory that all tests of the class share, so names matter:
 * a reused name overwrites the earlier file. Nothing in this process has to answer the child, so
 * run() can simply block until it ends.
 */
#include "badge/pdfinspect.h"
#include "badge/renderrequestjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// lumbra-cli render as a user runs it: a request file in, a PDF (or its Base64) out, exit codes 0/1/2.
class TestRenderCommand : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Two values lie outside the program's own codes: -1 when it did not start or finish in time,
    // -2 when it crashed.
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    Run run(const QStringList &arguments)
    {
        QProcess process;
        process.start(qEnvironmentVariable("LUMBRA_CLI"), QStringList { QStringLiteral("render") } + arguments);
        // Also false when the program could not be started. After a timeout the QProcess
        // destructor kills the child that is still running.
        if (!process.waitForFinished(20000))
            return {};
        // While waiting, QProcess keeps reading both channels into its buffers, so a large PDF on
        // stdout can't fill the pipe and stall the child.
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput(), process.readAllStandardError() };
    }

    // Returns the path inside m_dir. A test that needs two different requests side by side has to
    // give them different names.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }

    QString requestFile(const QJsonObject &request, const QString &name = QStringLiteral("request.json"))
    {
        return writeFile(name, QJsonDocument(request).toJson());
    }

    // A valid request from which each test departs in a few members. The null height leaves the
    // choice to the program; for the first badge of listsBecomeOneMultiPagePdf, also 62 mm wide,
    // it comes to 99 mm.
    static QJsonObject sampleRequest()
    {
        return QJsonObject {
            { "participant", QJsonObject { { "id", 4711 }, { "firstName", "Jane" }, { "lastName", "Doe" } } },
            { "event", QJsonObject { { "name", "Summit" }, { "startTime", "2026-06-15T09:00:00Z" } } },
            { "platformUrl", "events.example.com" },
            { "widthMm", 62 },
            { "heightMm", QJsonValue::Null },
        };
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("LUMBRA_CLI")); }

    // Sends one request through the three kinds of output: file, raw stdout and Base64.
    void writesPdfToFileAndStdout()
    {
        const QString request = requestFile(sampleRequest());
        const QString out = m_dir.filePath(QStringLiteral("badge.pdf"));
        const Run toFile = run({ request, QStringLiteral("-o"), out });
        QCOMPARE(toFile.exitCode, 0);
        // With -o the PDF goes to the file alone.
        QVERIFY(toFile.out.isEmpty());
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-1.4"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));

        const Run toStdout = run({ request });
        QCOMPARE(toStdout.exitCode, 0);
        // Only the sizes are compared, as separate runs may carry different stamps, the ones
        // withoutRunStamps() takes out in other tests.
        QCOMPARE(toStdout.out.size(), pdf.size());
        QVERIFY(toStdout.out.startsWith("%PDF-"));

        const Run base64 = run({ request, QStringLiteral("--base64") });
        QCOMPARE(base64.exitCode, 0);
        // The strict option refuses each character outside the Base64 alphabet, so even a line
        // break at the end of the output would fail here. By default Qt would skip it.
        const auto decoded = QByteArray::fromBase64Encoding(base64.out, QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded);
        QCOMPARE(decoded.decoded.size(), pdf.size());
    }

    // The request says "modern" and the option says "classic". The result has to equal that of a
    // request without a templateId, which shows both that the option wins and that Classic is the
    // default.
    void templateOptionOverridesRequest()
    {
        QJsonObject request = sampleRequest();
        request.insert("templateId", "modern");
        const Run modern = run({ requestFile(request) });
        const Run classic = run({ requestFile(request), QStringLiteral("--template"), QStringLiteral("classic") });
        QJsonObject plain = sampleRequest();
        const Run byDefault = run({ requestFile(plain, QStringLiteral("plain.json")) });
        QCOMPARE(modern.exitCode, 0);
        QCOMPARE(classic.exitCode, 0);
        using lumbra::test::withoutRunStamps;
        QCOMPARE(withoutRunStamps(classic.out), withoutRunStamps(byDefault.out));
        // Guards the comparison above: if the template had no effect at all, that one would pass
        // as well.
        QVERIFY(withoutRunStamps(modern.out) != withoutRunStamps(classic.out));
    }

    // Arguments that begin with "@" are placeholders for files the test writes itself. The message
    // is a part of the first error line, not the whole of it.
    void badArgumentsAndRequestsExit2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no request") << QStringList() << "no request file given";
        QTest::newRow("unknown option") << QStringList { "--fast" } << "unknown option --fast";
        QTest::newRow("option without value") << QStringList { "x.json", "-o" } << "-o needs a value";
        QTest::newRow("missing file") << QStringList { "/nonexistent/request.json" }
                                      << "cannot read /nonexistent/request.json";
        QTest::newRow("malformed") << QStringList { "@malformed" } << "Malformed JSON";
        QTest::newRow("list of numbers") << QStringList { "@array" } << "request 1: The request must be a JSON object";
        QTest::newRow("empty list") << QStringList { "@emptyList" } << "The list holds no requests";
        // Requests in a list are counted from 1, and one bad entry refuses the whole list although
        // the first is fine.
        QTest::newRow("bad request in a list")
            << QStringList { "@badInList" } << "request 2: Field \"widthMm\" must be a number";
        QTest::newRow("malformed line") << QStringList { "@malformedLine" } << "lines.jsonl: line 3: Malformed JSON";
        QTest::newRow("line not an object")
            << QStringList { "@arrayLine" } << "lines.jsonl: line 2: The request must be a JSON object";
        QTest::newRow("width as text") << QStringList { "@widthText" } << "Field \"widthMm\" must be a number";
        QTest::newRow("participant as list")
            << QStringList { "@participantList" } << "Field \"participant\" must be an object";
        // A nested member is named by its path, so the user can find it in the request.
        QTest::newRow("switch as text") << QStringList { "@switchText" }
                                        << "Field \"config.showQrCode\" must be true or false";
        QTest::newRow("rotate as number")
            << QStringList { "@rotateNumber" } << "Field \"rotate\" must be true or false";
    }
    void badArgumentsAndRequestsExit2()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Unused by most rows; only the bare "REQUEST" form of other tests would need it.
        QJsonObject request = sampleRequest();
        for (QString &argument : arguments) {
            if (argument == QLatin1String("@malformed"))
                argument = writeFile(QStringLiteral("malformed.json"), "{\"widthMm\": 62,");
            else if (argument == QLatin1String("@array"))
                argument = writeFile(QStringLiteral("array.json"), "[1, 2]");
            else if (argument == QLatin1String("@emptyList"))
                argument = writeFile(QStringLiteral("empty.json"), "[]");
            else if (argument == QLatin1String("@badInList"))
                argument = writeFile(QStringLiteral("bad.json"), "[{\"widthMm\": 62}, {\"widthMm\": \"62\"}]");
            else if (argument == QLatin1String("@malformedLine"))
                argument = writeFile(QStringLiteral("lines.jsonl"), "{\"widthMm\": 62}\n\n{\"widthMm\": 62,\n{}\n");
            else if (argument == QLatin1String("@arrayLine"))
                argument = writeFile(QStringLiteral("lines.jsonl"), "{\"widthMm\": 62}\n[1]\n");
            else if (argument == QLatin1String("@widthText"))
                argument = requestFile(QJsonObject { { "widthMm", "62" } }, QStringLiteral("width.json"));
            else if (argument == QLatin1String("@participantList"))
                argument
                    = requestFile(QJsonObject { { "participant", QJsonArray() } }, QStringLiteral("participant.json"));
            else if (argument == QLatin1String("@switchText"))
                argument = requestFile(QJsonObject { { "config", QJsonObject { { "showQrCode", "yes" } } } },
                    QStringLiteral("switch.json"));
            else if (argument == QLatin1String("@rotateNumber"))
                argument = requestFile(QJsonObject { { "rotate", 1 } }, QStringLiteral("rotate.json"));
        }
        const QString out = m_dir.filePath(QStringLiteral("never.pdf"));
        // The output option comes first, so that rows which end in an option without its value,
        // such as "-o", keep that option last.
        const Run result = run(QStringList { QStringLiteral("-o"), out } + arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.out.isEmpty());
        // Holds only as long as no test in this class writes never.pdf, since m_dir is shared.
        QVERIFY(!QFile::exists(out)); // nothing written
        // Just the first line of stderr has to carry the message; anything after it is not
        // checked.
        const QString firstLine = QString::fromUtf8(result.err).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(firstLine.startsWith(QLatin1String("lumbra-cli render: ")) && firstLine.contains(message),
            qPrintable(firstLine));
    }

    // Status 1 is for requests that were read correctly but could not be turned into a file,
    // unlike the status 2 of bad input.
    void failedRenderExits1()
    {
        QJsonObject request = sampleRequest();
        // Zero is a number, so it passes the type check that "62" as text fails, and is refused
        // only as a label size.
        request.insert("widthMm", 0);
        const QString out = m_dir.filePath(QStringLiteral("never.pdf"));
        const Run result = run({ requestFile(request, QStringLiteral("zero.json")), QStringLiteral("-o"), out });
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith("lumbra-cli render: Invalid label size"), result.err.constData());
        QVERIFY(!QFile::exists(out));

        // A directory that does not exist fails for root too, which a write-protected one might
        // not.
        const Run unwritable
            = run({ requestFile(sampleRequest()), QStringLiteral("-o"), QStringLiteral("/nonexistent/x.pdf") });
        QCOMPARE(unwritable.exitCode, 1);
        QVERIFY(unwritable.err.contains("cannot write /nonexistent/x.pdf"));
    }

    // The shipped example is a request a new user can start from: every member there, none unknown.
    void exampleRequestUsesEveryMember()
    {
        // LUMBRA_SOURCE_DIR has to be a string literal from the build, as it is joined with the
        // path at compile time.
        const QString example = QStringLiteral(LUMBRA_SOURCE_DIR "/examples/badge-request.json");
        QFile file(example);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject request = QJsonDocument::fromJson(file.readAll()).object();
        QStringList members = request.keys();
        QStringList expected = lumbra::badge::RENDER_REQUEST_MEMBERS;
        // Both lists are sorted because only the set of names matters, not their order.
        members.sort();
        expected.sort();
        QCOMPARE(members, expected);
        // Only the number of switches is compared here. The empty stderr further down adds the
        // rest: a misspelt switch would be reported as unknown.
        QCOMPARE(request.value("config").toObject().size(), int(lumbra::badge::ELEMENT_SWITCHES.size()));
        const QJsonObject participant = request.value("participant").toObject();
        for (const char *field : { "id", "firstName", "lastName", "position", "email", "profilePicture", "company" })
            QVERIFY2(participant.contains(field), field);
        for (const char *field : { "name", "logo", "type" })
            QVERIFY2(participant.value("company").toObject().contains(field), field);
        const QJsonObject event = request.value("event").toObject();
        for (const char *field : { "name", "title", "startTime", "startDate" })
            QVERIFY2(event.contains(field), field);

        const Run result = run({ example });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        // The event logo, the profile picture, the company logo and the QR code, all offline.
        QCOMPARE(
            lumbra::test::PdfFile(result.out).streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image")).size(),
            4);
    }

    // Unknown members give warnings, not errors: the badge is still drawn and the status stays 0.
    void unknownMembersAreNamed()
    {
        QJsonObject request = sampleRequest();
        request.insert("jobTitle", "CTO");
        // Differs from "widthMm" in case only. Names are matched exactly, so this one is ignored
        // and the sample's width of 62 stays in force.
        request.insert("widthmm", 29);
        request.insert("config", QJsonObject { { "showQrCode", false }, { "showJobTitle", true } });
        const QString path = requestFile(request, QStringLiteral("unknown.json"));
        const Run result = run({ path });
        QCOMPARE(result.exitCode, 0);
        // The order is part of the check: "config" sorts before "jobTitle", yet the warning about
        // its inner member comes after those for the top level.
        QCOMPARE(QString::fromUtf8(result.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QStringList({ "lumbra-cli render: warning: " + path + ": unknown request member \"jobTitle\" is ignored",
                "lumbra-cli render: warning: " + path + ": unknown request member \"widthmm\" is ignored",
                "lumbra-cli render: warning: " + path
                    + ": unknown request member \"config.showJobTitle\" is ignored" }));
    }

    void unknownTemplateDrawsClassicWithAWarning_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("templateId"); // in the request
        QTest::addColumn<QByteArray>("warning");
        // The option replaces the request's "modern" before the name is looked up, so the warning
        // is about "fancy" and the badge falls back to Classic, not to "modern".
        QTest::newRow("option") << QStringList {
            "--template", "fancy"
        } << "modern" << QByteArray("lumbra-cli render: warning: unknown template \"fancy\", drawing with Classic\n");
        // Template names are case-sensitive: "Modern" is unknown although "modern" exists.
        QTest::newRow("request")
            << QStringList() << "Modern"
            << QByteArray("lumbra-cli render: warning: unknown template \"Modern\", drawing with Classic\n");
        // "compact" is still accepted and draws Classic, so no warning is expected.
        QTest::newRow("old name") << QStringList { "--template", "compact" } << "modern" << QByteArray();
    }
    void unknownTemplateDrawsClassicWithAWarning()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, templateId);
        QFETCH(QByteArray, warning);
        QJsonObject request = sampleRequest();
        request.insert("templateId", templateId);
        const Run result = run(QStringList { requestFile(request, QStringLiteral("template.json")) } + arguments);
        // The reference has no templateId and is therefore drawn with Classic.
        const Run classic = run({ requestFile(sampleRequest(), QStringLiteral("classic.json")) });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, warning);
        using lumbra::test::withoutRunStamps;
        QCOMPARE(withoutRunStamps(result.out), withoutRunStamps(classic.out));
    }

    // An array and JSON Lines give the same multi-page PDF: a page per request in order, each of
    // its own size and rotation, the fonts once.
    void listsBecomeOneMultiPagePdf()
    {
        QJsonArray requests;
        // Name, width, height and rotation. The three differ in size, and only the second is
        // turned, so a value carried over from one page to the next would show.
        const QList<std::tuple<QString, double, QJsonValue, bool>> badges { { "Ada", 62, QJsonValue::Null, false },
            { "Grace", 62, 29, true }, { "Katherine", 102, 152, false } };
        for (const auto &[name, width, height, rotate] : badges) {
            QJsonObject request = sampleRequest();
            request.insert("participant", QJsonObject { { "id", 1 }, { "firstName", name }, { "lastName", "Tester" } });
            request.insert("widthMm", width);
            request.insert("heightMm", height);
            request.insert("rotate", rotate);
            requests.append(request);
        }
        QByteArray lines;
        for (const QJsonValue &request : requests)
            lines += QJsonDocument(request.toObject()).toJson(QJsonDocument::Compact) + "\n\n";
        const QString arrayFile = writeFile(QStringLiteral("list.json"), QJsonDocument(requests).toJson());
        const QString linesFile = writeFile(QStringLiteral("list.jsonl"), lines);
        const QString out = m_dir.filePath(QStringLiteral("list.pdf"));
        QByteArray first;
        // Array to file, lines to file, lines to stdout. The first run sets the reference and the
        // other two have to match it byte for byte.
        for (const QStringList &arguments : { QStringList { arrayFile, QStringLiteral("-o"), out },
                 QStringList { linesFile, QStringLiteral("-o"), out }, QStringList { linesFile } }) {
            const Run result = run(arguments);
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(result.err, QByteArray());
            QByteArray pdf = result.out;
            // Tells the runs apart: with -o the PDF is read back from the file, otherwise it is
            // the captured stdout.
            if (arguments.contains(out)) {
                QFile file(out);
                QVERIFY(file.open(QIODevice::ReadOnly));
                pdf = file.readAll();
            }
            if (first.isEmpty())
                first = pdf;
            QCOMPARE(pdf, first);
        }
        const lumbra::test::PdfFile pdf(first);
        int status = -1;
        lumbra::test::runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), pdf.path() }, &status);
        QCOMPARE(status, 0);
        const QString info = QString::fromUtf8(lumbra::test::runTool(
            QStringLiteral("pdfinfo"), { QStringLiteral("-f"), "1", QStringLiteral("-l"), "3", pdf.path() }));
        // Sizes are millimetres times 72 / 25.4: 62 mm gives 175.748 pt, 29 mm gives 82.2047 pt.
        // Rotation is an attribute of the page, so page 2 keeps its 62 x 29 size and only reports
        // 90 degrees. The blanks have to match pdfinfo's columns.
        for (const char *line : { "Pages:           3", "Page    1 size:  175.748 x 280.63 pts", "Page    1 rot:   0",
                 "Page    2 size:  175.748 x 82.2047 pts", "Page    2 rot:   90",
                 "Page    3 size:  289.134 x 430.866 pts", "Page    3 rot:   0" })
            QVERIFY2(info.contains(QLatin1String(line)), line);
        const QString fonts = QString::fromUtf8(lumbra::test::runTool(QStringLiteral("pdffonts"), { pdf.path() }));
        // Two fonts for three pages; embedding them again for each page would raise the count.
        QCOMPARE(fonts.count(QStringLiteral("CID TrueType")), 2);
        // A form feed separates the pages in the text. Skipping empty parts drops the piece after
        // the last one.
        QStringList names = pdf.text().split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(names.size(), 3);
        QVERIFY(names[0].contains(QLatin1String("Ada")));
        QVERIFY(names[1].contains(QLatin1String("Grace")));
        QVERIFY(names[2].contains(QLatin1String("Katherine")));

        const Run base64 = run({ arrayFile, QStringLiteral("--base64") });
        QCOMPARE(base64.exitCode, 0);
        QCOMPARE(QByteArray::fromBase64(base64.out), first);
    }

    void examplesRender()
    {
        // The shipped list has three requests, so three pages are expected, and an empty stderr
        // means that none of them has an unknown member.
        const Run result = run({ QStringLiteral(LUMBRA_SOURCE_DIR "/examples/badge-requests.jsonl") });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(lumbra::test::runTool(QStringLiteral("qpdf"),
                     { QStringLiteral("--show-npages"), lumbra::test::PdfFile(result.out).path() })
                     .trimmed(),
            QByteArray("3"));
    }

    // Looks for fragments only, so the wording around them can change. The two example paths are
    // the files that other tests here render, which keeps the help text and the examples in step.
    void helpDocumentsTheCommand()
    {
        const Run help = run({ QStringLiteral("--help") });
        QCOMPARE(help.exitCode, 0);
        for (const char *text : { "REQUEST.json", "-o OUT.pdf", "--base64", "--template ID", "Exit status",
                 "examples/badge-request.json", "JSON array", "JSON Lines", "examples/badge-requests.jsonl" })
            QVERIFY2(help.out.contains(text), text);
    }
};

// Needs no display: the test only starts processes and reads files.
QTEST_GUILESS_MAIN(TestRenderCommand)
#include "tst_render.moc"
