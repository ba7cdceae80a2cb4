/*
 * Checks the calls that reach out to the desktop: passing PDFs and links to xdg-open, judging
 * outside links, and saving a certificate below the home folder. TempHome redirects the
 * environment and StandIns replaces the opener, and both have to be in place before the call under
 * test. Results are then read from the recorded command lines and from the files left on disk,
 * while errorOf gives the message of a call that fails. The opener is started without waiting for
 * it, so a test that expects a run polls for its record.
 */
#include "native/error.h"
#include "native/nativeservices.h"
#include "support/async.h"
#include "support/standins.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using lumbra::Error;
using lumbra::test::await;
using lumbra::test::errorOf;
using lumbra::test::StandIns;
using lumbra::test::TempHome;
namespace native = lumbra::native;

namespace {

const char pdfData[] = "%PDF-1.4\n\0\x01\x02\xfe\xff\n%%EOF\n";
// The length is given because the data holds a zero byte: built from the pointer alone, the array
// would end after the 9 bytes of the first line. Subtracting 1 leaves out just the zero that ends
// the literal, which makes 21 bytes.
const QByteArray pdf(pdfData, sizeof pdfData - 1);

QStringList badgeFiles(const QString &dir)
{
    return QDir(dir).entryList({ "lumbra-badge-*" }, QDir::Files);
}

// An unreadable file gives a marker instead of an empty array, so it cannot be mistaken for an
// empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestDesktopServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void version()
    {
        TempHome home;
        // Asking for the version must not depend on a home folder.
        home.setEnv("HOME", std::nullopt);
        QCOMPARE(await(native::version()), QStringLiteral("0.6.0"));
    }

    // The viewer reads the file after the opener returned, so every call leaves its own file.
    void pdfGoesToTheViewerAndStays()
    {
        TempHome home;
        StandIns standIns;
        // Different content for the second call shows that neither file was overwritten by the
        // other.
        const QByteArray second = pdf + "again";
        await(native::open_pdf_for_print(QString::fromLatin1(pdf.toBase64())));
        await(native::open_pdf_for_print(QString::fromLatin1(second.toBase64())));

        // The opener is not waited for: its record may come a moment later.
        QTRY_COMPARE(standIns.invocations("xdg-open").size(), 2);
        const QList<QStringList> runs = standIns.invocations("xdg-open");
        // The name holds a random (version 4) UUID in lower case without braces: the third group
        // starts with 4 and the fourth with 8, 9, a or b.
        static const QRegularExpression name(
            "^lumbra-badge-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.pdf$");
        QList<QByteArray> contents;
        for (const QStringList &arguments : runs) {
            QCOMPARE(arguments.size(), 1);
            const QString path = arguments.first();
            QCOMPARE(QFileInfo(path).absolutePath(), home.tmpDir());
            QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
            // Only the owner may read and write the file, mode 0600. Qt reports the rights of the
            // current user as separate flags, and since the test owns the file they are set along
            // with the owner's.
            QCOMPARE(QFileInfo(path).permissions(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
            contents.append(contentOf(path));
        }
        // The two openers run independently, so their records may come in either order. After
        // sorting, pdf stands first because it is a prefix of second.
        std::sort(contents.begin(), contents.end());
        QCOMPARE(contents, (QList<QByteArray> { pdf, second }));
        QCOMPARE(badgeFiles(home.tmpDir()).size(), 2);
    }

    void pdfFailures_data()
    {
        QTest::addColumn<QString>("pdfBase64");
        QTest::addColumn<bool>("tempDirMissing");
        QTest::addColumn<bool>("openerMissing");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("filesLeft");
        const QString good = QString::fromLatin1(pdf.toBase64());
        // The decoder accepts no line breaks. The 21 bytes encode to 28 characters, so the
        // carriage return is reported at offset 28, and no file is written because decoding comes
        // first.
        QTest::newRow("bad Base64")
            << good + "\r\n"
            << false << false << QString("Base64 decode failed: Invalid character U+000D at offset %1").arg(good.size())
            << 0;
        QTest::newRow("no temporary directory")
            << good << true << false << "Failed to write temp PDF: No such file or directory" << 0;
        // The PDF is written before the opener is started, so this failure leaves one file behind.
        // The text ends in a colon and a blank, which makes the test treat it as a prefix.
        QTest::newRow("no opener") << good << false << true << "Failed to open PDF viewer: " << 1;
    }
    void pdfFailures()
    {
        QFETCH(QString, pdfBase64);
        QFETCH(bool, tempDirMissing);
        QFETCH(bool, openerMissing);
        QFETCH(QString, error);
        QFETCH(int, filesLeft);

        TempHome home;
        StandIns standIns;
        if (tempDirMissing)
            home.setEnv("TMPDIR", QFile::encodeName(home.path() + "/gone"));
        if (openerMissing)
            standIns.removeFromPath({ "xdg-open" });
        const QString actual = errorOf(native::open_pdf_for_print(pdfBase64));
        // Expected texts ending in ": " fix only the beginning, and the rest must contain the
        // system's reason. Other texts must match completely.
        if (error.endsWith(": "))
            QVERIFY2(actual.startsWith(error) && actual.contains("No such file or directory"), qPrintable(actual));
        else
            QCOMPARE(actual, error);
        QCOMPARE(badgeFiles(home.tmpDir()).size(), filesLeft);
        // An opener started by mistake would leave its record a little later, so a count of zero
        // means something only after a short wait.
        QTest::qWait(50);
        QCOMPARE(standIns.invocations("xdg-open").size(), 0);
    }

    void urlIsPassedUnchanged_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("link with query") << "https://help.example.org/lumbra?lang=de&v=0.6.0#printers";
        // A shell would run parts of this or split it at the blanks. Arriving as one unchanged
        // argument shows that none is involved.
        QTest::newRow("shell characters") << "https://example.org/$(touch x); `id` | rm -rf ~ 'a' \"b\"";
        // open_url does not judge what it is given: even plain text goes to the opener. Whether a
        // link is acceptable is the separate question of isOpenableOutsideLink.
        QTest::newRow("not a link") << "  just some text\nwith a line break ";
        // The literal is split because the c of "cher" would otherwise be read as a further hex
        // digit of \xbc.
        QTest::newRow("non-ASCII") << QString::fromUtf8("https://b\xc3\xbc"
                                                        "cher.example/\xc3\xa4");
    }
    void urlIsPassedUnchanged()
    {
        QFETCH(QString, url);
        StandIns standIns;
        await(native::open_url(url));
        QTRY_COMPARE(standIns.invocations("xdg-open").size(), 1);
        QCOMPARE(standIns.invocations("xdg-open").first(), QStringList { url });
    }

    // The rule behind the rows: https needs a host, http is accepted for the name localhost alone,
    // and other schemes or plain paths are refused.
    void outsideLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://downloads.example.com/lumbra-2.1.0.deb?x=1#y" << true;
        QTest::newRow("https, scheme and host in capitals") << "HTTPS://Downloads.Example.COM/l.deb" << true;
        QTest::newRow("https with a port") << "https://example.com:8443/l.deb" << true;
        QTest::newRow("non-ASCII host") << QString::fromUtf8("https://b\xc3\xbc"
                                                             "cher.example/")
                                        << true;
        QTest::newRow("http to localhost (the demo)") << "http://localhost:8080/demo/lumbra.deb" << true;
        QTest::newRow("http to LOCALHOST") << "http://LOCALHOST/l.deb" << true;
        QTest::newRow("http elsewhere") << "http://downloads.example.com/l.deb" << false;
        QTest::newRow("http to a name that starts with localhost") << "http://localhost.example.com/l.deb" << false;
        // The host is compared by name, so the address is refused even though localhost commonly
        // stands for it.
        QTest::newRow("http to the loopback address") << "http://127.0.0.1/l.deb" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("file without slashes") << "file:/etc/passwd" << false;
        QTest::newRow("plain path") << "/etc/passwd" << false;
        QTest::newRow("desktop entry path") << "/usr/share/applications/xterm.desktop" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("smb share") << "smb://server/share/setup.exe" << false;
        QTest::newRow("ftp") << "ftp://example.com/l.deb" << false;
        QTest::newRow("https without a host") << "https:///etc/passwd" << false;
        // Without the two slashes example.com is a path and the host is empty, so this fails like
        // the row before it.
        QTest::newRow("https, host missing after the colon") << "https:example.com" << false;
        QTest::newRow("option for the opener") << "--help" << false;
        // Blanks and line breaks make a link unacceptable wherever they stand. They are not
        // trimmed or encoded first.
        QTest::newRow("leading blank") << " https://example.com/" << false;
        QTest::newRow("trailing line break") << "https://example.com/\n" << false;
        QTest::newRow("inner blank") << "https://example.com/a b" << false;
        QTest::newRow("empty") << "" << false;
    }
    void outsideLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(native::isOpenableOutsideLink(url), openable);
    }

    void urlWithoutOpener()
    {
        StandIns standIns;
        standIns.removeFromPath({ "xdg-open" });
        const QString error = errorOf(native::open_url("https://example.org/"));
        QVERIFY2(
            error.startsWith("Failed to open URL: ") && error.contains("No such file or directory"), qPrintable(error));
    }

    // The fixed text followed by the system's own wording, nothing of how the program was started.
    void openerThatCannotStart_data()
    {
        QTest::addColumn<bool>("present"); // on PATH but not executable
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QString>("error");
        QTest::newRow("viewer, no opener") << false << true << "Failed to open PDF viewer: No such file or directory";
        QTest::newRow("viewer, opener not executable")
            << true << true << "Failed to open PDF viewer: Permission denied";
        QTest::newRow("link, no opener") << false << false << "Failed to open URL: No such file or directory";
        QTest::newRow("link, opener not executable") << true << false << "Failed to open URL: Permission denied";
    }
    void openerThatCannotStart()
    {
        QFETCH(bool, present);
        QFETCH(bool, pdf);
        QFETCH(QString, error);
        TempHome home;
        StandIns standIns;
        if (present)
            standIns.makeNotExecutable({ "xdg-open" });
        else
            standIns.removeFromPath({ "xdg-open" });
        // The column variable pdf hides the file-level bytes of the same name, hence the leading
        // colons.
        const QString actual = pdf ? errorOf(native::open_pdf_for_print(QString::fromLatin1(::pdf.toBase64())))
                                   : errorOf(native::open_url("https://example.org/"));
        // The whole text is compared here, so anything added after the system's reason, such as a
        // command line, fails the test.
        QCOMPARE(actual, error);
    }

    void certificateReplacesTheFile()
    {
        TempHome home;
        QVERIFY(QDir(home.home()).mkdir("Downloads"));
        const QString expected = home.home() + "/Downloads/lumbra-certificate.crt";
        // The non-ASCII letter shows that the text is written as UTF-8.
        const QString first = QString::fromUtf8("-----BEGIN CERTIFICATE-----\nMIIB\xc3\xa4long enough\n"
                                                "-----END CERTIFICATE-----\n");
        QCOMPARE(await(native::save_certificate(first)), expected);
        QCOMPARE(contentOf(expected), first.toUtf8());
        // The second text is much shorter than the first, so bytes left over from the old file
        // would show. It also shows that the content is not checked for being a certificate.
        QCOMPARE(await(native::save_certificate("short")), expected);
        QCOMPARE(contentOf(expected), QByteArray("short"));
    }

    // A missing Downloads folder is made; one that cannot be (a file of that name) fails the save.
    void certificateWithoutDownloads()
    {
        TempHome home;
        QCOMPARE(await(native::save_certificate("cert")), home.home() + "/Downloads/lumbra-certificate.crt");
        // The first save has just made Downloads, so the home folder is emptied and made again to
        // free that name for the blocking file.
        QVERIFY(QDir(home.home()).removeRecursively());
        QVERIFY(QDir().mkpath(home.home()));
        QFile blocker(home.home() + "/Downloads");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString error = errorOf(native::save_certificate("cert"));
        QVERIFY2(error.startsWith(QStringLiteral("Failed to save certificate: ")), qPrintable(error));
    }

    // An empty HOME counts as not set: USERPROFILE is used if there is one, otherwise the save
    // fails.
    void certificateHome_data()
    {
        QTest::addColumn<bool>("homeSet");
        QTest::addColumn<QByteArray>("home"); // below the temporary folder
        QTest::addColumn<bool>("profileSet");
        QTest::addColumn<QString>("outcome"); // the folder written to (below the temporary folder), or the error
        QTest::newRow("HOME wins over USERPROFILE") << true << QByteArray("/home") << true << "/home";
        QTest::newRow("USERPROFILE without HOME") << false << QByteArray() << true << "/profile";
        QTest::newRow("neither") << false << QByteArray() << false << "Could not determine home directory";
        QTest::newRow("empty HOME") << true << QByteArray() << false << "Could not determine home directory";
        QTest::newRow("empty HOME falls back to USERPROFILE") << true << QByteArray() << true << "/profile";
    }
    void certificateHome()
    {
        QFETCH(bool, homeSet);
        QFETCH(QByteArray, home);
        QFETCH(bool, profileSet);
        QFETCH(QString, outcome);

        TempHome temp;
        // Both candidate folders exist, so the outcome depends on the variables alone and not on
        // which folder could be written to.
        QVERIFY(QDir(temp.path()).mkpath("home/Downloads"));
        QVERIFY(QDir(temp.path()).mkpath("profile/Downloads"));
        const QByteArray base = QFile::encodeName(temp.path());
        // Three states are needed: std::nullopt for no variable, an empty array for a variable
        // without a value, and otherwise a folder below the temporary one.
        temp.setEnv("HOME", homeSet ? std::optional(home.isEmpty() ? QByteArray() : base + home) : std::nullopt);
        temp.setEnv("USERPROFILE", profileSet ? std::optional(base + "/profile") : std::nullopt);

        // A leading slash marks the outcome as a folder, anything else is the error text.
        // "/profile" thus expects the file in profile/Downloads below the temporary folder.
        if (outcome.startsWith('/')) {
            const QString path = temp.path() + outcome + "/Downloads/lumbra-certificate.crt";
            QCOMPARE(await(native::save_certificate("cert")), path);
            QCOMPARE(contentOf(path), QByteArray("cert"));
        } else {
            QCOMPARE(errorOf(native::save_certificate("cert")), outcome);
        }
    }
};

QTEST_GUILESS_MAIN(TestDesktopServices)
#include "tst_desktopservices.moc"
