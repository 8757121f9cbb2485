#ifndef MOBANDIALOG_H
#define MOBANDIALOG_H

#include <QDialog>

class QListWidget;
class QPushButton;

// The template catalogue: a dialog around the template grid. Applying a
// template changes the current style and emits sendstylechange().
class MobanDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MobanDialog(QWidget *parent = nullptr);

    // The template kinds, in the grid's order.
    static QStringList kindCaptions();

    // Shows every template kind in the embedded list.
    void refreshList();
    QListWidget *list() const { return m_list; }

Q_SIGNALS:
    void sendstylechange();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QListWidget *m_list;
    QPushButton *m_close;
};

#endif // MOBANDIALOG_H
