#pragma once

#include "ui/widgets/card.h"

class QLabel;

namespace lumbra::ui {

// One choice of a group (label type, template, strategy): a clickable card with a title and a
// line of description; the chosen one wears the ring and a tick.
class ChoiceCard : public Card {
    Q_OBJECT
public:
    explicit ChoiceCard(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &description);
    void setChosen(bool chosen);
    bool isChosen() const { return isSelected(); }

private:
    QLabel *m_title;
    QLabel *m_description;
    QLabel *m_tick;
};

} // namespace lumbra::ui
