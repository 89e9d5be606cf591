/*
 * Asks how an FTP synchronisation should settle its two copies of the notes: keep the local notes
 * and update the server, keep the server's and update the local computer, or (only in form 1,
 * shown after a run that did not complete) work offline, either now or until a date and time. A
 * stacked widget holds two pages: page 1 has the method and its buttons, page 2 takes the
 * offline-until moment and stores it in the user's settings. Each button handler sets m_choice
 * before accepting, and done maps any rejection to Cancel. GetSyncType runs the window modally and
 * returns that choice, and form 1 skips the window altogether while the stored offline moment is
 * still ahead.
 */
#include "sync/widgets/GetSyncType.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/widgets/DatePicker.h"
#include "platform/Clock.h"
#include "platform/settings/SettingsStore.h"
#include "platform/widgets/DialogUnits.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/WindowPositionStore.h"
#include "sync/FtpSynchronize.h"
#include "sync/SyncSchedule.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pinwell::sync {

namespace {

// The same picture both formats and deformats each field, so a shown value parses back to the
// number it came from.
const QString DatePicture = QStringLiteral("d017b");
const QString TimePicture = QStringLiteral("t07");

// A 32-pixel icon aligned to the top, so it sits level with the first line of the explanation
// beside it.
QLabel* pictureLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(platform::picture(QString::fromLatin1(name)).pixmap(32, 32));
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

// simplified() collapses the blanks left by joining translations: text 64 begins with a blank, so
// joining it after u' ' gives two blanks, which become one.
QLabel* explanation(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.simplified(), parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// autoDefault is off so a focused button does not take Enter; only OK on page 1 is made the
// default.
QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Only form 1 can skip itself; every other form always shows the window.
bool GetSyncTypeWindow::skipsItself(int form)
{
    if (form != 1)
        return false;
    const platform::SettingsStore& settings = platform::SettingsStore::user();
    return offlineMomentAhead(settings::readInt(settings, Setting::FTPNextSyncDate),
                              settings::readInt(settings, Setting::FTPNextSyncTime),
                              platform::Clock::stamp());
}

GetSyncTypeWindow::GetSyncTypeWindow(int form, QWidget* parent) : QDialog(parent), m_form(form)
{
    setObjectName(QStringLiteral("GetSyncType"));
    setWindowTitle(form == 1 ? TranslateOr(71, "FTP Synchronization Problem")
                             : TranslateOr(59, "FTP Synchronization"));
    const platform::DialogUnits du(font());

    m_pages = new QStackedWidget(this);

    // Page 1: which copy wins.
    auto* methodPage = new QWidget(m_pages);
    // The form 1 title is padded with a blank on each side, as the page 2 group title is.
    m_group = new QGroupBox(
        form == 1 ? u' ' + TranslateOr(70, "Last Synchronization Did Not Complete") + u' '
                  : TranslateOr(60, "Synchronization Method"),
        methodPage);
    m_keepLocal = new QRadioButton(
        TranslateOr(61, "Keep notes on local computer; Update Remote Server"), m_group);
    m_keepLocal->setObjectName(QStringLiteral("KEEPLOCAL"));
    m_keepRemote = new QRadioButton(
        TranslateOr(65, "Keep notes on remote server; Update Local Computer"), m_group);
    m_keepRemote->setObjectName(QStringLiteral("KEEPREMOTE"));
    // KeepLocal starts checked, so OK with no other click answers KeepLocal.
    m_keepLocal->setChecked(true);
    auto* grid = new QGridLayout(m_group);
    // Column 0 holds the icons at a fixed minimum width; column 1, which stretches, holds the
    // wrapped explanations.
    grid->setColumnMinimumWidth(0, du.x(24));
    grid->addWidget(m_keepLocal, 0, 0, 1, 2);
    grid->addWidget(pictureLabel("home.ico", m_group), 1, 0);
    grid->addWidget(
        explanation(TranslateOr(62, "The notes on the local computer will be saved") + u' ' +
                        TranslateOr(63, "and the notes on the FTP server will be "
                                        "discarded.") +
                        u' ' + TranslateOr(64, " The local computer copy is the master copy."),
                    m_group),
        1, 1);
    // The empty row 2 keeps the two options apart.
    grid->setRowMinimumHeight(2, du.y(6));
    grid->addWidget(m_keepRemote, 3, 0, 1, 2);
    grid->addWidget(pictureLabel("notes2.ico", m_group), 4, 0);
    grid->addWidget(
        explanation(TranslateOr(66, "The notes on the local computer will be discarded,") + u' ' +
                        TranslateOr(67, "and the notes on the remote FTP server will be used.") +
                        u' ' + TranslateOr(68, " The FTP server has the master copy of the notes."),
                    m_group),
        4, 1);
    grid->setColumnStretch(1, 1);

    m_offline = button(TranslateOr(69, "&Work OffLine"), "WORKOFFLINE", methodPage);
    m_offlineUntil =
        button(TranslateOr(210, "&Work OffLine Until ..."), "WORKOFFLINEUNTIL", methodPage);
    auto* ok = button(TranslateOr(4, "OK"), "OK", methodPage);
    ok->setDefault(true);
    auto* cancel = button(TranslateOr(5, "Cancel"), "CANCEL", methodPage);
    auto* methodButtons = new QHBoxLayout;
    methodButtons->addWidget(m_offline);
    methodButtons->addWidget(m_offlineUntil);
    methodButtons->addStretch(1);
    methodButtons->addWidget(ok);
    methodButtons->addWidget(cancel);
    auto* methodLayout = new QVBoxLayout(methodPage);
    methodLayout->addWidget(m_group);
    methodLayout->addLayout(methodButtons);
    // Forms other than 1 hide both offline buttons, leaving the two methods and Cancel.
    m_offline->setVisible(form == 1);
    m_offlineUntil->setVisible(form == 1);

    // Page 2: offline until when.
    auto* untilPage = new QWidget(m_pages);
    auto* untilGroup = new QGroupBox(
        u' ' + TranslateOr(210, "&Work OffLine Until ...").remove(u'&') + u' ', untilPage);
    m_date = new QLineEdit(untilGroup);
    m_date->setObjectName(QStringLiteral("NEXTDATE"));
    m_time = new QLineEdit(untilGroup);
    m_time->setObjectName(QStringLiteral("NEXTTIME"));
    auto* calendar = button(QStringLiteral("..."), "CALENDAR", untilGroup);
    calendar->setMaximumWidth(du.x(16));
    auto* tomorrow = new QToolButton(untilGroup);
    tomorrow->setObjectName(QStringLiteral("TOMORROW"));
    tomorrow->setIcon(platform::picture(QStringLiteral("day1.ico")));
    tomorrow->setToolTip(QStringLiteral("Tomorrow"));
    auto* week = new QToolButton(untilGroup);
    week->setObjectName(QStringLiteral("SEVENDAYS"));
    week->setIcon(platform::picture(QStringLiteral("day7.ico")));
    week->setToolTip(QStringLiteral("In seven days"));
    // Hidden until acceptUntil rejects an entry; showUntilPage hides it again on each visit.
    m_untilError = new QLabel(untilGroup);
    m_untilError->setObjectName(QStringLiteral("UNTILERROR"));
    m_untilError->setStyleSheet(QStringLiteral("color: #b00000"));
    m_untilError->hide();
    auto* untilGrid = new QGridLayout(untilGroup);
    untilGrid->addWidget(new QLabel(TranslateOr(115, "Date") + u':', untilGroup), 0, 0);
    untilGrid->addWidget(m_date, 0, 1);
    untilGrid->addWidget(calendar, 0, 2);
    untilGrid->addWidget(tomorrow, 0, 3);
    untilGrid->addWidget(week, 0, 4);
    untilGrid->addWidget(new QLabel(TranslateOr(116, "Time") + u':', untilGroup), 1, 0);
    untilGrid->addWidget(m_time, 1, 1);
    // Spans all six columns, including the stretch column 5, so a long message is not squeezed.
    untilGrid->addWidget(m_untilError, 2, 0, 1, 6);
    m_date->setMaximumWidth(du.x(70));
    m_time->setMaximumWidth(du.x(70));
    untilGrid->setColumnStretch(5, 1);
    auto* ok2 = button(TranslateOr(4, "OK"), "OK2", untilPage);
    auto* cancel2 = button(TranslateOr(5, "Cancel"), "CANCEL2", untilPage);
    auto* untilButtons = new QHBoxLayout;
    untilButtons->addStretch(1);
    untilButtons->addWidget(ok2);
    untilButtons->addWidget(cancel2);
    auto* untilLayout = new QVBoxLayout(untilPage);
    untilLayout->addWidget(untilGroup);
    untilLayout->addStretch(1);
    untilLayout->addLayout(untilButtons);

    m_pages->addWidget(methodPage);
    m_pages->addWidget(untilPage);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    resize(du.size(260, 150));

    // The entries start with the stored moment; the form after a failure
    // proposes an hour from now.
    const platform::SettingsStore& settings = platform::SettingsStore::user();
    StdDateTime start{settings::readInt(settings, Setting::FTPNextSyncDate),
                      settings::readInt(settings, Setting::FTPNextSyncTime)};
    // After a failure the stored moment is replaced by an hour after the clock's current stamp.
    if (form == 1)
        start = oneHourLater(platform::Clock::stamp());
    m_date->setText(pictures::format(DatePicture, start.date));
    m_time->setText(pictures::format(TimePicture, start.time));

    connect(ok, &QPushButton::clicked, this, &GetSyncTypeWindow::acceptMethod);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_offline, &QPushButton::clicked, this, &GetSyncTypeWindow::chooseOffline);
    connect(m_offlineUntil, &QPushButton::clicked, this, &GetSyncTypeWindow::showUntilPage);
    connect(calendar, &QPushButton::clicked, this, &GetSyncTypeWindow::pickDate);
    // Both shortcut buttons change only the date; the time entry keeps its text.
    connect(tomorrow, &QToolButton::clicked, this, [this] { setDaysAhead(1); });
    connect(week, &QToolButton::clicked, this, [this] { setDaysAhead(7); });
    connect(ok2, &QPushButton::clicked, this, &GetSyncTypeWindow::acceptUntil);
    connect(cancel2, &QPushButton::clicked, this, &GetSyncTypeWindow::backToMethod);

    // Restores the position stored under the object name "GetSyncType"; done writes it back on
    // every close.
    platform::WindowPositionStore().fetch(objectName(), this);
}

GetSyncTypeWindow::~GetSyncTypeWindow() = default;

// The 1-based number of the page on show: 1 for the method, 2 for the offline-until entries.
int GetSyncTypeWindow::page() const
{
    return m_pages->currentIndex() + 1;
}

// Reads the radio buttons only when OK is pressed; anything other than KeepRemote counts as
// KeepLocal.
void GetSyncTypeWindow::acceptMethod()
{
    m_choice = m_keepRemote->isChecked() ? KeepRemote : KeepLocal;
    accept();
}

void GetSyncTypeWindow::chooseOffline()
{
    m_choice = WorkOffline;
    accept();
}

void GetSyncTypeWindow::showUntilPage()
{
    m_untilError->hide();
    m_pages->setCurrentIndex(1);
    m_date->setFocus();
}

void GetSyncTypeWindow::pickDate()
{
    // A date entry that does not parse opens the picker with 0 as its current date.
    const qint32 current = qint32(pictures::deformat(DatePicture, m_date->text()).value_or(0));
    const qint32 picked = DatePicker(current, QStringLiteral("Select a Date"), this);
    m_date->setText(pictures::format(DatePicture, picked));
}

void GetSyncTypeWindow::setDaysAhead(int days)
{
    // Counts from the clock's today, not from the date in the entry: pressing the seven-day button
    // twice still gives today plus seven.
    m_date->setText(
        pictures::format(DatePicture, StdDate::addDays(platform::Clock::today(), days)));
}

// Returns false and leaves the window open when an entry does not parse; nothing is stored then.
bool GetSyncTypeWindow::acceptUntil()
{
    const auto date = pictures::deformat(DatePicture, m_date->text());
    const auto time = pictures::deformat(TimePicture, m_time->text());
    // The date is checked first, so when both entries are wrong only the date is reported and
    // focused.
    QLineEdit* wrong = !date ? m_date : !time ? m_time : nullptr;
    if (wrong) {
        m_untilError->setText(wrong == m_date ? QStringLiteral("This is not a date.")
                                              : QStringLiteral("This is not a time."));
        m_untilError->show();
        wrong->setFocus();
        wrong->selectAll();
        return false;
    }
    platform::SettingsStore& settings = platform::SettingsStore::user();
    // Both values are written only after both have parsed, and before accept, so the caller
    // already finds the new moment in the settings.
    settings::writeNumber(settings, Setting::FTPNextSyncDate, *date);
    settings::writeNumber(settings, Setting::FTPNextSyncTime, *time);
    m_choice = WorkOffline;
    accept();
    return true;
}

void GetSyncTypeWindow::backToMethod()
{
    m_pages->setCurrentIndex(0);
}

// Closing on page 2 is ignored and only switches back to page 1.
void GetSyncTypeWindow::closeEvent(QCloseEvent* event)
{
    // The close box and Escape answer as Cancel on page 1; on page 2 they
    // go back to it.
    if (m_pages->currentIndex() == 1) {
        backToMethod();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape and Cancel reach this as a rejection; on page 2 that returns to page 1 instead of closing
// the window.
void GetSyncTypeWindow::done(int result)
{
    if (result == QDialog::Rejected && m_pages->currentIndex() == 1) {
        backToMethod();
        return;
    }
    // Accepting paths have set m_choice already; any rejection that does close the window answers
    // Cancel.
    if (result == QDialog::Rejected)
        m_choice = Cancel;
    platform::WindowPositionStore().update(objectName(), this);
    QDialog::done(result);
}

// Returns WorkOffline without showing anything when form 1 finds the offline moment still ahead.
int GetSyncType(int form, QWidget* parent)
{
    if (GetSyncTypeWindow::skipsItself(form))
        return WorkOffline;
    // The QPointer becomes null if the window is destroyed while exec runs, and then the answer is
    // Cancel.
    QPointer<GetSyncTypeWindow> window = new GetSyncTypeWindow(form, parent);
    // Blocks only the parent's window when there is one, else the whole application.
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    window->exec();
    if (!window)
        return Cancel;
    const int choice = window->choice();
    // The choice is copied out first, because the window is deleted here rather than left to its
    // parent.
    delete window;
    return choice;
}

} // namespace pinwell::sync
