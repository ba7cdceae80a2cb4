#pragma once

#include <QPushButton>
#include <QToolButton>

namespace lumbra::ui {

// Filled: the one main action (primary colour). Outlined: other actions. Destructive: actions that
// delete. Link: a text action inside prose or below a form. Ghost: quiet actions in headers.
enum class ButtonKind { Filled, Outlined, Destructive, Link, Ghost };

QPushButton *makeButton(ButtonKind kind, const QString &text, QWidget *parent = nullptr);

// A text as a button or check box shows it: '&' would otherwise mark a keyboard shortcut and vanish.
QString literalButtonText(QString text);
ButtonKind buttonKind(const QPushButton *button);

// A 16 px sign before the text, drawn in the button's own text colour in every state; an empty name
// removes it.
void setButtonIcon(QPushButton *button, const QString &iconName);
// Busy: disabled, with a turning sign in place of its icon (the text stays the caller's). Not busy:
// enabled again with its icon back.
void setButtonBusy(QPushButton *button, bool busy);
bool isButtonBusy(const QPushButton *button);
// Pulsing: the sign fades slowly in and out while it is shown, for a mode that is listening.
void setButtonPulse(QPushButton *button, bool pulsing);
bool isButtonPulsing(const QPushButton *button);

// A button that shows only a sign. Its label is what a screen reader says and what the tooltip shows.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    explicit IconButton(const QString &iconName, QWidget *parent = nullptr);

    void setLabel(const QString &name);
    void setIconName(const QString &iconName);
    QString iconName() const { return m_iconName; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void renderIcon();

    QString m_iconName;
};

} // namespace lumbra::ui
