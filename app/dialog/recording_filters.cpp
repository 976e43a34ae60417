/*
 * Builds the name filter list from ReadableFormats. Formats with no extensions are skipped. The
 * combined filter takes each extension once, in first-seen order, while each per-format entry
 * lists its own extensions unchanged. The combined entry is left out entirely when no format gives
 * an extension.
 */
#include "recording_filters.h"

#include "readable_formats.h"

#include <algorithm>

namespace {

QString patterns(const std::vector<std::string>& extensions)
{
    QStringList out;
    for (const std::string& ext : extensions) out << QStringLiteral("*.") + QString::fromStdString(ext);
    return out.join(QLatin1Char(' '));
}

}  // namespace

QStringList RecordingNameFilters()
{
    std::vector<std::string> every;
    QStringList perFormat;
    for (const ReadableFormat& format : ReadableFormats()) {
        if (format.extensions.empty()) continue;
        for (const std::string& ext : format.extensions) {
            if (std::find(every.begin(), every.end(), ext) == every.end()) every.push_back(ext);
        }
        perFormat << QStringLiteral("%1 (%2)").arg(QString::fromStdString(format.name), patterns(format.extensions));
    }
    QStringList filters;
    if (!every.empty()) filters << QStringLiteral("Recordings (%1)").arg(patterns(every));
    filters << perFormat << QStringLiteral("All files (*)");
    return filters;
}
