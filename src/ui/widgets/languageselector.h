#pragma once

#include <QComboBox>

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// Drop-down of the interface languages, showing the current one. Compact: as wide as its content and
// small, for headers; otherwise it fills the width it is given.
class LanguageSelector : public QComboBox {
    Q_OBJECT
public:
    explicit LanguageSelector(storage::AppState &state, bool compact = false, QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }

private:
    void showCurrentLanguage();

    storage::AppState &m_state;
    bool m_compact;
};

} // namespace lumbra::ui
