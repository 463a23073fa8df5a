// The one owner of a descriptor the library opens (its sockets, and the
// eventfd that wakes a receive thread): it closes the descriptor when it
// goes, and is moved but never copied. -1 is "none"; descriptor 0 is a
// descriptor like any other.
#ifndef SC_NET_SOCKET_FD_H
#define SC_NET_SOCKET_FD_H

class CSocketFd {
public:
    CSocketFd() = default;
    explicit CSocketFd(int fd) : m_fd(fd) {}
    ~CSocketFd() { Reset(); }
    CSocketFd(CSocketFd&& other) noexcept : m_fd(other.Release()) {}
    CSocketFd& operator=(CSocketFd&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    CSocketFd(const CSocketFd&) = delete;
    CSocketFd& operator=(const CSocketFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and holds `fd` instead.
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

#endif
