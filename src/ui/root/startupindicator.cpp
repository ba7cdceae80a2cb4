/*
 * Centres a spinner in an otherwise empty widget, with the layout's alignment keeping it in the
 * middle when the size changes.
 */
#include "ui/root/startupindicator.h"

#include "ui/widgets/spinner.h"

#include <QVBoxLayout>

namespace lumbra::ui {

StartupIndicator::StartupIndicator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startupIndicator"));
    auto *spinner = new Spinner(32, this);
    spinner->setObjectName(QStringLiteral("startupSpinner"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
}

} // namespace lumbra::ui
