#pragma once
// The inputs used lately (searched, browsed to or dropped), newest first,
// each once, at most kMost. Paths are kept as given (the dialog gives them
// absolute); whether a file is still there is asked when the list is shown,
// since it may come back (a disk plugged in again).

#include <QStringList>

class CRecentInputs {
public:
    static constexpr int kMost = 10;

    // Puts `path` first (moving it if listed); "" is ignored.
    void Note(const QString& path);
    // Replaces the list (from the settings): blanks and repeats dropped,
    // cut to kMost.
    void SetPaths(const QStringList& paths);
    QStringList Paths() const { return m_paths; }
    // Drops the entries no longer on disk; returns how many.
    int ForgetMissing();
    void Clear() { m_paths.clear(); }

private:
    QStringList m_paths;
};
