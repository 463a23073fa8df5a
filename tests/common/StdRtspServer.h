// A standard RTSP server for the tests: streamclient-std-server (GStreamer's
// RTSP server) started as a child process on 127.0.0.1 on a free port, ready
// once it has printed its URLs, stopped with SIGTERM when the object goes.
// A test target gets the server's path with sc_use_std_server(target).
#ifndef SC_TEST_STD_RTSP_SERVER_H
#define SC_TEST_STD_RTSP_SERVER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testutil {

class StdRtspServer {
public:
    // `options` as the server takes them ("--auth", "digest", "--timeout", "10"...).
    explicit StdRtspServer(std::vector<std::string> options = {}, std::string program = DefaultProgram())
        : m_program(std::move(program)), m_options(std::move(options))
    {
    }
    ~StdRtspServer() { Stop(); }
    StdRtspServer(const StdRtspServer&) = delete;
    StdRtspServer& operator=(const StdRtspServer&) = delete;

    // Starts the server and waits until it listens; false (with the reason
    // in Error()) when it cannot be started or does not get ready in time.
    bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return Failed("pipe");
        m_out = out[0];
        if (!Spawn(out[1])) {
            close(out[1]);
            return Failed("spawn " + m_program);
        }
        close(out[1]);
        return WaitReady(timeout);
    }

    // Ends the server: SIGTERM, then SIGKILL if it has not gone in 10 s.
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            if (!Reap(std::chrono::seconds(10))) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
            m_pid = -1;
        }
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
    }

    // False once the server has ended on its own (it is then reaped).
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        if (waitpid(m_pid, nullptr, WNOHANG) == 0)
            return true;
        m_pid = -1;
        return false;
    }

    int Port() const { return m_port; }
    // "rtsp://127.0.0.1:<port><path>", with "user:password@" when given.
    std::string Url(const std::string& path, const std::string& userInfo = std::string()) const
    {
        return "rtsp://" + (userInfo.empty() ? std::string() : userInfo + "@") + "127.0.0.1:" + std::to_string(m_port) +
               path;
    }
    const std::vector<std::string>& Urls() const { return m_urls; }
    const std::string& Error() const { return m_error; }

    static std::string DefaultProgram()
    {
#ifdef SC_STD_SERVER_PATH
        return SC_STD_SERVER_PATH;
#else
        return "streamclient-std-server";
#endif
    }

private:
    bool Spawn(int writeEnd)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
        std::vector<std::string> args{m_program, "--port", "0", "--with-parent"};
        args.insert(args.end(), m_options.begin(), m_options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // A sanitized build's server would report GLib's lasting caches as
        // leaks, and under ThreadSanitizer the locking inside GLib and
        // GStreamer, which are not instrumented, as races.
        std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=0", "TSAN_OPTIONS=report_bugs=0"};
        for (char** e = environ; *e != nullptr; ++e) {
            if (strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && strncmp(*e, "TSAN_OPTIONS=", 13) != 0)
                env.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, m_program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            m_pid = -1;
        return rc == 0;
    }

    bool WaitReady(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::string text;
        for (;;) {
            for (std::string::size_type nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n')) {
                const std::string line = text.substr(0, nl);
                text.erase(0, nl + 1);
                if (line == "ready")
                    return m_port > 0 || Failed("no URL before ready");
                if (line.compare(0, 7, "rtsp://") == 0)
                    TakeUrl(line);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return Failed("not ready in time");
            char buf[512];
            const ssize_t n = read(m_out, buf, sizeof(buf));
            if (n <= 0)
                return Failed("exited before ready");
            text.append(buf, static_cast<size_t>(n));
        }
    }

    void TakeUrl(const std::string& url)
    {
        m_urls.push_back(url);
        const std::string::size_type colon = url.find(':', 7);
        if (colon != std::string::npos)
            m_port = atoi(url.c_str() + colon + 1);
    }

    bool Reap(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool Failed(const std::string& why)
    {
        m_error = why;
        Stop();
        return false;
    }

    std::string m_program;
    std::vector<std::string> m_options;
    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
    std::vector<std::string> m_urls;
    std::string m_error;
};

}  // namespace testutil

#endif
