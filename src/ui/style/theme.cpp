/*
 * Turns a set of colour tokens into the application's palette, style sheet and fonts, and marks
 * single widgets for special treatment. applyTheme() installs it all in order; the same tokens
 * feed paletteFor() and styleSheetFor(), so painted controls and style sheet rules share their
 * colours. The setters at the end work through dynamic properties (textRole, tone, invalid) that
 * selectors in the sheet match. Qt evaluates those selectors when a widget is polished, so a
 * property changed later needs a new polish to show.
 */
#include "ui/style/theme.h"

#include "ui/style/focusring.h"
#include "ui/style/kitstyle.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

#include <optional>

namespace lumbra::ui {

namespace {

// These must match the family names inside the font files, not the file names; Qt quietly
// substitutes another font for an unknown family.
const QString INTER = QStringLiteral("Inter");
const QString GEIST = QStringLiteral("Geist");
const QString GEIST_MONO = QStringLiteral("Geist Mono");

void registerFonts()
{
    // Walks the resource folder and its subfolders, so a .ttf added there is picked up without a
    // change here. The font database needs a running QGuiApplication.
    QDirIterator files(
        QStringLiteral(":/assets/fonts"), { QStringLiteral("*.ttf") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        QFontDatabase::addApplicationFont(files.next());
}

QString rgba(const QColor &color, qreal alpha)
{
    // Qt style sheets accept alpha as 0 to 255, unlike CSS on the web: 0.45 becomes qRound(114.75)
    // = 115.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qRound(alpha * 255));
}

// A colour mixed towards another by `amount` (0: the first, 1: the second).
QColor mix(const QColor &a, const QColor &b, qreal amount)
{
    // Works on each channel alone: 200 mixed towards 40 by 0.25 gives 200 - 40 = 160. The alpha of
    // both inputs is dropped and the result is opaque.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * amount, a.greenF() + (b.greenF() - a.greenF()) * amount,
        a.blueF() + (b.blueF() - a.blueF()) * amount);
}

QFont makeFont(const QString &family, int pixelSize, QFont::Weight weight)
{
    QFont f(family);
    // Pixels rather than points, so the text keeps its proportion to the pixel heights in the
    // style sheet whatever the screen's DPI.
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Empty until applyTheme() runs for the first time.
std::optional<QPalette> g_desktopPalette;

} // namespace

const Tokens &themeTokens()
{
    // The palette, the style sheet and the focus ring's error colour all read their tokens here,
    // so this is the one place that selects the set.
    return lightTokens();
}

QPalette desktopPalette()
{
    // Before applyTheme() nothing has been saved, and the current application palette is returned
    // instead.
    return g_desktopPalette.value_or(QGuiApplication::palette());
}

QPalette paletteFor(const Tokens &t)
{
    QPalette p;
    // Sets all three groups, since a role left out would keep a default colour. Active and
    // Inactive come out the same, so a window does not change its look when it loses focus.
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? t.mutedText : t.text;
        p.setColor(group, QPalette::Window, t.background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, disabled ? t.muted : t.card);
        p.setColor(group, QPalette::AlternateBase, t.muted);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, t.mutedText);
        p.setColor(group, QPalette::Button, t.card);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, t.destructiveText);
        p.setColor(group, QPalette::Highlight, t.primary);
        p.setColor(group, QPalette::HighlightedText, t.primaryText);
        p.setColor(group, QPalette::ToolTipBase, t.primary);
        p.setColor(group, QPalette::ToolTipText, t.primaryText);
        p.setColor(group, QPalette::Link, t.bannerText);
        p.setColor(group, QPalette::LinkVisited, t.bannerText);
        p.setColor(group, QPalette::Light, t.card);
        p.setColor(group, QPalette::Midlight, t.muted);
        p.setColor(group, QPalette::Mid, t.border);
        // The check box outline uses Dark under the mouse and Mid otherwise, so Dark has to stay a
        // visible step from the border colour.
        p.setColor(group, QPalette::Dark, mix(t.border, t.text, 0.25));
        p.setColor(group, QPalette::Shadow, mix(t.border, t.text, 0.5));
    }
    return p;
}

QString styleSheetFor(const Tokens &t)
{
    // Keys are the names written after @ in the rules below. name() yields #rrggbb without alpha,
    // which is why the translucent disabled colours go through rgba(). A token radius of 8 becomes
    // "6px".
    const QHash<QString, QString> values {
        { QStringLiteral("background"), t.background.name() },
        { QStringLiteral("muted"), t.muted.name() },
        { QStringLiteral("card"), t.card.name() },
        { QStringLiteral("border"), t.border.name() },
        { QStringLiteral("text"), t.text.name() },
        { QStringLiteral("mutedText"), t.mutedText.name() },
        { QStringLiteral("primary"), t.primary.name() },
        { QStringLiteral("primaryText"), t.primaryText.name() },
        { QStringLiteral("primaryHover"), t.hover.name() },
        { QStringLiteral("primaryDisabled"), rgba(t.primary, 0.45) },
        { QStringLiteral("destructive"), t.destructive.name() },
        { QStringLiteral("destructiveText"), t.destructiveText.name() },
        { QStringLiteral("destructiveHover"), mix(t.destructive, t.text, 0.15).name() },
        { QStringLiteral("destructiveDisabled"), rgba(t.destructive, 0.45) },
        { QStringLiteral("focusRing"), t.focusRing.name() },
        { QStringLiteral("success"), t.success.name() },
        { QStringLiteral("scrollHandle"), mix(t.border, t.mutedText, 0.35).name() },
        { QStringLiteral("radius"), QString::number(t.radius - 2) + QStringLiteral("px") },
    };
    // palette(...) follows the widget's own palette, so setPaletteTree() can recolour those parts,
    // while @names are fixed when the sheet is built. Order counts, because the later of two
    // equally specific rules wins: [invalid="true"] stands after :focus so that a focused invalid
    // field keeps its destructive border, and the tone rules stand after the textRole rules so
    // that a hint with the error tone turns destructive.
    const QStringList rules {
        QStringLiteral("QToolTip { color: @primaryText; background: @primary; border: 1px solid @primary; padding: 4px "
                       "8px; }"),
        QStringLiteral("QPushButton { color: palette(button-text); background: palette(button); border: 1px solid "
                       "palette(mid); border-radius: "
                       "@radius; padding: 0 16px; min-height: 34px; }"),
        QStringLiteral("QPushButton:hover { background: palette(midlight); }"),
        QStringLiteral("QPushButton:pressed { background: palette(mid); }"),
        QStringLiteral("QPushButton:disabled { color: @mutedText; }"),
        QStringLiteral("QPushButton[kind=\"filled\"] { color: palette(highlighted-text); background: "
                       "palette(highlight); border-color: palette(highlight); }"),
        QStringLiteral(
            "QPushButton[kind=\"filled\"]:hover { background: @primaryHover; border-color: @primaryHover; }"),
        QStringLiteral("QPushButton[kind=\"filled\"]:disabled { color: @primaryText; background: @primaryDisabled; "
                       "border-color: transparent; }"),
        QStringLiteral("QPushButton[kind=\"destructive\"] { color: @destructiveText; background: @destructive; "
                       "border-color: @destructive; }"),
        QStringLiteral("QPushButton[kind=\"destructive\"]:hover { background: @destructiveHover; border-color: "
                       "@destructiveHover; }"),
        QStringLiteral("QPushButton[kind=\"destructive\"]:disabled { color: @destructiveText; background: "
                       "@destructiveDisabled; border-color: transparent; }"),
        QStringLiteral("QPushButton[kind=\"ghost\"], QPushButton[kind=\"link\"] { background: transparent; "
                       "border-color: transparent; }"),
        QStringLiteral("QPushButton[kind=\"ghost\"]:hover { background: palette(midlight); }"),
        QStringLiteral("QPushButton[kind=\"link\"] { padding: 0 2px; min-height: 20px; text-decoration: underline; }"),
        QStringLiteral("QPushButton[kind=\"link\"]:hover { color: @mutedText; }"),
        QStringLiteral("QToolButton { background: transparent; border: 1px solid transparent; "
                       "border-radius: @radius; padding: 7px; }"),
        QStringLiteral("QToolButton:hover { background: palette(midlight); }"),
        QStringLiteral("QToolButton:pressed { background: palette(mid); }"),
        QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox { color: "
                       "palette(text); background: palette(base); border: 1px solid palette(mid); border-radius: "
                       "@radius; padding: 0 10px; "
                       "selection-background-color: @primary; selection-color: @primaryText; }"),
        QStringLiteral("QLineEdit, QSpinBox, QDoubleSpinBox { min-height: 34px; }"),
        QStringLiteral("QPlainTextEdit, QTextEdit { padding: 6px 10px; }"),
        QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, "
                       "QDoubleSpinBox:focus { border-color: @focusRing; }"),
        QStringLiteral("QLineEdit[invalid=\"true\"], QPlainTextEdit[invalid=\"true\"], QSpinBox[invalid=\"true\"] "
                       "{ border-color: @destructive; }"),
        QStringLiteral("QLineEdit:disabled, QSpinBox:disabled { color: @mutedText; background: "
                       "@muted; }"),
        QStringLiteral("QComboBox QAbstractItemView { color: @text; background: @card; border: 1px solid @border; "
                       "padding: 4px; outline: 0; }"),
        QStringLiteral("QComboBox QAbstractItemView::item { min-height: 30px; padding: 0 8px; border-radius: 4px; }"),
        QStringLiteral("QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover { color: "
                       "@text; background: @muted; }"),
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"),
        QStringLiteral("QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"),
        QStringLiteral("QScrollBar::handle { background: @scrollHandle; border-radius: 3px; min-height: 32px; "
                       "min-width: 32px; }"),
        QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"),
        QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"),
        QStringLiteral("QScrollArea { background: transparent; border: none; }"),
        QStringLiteral("QLabel[textRole=\"hint\"], QLabel[textRole=\"subtitle\"], QLabel[textRole=\"sectionLabel\"] "
                       "{ color: @mutedText; }"),
        QStringLiteral("QLabel[tone=\"muted\"] { color: @mutedText; }"),
        QStringLiteral("QLabel[tone=\"error\"] { color: @destructive; }"),
        QStringLiteral("QLabel[tone=\"success\"] { color: @success; }"),
        QStringLiteral("QCheckBox, QRadioButton { spacing: 8px; }"),
    };
    QString sheet = rules.join(QLatin1Char('\n'));
    // Takes the longest run of letters, so @primaryHover is looked up whole and not as @primary
    // followed by "Hover". Names can therefore contain letters only, no digits or hyphens.
    static const QRegularExpression name(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    qsizetype last = 0;
    // Copies the text between matches and puts in the values in a single pass, so an inserted
    // value is not searched again. `last` is the end of the part already copied.
    for (auto it = name.globalMatch(sheet); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(sheet).mid(last, match.capturedStart() - last);
        // An unknown name falls back to the full match and stays in the sheet as written, with its
        // @.
        out += values.value(match.captured(1), match.captured(0));
        last = match.capturedEnd();
    }
    // The text after the last match; without it the sheet would lose its end.
    out += QStringView(sheet).mid(last);
    return out;
}

void setPaletteTree(QWidget *w, const QPalette &palette)
{
    // findChildren() searches all levels, so every descendant existing now gets the palette set
    // explicitly, replacing one it had of its own. Widgets added later are not reached by this
    // call.
    w->setPalette(palette);
    for (QWidget *child : w->findChildren<QWidget *>())
        child->setPalette(palette);
}

QFont font(TextRole role)
{
    // Body and Subtitle share a font; they differ in colour, through the textRole rule in the
    // style sheet.
    switch (role) {
    case TextRole::Body:
        return makeFont(INTER, 14, QFont::Normal);
    case TextRole::Hint:
        return makeFont(INTER, 12, QFont::Normal);
    case TextRole::Title:
        return makeFont(GEIST, 24, QFont::DemiBold);
    case TextRole::Subtitle:
        return makeFont(INTER, 14, QFont::Normal);
    case TextRole::Heading:
        return makeFont(GEIST, 17, QFont::DemiBold);
    case TextRole::SectionLabel:
        return makeFont(INTER, 12, QFont::DemiBold);
    case TextRole::Button:
        return makeFont(INTER, 14, QFont::Medium);
    case TextRole::Mono:
        return makeFont(GEIST_MONO, 13, QFont::Normal);
    }
    // Reached only for a value outside the listed roles, which is then treated as body text.
    return makeFont(INTER, 14, QFont::Normal);
}

QString textRoleName(TextRole role)
{
    // "hint", "subtitle" and "sectionLabel" are matched by selectors in styleSheetFor(), so a
    // renamed string must be changed there too, or the label loses its muted colour without an
    // error.
    switch (role) {
    case TextRole::Body:
        return QStringLiteral("body");
    case TextRole::Hint:
        return QStringLiteral("hint");
    case TextRole::Title:
        return QStringLiteral("title");
    case TextRole::Subtitle:
        return QStringLiteral("subtitle");
    case TextRole::Heading:
        return QStringLiteral("heading");
    case TextRole::SectionLabel:
        return QStringLiteral("sectionLabel");
    case TextRole::Button:
        return QStringLiteral("button");
    case TextRole::Mono:
        return QStringLiteral("mono");
    }
    return QStringLiteral("body");
}

void setTextRole(QWidget *w, TextRole role)
{
    // Sets the font directly, while the colour comes from the style sheet through the property.
    w->setFont(font(role));
    w->setProperty("textRole", textRoleName(role));
    // The style sheet reads the property when the widget is polished; polish again if that was earlier.
    if (w->testAttribute(Qt::WA_WState_Polished)) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

void setTextTone(QWidget *w, TextTone tone)
{
    // Indexed by the enum's value, so the order here must match the order in TextTone, and a new
    // tone needs an entry. "normal" has no rule in the sheet, which leaves the colour to the text
    // role or the palette.
    static const char *const names[] = { "normal", "muted", "error", "success" };
    w->setProperty("tone", QString::fromLatin1(names[int(tone)]));
    // A widget not polished yet reads the property on its first polish, so it needs no extra work
    // here.
    if (w->testAttribute(Qt::WA_WState_Polished)) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

void setFieldInvalid(QWidget *field, bool invalid)
{
    // Avoids polishing again when nothing changes, for example on each keystroke. A field without
    // the property counts as valid.
    if (field->property("invalid").toBool() == invalid)
        return;
    field->setProperty("invalid", invalid);
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
    // The ring is a separate widget that update() on the field does not repaint, and it takes its
    // colour from the same property.
    refreshFocusRing();
}

void applyTheme(QApplication &app)
{
    // Must come before setPalette() below, which replaces the palette read here. Saved once, so a
    // second call does not store the application's own colours as the desktop's.
    if (!g_desktopPalette)
        g_desktopPalette = QGuiApplication::palette();
    // Comes before setFont(), so that the bundled families are known when the body font is looked
    // up.
    registerFonts();
    // The application takes ownership of the style object.
    app.setStyle(new KitStyle);
    app.setPalette(paletteFor(themeTokens()));
    app.setFont(font(TextRole::Body));
    app.setStyleSheet(styleSheetFor(themeTokens()));
    // Does nothing if a ring is already installed, so a repeated call adds no second event filter.
    installFocusRing(app);
}

} // namespace lumbra::ui
