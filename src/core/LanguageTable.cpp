/*
 * Loads the program's message texts from the language file into the shared translation list.
 * loadLanguageTable builds the path from the start directory, records it in ProgramState, and
 * hands the list to readLanguageFile. That function gathers lines into a local list and appends
 * them only after the whole file has read without error, so a failure leaves the list as it was.
 */
#include "core/LanguageTable.h"

#include "core/ProgramState.h"
#include "platform/store/StoreError.h"
#include "platform/store/TextFile.h"

#include <QDir>

namespace pinwell {

namespace {
QString withoutTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    // Only spaces are removed; a trailing tab or other blank stays part of the text.
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

// Blanks first, then the cut, then blanks again: a cut that lands after a
// blank must not leave one at the end of the text.
QString tableText(const QString& line)
{
    // A line of 79 letters, a space and more letters is cut after the space, and the outer trim
    // then drops that space.
    return withoutTrailingBlanks(
        store::cutToCharacters(withoutTrailingBlanks(line), language::MaxTextLength));
}

QString failureMessage(int error, const QString& path)
{
    return QStringLiteral("Language Table Load Error.\n\nError: ") + store::storeErrorText(error) +
           QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(path);
}
} // namespace

QString language::fileName()
{
    return QStringLiteral("jotbox.lng");
}

int readLanguageFile(const QString& path, QStringList* texts)
{
    store::TextFile file;
    int rc = file.openForReading(path);
    if (rc != store::NoError)
        return rc;
    QStringList read;
    QString line;
    // readLine ends the loop at the end of the file with NoMoreRecords, which is not treated as a
    // failure below.
    while ((rc = file.readLine(&line)) == store::NoError) {
        if (line.startsWith(QLatin1String("//")))
            break;
        read.append(tableText(line));
    }
    if (rc != store::NoError && rc != store::NoMoreRecords)
        return rc;
    texts->append(read);
    return store::NoError;
}

int loadLanguageTable(const QString& startDirectory, QString* failureText)
{
    ProgramState& state = ProgramState::instance();
    const QString path = startDirectory.isEmpty()
                             ? language::fileName()
                             : QDir(startDirectory).filePath(language::fileName());
    // The path is recorded before reading, so it is set even when the load fails.
    state.TextFileName = path;
    const int rc = readLanguageFile(path, &state.Translations);
    if (rc != store::NoError && failureText)
        *failureText = failureMessage(rc, path);
    return rc;
}

} // namespace pinwell
