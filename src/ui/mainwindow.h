#pragma once

#include <QMainWindow>

namespace lumbra::ui {

// The one application window: title "Meridel Lumbra", object name "main", 1280 x 960 at start.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace lumbra::ui
