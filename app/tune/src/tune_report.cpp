/*
 * Writes a tuning table as aligned text lines, CSV, or one JSON object per line. The text form
 * shows only the overall rows near the best threshold, each sample's best row and a summary line.
 * CSV and JSON list every row, then repeat the overall best and each sample's best with the best
 * flag set.
 */
#include "tune_report.h"

#include <cmath>
#include <string>

namespace {

std::string Fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// Overall rows (sample < 0) name an empty sample.
const std::string& SampleOf(const TuneTable& table, const TuneRow& row) {
    static const std::string kAll;
    return row.sample < 0 ? kAll : table.samples[std::size_t(row.sample)];
}

void Put(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

std::string LinesRow(const TuneTable& table, const TuneRow& r) {
    char text[128];
    // Fixed-width columns line up under the header WriteLines prints.
    std::snprintf(text, sizeof text, "%9.2f %5d %5d %5d %10.3f %7.3f %7.3f  ", double(r.threshold), r.counts.tp,
                  r.counts.fp, r.counts.fn, r.counts.Precision(), r.counts.Recall(), r.counts.F1());
    return text + (r.sample < 0 ? std::string("(all samples)") : SampleOf(table, r));
}

std::string CsvRow(const TuneTable& table, const TuneRow& r, bool best) {
    const TuneCounts& c = r.counts;
    return Fixed(r.threshold, 2) + ',' + CsvField(SampleOf(table, r)) + ',' + std::to_string(c.tp) + ',' +
           std::to_string(c.fp) + ',' + std::to_string(c.fn) + ',' + Fixed(c.Precision(), 6) + ',' +
           Fixed(c.Recall(), 6) + ',' + Fixed(c.F1(), 6) + ',' + (best ? "1" : "0");
}

std::string JsonRow(const TuneTable& table, const TuneRow& r, bool best) {
    const TuneCounts& c = r.counts;
    return "{\"threshold\":" + Fixed(r.threshold, 2) + ",\"sample\":" + JsonString(SampleOf(table, r)) +
           ",\"tp\":" + std::to_string(c.tp) + ",\"fp\":" + std::to_string(c.fp) + ",\"fn\":" + std::to_string(c.fn) +
           ",\"precision\":" + Fixed(c.Precision(), 6) + ",\"recall\":" + Fixed(c.Recall(), 6) +
           ",\"f1\":" + Fixed(c.F1(), 6) + (best ? ",\"best\":true}" : "}");
}

void WriteLines(std::FILE* out, const TuneTable& table) {
    Put(out, "threshold    tp    fp    fn  precision  recall      f1  sample");
    // Overall rows within 0.05 of the best threshold, e.g. 0.27 to 0.37 around 0.32 with
    // thresholds a hundredth apart; the 0.0501 bound absorbs float rounding.
    for (const TuneRow& r : table.rows)
        if (r.sample < 0 && std::fabs(double(r.threshold) - double(table.best.threshold)) < 0.0501)
            Put(out, LinesRow(table, r));
    for (const TuneRow& r : table.bestPerSample) Put(out, LinesRow(table, r));
    std::string best =
        "best: " + Fixed(table.best.threshold, 2) + " for all samples (f1 " + Fixed(table.best.counts.F1(), 3) + ")";
    // bestPerSample holds one row per sample in sample order, so index i names table.samples[i].
    for (std::size_t i = 0; i < table.bestPerSample.size(); ++i)
        best += (i == 0 ? "; " : ", ") + table.samples[i] + ' ' + Fixed(table.bestPerSample[i].threshold, 2);
    Put(out, best);
}

}  // namespace

void WriteTuneReport(std::FILE* out, OutputFormat format, const TuneTable& table) {
    // Any format other than CSV or JSON gets the text form.
    if (format != OutputFormat::Csv && format != OutputFormat::Json) {
        WriteLines(out, table);
        return;
    }
    const bool csv = format == OutputFormat::Csv;
    if (csv) Put(out, "threshold,sample,tp,fp,fn,precision,recall,f1,best");
    auto row = [&](const TuneRow& r, bool best) { Put(out, csv ? CsvRow(table, r, best) : JsonRow(table, r, best)); };
    for (const TuneRow& r : table.rows) row(r, false);
    // Best rows are written again after all rows, so each appears twice, once with best set.
    row(table.best, true);
    for (const TuneRow& r : table.bestPerSample) row(r, true);
}
