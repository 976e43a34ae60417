/*
 * Lists sample files in a three-column tree widget, one top-level item per entry, where an entry's
 * position is its index everywhere. Each entry's state lives on its item: the path as the sample
 * column's text, the file description under a private role on that column, the usable flag under
 * another role on the check column, and the threshold as text in its own column. Threshold edits
 * pass through a delegate with a validator, and both the delegate and Threshold read text through
 * ParseSampleThreshold, so the column holds either nothing or a two-decimal value in range. Drops
 * are tested with droppedFiles and only passed on as filesDropped.
 */
#include "sample_list.h"

#include "app_icons.h"
#include "dropped_files.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

// Item data roles past Qt::UserRole: the usable flag on the check column, and the file description
// on the sample column.
constexpr int kUsableRole = Qt::UserRole + 1;
constexpr int kWhatRole = Qt::UserRole + 2;

// A tooltip's lines, the empty ones left out.
QString lines(const QString& first, const QString& second)
{
    // Examples: ("", "b") gives "b"; ("a", "") gives "a"; ("a", "b") gives "a", a line break, then
    // "b".
    return first.isEmpty() ? second : second.isEmpty() ? first : first + QLatin1Char('\n') + second;
}

// Numbers from 0.05 to 1.00 with two decimals at most (blanks around
// them allowed), or nothing.
class CThresholdValidator final : public QDoubleValidator {
public:
    // Range kLowestSampleThreshold to 1.0 with at most two decimals; the C locale makes '.' the
    // decimal point whatever the system locale, as ParseSampleThreshold expects.
    explicit CThresholdValidator(QObject* parent) : QDoubleValidator(kLowestSampleThreshold, 1.0, 2, parent)
    {
        setNotation(QDoubleValidator::StandardNotation);
        setLocale(QLocale::c());
    }

    State validate(QString& text, int&) const override
    {
        // A trimmed copy is validated and the editor's text is left unchanged; an empty field is
        // Acceptable so the user can clear the cell back to the slider's threshold.
        QString number = text.trimmed();  // blanks around it are no harm
        int at = 0;
        return number.isEmpty() ? Acceptable : QDoubleValidator::validate(number, at);
    }
};

// Edits the threshold column: only numbers can be typed, and what is not
// a threshold when the edit ends leaves the cell as it was.
class CThresholdDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The default editor for text cells is a line edit; any other editor is returned without a
        // validator.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // The validator is parented to the line edit and goes with it.
            line->setValidator(new CThresholdValidator(line));
            line->setPlaceholderText(QStringLiteral("0.05 .. 1.00"));
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        // Without a line edit nothing is written.
        if (!line) return;
        const QString text = line->text().trimmed();
        if (text.isEmpty()) {
            // An empty edit stores an empty string: the entry has no threshold of its own.
            model->setData(index, QString());
            return;
        }
        // Text that does not parse or lies out of range writes nothing, so the cell keeps its old
        // value; an accepted value is stored with two decimals, e.g. "0.5" becomes "0.50".
        if (const std::optional<float> value = ParseSampleThreshold(text))
            model->setData(index, QString::number(double(*value), 'f', 2));
    }
};

}  // namespace

std::optional<float> ParseSampleThreshold(const QString& text)
{
    bool ok = false;
    // Parsed in the C locale after trimming, matching the validator.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Whole hundredths: what the column shows is what the search uses.
    const double rounded = std::round(value * 100.0) / 100.0;
    // The negated comparison also refuses a NaN, which compares false both ways.
    if (!ok || !(rounded >= kLowestSampleThreshold && rounded <= 1.0)) return std::nullopt;
    return float(rounded);
}

CSampleList::CSampleList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Sample"), QStringLiteral("Check"), QStringLiteral("Threshold")});
    headerItem()->setToolTip(kColThreshold, QStringLiteral("This sample's own match threshold (double-click); "
                                                           "empty: the slider's"));
    // Only the threshold column is edited, and only on purpose.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the threshold column gets the checking delegate.
    setItemDelegateForColumn(kColThreshold, new CThresholdDelegate(this));
    // With edit triggers off, a double-click on the threshold cell is the only way an editor
    // opens, and only for that column.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == kColThreshold) editItem(item, kColThreshold);
    });
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // The check's words take the room the paths leave: the threshold
    // column holds a number only.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(kColSample, QHeaderView::Interactive);
    header()->setSectionResizeMode(kColCheck, QHeaderView::Stretch);
    header()->setSectionResizeMode(kColThreshold, QHeaderView::Fixed);
    // Room for about 50 characters of path.
    setColumnWidth(kColSample, fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);
    setColumnWidth(kColThreshold, fontMetrics().horizontalAdvance(QStringLiteral("Threshold")) + 24);
    // Check icons are sized to the text height.
    const int mark = fontMetrics().height();
    setIconSize(QSize(mark, mark));
}

QString CSampleList::Path(int entry) const
{
    // topLevelItem gives null past the end, so a missing entry reads as an empty path.
    const QTreeWidgetItem* item = topLevelItem(entry);
    return item ? item->text(kColSample) : QString();
}

QStringList CSampleList::Paths() const
{
    QStringList paths;
    for (int i = 0; i < Count(); ++i) paths << Path(i);
    return paths;
}

int CSampleList::IndexOf(const QString& path) const
{
    // A linear search with an exact string compare; the first matching entry wins.
    for (int i = 0; i < Count(); ++i) {
        if (Path(i) == path) return i;
    }
    return -1;
}

void CSampleList::Append(const QString& path)
{
    // Giving the tree as parent appends the item after the last entry.
    auto* item = new QTreeWidgetItem(this);
    item->setText(kColSample, path);
    item->setToolTip(kColSample, path);
    // A new entry counts as usable until SetCheck says otherwise.
    item->setData(kColCheck, kUsableRole, true);
    // The item must be editable for editItem to open an editor; the double-click handler limits
    // this to the threshold column.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

std::optional<float> CSampleList::Threshold(int entry) const
{
    const QTreeWidgetItem* item = topLevelItem(entry);
    // Parsed each time from the cell's text: empty or unreadable text gives no threshold.
    return item ? ParseSampleThreshold(item->text(kColThreshold)) : std::nullopt;
}

void CSampleList::SetThreshold(int entry, std::optional<float> threshold)
{
    if (QTreeWidgetItem* item = topLevelItem(entry))
        item->setText(kColThreshold, threshold ? QString::number(double(*threshold), 'f', 2) : QString());
}

void CSampleList::SetCheck(int entry, bool usable, const QString& text)
{
    QTreeWidgetItem* item = topLevelItem(entry);
    if (!item) return;
    // The icons are made once, on the first call, and shared by every list.
    static const QIcon learnt = makeLearntIcon();
    static const QIcon refused = makeRefusedIcon();
    item->setIcon(kColCheck, usable ? learnt : refused);
    item->setText(kColCheck, text);
    // The whole text, which the column may clip, under what the file is.
    item->setToolTip(kColCheck, lines(item->data(kColSample, kWhatRole).toString(), text));
    // The flag is stored on the item so IsUsable reads it back without parsing the text.
    item->setData(kColCheck, kUsableRole, usable);
}

void CSampleList::SetWhat(int entry, const QString& what)
{
    QTreeWidgetItem* item = topLevelItem(entry);
    if (!item) return;
    // Stored so a later SetCheck can rebuild the check's tooltip; this call rebuilds both tooltips
    // from the current texts, so either call order gives the same tooltips.
    item->setData(kColSample, kWhatRole, what);
    item->setToolTip(kColSample, lines(item->text(kColSample), what));
    item->setToolTip(kColCheck, lines(what, item->text(kColCheck)));
}

QString CSampleList::CheckText(int entry) const
{
    const QTreeWidgetItem* item = topLevelItem(entry);
    return item ? item->text(kColCheck) : QString();
}

bool CSampleList::IsUsable(int entry) const
{
    const QTreeWidgetItem* item = topLevelItem(entry);
    // A missing entry is never usable.
    return item && item->data(kColCheck, kUsableRole).toBool();
}

int CSampleList::RemoveSelected()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // The selection is copied before deleting; deleting an item takes it out of the tree, and
    // later entries' indices move down.
    for (QTreeWidgetItem* item : selected) delete item;
    return int(selected.size());
}

void CSampleList::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag is accepted only when it carries files droppedFiles reports; otherwise it is ignored
    // and no drop is offered.
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSampleList::dragMoveEvent(QDragMoveEvent* event)
{
    // The same test on every move keeps the answer for the whole drag.
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSampleList::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // The list adds nothing itself; the receiver of filesDropped decides.
    event->acceptProposedAction();
    emit filesDropped(paths);
}
