/*
 * Keeps the recent list newest first, without blanks or repeats and capped at kMost. Note and
 * SetPaths each enforce those rules themselves.
 */
#include "recent_inputs.h"

#include <QFileInfo>

void CRecentInputs::Note(const QString& path)
{
    if (path.isEmpty()) return;
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > kMost) m_paths.removeLast();
}

void CRecentInputs::SetPaths(const QStringList& paths)
{
    m_paths.clear();
    for (const QString& path : paths) {
        // Order is kept as given: the first kMost distinct, non-blank entries survive.
        if (!path.isEmpty() && !m_paths.contains(path) && m_paths.size() < kMost) m_paths << path;
    }
}

int CRecentInputs::ForgetMissing()
{
    const qsizetype before = m_paths.size();
    m_paths.removeIf([](const QString& path) { return !QFileInfo(path).isFile(); });
    return int(before - m_paths.size());
}
