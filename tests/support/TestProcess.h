#pragma once
// Real server programs (a broker, a serial-to-network converter) run by the
// tests: a free local TCP port, whether something listens there, and a
// program started directly with posix_spawn (as ThreadSanitizer has it).
#include <QString>
#include <QStringList>

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeTcpPort();
// Something on 127.0.0.1 takes connections on Port.
bool AcceptsConnections(int Port);
// Starts Program with Args in Dir, its standard output and error appended to
// Output; its process id, 0 on failure.
int SpawnProcess(const QString &Program, const QStringList &Args, const QString &Dir, const QString &Output);
// The process Pid (started by SpawnProcess) still runs; reaps it when not.
bool ProcessRunning(int &Pid);
// Ends the process: SIGTERM, then SIGKILL after TimeoutMs.
void StopProcess(int &Pid, int TimeoutMs = 20000);
