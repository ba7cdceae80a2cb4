#pragma once

#include <QWidget>

namespace lumbra::ui {

// What the window shows while the program starts: a spinning sign in the middle, no text.
class StartupIndicator : public QWidget {
    Q_OBJECT
public:
    explicit StartupIndicator(QWidget *parent = nullptr);
};

} // namespace lumbra::ui
