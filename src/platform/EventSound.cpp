#include "platform/EventSound.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <canberra.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pinwell::platform {

namespace {

// Every event sound uses the same id, so that the one playing can be cut off.
constexpr std::uint32_t kSoundId = 1;

// Requests are numbered. A sound is "done" when it has finished, failed to
// start, been cut off, or been replaced in the queue before it started; the
// player is silent once every request up to the newest is done.
struct Player
{
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::string> pendingFile; // the newest request not yet started
    std::uint64_t pendingNumber = 0;
    std::uint64_t requested = 0; // number of the newest request
    std::uint64_t done = 0;      // every request up to this one is done
    bool workerRunning = false;
    ca_context* context = nullptr; // used by the worker thread only
};

// The player is never destroyed: the worker thread, and the threads the
// sound library starts for each sound, may still run while the process ends,
// after static objects are gone.
Player& player()
{
    static Player* p = new Player;
    return *p;
}

void markDone(std::uint64_t number)
{
    Player& p = player();
    {
        std::lock_guard guard(p.lock);
        if (number > p.done)
            p.done = number;
    }
    p.changed.notify_all();
}

// Called by the sound library, on a thread of its own, when a sound ends for
// whatever reason (played out, cut off, failed).
void soundEnded(ca_context*, std::uint32_t, int, void* userdata)
{
    markDone(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(userdata)));
}

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes to stderr whenever it cannot open a device, which on a machine
// without sound is every time. It offers a hook for those messages; the hook
// is installed through the already shared library rather than by linking
// ALSA, because the sound library picks its back end at run time and may not
// use ALSA at all. The library handle stays open so that the hook stays set.
void silenceAlsaMessages()
{
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&ignoreAlsaMessage);
}

ca_context* openContext()
{
    silenceAlsaMessages();
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return nullptr;
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Pinwell", CA_PROP_APPLICATION_ID,
                            "pinwell", nullptr);
    return context;
}

// Starts one sound. Returns false when it could not start; otherwise
// soundEnded() is called for it later.
bool start(ca_context* context, const std::string& file, std::uint64_t number)
{
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return false;
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, file.c_str());
    ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
    ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    const int result =
        ca_context_play_full(context, kSoundId, props, &soundEnded,
                             reinterpret_cast<void*>(static_cast<std::uintptr_t>(number)));
    ca_proplist_destroy(props);
    return result == CA_SUCCESS;
}

void workerLoop()
{
    Player& p = player();
    for (;;) {
        std::string file;
        std::uint64_t number = 0;
        {
            std::unique_lock guard(p.lock);
            p.changed.wait(guard, [&p] { return p.pendingFile.has_value(); });
            file = std::move(*p.pendingFile);
            p.pendingFile.reset();
            number = p.pendingNumber;
        }
        // No lock of ours is held inside the sound library: it calls
        // soundEnded() (which takes the lock) from its own threads, and
        // sometimes from within these calls.
        if (!p.context)
            p.context = openContext();
        bool started = false;
        if (p.context) {
            ca_context_cancel(p.context, kSoundId);
            started = start(p.context, file, number);
        }
        if (!started)
            markDone(number);
    }
}

std::atomic<EventSound::RequestObserver> g_requestObserver{nullptr};

} // namespace

void EventSound::setRequestObserver(RequestObserver observer)
{
    g_requestObserver.store(observer);
}

bool EventSound::play(const QString& filePath)
{
    if (const RequestObserver observer = g_requestObserver.load())
        observer(filePath);
    const QFileInfo info(filePath);
    if (filePath.isEmpty() || !info.isFile() || !info.isReadable())
        return false;
    std::string file = QFile::encodeName(info.absoluteFilePath()).toStdString();

    Player& p = player();
    {
        std::lock_guard guard(p.lock);
        // A request still waiting is simply replaced: it would be cut off at
        // once anyway.
        p.pendingFile = std::move(file);
        p.pendingNumber = ++p.requested;
        if (!p.workerRunning) {
            std::thread(workerLoop).detach();
            p.workerRunning = true;
        }
    }
    p.changed.notify_all();
    return true;
}

bool EventSound::waitUntilSilent(int msecs)
{
    Player& p = player();
    std::unique_lock guard(p.lock);
    return p.changed.wait_for(guard, std::chrono::milliseconds(qMax(0, msecs)),
                              [&p] { return p.done >= p.requested; });
}

} // namespace pinwell::platform
