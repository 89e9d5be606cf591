#include "platform/settings/SettingsStore.h"

#include "platform/settings/AtomicFile.h"
#include "platform/settings/SettingsDocument.h"

#include <QDir>
#include <functional>
#include <mutex>
#include <optional>

namespace pinwell::platform {

struct SettingsStore::Private
{
    QString fixedPath; // empty: the current user's file, looked up at each use

    std::mutex mutex;
    // The last version of the file we parsed. cachedIdentity is empty when
    // the document does not stand for any version on disk.
    QString cachedPath;
    std::optional<FileIdentity> cachedIdentity;
    SettingsDocument document;

    QString path() const { return fixedPath.isEmpty() ? userFilePath() : fixedPath; }

    // Brings the cache up to date with the file on disk; the caller holds mutex.
    const SettingsDocument& current()
    {
        const QString p = path();
        const std::optional<FileIdentity> onDisk = AtomicFile::identity(p);
        if (onDisk && cachedIdentity && p == cachedPath && *onDisk == *cachedIdentity)
            return document;
        cachedPath = p;
        cachedIdentity.reset();
        document = SettingsDocument();
        if (!onDisk)
            return document; // missing or not a readable file: every value is absent
        const FileSnapshot snap = AtomicFile::read(p);
        if (snap.status == FileSnapshot::Status::Ok) {
            document = SettingsDocument::parse(snap.data);
            cachedIdentity = snap.identity;
        }
        return document;
    }

    // Applies a change to the file as it stands under the writers' lock; the
    // caller holds mutex.
    bool change(const std::function<bool(SettingsDocument&)>& apply)
    {
        const QString p = path();
        SettingsDocument working;
        const AtomicFile::UpdateResult result =
            AtomicFile::update(p, [&](const FileSnapshot& snap) -> std::optional<QByteArray> {
                if (snap.status != FileSnapshot::Status::Ok)
                    working = SettingsDocument(); // missing: start a new file
                else if (cachedIdentity && p == cachedPath && snap.identity == *cachedIdentity)
                    working = document; // nobody changed it since we parsed it
                else
                    working = SettingsDocument::parse(snap.data);
                if (!apply(working))
                    return std::nullopt;
                return working.serialize();
            });
        if (!result.ok) {
            cachedIdentity.reset(); // read again next time rather than trust the cache
            return false;
        }
        cachedPath = p;
        document = std::move(working);
        if (result.written || result.identity.size >= 0)
            cachedIdentity = result.identity;
        else
            cachedIdentity.reset(); // nothing to change and still no file
        return true;
    }
};

SettingsStore::SettingsStore() : d(std::make_unique<Private>()) {}

SettingsStore::SettingsStore(const QString& filePath) : d(std::make_unique<Private>())
{
    d->fixedPath =
        filePath.isEmpty() ? QString() : QDir::cleanPath(QDir().absoluteFilePath(filePath));
}

SettingsStore::~SettingsStore() = default;

SettingsStore& SettingsStore::user()
{
    static SettingsStore store;
    return store;
}

QString SettingsStore::userFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/Hollin/Pinwell.conf"));
}

QString SettingsStore::filePath() const
{
    return d->path();
}

QString SettingsStore::read(const QString& subkey, const QString& name) const
{
    std::lock_guard lock(d->mutex);
    return d->current().value(subkey, name).value_or(QString());
}

int SettingsStore::readInt(const QString& subkey, const QString& name) const
{
    bool ok = false;
    const int n = read(subkey, name).trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

bool SettingsStore::write(const QString& subkey, const QString& name, const QString& value)
{
    std::lock_guard lock(d->mutex);
    return d->change([&](SettingsDocument& doc) { return doc.setValue(subkey, name, value); });
}

bool SettingsStore::writeNumber(const QString& subkey, const QString& name, long long value)
{
    return write(subkey, name, QString::number(value));
}

bool SettingsStore::writeValues(const QString& subkey,
                                const std::vector<std::pair<QString, QString>>& nameValues)
{
    std::lock_guard lock(d->mutex);
    return d->change([&](SettingsDocument& doc) {
        bool changed = false;
        for (const auto& [name, value] : nameValues)
            changed = doc.setValue(subkey, name, value) || changed;
        return changed;
    });
}

bool SettingsStore::remove(const QString& subkey, const QString& name)
{
    std::lock_guard lock(d->mutex);
    return d->change([&](SettingsDocument& doc) { return doc.removeValue(subkey, name); });
}

} // namespace pinwell::platform
