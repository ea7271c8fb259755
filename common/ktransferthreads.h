#pragma once

class QThread;

// Qt's network objects must not outlive the application object. A thread that runs a network
// transfer is kept here until it is deleted; when the application goes, it waits a while for
// those still finishing and deletes them. One still held by a hostile answer is left to the end
// of the process.
void keepTransferThreadUntilExit(QThread* thread);
