#ifndef ABOUTFORM_H
#define ABOUTFORM_H

#include <QWidget>

namespace Ui {
class AboutForm;
}

// The About box: product name, version, the update check and the links to
// the product's web site. Dragged by its title.
class AboutForm : public QWidget
{
    Q_OBJECT

public:
    explicit AboutForm(QWidget *parent = nullptr);
    ~AboutForm() override;

    // The product site's host name, and an address on it ("" is the home page).
    static QString siteHost();
    static QString siteAddress(const QString &path);

Q_SIGNALS:
    void senddisplayUpgrade();

private Q_SLOTS:
    void on_pushButton_close_clicked();
    void on_pushButton_clicked();
    void on_pushButton_update_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::AboutForm *ui;
};

#endif // ABOUTFORM_H
