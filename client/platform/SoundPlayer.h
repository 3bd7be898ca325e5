#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>

class QMediaPlayer;
class QAudioOutput;

// Opening a sound that cannot be opened.
class ESoundPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one media player of the program: it holds at most one open sound and keeps it open until
// the next one replaces it. Open stops whatever still plays; Play returns at once while the
// sound goes on. The platform player is built on first use, so windows that never play a
// sound never start the media backend.
class TSoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit TSoundPlayer(QObject* parent = nullptr);
    ~TSoundPlayer() override;

    void SetFileName(const QString& fileName) { FFileName = fileName; }
    QString FileName() const { return FFileName; }

    // Throws ESoundPlayerError carrying the player's message when the file cannot be opened.
    void Open();
    // Starts the open sound. A failure only leaves an error code (LastError), never raises.
    void Play();
    void Stop();

    QString OpenedFile() const { return FOpened; }
    int LastError() const { return FLastError; }
    bool Playing() const;

private:
    void EnsurePlayer();

    QMediaPlayer* FPlayer = nullptr;
    QAudioOutput* FOutput = nullptr;
    QString FFileName;
    QString FOpened;
    int FLastError = 0;
};
