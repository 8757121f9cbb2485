#ifndef PILIANGGUANLIFORM_H
#define PILIANGGUANLIFORM_H

#include <QWidget>

namespace Ui {
class PiliangguanliForm;
}

// The batch bar shown beside the drafts strip in batch mode: "删除" deletes
// the ticked drafts and leaves batch mode, "取消" only leaves it.
class PiliangguanliForm : public QWidget
{
    Q_OBJECT

public:
    explicit PiliangguanliForm(QWidget *parent = nullptr);
    ~PiliangguanliForm() override;

Q_SIGNALS:
    void senddel();
    void sendcancel();

private Q_SLOTS:
    void on_pushButton_del_clicked();
    void on_pushButton_cancel_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::PiliangguanliForm *ui;
};

#endif // PILIANGGUANLIFORM_H
