/*
 * Builds and runs the prompt for the text that ties a note to window titles. The constructor lays
 * out a labelled entry with OK and Cancel, and keeps OK enabled only while the entry holds
 * something other than blanks. SearchValue runs the window and copies the entry back into the
 * caller's string only on an accepted, non-blank answer. The window is held through a QPointer
 * because exec() can return after the parent has already destroyed it.
 */
#include "notes/widgets/SearchValue.h"

#include "platform/widgets/DialogUnits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pinwell::notes {

SearchValueWindow::SearchValueWindow(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchValue"));
    setWindowTitle(QStringLiteral("Window Title Search (Sub Search)"));

    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("SEARCH"));
    // The limit also applies to the starting text: a longer search passed in is cut to 32
    // characters when it is set.
    m_entry->setMaxLength(TextLength);
    m_entry->setText(text);

    auto* prompt = new QLabel(QStringLiteral("Window Title &Search:"), this);
    prompt->setObjectName(QStringLiteral("PROMPT"));
    // The buddy lets the label's &S mnemonic move focus into the entry.
    prompt->setBuddy(m_entry);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CANCEL"));
    // With Cancel not auto-default, Enter in the entry always goes to OK, the default button.
    m_cancel->setAutoDefault(false);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_entry, &QLineEdit::textChanged, this, &SearchValueWindow::updateOk);

    const platform::DialogUnits units(font());
    m_entry->setMinimumWidth(units.x(140));
    auto* row = new QHBoxLayout;
    row->addWidget(prompt);
    row->addWidget(m_entry, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    // The start text is selected so that typing replaces it. updateOk is called by hand because
    // setText ran before textChanged was connected.
    m_entry->selectAll();
    m_entry->setFocus();
    updateOk();
}

QString SearchValueWindow::text() const
{
    return m_entry->text();
}

void SearchValueWindow::updateOk()
{
    // Whitespace counts as blank: "   " leaves OK disabled.
    m_ok->setEnabled(!m_entry->text().trimmed().isEmpty());
}

bool SearchValue(QString& text, QWidget* parent)
{
    QPointer<SearchValueWindow> window = new SearchValueWindow(text, parent);
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    const int answer = window->exec();
    if (!window)
        return false; // the parent went and took the window with it
    // The blank test is made again here, so an accepted window whose text is only spaces still
    // counts as cancelled and `text` stays untouched.
    const bool completed = answer == QDialog::Accepted && !window->text().trimmed().isEmpty();
    if (completed)
        text = window->text();
    // The window has a parent and would otherwise live until the parent goes, so it is deleted
    // here.
    delete window;
    return completed;
}

} // namespace pinwell::notes
