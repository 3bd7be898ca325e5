#include "model/FieldBytes.h"

#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; its five unassigned bytes map to the
// C1 controls of the same value, as Windows itself does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeCp1252(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        s.append(QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b)));
    }
    return s;
}

}  // namespace

bool IsUtf8Text(const QByteArray& bytes)
{
    // Stateless: the field is the whole text, so a sequence cut off at its end is an error (the
    // field is legacy bytes), not the start of a character that never comes.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    const QString s = utf8.decode(bytes);
    return !utf8.hasError() && s.toUtf8() == bytes;
}

QString DecodeFieldText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return decodeCp1252(bytes);
}

QByteArray StoredFieldBytes(const TStoredFieldsPtr& stored, int field)
{
    if (!stored || field < 0 || field >= static_cast<int>(stored->Bytes.size()))
        return {};
    return stored->Bytes[static_cast<size_t>(field)];
}

QByteArray FieldBytes(const QString& text, const TStoredFieldsPtr& stored, int field)
{
    const QByteArray bytes = StoredFieldBytes(stored, field);
    if (!bytes.isEmpty() && DecodeFieldText(bytes) == text)
        return bytes;
    return text.toUtf8();
}

std::string FieldServerBytes(const QString& text, const TStoredFieldsPtr& stored, int field)
{
    return FieldBytes(text, stored, field).toStdString();
}
