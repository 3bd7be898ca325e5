#include "DesktopEntry.h"

#include <QFile>
#include <QSaveFile>

namespace setupplatform {

QString DesktopExecArgument(const QString& argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += '"';
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

QString DesktopStringValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == ' ' && i == 0)
            out += "\\s";  // a reader trims leading blanks after '='
        else
            out += c;
    }
    return out;
}

QString TShellLink::Text() const
{
    // GLib's loader looks for the program under its Exec text before the field codes are
    // expanded, and starts it after: a "%" in the program's path cannot be right for both, "%%"
    // or not. env takes the program as an argument, where "%%" is only ever expanded.
    QString exec = Path.contains('%') ? "env " + DesktopExecArgument(Path) : DesktopExecArgument(Path);
    for (const QString& argument : Arguments)
        exec += ' ' + DesktopExecArgument(argument);
    QString text = "[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=" + DesktopStringValue(Name) + "\n"
                   "Exec=" + DesktopStringValue(exec) + "\n";
    if (!WorkingDirectory.isEmpty())
        text += "Path=" + DesktopStringValue(WorkingDirectory) + "\n";
    text += "Terminal=false\n";
    return text;
}

bool TShellLink::Save(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Text().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    return QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadGroup | QFile::ExeGroup
                                               | QFile::ReadOther | QFile::ExeOther);
}

}  // namespace setupplatform
