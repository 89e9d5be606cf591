#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;

namespace pinwell::converter {

// The converter's only window: "Converting Record #:" and the count so far.
// It has no buttons and cannot be closed by the user; the program closes it
// when the conversion has ended.
class ConvertProgressWindow : public QWidget
{
public:
    ConvertProgressWindow();

    // Shows the count; repaints at most every few dozen milliseconds so that
    // a large table is not slowed down by its own progress display.
    void setCount(qint64 count);
    // Shows the count now.
    void showCount(qint64 count);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_count;
    QElapsedTimer m_sincePaint;
};

} // namespace pinwell::converter
