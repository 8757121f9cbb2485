#ifndef MOBANDIALOG_H
#define MOBANDIALOG_H

#include <QDialog>

class ListMobanForm;
class QPushButton;

// The template dialog: the template grid in a dialog of its own. A chosen
// template is applied like one chosen in the style panel, then
// sendstylechange() is emitted.
class MobanDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MobanDialog(QWidget *parent = nullptr);

    // Lays the grid out again from the top.
    void refreshList();
    ListMobanForm *list() const { return m_list; }

Q_SIGNALS:
    void sendstylechange();

private Q_SLOTS:
    void recvindex(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ListMobanForm *m_list;
    QPushButton *m_close;
};

#endif // MOBANDIALOG_H
