#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <optional>

class QSystemTrayIcon;

// The one tray icon of the program. Add shows the icon with the tip last set, Modify refreshes
// it when shown, Remove hides it (both harmless when the icon is not shown).
class TTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    void SetIcon(const QIcon& icon);
    void SetTip(const QString& tip) { FTip = tip; }  // the caller cuts it (CutTrayTip)
    QString Tip() const { return FTip; }

    void Add();
    void Modify();
    void Remove();
    bool Shown() const { return FShown; }

    // Whether the desktop offers a tray at all. Tests may pin the answer.
    static bool Available();
    static void SetAvailableOverride(std::optional<bool> available);

signals:
    void LeftButtonDown();
    void RightButtonDown();

private:
    void EnsureIcon();

    QSystemTrayIcon* FIcon = nullptr;
    QIcon FImage;
    QString FTip;
    bool FShown = false;
};
