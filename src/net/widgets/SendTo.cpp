/*
 * Sends a note to an address-book entry chosen by its place in the book, waiting in a local event
 * loop so other windows keep working. The entry is read, a SendRequest is built with the program's
 * user name, and a SendNoteJob runs the send on its own thread; its finished signal stores the
 * result and ends the loop. An accepted note is announced and beeps; any other outcome goes to the
 * error window unless the program is shutting down.
 */
#include "net/widgets/SendTo.h"

#include "core/ProgramState.h"
#include "core/TestHooks.h"
#include "net/SendNote.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>

namespace pinwell::net {

namespace {

bool addressBookEntry(int entry, Sticky4& out)
{
    // Entries count from 1 in main-key order; e.g. entry 3 takes three reads. A number past the
    // end, or a book that cannot be opened or positioned, gives false.
    if (entry < 1)
        return false;
    Sticky4Table book(ProgramState::instance().DataDirectory);
    if (book.open() != store::NoError || book.setToStart(Sticky4::MAIN_KEY) != store::NoError)
        return false;
    for (int k = 1; book.next() == store::NoError; ++k)
        if (k == entry) {
            out = book.rec;
            return true;
        }
    return false;
}

} // namespace

void sendNoteTo(const Sticky& note, int entry, QWidget* parent)
{
    Sticky4 address;
    if (!addressBookEntry(entry, address))
        return;
    const SendRequest request = sendRequest(note, address, ProgramState::instance().UserName);
    SendResult result;
    {
        SendNoteJob job(request);
        QEventLoop loop;
        bool done = false;
        QObject::connect(&job, &SendNoteJob::finished, &loop, [&](const SendResult& r) {
            result = r;
            done = true;
            loop.quit();
        });
        if (parent)
            parent->setCursor(Qt::BusyCursor);
        job.start();
        // done is checked in case finished was already delivered before the loop starts.
        if (!done)
            loop.exec();
        if (parent)
            parent->unsetCursor();
        if (!done) // the program is ending: nothing more to say
            return;
    }
    if (result.outcome == SendResult::Outcome::Accepted) {
        say(QStringLiteral("note sent to ") + request.connectionName);
        QApplication::beep();
        return;
    }
    // A session that is ending does not wait for anyone to read it.
    if (ProgramState::instance().ShuttingDown != 0)
        return;
    const SendMessage m = sendOutcomeMessage(request, result);
    platform::Dialogs::instance().generalError(m.mainText, m.secondLine, m.title);
}

} // namespace pinwell::net
