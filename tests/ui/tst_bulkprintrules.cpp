// The rules of printing many badges at once: which badges, their order in the interface language's
// collation, the jobs, and the texts of the count, the progress and the end.
#include "storage/appstate.h"
#include "support/temphome.h"
#include "ui/participants/bulkprintrules.h"

#include <QJsonArray>
#include <QTest>

using namespace lumbra;
using lumbra::storage::PrintOutcome;
using lumbra::ui::BadgeEntry;
using lumbra::ui::BulkOrder;
using lumbra::ui::BulkWhich;

namespace {

// "First Last|Company|Personalization|Type"; empty parts are left out of the record.
BadgeEntry entry(const QString &row, int id)
{
    // Parts left off at the end read as empty, since value() gives an empty string beyond the end
    // of the list. "Max Zander||Anna Baker" has no company and no type.
    const QStringList parts = row.split(u'|');
    // The first word is the first name and the rest is the last name, so "Zed" gets an empty last
    // name.
    const QStringList name = parts.value(0).split(u' ');
    QJsonObject participant { { "id", id }, { "firstName", name.value(0) }, { "lastName", name.mid(1).join(u' ') } };
    if (!parts.value(1).isEmpty())
        participant.insert("company", QJsonObject { { "id", 1 }, { "name", parts.value(1) } });
    BadgeEntry entry;
    // The key and the ticket's id are the same text and differ from entry to entry, so that two
    // badges are told apart even with equal names.
    entry.key = QStringLiteral("t%1").arg(id);
    entry.participant = participant;
    entry.ticket = QJsonObject { { "id", entry.key } };
    if (!parts.value(2).isEmpty())
        entry.personalization = parts.value(2);
    // The personalization wins over the participant's name: "Max Zander||Anna Baker" is displayed
    // as Anna Baker.
    entry.displayName = entry.personalization.value_or(parts.value(0).trimmed());
    if (!parts.value(3).isEmpty())
        entry.ticketTypeName = parts.value(3);
    return entry;
}

// Ids count from 1 in row order, so the third row gets the key t3.
QList<BadgeEntry> entries(const QStringList &rows)
{
    QList<BadgeEntry> list;
    for (const QString &row : rows)
        list.append(entry(row, int(list.size()) + 1));
    return list;
}

// Turns positions into names, which makes a failed comparison readable.
QStringList names(const QList<BadgeEntry> &list, const QList<qsizetype> &positions)
{
    QStringList out;
    for (const qsizetype i : positions)
        out.append(list.at(i).displayName);
    return out;
}

QList<qsizetype> all(const QList<BadgeEntry> &list)
{
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < list.size(); ++i)
        positions.append(i);
    return positions;
}

// Gives a mark one print for each outcome, in the order passed; the other fields are the same
// throughout, so tests can differ by outcome alone.
ui::PrintMark markWith(QList<PrintOutcome> outcomes)
{
    ui::PrintMark mark;
    for (const PrintOutcome outcome : outcomes)
        mark.prints.append(ui::MarkedPrint { QString(), 0, outcome, {}, storage::PrintSource::List });
    return mark;
}

} // namespace

// Lets the test table of jobs() carry a list of jobs as a column. The macro belongs outside any
// namespace and ahead of its first use.
Q_DECLARE_METATYPE(QList<ui::BulkJob>)

class TestBulkPrintRules : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // Declared after m_home and released before it, since the state is made within that temporary
    // home.
    std::unique_ptr<storage::AppState> m_state;

    // Sets the language on the shared state before the translator is made. The language stays set
    // afterwards, so a test asks for the one it needs and does not rely on the last. Hides
    // QObject::tr in this class.
    ui::Translator tr(const QString &language)
    {
        m_state->setLanguage(language);
        return ui::Translator(*m_state);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TempHome>();
        m_state = std::make_unique<storage::AppState>();
    }

    void cleanupTestCase()
    {
        m_state.reset();
        m_home.reset();
    }

    void order_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("expected");
        // With Ä read as A, Ahn is the beginning of Ähnlich and comes before it, and both come
        // before Aho because n precedes o. Ähnlich and ähnlich tie, so Udo stays ahead of Eva as
        // in the list.
        const QStringList umlauts { "Zoe Zorn", "Udo Ähnlich", "Ada Ahn", "Bo Aho", "Eva ähnlich" };
        // An umlaut sorts with its letter, not after z; letter case does not split a name apart.
        QTest::newRow("german last name: Ähnlich beside Ahn")
            << "de" << int(BulkOrder::LastName) << umlauts
            << QStringList { "Ada Ahn", "Udo Ähnlich", "Eva ähnlich", "Bo Aho", "Zoe Zorn" };
        // English expects the same result as German. Sorting by character codes would put Ä behind
        // Z in either language.
        QTest::newRow("english last name")
            << "en" << int(BulkOrder::LastName) << umlauts
            << QStringList { "Ada Ahn", "Udo Ähnlich", "Eva ähnlich", "Bo Aho", "Zoe Zorn" };
        // Without regard to case and umlaut dots, the second letters decide: l, r, s for Olaf,
        // Örjan and oskar.
        QTest::newRow("first name") << "de" << int(BulkOrder::FirstName)
                                    << QStringList { "Örjan Berg", "Olaf Alm", "Anna Zett", "oskar Bo" }
                                    << QStringList { "Anna Zett", "Olaf Alm", "Örjan Berg", "oskar Bo" };
        // The three Meyers stay as listed: Ben, Al, Di. Their first names do not break the tie.
        QTest::newRow("ties keep list order")
            << "en" << int(BulkOrder::LastName) << QStringList { "Ben Meyer", "Al Meyer", "Cy Adams", "Di Meyer" }
            << QStringList { "Cy Adams", "Ben Meyer", "Al Meyer", "Di Meyer" };
        // The companies sort as acme, Ärzte eG, Zeta AG. An empty company would sort first as
        // plain text, so badges without one need a rule of their own to come last.
        QTest::newRow("company, none last in list order")
            << "de" << int(BulkOrder::Company)
            << QStringList { "A One|", "B Two|Zeta AG", "C Three|Ärzte eG", "D Four|", "E Five|acme" }
            << QStringList { "E Five", "C Three", "B Two", "A One", "D Four" };
        // The badge says the ticket holder's name, and the table at the door is sorted by it.
        QTest::newRow("personalization sorts by its own name")
            << "en" << int(BulkOrder::LastName) << QStringList { "Max Zander||Anna Baker", "Carl Able", "Dora Cole" }
            << QStringList { "Carl Able", "Anna Baker", "Dora Cole" };
        // Zed and Amy have no last name, so the keys compared are Zed, Young and Amy.
        QTest::newRow("no last name sorts by the first")
            << "en" << int(BulkOrder::LastName) << QStringList { "Zed", "Bob Young", "Amy" }
            << QStringList { "Amy", "Bob Young", "Zed" };
        QTest::newRow("list order") << "de" << int(BulkOrder::ListOrder) << umlauts << umlauts;
    }

    void order()
    {
        QFETCH(QString, language);
        QFETCH(int, order);
        QFETCH(QStringList, list);
        QFETCH(QStringList, expected);
        const QList<BadgeEntry> badges = entries(list);
        // The chosen positions come in any order; the result does not depend on it.
        QList<qsizetype> chosen = all(badges);
        // This is hardest on the ties: from reversed positions a stable sort alone would give Di,
        // Al, Ben, so equal names have to be settled by their position in the list.
        std::reverse(chosen.begin(), chosen.end());
        QCOMPARE(names(badges, ui::orderBadges(badges, chosen, BulkOrder(order), ui::collatorFor(language))), expected);
    }

    void which_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << int(BulkWhich::All) << QStringList()
                             << QStringList { "Ann Sent", "Ben Viewer", "Cat Failed", "Dan Pending", "Eve New",
                                    "Fay Resent", "Gus Visitor" };
        // Printed means sent or shown in the viewer; a failure or a print still running is not.
        QTest::newRow("not printed yet") << int(BulkWhich::NotPrinted) << QStringList()
                                         << QStringList { "Cat Failed", "Dan Pending", "Eve New", "Gus Visitor" };
        QTest::newRow("ticket types") << int(BulkWhich::TicketTypes) << QStringList { "Speaker", "Crew" }
                                      << QStringList { "Ben Viewer", "Eve New" };
        // With no type ticked nothing is chosen; an empty set does not mean every type.
        QTest::newRow("no type chosen") << int(BulkWhich::TicketTypes) << QStringList() << QStringList();
        QTest::newRow("search result, in list order")
            << int(BulkWhich::SearchResult) << QStringList() << QStringList { "Ben Viewer", "Fay Resent" };
    }

    void which()
    {
        QFETCH(int, which);
        QFETCH(QStringList, types);
        QFETCH(QStringList, expected);
        const QList<BadgeEntry> badges = entries({ "Ann Sent|||Visitor", "Ben Viewer|||Speaker", "Cat Failed|||Visitor",
            "Dan Pending|||Visitor", "Eve New|||Crew", "Fay Resent|||Visitor", "Gus Visitor" });
        // Eve and Gus get no mark at all, which must count as not printed.
        ui::PrintMarks marks;
        marks.insert(ui::printKeyOf(badges[0]), markWith({ PrintOutcome::Sent }));
        marks.insert(ui::printKeyOf(badges[1]), markWith({ PrintOutcome::Viewer }));
        marks.insert(ui::printKeyOf(badges[2]), markWith({ PrintOutcome::Failed }));
        marks.insert(ui::printKeyOf(badges[3]), markWith({ PrintOutcome::Pending }));
        // One good print is enough: the failure after it does not make Fay's badge unprinted
        // again.
        marks.insert(ui::printKeyOf(badges[5]), markWith({ PrintOutcome::Sent, PrintOutcome::Failed }));
        // Gives null for a badge without a mark, otherwise a pointer into marks, which stays valid
        // because marks is not changed any more.
        const auto markOf = [&](const BadgeEntry &e) -> const ui::PrintMark * {
            const auto it = marks.constFind(ui::printKeyOf(e));
            return it == marks.constEnd() ? nullptr : &*it;
        };
        ui::BulkChoice choice { BulkWhich(which), QSet<QString>(types.begin(), types.end()) };
        // The search result is passed as positions 5 and 1, out of order on purpose; Ben at 1 must
        // still come before Fay at 5. The other choices ignore these positions.
        QCOMPARE(names(badges, ui::chooseBadges(badges, { 5, 1 }, markOf, choice)), expected);
    }

    void ticketTypesOnceInListOrder()
    {
        // Types come in the order they first appear, not by alphabet, and B B, which has none,
        // adds no empty entry.
        const QList<BadgeEntry> badges
            = entries({ "A A|||Visitor", "B B", "C C|||Speaker", "D D|||Visitor", "E E|||Crew", "F F|||Speaker" });
        QCOMPARE(ui::ticketTypesOf(badges), (QStringList { "Visitor", "Speaker", "Crew" }));
    }

    void jobs_data()
    {
        QTest::addColumn<int>("badges");
        QTest::addColumn<QList<ui::BulkJob>>("expected");
        // No badges make no job at all, not one empty job.
        QTest::newRow("none") << 0 << QList<ui::BulkJob>();
        QTest::newRow("one") << 1 << QList<ui::BulkJob> { { 0, 1 } };
        QTest::newRow("one full job") << 50 << QList<ui::BulkJob> { { 0, 50 } };
        QTest::newRow("one over") << 51 << QList<ui::BulkJob> { { 0, 50 }, { 50, 1 } };
        // A job is written as its first position and its number of badges: 130 gives 50 from 0, 50
        // from 50 and the remaining 30 from 100.
        QTest::newRow("three") << 130 << QList<ui::BulkJob> { { 0, 50 }, { 50, 50 }, { 100, 30 } };
    }

    void jobs()
    {
        QFETCH(int, badges);
        QFETCH(QList<ui::BulkJob>, expected);
        QCOMPARE(ui::splitIntoJobs(badges), expected);
    }

    void largeEventJobs()
    {
        // 38 full jobs cover 1,900 badges, and the 39th takes the last 12.
        const QList<ui::BulkJob> jobs = ui::splitIntoJobs(1912);
        QCOMPARE(jobs.size(), 39);
        QCOMPARE(jobs.last(), (ui::BulkJob { 1900, 12 }));
    }

    void remaining()
    {
        // With nothing done there is no pace to go by, so there is no estimate. 100 badges in
        // 2,000 ms are 20 ms each, which makes 6,000 ms for the other 300. When all are done the
        // answer is 0, not "unknown".
        QCOMPARE(ui::remainingMs(0, 1912, 5000), std::nullopt);
        QCOMPARE(ui::remainingMs(100, 400, 2000), std::optional<qint64>(6000));
        QCOMPARE(ui::remainingMs(400, 400, 8000), std::optional<qint64>(0));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("starting");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("cancelled");
        QTest::addColumn<QString>("saved");
        // The numbers are the same in both rows; what differs is the wording and the thousands
        // separator, a comma in English and a point in German.
        QTest::newRow("en") << "en"
                            << "1,912 badges"
                            << "812 of 1,912 · 1 min left"
                            << "0 of 1,912"
                            << "1,912 badges printed"
                            << "812 of 1,912 printed — cancelled"
                            << "1,912 badges saved";
        QTest::newRow("de") << "de"
                            << "1.912 Badges"
                            << "812 von 1.912 · noch 1 Min."
                            << "0 von 1.912"
                            << "1.912 Badges gedruckt"
                            << "812 von 1.912 gedruckt — abgebrochen"
                            << "1.912 Badges gespeichert";
    }

    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, count);
        QFETCH(QString, progress);
        QFETCH(QString, starting);
        QFETCH(QString, printed);
        QFETCH(QString, cancelled);
        QFETCH(QString, saved);
        const ui::Translator t = tr(language);
        QCOMPARE(ui::badgeCountText(1912, t), count);
        // 812 badges in 40 s: 1,100 more take 54 s, shown as a whole minute.
        QCOMPARE(ui::progressText(812, 1912, ui::remainingMs(812, 1912, 40000), t), progress);
        // Without an estimate the time is left out along with its separator.
        QCOMPARE(ui::progressText(0, 1912, std::nullopt, t), starting);
        // The flag tells a PDF file from a print: false gives "printed", true gives "saved".
        QCOMPARE(ui::endText(ui::BulkEnd::Finished, false, 1912, 1912, t), printed);
        QCOMPARE(ui::endText(ui::BulkEnd::Cancelled, false, 812, 1912, t), cancelled);
        QCOMPARE(ui::endText(ui::BulkEnd::Finished, true, 1912, 1912, t), saved);
    }

    void minutesRoundUp()
    {
        const ui::Translator t = tr(QStringLiteral("en"));
        // One millisecond over a minute already reads as 2 minutes, so the text does not promise
        // too little time.
        QCOMPARE(ui::progressText(1, 3, 60001, t), QStringLiteral("1 of 3 · 2 min left"));
        // Long waits stay in minutes: 150, not two and a half hours.
        QCOMPARE(ui::progressText(1, 3, 150 * 60000, t), QStringLiteral("1 of 3 · 150 min left"));
        QCOMPARE(ui::badgeCountText(1, t), QStringLiteral("1 badge"));
        QCOMPARE(ui::endText(ui::BulkEnd::Finished, false, 1, 1, t), QStringLiteral("1 badge printed"));
        // A run can finish with some badges missing, after failed jobs for one; then the text
        // names the total as well.
        QCOMPARE(ui::endText(ui::BulkEnd::Finished, false, 1850, 1912, t), QStringLiteral("1,850 of 1,912 printed"));
    }
};

QTEST_MAIN(TestBulkPrintRules)
#include "tst_bulkprintrules.moc"
