#pragma once
// CSampleList: the sample recordings to look for, one full path per entry
// in the order added (an entry's position is the index the search reports),
// with the outcome of checking it shown beside the path: "2.4 s" when it can
// be learnt, else the reason it cannot ("too short to learn: ..."). The
// check runs when an entry is added; the search's own outcome replaces it
// when it learns the entry. A third column holds the entry's own match
// threshold (double-click to edit; empty: the slider's).
//
// Files dropped on the list (local files) come out as filesDropped; the
// dialog decides what to add.

#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <optional>

// A sample's own match threshold as typed: a number from 0.05 to 1.00
// (blanks around it allowed); none for anything else.
constexpr double kLowestSampleThreshold = 0.05;
std::optional<float> ParseSampleThreshold(const QString& text);

class CSampleList : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { kColSample, kColCheck, kColThreshold };

    explicit CSampleList(QWidget* parent = nullptr);

    int Count() const { return topLevelItemCount(); }
    QString Path(int entry) const;  // "" when there is no such entry
    QStringList Paths() const;
    bool Contains(const QString& path) const { return IndexOf(path) >= 0; }
    int IndexOf(const QString& path) const;  // -1: not listed

    // Appends an entry (no check of its own: the dialog checks first).
    void Append(const QString& path);
    // Shows the outcome of a check or of learning beside entry `entry`.
    void SetCheck(int entry, bool usable, const QString& text);
    // What the entry's file is ("FLAC Signed 24 bit PCM, 48000 Hz, ..."),
    // shown in the tooltips of its path and its check; empty: not known.
    void SetWhat(int entry, const QString& what);
    QString CheckText(int entry) const;
    bool IsUsable(int entry) const;

    // The entry's own threshold, unset when its column is empty. The column
    // takes only what ParseSampleThreshold reads (typing anything else
    // leaves it as it was) and shows it with two decimals.
    std::optional<float> Threshold(int entry) const;
    void SetThreshold(int entry, std::optional<float> threshold);

    // Removes the selected entries; returns how many went.
    int RemoveSelected();

signals:
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
