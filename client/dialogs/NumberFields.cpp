/*
 * Parses decimal text strictly into a signed 32-bit value and filters the key presses of number
 * fields. NumberKeyFilter::eventFilter sends each key press to NumberKeyRefusal. That function
 * passes navigation and dialog keys, keys that type nothing, and characters NumberKeyAccepted
 * approves. Any other key is swallowed, and its visible text or key name is handed to the tell
 * callback after WrongNumberKeyText.
 */
#include "dialogs/NumberFields.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <limits>

std::optional<std::int32_t> TryStrToInt32(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    // At most one leading sign is taken. A sign alone fails at the next check, and a second sign
    // fails the digit test.
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    // The value is held in 64 bits, so the bound check below cannot overflow.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // Blanks, group separators and non-ASCII digits all fail the conversion.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // The bound is max + 1, 2147483648, so that "-2147483648" parses. "2147483648" gets past
        // here and is refused further down because it is not negated.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt32(const QString& text)
{
    if (const auto value = TryStrToInt32(text))
        return *value;
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

bool NumberKeyAccepted(const QString& typed, const QString& fieldText, const QString& decimalSeparator)
{
    // Text of two or more characters, such as a composed sequence, is refused whole.
    if (typed.size() != 1)
        return false;
    const QChar c = typed.at(0);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    // This is the backspace control character.
    if (c == QChar(0x08))
        return true;
    // Only one separator is allowed in the field. With the field holding "3.5" and the separator
    // ".", a second "." is refused.
    return typed == decimalSeparator && !fieldText.contains(decimalSeparator);
}

void NumberKeyFilter::Install(QLineEdit* edit, std::function<void(const QString&)> tell)
{
    // The filter is parented to the edit, so Qt deletes it together with the field.
    edit->installEventFilter(new NumberKeyFilter(std::move(tell), edit));
}

QString NumberKeyRefusal(int key, Qt::KeyboardModifiers modifiers, const QString& text, const QString& fieldText,
                         const QString& decimalSeparator)
{
    // These keys pass whatever text they carry: focus moves, the dialog's buttons and deletion.
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return {};
    default:
        break;
    }
    // Keys that type nothing pass, such as arrows, Home and function keys.
    if (text.isEmpty())
        return {};
    // A key held with Ctrl (Ctrl+A, Ctrl+V) is a command, whatever character it carries; Ctrl
    // with Alt is AltGr on some desktops and types the character.
    const bool ctrl = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool command = ctrl && !(modifiers & Qt::AltModifier);
    // A command never reaches NumberKeyAccepted, so Ctrl+1 is refused rather than typed.
    if (!command && NumberKeyAccepted(text, fieldText, decimalSeparator))
        return {};
    // A command, or text holding a non-printable or blank character, is reported by its key name
    // instead, so Space appears as "Space".
    bool visible = !command;
    for (const QChar c : text)
        visible = visible && c.isPrint() && !c.isSpace();
    if (visible)
        return text;
    const QString name =
        QKeySequence(QKeyCombination(modifiers & ~Qt::KeypadModifier, static_cast<Qt::Key>(key)))
            .toString(QKeySequence::NativeText);
    if (!name.isEmpty())
        return name;
    // This is the last resort when the key has no name: a code of 31 gives "U+001F".
    return QStringLiteral("U+%1").arg(text.at(0).unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

bool NumberKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are judged; every other event goes to the base filter.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const QString fieldText = edit != nullptr ? edit->text() : QString();
    const QString refused =
        NumberKeyRefusal(key->key(), key->modifiers(), key->text(), fieldText, QLocale().decimalPoint());
    if (refused.isEmpty())
        return false;
    if (FTell)
        FTell(QString::fromLatin1(WrongNumberKeyText) + refused);
    // The key is swallowed even when no callback was given.
    return true;
}
