#pragma once
// CTuneDlg: the outcome of Tune... as a table: for every threshold the
// finds of all samples scored against the annotations (true finds, false
// finds, misses, precision, recall, F1), the best row of each sample below,
// best rows in bold, and the best thresholds in words above. Apply closes
// it accepted: the dialog then gives each sample its best threshold.

#include <QDialog>

#include "tuning.h"

class QTableWidget;

// The annotation labels that named no learnt sample, quoted, for messages.
QString UnknownLabels(const TuneTable& table);

class CTuneDlg : public QDialog {
public:
    CTuneDlg(const TuneTable& table, QWidget* parent = nullptr);

protected:
    // Brings the best row of all samples into view once the table has its size.
    void showEvent(QShowEvent* event) override;

private:
    QTableWidget* m_view = nullptr;
    int m_bestRow = -1;
};
