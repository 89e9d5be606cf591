#pragma once

#include "core/Tables.h"

class QWidget;

namespace pinwell::net {

// Sends the note (a copy: the window may close meanwhile) to the entry-th
// address-book entry (1-based, in name and location order). The other
// windows go on while it waits; a note that arrived beeps, anything else is
// said in the program's error window. An entry that is not there does
// nothing.
void sendNoteTo(const Sticky& note, int entry, QWidget* parent);

} // namespace pinwell::net
