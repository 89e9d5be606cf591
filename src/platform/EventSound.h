#pragma once

#include <QString>

namespace pinwell::platform {

// Short sounds for events (a note opens, closes, is thrown away, an alarm is
// due), played from .wav files through libcanberra.
//
// Playing never blocks the caller: the file is handed to a worker thread that
// starts it and returns to waiting. One event sound plays at a time: a new
// one cuts off the one still playing, so a burst of events (many notes
// opening at start) does not pile up into noise.
//
// Where the machine has no sound device, or the file is not a sound the
// library can read, nothing is heard and nothing is reported: not to the
// caller, not on the terminal. Safe to call from any thread.
class EventSound
{
public:
    // Starts playing the sound file at filePath (absolute, or relative to the
    // current directory) and returns at once. Returns false, and plays
    // nothing, when there is no readable file at that path.
    static bool play(const QString& filePath);

    // Waits up to msecs for the sounds asked for so far to end (to let the
    // last sound finish before the process ends, say). Returns true when
    // nothing is playing or waiting to play.
    static bool waitUntilSilent(int msecs);

    // Sees every request, on the caller's thread, before anything is checked
    // or played: tests use it to learn which sounds were asked for, whether
    // or not the machine can play them. nullptr (the default) for none.
    using RequestObserver = void (*)(const QString& filePath);
    static void setRequestObserver(RequestObserver observer);
};

} // namespace pinwell::platform
