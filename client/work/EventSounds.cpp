#include "work/EventSounds.h"

#include "platform/SoundPlayer.h"

void TEventSounds::PlayEventSound(uint8_t flag, const QString& path)
{
    if (flag != 1 || path.isEmpty())
        return;
    try {
        FPlayer.SetFileName(path);
        FPlayer.Open();
        FPlayer.Play();
    } catch (...) {
        // A sound that cannot be played is simply not heard.
    }
}
