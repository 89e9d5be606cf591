#pragma once

#include "platform/WindowRegistry.h"

#include <QString>
#include <utility>

// Events posted to a note window (WindowRegistry::post to its window id),
// mostly by the control window's commands on all notes. The numbers are the
// ones the program has always used; a crash report names the event it was
// handling by its number. Restack shares its number with
// control::ControlEvent::NewNote: each window reads only its own events. The
// platform's own events (close-down, restore, gain focus, close) are in
// platform::Event.
namespace pinwell::notes::NoteEvent {

inline constexpr int Restack = 0x400;       // bring the note to the front
inline constexpr int Tile = 0x501;          // move to the place set by setTilePosition
inline constexpr int HideByToggle = 0x510;  // hidden by the tray's double click
inline constexpr int Show = 0x511;          // shown again
inline constexpr int HideByCommand = 0x512; // hidden by Hide All Notes
// A subject was renamed (the notes of that subject took the new name in the
// file); posted as a SubjectRenamedEvent, which carries the names.
inline constexpr int SubjectRenamed = 0x520;

} // namespace pinwell::notes::NoteEvent

namespace pinwell::notes {

// NoteEvent::SubjectRenamed with what was renamed: the notes of `per` filed
// under `oldName` are now filed under `newName`. Posted straight to the note
// window (QCoreApplication::postEvent), as WindowRegistry::post carries
// numbers only.
class SubjectRenamedEvent : public platform::NumberedEvent
{
public:
    SubjectRenamedEvent(QString user, QString from, QString to)
        : platform::NumberedEvent(NoteEvent::SubjectRenamed), per(std::move(user)),
          oldName(std::move(from)), newName(std::move(to))
    {
    }
    const QString per;
    const QString oldName;
    const QString newName;
};

} // namespace pinwell::notes
