#include "app/ShellCommands.h"

#include "core/CommandLine.h"
#include "core/DataFileAccess.h"
#include "core/LanguageTable.h"
#include "core/NoteFileName.h"
#include "core/NoteKey.h"
#include "core/NoteMatcher.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/StartSequence.h"
#include "core/Tables.h"
#include "core/TestHooks.h"
#include "notes/NoteTextExport.h"
#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/NoteRequests.h"
#include "platform/PrivateFiles.h"
#include "platform/StdDate.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"
#include "platform/store/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace pinwell::app {

namespace {

// The first line of every exported file; a file that begins with it for the
// same key is one an earlier export wrote, and may be replaced.
const QLatin1String kExportMark("Pinwell note ");

// How long a running copy may take to take a note; it answers between two
// events of its own, so a busy one (a modal window open) still answers.
constexpr int RunningCopyAnswerMs = 5000;

class Shell
{
public:
    Shell(const ShellEnvironment& env, const ShellIo& io) : m_env(env), m_io(io) {}

    int run(const CommandLine& line);

private:
    // Finds the user and the data folder; false (said) when there is none.
    bool prepare();
    // Opens a table of the notes file. Without `mayCreate` a missing file is
    // a failure: a read must not leave an empty notes file behind.
    bool open(store::TableHandle& table, bool mayCreate);
    bool storeFailed(int rc, const QString& doing, const QString& path);

    int newNote(const CommandLine& line);
    int list();
    int find(const QString& text);
    int exportNotes(const QString& folder);

    void openInRunningCopy(const QString& key);
    std::vector<Sticky> userNotes(const std::vector<int>& wanted, bool* ok);

    void write(const QString& text) { m_io.write(text.toUtf8()); }
    void say(const QString& text) { m_io.error(text); }

    const ShellEnvironment& m_env;
    const ShellIo& m_io;
    QString m_per;
    QString m_directory;
};

// A key as stored, written out even when it is not a valid one (a damaged
// record is still listed under what it holds).
QString keyText(qint32 date, qint32 time, const QString& per)
{
    const QString valid = NoteKey(date, time, per).toString();
    if (!valid.isEmpty())
        return valid;
    return QStringLiteral("%1%2%3")
        .arg(date, NoteKey::NumberDigits, 10, QLatin1Char('0'))
        .arg(time, NoteKey::NumberDigits, 10, QLatin1Char('0'))
        .arg(per.leftJustified(NoteKey::PerLength, QLatin1Char(' '), true));
}

QString keyOf(const Sticky& note)
{
    return keyText(note.ENTRYDATE, note.ENTRYTIME, note.ENTRYPER);
}

QString stampText(qint32 date, qint32 time)
{
    const QDateTime at = StdDateTime{date, time}.toQDateTime();
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// One field of a --list line: no tab or line break inside it.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return store::rightTrimmed(text);
}

// Without the blanks and line breaks at the end.
QString trimmedEnd(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

bool isLocked(const Sticky& note)
{
    return !note.STOREDID.trimmed().isEmpty();
}

std::vector<int> allFields(const store::TableDef& def)
{
    std::vector<int> all(def.fields.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
}

} // namespace

QString shellDataDirectory()
{
    const QString chosen =
        settings::readText(platform::SettingsStore::user(), Setting::DefaultDirectory).trimmed();
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        return QDir::cleanPath(QDir(chosen).absolutePath());
    return QDir::cleanPath(StartSequence::defaultDataDirectory());
}

QString exportFileName(qint32 date, qint32 time, const QString& per)
{
    QString name = keyText(date, time, store::rightTrimmed(per));
    name = name.trimmed();
    for (QChar& c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!plain)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".txt");
}

int runShellCommand(const CommandLine& line, const ShellEnvironment& env, const ShellIo& io)
{
    return Shell(env, io).run(line);
}

int Shell::run(const CommandLine& line)
{
    if (line.action == CommandLine::Action::Version) {
        write(QStringLiteral("jotbox %1\n").arg(m_env.version));
        return 0;
    }
    // The program tests shorten the wait for a file another connection
    // holds, as the store's own tests do.
    if (testHooks()) {
        bool set = false;
        const int wait = qEnvironmentVariableIntValue("PINWELL_LOCK_WAIT_MS", &set);
        if (set && wait > 0)
            store::Database::setLockWaitMs(wait);
    }
    if (!prepare())
        return ShellFailed;
    // Without the language file the texts fall back to the built-in ones.
    (void)loadLanguageTable(m_env.startDirectory);

    switch (line.action) {
    case CommandLine::Action::NewNote:
        return newNote(line);
    case CommandLine::Action::List:
        return list();
    case CommandLine::Action::Find:
        return find(line.commandArgument);
    case CommandLine::Action::Export:
        return exportNotes(line.commandArgument);
    default:
        break;
    }
    say(QStringLiteral("not a command for the shell"));
    return CommandLineRefused;
}

bool Shell::prepare()
{
    platform::SettingsStore& settings = platform::SettingsStore::user();
    const QString problem = fileReadProblem(settings.filePath());
    if (!problem.isEmpty()) {
        say(QStringLiteral("cannot read the settings file %1: %2")
                .arg(settings.filePath(), problem));
        return false;
    }
    // The guest account is kept out here as at the start.
    const QString ini = QDir(shellDataDirectory()).filePath(QStringLiteral("pinwell.ini"));
    if (settings::readIniFlag(ini, Setting::NoGuestAccount) &&
        StartSequence::currentLoginName().toUpper() == QLatin1String("GUEST")) {
        say(QStringLiteral("Pinwell is not available to the guest account"));
        return false;
    }
    m_per = store::rightTrimmed(settings::readText(settings, Setting::UserID));
    if (m_per.trimmed().isEmpty()) {
        say(QStringLiteral("no notes yet: Pinwell has no user initials (start jotbox once to set "
                           "them)"));
        return false;
    }
    // The start moves the notes into a newly chosen folder; until it has,
    // neither folder holds the file the program will use.
    if (!settings::readText(settings, Setting::DefaultDirectoryCopy).trimmed().isEmpty()) {
        say(QStringLiteral("the notes are waiting to be moved to a new data folder: start jotbox "
                           "once to finish the move"));
        return false;
    }
    m_directory = shellDataDirectory();
    return true;
}

bool Shell::storeFailed(int rc, const QString& doing, const QString& path)
{
    QString why;
    switch (rc) {
    case store::FileLocked:
        why = QStringLiteral("the file is busy: another program kept it locked for %1 seconds")
                  .arg(store::Database::lockWaitMs() / 1000.0);
        break;
    case store::InvalidDataFile:
        why = QStringLiteral("the file is damaged or not a Pinwell notes file (start jotbox to "
                             "set it aside)");
        break;
    case store::InvalidRecordDecl:
        why = QStringLiteral("the file has the layout of an older version (start jotbox once to "
                             "convert it)");
        break;
    default: {
        const QString problem = fileReadProblem(path);
        why = problem.isEmpty() ? store::storeErrorText(rc) : problem;
        break;
    }
    }
    say(QStringLiteral("%1 %2: %3").arg(doing, path, why));
    return false;
}

bool Shell::open(store::TableHandle& table, bool mayCreate)
{
    const QString path = table.filePath();
    if (!mayCreate && !QFileInfo::exists(path)) {
        say(QStringLiteral("no notes yet: there is no notes file %1").arg(path));
        return false;
    }
    if (mayCreate && !QFileInfo::exists(m_directory) &&
        m_directory == QDir::cleanPath(StartSequence::defaultDataDirectory()))
        platform::makePrivateDirectory(m_directory);
    const int rc = table.open();
    if (rc != store::NoError)
        return storeFailed(rc, QStringLiteral("cannot open the notes file"), path);
    return true;
}

std::vector<Sticky> Shell::userNotes(const std::vector<int>& wanted, bool* ok)
{
    *ok = false;
    StickyTable notes(m_directory);
    if (!open(notes.handle(), false))
        return {};
    notes.clear();
    notes.rec.ENTRYPER = m_per;
    std::vector<Sticky> found;
    const int rc = notes.select(Sticky::ENTRY_KEY, 1, {}, wanted, found);
    if (rc != store::NoError) {
        storeFailed(rc, QStringLiteral("cannot read the notes file"), notes.filePath());
        return {};
    }
    *ok = true;
    return found;
}

int Shell::newNote(const CommandLine& line)
{
    QString text = line.commandArgument;
    if (line.textFromStdin) {
        const QByteArray bytes = m_io.readInput();
        if (bytes.size() > ShellInputLimit) {
            say(QStringLiteral("standard input is far longer than a note can hold; no note was "
                               "added"));
            return ShellFailed;
        }
        // Stateless: a sequence cut off at the end is an error, not kept back.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError()) {
            say(QStringLiteral("standard input is not UTF-8 text; no note was added"));
            return ShellFailed;
        }
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text = trimmedEnd(text);

    QByteArray stored;
    if (!text.isEmpty()) {
        int leftOut = 0;
        stored = notes::composeStored({{1, TranslateOr(104, "General"), {}, text}}, QString(), 0,
                                      &leftOut);
        if (leftOut > 0) {
            say(QStringLiteral("the text is %L1 characters too long for a note (a note holds "
                               "%L2); no note was added")
                    .arg(leftOut)
                    .arg(notes::StoredTextLimit));
            return ShellFailed;
        }
    }

    platform::SettingsStore& settings = platform::SettingsStore::user();
    // What a note made from the tray starts with: the title (or the first
    // line when titles follow the text), the colour for new notes, the
    // user's first subject, and the mark that puts it on the web pages.
    QString title = TranslateOr(201, "New Note");
    if (settings::readFlag(settings, Setting::AutoTitle) && !text.isEmpty())
        title = text.left(35).section(QLatin1Char('\n'), 0, 0);
    int colour = settings::readInt(settings, Setting::DefaultColor);
    if (colour < 1 || colour > 7)
        colour = 1;

    StickyTable notes(m_directory);
    if (!open(notes.handle(), true))
        return ShellFailed;
    QString subject;
    {
        Sticky2Table subjects(m_directory);
        if (subjects.open() == store::NoError && subjects.setPhysical() == store::NoError) {
            while (subjects.next() == store::NoError) {
                if (store::rightTrimmed(subjects.rec.ENTRYPER)
                        .compare(m_per, Qt::CaseInsensitive) == 0) {
                    subject = subjects.rec.SUBJECT;
                    break;
                }
            }
        }
    }

    Sticky note;
    note.ENTRYPER = m_per;
    const StdDateTime now = platform::Clock::stamp();
    note.ENTRYDATE = now.date;
    note.ENTRYTIME = now.time;
    note.CHANGEDATE = now.date;
    note.CHANGETIME = now.time;
    note.USECOLOR = quint8(colour);
    note.SUBJECT = subject;
    note.TITLEBAR = title;
    note.FILENAME = notes::packFileName(std::nullopt, QString());
    note.NOTETEXT = stored;

    // The key is checked and the note added in one transaction, so two
    // notes made within one hundredth of a second, here or by a running
    // copy, never share a key.
    int rc = notes.beginBatch();
    if (rc == store::NoError) {
        for (int tries = 0; tries < 100; ++tries) {
            notes.rec = note;
            rc = notes.get(Sticky::ENTRY_KEY);
            if (rc != store::NoError)
                break;
            note.ENTRYTIME =
                note.ENTRYTIME >= StdTime::Last ? StdTime::Midnight : note.ENTRYTIME + 1;
        }
        if (rc == store::RecordNotFound) {
            notes.rec = note;
            rc = notes.add();
        }
        const int committed = notes.flush();
        if (rc == store::NoError)
            rc = committed;
    }
    if (rc != store::NoError) {
        storeFailed(rc, QStringLiteral("no note was added to"), notes.filePath());
        return ShellFailed;
    }
    notes.close();

    const QString key = keyOf(note);
    write(key + QLatin1Char('\n'));
    openInRunningCopy(key);
    return 0;
}

// A jotbox of this user holds the instance lock: it is asked to show the
// note among its own, so that its tray menu, hot keys and tiling know it.
// A copy that does not answer gets the note shown the way a second
// "jotbox KEY" shows one: a process of its own for that note, on the
// running copy's display, which the note lock keeps to one window.
void Shell::openInRunningCopy(const QString& key)
{
    {
        platform::InstanceLock probe;
        if (probe.acquire())
            return; // no jotbox runs; the note is in the file for its next start
    }
    if (platform::askRunningCopyToOpen(key, RunningCopyAnswerMs, nullptr))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        say(QStringLiteral("the note was added; Pinwell runs, but there is no display here to "
                           "show it on"));
        return;
    }
    QProcess show;
    show.setProgram(m_env.programPath);
    show.setArguments({key});
    // Its messages go to its own windows. Nothing of it is tied to this
    // command's streams: a shell reading the output must not wait for the
    // note to close, nor the note die writing to a pipe that has gone.
    show.setStandardInputFile(QProcess::nullDevice());
    show.setStandardOutputFile(QProcess::nullDevice());
    show.setStandardErrorFile(QProcess::nullDevice());
    if (!show.startDetached())
        say(QStringLiteral("the note was added but could not be shown: %1")
                .arg(show.errorString()));
}

int Shell::list()
{
    static const std::vector<int> wanted = {
        StickyTable::field("ENTRYPER"),   StickyTable::field("ENTRYDATE"),
        StickyTable::field("ENTRYTIME"),  StickyTable::field("CHANGEDATE"),
        StickyTable::field("CHANGETIME"), StickyTable::field("SUBJECT"),
        StickyTable::field("TITLEBAR")};
    bool ok = false;
    const std::vector<Sticky> notes = userNotes(wanted, &ok);
    if (!ok)
        return ShellFailed;
    QString out;
    for (const Sticky& n : notes) {
        const bool changed = n.CHANGEDATE != 0;
        out +=
            keyOf(n) + QLatin1Char('\t') +
            stampText(changed ? n.CHANGEDATE : n.ENTRYDATE, changed ? n.CHANGETIME : n.ENTRYTIME) +
            QLatin1Char('\t') + oneLine(n.SUBJECT) + QLatin1Char('\t') + oneLine(n.TITLEBAR) +
            QLatin1Char('\n');
    }
    write(out);
    return 0;
}

int Shell::find(const QString& text)
{
    const NoteMatcher matcher(text, NoteMatcher::Case::Fold);
    if (matcher.isBlank()) {
        say(QStringLiteral("--find needs a TEXT that is not blank"));
        return CommandLineRefused;
    }
    StickyTable notes(m_directory);
    if (!open(notes.handle(), false))
        return ShellFailed;
    static const std::vector<int> wanted = {
        StickyTable::field("ENTRYPER"),  StickyTable::field("ENTRYDATE"),
        StickyTable::field("ENTRYTIME"), StickyTable::field("TITLEBAR"),
        StickyTable::field("STOREDID"),  StickyTable::field("NOTETEXT")};
    notes.clear();
    notes.rec.ENTRYPER = m_per;
    QString out;
    int found = 0;
    // Locked notes are left out, as in the search of Manage notes.
    const int rc = notes.select(Sticky::ENTRY_KEY, 1, {}, wanted, [&](const Sticky& n) {
        if (isLocked(n))
            return;
        if (matcher.contains(n.TITLEBAR) || matcher.containsInNoteText(n.NOTETEXT)) {
            out += keyOf(n) + QLatin1Char('\n');
            ++found;
        }
    });
    if (rc != store::NoError) {
        storeFailed(rc, QStringLiteral("cannot read the notes file"), notes.filePath());
        return ShellFailed;
    }
    write(out);
    return found > 0 ? 0 : ShellNothingFound;
}

int Shell::exportNotes(const QString& folder)
{
    const QFileInfo target(folder);
    if (target.exists() && !target.isDir()) {
        say(QStringLiteral("cannot export into %1: it is not a folder").arg(folder));
        return ShellFailed;
    }
    bool ok = false;
    const std::vector<Sticky> notes = userNotes(allFields(Sticky::definition()), &ok);
    if (!ok)
        return ShellFailed;

    // Every time slip of the user, by the note it belongs to.
    std::map<std::pair<qint32, qint32>, std::vector<Sticky3>> slips;
    {
        Sticky3Table table(m_directory);
        if (!open(table.handle(), false))
            return ShellFailed;
        table.clear();
        table.rec.ENTRYPER = m_per;
        const int rc = table.select(Sticky3::SUBJECTKEY, 1, {}, allFields(Sticky3::definition()),
                                    [&](const Sticky3& s) {
                                        slips[{s.ENTRYDATE, s.ENTRYTIME}].push_back(s);
                                    });
        if (rc != store::NoError) {
            storeFailed(rc, QStringLiteral("cannot read the time slips in"), table.filePath());
            return ShellFailed;
        }
    }

    if (!QDir().mkpath(folder)) {
        say(QStringLiteral("cannot export into %1: the folder cannot be made").arg(folder));
        return ShellFailed;
    }
    const QDir dir(folder);

    // Names first, and every file in the way checked, before anything is
    // written.
    std::vector<QString> paths;
    std::set<QString> taken;
    for (const Sticky& n : notes) {
        const QString base = exportFileName(n.ENTRYDATE, n.ENTRYTIME, n.ENTRYPER);
        QString name = base;
        for (int i = 2; taken.count(name); ++i)
            name = base.chopped(4) + QStringLiteral("-%1.txt").arg(i);
        taken.insert(name);
        paths.push_back(dir.filePath(name));
    }
    for (size_t i = 0; i < notes.size(); ++i) {
        const QFileInfo existing(paths[i]);
        if (!existing.exists() && !existing.isSymLink())
            continue;
        QFile file(paths[i]);
        const bool ours = !existing.isSymLink() && existing.isFile() &&
                          file.open(QIODevice::ReadOnly) &&
                          file.readLine(200).trimmed() ==
                              QString(kExportMark + keyOf(notes[i])).toUtf8().trimmed();
        if (!ours) {
            say(QStringLiteral("cannot export into %1: %2 is in the way and was not written by an "
                               "export of this note; nothing was written")
                    .arg(folder, existing.fileName()));
            return ShellFailed;
        }
    }

    const QString defaultTab = TranslateOr(104, "General");
    for (size_t i = 0; i < notes.size(); ++i) {
        const Sticky& n = notes[i];
        QStringList lines;
        lines << kExportMark + keyOf(n);
        lines << QStringLiteral("Title: ") + oneLine(n.TITLEBAR);
        lines << QStringLiteral("Subject: ") + oneLine(n.SUBJECT);
        lines << QStringLiteral("Created: ") + stampText(n.ENTRYDATE, n.ENTRYTIME);
        lines << QStringLiteral("Changed: ") + stampText(n.CHANGEDATE, n.CHANGETIME);
        if (isLocked(n)) {
            lines << QString()
                  << QStringLiteral("This note is locked with a password: its text and time "
                                    "slips are not exported.");
        } else {
            const auto tabs =
                notes::splitTabs(notes::splitSoundHeader(n.NOTETEXT, nullptr), defaultTab);
            for (const notes::NoteTab& tab : tabs) {
                QString text = tab.text;
                text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                lines << QString() << QStringLiteral("== %1 ==").arg(oneLine(tab.name))
                      << trimmedEnd(text);
            }
            const auto own = slips.find({n.ENTRYDATE, n.ENTRYTIME});
            if (own != slips.end())
                lines << notes::saveAsTextLines({}, own->second);
        }
        for (QString& l : lines)
            l = trimmedEnd(l);
        QSaveFile file(paths[i]);
        const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            say(QStringLiteral("cannot write %1: %2 (%3 of %4 notes written)")
                    .arg(paths[i], file.errorString())
                    .arg(i)
                    .arg(notes.size()));
            return ShellFailed;
        }
    }
    return 0;
}

} // namespace pinwell::app
