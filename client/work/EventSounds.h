// The five event sounds (connected, disconnected, transfer begin, success, interrupted).
#pragma once

#include <QString>

#include <cstdint>

class TSoundPlayer;

class IEventSounds {
public:
    virtual ~IEventSounds() = default;
    // Plays only when the flag byte is exactly 1 and the path is not empty; returns at once;
    // never fails.
    virtual void PlayEventSound(uint8_t flag, const QString& path) = 0;
};

// One player serves them all, the settings dialog's previews included, so a new sound always
// ends the one still playing.
class TEventSounds final : public IEventSounds {
public:
    explicit TEventSounds(TSoundPlayer& player) : FPlayer(player) {}
    void PlayEventSound(uint8_t flag, const QString& path) override;

private:
    TSoundPlayer& FPlayer;
};
