// The bytes of a record's text fields as its data file held them. The window and the log work
// on decoded text, but the files' Windows text fields hold Windows-1252, and a server's names are
// whatever bytes it has: a field that still shows the text its bytes were read as goes back to
// the file, and to the server, as those very bytes. A field that was typed or edited goes as
// UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// One record's stored bytes, by the record's own field numbers (TSiteField, TQueueField). Never
// changed once made, so copies of a record share it.
struct TStoredFields {
    std::vector<QByteArray> Bytes;
};
using TStoredFieldsPtr = std::shared_ptr<const TStoredFields>;

// The text fields of a site record.
enum TSiteField {
    sfLabel,
    sfHost,
    sfUserName,
    sfPassword,          // the usable password as it came in (from the field or the keyring)
    sfPasswordField,     // the site file's password field as it was read
    sfHomeDirectory,
    sfLoginType,
    sfTransferMode,
    sfFieldCount
};

// The text fields of a queue entry.
enum TQueueField { qfFileName, qfLocalPath, qfProcess, qfRemotePath, qfStatus, qfFieldCount };

// Valid UTF-8 decodes as UTF-8 (a leading byte-order mark is kept as text), anything else as
// Windows-1252.
QString DecodeFieldText(const QByteArray& bytes);

// Whether bytes read back as UTF-8 exactly (then the text alone gives them again).
bool IsUtf8Text(const QByteArray& bytes);

// The stored bytes of one field ("" when the record has none for it).
QByteArray StoredFieldBytes(const TStoredFieldsPtr& stored, int field);

// The bytes of a field that shows `text`: the stored bytes while the text is still the one they
// read as, else the text's UTF-8.
QByteArray FieldBytes(const QString& text, const TStoredFieldsPtr& stored, int field);
std::string FieldServerBytes(const QString& text, const TStoredFieldsPtr& stored, int field);
