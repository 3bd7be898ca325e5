#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <optional>

class QLineEdit;

#include "NetException.h"  // EConvertError, the one class for a text that is no number

// Signed 32-bit decimal: an optional sign and digits, nothing else (no blanks, no separators).
std::optional<std::int32_t> TryStrToInt32(const QString& text);
// As above; a text that does not convert throws EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt32(const QString& text);

// The text of a refused key of the number fields; the key's printable name follows it.
inline constexpr const char* WrongNumberKeyText = "Please enter a number.  Wrong input: ";

// Whether one typed character passes the number fields' key filter: a digit, Backspace, or
// the locale's decimal separator while the field does not hold one yet.
bool NumberKeyAccepted(const QString& typed, const QString& fieldText, const QString& decimalSeparator);

// The filter's verdict on one key press: empty when it passes, else the key's printable name for
// the refusal (the character itself, or the key's name where the character cannot be seen: Ctrl+A,
// Space). Tab and Shift+Tab (the focus), Return, Enter and Escape (the dialog's buttons) pass, as
// do keys that type nothing (arrows, Home, Delete) and what NumberKeyAccepted lets through.
QString NumberKeyRefusal(int key, Qt::KeyboardModifiers modifiers, const QString& text, const QString& fieldText,
                         const QString& decimalSeparator);

// The one key filter of the number fields of the site list and the settings. Rejected keys are
// swallowed and the user is told, through tell, WrongNumberKeyText with the key's name.
class NumberKeyFilter : public QObject {
    Q_OBJECT
public:
    NumberKeyFilter(std::function<void(const QString&)> tell, QObject* parent)
        : QObject(parent), FTell(std::move(tell))
    {
    }
    static void Install(QLineEdit* edit, std::function<void(const QString&)> tell);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> FTell;
};
