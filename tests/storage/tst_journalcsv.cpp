/*
 * Tests the CSV export of the print journal, first the encoding of single cells and then a whole
 * document. The cell cases are a table of text and expected cell, run one by one through
 * csvCell(). The document test exports one record under a fixed time zone and checks byte order
 * mark, header, line ends and the full data line, with csvTime() giving the expected time.
 */
#include "storage/journalcsv.h"

#include <QTest>

#include <ctime>

using lumbra::storage::csvCell;
using lumbra::storage::JournalRecord;

class TestJournalCsv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << "Ada Lovelace"
                               << "Ada Lovelace";
        // Empty text stays an empty cell without quotes.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("umlaut") << "Jürgen Müller"
                                << "Jürgen Müller";
        QTest::newRow("comma") << "Lovelace, Ada"
                               << "\"Lovelace, Ada\"";
        // A quote inside the text is doubled and the cell as a whole is quoted.
        QTest::newRow("quote") << "Ada \"Countess\""
                               << "\"Ada \"\"Countess\"\"\"";
        QTest::newRow("line break") << "Ada\nLovelace"
                                    << "\"Ada\nLovelace\"";
        // The apostrophe goes in front of the text first and the quoting follows, so it ends up
        // inside the quotes.
        QTest::newRow("formula =") << "=HYPERLINK(\"x\")"
                                   << "\"'=HYPERLINK(\"\"x\"\")\"";
        // The apostrophe keeps spreadsheets from reading the cell as a formula. It needs no
        // quoting itself, so this cell gets no quotes.
        QTest::newRow("formula +") << "+49 30 1234"
                                   << "'+49 30 1234";
        QTest::newRow("formula -") << "-2+3"
                                   << "'-2+3";
        QTest::newRow("formula @") << "@SUM(A1)"
                                   << "'@SUM(A1)";
        QTest::newRow("tab first") << "\tcmd"
                                   << "'\tcmd";
        // Both rules apply: a leading carriage return gets the apostrophe and, unlike the tab
        // above, quotes as well.
        QTest::newRow("carriage return first") << "\rcmd"
                                               << "\"'\rcmd\"";
        // A formula sign matters at the start of the text alone.
        QTest::newRow("formula sign later") << "Ada=1"
                                            << "Ada=1";
    }

    void cells()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QCOMPARE(csvCell(text), cell);
    }

    void documentHasHeaderLocalTimesAndCrlf()
    {
        // Local time with its offset: summer time in Berlin.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the changed TZ; setting the variable is not enough by
        // itself.
        tzset();
        JournalRecord record;
        record.id = QStringLiteral("r1");
        record.timeMs = QDateTime(QDate(2026, 6, 15), QTime(7, 31, 5), Qt::UTC).toMSecsSinceEpoch();
        // Starts with a formula sign and contains a comma, so the name needs both the apostrophe
        // and the quotes.
        record.name = QStringLiteral("=Ada, the first");
        record.outcome = lumbra::storage::PrintOutcome::Sent;
        record.printedOn = { QStringLiteral("Door 1") };
        record.tries = { { "Door 1", "cups", "sent", {} } };
        const QByteArray csv = lumbra::storage::journalCsv({ record });
        // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding.
        QVERIFY(csv.startsWith("\xEF\xBB\xBFtime,name,source,outcome,printed on,printers tried,copies,error,"));
        const QList<QByteArray> lines = csv.split('\n');
        // Header and one record, both ending in CRLF, split into three parts with the last one
        // empty. This works because no cell here contains a line break.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith('\r') && lines.at(1).endsWith('\r') && lines.at(2).isEmpty());
        const QString time = lumbra::storage::csvTime(record.timeMs);
        // 07:31:05 UTC is 09:31:05 in Berlin in June, two hours ahead.
        QCOMPARE(time, QStringLiteral("2026-06-15T09:31:05+02:00"));
        QCOMPARE(QString::fromUtf8(lines.at(1)),
            time + QStringLiteral(",\"'=Ada, the first\",list,sent,Door 1,\"Door 1 (cups, sent)\",1,,,,,r1\r"));
    }
};

QTEST_GUILESS_MAIN(TestJournalCsv)
#include "tst_journalcsv.moc"
