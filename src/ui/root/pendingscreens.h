#pragma once

// Stand-ins with the screens' constructors and signals, for building the root before the screens
// themselves are merged. Removed when they are.

#include "ui/screencontext.h"

#include <QJsonObject>
#include <QWidget>

namespace lumbra::ui {

class EventsScreen : public QWidget {
    Q_OBJECT
public:
    explicit EventsScreen(ScreenContext, QWidget *parent = nullptr) : QWidget(parent) { setObjectName("eventsScreen"); }

Q_SIGNALS:
    void eventChosen(const QJsonObject &event);
    void settingsRequested();
};

} // namespace lumbra::ui
