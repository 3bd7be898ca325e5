#include "platform/AntiFreeze.h"

#include <QCoreApplication>

#include "NetTCP.h"

TAntiFreeze::TAntiFreeze(int idleTimeOutMs)
{
    TNetAntiFreeze::SetIdleTimeOut(idleTimeOutMs);
    // Not only when idle: the events are processed at every step of a wait.
    TNetAntiFreeze::SetOnIdle([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

TAntiFreeze::~TAntiFreeze()
{
    TNetAntiFreeze::SetOnIdle(nullptr);
}

int TAntiFreeze::IdleTimeOut() const
{
    return TNetAntiFreeze::IdleTimeOut();
}
