// Note properties and attaching, offscreen unless QT_QPA_PLATFORM says
// otherwise:
//   build/bench/PropertiesUiBench [--runs N]
// - the properties window of a note of 12 tabs, shown with 2,000 folders,
//   beside a bare dialog with four tabs and a combo box of the same strings;
// - the attach window shown over 300 desktop windows, beside working out
//   the list of those windows alone;
// - the control window's attachment scan of 300 windows for 1,000 attached
//   notes, half of them by a search text, beside the same notes all attached
//   by title.
// Each figure is the median of the runs (30 unless given).
#include "Checked.h"
#include "Measure.h"
#include "control/ControlCommands.h"
#include "control/ControlServices.h"
#include "core/AttachScan.h"
#include "core/NoteFileName.h"
#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "notes/AttachWindows.h"
#include "notes/NoteDocument.h"
#include "notes/widgets/AttachNote.h"
#include "notes/widgets/MainProperties.h"
#include "platform/WindowList.h"
#include "platform/settings/SettingsStore.h"
#include "platform/widgets/Pictures.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace pinwell;

namespace {

int g_runs = 30;

// Showing and then handling pending events puts the first layout and paint inside the timed run.
void shown(QWidget* w)
{
    w->show();
    QApplication::processEvents();
}

// Prints one row: our time, the floor's time and their ratio. For example, 12.00 ms over 4.00 ms
// gives 3.00x, and a zero floor prints 0.00x.
void report(const char* what, double ours, const char* floorName, double floor)
{
    std::printf("%-44s %8.2f ms   %-30s %8.2f ms   %.2fx\n", what, ours, floorName, floor,
                floor > 0 ? ours / floor : 0.0);
}

// A window list that always says it is available and returns whatever was put in windows. The
// attach window therefore sees the same 300 windows on every run, whatever the real desktop holds.
class FixedWindows : public platform::WindowList
{
public:
    bool available() const override { return true; }
    std::vector<platform::DesktopWindow> topLevelWindows() override { return windows; }
    std::vector<platform::DesktopWindow> windows;
};

// A control host whose window list is the preset windows. Starting a note window only counts,
// other requests do nothing, and the screen is always 1920 by 1080.
class CountingHost : public control::ControlHost
{
public:
    void startNoteWindow(NoteMode, const NoteArgument&) override { ++opened; }
    void setTilePosition(int, int, int) override {}
    void setTrayPicture(const QString&) override {}
    QSize screenSize() override { return {1920, 1080}; }
    void showTrayMenu() override {}
    void closeControlWindow() override {}
    std::vector<platform::DesktopWindow> topLevelWindows() override { return windows; }
    std::vector<platform::DesktopWindow> windows;
    int opened = 0;
};

// Each window gets its own id and title, numbered from 0, and this machine's host name.
std::vector<platform::DesktopWindow> desktopWindows(int count)
{
    std::vector<platform::DesktopWindow> out;
    const QString host = platform::thisHostName();
    for (int i = 0; i < count; ++i)
        out.push_back({quint64(0x400000 + i),
                       QStringLiteral("Document %1 - Some Editor of Texts").arg(i), true,
                       qint64(100000 + i), host});
    return out;
}

void addNotes(const QString& dir, int count, bool halfBySearch)
{
    StickyTable t(dir);
    CHECKED(t.open());
    CHECKED(t.beginBatch());
    for (int i = 0; i < count; ++i) {
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("BEN");
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = i + 1;
        t.rec.TITLEBAR = QStringLiteral("Attached %1").arg(i);
        // In the mixed file odd notes attach by search text; all other notes attach by the title
        // of window i × 7. Only i up to 42 gives a title among the 300 windows (42 × 7 = 294):
        // note 3 names window 21, while note 50 names window 350, which is absent.
        const QString attachment =
            halfBySearch && i % 2 == 1
                ? QString(QChar(notes::AttachmentSearchMark)) + QStringLiteral("Report %1").arg(i)
                : QStringLiteral("Document %1 - Some Editor of Texts").arg(i * 7);
        // The rectangle and the attachment are packed together into FILENAME.
        t.rec.FILENAME = notes::packFileName(QRect(10, 10, 200, 150), attachment);
        t.rec.NOTETEXT = "attached";
        CHECKED(t.add());
    }
    CHECKED(t.flush());
}

double scanMs(const QString& dir, platform::SettingsStore& settings)
{
    ProgramState& state = ProgramState::instance();
    CountingHost host;
    host.windows = desktopWindows(300);
    control::ControlServices services;
    control::ControlCommands commands(host, settings, state, services);
    StickyTable sticky(dir);
    CHECKED(sticky.open());
    commands.setNotesTable(&sticky);
    commands.CheckAlarms(); // reads the attached notes
    // Resetting the shared AttachScan state keeps whatever an earlier scan of the other file left
    // behind out of this one.
    AttachScan::instance() = AttachScan{};
    return medianMs(g_runs, [&] {
        // Dismissed attachments are cleared before every scan, so each timed run starts from the
        // same empty set.
        state.DismissedAttachments.clear();
        commands.AttachmentScan();
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs")
            g_runs = std::max(1, QByteArray(argv[i + 1]).toInt());
    platform::initPictures();

    ProgramState& state = ProgramState::instance();
    state.DataDirectory = home.path();
    state.EntryPer = QStringLiteral("BEN");
    state.StartDirectory = home.path();

    // 2,000 folders of the user, and a note of 12 tabs.
    QStringList folders;
    {
        // Folder names are zero-padded to four digits, Folder 0000 to Folder 1999, and kept in
        // folders for the bare dialog's combo box.
        Sticky2Table subjects(home.path());
        CHECKED(subjects.open());
        CHECKED(subjects.beginBatch());
        for (int i = 0; i < 2000; ++i) {
            subjects.rec.ENTRYPER = QStringLiteral("BEN");
            subjects.rec.SUBJECT = QStringLiteral("Folder %1").arg(i, 4, 10, QLatin1Char('0'));
            folders << subjects.rec.SUBJECT;
            CHECKED(subjects.add());
        }
        CHECKED(subjects.flush());
        std::vector<notes::NoteTab> tabs;
        // Twelve tabs of 2,000 characters each, composed into the stored note text.
        for (int t = 1; t <= 12; ++t)
            tabs.push_back(
                {t, QStringLiteral("Tab %1").arg(t), {}, QString(2000, QLatin1Char('x'))});
        StickyTable notes(home.path());
        CHECKED(notes.open());
        notes.rec.ENTRYPER = QStringLiteral("BEN");
        notes.rec.ENTRYDATE = 79000;
        notes.rec.ENTRYTIME = 1;
        notes.rec.TITLEBAR = QStringLiteral("Twelve tabs");
        // Folder 1000 is one of the 2,000 folders added above.
        notes.rec.SUBJECT = QStringLiteral("Folder 1000");
        notes.rec.NOTETEXT = notes::composeStored(tabs, QString());
        CHECKED(notes.add());
    }
    notes::NoteDocument doc(home.path());
    CHECKED(doc.open());
    // Reads back the note just added, by the same key values it was stored with.
    CHECKED(doc.read(NoteKey(79000, 1, QStringLiteral("BEN"))));
    doc.loadText(QStringLiteral("General"));

    // The window lives on the lambda's stack, so its destruction also falls inside each timed run.
    const double properties = medianMs(g_runs, [&] {
        notes::MainPropertiesWindow w(doc);
        shown(&w);
    });
    // The floor is a dialog with four tabs: an editable combo box of the same 2,000 folder names
    // on the first, and a tree of 12 rows on the fourth. All children are owned by the dialog.
    const double bare = medianMs(g_runs, [&] {
        QDialog d;
        auto* sheet = new QTabWidget(&d);
        for (const char* name : {"General", "Address", "Protection", "Tabs"})
            sheet->addTab(new QWidget, QString::fromLatin1(name));
        auto* combo = new QComboBox;
        combo->setEditable(true);
        combo->addItems(folders);
        (new QVBoxLayout(sheet->widget(0)))->addWidget(combo);
        auto* list = new QTreeWidget;
        (new QVBoxLayout(sheet->widget(3)))->addWidget(list);
        for (int t = 1; t <= 12; ++t)
            list->addTopLevelItem(new QTreeWidgetItem({QString::number(t), QStringLiteral("Tab")}));
        (new QVBoxLayout(&d))->addWidget(sheet);
        shown(&d);
    });
    report("properties, 12 tabs, 2,000 folders", properties, "bare dialog, same strings", bare);

    FixedWindows windows;
    windows.windows = desktopWindows(300);
    Sticky record;
    record.TITLEBAR = QStringLiteral("Attached");
    QString search;
    // The attach window is built over the fixed 300 windows with an empty search string.
    const double attach = medianMs(g_runs, [&] {
        notes::AttachNoteWindow w(record, windows, search);
        shown(&w);
    });
    const double listAlone = medianMs(g_runs, [&] {
        const auto rows =
            notes::attachableWindows(windows.topLevelWindows(), 0, notes::AttachContext::current());
        // A count other than 300 is reported on stderr, and the time still counts.
        if (rows.size() != 300)
            std::fprintf(stderr, "bench: %zu rows listed, not 300\n", rows.size());
    });
    report("attach window, 300 windows", attach, "their list alone", listAlone);

    // Two files of 1,000 attached notes: in one every odd note attaches by search text, in the
    // other all attach by title.
    QTemporaryDir mixed, titles;
    addNotes(mixed.path(), 1000, true);
    addNotes(titles.path(), 1000, false);
    platform::SettingsStore settings(home.filePath(QStringLiteral("bench.conf")));
    // Both scans share one settings file.
    const double mixedScan = scanMs(mixed.path(), settings);
    const double titleScan = scanMs(titles.path(), settings);
    report("scan, 1,000 attached (half by search)", mixedScan, "1,000 attached by title",
           titleScan);
    return 0;
}
