#pragma once

#include "badge/badgesettings.h"

#include <QString>

#include <optional>

namespace lumbra::badge {

// The fields of a printer section that one control of the label designer changes; unset ones stay.
struct PrinterChange {
    std::optional<QString> labelType;
    std::optional<int> labelWidth;
    std::optional<std::optional<int>> labelHeight;
    std::optional<bool> rotate;
};

// The change merged into a copy; a compact result is never rotated.
PrinterSettings applyPrinterChange(PrinterSettings printer, const PrinterChange &change);

// Switching the label type: none when it is the current one already. Continuous keeps a tape
// width (else the first) and the height as the cut length; die-cut keeps a matching size, else
// takes the first.
std::optional<PrinterChange> labelTypeChange(const PrinterSettings &printer, const QString &labelType);

// Index into DIE_CUT_SIZES of the stored size, or -1.
int dieCutSizeIndex(const PrinterSettings &printer);
// Custom size mode when the designer is shown: a die-cut label of no listed size.
bool startsInCustomSizeMode(const PrinterSettings &printer);
PrinterChange dieCutSizeChange(int index);

// A size field's leading whole number; empty, not a number or not above 0 gives none.
std::optional<int> readSizeField(const QString &text);
PrinterChange widthFieldChange(const QString &text); // none is width 0
PrinterChange heightFieldChange(const QString &text); // none is automatic length

// Whether the layout follows the compact rules, by the stored width and height.
bool isCompactPrinter(const PrinterSettings &printer);
bool rotateShown(const PrinterSettings &printer);
// Elements a compact badge never shows; their rows are greyed while the switch keeps its value.
bool elementHiddenOnCompact(const char *key);

// The line under the preview, as a dictionary key and its values.
struct LabelSummary {
    QString key; // label.summaryContinuous or label.summaryDieCut
    int width;
    int height;
    QString layoutKey; // label.layoutCompact or label.layoutPortrait
};
LabelSummary labelSummary(const PrinterSettings &printer);

} // namespace lumbra::badge
