#pragma once

// Keeps the window alive while the engine waits: for as long as this object lives, every wait
// of the engine (connect, replies, data) ends each short poll by processing the window's
// events. Whatever runs there (Stop, the menus, the timer, the close) runs re-entrantly inside
// the engine call: its callers re-check their state after every engine call.
class TAntiFreeze {
public:
    // The least time between two passes over the window's events inside one wait. While data
    // flows, nothing is read or written during a pass: 50 a second keep the window and Stop
    // prompt and cost a transfer little of its pace.
    static constexpr int MinEventGapMs = 20;

    explicit TAntiFreeze(int idleTimeOutMs = 20);
    ~TAntiFreeze();
    TAntiFreeze(const TAntiFreeze&) = delete;
    TAntiFreeze& operator=(const TAntiFreeze&) = delete;

    int IdleTimeOut() const;
};
