#pragma once
// CInputBox: the input path box. Whatever it shows is what a search reads
// (typed, pasted, chosen with Browse or dropped). A local file dropped on it
// replaces its text and comes out as fileDropped.

#include <QLineEdit>

// `path` absolute and without "." or ".." steps; "" stays "".
QString AbsolutePath(const QString& path);

class CInputBox : public QLineEdit {
    Q_OBJECT
public:
    explicit CInputBox(QWidget* parent = nullptr);

    // The path as a search takes it: the text without surrounding blanks,
    // made absolute (from the working folder) and clean; "" when blank.
    QString Path() const;

signals:
    void fileDropped(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
