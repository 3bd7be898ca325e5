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

// Whether one typed character passes the number fields' key filter: a digit, Backspace, or
// the locale's decimal separator while the field does not hold one yet.
bool NumberKeyAccepted(const QString& typed, const QString& fieldText, const QString& decimalSeparator);

// The key filter of the number fields. Rejected keys are swallowed and the user is told, through
// tell, "Please enter a number.  Wrong input: " with the character. Keys that type nothing
// (arrows, Delete, Home ...) and focus moves (Tab) pass untouched.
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
