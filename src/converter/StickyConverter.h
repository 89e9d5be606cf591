#pragma once

#include <QString>
#include <functional>

namespace pinwell::converter {

// The steps of a conversion in the order they run.
enum class Step {
    OpenInput,    // the older notes table in JOTBOX.TPS
    CreateOutput, // CONV0001.TPS, made anew
    OpenOutput,
    BatchMode,
    Copy,        // one record at a time
    Flush,       // both tables leave batch mode
    RebuildKeys, // of the output
    Verify,      // the output against the older table, inside the replacing transaction
    Replace,     // the older table gives way to the output, in one transaction
    Done,
};

struct ConversionResult
{
    bool ok = false; // the notes table of JOTBOX.TPS now has the current layout
    Step failedAt = Step::Done;
    int error = 0;      // the store's error code; 0 when the output failed the check
    QString errorText;  // the store's text, or the driver's own for error 90
    qint64 records = 0; // records copied into the output
    bool outputRemoved = false;
    // The notes table already has the current layout, or the file holds
    // none (an empty file): nothing was written. ok stays false.
    bool nothingToConvert = false;

    // Failures up to and including the check of the output are shown to the
    // user; a failed replacement is not, the older table is still there and
    // the next start of jotbox runs the converter again.
    bool reportable() const { return !ok && !nothingToConvert && failedAt <= Step::Verify; }
    // What the user is told: the failure, or that there was nothing to do.
    QString message() const
    {
        return nothingToConvert ? errorText : QStringLiteral("Error: ") + errorText;
    }
};

// Rewrites the notes table STICKY of JOTBOX.TPS from the older layout into
// the current one, through the staging file CONV0001.TPS.
//
// JOTBOX.TPS changes in one SQLite transaction only: the older table is
// checked against the staged copy record by record and field by field, then
// dropped and replaced by it. Any failure, a crash or a kill before that
// transaction commits leaves the file as it was; the other tables of the file
// and JOTBOX2.TPS are never written.
//
// Run it on a thread that holds no other table handle on JOTBOX.TPS or
// CONV0001.TPS: it shares the thread's connections and drops a table
// under them.
class StickyConverter
{
public:
    // The data directory; empty means the current directory.
    explicit StickyConverter(QString directory = {});

    static QString outputFileName(); // "CONV0001.TPS"

    // Called once the copy starts, before the first record (count 0).
    void setStartedHandler(std::function<void()> handler) { m_started = std::move(handler); }
    // Called after every record added to the output, with the count so far.
    void setProgressHandler(std::function<void(qint64)> handler)
    {
        m_progress = std::move(handler);
    }
    // A seam for tests: called when each step has done its work (for Copy
    // after every record, for Replace just before the commit). A non-zero
    // store error code fails the conversion there as if the store had
    // reported it.
    void setCheckpoint(std::function<int(Step, qint64)> hook) { m_checkpoint = std::move(hook); }

    ConversionResult run();

private:
    QString m_directory;
    std::function<void()> m_started;
    std::function<void(qint64)> m_progress;
    std::function<int(Step, qint64)> m_checkpoint;
};

} // namespace pinwell::converter
