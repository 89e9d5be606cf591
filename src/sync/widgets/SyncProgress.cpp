/*
 * Builds the window shown while a foreground synchronisation run works, and wires it into the
 * SyncServices the run calls. The window shows a picture, one status line and a wait text, and
 * refuses both closing from the frame and Escape, so only closeProgress takes it away.
 * windowedSyncServices shares one guarded pointer among openProgress, showStatus and
 * closeProgress. showStatus has an effect only between openProgress and closeProgress.
 * closeProgress restores the cursor that openProgress set, so the two go in pairs.
 */
#include "sync/widgets/SyncProgress.h"

#include "core/ProgramState.h"
#include "platform/widgets/Pictures.h"
#include "sync/widgets/GetSyncType.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace pinwell::sync {

SyncProgressWindow::SyncProgressWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncProgress"));
    setWindowTitle(TranslateOr(86, "Pinwell - Synchronizing with FTP Server"));
    // CustomizeWindowHint with only the title hint leaves a title bar with no close button or
    // system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* picture = new QLabel(this);
    picture->setPixmap(platform::picture(QStringLiteral("notes2.ico")).pixmap(32, 32));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("STATUS"));
    // Plain text, so a status holding '<' or '&' shows as it is rather than being read as rich
    // text.
    m_status->setTextFormat(Qt::PlainText);
    // Wide enough for the title in the window's frame, not only the status.
    m_status->setMinimumWidth(std::max(fontMetrics().averageCharWidth() * 44,
                                       fontMetrics().horizontalAdvance(windowTitle())));
    auto* wait = new QLabel(TranslateOr(102, "Please Wait"), this);
    wait->setObjectName(QStringLiteral("PLEASEWAIT"));
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_status);
    texts->addWidget(wait);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addSpacing(8);
    layout->addLayout(texts, 1);
    // The window always takes its layout's size hint, so a longer status widens it and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SyncProgressWindow::setStatus(const QString& status)
{
    m_status->setText(status);
}

QString SyncProgressWindow::status() const
{
    return m_status->text();
}

void SyncProgressWindow::closeEvent(QCloseEvent* event)
{
    // The run ends it; a run cannot be left half way from here.
    event->ignore();
}

void SyncProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // A QDialog would reject itself on Escape; swallowing the key keeps the window up until
        // the run closes it.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

SyncServices
windowedSyncServices(std::function<int(const QString& directory, QString& report)> runConverter)
{
    // One window for the run, shared by the three entries.
    auto window = std::make_shared<QPointer<SyncProgressWindow>>();
    SyncServices s;
    s.getSyncType = [](int form) { return GetSyncType(form); };
    // The QPointer turns null by itself if the window is deleted elsewhere, which the other two
    // entries rely on.
    s.openProgress = [window] {
        *window = new SyncProgressWindow;
        (*window)->show();
        // Override cursors stack, so each openProgress needs exactly one closeProgress to get the
        // normal cursor back.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    s.showStatus = [window](const QString& status) {
        // Before openProgress, or after closeProgress, the pointer is null and the status is
        // dropped.
        if (*window) {
            (*window)->setStatus(status);
            (*window)->repaint();
        }
    };
    s.closeProgress = [window] {
        QApplication::restoreOverrideCursor();
        // Deleting a null pointer does nothing, so a closeProgress with no open window deletes
        // nothing.
        delete window->data();
        *window = nullptr;
    };
    s.runConverter = std::move(runConverter);
    return s;
}

} // namespace pinwell::sync
