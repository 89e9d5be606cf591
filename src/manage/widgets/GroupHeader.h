#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pinwell {
struct Sticky2;
}

// The subject form: adds, renames and deletes one subject of the current
// user.
namespace pinwell::manage {

enum class SubjectRequest { Insert, Change, Delete };

struct SubjectFormResult
{
    // The subject was added, renamed or deleted (OK, or Delete confirmed).
    bool completed = false;
    // The subject's record: the new one after an insert, 0 after a delete.
    qint64 recno = 0;
};

// Runs the subject form modally over `parent` (may be null).
//  - Insert: an empty form; OK adds a subject of `entryPer`. `recno` unused.
//  - Change: the form shows the subject at `recno`; OK renames it (the user's
//    notes of the old name and the open ones take the new name); Delete asks
//    first and deletes it, and is greyed while the user has a note filed
//    under that name.
//  - Delete: no form; the usual question, then the subject at `recno` goes.
// OK refuses a blank name and a name the user already has. A completed run
// marks the notes changed for the next synchronisation. Store errors are
// shown to the user; the run is not completed then.
SubjectFormResult runSubjectForm(QWidget* parent, SubjectRequest request,
                                 const QString& dataDirectory, const QString& entryPer,
                                 qint64 recno);

// The form itself (runSubjectForm builds and runs it; tests reach the
// controls). Object names: "GROUPHEADER", "PROMPT", "SUBJECT", "OK",
// "CANCEL", "DELETE".
class GroupHeader : public QDialog
{
    Q_OBJECT
public:
    // Reads the subject for Change; `loaded()` is false when it could not be
    // read (the error was shown).
    GroupHeader(SubjectRequest request, QString dataDirectory, QString entryPer, qint64 recno,
                QWidget* parent = nullptr);

    bool loaded() const { return m_loaded; }
    SubjectFormResult result() const { return m_result; }

    QLineEdit* subjectEntry() const { return m_entry; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }

    // What the buttons do.
    void pressOk();
    void pressDelete();

private:
    int readShownSubject(Sticky2* subject) const;

    SubjectRequest m_request;
    QString m_dataDirectory;
    QString m_entryPer;
    qint64 m_recno;
    QString m_oldName;
    bool m_loaded = true;
    SubjectFormResult m_result;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_entry = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace pinwell::manage
