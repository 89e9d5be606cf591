#include "sync/ExitStep.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "platform/store/StoreError.h"
#include "sync/FtpSynchronize.h"
#include "sync/NotesFileCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <utility>

namespace pinwell {

namespace {
// A log-off can run the step twice (the session asks, then announces the
// end); one roll-back copy per run of the program is enough, and a second one
// would push a good older copy out of the ring.
bool rollBackWritten = false;
} // namespace

void resetExitStepForTests()
{
    rollBackWritten = false;
}

int writeRollBackCopy(platform::SettingsStore& settings, const QString& dataDirectory,
                      QString* name, QString* problems)
{
    const QString notes = QDir(dataDirectory).filePath(QStringLiteral("JOTBOX.TPS"));
    if (!QFileInfo::exists(notes))
        return store::FileNotFound;
    int n = pinwell::settings::readInt(settings, Setting::FTPRollBack) + 1;
    if (n < 1 || n > 10)
        n = 1;
    const QString copyName = QStringLiteral("JOTBOX.%1").arg(n, 3, 10, QLatin1Char('0'));
    if (name)
        *name = copyName;
    // Only a file that passes the check goes into the ring: a damaged one
    // would push the good copies out, one exit at a time. The check and the
    // copy share one read lock, and the snapshot replaces the old copy of
    // that number in one rename, so there is never a moment without it.
    QString found;
    const int rc =
        store::Database::copyCheckedSnapshot(notes, QDir(dataDirectory).filePath(copyName), &found);
    if (problems)
        *problems = found;
    if (rc != store::NoError)
        return rc; // the ring and its number stay as they were
    pinwell::settings::writeNumber(settings, Setting::FTPRollBack, n);
    sync::clearDamageMarker(dataDirectory);
    return store::NoError;
}

void ApplicationExitStep(int first, int second)
{
    ApplicationExitStep(first, second, {});
}

void ApplicationExitStep(int first, int second, const std::function<void(int mode)>& upload)
{
    ProgramState& state = ProgramState::instance();
    if (second == 0 || first == 1) {
        auto& registry = platform::WindowRegistry::instance();
        state.ShuttingDown = 1;
        for (auto it = state.OpenNotes.rbegin(); it != state.OpenNotes.rend(); ++it)
            registry.post(it->windowId, platform::Event::CloseDown);
        state.OpenNotes.clear();
        for (const OpenNote& n : state.OpeningNotes)
            registry.post(n.windowId, platform::Event::CloseDown);
        state.OpeningNotes.clear();
        // Note windows live on this thread: let them close and save now,
        // knowing that the program is ending (no sounds, no questions).
        QCoreApplication::sendPostedEvents(nullptr, platform::NumberedEvent::type());
        state.ShuttingDown = 0;
    }

    if (upload && sync::exitUploadDue()) {
        if (sync::syncRunActive()) {
            sync::queueExitUpload();
        } else {
            const int silent = std::exchange(state.SyncSilent, 0);
            upload(sync::Upload);
            state.SyncSilent = silent;
        }
    }

    platform::SettingsStore& settings = platform::SettingsStore::user();
    if (!pinwell::settings::readFlag(settings, Setting::FTPShutdownSync) && !rollBackWritten &&
        !state.DataDirectory.isEmpty()) {
        rollBackWritten = writeRollBackCopy(settings, state.DataDirectory) == store::NoError;
    }
}

} // namespace pinwell
