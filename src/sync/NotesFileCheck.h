#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

namespace pinwell::sync {

// What a check of the notes file found.
struct NotesFileHealth
{
    int rc = 0;       // 0 passes, 36 damaged, anything else: could not be checked
    QString file;     // the notes file checked
    QString problems; // the check's findings when damaged
    QString goodCopy; // the newest roll-back copy that passes, blank when none does
    QDateTime goodCopyTime;
    int copiesChecked = 0; // roll-back copies looked at
    bool cancelled = false;
};

// Checks JOTBOX.TPS in dataDirectory with SQLite's quick check; when it is
// damaged, also the roll-back copies JOTBOX.001 .. JOTBOX.010, newest first,
// until one passes. Runs on whatever thread calls it (connections of its own).
NotesFileHealth checkNotesFile(const QString& dataDirectory,
                               const std::atomic<bool>* cancel = nullptr);

// The roll-back copies in dataDirectory, newest first.
QStringList rollBackCopies(const QString& dataDirectory);

// "JOTBOX.TPS-damaged" beside the notes file: there while the user has been
// told the file is damaged and it has not passed a check since. It keeps the
// message to once per damage; the exit step checks the file itself every
// time, so the marker is no guard of the roll-back ring on its own.
QString damageMarkerPath(const QString& dataDirectory);
// Writes the marker (when, which file, what the check found); false when it
// could not be written.
bool writeDamageMarker(const QString& dataDirectory, const NotesFileHealth& health,
                       const QDateTime& when);
// The file passed a check: the damage is resolved.
void clearDamageMarker(const QString& dataDirectory);

struct DamageMessage
{
    QString mainText, secondLine, title;
};
DamageMessage damageMessage(const NotesFileHealth& health);

// Runs the check of the notes file on a worker thread once the notes are
// up, so that it never holds up the start. The result comes back to the
// thread this object lives on by a queued call: on damage the marker is
// written and, unless it was there already, the user is told; a file that
// passes clears the marker. Destroying the object (or cancel()) stops a check
// still running and waits for the thread.
class NotesFileChecker : public QObject
{
    Q_OBJECT
public:
    explicit NotesFileChecker(QString dataDirectory, QObject* parent = nullptr);
    ~NotesFileChecker() override;

    void start();
    void cancel();
    bool isRunning() const;

Q_SIGNALS:
    // On this object's thread, after the marker is updated. told: the message
    // is to be shown now.
    void checked(const pinwell::sync::NotesFileHealth& health, bool told);

private:
    void finish(const NotesFileHealth& health);

    QString m_dataDirectory;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QThread* m_thread = nullptr;
};

} // namespace pinwell::sync
