#pragma once

#include <QString>

namespace lumbra::ui {

enum class WizardStep { QzTray = 1, Certificate = 2, Printers = 3 };

enum class TestStatus { Idle, Testing, Connected, Failed };

// After a connection test: connected when the attempt said so or the connection is up anyway.
TestStatus testOutcome(bool ensured, bool connectedAfter);

struct TestButtonState {
    QString textKey;
    bool enabled = true;
    bool busy = false; // shows the spinning sign
};
TestButtonState testButtonState(TestStatus status);

enum class StatusTone { Success, Destructive, Muted };

// The sign and word beside "Test Connection". An empty icon name is the plain grey circle.
struct TestStatusSign {
    QString iconName;
    QString textKey;
    StatusTone tone = StatusTone::Muted;
};
TestStatusSign testStatusSign(TestStatus status);

bool showsConnectionHint(TestStatus status);

// Every control that ends the wizard.
enum class WayOut {
    SkipToSystemDialog, // step 1
    Done, // step 2, not connected
    SkipForNow, // step 2, not connected
    SkipPrinterSetup, // step 2, connected
    Finish, // step 3, after storing the selection
    SkipPrinters, // step 3, nothing stored
};
// What completing the onboarding records as "QZ Tray setup skipped".
bool qzSkippedFor(WayOut way);

// Step 2's way on: with a connection, on to the printers (or finish now); without one, done (or
// skip for now).
struct Step2Ways {
    bool continueToPrinters = false; // else the main button is "Done"
    WayOut mainWay = WayOut::Done; // meaningful when not continuing
    WayOut linkWay = WayOut::SkipForNow;
};
Step2Ways step2Ways(TestStatus status);

// The host of QZ Tray's download page, shown after the information line of step 1; empty when the
// address has none.
QString qzSiteDomain(const QString &downloadUrl);

} // namespace lumbra::ui
