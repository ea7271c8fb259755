#pragma once

#include <functional>

// Qt's own messages in kvesk-host, on their way to Qt's handler. The offscreen platform's
// remark that it cannot propagate size hints is dropped: it tells a user nothing. While the
// application object starts the window system, Qt's abort when that fails (no display) becomes
// advice in our own words and a failed run.
namespace KHostQtMessages {

void install();
// Around the construction of the application object. Qt's lines meanwhile are held back and
// passed on at the end, or summed up in the advice when the start fails. beforeFailing runs
// first when it fails, inside the constructor, with Qt's own options taken from the arguments;
// it may end the program.
void beginWindowSystemStart(std::function<void()> beforeFailing);
void endWindowSystemStart();

} // namespace KHostQtMessages
