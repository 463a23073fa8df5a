/*
 * Closes the old descriptor on Reset unless the same one is handed back.
 */
#include "net/SocketFd.h"

#include <unistd.h>

void CSocketFd::Reset(int fd)
{
    if (m_fd >= 0 && m_fd != fd)
        close(m_fd);
    m_fd = fd;
}
