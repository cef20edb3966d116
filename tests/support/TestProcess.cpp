#include "TestProcess.h"

#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char **environ;

int FreeTcpPort() {
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    A.sin_port = 0;
    socklen_t Len = sizeof A;
    int Port = 0;
    if (::bind(S, reinterpret_cast<sockaddr *>(&A), sizeof A) == 0 &&
        ::getsockname(S, reinterpret_cast<sockaddr *>(&A), &Len) == 0)
        Port = ntohs(A.sin_port);
    ::close(S);
    return Port;
}

bool AcceptsConnections(int Port) {
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    A.sin_port = htons(static_cast<uint16_t>(Port));
    const bool Ok = ::connect(S, reinterpret_cast<sockaddr *>(&A), sizeof A) == 0;
    ::close(S);
    return Ok;
}

int SpawnProcess(const QString &Program, const QStringList &Args, const QString &Dir, const QString &Output) {
    std::vector<QByteArray> Bytes{QFile::encodeName(Program)};
    for (const QString &A : Args)
        Bytes.push_back(A.toLocal8Bit());
    std::vector<char *> Argv;
    for (QByteArray &B : Bytes)
        Argv.push_back(B.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    const QByteArray Out = QFile::encodeName(Output);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    const QByteArray Work = QFile::encodeName(Dir);
    posix_spawn_file_actions_addchdir_np(&Actions, Work.constData());
    pid_t Pid = 0;
    const int Rc = posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    return Rc == 0 ? Pid : 0;
}

bool ProcessRunning(int &Pid) {
    if (Pid == 0)
        return false;
    int Status = 0;
    if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
        Pid = 0;
        return false;
    }
    return true;
}

void StopProcess(int &Pid, int TimeoutMs) {
    if (!ProcessRunning(Pid))
        return;
    ::kill(Pid, SIGTERM);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (ProcessRunning(Pid)) {
        if (std::chrono::steady_clock::now() > Deadline) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
            Pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
