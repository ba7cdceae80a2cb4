/*
 * Turns a test status or a chosen exit into the texts, icons and ways on to show. The functions
 * keep no state and touch no widgets, so a result depends on the arguments alone. Words are
 * returned as text keys, not as finished text.
 */
#include "ui/wizard/wizardsteps.h"

#include <QUrl>

namespace lumbra::ui {

TestStatus testOutcome(bool ensured, bool connectedAfter)
{
    return ensured || connectedAfter ? TestStatus::Connected : TestStatus::Failed;
}

TestButtonState testButtonState(TestStatus status)
{
    switch (status) {
    case TestStatus::Testing:
        return { QStringLiteral("onboarding.testing"), false, true };
    case TestStatus::Failed:
        return { QStringLiteral("onboarding.retryConnection"), true, false };
    // These statuses are listed instead of using a default label, so the compiler can warn when a
    // new status has no case here.
    case TestStatus::Idle:
    case TestStatus::Connected:
        break;
    }
    return { QStringLiteral("onboarding.testConnection"), true, false };
}

TestStatusSign testStatusSign(TestStatus status)
{
    switch (status) {
    case TestStatus::Connected:
        return { QStringLiteral("check"), QStringLiteral("onboarding.connected"), StatusTone::Success };
    case TestStatus::Failed:
        return { QStringLiteral("network-off"), QStringLiteral("onboarding.notDetected"), StatusTone::Destructive };
    case TestStatus::Idle:
    case TestStatus::Testing:
        break;
    }
    return { QString(), QStringLiteral("onboarding.notTested"), StatusTone::Muted };
}

bool showsConnectionHint(TestStatus status)
{
    return status == TestStatus::Failed;
}

bool qzSkippedFor(WayOut way)
{
    switch (way) {
    case WayOut::SkipToSystemDialog:
    case WayOut::SkipForNow:
        return true;
    case WayOut::Done:
    case WayOut::SkipPrinterSetup:
    case WayOut::Finish:
    case WayOut::SkipPrinters:
        break;
    }
    return false;
}

Step2Ways step2Ways(TestStatus status)
{
    // The link counts as a QZ skip only without a connection: qzSkippedFor() is true for
    // SkipForNow and false for SkipPrinterSetup.
    if (status == TestStatus::Connected)
        return { true, WayOut::Done, WayOut::SkipPrinterSetup };
    return { false, WayOut::Done, WayOut::SkipForNow };
}

QString qzSiteDomain(const QString &downloadUrl)
{
    // A name without a scheme parses as a path, so its host is empty.
    return QUrl(downloadUrl.trimmed()).host();
}

} // namespace lumbra::ui
