#include "badge/pdfinspect.h"
#include "support/printfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using nlohmann::ordered_json;

// lumbra-cli print, run as a program: its own stored settings, a QZ Tray stand-in and stand-in
// lp/xdg-open, all found through the environment it inherits.
class TestCliPrint : public QObject, lumbra::test::PrintFixture {
    Q_OBJECT

    QString m_request;

    // A status of -1 stands for a program that did not start, was killed after the time limit or
    // crashed. It can't be mistaken for the 0, 1 and 2 the tests expect.
    struct Run {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    // The CLI runs its own event loop; this one keeps serving the stand-in meanwhile.
    Run cli(const QStringList &arguments)
    {
        QProcess process;
        process.start(qEnvironmentVariable("LUMBRA_CLI"), QStringList { QStringLiteral("print") } + arguments);
        Run run;
        if (!process.waitForStarted(10000))
            return run;
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
            process.kill();
            // Collects the killed child before the QProcess goes out of scope; the Run goes back
            // with status -1 and no output.
            process.waitForFinished();
            return run;
        }
        // exitCode() has a meaning only after a normal exit, so a crash is mapped to -1.
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Reads m_keys, so makeKeys() in initTestCase() has to come before the first init().
    void writeInstallation(quint16 port) const
    {
        QJsonObject installation {
            { "qzHostNames", QJsonArray { "localhost", "localhost" } },
            { "qzPorts", QJsonArray { port } },
            { "qzCertificate", m_keys.certificatePath },
            { "qzSigningKey", m_keys.keyPath },
        };
        QFile file(QDir(m_home->path()).filePath(QStringLiteral("installation.json")));
        // A failed QVERIFY marks the test as failed but returns from this helper only; the calling
        // test goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(installation).toJson());
    }

    // Wraps the printer settings in a complete settings file with the classic template. Call it
    // before cli(), as the child reads the file when it runs.
    void storeSettings(const QJsonObject &printer) const
    {
        // QFile::open() does not create missing directories.
        QDir().mkpath(m_home->dataDir());
        QFile file(QDir(m_home->dataDir()).filePath(QStringLiteral("badge-settings.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(
            QJsonObject { { "badgeSettings", QJsonObject { { "templateId", "classic" }, { "printer", printer } } } })
                       .toJson());
    }

    // The file name is fixed, so a second call in a test replaces the request that init() wrote,
    // and m_request then leads to the new content.
    QString writeRequest(const QByteArray &json) const
    {
        const QString path = QDir(m_home->path()).filePath(QStringLiteral("request.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(json);
        return path;
    }

    // Takes the whole output as one JSON document. The several lines of a list run would not parse
    // and would give an empty object, which is why the list tests split the output or compare it
    // as text.
    static QJsonObject resultOf(const Run &run) { return QJsonDocument::fromJson(run.out).object(); }

    QList<lumbra::test::QzStandIn::Job> jobs() const { return m_qz->acceptedJobs(); }

private Q_SLOTS:
    // Qt Test runs no test function when this fails, so a missing LUMBRA_CLI gives one clear
    // message instead of a row of failed starts.
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariable("LUMBRA_CLI").isEmpty(), "LUMBRA_CLI names the lumbra-cli program");
        makeKeys();
    }

    void init()
    {
        startStandIns();
        writeInstallation(m_qz->port());
        m_home->setEnv(
            "LUMBRA_INSTALLATION", QDir(m_home->path()).filePath(QStringLiteral("installation.json")).toUtf8());
        m_request = writeRequest(R"({"participant":{"firstName":"Ada","lastName":"Lovelace"},)"
                                 R"("event":{"name":"Analytical Expo"},"widthMm":62,"heightMm":100})");
    }

    void cleanup() { stopStandIns(); }

    void help()
    {
        const Run run = cli({ QStringLiteral("--help") });
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith("Usage: lumbra-cli print REQUEST.json"));
    }

    // Qt Test builds these rows before init() runs for them, so m_request can't be used here.
    // "REQUEST" and "NOTJSON" are placeholders that the test replaces with real paths.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no request") << QStringList();
        QTest::newRow("unknown option") << QStringList { "REQUEST", "--colour" };
        QTest::newRow("strategy") << QStringList { "REQUEST", "--strategy", "random" };
        QTest::newRow("copies not a number") << QStringList { "REQUEST", "--copies", "two" };
        // Zero is not an error: flagsOverrideStoredSettings passes 0 and gets one copy.
        QTest::newRow("copies negative") << QStringList { "REQUEST", "--copies", "-1" };
        QTest::newRow("printer without name") << QStringList { "REQUEST", "--printer" };
        QTest::newRow("missing request file") << QStringList { "/nonexistent/request.json" };
        QTest::newRow("request not JSON") << QStringList { "NOTJSON" };
    }
    void badArguments()
    {
        QFETCH(QStringList, arguments);
        for (QString &argument : arguments) {
            if (argument == QLatin1String("REQUEST"))
                argument = m_request;
            else if (argument == QLatin1String("NOTJSON"))
                argument = writeRequest("{not json");
        }
        const Run run = cli(arguments);
        QCOMPARE(run.status, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.startsWith("lumbra-cli print: "));
        // Wrong arguments have to be found before the program contacts QZ.
        QCOMPARE(m_qz->connectionCount(), 0);
    }

    // Neither stored settings nor flags name a printer, which leaves only the viewer.
    void noPrintersOpensViewer()
    {
        const Run run = cli({ m_request });
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QByteArray("{\"method\":\"dialog\"}\n"));
        QVERIFY(QTest::qWaitFor([&] { return m_programs->invocations(QStringLiteral("xdg-open")).size() == 1; }));
        QCOMPARE(m_qz->connectionCount(), 0);
    }

    void storedPrinterSettingsAreUsed()
    {
        // With "duplicate" both printers get the badge: two jobs, each asking for 3 copies itself.
        storeSettings({ { "printerNames", QJsonArray { "QL-1", "QL-2" } }, { "printerStrategy", "duplicate" },
            { "labelWidth", 62 }, { "labelHeight", 29 }, { "copies", 3 } });
        const auto stored = [this] {
            QFile file(QDir(m_home->dataDir()).filePath(QStringLiteral("badge-settings.json")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Raw bytes are kept, so that even a rewrite with the same values but another layout would
        // show.
        const QByteArray before = stored();
        const Run run = cli({ m_request });
        QCOMPARE(run.status, 0);
        QCOMPARE(resultOf(run), QJsonObject({ { "method", "qz" }, { "printerNames", QJsonArray { "QL-1", "QL-2" } } }));
        QCOMPARE(jobs().size(), 2);
        for (const auto &job : jobs()) {
            QCOMPARE(job.options.at("copies").get<int>(), 3);
            // The page is the request's 62 x 100, so that is the size sent, not the stored 62 x 29.
            QCOMPARE(
                QString::fromStdString(job.options.at("size").dump()), QStringLiteral(R"({"width":62,"height":100})"));
            QVERIFY(QByteArray::fromBase64(job.data.toLatin1()).startsWith("%PDF-"));
        }
        QVERIFY(m_programs->invocations(QStringLiteral("lp")).isEmpty());
        QCOMPARE(m_qz->violations(), QStringList());
        // Without a GUI application there is no screen to centre on.
        QVERIFY(m_qz->frameTexts().first().contains(QLatin1String(R"("position":{"x":0,"y":0})")));
        QCOMPARE(stored(), before); // only read
    }

    void flagsOverrideStoredSettings()
    {
        storeSettings({ { "printerNames", QJsonArray { "Stored" } }, { "printerStrategy", "duplicate" } });
        // Quotes, a command substitution, a semicolon and backticks have to arrive as plain text.
        // Passing the name through a shell or pasting it into JSON unescaped would change it.
        const QString odd = QStringLiteral("Front \"desk\" $(rm -rf ~) ; `id`");
        // Each flag beats its stored value: "Stored" gets nothing, and round-robin sends the
        // single badge to the first of the two printers, where "duplicate" would have made two
        // jobs. Zero copies become 1.
        const Run run = cli({ m_request, QStringLiteral("--printer"), odd, QStringLiteral("--printer"),
            QStringLiteral("Back"), QStringLiteral("--strategy"), QStringLiteral("round-robin"),
            QStringLiteral("--copies"), QStringLiteral("0") });
        QCOMPARE(run.status, 0);
        QCOMPARE(resultOf(run), QJsonObject({ { "method", "qz" }, { "printerNames", QJsonArray { odd } } }));
        QCOMPARE(jobs().size(), 1);
        QCOMPARE(jobs().first().printer, odd);
        QCOMPARE(jobs().first().options.at("copies").get<int>(), 1);
    }

    void landscapeLabelGoesThroughCups()
    {
        // The flag below gives the printer's full name, while lp has to be called with the queue
        // name, QL820.
        m_programs->addQueue(QStringLiteral("QL820"), QStringLiteral("Brother QL-820NWB"));
        const QString request = writeRequest(R"({"participant":{"firstName":"Ada"},"widthMm":62,"heightMm":29})");
        const Run run = cli({ request, QStringLiteral("--printer"), QStringLiteral("Brother QL-820NWB") });
        QCOMPARE(run.status, 0);
        QCOMPARE(
            resultOf(run), QJsonObject({ { "method", "qz" }, { "printerNames", QJsonArray { "Brother QL-820NWB" } } }));
        const QList<QStringList> lp = m_programs->invocations(QStringLiteral("lp"));
        QCOMPARE(lp.size(), 1);
        // Only the first eight arguments are compared; what follows them is left open.
        QCOMPARE(lp.first().mid(0, 8),
            QStringList({ "-d", "QL820", "-n", "1", "-o", "media=Custom.62x29mm", "-t", "Lumbra badge" }));
        QVERIFY(jobs().isEmpty());
    }

    void unreachableQzEndsInViewerWithWarning()
    {
        const quint16 port = m_qz->port();
        m_qz.reset();
        writeInstallation(port);
        m_qz = std::make_unique<lumbra::test::QzStandIn>(); // not listening: nothing answers
        const Run run = cli({ m_request, QStringLiteral("--printer"), QStringLiteral("QL-1") });
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QByteArray("{\"method\":\"dialog\"}\n"));
        QVERIFY2(run.err.contains("QZ Tray not available: Unable to establish connection with QZ Tray"), run.err);
        QVERIFY(!run.err.contains("QZ Tray connected"));
        QVERIFY(QTest::qWaitFor([&] { return m_programs->invocations(QStringLiteral("xdg-open")).size() == 1; }));
    }

    // 53 badges of one label and 2 of another: jobs of 50, 3 and 2 in order, each one multi-page PDF
    // of the job's own label size.
    void listIsPrintedInJobsOfFifty()
    {
        QByteArray lines;
        // arg(i) fills both places of %1, the id and the last name, and the second arg() fills %2.
        // Badges 1 to 53 are 100 mm high, 54 and 55 are 29 mm.
        for (int i = 1; i <= 55; ++i)
            lines += QStringLiteral(
                R"({"participant":{"id":%1,"firstName":"Guest","lastName":"No %1"},"widthMm":62,"heightMm":%2})"
                "\n")
                         .arg(i)
                         .arg(i <= 53 ? 100 : 29)
                         .toUtf8();
        const Run run = cli({ writeRequest(lines), QStringLiteral("--printer"), QStringLiteral("QL-1") });
        QCOMPARE(run.status, 0);
        const QList<QByteArray> results = run.out.split('\n');
        QCOMPARE(results.size(), 4); // three lines and the end
        // First badge and count of each job: 50 is the limit, so 51 starts a new job, and the
        // change of size at 54 ends that one after 3.
        const QList<QPair<int, int>> expected { { 1, 50 }, { 51, 3 }, { 54, 2 } };
        QCOMPARE(jobs().size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject line = QJsonDocument::fromJson(results[i]).object();
            QCOMPARE(line.value("method").toString(), QStringLiteral("qz"));
            QCOMPARE(line.value("first").toInt(), expected[i].first);
            QCOMPARE(line.value("count").toInt(), expected[i].second);
            const lumbra::test::PdfFile pdf(QByteArray::fromBase64(jobs()[i].data.toLatin1()));
            QCOMPARE(lumbra::test::runTool(QStringLiteral("qpdf"), { QStringLiteral("--show-npages"), pdf.path() })
                         .trimmed(),
                QByteArray::number(expected[i].second));
            // The last name of the job's first badge, such as "No 51", shows that the pages match
            // the reported range.
            QVERIFY(pdf.text().contains(QStringLiteral("No %1").arg(expected[i].first)));
            QCOMPARE(QString::fromStdString(jobs()[i].options.at("size").dump()),
                i < 2 ? QStringLiteral(R"({"width":62,"height":100})") : QStringLiteral(R"({"width":62,"height":29})"));
        }
    }

    // With nothing to print on, the first job opens the viewer and the rest are kept back.
    void listStopsAfterAJobInTheViewer()
    {
        QByteArray lines;
        for (int i = 1; i <= 60; ++i)
            lines += QStringLiteral(R"({"participant":{"id":%1,"firstName":"Guest"},"widthMm":62})"
                                    "\n")
                         .arg(i)
                         .toUtf8();
        const Run run = cli({ writeRequest(lines) });
        QCOMPARE(run.status, 1);
        // Compared as text, so the order of the members counts too. Of 60 badges the first 50 are
        // reported and 60 - 50 = 10 remain for the warning.
        QCOMPARE(run.out, QByteArray("{\"count\":50,\"first\":1,\"method\":\"dialog\"}\n"));
        QVERIFY2(run.err.contains("lumbra-cli print: badges 1 to 50 went to the PDF viewer; the 10 after them were "
                                  "not sent"),
            run.err);
        QVERIFY(QTest::qWaitFor([&] { return m_programs->invocations(QStringLiteral("xdg-open")).size() == 1; }));
    }

    void failingViewerExitsOne()
    {
        // Without xdg-open the last way out is gone too, so there is no result line and the status
        // is 1.
        m_programs->removeFromPath({ QStringLiteral("xdg-open") });
        const Run run = cli({ m_request });
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("lumbra-cli print: Failed to open PDF viewer: "), run.err);
    }
};

// The Q_OBJECT class is declared in a .cpp file, so moc's output has to be included after it, or
// the program would not link.
QTEST_MAIN(TestCliPrint)
#include "tst_print.moc"
