/*
 * Wraps one system tray icon, which is built on the first Add and reports left and right clicks as
 * signals. The image and the tip are kept here, so they can be set before the icon exists; Add
 * applies them, and so does Modify while the icon is shown. Available answers from a process-wide
 * override when one is set, otherwise from the platform.
 */
#include "platform/Tray.h"

#include <QSystemTrayIcon>

namespace {
std::optional<bool>& availableOverride()
{
    // Empty means no override, and Available then asks the platform.
    static std::optional<bool> value;
    return value;
}
}  // namespace

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {}

TTrayIcon::~TTrayIcon()
{
    Remove();
}

void TTrayIcon::SetIcon(const QIcon& icon)
{
    FImage = icon;
    if (FIcon != nullptr)
        FIcon->setIcon(icon);
}

void TTrayIcon::EnsureIcon()
{
    if (FIcon != nullptr)
        return;
    FIcon = new QSystemTrayIcon(this);
    FIcon->setObjectName(QStringLiteral("TrayIcon"));
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit LeftButtonDown();
        else if (reason == QSystemTrayIcon::Context)
            emit RightButtonDown();
    });
}

void TTrayIcon::Add()
{
    EnsureIcon();
    FIcon->setIcon(FImage);
    FIcon->setToolTip(FTip);
    FIcon->show();
    FShown = true;
}

void TTrayIcon::Modify()
{
    if (!FShown || FIcon == nullptr)
        return;
    FIcon->setIcon(FImage);
    FIcon->setToolTip(FTip);
}

void TTrayIcon::Remove()
{
    if (FIcon != nullptr)
        FIcon->hide();
    FShown = false;
}

bool TTrayIcon::Available()
{
    if (availableOverride())
        return *availableOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetAvailableOverride(std::optional<bool> available)
{
    availableOverride() = available;
}
