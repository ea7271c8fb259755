#pragma once

// A listening TCP socket on a free port of 127.0.0.1, for the fixtures that answer below any
// HTTP library. Returns the socket, or -1 with *port untouched.
int openLoopbackListener(int* port);
