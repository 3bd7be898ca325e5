// A Stop pressed during a queue run or a remote tree delete, held until the work has acted on
// it. The stop request of the transfer display (StopRequested) lives for one data connection;
// this one lives for the run: the runner and the walks look at it after every engine call and
// end there.
//
// A run is stoppable in every phase, not only while a file's data flows: its listings, its
// refreshes and the commands before a file's data begin all wait inside the engine, and the
// Stop handler must know that such a wait belongs to a run (Active) to end it.
#pragma once

#include <cstdint>

class TRunStop {
public:
    void Latch() { FLatched = true; }
    bool Latched() const { return FLatched; }
    void Clear()
    {
        FLatched = false;
        FCut = false;
        FUploadStopped = false;
    }

    // A run (or a tree delete) holds this from its first command to its last. Begin clears a
    // latch an earlier run left.
    void Begin()
    {
        Clear();
        FActive = true;
    }
    void End()
    {
        FActive = false;
        Clear();
    }
    bool Active() const { return FActive; }

    // The stop's fallback cut the connection (the server did not let go of the wait): the run
    // that ends now has no connection left to work on.
    void NoteConnectionCut() { FCut = true; }
    bool ConnectionCut() const { return FCut; }

    // The stop ended an upload's data: a part of a file is on the server, for the pane to list
    // once the run is over (the latch aborts every listing before).
    void NoteUploadStopped()
    {
        if (FLatched)
            FUploadStopped = true;
    }
    bool UploadStopped() const { return FUploadStopped; }

    // The identity of the queue entry the runner has in hand; 0 when it has none.
    uint64_t EntryInHand = 0;

private:
    bool FLatched = false;
    bool FActive = false;
    bool FCut = false;
    bool FUploadStopped = false;
};
