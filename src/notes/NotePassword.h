#pragma once

#include <QString>

namespace pinwell::notes {

// Width of the note's password field (and of the entry that asks for it).
inline constexpr int PasswordLength = 20;

// Whether the text typed at the password prompt opens a note whose stored
// password is `stored`.
//
// Both sides are taken as the 20-character field they live in: trailing
// blanks do not count, and letters compare without regard to case (each
// character is upper-cased on its own, so "é" matches "É" but "ß" does not
// turn into "SS" and match "ss"). Lengths count characters, not UTF-16
// units, so a password of emoji is cut where the field would cut it.
//
// A stored value longer than the field is cut to its first 20 characters:
// that is all the password entries ever let anyone type, so nobody is locked
// out by a value that came in from elsewhere. A typed text that still has
// non-blank characters after its 20th is refused instead of being cut: it is
// not the stored password, and accepting it would accept any text that merely
// starts with the password. The prompt's entry holds 20 characters, so a user
// never reaches this case through the window.
//
// Two blank texts match; callers ask only for notes whose password is not
// blank.
bool passwordMatches(const QString& typed, const QString& stored);

} // namespace pinwell::notes
