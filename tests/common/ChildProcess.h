// Runs a program as a child process with its standard output and error in
// files, for tests that check what a program prints and how it exits.
#ifndef SC_CHILD_PROCESS_H
#define SC_CHILD_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testutil {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_dir.empty()) {
            unlink(OutPath().c_str());
            unlink(ErrPath().c_str());
            rmdir(m_dir.c_str());
        }
    }

    // Starts argv[0] with the environment changed by `env`: "NAME=VALUE" sets,
    // "NAME" alone removes. Standard input is /dev/null.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
    {
        char dir[] = "/tmp/sc_child_XXXXXX";
        if (mkdtemp(dir) == nullptr)
            return false;
        m_dir = dir;
        std::vector<std::string> vars = Environment(env);
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string& v : vars)
            envp.push_back(&v[0]);
        envp.push_back(nullptr);
        int out = open(OutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = open(ErrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_pid = fork();
        if (m_pid == 0) {
            // A test that dies leaves no child behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(out);
        close(err);
        close(in);
        return m_pid > 0;
    }

    // The exit code; 128 + signal when killed by a signal; -1 when it had not
    // ended within `timeout` (it is then killed).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (!Reaped()) {
            if (std::chrono::steady_clock::now() >= end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_exitCode;
    }

    // The child's process id; -1 before Start and once it has been reaped.
    pid_t Pid() const { return m_pid; }

    void Signal(int sig)
    {
        if (m_pid > 0)
            kill(m_pid, sig);
    }

    // Waits until standard output holds `text`; false when the child ended
    // or `timeout` passed first.
    bool WaitForOut(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (Out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end || Reaped())
                return Out().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string Out() const { return ReadFile(OutPath()); }
    std::string Err() const { return ReadFile(ErrPath()); }

private:
    // True once the child has ended (its exit code is then in m_exitCode).
    bool Reaped()
    {
        if (m_pid <= 0)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_pid = -1;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    std::string OutPath() const { return m_dir + "/out"; }
    std::string ErrPath() const { return m_dir + "/err"; }

    static std::vector<std::string> Environment(const std::vector<std::string>& changes)
    {
        std::vector<std::string> vars;
        for (char** e = environ; *e != nullptr; ++e)
            vars.push_back(*e);
        for (const std::string& change : changes) {
            std::string name = change.substr(0, change.find('='));
            std::vector<std::string> kept;
            for (const std::string& v : vars) {
                if (v.compare(0, name.size() + 1, name + "=") != 0)
                    kept.push_back(v);
            }
            if (change.find('=') != std::string::npos)
                kept.push_back(change);
            vars.swap(kept);
        }
        return vars;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    pid_t m_pid = -1;
    int m_exitCode = -1;
    std::string m_dir;
};

}  // namespace testutil

#endif
