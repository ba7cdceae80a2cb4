/*
 * Turns the exception being handled into a Qt Test failure with the best description its type
 * offers.
 */
#include "support/testmain.h"

#include <typeinfo>

namespace lumbra::test::detail {

void failOnException()
{
    try {
        // Rethrows the current exception to sort it by type, so this must be called from within a
        // catch block; without an active exception the program terminates. The general handlers
        // come after the specific ones because the first match wins.
        throw;
    } catch (const TestFailure &failure) {
        QTest::qFail(failure.what(), failure.where().file_name(), int(failure.where().line()));
    } catch (const Error &error) {
        const QString text = error.message().isEmpty()
            ? QStringLiteral("Uncaught lumbra::Error without a message (an HTTP transport failure)")
            : QStringLiteral("Uncaught lumbra::Error: \"%1\"").arg(error.message());
        QTest::qFail(qPrintable(text), nullptr, 0);
    } catch (const std::exception &error) {
        QTest::qFail(qPrintable(QStringLiteral("Uncaught %1: %2")
                                    .arg(QLatin1String(typeid(error).name()), QString::fromLocal8Bit(error.what()))),
            nullptr, 0);
    } catch (...) {
        QTest::qFail("Uncaught exception of an unknown type", nullptr, 0);
    }
}

} // namespace lumbra::test::detail
