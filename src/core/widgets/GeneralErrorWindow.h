#pragma once

#include <QDialog>

class QLabel;

namespace pinwell {

// The program's error window: a warning picture, the main text, a second line
// in a smaller font, and one OK button. It keeps its place under the name
// "GeneralError".
class GeneralErrorWindow : public QDialog
{
    Q_OBJECT
public:
    GeneralErrorWindow(const QString& mainText, const QString& secondLine, const QString& title,
                       QWidget* parent = nullptr);

    QString mainText() const;
    QString secondLine() const;

protected:
    void done(int result) override;

private:
    QLabel* m_main;
    QLabel* m_second;
};

} // namespace pinwell
