/*
 * Wraps one media player, which is built on the first Open together with its audio output, both as
 * children of this object. Open checks that the file exists and is a readable regular file,
 * throwing otherwise, then loads it as the source. Play and Stop act on that source, and errors
 * the player reports are kept as the last error code instead of being thrown.
 */
#include "platform/SoundPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

TSoundPlayer::TSoundPlayer(QObject* parent) : QObject(parent) {}

TSoundPlayer::~TSoundPlayer() = default;

void TSoundPlayer::EnsurePlayer()
{
    if (FPlayer != nullptr)
        return;
    // The ffmpeg backend aborts the process when there is no audio device; GStreamer plays to a
    // dummy sink instead. The backend is chosen when the first player is built.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    FOutput = new QAudioOutput(this);
    FPlayer = new QMediaPlayer(this);
    FPlayer->setAudioOutput(FOutput);
    connect(FPlayer, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString&) { FLastError = static_cast<int>(error); });
}

void TSoundPlayer::Open()
{
    const QFileInfo info(FFileName);
    if (FFileName.isEmpty() || !info.exists())
        throw ESoundPlayerError("The specified file cannot be found: " + FFileName.toStdString());
    if (!info.isFile() || !info.isReadable())
        throw ESoundPlayerError("The specified file cannot be opened: " + FFileName.toStdString());
    EnsurePlayer();
    // Stopping before the source changes ends a sound still playing, and clearing the code first
    // makes LastError speak of the new sound only.
    FPlayer->stop();
    FLastError = 0;
    FPlayer->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    FOpened = FFileName;
}

void TSoundPlayer::Play()
{
    if (FPlayer == nullptr || FOpened.isEmpty()) {
        FLastError = static_cast<int>(QMediaPlayer::ResourceError);
        return;
    }
    FPlayer->play();
}

void TSoundPlayer::Stop()
{
    if (FPlayer != nullptr)
        FPlayer->stop();
}

bool TSoundPlayer::Playing() const
{
    return FPlayer != nullptr && FPlayer->playbackState() == QMediaPlayer::PlayingState;
}
