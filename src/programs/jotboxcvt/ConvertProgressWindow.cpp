#include "ConvertProgressWindow.h"

#include "core/FormatPictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>

namespace pinwell::converter {

namespace {
constexpr qint64 RepaintMs = 40;
}

ConvertProgressWindow::ConvertProgressWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Converting File"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    setFont(font);

    // Placed by hand rather than by a layout: a layout would pin the
    // window's size hints, which some platforms complain about for a window
    // that never changes anyway.
    const QFontMetrics metrics(font);
    const int margin = metrics.height();
    auto* prompt = new QLabel(QStringLiteral("Converting Record #:"), this);
    prompt->adjustSize();
    m_count = new QLabel(this);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for the eight digits of the picture, so nothing moves
    // while it counts.
    const int countWidth = metrics.horizontalAdvance(QStringLiteral("88888888")) + margin / 2;
    prompt->move(margin, margin);
    m_count->setGeometry(prompt->geometry().right() + margin / 2, margin, countWidth,
                         prompt->height());
    resize(m_count->geometry().right() + margin, prompt->height() + 2 * margin);
    showCount(0);
}

void ConvertProgressWindow::setCount(qint64 count)
{
    if (m_sincePaint.isValid() && m_sincePaint.elapsed() < RepaintMs)
        return;
    showCount(count);
}

void ConvertProgressWindow::showCount(qint64 count)
{
    static const Picture picture = Picture::parse(QStringLiteral("n8"));
    m_count->setText(picture.format(count));
    m_sincePaint.start();
    // The conversion runs on this thread: let the window paint and answer the
    // window system between records.
    QApplication::processEvents();
}

void ConvertProgressWindow::closeEvent(QCloseEvent* event)
{
    // The conversion cannot be broken off half way; the program ends the
    // window itself when it is done.
    event->ignore();
}

} // namespace pinwell::converter
