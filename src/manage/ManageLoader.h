#pragma once

#include "manage/ManageRows.h"

#include <QObject>
#include <QString>
#include <memory>
#include <set>
#include <vector>

// Reads what a view of the Manage notes window shows, on a worker thread
// with its own connection, in short read transactions so that note saves
// never wait for it. Batches come back to the owner's thread by queued
// signals; a newer request cancels the running one and its late batches are
// never delivered.
namespace pinwell::manage {

struct LoadRequest
{
    View view = View::Subjects;
    QString entryPer; // the current user's initials
    // Blank: every note passes. Otherwise a note passes when it has no
    // password and the text (trailing blanks off, case folded) occurs in its
    // title or its text (any tab's text or name; not its sound header).
    QString search;
    // Subjects view: subjects (by record number) whose notes are listed; with
    // expandAll every subject's notes are.
    std::set<qint64> expanded;
    bool expandAll = false;
    // Note rows carry their previews (Hide Details off). Without them and
    // without a search the note texts are not read at all.
    bool previews = true;
};

class ManageLoader : public QObject
{
    Q_OBJECT
public:
    explicit ManageLoader(QString dataDirectory, QObject* parent = nullptr);
    // Cancels what runs and waits for the worker to end.
    ~ManageLoader() override;

    // Starts a load of a whole view and returns its number; cancels the one
    // that runs.
    quint64 load(const LoadRequest& request);
    // Starts a load of one subject's notes (expanding it on the subject
    // tree), with the search of `request`; cancels the one that runs.
    quint64 loadSubjectNotes(const LoadRequest& request, const SubjectRow& subject);
    // Stops the running load; nothing more of it is delivered.
    void cancel();
    bool isLoading() const;

signals:
    // Subjects view: subjects in key order, each with its notes when expanded.
    void subjectsLoaded(quint64 load, const std::vector<pinwell::manage::SubjectRow>& batch);
    // The other views, and one subject's notes: notes in the view's order
    // (newest first for the age views, stored order for the lists, subject
    // key order for a subject).
    void notesLoaded(quint64 load, const std::vector<pinwell::manage::NoteRow>& batch);
    // The load ended at the end of the table: `matches` notes passed.
    void finished(quint64 load, int matches);
    // The load stopped on a store error (not a cancel): the code.
    void failed(quint64 load, int storeError);

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace pinwell::manage
