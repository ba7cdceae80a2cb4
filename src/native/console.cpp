/*
 * Filters Qt's log messages for the process: a fatal one ends it here, debug and info are dropped,
 * and the rest go to the handler that was installed before.
 */
#include "native/console.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace lumbra::console {

namespace {

QtMessageHandler previousHandler = nullptr;

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::fflush(stderr);
        // Skips exit handlers and static destructors; returning instead would let Qt abort the
        // process.
        std::_Exit(101);
    }
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    previousHandler(type, context, message);
}

} // namespace

void install()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    previousHandler = qInstallMessageHandler(handle);
}

} // namespace lumbra::console
