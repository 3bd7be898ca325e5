#pragma once

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QFile>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>
#include <memory>

#include <sys/mount.h>

#include "model/ClientState.h"

namespace clienttest {

// A fresh module state (the tables are large: built on the heap, moved in).
inline void ResetState()
{
    auto fresh = std::make_unique<TClientState>();
    AppState() = std::move(*fresh);
}

// Answers the next modal box from inside its own loop: calls `answer` with the box once it is
// up, records its text, object name and parent. Closes whatever modal widget it finds with
// `button` when `answer` is empty.
struct ModalAnswer {
    QString text;
    QString objectName;
    QWidget* parent = nullptr;
    bool seen = false;
};

inline std::shared_ptr<ModalAnswer> AnswerNextModal(QMessageBox::StandardButton button,
                                                    std::function<void(QWidget*)> answer = {})
{
    auto result = std::make_shared<ModalAnswer>();
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [result, button, answer, poll](int triesLeft) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            if (triesLeft > 0)
                QTimer::singleShot(10, [poll, triesLeft] { (*poll)(triesLeft - 1); });
            return;
        }
        result->seen = true;
        result->objectName = modal->objectName();
        result->parent = modal->parentWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            result->text = box->text();
            if (!answer) {
                // Queued, so the box's own loop is running when it closes.
                QMetaObject::invokeMethod(
                    box, [box, button] { box->done(button); }, Qt::QueuedConnection);
                return;
            }
        }
        if (answer)
            answer(modal);
    };
    QTimer::singleShot(0, [poll] { (*poll)(300); });
    return result;
}

// A short, valid PCM .wav (silence).
inline QString WriteWav(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    const quint32 rate = 8000, samples = 800;
    auto le32 = [&f](quint32 v) { for (int i = 0; i < 4; ++i) f.putChar(char((v >> (8 * i)) & 0xFF)); };
    auto le16 = [&f](quint16 v) { f.putChar(char(v & 0xFF)); f.putChar(char(v >> 8)); };
    f.write("RIFF"); le32(36 + samples); f.write("WAVE");
    f.write("fmt "); le32(16); le16(1); le16(1); le32(rate); le32(rate); le16(1); le16(8);
    f.write("data"); le32(samples);
    f.write(QByteArray(int(samples), char(0x80)));
    return path;
}
// A small tmpfs over a test folder: root only (mount), unmounted at the end.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const QString& dir, const char* options) : m_dir(QFile::encodeName(dir))
    {
        m_ok = ::mount("tmpfs", m_dir.constData(), "tmpfs", 0, options) == 0;
        m_errno = errno;
    }
    ~SmallTmpfs()
    {
        if (m_ok)
            ::umount2(m_dir.constData(), MNT_DETACH);
    }
    bool Ok() const { return m_ok; }
    int Errno() const { return m_errno; }
    bool RemountReadOnly(const char* options)
    {
        return ::mount("tmpfs", m_dir.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, options) == 0;
    }

private:
    QByteArray m_dir;
    bool m_ok = false;
    int m_errno = 0;
};

}  // namespace clienttest
