/*
 * Builds a header row with a back button and a heading above empty space. Both widgets start
 * without text; the callback handed to the translator fills them in, and a click on the button
 * leaves as backRequested, so the owner decides where to go.
 */
#include "ui/root/placeholderscreen.h"

#include "ui/i18n.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

PlaceholderScreen::PlaceholderScreen(const storage::AppState &state, std::function<QString()> title, QWidget *parent)
    : QWidget(parent)
{
    auto *back = makeButton(ButtonKind::Ghost, QString(), this);
    back->setObjectName(QStringLiteral("placeholderBack"));
    setButtonIcon(back, QStringLiteral("arrow-left"));
    auto *heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    setTextRole(heading, TextRole::Title);

    auto *header = new QHBoxLayout;
    header->addWidget(back);
    header->addWidget(heading, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addLayout(header);
    layout->addStretch(1);

    connect(back, &QPushButton::clicked, this, &PlaceholderScreen::backRequested);
    const Translator tr(state);
    // title is moved into the callback, which runs again after the constructor has returned.
    tr.bind(this, [tr, back, heading, title = std::move(title)] {
        back->setText(tr(QStringLiteral("common.back")));
        heading->setText(title());
    });
}

} // namespace lumbra::ui
