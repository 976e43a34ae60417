#pragma once
// Which shape the next stretch of a search with one slice of patterns
// takes. The pipeline gains only what the caller's thread does beside the
// filter thread on the other core; when that core is taken (another
// process, another search) both threads share one and the hand-overs cost
// more than they save. So the search runs in epochs of whole blocks, each
// in one shape, timed by the wall clock: the shape whose latest epoch was
// faster runs on, and the other is timed again after `holdEpochs` epochs
// (or at once when the running shape's epoch was slower than the other's
// latest), so a core that comes free or gets busy is noticed. Each time
// such a probe loses, the hold doubles (up to eight times `holdEpochs`);
// when it wins, the hold is `holdEpochs` again. Either shape gives the
// same events; only the time moves.
//
//   CShapeChoice choice(16);
//   for each epoch: run it in choice.Current(); choice.EpochDone(seconds);

class CShapeChoice {
public:
    enum class Shape { Pipeline, OneThread };

    explicit CShapeChoice(int holdEpochs) : m_hold(holdEpochs < 1 ? 1 : holdEpochs), m_holdNow(m_hold) {}

    Shape Current() const { return m_current; }
    // The epoch just run in Current() took `seconds`; returns the next
    // epoch's shape. The first two epochs time both shapes.
    Shape EpochDone(double seconds);

private:
    static int Index(Shape s) { return s == Shape::Pipeline ? 0 : 1; }

    static constexpr int kMostHoldFactor = 8;

    const int m_hold;
    int m_holdNow;  // epochs before the next probe
    Shape m_current = Shape::Pipeline;
    double m_latest[2] = {-1.0, -1.0};  // per shape, < 0 until timed
    int m_held = 0;                     // epochs the current shape ran since it was chosen
    bool m_probing = false;             // the current epoch re-times the shape that lost
};
