#pragma once

#include <QWidget>

#include <functional>

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// Stands in for a main screen that is not built yet (participants, settings): its title and a
// "Back" button (object name placeholderBack), so every move between the screens can be tried.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    // `title` is asked again on every language change.
    PlaceholderScreen(const storage::AppState &state, std::function<QString()> title, QWidget *parent = nullptr);

Q_SIGNALS:
    void backRequested();
};

} // namespace lumbra::ui
