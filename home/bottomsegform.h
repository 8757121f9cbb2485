#ifndef BOTTOMSEGFORM_H
#define BOTTOMSEGFORM_H

#include <QPixmap>
#include <QWidget>

class QAction;
class QMenu;
class historyrecord;

namespace Ui {
class BottomsegForm;
}

// One draft's tile in the home window's strip: the thumbnail, which opens
// the draft on a press, the display name, renamed in place, and a small
// menu to rename or delete; in batch mode a check box takes the menu's place.
// The form is built when the tile first comes into view (the strip asks),
// so hundreds of drafts cost little until they are seen; until then the
// tile keeps what it is told.
class BottomsegForm : public QWidget
{
    Q_OBJECT

public:
    explicit BottomsegForm(QWidget *parent = nullptr);
    ~BottomsegForm() override;

    // The tiles' look, set once on the row that holds them: a sheet per
    // tile would be styled and kept 500 times over.
    static QString rowStyleSheet(float scale);

    // Builds the form now; nothing happens when it is built.
    void build();
    bool isBuilt() const { return ui != nullptr; }

    // Binds the tile to its draft and shows the display name (the draft
    // name when the display name is empty). The picture comes separately.
    void setRecord(historyrecord *record);
    historyrecord *record() const { return m_record; }
    // The draft is gone: later edits and presses have nothing to report.
    void forgetRecord();

    // The thumbnail; a null picture leaves the dark empty label.
    void setThumbnail(const QPixmap &picture);
    QPixmap thumbnail() const { return m_picture; }
    QSize thumbnailSize() const;
    // The thumbnail file of the bound draft.
    QString thumbnailPath() const;

    void setBatchMode(bool on);
    bool isChecked() const;
    QString name() const;
    QString displayText() const;
    bool isEditing() const;
    void finishEdit();

Q_SIGNALS:
    void senddelname(QString name);
    void sendrename(QString newName, QString name);
    void senddoubleclick(QString name, QString videoPath, int bilingual);

public Q_SLOTS:
    void rename();
    void del();
    void recvmodifyfilename(QString newName);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool onThumbnail(const QPoint &pos) const;
    // Reports the draft when the press lies on the thumbnail.
    void openOnThumbnail(const QPoint &pos);
    QString recordName() const;
    void showName();

    Ui::BottomsegForm *ui = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_renameAction = nullptr;
    QAction *m_delAction = nullptr;
    historyrecord *m_record = nullptr;
    QPixmap m_picture;
    bool m_batch = false;
};

#endif // BOTTOMSEGFORM_H
