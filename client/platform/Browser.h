#pragma once

#include <QString>
#include <functional>
#include <optional>

// A read-only view of the "classes root": keys by path, each with a default text value.
// DefaultValue is empty (no value) when the key does not exist.
class TClassesRoot {
public:
    virtual ~TClassesRoot() = default;
    virtual std::optional<QString> DefaultValue(const QString& keyPath) const = 0;
};

// The desktop's answer on Linux: ".<ext>" names the desktop entry that opens the extension's
// file type by default (mimeapps.list), and "<entry>\shell\open\command" is that entry's Exec
// line. Extension keys never carry an open command of their own here.
class TDesktopClassesRoot : public TClassesRoot {
public:
    std::optional<QString> DefaultValue(const QString& keyPath) const override;

    // The default desktop entry for a MIME type from the mimeapps.list files, in the XDG order.
    static QString DefaultEntryFor(const QString& mimeType);
    // The Exec line of a desktop entry found in the XDG data folders; empty when missing.
    static std::optional<QString> ExecLineOf(const QString& desktopId);
};

// A conversation with a running browser. There is no such service on Linux: the default
// implementation never opens, so the opener goes on to its last step.
class TBrowserConversation {
public:
    virtual ~TBrowserConversation() = default;
    // Opens a conversation; program is what to start when no browser answers.
    virtual bool Open(const QString& service, const QString& topic, const QString& program) = 0;
    // Requests an item as text; empty when nothing comes back in time.
    virtual std::optional<QString> Request(const QString& item) = 0;
    virtual void Release() = 0;
};

class TNoBrowserConversation : public TBrowserConversation {
public:
    bool Open(const QString&, const QString&, const QString&) override { return false; }
    std::optional<QString> Request(const QString&) override { return std::nullopt; }
    void Release() override {}
};

namespace Browser {

// Hands a web address to the desktop. Only http and https addresses go anywhere, and never
// through a shell: an address is data, not a command line. Returns whether it was handed on.
bool OpenAddress(const QString& address);

// Tests replace the desktop's opener; an empty function restores it.
void SetOpenerForTesting(std::function<bool(const QString&)> opener);

}  // namespace Browser
