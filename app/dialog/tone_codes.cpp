/*
 * Splits the box's text at blanks and commas, upper-cases each code and checks it with
 * ToneCodeProblem. The first bad code ends parsing, leaving its problem and no codes. Repeats are
 * kept once, and an empty box yields kDefaultToneCode alone.
 */
#include "tone_codes.h"

#include "tone_search.h"

#include <QRegularExpression>

#include <algorithm>

ToneCodesEntry ParseToneCodes(const QString& text)
{
    ToneCodesEntry entry;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (const QString& typed : text.split(separators, Qt::SkipEmptyParts)) {
        const std::string code = typed.toUpper().toStdString();
        const std::string problem = ToneCodeProblem(code);
        if (!problem.empty()) {
            entry.problem = QStringLiteral("%1: %2").arg(typed, QString::fromStdString(problem));
            entry.codes.clear();
            return entry;
        }
        if (std::find(entry.codes.begin(), entry.codes.end(), code) == entry.codes.end()) entry.codes.push_back(code);
    }
    if (entry.codes.empty()) entry.codes.push_back(kDefaultToneCode);
    return entry;
}
