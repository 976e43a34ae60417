#pragma once
// CTuneDlg: the outcome of Tune... as a table: for every threshold the
// finds of all samples scored against the annotations (true finds, false
// finds, misses, precision, recall, F1), the best row of each sample below,
// best rows in bold, and the best thresholds in words above. Apply closes
// it accepted: the dialog then gives each sample its best threshold.

#include <QDialog>

#include "tuning.h"

class CTuneDlg : public QDialog {
public:
    CTuneDlg(const TuneTable& table, QWidget* parent = nullptr);
};
