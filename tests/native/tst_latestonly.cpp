#include "native/latestonly.h"

#include <QTest>

using lumbra::LatestOnly;

class TestLatestOnly : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newRoundMakesEarlierTicketsStale()
    {
        LatestOnly latest;
        const LatestOnly::Ticket first = latest.next();
        QVERIFY(latest.isLatest(first));
        const LatestOnly::Ticket second = latest.next();
        QVERIFY(!latest.isLatest(first));
        QVERIFY(latest.isLatest(second));
        QVERIFY(first != second);
    }

    void workOfOneRoundSharesItsTicket()
    {
        LatestOnly latest;
        const LatestOnly::Ticket started = latest.next();
        const LatestOnly::Ticket joined = latest.current();
        QVERIFY(latest.isLatest(started));
        QVERIFY(latest.isLatest(joined));
        // A fresh tracker has a round in force too: work may join it before anything is started.
        QVERIFY(LatestOnly().isLatest(LatestOnly().current()));
    }

    void invalidateLeavesNoTicketLatest()
    {
        LatestOnly latest;
        const LatestOnly::Ticket started = latest.next();
        const LatestOnly::Ticket joined = latest.current();
        latest.invalidate();
        QVERIFY(!latest.isLatest(started));
        QVERIFY(!latest.isLatest(joined));
        // What starts after it counts again, and an old ticket never comes back into force.
        const LatestOnly::Ticket after = latest.next();
        QVERIFY(latest.isLatest(after));
        QVERIFY(!latest.isLatest(started));
    }
};

QTEST_GUILESS_MAIN(TestLatestOnly)
#include "tst_latestonly.moc"
