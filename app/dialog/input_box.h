#pragma once
// CInputBox: the input path box. Whatever it shows is what a search reads
// (typed, pasted, chosen with Browse or dropped). A local file dropped on it
// replaces its text and comes out as fileDropped.

#include <QLineEdit>

class CInputBox : public QLineEdit {
    Q_OBJECT
public:
    explicit CInputBox(QWidget* parent = nullptr);

    // The path as a search takes it: the text without surrounding blanks.
    QString Path() const { return text().trimmed(); }

signals:
    void fileDropped(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
