#pragma once

#include "support/qzstandin.h"
#include "support/standins.h"
#include "support/temphome.h"

#include <QTemporaryDir>

#include <memory>

namespace lumbra::test {

// The part of a test object that prints through stand-ins: signing keys made once, and for each
// test a fresh home, stand-in programs and a listening QZ Tray stand-in. A failed check fails the
// calling test function as QVERIFY does, though the caller carries on.
class PrintFixture {
    QTemporaryDir m_keysDir; // first, so that it outlives everything made from it

protected:
    void makeKeys(); // in initTestCase
    void startStandIns(); // in init
    void stopStandIns(); // in cleanup, after whatever talks to them is gone

    QzTestKeys m_keys;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<StandIns> m_programs;
    std::unique_ptr<QzStandIn> m_qz;
};

} // namespace lumbra::test
