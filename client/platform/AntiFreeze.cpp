#include "platform/AntiFreeze.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "NetTCP.h"

TAntiFreeze::TAntiFreeze(int idleTimeOutMs)
{
    TNetAntiFreeze::SetIdleTimeOut(idleTimeOutMs);
    // Not only when idle: the events are processed at the steps of a wait, at most every
    // MinEventGapMs. A tree of small files gives several steps a millisecond, and the window
    // painted at each of them would cost more than the transfers.
    TNetAntiFreeze::SetOnIdle([] {
        static QElapsedTimer last;
        if (last.isValid() && last.elapsed() < MinEventGapMs)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        last.start();
    });
}

TAntiFreeze::~TAntiFreeze()
{
    TNetAntiFreeze::SetOnIdle(nullptr);
}

int TAntiFreeze::IdleTimeOut() const
{
    return TNetAntiFreeze::IdleTimeOut();
}
