#pragma once

#include <QString>

// The name prompt as the panes open it (modeless; the main window is disabled while it is up).
class INamePrompt {
public:
    virtual ~INamePrompt() = default;
    // The prompt is about to open: the main window is disabled and the caption set.
    virtual void PrepareNamePrompt(const QString& caption) = 0;
    // Fills the field and shows the prompt without waiting for it.
    virtual void ShowNamePrompt(const QString& text) = 0;
    // The prompt does not open after all: the main window is enabled again.
    virtual void CancelNamePrompt() = 0;
};
