#pragma once

#include "ui/i18n.h"

#include <QDateTime>
#include <QLabel>
#include <QObject>
#include <QPointer>

class QAction;
class QLineEdit;
class QWidget;

namespace lumbra::ui {

class AccessibleListView;
class ToastArea;
struct BadgeEntry;
struct PrintMark;

// What a screen reader says after a row's name, as the row shows it: the second line, the
// "Ticket i/n" chip and the state of its prints ("Ticket of Bob Builder, Ticket 1/2, printed 09:31").
QString participantRowDescription(
    const BadgeEntry &entry, const PrintMark *mark, const Translator &tr, const QDateTime &now);

// The participants list by keyboard, beyond the list's own Up/Down: Return opens the current row,
// the print key (Ctrl+P) prints the chosen entry, Escape closes the open panel. While the panel is
// open it follows the current row.
class ParticipantListKeys : public QObject {
    Q_OBJECT
public:
    ParticipantListKeys(QWidget *screen, AccessibleListView *list, QWidget *panel);

Q_SIGNALS:
    void openRequested(int row);
    void printRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<AccessibleListView> m_list;
    QPointer<QWidget> m_panel;
    QAction *m_close;
};

// Keeps room after the list's last row for the notices stacked over the list's bottom edge, so
// that they never hide that row's print button.
class NoticeRoom : public QObject {
    Q_OBJECT
public:
    NoticeRoom(AccessibleListView *list, ToastArea *toasts);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QPointer<AccessibleListView> m_list;
    QPointer<ToastArea> m_toasts;
};

// "No participants match 'xyz'" over the list while a search finds nothing.
class NoMatchesSign : public QLabel {
    Q_OBJECT
public:
    NoMatchesSign(AccessibleListView *list, QLineEdit *search, Translator tr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QPointer<AccessibleListView> m_list;
    QPointer<QLineEdit> m_search;
    Translator m_tr;
};

// Names the signs inside the search field, which a screen reader lists as buttons: the leading
// search sign and the clear button.
void nameSearchFieldButtons(QLineEdit *search, const Translator &tr);

} // namespace lumbra::ui
