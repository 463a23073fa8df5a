// The file `play --out` writes: the stream header first, then every
// received block as it came, like a download's file. Blocks are written on
// the library's receive thread, which may still deliver one after the
// player stopped: the lock keeps Write and Finish apart. A failed write stops
// the writing and is reported at the end.
#ifndef SC_CLI_STREAM_FILE_H
#define SC_CLI_STREAM_FILE_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

class StreamFile {
public:
    // Creates or truncates `path`; throws CliError (kFile) on failure.
    explicit StreamFile(const std::string& path);

    void Write(const char* data, int length);
    // Flushes and closes; throws CliError (kFile) when a write failed.
    void Finish();
    std::uint64_t Bytes() const { return m_bytes.load(); }
    const std::string& Path() const { return m_path; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    std::string m_path;
    std::mutex m_lock;  // guards m_file and m_error
    std::unique_ptr<std::FILE, Closer> m_file;
    int m_error = 0;  // errno of the first failed write
    std::atomic<std::uint64_t> m_bytes{0};
};

#endif
