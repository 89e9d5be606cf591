#pragma once

// Notes in a test's data folder and note windows on them, for the window tests.
#include "app/widgets/Subsystems.h"
#include "core/NoteKey.h"
#include "core/Tables.h"
#include "notes/widgets/NoteWindow.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace pinwell::testing {

// A note of user TST made on standard date 79000 at `time`; returns its NoteKey.
inline QString storeNote(const QString& dir, const QByteArray& text, int time, int color,
                         const std::function<void(Sticky&)>& more = {})
{
    StickyTable t(dir);
    EXPECT_EQ(t.open(), 0);
    t.rec.ENTRYPER = QStringLiteral("TST");
    t.rec.ENTRYDATE = 79000;
    t.rec.ENTRYTIME = time;
    t.rec.TITLEBAR = QStringLiteral("Stored");
    t.rec.USECOLOR = quint8(color);
    t.rec.NOTETEXT = text;
    if (more)
        more(t.rec);
    EXPECT_EQ(t.add(), 0);
    return NoteKey(79000, time, QStringLiteral("TST")).toString();
}

inline std::optional<Sticky> loadNote(const QString& dir, const QString& key)
{
    const auto k = NoteKey::parse(key);
    StickyTable t(dir);
    if (!k || t.open() != 0)
        return std::nullopt;
    t.rec.ENTRYPER = k->per();
    t.rec.ENTRYDATE = k->date();
    t.rec.ENTRYTIME = k->time();
    if (t.get(Sticky::ENTRY_KEY) != 0)
        return std::nullopt;
    return t.rec;
}

// A shown note window, or nullptr when it did not open.
inline NoteWindow* openNoteWindow(const QString& key, const QString& mode)
{
    const auto argument = NoteArgument::parse(key);
    if (!argument)
        return nullptr;
    auto* w = new NoteWindow(NoteMode(mode.toInt()), *argument, app::noteServices());
    if (w->open() != NoteWindow::Opening::Opened) {
        delete w;
        return nullptr;
    }
    w->show();
    return w;
}

} // namespace pinwell::testing
