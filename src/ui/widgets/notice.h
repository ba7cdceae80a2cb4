#pragma once

#include <QFrame>

class QLabel;

namespace lumbra::ui {

// Amber: something the user should know (offline, cached data). Blue: an ongoing state (a banner).
// Error: something failed.
enum class NoticeKind { Amber, Blue, Error };

// A tinted box with a sign and a wrapping text (plain text, never markup).
class Notice : public QFrame {
    Q_OBJECT
public:
    explicit Notice(NoticeKind kind, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    // A sign other than the kind's own (triangle-alert, info, circle-alert); empty: no sign.
    void setIconName(const QString &iconName);
    NoticeKind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void renderIcon();

    NoticeKind m_kind;
    QString m_iconName;
    QLabel *m_icon;
    QLabel *m_text;
};

} // namespace lumbra::ui
