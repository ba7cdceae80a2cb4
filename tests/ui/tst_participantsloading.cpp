// Loading a participant list against the demo platform and a real cache file: what arrived is what
// is shown, whatever becomes of the offline copy.
#include "../printing/consolelog.h"
#include "native/paths.h"
#include "records/records.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/fakeplatform.h"
#include "ui/participants/participantsloading.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace lumbra;

namespace {

const ui::LoadNotices notices { QStringLiteral("offline"), QStringLiteral("not stored") };

// A statement on a connection of the test's own to the cache file.
void rawExec(const QString &path, const QString &sql)
{
    const QString name = QStringLiteral("breaker");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(sql), qPrintable(sql));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QStringList ids(const QList<QJsonObject> &records)
{
    QStringList out;
    for (const QJsonObject &record : records)
        out.append(records::idText(record.value("id")));
    out.sort();
    return out;
}

} // namespace

class TestParticipantsLoading : public QObject, test::PlatformFixture {
    Q_OBJECT

    QJsonValue m_eventId;

    QString cachePath() const { return QDir(paths::appConfigDir()).filePath(QStringLiteral("lumbra.db")); }

    ui::ParticipantsLoad load()
    {
        return test::await(ui::loadParticipants(context(), m_eventId, m_platform->appId(), notices));
    }

    // The participants the platform holds for the event, by id.
    QStringList platformIds() const
    {
        QList<QJsonObject> records;
        for (const QJsonValue &value : m_platform->server().data().participants.value(records::idText(m_eventId)))
            records.append(value.toObject());
        return ids(records);
    }

private Q_SLOTS:
    void init()
    {
        startPlatform();
        m_state->setAuth(m_platform->signedIn());
        m_eventId = QJsonValue(m_platform->server().data().largeEventId);
        test::await(storage::openCache());
    }
    void cleanup() { stopPlatform(); }

    // A write that fails partway: the screen gets the whole list that arrived and says the offline
    // copy could not be updated, with one console warning; the copy before stays whole.
    void listThatCannotBeStoredIsStillShown()
    {
        const ui::ParticipantsLoad first = load();
        QVERIFY(first.notice.isEmpty());
        const QStringList all = platformIds();
        QVERIFY(all.size() > 100);
        QCOMPARE(ids(first.participants), all);
        const QList<QJsonObject> before = test::await(storage::loadCachedParticipants(m_eventId));

        // As a full disk would, part of the way through the list.
        rawExec(cachePath(),
            QStringLiteral("CREATE TRIGGER full_disk BEFORE INSERT ON participants WHEN NEW.id IN ('%1', '%1.0') "
                           "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END")
                .arg(all.at(all.size() / 2)));
        const auto release = qScopeGuard([this] { rawExec(cachePath(), "DROP TRIGGER full_disk"); });
        ConsoleLog console;
        const ui::ParticipantsLoad second = load();
        QCOMPARE(ids(second.participants), all);
        QVERIFY(second.theme);
        QCOMPARE(second.notice, notices.notStored);
        const QStringList warnings = console.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith("Could not update the offline copy: database or disk is full"),
            qPrintable(warnings.first()));
        QCOMPARE(test::await(storage::loadCachedParticipants(m_eventId)), before);
    }

    // The theme failing alone keeps the list that arrived; the cached theme stands in for it.
    void themeFailingAloneKeepsTheFetchedList()
    {
        const ui::ParticipantsLoad first = load();
        QVERIFY(first.theme);
        server().script("GET", "/platforms/themes/active", demo::ScriptedReply(500, "{}"));
        const ui::ParticipantsLoad second = load();
        QVERIFY(second.notice.isEmpty());
        QCOMPARE(ids(second.participants), platformIds());
        QCOMPARE(second.theme, first.theme);
    }

    // The list failing: the cached copy with the offline notice, with the theme that did arrive.
    void listFailingGivesTheCachedCopy()
    {
        const ui::ParticipantsLoad first = load();
        server().script("GET", "/events/*", demo::ScriptedReply(500, "{}"));
        const ui::ParticipantsLoad second = load();
        QCOMPARE(second.notice, notices.offline);
        QCOMPARE(ids(second.participants), ids(first.participants));
        QVERIFY(second.theme);
    }
};

QTEST_GUILESS_MAIN(TestParticipantsLoading)
#include "tst_participantsloading.moc"
