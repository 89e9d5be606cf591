/*
 * Keeps the freedesktop autostart entry, and no state between calls: every call goes to the file
 * itself. autostartFilePath resolves the file under XDG_CONFIG_HOME, or ~/.config when that is
 * unset or relative. autostartEnabled reads the file back and looks for the two switch-off keys.
 * autostartEntry builds the launcher text, with the program path escaped for the Exec key.
 * setAutostart either writes that text through QSaveFile or deletes the file.
 */
#include "options/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace pinwell::options {

namespace {

// An Exec argument: quoted when it holds a reserved character, with the
// characters a quoted argument must escape; "%" doubled, as a field code
// would be read from it; then escaped once more as a string value.
QString execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = argument;
    // "%" is doubled before the quoting test, so that it cannot be read as a field code such as
    // %f.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty path is quoted as "" so that it still counts as one argument.
    const bool quote =
        std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return reserved.contains(c); }) ||
        arg.isEmpty();
    if (quote) {
        QString quoted;
        for (const QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // This is the string-value escaping layered on top of the quoting. The example above ends as
    // "/opt/my\\$app" in the file.
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return arg;
}

// The value of key in the [Desktop Entry] group, trimmed; blank when absent.
QString entryValue(const QByteArray& file, const QByteArray& key)
{
    bool inEntry = false;
    for (QByteArray line : file.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Any other group header switches matching off, so the same key under a later group
            // such as an action group is ignored.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // eq > 0 skips lines that start with "=". The first matching key in the group wins.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return {};
}

} // namespace

QString autostartFilePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative value is treated as unset.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart/pinwell.desktop"));
}

bool autostartEnabled()
{
    QFile f(autostartFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Only the first 64 KiB is read. A file without the group header in that part counts as not
    // enabled.
    const QByteArray entry = f.read(64 * 1024);
    if (!entry.contains("[Desktop Entry]"))
        return false;
    // An absent key gives a blank value, which is unequal to both words, so a plain entry counts
    // as enabled. The comparisons ignore case: "TRUE" also hides the entry.
    return entryValue(entry, "Hidden").compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 &&
           entryValue(entry, "X-GNOME-Autostart-enabled")
                   .compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

QByteArray autostartEntry(const QString& programPath)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Pinwell\n"
                                  "GenericName=Sticky Notes\n"
                                  "Comment=Start Pinwell when you log in\n"
                                  "Exec=%1\n"
                                  "Icon=pinwell\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(execArgument(programPath));
    return text.toUtf8();
}

bool setAutostart(bool on, const QString& programPath, QString* error)
{
    const QString path = autostartFilePath();
    if (!on) {
        // A file that is already absent counts as success.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = QStringLiteral("Pinwell could not remove %1, so it still starts when you "
                                    "log in.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // QSaveFile writes to a temporary file and renames it over the path only on commit(), so a
    // failure at any step leaves the previous entry as it was.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(autostartEntry(programPath)) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("Pinwell could not write %1 (%2), so it does not start when "
                                    "you log in.")
                         .arg(QDir::toNativeSeparators(path), file.errorString().isEmpty()
                                                                  ? QStringLiteral("no folder")
                                                                  : file.errorString());
        return false;
    }
    return true;
}

} // namespace pinwell::options
