/*
 * Tells the user why the program has no installation file to work with, and offers only to quit.
 * currentInstallationProblem separates two cases, no file found and a file that could not be used,
 * and an empty InstallationProblem::file marks the first. The constructor picks the lines to list
 * by that field and retranslate picks the description by it, so both must test it the same way.
 * The constructor lays out labels without text, and retranslate fills them in for each language.
 */
#include "ui/root/installationdialog.h"

#include "native/installation.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

QLabel *textLabel(const char *objectName, TextRole role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set so that Qt does not detect markup: a path or message containing angle brackets is shown
    // as written.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(objectName));
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

// A path or an error as it is, for copying into a terminal.
QLabel *literalLine(const char *objectName, const QString &text, QWidget *parent)
{
    QLabel *label = textLabel(objectName, TextRole::Body, parent);
    label->setText(text);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

InstallationProblem currentInstallationProblem(const QString &error)
{
    // The file is looked up anew here. If none is found, the error passed in is dropped and the
    // searched places are returned instead.
    const QString file = Installation::locate();
    if (file.isEmpty())
        return { Installation::searchedFiles(), {}, {} };
    return { {}, file, error };
}

InstallationDialog::InstallationDialog(Translator tr, InstallationProblem problem, QWidget *parent)
    : DialogFrame(parent), m_tr(tr), m_problem(std::move(problem)),
      m_description(textLabel("installationDescription", TextRole::Body, this)),
      m_example(textLabel("installationExample", TextRole::Body, this)),
      m_manual(textLabel("installationManual", TextRole::Hint, this)), m_quit(makeButton(ButtonKind::Filled, {}, this))
{
    setObjectName(QStringLiteral("installationDialog"));
    setPanelWidth(560);
    m_quit->setObjectName(QStringLiteral("installationQuit"));

    auto *places = new QVBoxLayout;
    places->setSpacing(4);
    if (m_problem.file.isEmpty()) {
        // One line for each place, so that a single path can be selected and copied.
        for (const QString &path : std::as_const(m_problem.searched))
            places->addWidget(literalLine("installationPlace", path, this));
    } else {
        // The reading error names the file.
        places->addWidget(literalLine("installationError", m_problem.error, this));
    }
    body()->addWidget(m_description);
    body()->addLayout(places);
    body()->addWidget(m_example);
    // The example is shown as it is in every language, so it is set once here and not in
    // retranslate.
    body()->addWidget(literalLine("installationExampleFile", EXAMPLE_FILE, this));
    body()->addWidget(m_manual);
    buttons()->addWidget(m_quit);
    // The button ends the dialog with the same result as the Escape key, so the caller has one
    // outcome to handle.
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
    m_quit->setDefault(true);
    // Bound last, when all the widgets that retranslate writes to exist.
    m_tr.bind(this, [this] { retranslate(); });
}

void InstallationDialog::retranslate()
{
    setTitle(m_tr(QStringLiteral("installation.title")));
    m_description->setText(m_tr(m_problem.file.isEmpty() ? QStringLiteral("installation.notFound")
                                                         : QStringLiteral("installation.unreadable")));
    m_example->setText(m_tr(QStringLiteral("installation.example")));
    m_manual->setText(m_tr(QStringLiteral("installation.manual")));
    m_quit->setText(literalButtonText(m_tr(QStringLiteral("installation.quit"))));
}

} // namespace lumbra::ui
