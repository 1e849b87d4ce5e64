/*
 * Asks the terminal driver for the window size through the TIOCGWINSZ ioctl.
 */
#include "TerminalSize.h"

#include <sys/ioctl.h>
#include <unistd.h>

int QueryTerminalColumns(std::FILE* Stream)
{
    winsize size{};
    if (ioctl(fileno(Stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}
