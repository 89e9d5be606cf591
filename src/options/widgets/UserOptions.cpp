/*
 * Builds and runs the modal options window: seven tab builders create the controls and keep
 * pointers to them in members, the constructor reads the stored OptionsValues from the settings
 * and the data directory's ini file and shows them, and values() collects the controls back into a
 * copy of those stored values. OK goes through accept(), which checks the values, warns once about
 * changed hot keys another program holds, updates the session start entry, writes the values and
 * applies them to ProgramState, and stays open when any step fails. Many buttons act at once
 * instead of on OK: flag colours, backup and restore, rollback, synchronisation, reindexing and
 * the data directory each write settings or files straight away, and Cancel does not undo them.
 * runUserOptions creates the window and places it on the primary screen when it has no parent.
 */
#include "options/widgets/UserOptions.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "options/Autostart.h"
#include "options/DataFiles.h"
#include "platform/Dialogs.h"
#include "platform/GlobalHotKeys.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/WindowPositionStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pinwell::options {

namespace {
using platform::Dialogs;

// Message n with a colon after it, or the design text (which has one).
QString withColon(int n, const char* design)
{
    // An empty or blank message n means the design text is used as it stands, so it must carry its
    // own colon. For example, "Inactive Transparency" becomes "Inactive Transparency:", while "My
    // Password:" is kept as it is.
    QString t = Translate(n).trimmed();
    if (t.isEmpty())
        return QString::fromUtf8(design);
    return t.endsWith(QLatin1Char(':')) ? t : t + QLatin1Char(':');
}

// The object name matters: focusField finds a control by this name (Refusal::field), so renaming a
// control breaks the jump to the field that was refused.
QCheckBox* check(QWidget* parent, const char* name, int message, const char* design)
{
    auto* box = new QCheckBox(TranslateOr(message, design), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A maxLength of zero or below leaves QLineEdit's own default limit in place.
QLineEdit* entry(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// QSpinBox clamps any later setValue to this range, so an out-of-range stored value is shown
// clamped and is written back clamped on OK.
QSpinBox* spin(QWidget* parent, const char* name, int min, int max)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    return s;
}

QString colorName(int n)
{
    // n runs from 1 to 7 and picks names[n - 1] with message 14 + n. For example, n = 1 gives
    // message 15, falling back to "Yellow". An n outside 1 to 7 reads past the table.
    static const char* const names[] = {"Yellow", "Blue",   "Green", "Red",
                                        "Purple", "Orange", "Pink"};
    return TranslateOr(14 + n, names[n - 1]);
}

// Colours as the settings keep them: red in the low byte.
QColor toColor(int value)
{
    // Blue is the third byte. For example, 0x0000FF gives QColor(255, 0, 0) and 0xFF0000 gives
    // QColor(0, 0, 255). Bits above the low 24 are ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QString errorTitle()
{
    return QStringLiteral("Error Occurred");
}

// Whether the notes could be moved into the folder: tried by making a file
// there, as the user the program runs as.
bool canWriteIn(const QString& folder)
{
    // QTemporaryFile replaces the XXXXXX with unique characters, and open() creates the file. The
    // file is removed again when probe goes out of scope, because auto-removal is on by default. A
    // folder that is missing or not writable makes open() fail.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".pinwell-XXXXXX")));
    return probe.open();
}
} // namespace

// The tab builders must run before showValues, because they create the controls that the member
// pointers point to, and showValues and the paint methods dereference every one of them.
UserOptions::UserOptions(platform::SettingsStore& settings, OptionsServices services,
                         QWidget* parent)
    : QDialog(parent), m_settings(settings), m_services(std::move(services))
{
    setObjectName(QStringLiteral("UserOptions"));
    setWindowTitle(QStringLiteral("Pinwell - ") + TranslateOr(142, "Options"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);

    m_tabs = new QTabWidget(this);
    m_tabs->setUsesScrollButtons(false); // every tab in sight
    m_tabs->addTab(generalTab(), TranslateOr(143, "General"));
    m_tabs->addTab(notesTab(), TranslateOr(79, "Notes"));
    m_tabs->addTab(flagsTab(), TranslateOr(144, "Flags"));
    m_tabs->addTab(clipboardTab(), QStringLiteral(" Clipboard "));
    m_tabs->addTab(hotKeysTab(), TranslateOr(145, "Hotkeys"));
    m_tabs->addTab(syncTab(), TranslateOr(146, "Synchronization"));
    m_tabs->addTab(rollBackTab(), TranslateOr(147, "Rollback"));

    auto* buttons = new QDialogButtonBox(this);
    // As the default button, OK is what Enter presses in any entry field, so Enter goes through
    // the same checks as a click.
    auto* ok = buttons->addButton(TranslateOr(4, "&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    buttons->addButton(TranslateOr(5, "&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    auto* help = buttons->addButton(TranslateOr(148, "&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("help"));
    // When no help service is given, the button is greyed out, and the lambda checks again in case
    // it is reached anyway.
    help->setEnabled(bool(m_services.help));
    // accepted is routed to the overriding accept(), which can return without closing. Only its
    // last step calls QDialog::accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &UserOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (m_services.help)
            m_services.help();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // The ini file is the one in the data directory the program is running from, not the one typed
    // in the Rollback tab.
    const QString ini =
        QDir(ProgramState::instance().DataDirectory).filePath(QStringLiteral("pinwell.ini"));
    // m_stored is the baseline: values() starts from a copy of it, so fields with no control keep
    // their stored values, and accept compares each hot key against it.
    m_stored = OptionsValues::read(m_settings, ini);
    showValues(m_stored);
    // The directory field shows the running directory, set after showValues. backup and restore
    // overwrite it with the folder they chose.
    m_dataDirectory->setText(ProgramState::instance().DataDirectory);
    // The box reflects the session's actual start entry rather than a stored option, and accept
    // compares against autostartEnabled() again before changing the entry.
    m_startWithSession->setChecked(autostartEnabled());
    fillRollBackList();
    paintFlagEntries();
    paintSyncButton();
    m_initials->setFocus();
}

// The page is created without a parent, and QTabWidget::addTab takes it over. The same holds for
// every tab builder.
QWidget* UserOptions::generalTab()
{
    auto* page = new QWidget;
    auto* identity = new QGroupBox(TranslateOr(149, " Identity "), page);
    auto* form = new QFormLayout(identity);
    // Initials are limited to 3 characters and full names to 64, and values() trims both.
    m_initials = entry(identity, "initials", 3);
    m_fullName = entry(identity, "fullName", 64);
    form->addRow(TranslateOr(150, "&Initials:"), m_initials);
    form->addRow(TranslateOr(168, "&Full Name:"), m_fullName);

    auto* options = new QGroupBox(TranslateOr(151, " User Options"), page);
    auto* box = new QVBoxLayout(options);
    m_sortNotes = check(options, "sortNotes", 152, "Do not sort \"Show All Notes\" by subject");
    m_hideToolbar = check(options, "hideToolbar", 153, "Hide Toolbar on Notes");
    m_popupSkip =
        check(options, "popupSkip", 155, "Force menu popup always in bottom right corner");
    m_popupFocus =
        check(options, "popupFocus", 203, "Bring all active notes to foreground during popup");
    m_noGuestAccount =
        check(options, "noGuestAccount", 238, "Do not open Pinwell when using a guest account");
    // No message of the language file says this: the text is English alone.
    m_startWithSession = new QCheckBox(QStringLiteral("&Start Pinwell when I log in"), options);
    m_startWithSession->setObjectName(QStringLiteral("startWithSession"));
    m_startWithSession->setToolTip(QDir::toNativeSeparators(autostartFilePath()));
    for (QWidget* w : {m_sortNotes, m_hideToolbar, m_popupSkip, m_popupFocus, m_noGuestAccount,
                       m_startWithSession})
        box->addWidget(w);
    m_taskOpenLast = new QComboBox(options);
    m_taskOpenLast->setObjectName(QStringLiteral("taskOpenLast"));
    // The item order is the stored taskOpenLast value, from 0 to 3, which showValues clamps to.
    // Reordering the items changes the meaning of values already saved.
    m_taskOpenLast->addItems(
        {TranslateOr(158, "Create New Note"), TranslateOr(159, "Open Last Created Note"),
         TranslateOr(160, "Open Last Changed Note"), TranslateOr(218, "Hide / Show All Notes")});
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(TranslateOr(156, "&Double-Click:"), options);
    label->setBuddy(m_taskOpenLast);
    row->addWidget(label);
    row->addWidget(m_taskOpenLast, 1);
    box->addLayout(row);

    auto* backup = new QPushButton(TranslateOr(280, "Backup Notes to External Source ..."), page);
    backup->setObjectName(QStringLiteral("backup"));
    auto* restore =
        new QPushButton(TranslateOr(281, "Restore Notes from External Source ..."), page);
    restore->setObjectName(QStringLiteral("restore"));
    // Backup and restore act as soon as they are clicked. They do not wait for OK and are not
    // undone by Cancel.
    connect(backup, &QPushButton::clicked, this, &UserOptions::backup);
    connect(restore, &QPushButton::clicked, this, &UserOptions::restore);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(identity);
    layout->addWidget(options);
    layout->addWidget(backup);
    layout->addWidget(restore);
    layout->addStretch();
    return page;
}

QWidget* UserOptions::notesTab()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(TranslateOr(103, " Note Options "), page);
    auto* box = new QVBoxLayout(group);
    m_smallTitleBar =
        check(group, "smallTitleBar", 154, "Display Small Title Bar (with no Min/Max)");
    m_playSounds = check(group, "playSounds", 213, "Play sounds when opening and closing notes");
    m_autoTitle = check(group, "autoTitle", 216, "Auto create title when begin typing note");
    m_confirmDelete = check(group, "confirmDelete", 217, "Confirm when deleting notes");
    for (QWidget* w : {m_smallTitleBar, m_playSounds, m_autoTitle, m_confirmDelete})
        box->addWidget(w);
    auto* form = new QFormLayout;
    m_defaultColor = new QComboBox(group);
    m_defaultColor->setObjectName(QStringLiteral("defaultColor"));
    // Item index + 1 is the stored defaultColor. For example, index 0 ("Yellow") is stored as 1,
    // and values() and showValues convert in both directions.
    for (int n = 1; n <= 7; ++n)
        m_defaultColor->addItem(colorName(n));
    m_transparency = spin(group, "inactiveTransparency", 0, 100);
    m_transparency->setSuffix(QStringLiteral("%"));
    // The wide range admits negative values, since a vertical adjustment can go either way.
    m_adjustDown = spin(group, "noteAdjustDown", -9999, 9999);
    form->addRow(TranslateOr(157, "Default Color:"), m_defaultColor);
    form->addRow(withColon(214, "Inactive Transparency:"), m_transparency);
    form->addRow(QStringLiteral("Desktop Vertical Adjust:"), m_adjustDown);
    box->addLayout(form);

    auto* net = new QGroupBox(TranslateOr(241, " Networking "), page);
    auto* netBox = new QVBoxLayout(net);
    m_enableNetworking = check(net, "enableNetworking", 242, "Enable Networking");
    m_networkHide = check(net, "networkHide", 243, "Display notes immediately when receiving");
    m_networkSenderName =
        check(net, "networkSenderName", 244, "Attach sender's name to end of note");
    for (QWidget* w : {m_enableNetworking, m_networkHide, m_networkSenderName})
        netBox->addWidget(w);
    auto* netForm = new QFormLayout;
    // Ports run from 1 to 65535, so a stored 0 would be shown as 1 and saved as 1 on OK.
    m_networkPort = spin(net, "networkPort", 1, 65535);
    m_networkPassword = entry(net, "networkPassword", 35);
    m_networkPassword->setEchoMode(QLineEdit::Password);
    netForm->addRow(withColon(245, "Networking port:"), m_networkPort);
    netForm->addRow(withColon(246, "My Password:"), m_networkPassword);
    netBox->addLayout(netForm);
    auto* book = new QPushButton(TranslateOr(251, "Address Book"), net);
    book->setObjectName(QStringLiteral("addressBook"));
    // The address book is optional: without a service the button is disabled, and the lambda
    // checks again before calling it with this window as parent.
    book->setEnabled(bool(m_services.addressBook));
    connect(book, &QPushButton::clicked, this, [this] {
        if (m_services.addressBook)
            m_services.addressBook(this);
    });
    netBox->addWidget(book, 0, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(net);
    layout->addStretch();
    return page;
}

QWidget* UserOptions::flagsTab()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(TranslateOr(198, " Flag Names "), page);
    auto* grid = new QGridLayout(group);
    // There is one row per flag colour n from 1 to 7, placed at grid row n - 1 and kept in
    // m_flagColors and m_flagNames at index n - 1.
    for (int n = 1; n <= 7; ++n) {
        auto* label = new QLabel(colorName(n) + QLatin1Char(':'), group);
        auto* color = new QPushButton(group);
        color->setObjectName(QStringLiteral("flagColor%1").arg(n));
        color->setFixedSize(28, 22);
        color->setToolTip(QStringLiteral("Choose Box Color"));
        // n is captured by value, so each colour button passes its own flag number. The colour is
        // written at once by chooseFlagColor, while the names wait for OK.
        connect(color, &QPushButton::clicked, this, [this, n] { chooseFlagColor(n); });
        // The entry is created without a name and named "flag1" to "flag7" on the next line, so
        // focusField can find it.
        auto* name = entry(group, "", 32);
        name->setObjectName(QStringLiteral("flag%1").arg(n));
        label->setBuddy(name);
        grid->addWidget(label, n - 1, 0);
        grid->addWidget(color, n - 1, 1);
        grid->addWidget(name, n - 1, 2);
        m_flagColors[size_t(n - 1)] = color;
        m_flagNames[size_t(n - 1)] = name;
    }
    grid->setColumnStretch(2, 1);
    auto* defaults = new QPushButton(TranslateOr(272, "Use Default Colors"), page);
    defaults->setObjectName(QStringLiteral("defaultColors"));
    connect(defaults, &QPushButton::clicked, this, &UserOptions::useDefaultColors);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(defaults, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWidget* UserOptions::clipboardTab()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(TranslateOr(259, " Clipboard Manager Options"), page);
    auto* box = new QVBoxLayout(group);
    m_clipboardDisable = check(group, "clipboardDisable", 262, "Disable Clipboard Manager");
    m_clipboardHistoryC =
        check(group, "clipboardHistoryC", 263, "Clear clipboard history during startup");
    box->addWidget(m_clipboardDisable);
    box->addWidget(m_clipboardHistoryC);
    auto* days = new QHBoxLayout;
    m_clipboardDays = spin(group, "clipboardHistoryD", 0, 999);
    m_daysLabel = new QLabel(withColon(264, "Days to keep clipboard history:"), group);
    m_daysLabel->setBuddy(m_clipboardDays);
    days->addWidget(m_daysLabel);
    days->addWidget(m_clipboardDays);
    days->addStretch();
    box->addLayout(days);
    // Clearing the history at startup makes the days setting moot, so toggling the box greys out
    // or re-enables the days entry and its label.
    connect(m_clipboardHistoryC, &QCheckBox::toggled, this, &UserOptions::updateDaysEntry);

    auto* filters = new QGroupBox(TranslateOr(265, " Clipboard Filters "), page);
    auto* grid = new QGridLayout(filters);
    // m_filters holds four entries. Index 0 is the privacy exceptions field, and indexes 1 to 3
    // are the filters, paired with m_filterNames 0 to 2. For example, i = 0 puts "filterName1"
    // beside m_filters[1], which is named "filter1".
    for (int i = 0; i < 3; ++i) {
        m_filterNames[size_t(i)] = entry(filters, "", 32);
        m_filterNames[size_t(i)]->setObjectName(QStringLiteral("filterName%1").arg(i + 1));
        m_filters[size_t(i + 1)] = entry(filters, "", 80);
        m_filters[size_t(i + 1)]->setObjectName(QStringLiteral("filter%1").arg(i + 1));
        grid->addWidget(new QLabel(TranslateOr(266, "Description:"), filters), i, 0);
        grid->addWidget(m_filterNames[size_t(i)], i, 1);
        grid->addWidget(new QLabel(TranslateOr(267, "Filter:"), filters), i, 2);
        grid->addWidget(m_filters[size_t(i + 1)], i, 3);
    }
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(1, 1);
    // The privacy exceptions entry is made after the loop and takes grid row 3, below the three
    // filter rows.
    m_filters[0] = entry(filters, "filter0", 80);
    grid->addWidget(new QLabel(withColon(268, "Clipboard privacy exceptions:"), filters), 3, 0, 1,
                    2);
    grid->addWidget(m_filters[0], 3, 2, 1, 2);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(filters);
    layout->addStretch();
    return page;
}

QWidget* UserOptions::hotKeysTab()
{
    auto* page = new QWidget;
    auto* group =
        new QGroupBox(TranslateOr(161, "Hot Keys (Must restart Pinwell to take effect) "), page);
    auto* grid = new QGridLayout(group);
    // Letters and digits only; shown and stored upper-case.
    static const QRegularExpression keyPattern(QStringLiteral("[A-Za-z0-9]?"));
    // m_hotKeys and hotKeyRows() share indexes, and values(), showValues and accept all walk them
    // side by side.
    for (size_t i = 0; i < hotKeyRows().size(); ++i) {
        const auto& def = hotKeyRows()[i];
        HotKeyControls& c = m_hotKeys[i];
        const QString base = QStringLiteral("hotKey%1").arg(i + 1);
        c.ctrl = new QCheckBox(QStringLiteral("Ctrl"), group);
        c.alt = new QCheckBox(QStringLiteral("Alt"), group);
        c.shift = new QCheckBox(QStringLiteral("Shift"), group);
        c.key = new QLineEdit(group);
        c.ctrl->setObjectName(base + QStringLiteral("Ctrl"));
        c.alt->setObjectName(base + QStringLiteral("Alt"));
        c.shift->setObjectName(base + QStringLiteral("Shift"));
        c.key->setObjectName(base);
        c.key->setMaxLength(1);
        // The key field is about three capital W's wide, enough for its single character.
        c.key->setMaximumWidth(c.key->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 3);
        // Together with the maximum length of 1, the validator admits only an empty field or a
        // single letter or digit.
        c.key->setValidator(new QRegularExpressionValidator(keyPattern, c.key));
        // textEdited fires only on user edits, not on setText, so replacing the text here does not
        // call the lambda again. For example, typing "n" leaves "N" in the field.
        connect(c.key, &QLineEdit::textEdited, c.key, [key = c.key](const QString& text) {
            if (text != text.toUpper())
                key->setText(text.toUpper());
        });
        const int row = int(i);
        grid->addWidget(new QLabel(withColon(def.message, def.design), group), row, 0);
        grid->addWidget(c.ctrl, row, 1);
        grid->addWidget(c.alt, row, 2);
        grid->addWidget(c.shift, row, 3);
        auto* keyLabel = new QLabel(TranslateOr(164, "Key:"), group);
        keyLabel->setBuddy(c.key);
        grid->addWidget(keyLabel, row, 4);
        grid->addWidget(c.key, row, 5);
    }
    grid->setColumnStretch(6, 1);
    // This box is parented to the page, not the group, so it is not one of the grid rows.
    m_noHotKey = check(page, "noHotKey", 271, "Disable all Hot Keys");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(m_noHotKey);
    layout->addStretch();
    return page;
}

// The transfer type index, from 0 to 2, is what is stored, and showValues clamps it to that range.
QWidget* UserOptions::syncTab()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(TranslateOr(165, " FTP Site Information "), page);
    auto* form = new QFormLayout(group);
    m_ftpShutdownSync = check(group, "ftpShutdownSync", 166, "Synchronize Notes with FTP Server");
    form->addRow(m_ftpShutdownSync);
    m_ftpSite = entry(group, "ftpSite", 128);
    m_ftpUser = entry(group, "ftpUser", 35);
    m_ftpPassword = entry(group, "ftpPassword", 35);
    m_ftpPassword->setEchoMode(QLineEdit::Password);
    m_ftpPassive = new QComboBox(group);
    m_ftpPassive->setObjectName(QStringLiteral("ftpPassive"));
    m_ftpPassive->addItems({QStringLiteral("Normal Transfer"), QStringLiteral("Passive Transfer"),
                            QStringLiteral("Secure SSL Transfer")});
    m_ftpDirectory = entry(group, "ftpDirectory", 128);
    m_ftpPort = spin(group, "ftpPort", 0, 65535);
    // A port of 0, the spin box's minimum, is shown as "(default)" instead of a number.
    m_ftpPort->setSpecialValueText(QStringLiteral("(default)"));
    form->addRow(TranslateOr(167, "FTP Address:"), m_ftpSite);
    form->addRow(TranslateOr(168, "Username:"), m_ftpUser);
    form->addRow(TranslateOr(169, "Password:"), m_ftpPassword);
    form->addRow(TranslateOr(170, "Transfer Type:"), m_ftpPassive);
    form->addRow(TranslateOr(171, "Directory:"), m_ftpDirectory);
    form->addRow(TranslateOr(172, "Port override:"), m_ftpPort);

    m_ftpAsWebpage =
        check(group, "ftpAsWebpage", 277, "Also Synchronize Notes as Mobile Web Pages");
    m_ftpWebpageName = entry(group, "ftpWebpageName", 32);
    m_ftpWebpageType = new QComboBox(group);
    m_ftpWebpageType->setObjectName(QStringLiteral("ftpWebpageType"));
    m_ftpWebpageType->addItems({TranslateOr(278, "Mobile"), TranslateOr(279, "Full")});
    auto* nameLabel = new QLabel(withColon(275, "Webpage Name:"), group);
    auto* typeLabel = new QLabel(withColon(276, "Webpage format:"), group);
    form->addRow(m_ftpAsWebpage);
    form->addRow(nameLabel, m_ftpWebpageName);
    form->addRow(typeLabel, m_ftpWebpageType);
    // The web-page controls are for those who asked for them.
    if (!settings::readFlag(m_settings, Setting::ShowWebPages))
        for (QWidget* w : std::initializer_list<QWidget*>{m_ftpAsWebpage, m_ftpWebpageName,
                                                          m_ftpWebpageType, nameLabel, typeLabel})
            w->setVisible(false);

    m_syncNow = new QPushButton(TranslateOr(173, "Synchronize with Server Now ..."), page);
    m_syncNow->setObjectName(QStringLiteral("syncNow"));
    // Without a synchronisation service the button is disabled, and synchronizeNow also returns at
    // once.
    m_syncNow->setEnabled(bool(m_services.ftpSynchronize));
    connect(m_syncNow, &QPushButton::clicked, this, &UserOptions::synchronizeNow);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(m_syncNow, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWidget* UserOptions::rollBackTab()
{
    auto* page = new QWidget;
    m_rollBack = new QTreeWidget(page);
    m_rollBack->setObjectName(QStringLiteral("rollBackList"));
    m_rollBack->setRootIsDecorated(false);
    m_rollBack->setHeaderLabels({TranslateOr(174, "File Name"), TranslateOr(175, "Date"),
                                 TranslateOr(176, "Time"), TranslateOr(177, "Size")});
    // The size column is right-aligned in the header here, and in each row by fillRollBackList.
    m_rollBack->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    auto* restoreNow = new QPushButton(TranslateOr(178, "Restore Now ..."), page);
    restoreNow->setObjectName(QStringLiteral("restoreNow"));
    connect(restoreNow, &QPushButton::clicked, this, &UserOptions::restoreNow);

    auto* group = new QGroupBox(QStringLiteral(" Database "), page);
    auto* box = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    m_dataDirectory = entry(group, "dataDirectory", 255);
    auto* label = new QLabel(QStringLiteral("Data &Directory:"), group);
    label->setBuddy(m_dataDirectory);
    auto* choose = new QPushButton(QStringLiteral("..."), group);
    choose->setObjectName(QStringLiteral("chooseDirectory"));
    choose->setToolTip(QStringLiteral("New Data Directory"));
    choose->setFixedWidth(choose->fontMetrics().horizontalAdvance(QStringLiteral("...")) * 3);
    // The "..." button only fills in the field. Nothing is written until "Set Directory Now" is
    // pressed.
    connect(choose, &QPushButton::clicked, this, &UserOptions::chooseDataDirectory);
    row->addWidget(label);
    row->addWidget(m_dataDirectory, 1);
    row->addWidget(choose);
    box->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* clean = new QPushButton(QStringLiteral("Clean and Reindex Notes"), group);
    clean->setObjectName(QStringLiteral("cleanReindex"));
    auto* setNow = new QPushButton(QStringLiteral("Set Directory Now"), group);
    setNow->setObjectName(QStringLiteral("setDirectoryNow"));
    connect(clean, &QPushButton::clicked, this, &UserOptions::cleanAndReindex);
    connect(setNow, &QPushButton::clicked, this, &UserOptions::setDirectoryNow);
    buttons->addWidget(clean);
    buttons->addWidget(setNow);
    buttons->addStretch();
    box->addLayout(buttons);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_rollBack, 1);
    layout->addWidget(restoreNow, 0, Qt::AlignLeft);
    layout->addWidget(group);
    return page;
}

// Starting from m_stored keeps every field that has no control. Only the initials, the full name
// and the hot keys are trimmed. Passwords, FTP fields and filters are taken exactly as typed.
OptionsValues UserOptions::values() const
{
    OptionsValues v = m_stored;
    v.userId = m_initials->text().trimmed();
    v.userName = m_fullName->text().trimmed();
    v.sortNotes = m_sortNotes->isChecked();
    v.hideToolbar = m_hideToolbar->isChecked();
    v.popupSkip = m_popupSkip->isChecked();
    v.popupFocus = m_popupFocus->isChecked();
    v.noGuestAccount = m_noGuestAccount->isChecked();
    v.taskOpenLast = m_taskOpenLast->currentIndex();
    v.smallTitleBar = m_smallTitleBar->isChecked();
    v.playSounds = m_playSounds->isChecked();
    v.autoTitle = m_autoTitle->isChecked();
    v.confirmDelete = m_confirmDelete->isChecked();
    // The combo index is 0-based while the stored colour is 1-based, so index 2 becomes
    // defaultColor 3.
    v.defaultColor = m_defaultColor->currentIndex() + 1;
    v.inactiveTransparency = m_transparency->value();
    v.noteAdjustDown = m_adjustDown->value();
    v.enableNetworking = m_enableNetworking->isChecked();
    v.networkHide = m_networkHide->isChecked();
    v.networkSenderName = m_networkSenderName->isChecked();
    v.networkPort = m_networkPort->value();
    v.networkPassword = m_networkPassword->text();
    for (size_t i = 0; i < 7; ++i)
        v.flagNames[i] = m_flagNames[i]->text();
    v.clipboardDisable = m_clipboardDisable->isChecked();
    v.clipboardHistoryC = m_clipboardHistoryC->isChecked();
    v.clipboardHistoryD = m_clipboardDays->value();
    for (size_t i = 0; i < 3; ++i)
        v.filterNames[i] = m_filterNames[i]->text();
    for (size_t i = 0; i < 4; ++i)
        v.filters[i] = m_filters[i]->text();
    for (size_t i = 0; i < m_hotKeys.size(); ++i) {
        const HotKeyControls& c = m_hotKeys[i];
        HotKeyRow& row = v.hotKeys[i];
        row.ctrl = c.ctrl->isChecked();
        row.alt = c.alt->isChecked();
        row.shift = c.shift->isChecked();
        // An empty or blank key field gives a null QChar. Otherwise the first character is taken,
        // upper-cased.
        const QString key = c.key->text().trimmed().toUpper();
        row.key = key.isEmpty() ? QChar() : key[0];
    }
    v.noHotKey = m_noHotKey->isChecked();
    v.ftpShutdownSync = m_ftpShutdownSync->isChecked();
    v.ftpSite = m_ftpSite->text();
    v.ftpUser = m_ftpUser->text();
    v.ftpPassword = m_ftpPassword->text();
    v.ftpPassive = m_ftpPassive->currentIndex();
    v.ftpDirectory = m_ftpDirectory->text();
    v.ftpPort = m_ftpPort->value();
    v.ftpAsWebpage = m_ftpAsWebpage->isChecked();
    v.ftpWebpageName = m_ftpWebpageName->text();
    v.ftpWebpageType = m_ftpWebpageType->currentIndex();
    return v;
}

// Combo indexes are clamped to their item counts here. Spin boxes clamp to their own ranges. Text
// fields take the stored text as it is, subject to their maximum lengths.
void UserOptions::showValues(const OptionsValues& v)
{
    m_initials->setText(v.userId);
    m_fullName->setText(v.userName);
    m_sortNotes->setChecked(v.sortNotes);
    m_hideToolbar->setChecked(v.hideToolbar);
    m_popupSkip->setChecked(v.popupSkip);
    m_popupFocus->setChecked(v.popupFocus);
    m_noGuestAccount->setChecked(v.noGuestAccount);
    m_taskOpenLast->setCurrentIndex(std::clamp(v.taskOpenLast, 0, 3));
    m_smallTitleBar->setChecked(v.smallTitleBar);
    m_playSounds->setChecked(v.playSounds);
    m_autoTitle->setChecked(v.autoTitle);
    m_confirmDelete->setChecked(v.confirmDelete);
    m_defaultColor->setCurrentIndex(std::clamp(v.defaultColor, 1, 7) - 1);
    m_transparency->setValue(v.inactiveTransparency);
    m_adjustDown->setValue(v.noteAdjustDown);
    m_enableNetworking->setChecked(v.enableNetworking);
    m_networkHide->setChecked(v.networkHide);
    m_networkSenderName->setChecked(v.networkSenderName);
    m_networkPort->setValue(v.networkPort);
    m_networkPassword->setText(v.networkPassword);
    for (size_t i = 0; i < 7; ++i)
        m_flagNames[i]->setText(v.flagNames[i]);
    m_clipboardDisable->setChecked(v.clipboardDisable);
    m_clipboardHistoryC->setChecked(v.clipboardHistoryC);
    m_clipboardDays->setValue(v.clipboardHistoryD);
    for (size_t i = 0; i < 3; ++i)
        m_filterNames[i]->setText(v.filterNames[i]);
    for (size_t i = 0; i < 4; ++i)
        m_filters[i]->setText(v.filters[i]);
    for (size_t i = 0; i < m_hotKeys.size(); ++i) {
        const HotKeyControls& c = m_hotKeys[i];
        const HotKeyRow& row = v.hotKeys[i];
        c.ctrl->setChecked(row.ctrl);
        c.alt->setChecked(row.alt);
        c.shift->setChecked(row.shift);
        // A null key shows as an empty field, which values() turns back into a null QChar.
        c.key->setText(row.key.isNull() ? QString() : QString(row.key));
    }
    m_noHotKey->setChecked(v.noHotKey);
    m_ftpShutdownSync->setChecked(v.ftpShutdownSync);
    m_ftpSite->setText(v.ftpSite);
    m_ftpUser->setText(v.ftpUser);
    m_ftpPassword->setText(v.ftpPassword);
    m_ftpPassive->setCurrentIndex(std::clamp(v.ftpPassive, 0, 2));
    m_ftpDirectory->setText(v.ftpDirectory);
    m_ftpPort->setValue(v.ftpPort);
    m_ftpAsWebpage->setChecked(v.ftpAsWebpage);
    m_ftpWebpageName->setText(v.ftpWebpageName);
    m_ftpWebpageType->setCurrentIndex(std::clamp(v.ftpWebpageType, 0, 1));
    // setChecked emits toggled only when the state actually changes, so the days entry is updated
    // explicitly to match the box in every case.
    updateDaysEntry();
}

QString UserOptions::dataDirectoryEntry() const
{
    return m_dataDirectory->text().trimmed();
}

// findChild searches all descendants by object name. An unknown or empty name matches nothing, and
// the call does nothing.
void UserOptions::focusField(const QString& field)
{
    // The tab whose page contains the control is made current before the control gets focus, so
    // the control is in sight when it does.
    if (auto* w = findChild<QWidget*>(field)) {
        // Show the tab the control is on first.
        for (int i = 0; i < m_tabs->count(); ++i)
            if (m_tabs->widget(i)->isAncestorOf(w))
                m_tabs->setCurrentIndex(i);
        w->setFocus();
    }
}

// The steps run in order: check the values, warn about taken hot keys, update the session start
// entry, write, apply, and close. Each failing step shows a message and returns with the window
// still open and the edits kept.
void UserOptions::accept()
{
    const OptionsValues v = values();
    const Refusal refusal = checkValues(v);
    if (refusal.refused()) {
        Dialogs::instance().messageBox(refusal.text, windowTitle(), Dialogs::Icon::Exclamation,
                                       Dialogs::Ok, Dialogs::Ok);
        focusField(refusal.field);
        return;
    }
    // A changed key another program holds would not work after the next
    // start: say so once; a second OK keeps it.
    if (!v.noHotKey && m_services.hotKeyTaken) {
        QStringList taken;
        QString names;
        for (size_t i = 0; i < v.hotKeys.size(); ++i) {
            const HotKeyRow& row = v.hotKeys[i];
            // Only keys that differ from the stored ones are tried, so a key that was saved before
            // raises no warning again.
            if (row.sameKeyAs(m_stored.hotKeys[i]))
                continue;
            // The modifier mask is built in the form that GlobalHotKeys uses. For example, Ctrl
            // and Shift give Control | Shift.
            const int modifiers = (row.ctrl ? platform::GlobalHotKeys::Control : 0) |
                                  (row.alt ? platform::GlobalHotKeys::Alt : 0) |
                                  (row.shift ? platform::GlobalHotKeys::Shift : 0);
            if (m_services.hotKeyTaken(modifiers, row.key)) {
                taken << row.text();
                names += QStringLiteral("\n") +
                         withColon(hotKeyRows()[i].message, hotKeyRows()[i].design) +
                         QLatin1Char(' ') + (row.ctrl ? QStringLiteral("Ctrl+") : QString()) +
                         (row.alt ? QStringLiteral("Alt+") : QString()) +
                         (row.shift ? QStringLiteral("Shift+") : QString()) + QString(row.key);
            }
        }
        // m_takenWarned remembers the list that was last warned about. A second OK with the same
        // taken keys passes on, while a different list warns again. For example, choosing a taken
        // Ctrl+Alt+N warns once, and pressing OK again saves it.
        if (!taken.isEmpty() && taken != m_takenWarned) {
            m_takenWarned = taken;
            Dialogs::instance().messageBox(
                QStringLiteral("Another program already uses these hot keys, so they would not "
                               "work:%1||Press OK again to keep them anyway, or choose other "
                               "keys.")
                    .arg(names),
                windowTitle(), Dialogs::Icon::Exclamation, Dialogs::Ok, Dialogs::Ok);
            // The key field's parent is the group box, whose parent is the hot keys page, so this
            // shows the hot keys tab.
            m_tabs->setCurrentWidget(m_hotKeys[0].key->parentWidget()->parentWidget());
            return;
        }
    }
    // The session's start entry first: when it cannot be changed, the
    // window stays open with nothing written.
    if (m_startWithSession->isChecked() != autostartEnabled()) {
        QString error;
        if (!setAutostart(m_startWithSession->isChecked(), QApplication::applicationFilePath(),
                          &error)) {
            Dialogs::instance().messageBox(error, windowTitle(), Dialogs::Icon::Exclamation,
                                           Dialogs::Ok, Dialogs::Ok);
            m_tabs->setCurrentIndex(0);
            m_startWithSession->setFocus();
            return;
        }
    }
    const QString ini =
        QDir(ProgramState::instance().DataDirectory).filePath(QStringLiteral("pinwell.ini"));
    // A write that fails keeps the window open with the edits in it: OK may
    // be pressed again once the file can be written.
    QString failedFile;
    // write reports the file that failed through failedFile, which names it in the message.
    // whyNotWritten explains the failure for that file.
    if (!v.write(m_settings, ini, &failedFile)) {
        Dialogs::instance().messageBox(
            QStringLiteral("The options could not be saved to %1: %2.||Your changes are still "
                           "in this window: press OK to try again, or Cancel to leave them.")
                .arg(QDir::toNativeSeparators(failedFile), whyNotWritten(failedFile)),
            windowTitle(), Dialogs::Icon::Exclamation, Dialogs::Ok, Dialogs::Ok);
        return;
    }
    // The values are applied to the running program only after they have been written. Then the
    // clipboard service, if one was given, is told the settings changed.
    applyToProgram(m_settings, ProgramState::instance());
    if (m_services.clipboardSettingsChanged)
        m_services.clipboardSettingsChanged();
    QDialog::accept();
}

bool UserOptions::anyNoteOpen() const
{
    return !ProgramState::instance().OpenNotes.empty();
}

// The list is rebuilt from the running data directory, not from the directory field. The date and
// time are formatted with the program's own picture strings.
void UserOptions::fillRollBackList()
{
    m_rollBack->clear();
    for (const RollBackRow& r : rollBackRows(ProgramState::instance().DataDirectory)) {
        auto* item = new QTreeWidgetItem(m_rollBack);
        item->setText(0, r.name);
        item->setText(1, pictures::format(QStringLiteral("d017b"), r.date));
        item->setText(2, pictures::format(QStringLiteral("t07"), r.time));
        item->setText(3, r.sizeText());
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Wide enough for their texts whether or not there are rows.
    const QFontMetrics fm(m_rollBack->font());
    // Each sample sets a minimum width for columns 0 to 2, so an empty list still has readable
    // columns. A column's width is the largest of its content, its sample, and its header text
    // plus "WW". The size column is left at its default width.
    const char* const samples[] = {"JOTBOX.000WWW", "00/00/0000WW", "00:00 PMWW"};
    for (int c = 0; c < 3; ++c) {
        m_rollBack->resizeColumnToContents(c);
        m_rollBack->setColumnWidth(
            c,
            std::max(
                {m_rollBack->columnWidth(c), fm.horizontalAdvance(QString::fromLatin1(samples[c])),
                 fm.horizontalAdvance(m_rollBack->headerItem()->text(c) + QStringLiteral("WW"))}));
    }
    // The first row is selected, so Restore Now has a target without a click.
    if (m_rollBack->topLevelItemCount() > 0)
        m_rollBack->setCurrentItem(m_rollBack->topLevelItem(0));
}

void UserOptions::paintFlagEntries()
{
    // A colour of 0 or below counts as unset: the entry and the button then get no style sheet and
    // keep their default look.
    const auto& colors = ProgramState::instance().CustomColors;
    for (size_t i = 0; i < 7; ++i) {
        const int value = colors[i];
        const QString sheet =
            value > 0 ? QStringLiteral("background-color: %1;").arg(toColor(value).name())
                      : QString();
        // Name entries get black text so the name stays readable on the painted background.
        m_flagNames[i]->setStyleSheet(
            value > 0 ? QStringLiteral("QLineEdit { %1 color: black; }").arg(sheet) : QString());
        m_flagColors[i]->setStyleSheet(value > 0 ? sheet : QString());
    }
}

void UserOptions::paintSyncButton()
{
    // The button is red when the last synchronisation failed or when the stored FTPSync text
    // differs from the directory field. The state is also exposed as the "attention" property.
    const bool red = ProgramState::instance().SyncFailed == 1 ||
                     settings::readText(m_settings, Setting::FTPSync) != m_ftpDirectory->text();
    m_syncNow->setStyleSheet(red ? QStringLiteral("color: #ff0000;") : QString());
    m_syncNow->setProperty("attention", red);
}

void UserOptions::updateDaysEntry()
{
    // The days entry is enabled only while history is kept across starts.
    const bool on = !m_clipboardHistoryC->isChecked();
    m_clipboardDays->setEnabled(on);
    m_daysLabel->setEnabled(on);
}

// The colour is written to the settings and ProgramState at once. Cancelling the options window
// afterwards does not undo it.
void UserOptions::chooseFlagColor(int n)
{
    const int current = ProgramState::instance().CustomColors[size_t(n - 1)];
    const auto chosen =
        Dialogs::instance().chooseColor(current, QStringLiteral("Choose Box Color"));
    // An empty result means the colour dialog was cancelled, so nothing is written.
    if (!chosen)
        return;
    writeFlagColor(m_settings, ProgramState::instance(), n, *chosen);
    paintFlagEntries();
}

void UserOptions::useDefaultColors()
{
    // Like chooseFlagColor, this writes at once and then repaints all seven rows.
    writeDefaultFlagColors(m_settings, ProgramState::instance());
    paintFlagEntries();
}

void UserOptions::chooseDataDirectory()
{
    Dialogs::FileRequest request;
    request.title = QStringLiteral("New Data Directory");
    request.filters = {{QStringLiteral("All Files"), QStringLiteral("*.*")}};
    request.directory = dataDirectoryEntry();
    const QString chosen = Dialogs::instance().directoryName(request);
    if (!chosen.isEmpty())
        m_dataDirectory->setText(QDir::toNativeSeparators(chosen));
}

// The copy is made from the running data directory. The chosen folder is also put into the
// directory field, but nothing about it is written unless "Set Directory Now" follows.
void UserOptions::backup()
{
    Dialogs::FileRequest request;
    request.title = QStringLiteral("Choose Directory to Save to ...");
    request.filters = {{QStringLiteral("All Files"), QStringLiteral("*.*")}};
    request.directory = dataDirectoryEntry();
    const QString chosen = Dialogs::instance().directoryName(request).trimmed();
    if (chosen.isEmpty())
        return;
    m_dataDirectory->setText(chosen);
    // A failed copy shows FileResult::error after the translated "Error:" label and returns
    // without the completion message.
    const FileResult r = backupDataFiles(ProgramState::instance().DataDirectory, chosen);
    if (!r.ok()) {
        Dialogs::instance().messageBox(QStringLiteral("Pinwell was not backed up successfully!||") +
                                           TranslateOr(14, "Error:") + QLatin1Char(' ') + r.error,
                                       errorTitle(), Dialogs::Icon::Exclamation, Dialogs::Ok,
                                       Dialogs::Ok);
        return;
    }
    Dialogs::instance().messageBox(QStringLiteral("Pinwell has been copied to ") + chosen,
                                   QStringLiteral("Backup Complete!"), Dialogs::Icon::Information,
                                   Dialogs::Ok, Dialogs::Ok);
}

// Restoring requires that no note is open, asks for confirmation with Cancel as the default
// answer, and converts through the convertNotesFile service when restoreDataFiles needs it.
void UserOptions::restore()
{
    Dialogs& dialogs = Dialogs::instance();
    const QString caption = TranslateOr(178, "Restore Now ...");
    if (anyNoteOpen()) {
        dialogs.messageBox(TranslateOr(182, "Please close all notes first."), caption,
                           Dialogs::Icon::Information, Dialogs::Ok, Dialogs::Ok);
        return;
    }
    Dialogs::FileRequest request;
    request.title = QStringLiteral("Choose Directory to Restore From ...");
    request.filters = {{QStringLiteral("All Files"), QStringLiteral("*.*")}};
    request.directory = dataDirectoryEntry();
    const QString chosen = dialogs.directoryName(request).trimmed();
    if (chosen.isEmpty())
        return;
    m_dataDirectory->setText(chosen);
    if (dialogs.messageBox(QStringLiteral("Are you sure you want to restore the database now?"),
                           caption, Dialogs::Icon::Question, Dialogs::Ok | Dialogs::Cancel,
                           Dialogs::Cancel) != Dialogs::Ok)
        return;
    ProgramState& state = ProgramState::instance();
    const FileResult r =
        restoreDataFiles(state.DataDirectory, chosen, m_settings, m_services.convertNotesFile);
    if (!r.ok()) {
        dialogs.messageBox(QStringLiteral("Pinwell was not restored successfully!||") +
                               TranslateOr(14, "Error:") + QLatin1Char(' ') + r.error +
                               QStringLiteral("||Path: ") + chosen,
                           errorTitle(), Dialogs::Icon::Exclamation, Dialogs::Ok, Dialogs::Ok);
        return;
    }
    // The restored file is newer than the server's: the next run uploads it.
    state.NotesChanged = 1;
    // The rollback list is refilled, since the restore may have changed the files in the data
    // directory.
    fillRollBackList();
    dialogs.messageBox(QStringLiteral("Pinwell has been restored!"),
                       QStringLiteral("Restore Complete!"), Dialogs::Icon::Information, Dialogs::Ok,
                       Dialogs::Ok);
}

void UserOptions::restoreNow()
{
    if (anyNoteOpen()) {
        Dialogs::instance().generalError(TranslateOr(182, "Please close all notes first."),
                                         TranslateOr(181, "Notes are open."),
                                         TranslateOr(183, "Notes Open"));
        return;
    }
    // With no row selected, nothing is recorded and the window stays open.
    QTreeWidgetItem* item = m_rollBack->currentItem();
    if (!item)
        return;
    ProgramState::instance().RestoreFileName = item->text(0);
    // The choice is final: the control window puts the copy back once this
    // window has gone. What was typed elsewhere is not written.
    QDialog::reject();
}

// The sync fields are written first, through writeSync, so that the synchronisation uses what is
// on screen even if the window is later cancelled. The next sync date and time are then set to
// "0".
void UserOptions::synchronizeNow()
{
    if (!m_services.ftpSynchronize)
        return;
    if (anyNoteOpen()) {
        Dialogs::instance().generalError(TranslateOr(182, "Please close all notes first."),
                                         TranslateOr(180, "Notes are open."),
                                         TranslateOr(183, "Notes Open"));
        return;
    }
    const OptionsValues v = values();
    if (v.ftpPort < 0 || v.ftpPort > 65535)
        return;
    v.writeSync(m_settings);
    settings::writeValues(m_settings, {{Setting::FTPNextSyncDate, QStringLiteral("0")},
                                       {Setting::FTPNextSyncTime, QStringLiteral("0")}});
    // After starting the synchronisation, StartupRetry is reset and the button is repainted
    // against the newly written FTPSync setting.
    m_services.ftpSynchronize(3);
    ProgramState::instance().StartupRetry = 0;
    paintSyncButton();
}

void UserOptions::cleanAndReindex()
{
    const QString caption = QStringLiteral("Clean and Reindex Notes");
    ProgramState& state = ProgramState::instance();
    // Rebuilding is refused while notes are open or ListenerThread is non-zero, because either
    // would hold the file.
    if (anyNoteOpen() || state.ListenerThread != 0) {
        Dialogs::instance().generalError(caption, TranslateOr(181, "Notes are open."),
                                         TranslateOr(183, "Notes Open"));
        return;
    }
    const QString file = QDir(state.DataDirectory).filePath(QStringLiteral("JOTBOX.TPS"));
    QString message;
    // The rebuild runs on JOTBOX.TPS in the running data directory. A locked file is reported as
    // open notes. Any other error shows the message from rebuild, or storeErrorText(rc) when that
    // message is empty.
    const int rc = store::Database::rebuild(file, &message);
    if (rc == store::FileLocked) {
        Dialogs::instance().generalError(caption, TranslateOr(181, "Notes are open."),
                                         TranslateOr(183, "Notes Open"));
        return;
    }
    if (rc != store::NoError) {
        Dialogs::instance().messageBox(
            QStringLiteral("Error: ") + (message.isEmpty() ? store::storeErrorText(rc) : message),
            caption, Dialogs::Icon::Exclamation, Dialogs::Ok, Dialogs::Ok);
        return;
    }
    Dialogs::instance().messageBox(QStringLiteral("File Rebuild Successful!"), caption,
                                   Dialogs::Icon::Information, Dialogs::Ok, Dialogs::Ok);
}

void UserOptions::setDirectoryNow()
{
    const QString entryText = dataDirectoryEntry();
    Dialogs& dialogs = Dialogs::instance();
    const QFileInfo info(entryText);
    // The folder must be non-empty, absolute, an existing directory, and writable by this process.
    // For example, "notes" is refused as relative before the disk is looked at.
    if (entryText.isEmpty() || QDir::isRelativePath(entryText) || !info.isDir() ||
        !canWriteIn(entryText)) {
        dialogs.messageBox(
            QStringLiteral("\"%1\" cannot hold the notes: please choose an existing folder, "
                           "named by its full path, that you may write to.")
                .arg(entryText),
            QStringLiteral("Set Directory Now"), Dialogs::Icon::Exclamation, Dialogs::Ok,
            Dialogs::Ok);
        return;
    }
    const ProgramState& state = ProgramState::instance();
    // The move question is asked only when the folder differs from the running one. Answering Yes
    // records the current directory as DefaultDirectoryCopy.
    if (!sameDirectory(entryText, state.DataDirectory)) {
        const int answer = dialogs.messageBox(
            QStringLiteral("The default path is now set but will not take effect until you "
                           "close Pinwell and restart it.||Do you wish to move notes to the new "
                           "directory when Pinwell restarts?"),
            QStringLiteral("Question?"), Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No,
            Dialogs::Yes);
        if (answer == Dialogs::Yes)
            settings::writeText(m_settings, Setting::DefaultDirectoryCopy, state.DataDirectory);
    }
    // The new default is written whether or not the notes are moved, and it takes effect at the
    // next start.
    settings::writeText(m_settings, Setting::DefaultDirectory, entryText);
}

// The window is created on the heap and handed to platform::runInItsPlace. Its result is ignored.
void runUserOptions(platform::SettingsStore& settings, OptionsServices services, QWidget* parent)
{
    auto* window = new UserOptions(settings, std::move(services), parent);
    // Started from the tray there is no window to centre on: use the screen,
    // until the window has a place of its own.
    if (!parent) {
        // adjustSize gives the window its final size before centring, so the offset is right. For
        // example, a 600×400 window on a 1920×1040 available area centred at (960, 520) is moved
        // to about (660, 320).
        window->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    (void)platform::runInItsPlace(window);
}

} // namespace pinwell::options
