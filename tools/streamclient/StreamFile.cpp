#include "StreamFile.h"

#include <cerrno>
#include <cstring>

#include "CliError.h"

StreamFile::StreamFile(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "wbe"))
{
    if (!m_file)
        throw CliError(ExitCode::kFile, "output file '" + path + "': " + std::strerror(errno));
}

void StreamFile::Write(const char* data, int length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_file || m_error != 0 || length <= 0)
        return;
    if (std::fwrite(data, 1, static_cast<std::size_t>(length), m_file.get()) != static_cast<std::size_t>(length)) {
        m_error = errno != 0 ? errno : EIO;
        return;
    }
    m_bytes.fetch_add(static_cast<std::uint64_t>(length));
}

void StreamFile::Finish()
{
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_file && std::fclose(m_file.release()) != 0 && m_error == 0)
            m_error = errno != 0 ? errno : EIO;
        error = m_error;
    }
    if (error != 0)
        throw CliError(ExitCode::kFile, "output file '" + m_path + "': " + std::strerror(error));
}
