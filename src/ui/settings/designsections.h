#pragma once

#include "ui/i18n.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

class ChoiceCard;

// The template cards: the chosen one by its resolved id.
class TemplateChoice : public QWidget {
    Q_OBJECT
public:
    explicit TemplateChoice(storage::AppState &state, QWidget *parent = nullptr);

private:
    void showSettings();

    storage::AppState &m_state;
    QList<ChoiceCard *> m_cards;
};

// One row per element switch. On a compact label the rows a compact badge never shows are greyed,
// unticked and locked, while their stored switch keeps its value.
class ElementSwitches : public QWidget {
    Q_OBJECT
public:
    explicit ElementSwitches(storage::AppState &state, QWidget *parent = nullptr);

private:
    void showSettings();
    void retranslate();

    storage::AppState &m_state;
    Translator m_tr;
    QList<QCheckBox *> m_boxes;
    QList<QLabel *> m_compactNotes;
    QLabel *m_personalizationNote;
};

class DateFormatChoice : public QWidget {
    Q_OBJECT
public:
    explicit DateFormatChoice(storage::AppState &state, QWidget *parent = nullptr);

private:
    void showSettings();

    storage::AppState &m_state;
    QComboBox *m_formats;
};

} // namespace lumbra::ui
