// Re-entry guards. Every engine call pumps the window's events, so while a controller waits in
// one, any handler may run: DisConnect, Stop, another command, the close of the window. These
// small RAII helpers are how the controllers find out afterwards what changed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Lives as long as its owner. A watch taken before a call that may pump events says afterwards
// whether the owner still exists; nothing of the owner may be touched once it says no.
class TAliveToken {
public:
    class TWatch {
    public:
        explicit operator bool() const { return *FFlag; }

    private:
        friend class TAliveToken;
        explicit TWatch(std::shared_ptr<const bool> flag) : FFlag(std::move(flag)) {}
        std::shared_ptr<const bool> FFlag;
    };

    TAliveToken() = default;
    ~TAliveToken() { *FFlag = false; }
    TAliveToken(const TAliveToken&) = delete;
    TAliveToken& operator=(const TAliveToken&) = delete;

    TWatch Watch() const { return TWatch(FFlag); }

private:
    std::shared_ptr<bool> FFlag = std::make_shared<bool>(true);
};

// Holds a busy flag of its owner for one scope and clears it on every way out, failures
// included, unless the owner went meanwhile.
class TBusyGuard {
public:
    // Nothing when the flag is already set: the work in progress refuses a second one.
    [[nodiscard]] static std::optional<TBusyGuard> Enter(bool& flag, const TAliveToken& owner)
    {
        if (flag)
            return std::nullopt;
        return TBusyGuard(flag, owner.Watch());
    }

    TBusyGuard(TBusyGuard&& other) noexcept : FFlag(std::exchange(other.FFlag, nullptr)), FOwner(other.FOwner) {}
    TBusyGuard& operator=(TBusyGuard&&) = delete;
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;
    ~TBusyGuard()
    {
        if (FFlag != nullptr && FOwner)
            *FFlag = false;
    }

private:
    TBusyGuard(bool& flag, TAliveToken::TWatch owner) : FFlag(&flag), FOwner(std::move(owner)) { flag = true; }

    bool* FFlag;
    TAliveToken::TWatch FOwner;
};

// The command connection carries one command at a time, and a sequence of them (a refresh, a
// name prompt's command with its refresh, a delete, a queue run) must not have another one's
// commands and replies woven into it. While one sequence runs, every other one is refused;
// Stop, DisConnect and the queue edits send nothing of their own and stay live.
//
// The lease is the proof of holding the sequence: work done inside a sequence (the refresh at the
// end of a delete) is handed the lease instead of asking for a new one.
class TRemoteSequence {
public:
    class TLease {
    public:
        TLease(TLease&& other) noexcept
            : FGuard(std::move(other.FGuard)), FOwner(std::exchange(other.FOwner, nullptr)), FAlive(other.FAlive)
        {
            other.FGuard.reset();
        }
        TLease& operator=(TLease&&) = delete;
        ~TLease()
        {
            if (FOwner == nullptr)
                return;
            // The flag is cleared first: whoever is told finds the server free.
            FGuard.reset();
            if (FAlive)
                FOwner->Changed();
        }

    private:
        friend class TRemoteSequence;
        TLease(TBusyGuard guard, TRemoteSequence* owner, TAliveToken::TWatch alive)
            : FGuard(std::move(guard)), FOwner(owner), FAlive(std::move(alive))
        {
        }
        std::optional<TBusyGuard> FGuard;
        TRemoteSequence* FOwner;
        TAliveToken::TWatch FAlive;
    };

    [[nodiscard]] std::optional<TLease> TryBegin()
    {
        std::optional<TBusyGuard> guard = TBusyGuard::Enter(FRunning, FAlive);
        if (!guard)
            return std::nullopt;
        TLease lease(std::move(*guard), this, FAlive.Watch());
        Changed();
        return lease;
    }
    bool Running() const { return FRunning; }

    // Told whenever a sequence begins or ends (the window's enabled states follow it).
    std::function<void()> OnChange;

private:
    void Changed() const
    {
        if (OnChange)
            OnChange();
    }
    bool FRunning = false;
    TAliveToken FAlive;
};
