/*
 * Checks that MobanDialog's list shows six kind labels, in a fixed order, after refreshList.
 */
#include "tests/support/testsupport.h"

#include <QListWidget>

#include "style/mobandialog.h"

// The template dialog, as far as the editor relies on it.
class TestStyleStandIns : public QObject
{
    Q_OBJECT

private slots:
    void templateDialogListsTheKinds()
    {
        MobanDialog dialog;
        dialog.refreshList();
        // A second refresh must rebuild the list rather than append to it, or each label would
        // show twice.
        dialog.refreshList();
        QStringList shown;
        for (int i = 0; i < dialog.list()->count(); ++i)
            shown << dialog.list()->item(i)->text();
        QCOMPARE(shown, (QStringList{"简约", "风景", "美食", "交通", "其它", "自定义"}));
    }
};

CAPLUME_TEST_MAIN(TestStyleStandIns)
#include "tst_stylestandins.moc"
