#pragma once

#include <QString>
#include <QTest>
#include <chrono>
#include <ostream>

namespace fadewell::test {

// Runs the event loop until `condition` holds or `timeout` passes; whether it held. Qt's QTRY_
// macros report to QTest's own log, which a GoogleTest program never reads: a failed one would
// leave the test passing, so widget tests wait with this and assert the result.
template <class Condition>
bool eventually(Condition condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    return QTest::qWaitFor([&] { return static_cast<bool>(condition()); },
                           static_cast<int>(timeout.count()));
}

}  // namespace fadewell::test

// GoogleTest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
