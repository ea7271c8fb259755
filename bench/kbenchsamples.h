#pragma once

#include <QString>

// The samples of a whole-path benchmark program, written in Google Benchmark's JSON form so that
// the table reads them beside the other programs' results. One list per process.
void addSample(const QString& name, double value, const QString& unit);
// A sample that could not be taken; also said on stderr.
void addError(const QString& name, const QString& message);
// To the file at path, or to standard output when path is empty.
bool writeSamples(const QString& path);
