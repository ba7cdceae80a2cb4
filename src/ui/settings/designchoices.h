#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QComboBox;

namespace lumbra::ui {

// One entry of a drop-down: what it shows and the value it stands for.
struct DesignChoice {
    QString label;
    QVariant value;
    bool operator==(const DesignChoice &) const = default;
};

// Fills `box` with `choices` when it does not hold them already, and shows `current`; emits nothing.
void showChoices(QComboBox *box, const QList<DesignChoice> &choices, const QVariant &current);

// The tape widths ("62 mm"), and the stored width as one more entry when it is none of them, so that
// the drop-down shows the width that prints.
QList<DesignChoice> tapeWidthChoices(int storedWidth);

// The date formats by their labels, and an unknown stored format as one more entry: the date as it
// prints, with the raw format. An empty format prints as the first one and adds nothing.
QList<DesignChoice> dateFormatChoices(const QString &storedFormat);
// The stored format as its entry's value: an empty one is the format it prints with.
QString shownDateFormat(const QString &storedFormat);

} // namespace lumbra::ui
