#pragma once

#include "ui/style/tokens.h"

#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

namespace lumbra::ui {

// Registers the compiled-in screen fonts, sets the base style, the palette made from the light tokens
// and the one style sheet, and starts drawing the keyboard focus ring. Call once at start (also in
// tests and the screenshot tool), before any widget is made.
void applyTheme(QApplication &app);

// The tokens of the applied theme (the light ones).
const Tokens &themeTokens();
// The palette the desktop gave the program before applyTheme replaced it.
QPalette desktopPalette();

// The palette a theme is made of: custom-painted widgets read their colours from it, so a dark area
// costs one palette.
QPalette paletteFor(const Tokens &tokens);
// Gives the widget and everything inside it the palette. Under the application's style sheet a
// palette set on a widget does not reach children that are already polished, so a differently
// coloured area (a notice, a dark notification area) sets it on the whole tree.
void setPaletteTree(QWidget *w, const QPalette &palette);
// What a palette cannot say (button kinds, field frames, scroll bars, muted text roles).
QString styleSheetFor(const Tokens &tokens);

// Body: Inter 14 px. Hint: Inter 12 px, muted. Title: Geist 24 px semi-bold. Subtitle: Inter 14 px,
// muted. Heading: Geist 17 px semi-bold. SectionLabel: Inter 12 px semi-bold, muted. Button: Inter
// 14 px medium. Mono: Geist Mono 13 px.
enum class TextRole { Body, Hint, Title, Subtitle, Heading, SectionLabel, Button, Mono };

QFont font(TextRole role);
// Gives the widget the role's font and the dynamic property "textRole" that the style sheet reads
// for its colour. Screens use this instead of setting fonts or colours by hand.
void setTextRole(QWidget *w, TextRole role);
QString textRoleName(TextRole role);

// The colour of a line of text beside its role: an error line, a success line, a muted one.
enum class TextTone { Normal, Muted, Error, Success };
void setTextTone(QWidget *w, TextTone tone);

// A field whose value was refused wears a destructive border until it is set valid again.
void setFieldInvalid(QWidget *field, bool invalid);

} // namespace lumbra::ui
