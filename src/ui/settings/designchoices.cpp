/*
 * Builds the entries of the tape width and date format drop-downs and puts them into a combo box.
 * A stored value outside the fixed lists gets an entry of its own, so that showChoices() can find
 * it by its data. An empty date format has no entry: callers pass it through shownDateFormat()
 * first.
 */
#include "ui/settings/designchoices.h"

#include "badge/badgesettings.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace lumbra::ui {

void showChoices(QComboBox *box, const QList<DesignChoice> &choices, const QVariant &current)
{
    // Refilling and selecting move the current index, which would otherwise be signalled as a
    // change.
    const QSignalBlocker blocker(box);
    bool same = box->count() == choices.size();
    for (int i = 0; same && i < choices.size(); ++i)
        same = box->itemText(i) == choices.at(i).label && box->itemData(i) == choices.at(i).value;
    if (!same) {
        box->clear();
        for (const DesignChoice &choice : choices)
            box->addItem(choice.label, choice.value);
    }
    // findData() gives -1 for a value that no entry holds, and the box then shows no choice.
    box->setCurrentIndex(box->findData(current));
}

QList<DesignChoice> tapeWidthChoices(int storedWidth)
{
    QList<DesignChoice> choices;
    for (int width : badge::TAPE_WIDTHS)
        choices.append({ QStringLiteral("%1 mm").arg(width), width });
    if (!badge::TAPE_WIDTHS.contains(storedWidth))
        choices.append({ QStringLiteral("%1 mm").arg(storedWidth), storedWidth });
    return choices;
}

QString shownDateFormat(const QString &storedFormat)
{
    // Relies on the list of formats having at least one entry.
    return storedFormat.isEmpty() ? badge::DATE_FORMATS.first().id : storedFormat;
}

QList<DesignChoice> dateFormatChoices(const QString &storedFormat)
{
    QList<DesignChoice> choices;
    bool known = false;
    const QString shown = shownDateFormat(storedFormat);
    for (const badge::DateFormatInfo &format : badge::DATE_FORMATS) {
        choices.append({ format.label, format.id });
        known = known || format.id == shown;
    }
    // Noon UTC is 15 June in every time zone from UTC-11 to UTC+11, as the listed labels read.
    if (!known)
        choices.append({ QStringLiteral("%1 (%2)").arg(
                             badge::formatEventDate(QStringLiteral("2026-06-15T12:00:00Z"), shown), shown),
            shown });
    return choices;
}

} // namespace lumbra::ui
