// The event sounds. One player serves them all, the settings dialog's previews included, so a
// new sound always ends the one still playing.
#include "FTPMain.h"
#include "Settings.h"
#include "platform/SoundPlayer.h"

void PlayEventSound(uint8_t flag, const QString& path)
{
    if (flag != 1 || path.isEmpty() || SettingsForm == nullptr)
        return;
    try {
        TSoundPlayer* player = SettingsForm->MediaPlayer1;
        player->SetFileName(path);
        player->Open();
        player->Play();
    } catch (...) {
        // A sound that cannot be played is simply not heard.
    }
}
