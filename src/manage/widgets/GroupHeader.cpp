/*
 * Runs the subject form, which adds or renames a subject and can delete one of the user's
 * subjects; a Delete request skips the form and only asks for confirmation. Every path reads the
 * record again through readUsersSubject, where a subject of another user counts as missing. Writes
 * also require the record to still hold the name the form showed, so a record number reused for
 * another subject is reported as gone rather than changed. Names go through checkSubjectName
 * before an insert or a rename, and store failures are shown with the store's error text.
 * runSubjectForm returns an empty result when nothing changed; otherwise it returns true with the
 * subject's record number, or with 0 after a delete.
 */
#include "manage/widgets/GroupHeader.h"

#include "core/NoteRecords.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "manage/ManageRecords.h"
#include "platform/Dialogs.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/DialogUnits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pinwell::manage {

namespace {

constexpr int SubjectLength = 25;

platform::Dialogs& dialogs()
{
    return platform::Dialogs::instance();
}

void reportStoreError(const QString& what, int rc)
{
    dialogs().generalError(what, store::storeErrorText(rc), QStringLiteral("Pinwell"));
}

void tell(const QString& message)
{
    dialogs().messageBox(message, TranslateOr(7, "Note Subject"),
                         platform::Dialogs::Icon::Exclamation, platform::Dialogs::Ok,
                         platform::Dialogs::Ok);
}

bool sameText(const QString& a, const QString& b)
{
    // Trailing blanks are dropped on both sides and case is ignored, so "Ann  " matches "ann".
    return store::rightTrimmed(a).compare(store::rightTrimmed(b), Qt::CaseInsensitive) == 0;
}

// The subject at `recno`, when it is still one of the user's.
int readUsersSubject(const QString& dataDirectory, const QString& entryPer, qint64 recno,
                     Sticky2* subject)
{
    const int rc = readSubject(dataDirectory, recno, subject);
    // A record that now belongs to another user is reported as RecordNotFound, the same as a
    // missing one, so callers tell the user the subject is gone.
    if (rc == store::NoError && !sameText(subject->ENTRYPER, entryPer))
        return store::RecordNotFound;
    return rc;
}

const QString GoneText = QStringLiteral(
    "This subject is no longer in the notes file: it was deleted or changed elsewhere.");

SubjectFormResult deleteWithoutForm(const QString& dataDirectory, const QString& entryPer,
                                    qint64 recno)
{
    Sticky2 subject;
    if (const int rc = readUsersSubject(dataDirectory, entryPer, recno, &subject);
        rc != store::NoError) {
        if (rc == store::RecordNotFound)
            tell(GoneText);
        else
            reportStoreError(QStringLiteral("The subject could not be read."), rc);
        return {};
    }
    // The question is asked only after the record was found, so no confirmation is asked for a
    // subject that is already missing.
    const int answer = dialogs().messageBox(
        TranslateOr(11, "Are you sure you want to delete this item?"),
        TranslateOr(12, "Confirm Delete"), platform::Dialogs::Icon::Question,
        platform::Dialogs::Yes | platform::Dialogs::No, platform::Dialogs::Yes);
    if (answer != platform::Dialogs::Yes)
        return {};
    if (const int rc = deleteSubject(dataDirectory, recno); rc != store::NoError) {
        reportStoreError(QStringLiteral("The subject \"%1\" could not be deleted.")
                             .arg(store::rightTrimmed(subject.SUBJECT)),
                         rc);
        return {};
    }
    // True marks that something changed, and 0 because no record number is left to report.
    return {true, 0};
}

} // namespace

GroupHeader::GroupHeader(SubjectRequest request, QString dataDirectory, QString entryPer,
                         qint64 recno, QWidget* parent)
    : QDialog(parent), m_request(request), m_dataDirectory(std::move(dataDirectory)),
      m_entryPer(std::move(entryPer)), m_recno(recno)
{
    setObjectName(QStringLiteral("GROUPHEADER"));
    setWindowTitle(TranslateOr(7, "Note Subject"));

    m_prompt = new QLabel(TranslateOr(8, "Subject Name:"), this);
    m_prompt->setObjectName(QStringLiteral("PROMPT"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("SUBJECT"));
    m_entry->setMaxLength(SubjectLength);
    m_prompt->setBuddy(m_entry);

    m_ok = new QPushButton(TranslateOr(4, "OK"), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(TranslateOr(5, "Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CANCEL"));
    m_cancel->setAutoDefault(false);
    m_delete = new QPushButton(TranslateOr(6, "Delete"), this);
    m_delete->setObjectName(QStringLiteral("DELETE"));
    m_delete->setAutoDefault(false);
    // Delete starts disabled. It is enabled only on a Change request whose subject has no notes,
    // so an Insert form never enables it.
    m_delete->setEnabled(false);

    connect(m_ok, &QPushButton::clicked, this, &GroupHeader::pressOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &GroupHeader::pressDelete);

    const platform::DialogUnits units(font());
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(m_prompt);
    entryRow->addWidget(m_entry, 1);
    m_entry->setMinimumWidth(units.x(110));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(entryRow);
    layout->addSpacing(units.y(4));
    layout->addLayout(buttons);
    // A small form: its size follows its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (m_request == SubjectRequest::Change) {
        Sticky2 subject;
        if (const int rc = readUsersSubject(m_dataDirectory, m_entryPer, m_recno, &subject);
            rc != store::NoError) {
            if (rc == store::RecordNotFound)
                tell(GoneText);
            else
                reportStoreError(QStringLiteral("The subject could not be read."), rc);
            // The form is left half built: runSubjectForm sees loaded() false and returns without
            // showing it, and the user has already been told.
            m_loaded = false;
            return;
        }
        // This trimmed stored name is the one readShownSubject later expects the record to still
        // hold.
        m_oldName = store::rightTrimmed(subject.SUBJECT);
        m_entry->setText(m_oldName);
        // A subject is not deleted from under notes still filed under it.
        m_delete->setEnabled(!subjectHasNotes(m_dataDirectory, m_entryPer, m_oldName));
    }
    m_entry->selectAll();
    m_entry->setFocus();
}

int GroupHeader::readShownSubject(Sticky2* subject) const
{
    // A record number is handed out again after a delete: the record must
    // still hold the subject the form shows.
    int rc = readUsersSubject(m_dataDirectory, m_entryPer, m_recno, subject);
    // A subject renamed elsewhere while the form was open fails here too, as RecordNotFound.
    if (rc == store::NoError && store::rightTrimmed(subject->SUBJECT) != m_oldName)
        rc = store::RecordNotFound;
    return rc;
}

void GroupHeader::pressOk()
{
    const QString name = store::rightTrimmed(m_entry->text());
    int rc = store::NoError;
    // A rename leaves its own record out of the check, so changing only the case, such as "work"
    // to "Work", is not a duplicate.
    const qint64 except = m_request == SubjectRequest::Change ? m_recno : 0;
    switch (checkSubjectName(m_dataDirectory, m_entryPer, name, except, &rc)) {
    case SubjectCheck::Blank:
        tell(QStringLiteral("Please type a name for the subject."));
        m_entry->setFocus();
        return;
    case SubjectCheck::Duplicate:
        tell(QStringLiteral("You have a subject named \"%1\" already.|Please choose another name.")
                 .arg(name.trimmed()));
        m_entry->selectAll();
        m_entry->setFocus();
        return;
    case SubjectCheck::Ok:
        break;
    }
    // rc is non-zero only when the subjects could not be read, and then the check's answer means
    // nothing, so it is tested after the switch even on Ok.
    if (rc != store::NoError) {
        reportStoreError(QStringLiteral("The subjects could not be read."), rc);
        return;
    }

    if (m_request == SubjectRequest::Insert) {
        qint64 recno = 0;
        rc = insertSubject(m_dataDirectory, m_entryPer, name, &recno);
        if (rc != store::NoError) {
            reportStoreError(QStringLiteral("The subject \"%1\" could not be added.").arg(name),
                             rc);
            return;
        }
        m_result = {true, recno};
        accept();
        return;
    }

    Sticky2 subject;
    rc = readShownSubject(&subject);
    // A subject that is gone closes the form with an empty result. Other read errors skip the
    // rename and reach the error report below.
    if (rc == store::RecordNotFound) {
        tell(GoneText);
        reject();
        return;
    }
    QString oldName;
    if (rc == store::NoError)
        rc = renameSubject(m_dataDirectory, m_recno, name, &oldName);
    if (rc != store::NoError) {
        reportStoreError(QStringLiteral("The subject \"%1\" could not be renamed.").arg(m_oldName),
                         rc);
        return;
    }
    // The user is the one stored in the record and the old name is the one renameSubject gave
    // back, so the open notes are told what the file held.
    announceSubjectRename(subject.ENTRYPER, oldName, name);
    m_result = {true, m_recno};
    accept();
}

void GroupHeader::pressDelete()
{
    // Guards against a call made while the button is disabled, or on a form that does not show an
    // existing subject.
    if (m_request != SubjectRequest::Change || !m_delete->isEnabled())
        return;
    const int answer = dialogs().messageBox(
        TranslateOr(11, "Are you sure you want to delete this item?"),
        TranslateOr(12, "Confirm Delete"), platform::Dialogs::Icon::Exclamation,
        platform::Dialogs::Ok | platform::Dialogs::Cancel, platform::Dialogs::Ok);
    if (answer != platform::Dialogs::Ok)
        return;
    Sticky2 subject;
    // Read again after the confirmation, since the subject may have gone while the question was
    // open.
    int rc = readShownSubject(&subject);
    if (rc == store::RecordNotFound) {
        tell(GoneText);
        reject();
        return;
    }
    if (rc == store::NoError)
        rc = deleteSubject(m_dataDirectory, m_recno);
    if (rc != store::NoError) {
        reportStoreError(QStringLiteral("The subject \"%1\" could not be deleted.").arg(m_oldName),
                         rc);
        return;
    }
    m_result = {true, 0};
    accept();
}

SubjectFormResult runSubjectForm(QWidget* parent, SubjectRequest request,
                                 const QString& dataDirectory, const QString& entryPer,
                                 qint64 recno)
{
    if (request == SubjectRequest::Delete)
        return deleteWithoutForm(dataDirectory, entryPer, recno);
    GroupHeader form(request, dataDirectory, entryPer, recno, parent);
    // False only when a Change request could not read its subject; the error has already been
    // shown.
    if (!form.loaded())
        return {};
    form.exec();
    return form.result();
}

} // namespace pinwell::manage
