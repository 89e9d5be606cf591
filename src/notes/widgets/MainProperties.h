#pragma once

#include "notes/NoteProperties.h"

#include <QColor>
#include <QDialog>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace pinwell::notes {
class NoteDocument;
class MainPropertiesWindow;

// One colour of the note's palette: filled with the colour the note takes
// with it (the user's own colour when set), with a black border while it is
// the note's colour and a blue one under the mouse. A click chooses it.
class ColourSwatch : public QWidget
{
public:
    ColourSwatch(int number, MainPropertiesWindow* window, QWidget* parent);

    int number() const { return m_number; }
    QColor fill() const;
    // The border drawn now; an invalid colour for none.
    QColor border() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_number;
    MainPropertiesWindow* m_window;
    bool m_hovered = false;
};

// Every property of one note in one window: its folder, title, open rule,
// colour, alarm and open sound (General), contact data (Address), password
// and hint (Protection), and its tabs' order, names and removal (Tabs).
//
// The window writes nothing to the notes file: what it changes goes into the
// note's data, and the note window saves it afterwards. OK keeps everything
// and removes the tabs marked for removal; Cancel (Escape, the close box, a
// close-down of the note) keeps everything but the alarm, which goes back to
// what it was, and drops the removal marks.
//
// The controls carry the object names "SHEET1", "STRINGDATE", "SUBJECT",
// "BUTTON5", "TITLEBAR", "LIST1", "REGION1" to "REGION7", "WARNDATE",
// "CALENDAR", "BUTTON4" (tomorrow), "BUTTON4_2" (a week), "BUTTON4_3" (a
// month), "LOOKUPFILE", "WARNTIME", "BUTTON8" (quick settings), "BUTTON8_2"
// (clear), "NAME", "STREET", "PHONE", "PHONE2", "CELL", "EMAIL", "WEB",
// "STOREDID", "STOREDHINT", "LIST2", "BUTTON1" (up), "BUTTON2" (down),
// "CHANGETAB", "DELETETAB", "OKBUTTON" and "CANCELBUTTON".
class MainPropertiesWindow : public QDialog
{
    Q_OBJECT
public:
    MainPropertiesWindow(NoteDocument& note, QWidget* parent = nullptr);
    ~MainPropertiesWindow() override;

    QTabWidget* sheet() const { return m_sheet; }
    QComboBox* folderBox() const { return m_folder; }
    QLineEdit* titleEntry() const { return m_title; }
    QComboBox* openList() const { return m_open; }
    ColourSwatch* swatch(int n) const { return m_swatches[size_t(n - 1)]; }
    QLineEdit* alarmDate() const { return m_date; }
    QLineEdit* alarmTime() const { return m_time; }
    QLineEdit* passwordEntry() const { return m_password; }
    QLineEdit* hintEntry() const { return m_hint; }
    QTreeWidget* tabList() const { return m_tabList; }
    QLabel* createdText() const { return m_created; }
    // The colour the note takes (1-7).
    int selectedColour() const { return m_colour; }
    const TabListEdit& tabEdit() const { return m_tabs; }
    // The open sound the note takes.
    const QString& openSound() const { return m_sound; }

    // What the buttons do.
    void selectColour(int n);
    void pickAlarmDate();
    void alarmTomorrow();
    void alarmInAWeek();
    void alarmInAMonth();
    void clearAlarm();
    // Builds the quick-settings menu as it opens now (the caller owns it);
    // its actions carry their choice (1-8) as data.
    QMenu* quickSettingsMenu(QWidget* parent) const;
    void applyQuickSetting(int choice);
    void chooseSound();
    void moveTabUp();
    void moveTabDown();
    void renameTab();
    void markTab();

    void accept() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGeneral(QWidget* page);
    void buildAddress(QWidget* page);
    void buildProtection(QWidget* page);
    void buildTabs(QWidget* page);
    void setAlarm(StdDateTime alarm);
    int selectedTabRow() const;
    void fillTabList(int selectRow);
    // Puts what the window shows into the note; the alarm only on OK.
    void store(bool ok);
    bool readAlarm(qint32* date, qint32* time);

    NoteDocument& m_note;
    TabListEdit m_tabs;
    QString m_sound;
    int m_colour = 1;
    bool m_stored = false;

    QTabWidget* m_sheet = nullptr;
    QLabel* m_created = nullptr;
    QComboBox* m_folder = nullptr;
    QLineEdit* m_title = nullptr;
    QComboBox* m_open = nullptr;
    std::array<ColourSwatch*, 7> m_swatches{};
    QLineEdit* m_date = nullptr;
    QLineEdit* m_time = nullptr;
    QToolButton* m_soundButton = nullptr;
    QPushButton* m_quick = nullptr;
    std::array<QLineEdit*, 7> m_address{};
    QLineEdit* m_password = nullptr;
    QLineEdit* m_hint = nullptr;
    QTreeWidget* m_tabList = nullptr;
};

// The note's Properties command: runs the window modal to the note window
// (`parent`), in the place it was last closed.
void MainProperties(NoteDocument& note, QWidget* parent);

} // namespace pinwell::notes
