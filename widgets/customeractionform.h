#ifndef CUSTOMERACTIONFORM_H
#define CUSTOMERACTIONFORM_H

#include <QWidget>

namespace Ui {
class CustomerActionForm;
}

// A menu entry: a text on a dark strip that turns blue under the mouse and
// emits clicked() on the press.
class CustomerActionForm : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerActionForm(QWidget *parent = nullptr);
    ~CustomerActionForm() override;

    void setInfo(const QString &text);
    QString info() const;
    QString stripStyle() const;

    static const char *const kNormalStyle;
    static const char *const kHoverStyle;

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::CustomerActionForm *ui;
};

#endif // CUSTOMERACTIONFORM_H
