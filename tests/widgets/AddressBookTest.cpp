// The address book: the entry form (duplicates by name and location in any
// letter case, the kept notes field, ports), and the browse's export and
// import with the files they refuse.
#include "net/AddressBook.h"

#include "core/ProgramState.h"
#include "core/Tables.h"
#include "net/widgets/ConnectionBrowse.h"
#include "net/widgets/ConnectionForm.h"
#include "platform/store/Database.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::net;
using Scripted = platform::testing::ScriptedDialogs;
using platform::Dialogs;

namespace {

// Tests the address book through its entry form, its browse window and its document reader and
// writer, against a real Sticky4Table kept in a temporary data directory. The fixture resets
// ProgramState, points DataDirectory at that directory and fills Translations so each message
// index N reads as "Message N". It also installs ScriptedDialogs, which records every message box
// and answers file and message prompts given in advance, so each answer is scripted before the
// call that asks for it. The helpers write rows, read the book back and empty it, so every test
// checks both what the widgets say and what the table holds.
Sticky4 entry(const QString& name, const QString& location, qint16 port = 0,
              const QString& misc = {})
{
    Sticky4 e;
    e.CONNECTIONNAME = name;
    e.LOCATION = location;
    e.FULLNAME = QStringLiteral("Full ") + name;
    e.IPADDRESS = QStringLiteral("host-") + name.toLower();
    e.IPPORT = port;
    e.IPPASSWORD = QStringLiteral("pw ") + name;
    e.MISC = misc;
    return e;
}

// Compares every field that entry fills, so a round trip that drops or alters any one of them
// fails.
bool sameEntry(const Sticky4& a, const Sticky4& b)
{
    return a.CONNECTIONNAME == b.CONNECTIONNAME && a.LOCATION == b.LOCATION &&
           a.FULLNAME == b.FULLNAME && a.IPADDRESS == b.IPADDRESS && a.IPPORT == b.IPPORT &&
           a.IPPASSWORD == b.IPPASSWORD && a.MISC == b.MISC;
}

class AddressBookTest : public ::testing::Test
{
protected:
    // Holds the table itself; exported and imported files go to the second directory, so they
    // never mix with the data files.
    QTemporaryDir dir;
    QTemporaryDir files;
    // A process-wide singleton, reset on both SetUp and TearDown so no test sees another's
    // settings.
    ProgramState& state = ProgramState::instance();
    Scripted* dialogs = nullptr;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        // Three hundred placeholders cover every index the tests expect, the highest being 293;
        // titles such as "Message 251" rely on this numbering.
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        // The returned pointer is kept to script answers and to read back the recorded calls.
        dialogs = Scripted::install();
    }
    void TearDown() override
    {
        // Puts a logging implementation back so the scripted one does not answer for later tests.
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        state.reset();
    }
    void add(const Sticky4& e)
    {
        // Opens a fresh table for each row; an ASSERT failure here ends only this helper, and the
        // test carries on to its own checks.
        Sticky4Table t(dir.path());
        ASSERT_EQ(t.open(), 0);
        t.rec = e;
        ASSERT_EQ(t.add(), 0);
    }
    // The book in stored order.
    std::vector<Sticky4> book()
    {
        std::vector<Sticky4> out;
        Sticky4Table t(dir.path());
        // On a failed open or positioning the book reads as empty, so the failure shows up as a
        // size mismatch in the caller.
        if (t.open() != 0 || t.setPhysical() != 0)
            return out;
        while (t.next() == 0)
            out.push_back(t.rec);
        return out;
    }
    void empty()
    {
        Sticky4Table t(dir.path());
        ASSERT_EQ(t.open(), 0);
        // Recreating the table's file leaves the book empty; tests use this between cases and
        // before a re-import.
        ASSERT_EQ(t.handle().create(), 0);
    }
    QString file(const QString& name) const { return QDir(files.path()).filePath(name); }
};

} // namespace

TEST_F(AddressBookTest, TheFormRefusesADuplicateInAnyCaseAndKeepsTheNotesField)
{
    // The notes field is not shown by the form; it is checked later to survive a change made
    // through it.
    add(entry(QStringLiteral("Bob"), QStringLiteral("Home"), 0, QStringLiteral("keep me")));

    // A new entry starts at "Home"; "home" with the same nick name is the same entry.
    ConnectionForm insert(ConnectionRequest::Insert, dir.path(), {});
    EXPECT_EQ(insert.windowTitle(), QStringLiteral("New Address Book Entry"));
    EXPECT_EQ(insert.locationEntry()->currentText(), QStringLiteral("Home"));
    // Both name and location differ from the stored Bob/Home only in letter case, so the form must
    // treat this as a duplicate.
    insert.nameEntry()->setText(QStringLiteral("bob"));
    insert.locationEntry()->setEditText(QStringLiteral("home"));
    insert.pressOk();
    EXPECT_NE(insert.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs->calls(Scripted::Kind::MessageBox).size(), 1u);
    EXPECT_TRUE(
        dialogs->calls(Scripted::Kind::MessageBox)[0].text.contains(QStringLiteral("already")));
    EXPECT_EQ(book().size(), 1u);
    // The same nick name at another place is another entry.
    insert.locationEntry()->setEditText(QStringLiteral("Work"));
    // 65535 is the largest value that fits in 16 bits; it is stored as 65535 − 65536 = −1.
    insert.portEntry()->setText(QStringLiteral("65535"));
    insert.pressOk();
    EXPECT_EQ(insert.result(), QDialog::Accepted);
    ASSERT_EQ(book().size(), 2u);
    EXPECT_EQ(book()[1].IPPORT, qint16(-1)); // 65535 in the 16-bit field

    // A change keeps what the form does not show.
    ConnectionForm change(ConnectionRequest::Change, dir.path(), book()[0]);
    EXPECT_EQ(change.windowTitle(), QStringLiteral("Change Address Book Entry"));
    change.fullNameEntry()->setText(QStringLiteral("Robert"));
    change.pressOk();
    EXPECT_EQ(change.result(), QDialog::Accepted);
    EXPECT_EQ(book()[0].FULLNAME, QStringLiteral("Robert"));
    EXPECT_EQ(book()[0].MISC, QStringLiteral("keep me"));

    // Changing it onto the other entry's key is refused too.
    ConnectionForm clash(ConnectionRequest::Change, dir.path(), book()[0]);
    // book()[0] is still Bob/Home, and "WORK" matches the bob/Work entry added above when case is
    // ignored.
    clash.locationEntry()->setEditText(QStringLiteral("WORK"));
    clash.pressOk();
    EXPECT_NE(clash.result(), QDialog::Accepted);
    // A refused change leaves the stored row as it was.
    EXPECT_EQ(book()[0].LOCATION, QStringLiteral("Home"));
}

TEST_F(AddressBookTest, PortsOutside16BitsAreRefusedByTheForm)
{
    // Each typed text is paired with the stored port, or nullopt when the form must refuse it.
    // 39682 − 65536 = −25854 is a valid store, while 65536 is one past the 16-bit range, −1 is
    // negative and "12a" is not a number. Empty text stores 0.
    const std::vector<std::pair<QString, std::optional<qint16>>> cases = {
        {QStringLiteral(""), qint16(0)},           {QStringLiteral("0"), qint16(0)},
        {QStringLiteral("39682"), qint16(-25854)}, {QStringLiteral("65536"), std::nullopt},
        {QStringLiteral("-1"), std::nullopt},      {QStringLiteral("12a"), std::nullopt},
    };
    for (const auto& [typed, stored] : cases) {
        // Emptying the book and clearing the recorded calls keep the size and message counts for
        // each case independent.
        empty();
        dialogs->clear();
        ConnectionForm form(ConnectionRequest::Insert, dir.path(), {});
        form.nameEntry()->setText(QStringLiteral("Port"));
        form.portEntry()->setText(typed);
        form.pressOk();
        if (stored) {
            ASSERT_EQ(book().size(), 1u) << typed;
            EXPECT_EQ(book()[0].IPPORT, *stored) << typed;
        } else {
            EXPECT_TRUE(book().empty()) << typed;
            EXPECT_EQ(dialogs->calls(Scripted::Kind::MessageBox).size(), 1u) << typed;
        }
    }
}

TEST_F(AddressBookTest, DeleteAsksFirst)
{
    add(entry(QStringLiteral("Bob"), QStringLiteral("Home")));
    // With No the delete returns false and the row stays; only the Yes answer removes it.
    dialogs->answerMessageBox(Dialogs::No);
    EXPECT_FALSE(runConnectionForm(nullptr, ConnectionRequest::Delete, dir.path(), book()[0]));
    EXPECT_EQ(book().size(), 1u);
    dialogs->answerMessageBox(Dialogs::Yes);
    EXPECT_TRUE(runConnectionForm(nullptr, ConnectionRequest::Delete, dir.path(), book()[0]));
    EXPECT_TRUE(book().empty());
}

TEST_F(AddressBookTest, TheBrowseListsByNameAndLocation)
{
    // The rows are added out of order. The expected list puts Adam and adam together ahead of Zoe,
    // so names compare without case, and equal names are then ordered by location.
    add(entry(QStringLiteral("Zoe"), QStringLiteral("Home")));
    add(entry(QStringLiteral("adam"), QStringLiteral("Work")));
    add(entry(QStringLiteral("Adam"), QStringLiteral("Home")));
    ConnectionBrowse browse(dir.path());
    // The titles and headers come from Translations, so the fixture's placeholders show which
    // indices are used.
    EXPECT_EQ(browse.windowTitle(), QStringLiteral("Pinwell - Message 251"));
    EXPECT_TRUE(browse.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(browse.list()->headerItem()->text(0), QStringLiteral("Message 252"));
    EXPECT_EQ(browse.list()->headerItem()->text(1), QStringLiteral("Message 253"));
    QStringList shown;
    for (int i = 0; i < browse.list()->topLevelItemCount(); ++i)
        shown << browse.list()->topLevelItem(i)->text(0) + QLatin1Char('/') +
                     browse.list()->topLevelItem(i)->text(1);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Adam/Home"), QStringLiteral("adam/Work"),
                                  QStringLiteral("Zoe/Home")}));
    // Typing a name's start finds it.
    browse.list()->keyboardSearch(QStringLiteral("zo"));
    EXPECT_EQ(browse.list()->currentItem()->text(0), QStringLiteral("Zoe"));

    // The form shows an entry without letting it change.
    ConnectionForm view(ConnectionRequest::View, dir.path(), browse.entries()[2]);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("View Record"));
    EXPECT_EQ(view.nameEntry()->text(), QStringLiteral("Zoe"));
    EXPECT_TRUE(view.nameEntry()->isReadOnly());
}

TEST_F(AddressBookTest, ExportNamesGetTheExtensionOnlyWhenTheyLackIt)
{
    add(entry(QStringLiteral("Bob"), QStringLiteral("Home")));
    ConnectionBrowse browse(dir.path());
    // ".PWL" is appended only when the name does not already end in it, in any case. "d.PWL.txt"
    // ends in ".txt" and is written as typed.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("a"), QStringLiteral("a.PWL")},
        {QStringLiteral("b.pwl"), QStringLiteral("b.pwl")},
        {QStringLiteral("C.PWL"), QStringLiteral("C.PWL")},
        {QStringLiteral("d.PWL.txt"), QStringLiteral("d.PWL.txt")},
    };
    for (const auto& [typed, written] : cases) {
        dialogs->clear();
        dialogs->answerFileName(file(typed));
        browse.exportBook();
        EXPECT_TRUE(QFile::exists(file(written))) << typed;
        // Passwords are in it: the owner's alone.
        EXPECT_EQ(QFile(file(written)).permissions() &
                      (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions())
            << typed;
        ASSERT_EQ(dialogs->calls(Scripted::Kind::MessageBox).size(), 1u);
        const auto& said = dialogs->calls(Scripted::Kind::MessageBox)[0];
        // The message parts are joined by "||", and the written path follows message 174.
        EXPECT_EQ(said.text,
                  QStringLiteral("Export completed successfully.||Message 174: ") + file(written));
        EXPECT_EQ(said.title, QStringLiteral("Message 293"));
    }
    // A folder that is not there: told, not taken for success.
    dialogs->clear();
    // The subfolder does not exist, so the write fails. The one message must carry the exclamation
    // icon rather than the success text.
    dialogs->answerFileName(file(QStringLiteral("missing/x")));
    browse.exportBook();
    ASSERT_EQ(dialogs->calls(Scripted::Kind::MessageBox).size(), 1u);
    EXPECT_EQ(dialogs->calls(Scripted::Kind::MessageBox)[0].icon, Dialogs::Icon::Exclamation);
}

TEST_F(AddressBookTest, ExportThenImportRoundTrips)
{
    // Markup characters, non-ASCII text and the ports −1 and −25854 check escaping, encoding and
    // the full signed port range through the file.
    add(entry(QStringLiteral("Bob"), QStringLiteral("Home"), 0, QStringLiteral("a <note> & more")));
    add(entry(QStringLiteral("Zoë"), QStringLiteral("Laptop"), qint16(-1),
              QStringLiteral("ünïcödé")));
    add(entry(QStringLiteral("Al"), QStringLiteral("Work"), 39682 - 65536));
    const std::vector<Sticky4> before = book();
    ConnectionBrowse browse(dir.path());

    // Typed without an extension, the name is written as book.PWL.
    dialogs->answerFileName(file(QStringLiteral("book")));
    browse.exportBook();
    const QString exported = file(QStringLiteral("book.PWL"));
    ASSERT_TRUE(QFile::exists(exported));

    // Importing into the same book adds nothing: every entry is there.
    dialogs->clear();
    // Every row in the file is already stored, so the import adds nothing and shows no message at
    // all.
    dialogs->answerFileName(exported);
    browse.importBook();
    EXPECT_TRUE(dialogs->calls(Scripted::Kind::MessageBox).empty());
    EXPECT_EQ(book().size(), before.size());

    // Into an empty book it brings back equal entries, in the same order.
    empty();
    // Into an empty book the rows must come back equal and in their original order; the browse
    // list is refilled to three rows.
    dialogs->answerFileName(exported);
    browse.importBook();
    const std::vector<Sticky4> after = book();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(sameEntry(after[i], before[i])) << i;
    EXPECT_EQ(browse.list()->topLevelItemCount(), 3);
}

TEST_F(AddressBookTest, MalformedFilesAddNothing)
{
    add(entry(QStringLiteral("Bob"), QStringLiteral("Home")));
    const QByteArray good =
        writeAddressBookDocument({entry(QStringLiteral("New"), QStringLiteral("Home"))});
    // The copy is edited as raw text, which assumes the writer emits the port exactly as
    // "<IPPORT>0</IPPORT>". The ASSERT_NE proves the replacement happened, so that case really
    // carries port 70000.
    QByteArray bigPort = good;
    bigPort.replace("<IPPORT>0</IPPORT>", "<IPPORT>70000</IPPORT>");
    ASSERT_NE(bigPort, good);
    // The cases cover text that is not XML, a wrong root element, a file cut short by 30 bytes, a
    // port past 16 bits, a DOCTYPE declaring an entity, and a valid document padded beyond
    // MaxAddressBookFileBytes. Each must be refused.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not xml", "this is not an address book"},
        {"wrong root", "<?xml version=\"1.0\"?><Other><Connections><Connection>"
                       "<CONNECTIONNAME>New</CONNECTIONNAME></Connection></Connections></Other>"},
        {"cut", good.left(good.size() - 30)},
        {"port 70000", bigPort},
        {"doctype", "<?xml version=\"1.0\"?><!DOCTYPE Pinwell [<!ENTITY x \"New\">]><Pinwell>"
                    "<Connections><Connection><CONNECTIONNAME>&x;</CONNECTIONNAME>"
                    "</Connection></Connections></Pinwell>"},
        {"too large", good + QByteArray(MaxAddressBookFileBytes, ' ')},
    };
    ConnectionBrowse browse(dir.path());
    for (const auto& [name, bytes] : cases) {
        const QString path = file(QString::fromLatin1(name) + QStringLiteral(".PWL"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        dialogs->clear();
        dialogs->answerFileName(path);
        browse.importBook();
        // Every refusal leaves the one stored row, and shows one message titled with index 292
        // that names the file.
        EXPECT_EQ(book().size(), 1u) << name;
        ASSERT_EQ(dialogs->calls(Scripted::Kind::MessageBox).size(), 1u) << name;
        const auto& said = dialogs->calls(Scripted::Kind::MessageBox)[0];
        EXPECT_EQ(said.title, QStringLiteral("Message 292")) << name;
        EXPECT_TRUE(said.text.contains(path)) << name;
    }
    // The reader says where a broken file went wrong.
    std::vector<Sticky4> rows;
    AddressBookReadError error;
    // The truncated text fails to parse, the error line points past the first line, and no partial
    // rows are handed back.
    EXPECT_FALSE(readAddressBookDocument(good.left(good.size() - 30), rows, &error));
    EXPECT_GT(error.line, 1);
    EXPECT_TRUE(rows.empty());
}

TEST_F(AddressBookTest, AnImportTheStoreFailsPartWayAddsNothing)
{
    add(entry(QStringLiteral("Bob"), QStringLiteral("Home")));
    // The file refuses one record: adding "Refused" ends in an error of the
    // store (an integer overflow), not a duplicate.
    const QString notesFile = Sticky4Table(dir.path()).filePath();
    const auto refuse = [&](bool on) {
        const std::shared_ptr<store::Database> db = store::Database::forThread(notesFile);
        ASSERT_EQ(db->ensureOpen(false), 0);
        // abs of the smallest 64-bit integer raises an SQLite integer-overflow error. Any insert
        // named 'Refused' therefore fails with a store error rather than a duplicate.
        ASSERT_EQ(db->exec(on ? "CREATE TRIGGER refuse BEFORE INSERT ON STICKY4 "
                                "WHEN NEW.CONNECTIONNAME = 'Refused' "
                                "BEGIN SELECT abs(-9223372036854775807 - 1); END;"
                              : "DROP TRIGGER refuse;"),
                  0);
    };
    refuse(true);
    const std::vector<Sticky4> before = book();
    // Two entries are added before the refused one, one is already there.
    const QString path = file(QStringLiteral("partly.PWL"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Ann and Cy come before the refused row, Bob is already stored, and Dee comes after it.
        f.write(writeAddressBookDocument({entry(QStringLiteral("Ann"), QStringLiteral("Home")),
                                          entry(QStringLiteral("Bob"), QStringLiteral("Home")),
                                          entry(QStringLiteral("Cy"), QStringLiteral("Work")),
                                          entry(QStringLiteral("Refused"), QStringLiteral("Home")),
                                          entry(QStringLiteral("Dee"), QStringLiteral("Home"))}));
    }
    const ImportResult result = importAddressBook(dir.path(), path);
    EXPECT_FALSE(result.ok);
    // Not ok and none added, with the book unchanged: rows inserted before the failure must not
    // remain.
    EXPECT_EQ(result.added, 0);
    ASSERT_EQ(book().size(), before.size());
    EXPECT_TRUE(sameEntry(book()[0], before[0]));

    // The browse says so, and what it says is true.
    ConnectionBrowse browse(dir.path());
    dialogs->answerFileName(path);
    browse.importBook();
    ASSERT_EQ(dialogs->calls(Scripted::Kind::MessageBox).size(), 1u);
    EXPECT_TRUE(dialogs->calls(Scripted::Kind::MessageBox)[0].text.startsWith(
        QStringLiteral("The file could not be imported; nothing was added.")));
    EXPECT_EQ(book().size(), before.size());
    // The browse list is refilled from the unchanged book, so it still shows one row.
    EXPECT_EQ(browse.list()->topLevelItemCount(), 1);

    // Nothing was left half done: once the file takes the record, the same
    // import adds the four new entries.
    refuse(false);
    dialogs->clear();
    dialogs->answerFileName(path);
    browse.importBook();
    EXPECT_TRUE(dialogs->calls(Scripted::Kind::MessageBox).empty());
    // With the trigger gone, Ann, Cy, Refused and Dee are added to Bob, giving five. A successful
    // import shows no message.
    EXPECT_EQ(book().size(), 5u);
    EXPECT_EQ(browse.list()->topLevelItemCount(), 5);
}
