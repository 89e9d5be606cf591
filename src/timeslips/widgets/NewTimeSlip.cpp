/*
 * The form for one slip: new or changed, or just shown for Delete and View. The constructor builds
 * the entries and fills them from m_slip, taken from the table's record. Typed values stay in the
 * entries until OK, while the stopwatch start is kept in m_slip's LASTDATE and LASTTIME at once.
 * done() then reads the entries back (takeEntries, for Insert and Change only) and writes through
 * the table as the request says. It closes only if both succeed; otherwise the form stays open.
 * While the stopwatch runs on an editable form, a one-second timer keeps the elapsed text current.
 */
#include "timeslips/widgets/NewTimeSlip.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace pinwell::timeslips {

namespace {

const QString WindowName = QStringLiteral("NewTimeSlip");
const QString DatePicture = QStringLiteral("d017b");
const QString TimePicture = QStringLiteral("t07b");
constexpr int CommentLength = 128;

QString withoutFirstAmpersand(QString text)
{
    // Only the first '&' goes: "A&B &C" becomes "AB &C".
    const qsizetype amp = text.indexOf(u'&');
    if (amp >= 0)
        text.remove(amp, 1);
    return text;
}

QString formTitle(Request request)
{
    if (request == Request::View)
        return QStringLiteral("View Record");
    // The titles reuse the list window's Insert, Change and Delete button texts, followed by the
    // slips' own name.
    const int message = request == Request::Insert ? 225 : request == Request::Change ? 226 : 227;
    return withoutFirstAmpersand(Translate(message) + u' ' + Translate(219));
}

QLineEdit* entry(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLabel* prompt(int message, QLineEdit* buddy, QWidget* parent)
{
    auto* l = new QLabel(Translate(message) + u':', parent);
    // The label's shortcut key then moves focus to its entry.
    l->setBuddy(buddy);
    return l;
}

bool isRunning(const Sticky3& slip)
{
    // A stopped stopwatch has LASTDATE 0, which toggleStopwatch sets when stopping.
    return slip.LASTDATE != 0;
}

qint64 elapsedNow(const Sticky3& slip)
{
    return elapsedHundredths(slip.LASTDATE, slip.LASTTIME, platform::Clock::now());
}

} // namespace

NewTimeSlipWindow::NewTimeSlipWindow(Request request, Sticky3Table& table, QWidget* parent)
    : QDialog(parent), m_request(request), m_table(table), m_slip(table.rec)
{
    setObjectName(WindowName);
    setWindowTitle(formTitle(request));

    m_comment = entry("SUBJECT", this);
    m_comment->setMaxLength(CommentLength);
    m_date = entry("LOGDATE", this);
    m_weekday = new QLabel(this);
    m_weekday->setObjectName(QStringLiteral("WEEKDAY"));
    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName(QStringLiteral("ELAPSED"));
    // A narrow face where there is one, at the size of the other texts.
    QFont narrow = m_elapsed->font();
    narrow.setFamilies({QStringLiteral("Arial Narrow"), narrow.family()});
    narrow.setStretch(QFont::SemiCondensed);
    m_elapsed->setFont(narrow);
    m_time = entry("LOGTIME", this);
    m_hours = entry("HOURS", this);
    m_rate = entry("RATE", this);
    for (QLineEdit* e : {m_hours, m_rate})
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_erase = new QToolButton(this);
    m_erase->setObjectName(QStringLiteral("ERASE"));
    m_erase->setIcon(platform::picture(QStringLiteral("void.ico")));
    m_erase->setToolTip(Translate(222) + QStringLiteral(": 0"));
    // Reached by Tab but not focused by a click, so clicking it leaves focus in the rate entry.
    m_erase->setFocusPolicy(Qt::TabFocus);
    m_ok = new QPushButton(Translate(4), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(Translate(5), this);
    m_cancel->setObjectName(QStringLiteral("CANCEL"));
    m_stopwatch = new QPushButton(this);
    m_stopwatch->setObjectName(QStringLiteral("STOPWATCH"));
    m_rounding = new QPushButton(QStringLiteral("..."), this);
    m_rounding->setObjectName(QStringLiteral("ROUNDING"));
    // The menu's three choices, split at '|' as in showRoundingMenu, one per line.
    m_rounding->setToolTip(Translate(230).split(u'|').join(u'\n'));
    // Without auto-default these never become the Enter target, which stays with OK.
    for (QPushButton* b : {m_cancel, m_stopwatch, m_rounding})
        b->setAutoDefault(false);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_erase, &QToolButton::clicked, this, &NewTimeSlipWindow::eraseRate);
    connect(m_stopwatch, &QPushButton::clicked, this, &NewTimeSlipWindow::toggleStopwatch);
    connect(m_rounding, &QPushButton::clicked, this, &NewTimeSlipWindow::showRoundingMenu);
    // The weekday follows the date as it is typed, blank while it does not read as a date.
    connect(m_date, &QLineEdit::textChanged, this, &NewTimeSlipWindow::showWeekday);

    const platform::DialogUnits units(font());
    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(prompt(220, m_comment, this), row, 0);
    grid->addWidget(m_comment, row++, 1, 1, 3);
    grid->addWidget(prompt(115, m_date, this), row, 0);
    grid->addWidget(m_date, row, 1);
    grid->addWidget(m_weekday, row, 2);
    grid->addWidget(m_elapsed, row++, 3);
    grid->addWidget(prompt(116, m_time, this), row, 0);
    grid->addWidget(m_time, row++, 1);
    grid->addWidget(prompt(221, m_hours, this), row, 0);
    grid->addWidget(m_hours, row, 1);
    grid->addWidget(m_rounding, row++, 2, Qt::AlignLeft);
    grid->addWidget(prompt(222, m_rate, this), row, 0);
    grid->addWidget(m_rate, row, 1);
    grid->addWidget(m_erase, row++, 2, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    for (QLineEdit* e : {m_date, m_time, m_hours, m_rate})
        e->setMinimumWidth(units.x(70));
    // Twice the width of the erase button beside the rate.
    m_rounding->setFixedWidth(m_erase->sizeHint().width() * 2);
    m_comment->setMinimumWidth(units.x(200));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stopwatch);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Tab order as the form reads.
    setTabOrder(m_comment, m_date);
    setTabOrder(m_date, m_time);
    setTabOrder(m_time, m_hours);
    setTabOrder(m_hours, m_rate);
    setTabOrder(m_rate, m_erase);
    setTabOrder(m_erase, m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_stopwatch);
    setTabOrder(m_stopwatch, m_rounding);

    // Delete and View only show the slip: entries read-only and the three tool buttons off, while
    // OK stays usable to confirm a delete.
    const bool readOnly = request == Request::Delete || request == Request::View;
    for (QLineEdit* e : {m_comment, m_date, m_time, m_hours, m_rate})
        e->setReadOnly(readOnly);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(m_erase), static_cast<QAbstractButton*>(m_stopwatch),
          static_cast<QAbstractButton*>(m_rounding)})
        b->setEnabled(!readOnly);

    showRecord();
    m_comment->setFocus();
}

void NewTimeSlipWindow::showRecord()
{
    m_comment->setText(m_slip.SUBJECT);
    m_date->setText(pictures::format(DatePicture, m_slip.LOGDATE));
    m_time->setText(pictures::format(TimePicture, m_slip.LOGTIME));
    m_hours->setText(hoursText(m_slip.HOURS.units).trimmed());
    m_rate->setText(rateText(m_slip.RATE.units).trimmed());
    showWeekday();
    showStopwatch();
}

void NewTimeSlipWindow::showWeekday()
{
    const std::optional<qint64> date = pictures::deformat(DatePicture, m_date->text());
    m_weekday->setText(date ? weekdayText(qint32(*date)) : QString());
}

void NewTimeSlipWindow::showStopwatch()
{
    const bool running = isRunning(m_slip);
    // Message 224 labels the button while the stopwatch runs, 223 while it is stopped.
    m_stopwatch->setText(Translate(running ? 224 : 223));
    m_elapsed->setText(running ? elapsedText(elapsedNow(m_slip)) : QString());
    // The timer runs only while there is something to count, and never
    // behind a form that only shows.
    if (running && m_request != Request::Delete && m_request != Request::View) {
        // Not started again if already running, so the ticks keep their phase.
        if (!m_tick.isActive())
            m_tick.start(1000, this);
    } else {
        m_tick.stop();
    }
}

void NewTimeSlipWindow::timerEvent(QTimerEvent* event)
{
    // Other timers are passed on to QDialog.
    if (event->timerId() == m_tick.timerId())
        m_elapsed->setText(isRunning(m_slip) ? elapsedText(elapsedNow(m_slip)) : QString());
    else
        QDialog::timerEvent(event);
}

void NewTimeSlipWindow::toggleStopwatch()
{
    if (isRunning(m_slip)) {
        // Stopping needs the hours entry to read; otherwise it is refused and the stopwatch keeps
        // running.
        const std::optional<qint64> hours = readHours(m_hours->text());
        if (!hours) {
            refuse(m_hours, Translate(221));
            return;
        }
        // Hours 2.50 and 1 h 20 min elapsed: 250 + 133 = 383, shown as 3.83.
        qint64 total = *hours + stopwatchHundredths(elapsedNow(m_slip));
        // What does not fit the field stays as it was rather than wrapping.
        if (readHours(hoursText(total)))
            m_hours->setText(hoursText(total).trimmed());
        // The start is cleared in either case, so the stopwatch stops.
        m_slip.LASTDATE = 0;
        m_slip.LASTTIME = 0;
    } else {
        // Only m_slip changes here; the start reaches the file when the slip is written.
        const StdDateTime now = platform::Clock::stamp();
        m_slip.LASTDATE = now.date;
        m_slip.LASTTIME = now.time;
    }
    showStopwatch();
}

void NewTimeSlipWindow::applyRounding(Rounding rule)
{
    const std::optional<qint64> hours = readHours(m_hours->text());
    if (!hours) {
        refuse(m_hours, Translate(221));
        return;
    }
    // A rounding that would no longer fit leaves the hours as typed.
    if (const std::optional<qint64> rounded = roundedUp(*hours, rule))
        m_hours->setText(hoursText(*rounded).trimmed());
    m_hours->setFocus();
}

void NewTimeSlipWindow::eraseRate()
{
    // Through rateText, so the 0 looks like any other rate shown.
    m_rate->setText(rateText(0).trimmed());
}

void NewTimeSlipWindow::showRoundingMenu()
{
    QMenu menu(this);
    // With fewer than three parts in the message, the missing items get empty text.
    const QStringList items = Translate(230).split(u'|');
    const Rounding rules[] = {Rounding::Quarters, Rounding::Halves, Rounding::WholeUnits};
    for (int i = 0; i < 3; ++i) {
        const Rounding rule = rules[i];
        menu.addAction(items.value(i), this, [this, rule] { applyRounding(rule); });
    }
    // Opens just below the button and blocks until a choice is made or the menu is dismissed.
    menu.exec(m_rounding->mapToGlobal(QPoint(0, m_rounding->height())));
}

void NewTimeSlipWindow::refuse(QLineEdit* entry, const QString& name)
{
    platform::Dialogs::instance().messageBox(
        name + QStringLiteral(": \"") + entry->text().trimmed() +
            QStringLiteral("\" is not a valid entry for this field."),
        windowTitle(), platform::Dialogs::Icon::Exclamation, platform::Dialogs::Ok,
        platform::Dialogs::Ok);
    entry->setFocus();
    // All the text is selected so that typing replaces it.
    entry->selectAll();
}

bool NewTimeSlipWindow::takeEntries()
{
    // Checked in the form's order: date, time, hours, rate. The first failure is refused and stops
    // the rest.
    const std::optional<qint64> date = pictures::deformat(DatePicture, m_date->text());
    if (!date) {
        refuse(m_date, Translate(115));
        return false;
    }
    const std::optional<qint64> time = pictures::deformat(TimePicture, m_time->text());
    if (!time) {
        refuse(m_time, Translate(116));
        return false;
    }
    const std::optional<qint64> hours = readHours(m_hours->text());
    if (!hours) {
        refuse(m_hours, Translate(221));
        return false;
    }
    const std::optional<qint64> rate = readRate(m_rate->text());
    if (!rate) {
        refuse(m_rate, Translate(222));
        return false;
    }
    // m_slip changes only after all four entries have read, so a refusal leaves it as it was.
    m_slip.SUBJECT = m_comment->text().left(CommentLength);
    m_slip.LOGDATE = qint32(*date);
    m_slip.LOGTIME = qint32(*time);
    m_slip.HOURS.units = *hours;
    m_slip.RATE.units = *rate;
    return true;
}

bool NewTimeSlipWindow::write()
{
    store::StoreError rc = store::NoError;
    switch (m_request) {
    case Request::Insert:
        rc = m_table.add();
        break;
    case Request::Change:
        rc = m_table.put();
        break;
    case Request::Delete:
        rc = m_table.remove();
        break;
    case Request::View:
        // View writes nothing and closes as if written.
        return true;
    }
    if (rc != store::NoError) {
        // The form stays open with what was typed, to try again or cancel.
        platform::Dialogs::instance().generalError(
            QStringLiteral("The time slip could not be written.\r\rFile: ") + m_table.filePath(),
            store::storeErrorText(rc), windowTitle());
        return false;
    }
    // After a successful insert its rate becomes the default that prepareNewSlip gives the next
    // new slip.
    if (m_request == Request::Insert)
        settings::writeText(platform::SettingsStore::user(), Setting::TimeSheetBillRate,
                            rateSettingText(m_slip.RATE.units));
    return true;
}

void NewTimeSlipWindow::done(int result)
{
    // Every accept, including OK, passes through here; returning before QDialog::done keeps the
    // form open.
    if (result == QDialog::Accepted) {
        // Delete skips reading the entries, since they cannot have changed.
        if (m_request == Request::Insert || m_request == Request::Change) {
            if (!takeEntries())
                return;
        }
        if (!write())
            return;
    }
    // The timer stops on every close, accepted or cancelled.
    m_tick.stop();
    QDialog::done(result);
}

bool NewTimeSlip(Request request, Sticky3Table& table, QWidget* parent)
{
    QPointer<NewTimeSlipWindow> window = new NewTimeSlipWindow(request, table, parent);
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    platform::WindowPositionStore positions;
    positions.fetch(WindowName, window);
    const int answer = window->exec();
    if (!window)
        return false; // the parent went and took the window with it
    positions.update(WindowName, window);
    delete window;
    // True only when the form closed by OK and its write succeeded.
    return answer == QDialog::Accepted;
}

void prepareNewSlip(Sticky3& slip, const Sticky& note)
{
    slip = Sticky3{};
    slip.ENTRYPER = note.ENTRYPER;
    slip.ENTRYDATE = note.ENTRYDATE;
    slip.ENTRYTIME = note.ENTRYTIME;
    // The new slip is logged at the moment the form opens.
    const StdDateTime now = platform::Clock::stamp();
    slip.LOGDATE = now.date;
    slip.LOGTIME = now.time;
    // A missing or unreadable saved rate gives 0.
    slip.RATE.units = rateFromSetting(
        settings::readText(platform::SettingsStore::user(), Setting::TimeSheetBillRate));
}

} // namespace pinwell::timeslips
