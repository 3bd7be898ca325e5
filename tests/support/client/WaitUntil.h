// Processes the window's events until a condition holds or a time has passed: the tests' and
// the benchmarks' way to let a real window, its timers and its sockets do their work.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace clienttest {

inline void WaitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && !t.hasExpired(ms))
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace clienttest
