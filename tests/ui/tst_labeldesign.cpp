/*
 * Checks the label designer's rules on plain values, without widgets. Most cases are table rows in
 * a short text notation: a start state is parsed into PrinterSettings, one designer action is
 * turned into a PrinterChange and applied, and the outcome is written back as text and compared.
 * The English summary line of the same outcome is compared as well, so a row covers both what is
 * stored and what the user reads. Smaller tests cover reading a size field, starting in custom
 * size mode and the elements hidden on compact labels.
 */
#include "badge/labeldesign.h"
#include "ui/i18n.h"

#include <QTest>

using namespace lumbra::badge;

// QTest::addColumn and QFETCH pass values through Qt's meta-type system, and sizeField uses this
// type as a column. The macro specialises a global Qt template, so it has to stay outside the
// unnamed namespace.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// "62x100 die-cut", "62x- continuous rotated", "29x90" (type derived from the height).
PrinterSettings printerOf(const QString &text)
{
    // The text must begin with a size containing an "x", because both halves are read by index.
    // "62x- rotated" gives width 62, no height, no type and rotate on.
    PrinterSettings printer;
    const QStringList words = text.split(u' ');
    const QStringList size = words.first().split(u'x');
    printer.labelWidth = size.at(0).toInt();
    // "-" leaves the height unset, which is how automatic length is stored. A height of 0 would be
    // a different state.
    if (size.at(1) != QLatin1String("-"))
        printer.labelHeight = size.at(1).toInt();
    // Words after the size may come in either order. Whatever is not "rotated" is taken as the
    // label type unchecked, so a misspelled word in a row becomes a type.
    for (const QString &word : words.mid(1)) {
        if (word == QLatin1String("rotated"))
            printer.rotate = true;
        else
            printer.labelType = word;
    }
    return printer;
}

// Writes the settings in nearly the notation printerOf reads, so that a failed row shows the whole
// state at once. "(derived)" and "no-rotate-box" exist only in results: printerOf would take
// either as a label type.
QString describe(const PrinterSettings &printer)
{
    return QStringLiteral("%1x%2 %3%4%5")
        .arg(printer.labelWidth)
        .arg(printer.labelHeight ? QString::number(*printer.labelHeight) : QStringLiteral("-"))
        .arg(printer.labelType.value_or(QStringLiteral("(derived)")))
        .arg(printer.rotate ? QStringLiteral(" rotated") : QString())
        .arg(rotateShown(printer) ? QString() : QStringLiteral(" no-rotate-box"));
}

QString summaryText(const PrinterSettings &printer)
{
    // The layout name is a translated text of its own, so it is looked up first and then inserted
    // into the sentence. The width and height come from the summary, not the settings, which is
    // why an automatic length appears here as a number.
    const LabelSummary summary = labelSummary(printer);
    return lumbra::ui::translate(summary.key, QStringLiteral("en"),
        { { QStringLiteral("width"), summary.width }, { QStringLiteral("height"), summary.height },
            { QStringLiteral("layout"), lumbra::ui::translate(summary.layoutKey) } });
}

// One designer control: "type:continuous", "size:2", "custom-width:12", "custom-height:", "tape:29",
// "length:40", "rotate:on".
PrinterSettings act(const PrinterSettings &printer, const QString &action)
{
    // Only the first colon separates name and value. The value keeps blanks and may be empty:
    // "custom-width: 812.7mm" passes " 812.7mm" on to the field reader, and "custom-height:"
    // passes an empty text.
    const QString name = action.section(u':', 0, 0);
    const QString value = action.section(u':', 1);
    // An action sets only the parts it is about. A name that matches no branch raises no error:
    // the empty change is applied, so check the spelling when adding a row.
    PrinterChange change;
    if (name == QLatin1String("type")) {
        // No change comes back when the chosen type is already the current one. The settings are
        // then returned as they were, without going through applyPrinterChange.
        const std::optional<PrinterChange> typeChange = labelTypeChange(printer, value);
        if (!typeChange)
            return printer;
        change = *typeChange;
    } else if (name == QLatin1String("size")) {
        // The value is a position in the list of die-cut sizes, not a measure: "size:1" leads to
        // 62x29.
        change = dieCutSizeChange(value.toInt());
    } else if (name == QLatin1String("custom-width")) {
        change = widthFieldChange(value);
    } else if (name == QLatin1String("custom-height") || name == QLatin1String("length")) {
        // The die-cut height and the tape length share one stored value, so both controls use the
        // same change.
        change = heightFieldChange(value);
    } else if (name == QLatin1String("tape")) {
        // Set directly, without the field reader, so a row must give a plain number here; toInt
        // turns anything else into 0.
        change.labelWidth = value.toInt();
    } else if (name == QLatin1String("rotate")) {
        change.rotate = value == QLatin1String("on");
    }
    return applyPrinterChange(printer, change);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the same name plus "_data"
// first to fill its table. The two names must be changed together.
class TestLabelDesign : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void designerChanges_data()
    {
        // A string literal streamed into a row is stored as a QString, so text columns must have
        // that type. Each row must give its values in the order the columns are added.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("summary");

        // The start has rotate on although 62x29 is compact, a state the designer itself refuses.
        // The change must clear it, not just hide the box.
        QTest::newRow("62x29 die-cut to continuous: cut at 29, compact, rotate off and hidden")
            << "62x29 die-cut rotated"
            << "type:continuous"
            << "62x29 continuous no-rotate-box"
            << "62 mm tape, cut at 29 mm · compact layout";
        // With automatic length there is no height to match against the die-cut sizes, so the
        // width of 62 alone does not decide the result.
        QTest::newRow("continuous 62 automatic to die-cut: the first size")
            << "62x- continuous"
            << "type:die-cut"
            << "62x100 die-cut"
            << "62 × 100 mm die-cut label · portrait layout";
        QTest::newRow("continuous 29 cut at 90 to die-cut: the matching size")
            << "29x90 continuous"
            << "type:die-cut"
            << "29x90 die-cut"
            << "29 × 90 mm die-cut label · portrait layout";
        QTest::newRow("die-cut 54x100 to continuous: no such tape, so 62 cut at 100")
            << "54x100 die-cut"
            << "type:continuous"
            << "62x100 continuous"
            << "62 mm tape, cut at 100 mm · portrait layout";
        QTest::newRow("die-cut 29x90 to continuous: 29 is a tape width and stays")
            << "29x90 die-cut"
            << "type:continuous"
            << "29x90 continuous"
            << "29 mm tape, cut at 90 mm · portrait layout";
        QTest::newRow("choosing the current type changes nothing") << "62x100 die-cut rotated"
                                                                   << "type:die-cut"
                                                                   << "62x100 die-cut rotated"
                                                                   << "62 × 100 mm die-cut label · portrait layout";
        QTest::newRow("40 mm length on 62 mm tape: compact, rotate off") << "62x- continuous rotated"
                                                                         << "length:40"
                                                                         << "62x40 continuous no-rotate-box"
                                                                         << "62 mm tape, cut at 40 mm · compact layout";
        // The type stays unset through a change, and the summary still speaks of tape because
        // there is no height. The automatic lengths expected in this table fit 1.6 times the width
        // in whole millimetres: 62 gives 99.2, shown as 99.
        QTest::newRow("defaults") << "62x- rotated"
                                  << "rotate:off"
                                  << "62x- (derived)"
                                  << "62 mm tape, cut at 99 mm · portrait layout";
        // The stored height must become unset, not 112. That number is only worked out for the
        // summary, 70 × 1.6 = 112.
        QTest::newRow("emptying a custom die-cut height stores none; the summary shows the automatic length")
            << "70x120 die-cut"
            << "custom-height:"
            << "70x- die-cut"
            << "70 × 112 mm die-cut label · portrait layout";
        QTest::newRow("narrow custom width with empty height: the designer still says portrait")
            << "70x- die-cut"
            << "custom-width:25"
            << "25x- die-cut"
            << "25 × 40 mm die-cut label · portrait layout";
        // Width and height treat an empty field differently. The width has no unset state and is
        // stored as 0, while an empty height becomes automatic length, as the next two rows show.
        QTest::newRow("0 in a size field counts as empty") << "70x120 die-cut"
                                                           << "custom-width:0"
                                                           << "0x120 die-cut"
                                                           << "0 × 120 mm die-cut label · portrait layout";
        QTest::newRow("a height of 0 stores automatic length") << "62x100 continuous"
                                                               << "length:0"
                                                               << "62x- continuous"
                                                               << "62 mm tape, cut at 99 mm · portrait layout";
        QTest::newRow("a negative height counts as empty") << "70x120 die-cut"
                                                           << "custom-height:-5"
                                                           << "70x- die-cut"
                                                           << "70 × 112 mm die-cut label · portrait layout";
        // The blank, the fraction and the unit are dropped and 812 is stored as it is. At 812x120
        // the label turns compact, so the rotate box goes too.
        QTest::newRow("the leading whole number of a field is taken, with no upper limit")
            << "70x120 die-cut"
            << "custom-width: 812.7mm"
            << "812x120 die-cut no-rotate-box"
            << "812 × 120 mm die-cut label · compact layout";
        QTest::newRow("a field that is not a number counts as empty") << "70x120 die-cut"
                                                                      << "custom-width:abc"
                                                                      << "0x120 die-cut"
                                                                      << "0 × 120 mm die-cut label · portrait layout";
        QTest::newRow("rotating a portrait label") << "62x100 die-cut"
                                                   << "rotate:on"
                                                   << "62x100 die-cut rotated"
                                                   << "62 × 100 mm die-cut label · portrait layout";
        // The request does reach applyPrinterChange, which has to drop it there; otherwise the
        // result would read "rotated no-rotate-box".
        QTest::newRow("rotating a compact label is refused") << "62x29 die-cut"
                                                             << "rotate:on"
                                                             << "62x29 die-cut no-rotate-box"
                                                             << "62 × 29 mm die-cut label · compact layout";
        QTest::newRow("choosing a die-cut size") << "62x100 die-cut rotated"
                                                 << "size:1"
                                                 << "62x29 die-cut no-rotate-box"
                                                 << "62 × 29 mm die-cut label · compact layout";
        // Only the width changes. The length stays automatic and is worked out anew for the
        // summary: 29 × 1.6 = 46.4, shown as 46.
        QTest::newRow("tape width") << "62x- continuous"
                                    << "tape:29"
                                    << "29x- continuous"
                                    << "29 mm tape, cut at 46 mm · portrait layout";
    }

    void designerChanges()
    {
        QFETCH(QString, start);
        QFETCH(QString, action);
        QFETCH(QString, result);
        QFETCH(QString, summary);
        // The settings are compared before the summary. QCOMPARE leaves the function on a
        // mismatch, so when the stored state is wrong the summary is not reported.
        const PrinterSettings after = act(printerOf(start), action);
        QCOMPARE(describe(after), result);
        QCOMPARE(summaryText(after), summary);
    }

    void customSizeModeAtStart_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<bool>("custom");
        // Custom mode is expected for a die-cut label whose size is not in the list. The same
        // 70x120 gives true as die-cut, true with the type derived from its height, and false as
        // continuous. A die-cut label without a height matches no listed size and so counts as
        // custom.
        QTest::newRow("listed die-cut size") << "102x51 die-cut" << false;
        QTest::newRow("unlisted die-cut size") << "70x120 die-cut" << true;
        QTest::newRow("die-cut by its height") << "70x120" << true;
        QTest::newRow("continuous") << "70x120 continuous" << false;
        QTest::newRow("die-cut without height") << "62x- die-cut" << true;
    }

    void customSizeModeAtStart()
    {
        QFETCH(QString, printer);
        QFETCH(bool, custom);
        QCOMPARE(startsInCustomSizeMode(printerOf(printer)), custom);
    }

    void sizeField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("value");
        // A typed empty value is needed because a row value must have exactly the column's type;
        // std::nullopt has another one.
        const std::optional<int> none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("digits") << "54" << std::optional(54);
        QTest::newRow("fraction cut off") << "29.9" << std::optional(29);
        QTest::newRow("leading blanks, trailing unit") << "  38mm" << std::optional(38);
        QTest::newRow("zero") << "0" << none;
        QTest::newRow("negative") << "-12" << none;
        QTest::newRow("not a number") << "mm" << none;
        // Too many digits must give the largest int, neither an empty field nor a wrapped number.
        QTest::newRow("beyond any int") << "99999999999999999999" << std::optional(std::numeric_limits<int>::max());
    }

    void sizeField()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, value);
        QCOMPARE(readSizeField(text), value);
    }

    void compactRows()
    {
        // The names are plain strings, so renaming an element means changing them here too. The
        // last check makes sure that not every element is hidden.
        QVERIFY(elementHiddenOnCompact("showProfilePicture"));
        QVERIFY(elementHiddenOnCompact("showEventDate"));
        QVERIFY(!elementHiddenOnCompact("showQrCode"));
    }
};

// The tests need no window, so a QCoreApplication is enough and no display is required. The moc
// include has to follow the class, since a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same file.
QTEST_GUILESS_MAIN(TestLabelDesign)
#include "tst_labeldesign.moc"
