/*
 * Creates the pieces a printing test needs and releases them in reverse order of creation.
 */
#include "support/printfixture.h"

#include <QTest>

namespace lumbra::test {

void PrintFixture::makeKeys()
{
    QVERIFY(m_keysDir.isValid());
    m_keys = makeQzTestKeys(m_keysDir.path());
    // An empty key path is how makeQzTestKeys reports failure.
    QVERIFY(!m_keys.keyPath.isEmpty());
}

void PrintFixture::startStandIns()
{
    m_home = std::make_unique<TempHome>();
    m_programs = std::make_unique<StandIns>();
    m_qz = std::make_unique<QzStandIn>();
    QVERIFY(m_qz->listen());
}

void PrintFixture::stopStandIns()
{
    m_qz.reset();
    m_programs.reset();
    m_home.reset();
}

} // namespace lumbra::test
