#pragma once

#include "badge/labeldesign.h"
#include "ui/i18n.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

class ChoiceCard;

// The label's type and size, and the page rotation. Every change is stored at once; the fields take
// any typing and store what it reads as.
class LabelDesigner : public QWidget {
    Q_OBJECT
public:
    LabelDesigner(storage::AppState &state, QWidget *parent = nullptr);

    bool isCustomSizeMode() const { return m_customSize; }

private:
    void apply(const badge::PrinterChange &change);
    void showSettings();
    void retranslate();

    storage::AppState &m_state;
    Translator m_tr;
    bool m_customSize;
    QLabel *m_typeLabel;
    ChoiceCard *m_dieCut;
    ChoiceCard *m_continuous;
    QWidget *m_dieCutPart;
    QLabel *m_sizeLabel;
    QComboBox *m_size;
    QWidget *m_customPart;
    QLabel *m_widthLabel;
    QLabel *m_heightLabel;
    QLineEdit *m_width;
    QLineEdit *m_height;
    QLabel *m_sizeHint;
    QWidget *m_continuousPart;
    QLabel *m_tapeLabel;
    QComboBox *m_tape;
    QLabel *m_lengthLabel;
    QList<QPushButton *> m_lengthPresets;
    QLineEdit *m_length;
    QLabel *m_lengthHint;
    QWidget *m_rotatePart;
    QCheckBox *m_rotate;
};

} // namespace lumbra::ui
