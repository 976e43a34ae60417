#pragma once
// Annotations: the user's own marks of where each sample's sound occurs in
// an input, read from the files other tools write.
//
//   Audacity label track  start TAB end TAB label; the lines Audacity adds
//                         for spectral selections (starting with "\") are
//                         skipped.
//   Raven selection table tab-separated with a header naming
//                         "Begin Time (s)" and "End Time (s)"; the label is
//                         the "Sample" column, else "Annotation", else the
//                         last column. Rows that repeat a "Selection" number
//                         (one per view) count once.
//   CSV                   start,end,label with an optional header line
//                         (the columns then found by those names, in any
//                         order); RFC 4180 quotes.
// Times in seconds. A label names a sample by its file name, with or
// without the extension ("bell.wav" or "bell" for /data/bell.wav).

#include <string>
#include <vector>

struct Annotation {
    double start = 0.0, end = 0.0;  // seconds, start <= end
    std::string label;
};

struct AnnotationFile {
    bool ok = false;
    std::string error;  // "PATH:LINE: reason" or "PATH: reason" when !ok
    std::vector<Annotation> annotations;
};

AnnotationFile ReadAnnotations(const std::string& path);
// The same from text already read; `name` stands for the path in errors.
AnnotationFile ParseAnnotations(const std::string& text, const std::string& name);

// True when `label` names the sample file at `samplePath`: its file name with
// or without extension, or the whole path as given.
bool LabelNamesSample(const std::string& label, const std::string& samplePath);
