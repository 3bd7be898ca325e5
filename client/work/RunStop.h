// A Stop pressed during a queue run, held until the runner has acted on it. The stop request of
// the transfer display (StopRequested) lives for one data connection; this one lives for the
// run: the runner looks at it after every engine call and ends the run there.
#pragma once

#include <cstdint>

class TRunStop {
public:
    void Latch() { FLatched = true; }
    bool Latched() const { return FLatched; }
    void Clear() { FLatched = false; }

    // The identity of the queue entry the runner has in hand; 0 when it has none.
    uint64_t EntryInHand = 0;

private:
    bool FLatched = false;
};
