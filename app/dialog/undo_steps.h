#pragma once
// CUndoSteps: what Ctrl+Z can bring back, newest last. Each step names the
// action it undoes ("Clear List") and restores what the action removed.
// Only removals are noted; a bounded number of them is kept.

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct SampleListState {
    QStringList paths;
    std::vector<std::optional<float>> thresholds;
};

class CUndoSteps {
public:
    static constexpr std::size_t kKept = 20;

    void Push(const QString& what, std::function<void()> restore)
    {
        m_steps.emplace_back(what, std::move(restore));
        if (m_steps.size() > kKept) m_steps.pop_front();
    }
    // Restores the newest step and returns its name; "" when none is left.
    QString Undo()
    {
        if (m_steps.empty()) return QString();
        auto [what, restore] = std::move(m_steps.back());
        m_steps.pop_back();
        restore();
        return what;
    }
    bool IsEmpty() const { return m_steps.empty(); }

private:
    std::deque<std::pair<QString, std::function<void()>>> m_steps;
};
