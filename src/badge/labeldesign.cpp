/*
 * Holds the rules of the label designer, apart from its controls. A control's new value becomes a
 * PrinterChange, through labelTypeChange, dieCutSizeChange or the two field functions, and
 * applyPrinterChange merges it into a copy of the settings. The other functions derive what to
 * show from the settings: the listed size, the compact layout, the rotate control and the summary
 * line. Nothing here keeps state between calls.
 */
#include "badge/labeldesign.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumbra::badge {

PrinterSettings applyPrinterChange(PrinterSettings printer, const PrinterChange &change)
{
    if (change.labelType)
        printer.labelType = *change.labelType;
    if (change.labelWidth)
        printer.labelWidth = *change.labelWidth;
    // The outer optional says whether the height changes at all, the inner one is the new value,
    // so an empty inner one clears the stored height.
    if (change.labelHeight)
        printer.labelHeight = *change.labelHeight;
    if (change.rotate)
        printer.rotate = *change.rotate;
    // Has to come after the merge, since the new width and height decide whether the label is
    // compact.
    if (isCompactPrinter(printer))
        printer.rotate = false;
    return printer;
}

std::optional<PrinterChange> labelTypeChange(const PrinterSettings &printer, const QString &labelType)
{
    if (labelTypeOf(printer) == labelType)
        return std::nullopt;
    if (labelType == QLatin1String("continuous")) {
        const int width = TAPE_WIDTHS.contains(printer.labelWidth) ? printer.labelWidth : TAPE_WIDTHS.first();
        return PrinterChange { .labelType = labelType, .labelWidth = width };
    }
    const int index = dieCutSizeIndex(printer);
    const LabelSize &size = DIE_CUT_SIZES.at(index < 0 ? 0 : index);
    return PrinterChange { .labelType = labelType, .labelWidth = size.width, .labelHeight = size.height };
}

int dieCutSizeIndex(const PrinterSettings &printer)
{
    // Both sides must match exactly. A printer without a stored height matches no entry and gives
    // -1.
    for (int i = 0; i < DIE_CUT_SIZES.size(); ++i)
        if (DIE_CUT_SIZES.at(i).width == printer.labelWidth && DIE_CUT_SIZES.at(i).height == printer.labelHeight)
            return i;
    return -1;
}

bool startsInCustomSizeMode(const PrinterSettings &printer)
{
    return labelTypeOf(printer) == QLatin1String("die-cut") && dieCutSizeIndex(printer) < 0;
}

PrinterChange dieCutSizeChange(int index)
{
    // The index must lie within the list; the -1 of dieCutSizeIndex must not be passed on.
    const LabelSize &size = DIE_CUT_SIZES.at(index);
    return PrinterChange { .labelWidth = size.width, .labelHeight = size.height };
}

std::optional<int> readSizeField(const QString &text)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leadingNumber.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern lets through only a sign and digits, so a failed conversion means overflow. For
    // example, "62 mm" gives 62, "12.5" gives 12, "-5" gives none and "3000000000" is capped at
    // 2147483647.
    const qlonglong value = match.captured(1).toLongLong(&ok);
    // Beyond what a label field holds, the number is still taken as large as it can be.
    if (!ok)
        return match.captured(1).startsWith(u'-') ? std::nullopt : std::optional(std::numeric_limits<int>::max());
    if (value <= 0)
        return std::nullopt;
    return int(std::min<qlonglong>(value, std::numeric_limits<int>::max()));
}

PrinterChange widthFieldChange(const QString &text)
{
    return PrinterChange { .labelWidth = readSizeField(text).value_or(0) };
}

PrinterChange heightFieldChange(const QString &text)
{
    // An unreadable text still yields a set outer optional around an empty inner one, so applying
    // the change clears the height instead of keeping it.
    return PrinterChange { .labelHeight = readSizeField(text) };
}

bool isCompactPrinter(const PrinterSettings &printer)
{
    return isCompactLabel(
        printer.labelWidth, printer.labelHeight ? std::optional<double>(*printer.labelHeight) : std::nullopt);
}

bool rotateShown(const PrinterSettings &printer)
{
    return !isCompactPrinter(printer);
}

bool elementHiddenOnCompact(const char *key)
{
    for (const char *hidden : COMPACT_HIDDEN_ELEMENTS)
        if (std::strcmp(hidden, key) == 0)
            return true;
    return false;
}

LabelSummary labelSummary(const PrinterSettings &printer)
{
    const bool continuous = labelTypeOf(printer) == QLatin1String("continuous");
    return LabelSummary {
        .key = continuous ? QStringLiteral("label.summaryContinuous") : QStringLiteral("label.summaryDieCut"),
        .width = printer.labelWidth,
        .height = effectiveLabelHeight(printer),
        .layoutKey
        = isCompactPrinter(printer) ? QStringLiteral("label.layoutCompact") : QStringLiteral("label.layoutPortrait"),
    };
}

} // namespace lumbra::badge
