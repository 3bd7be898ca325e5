#include "dialogs/NumberFields.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <limits>

std::optional<std::int32_t> TryStrToInt32(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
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
    if (typed.size() != 1)
        return false;
    const QChar c = typed.at(0);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    if (c == QChar(0x08))
        return true;
    return typed == decimalSeparator && !fieldText.contains(decimalSeparator);
}

void NumberKeyFilter::Install(QLineEdit* edit, std::function<void(const QString&)> tell)
{
    edit->installEventFilter(new NumberKeyFilter(std::move(tell), edit));
}

bool NumberKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    QString typed = key->text();
    if (key->key() == Qt::Key_Backspace)
        typed = QString(QChar(0x08));
    if (typed.isEmpty())
        return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const QString fieldText = edit != nullptr ? edit->text() : QString();
    if (NumberKeyAccepted(typed, fieldText, QLocale().decimalPoint()))
        return false;
    if (FTell)
        FTell(QStringLiteral("Please enter a number.  Wrong input: ") + typed);
    return true;
}
