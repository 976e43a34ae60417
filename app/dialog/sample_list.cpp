#include "sample_list.h"

#include "app_icons.h"
#include "dropped_files.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>

namespace {

constexpr int kUsableRole = Qt::UserRole + 1;
constexpr int kWhatRole = Qt::UserRole + 2;

// A tooltip's lines, the empty ones left out.
QString lines(const QString& first, const QString& second)
{
    return first.isEmpty() ? second : second.isEmpty() ? first : first + QLatin1Char('\n') + second;
}

}  // namespace

CSampleList::CSampleList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Sample"), QStringLiteral("Check"), QStringLiteral("Threshold")});
    headerItem()->setToolTip(kColThreshold, QStringLiteral("This sample's own match threshold (double-click); "
                                                          "empty: the slider's"));
    // Only the threshold column is edited, and only on purpose.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == kColThreshold)
            editItem(item, kColThreshold);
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
    setColumnWidth(kColSample, fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);
    setColumnWidth(kColThreshold, fontMetrics().horizontalAdvance(QStringLiteral("Threshold")) + 24);
    const int mark = fontMetrics().height();
    setIconSize(QSize(mark, mark));
}

QString CSampleList::Path(int entry) const
{
    const QTreeWidgetItem* item = topLevelItem(entry);
    return item ? item->text(kColSample) : QString();
}

QStringList CSampleList::Paths() const
{
    QStringList paths;
    for (int i = 0; i < Count(); ++i)
        paths << Path(i);
    return paths;
}

bool CSampleList::Contains(const QString& path) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Path(i) == path)
            return true;
    }
    return false;
}

void CSampleList::Append(const QString& path)
{
    auto* item = new QTreeWidgetItem(this);
    item->setText(kColSample, path);
    item->setToolTip(kColSample, path);
    item->setData(kColCheck, kUsableRole, true);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

std::optional<float> CSampleList::Threshold(int entry) const
{
    const QTreeWidgetItem* item = topLevelItem(entry);
    bool ok = false;
    const double value = item ? item->text(kColThreshold).trimmed().toDouble(&ok) : 0.0;
    if (!ok || !(value >= 0.0 && value <= 1.0))
        return std::nullopt;
    return float(value);
}

void CSampleList::SetThreshold(int entry, std::optional<float> threshold)
{
    if (QTreeWidgetItem* item = topLevelItem(entry))
        item->setText(kColThreshold, threshold ? QString::number(double(*threshold), 'f', 2) : QString());
}

void CSampleList::SetCheck(int entry, bool usable, const QString& text)
{
    QTreeWidgetItem* item = topLevelItem(entry);
    if (!item)
        return;
    static const QIcon learnt = makeLearntIcon();
    static const QIcon refused = makeRefusedIcon();
    item->setIcon(kColCheck, usable ? learnt : refused);
    item->setText(kColCheck, text);
    // The whole text, which the column may clip, under what the file is.
    item->setToolTip(kColCheck, lines(item->data(kColSample, kWhatRole).toString(), text));
    item->setData(kColCheck, kUsableRole, usable);
}

void CSampleList::SetWhat(int entry, const QString& what)
{
    QTreeWidgetItem* item = topLevelItem(entry);
    if (!item)
        return;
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
    return item && item->data(kColCheck, kUsableRole).toBool();
}

int CSampleList::RemoveSelected()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    for (QTreeWidgetItem* item : selected)
        delete item;
    return int(selected.size());
}

void CSampleList::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSampleList::dragMoveEvent(QDragMoveEvent* event)
{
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
    event->acceptProposedAction();
    emit filesDropped(paths);
}
