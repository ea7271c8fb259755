#pragma once

class QSaveFile;

// Publishes what was written to file at its final path only when every byte reached the disk.
// QSaveFile::commit() in Qt 5 does not report a failed final flush of its write buffer, so on a
// full disk a file smaller than that buffer would replace the old one truncated (or empty). On
// false the temporary file is dropped, the old file stays, and file.errorString() says why.
// Every QSaveFile of the host libraries and the module ends here.
bool commitSaveFile(QSaveFile& file);
