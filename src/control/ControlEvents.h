#pragma once

// Events posted to the control window (WindowRegistry::post to
// ProgramState::ControlThread) by the hot keys, the tray icon and other
// windows. The numbers are the ones the program has always used; a crash
// report names the event it was handling by its number. The platform's own
// events (close-down, restore, gain focus, close) are in platform::Event.
namespace pinwell::control::ControlEvent {

// The commands of the hot keys (and of the clipboard log's fixed key).
inline constexpr int NewNote = 0x400;
inline constexpr int OpenNotes = 0x406;
inline constexpr int ManageNotes = 0x40C;
inline constexpr int FindNotes = 0x412;
inline constexpr int ShowNotes = 0x418;
inline constexpr int HideNotes = 0x424;
inline constexpr int ClipboardLog = 0x430;

// The tray icon's mouse actions, and a tray host that (re)started.
inline constexpr int TrayLeftClick = 0x941;
inline constexpr int TrayRightClick = 0x942;
inline constexpr int TrayDoubleClick = 0x943;
inline constexpr int TrayRightDoubleClick = 0x944;
inline constexpr int TrayIconLost = 0x945;

} // namespace pinwell::control::ControlEvent
