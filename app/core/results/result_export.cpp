/*
 * Turns export groups into finished files. ExportResults picks the layout: Audacity with several
 * inputs calls itself once per input, on a LabelTrackPath name with one group; CSV that holds both
 * kinds makes two WriteFile passes with the row kinds split; anything else is one pass. Each
 * WriteFile opens through CResultFiles, feeds every group to one CResultWriter and commits by
 * name.
 */
#include "result_export.h"

#include "result_files.h"

#include <algorithm>

namespace {

// Which row kinds one WriteFile pass writes: Both for a single file, Sounds and Tones for the two
// halves of a split CSV export.
enum class Kinds { Both, Sounds, Tones };

bool WriteFile(CResultFiles& files, const std::string& path, OutputFormat format,
               const std::vector<ExportGroup>& groups, Kinds kinds, std::string& reason) {
    std::string temporary;
    std::FILE* out = files.Create(path, temporary, reason);
    if (!out) return false;
    CResultWriter writer(out, format, groups.size() > 1);
    for (const ExportGroup& group : groups) {
        // An empty export still gets its header (a sound table's).
        const bool noRows = group.sounds.empty() && group.tones.empty();
        // In the Sounds half of a split export, a group holding only tones writes nothing here,
        // while a group holding neither still writes an empty sound table.
        if (kinds != Kinds::Tones && (!group.sounds.empty() || noRows)) writer.WriteSound(group.input, group.sounds);
        if (kinds != Kinds::Sounds && !group.tones.empty()) writer.WriteTones(group.input, group.tones);
    }
    return files.Commit(out, temporary, path, reason);
}

}  // namespace

std::string ToneTablePath(const std::string& path) {
    const std::string ext = ".csv";
    // The size test keeps a bare ".csv" whole, so it becomes ".csv-tones.csv", while "x.csv"
    // becomes "x-tones.csv".
    const bool hasExt = path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
    return (hasExt ? path.substr(0, path.size() - ext.size()) : path) + "-tones.csv";
}

std::string LabelTrackPath(const std::string& path, const std::string& input, int number) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string labels = ".labels.txt";
    std::size_t extAt = path.find_last_of('.');
    if (path.size() - nameAt > labels.size() && path.compare(path.size() - labels.size(), labels.size(), labels) == 0)
        extAt = path.size() - labels.size();
    // No dot, or a dot only in a folder or at the start of the base name (".txt"), means no
    // extension, and the input's name goes at the very end.
    if (extAt == std::string::npos || extAt <= nameAt) extAt = path.size();
    std::string stem = input.substr(input.find_last_of('/') == std::string::npos ? 0 : input.find_last_of('/') + 1);
    const std::size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    if (number > 1) stem += "-" + std::to_string(number);
    return path.substr(0, extAt) + "-" + stem + path.substr(extAt);
}

bool ExportResults(const std::string& path, OutputFormat format, const std::vector<ExportGroup>& groups,
                   std::string& reason, std::vector<std::string>* written) {
    if (format == OutputFormat::Audacity && groups.size() > 1) {
        std::vector<std::string> names;
        for (const ExportGroup& group : groups) {
            std::string name = LabelTrackPath(path, group.input);
            // Two inputs of one name in different folders: number the later.
            for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
                name = LabelTrackPath(path, group.input, n);
            names.push_back(name);
            // A one-group call takes the plain path below. The first failure stops the loop; files
            // already written stay and are listed in `written`.
            if (!ExportResults(name, format, {group}, reason, written)) return false;
        }
        return true;
    }
    bool sounds = false;
    bool tones = false;
    for (const ExportGroup& group : groups) {
        sounds = sounds || !group.sounds.empty();
        tones = tones || !group.tones.empty();
    }
    CResultFiles files;
    // CSV has one header per table: sound and tone rows go to two files.
    const bool split = format == OutputFormat::Csv && sounds && tones;
    if (!WriteFile(files, path, format, groups, split ? Kinds::Sounds : Kinds::Both, reason)) return false;
    if (written) written->push_back(path);
    if (!split) return true;
    const std::string tonePath = ToneTablePath(path);
    // The sound file is already committed when this fails, and `reason` then names only the tone
    // file.
    if (!WriteFile(files, tonePath, format, groups, Kinds::Tones, reason)) return false;
    if (written) written->push_back(tonePath);
    return true;
}
