#pragma once

#include "ui/i18n.h"
#include "ui/widgets/dialogframe.h"

#include <QStringList>

class QLabel;
class QPushButton;

namespace lumbra::ui {

// Why the installation file could not be had: none found (and where it was looked for), or the
// file that was found and why it could not be read.
struct InstallationProblem {
    QStringList searched; // with no file found
    QString file; // the file found but not read; empty when none was found
    QString error; // why it could not be read

    bool operator==(const InstallationProblem &) const = default;
};

// The problem behind a failed Installation::load(), whose message is `error`, as things stand now.
InstallationProblem currentInstallationProblem(const QString &error);

// Stands in for the window when the program cannot start without an installation file: where it
// looked (or what it found unreadable), the example file to copy and the manual page. Quit, the ×
// and Escape all close it.
class InstallationDialog : public DialogFrame {
    Q_OBJECT
public:
    static inline const QString EXAMPLE_FILE = QStringLiteral("/etc/lumbra/installation.json.example");

    InstallationDialog(Translator tr, InstallationProblem problem, QWidget *parent = nullptr);

private:
    void retranslate();

    Translator m_tr;
    InstallationProblem m_problem;
    QLabel *m_description;
    QLabel *m_example;
    QLabel *m_manual;
    QPushButton *m_quit;
};

} // namespace lumbra::ui
