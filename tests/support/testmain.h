#pragma once

// Included ahead of every test source (tests/CMakeLists.txt). QTEST_MAIN and QTEST_GUILESS_MAIN
// then run a guarded test object: Qt Test 6.4 ends the whole program when an exception leaves a
// test function, so the functions after it never run. Here an escaping exception fails only its
// own function, which then goes through cleanup() like any failed check. A test with a main() of its
// own runs a lumbra::test::Guarded<TestObject>.

#include "support/async.h"

#include <QTest>

#include <exception>

namespace lumbra::test {

namespace detail {

// Reports the exception that left a test function (std::current_exception) as its failure.
void failOnException();

template<typename TestObject> void guardedCall(QObject *object, QMetaObject::Call call, int index, void **arguments)
{
    try {
        TestObject::staticMetaObject.d.static_metacall(object, call, index, arguments);
    } catch (...) {
        failOnException();
    }
}

} // namespace detail

// Qt Test calls each test function through the object's meta-object; this one is a copy of the
// class's own whose calls go through the guard.
template<typename TestObject> class Guarded : public TestObject {
public:
    const QMetaObject *metaObject() const override { return &guardedMetaObject; }

private:
    static inline const QMetaObject guardedMetaObject = [] {
        QMetaObject copy = TestObject::staticMetaObject;
        copy.d.static_metacall = &detail::guardedCall<TestObject>;
        return copy;
    }();
};

} // namespace lumbra::test

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                                            \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        lumbra::test::Guarded<TestObject> tc;                                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        const int status = QTest::qExec(&tc, argc, argv);                                                              \
        lumbra::test::drainPendingWork();                                                                              \
        return status;                                                                                                 \
    }
