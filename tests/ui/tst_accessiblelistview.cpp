// The room under a list's last row, which notices over the list's bottom edge need.
#include "ui/widgets/accessiblelistview.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

using lumbra::ui::AccessibleListView;

class TestAccessibleListView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows that fit by themselves but not with the room: the bar shows for the room and stays, instead
    // of Qt hiding it and the room showing it again on every layout.
    void roomForRowsThatFitSettles()
    {
        QStringListModel model(QStringList { "Ada", "Grace", "Hedy" });
        AccessibleListView view;
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *bar = view.verticalScrollBar();
        QVERIFY(!bar->isVisible());
        const int rows = view.visualRect(model.index(2)).bottom() + 1;
        QVERIFY(rows < view.viewport()->height());

        view.setBottomRoom(view.viewport()->height());
        QTest::qWait(100);
        QSignalSpy ranges(bar, &QScrollBar::rangeChanged);
        QTest::qWait(200);
        QCOMPARE(ranges.count(), 0);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), rows + view.bottomRoom() - view.viewport()->height());
        bar->setValue(bar->maximum());
        QCOMPARE(view.visualRect(model.index(2)).bottom() + view.bottomRoom(), view.viewport()->height() - 1);

        view.setBottomRoom(0);
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
};

QTEST_MAIN(TestAccessibleListView)
#include "tst_accessiblelistview.moc"
