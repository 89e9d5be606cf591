/*
 * Moves JOTBOX.TPS from one data folder to another by having the store put a snapshot of the
 * source in place of the target, and words the message shown when that fails.
 */
#include "core/NotesFileMove.h"

#include "platform/store/Database.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QFileInfo>

namespace pinwell {

NotesFileMove moveNotesFile(const QString& fromDirectory, const QString& toDirectory)
{
    NotesFileMove move;
    move.source = QDir(fromDirectory).absoluteFilePath(QStringLiteral("JOTBOX.TPS"));
    move.target = QDir(toDirectory).absoluteFilePath(QStringLiteral("JOTBOX.TPS"));
    const QFileInfo source(move.source);
    // Canonical paths resolve links and relative parts, so two spellings of one folder count as
    // the same and nothing is copied onto itself.
    if (!source.isFile() || QFileInfo(fromDirectory).canonicalFilePath() ==
                                QFileInfo(toDirectory).canonicalFilePath()) {
        move.nothingToMove = true;
        return move;
    }
    // rc is whatever the store returns, 0 on success.
    move.rc = store::Database::replaceWithSnapshot(move.source, move.target);
    return move;
}

QString notesFileMoveFailureText(const NotesFileMove& move)
{
    // The two CRs separate the paragraphs of the message.
    return QStringLiteral("The notes file could not be moved from %1 to %2.\r\r"
                          "Your notes stay where they are, and Pinwell uses that file for now. "
                          "The move is tried again at the next start.")
        .arg(QDir::toNativeSeparators(move.source), QDir::toNativeSeparators(move.target));
}

} // namespace pinwell
