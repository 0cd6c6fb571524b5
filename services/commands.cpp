// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/commands.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "links/service_host.h"
#include "services/http/listen_socket.h"
#include "services/readiness.h"
#include "services/server.h"
#include "services/store/store.h"
#include "services/store/store_name.h"

namespace linkmill::services {
namespace {

std::string AddressText(const std::string& host, int port) {
  return ServiceHost{ServiceHost::Kind::kTcp, host, port, {}}.Text();
}

// Local time as the request log writes it.
std::string TimeStamp(std::time_t when) {
  std::tm local{};
  char time[32] = "-";
  if (localtime_r(&when, &local)) std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
  return time;
}

// Every connection takes a descriptor; the soft limit is often 1024 while the
// hard limit allows far more.
void RaiseDescriptorLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

// Makes server listen where systemd or the options say, *address being where;
// false after saying why not.
bool Listen(const Options& options, Server& server, UnixSocketFile& socket_file,
            std::string* address) {
  std::string error;
  std::optional<int> passed;
  if (!PassedSocket(&passed, &error)) {
    Complain(error);
    return false;
  }
  if (passed) {
    server.ServeSocket(*passed);
    *address = ListenAddressOf(*passed);
    return true;
  }
  if (!options.socket_path.empty()) {
    const std::optional<int> fd = socket_file.Listen(options.socket_path, &error);
    if (!fd) {
      Complain("cannot listen: " + error);
      return false;
    }
    server.ServeSocket(*fd);
    *address = ServiceHost{ServiceHost::Kind::kUnix, {}, {}, options.socket_path}.Text();
    return true;
  }
  const std::optional<int> port = server.Bind(options.host, options.port, &error);
  if (!port) {
    Complain("cannot listen on " + AddressText(options.host, options.port) + ": " + error);
    return false;
  }
  *address = AddressText(options.host, *port);
  return true;
}

}  // namespace

void Complain(const std::string& message) { std::cerr << "linkmill-services: " << message << "\n"; }

std::unique_ptr<Store> OpenStore(const Options& options, std::string* path) {
  std::string error;
  const std::optional<std::string> db =
      options.db.empty() ? DefaultDatabasePath(&error) : options.db;
  StoreSettings settings;
  settings.replicas = options.replicas;
  settings.timeout = std::chrono::seconds(options.db_timeout);
  // A database that stops or starts answering is told on standard error,
  // beside the request log and whether or not it is written.
  settings.notes = [](const std::string& line) {
    static std::mutex writing;
    const std::string stamped = TimeStamp(std::time(nullptr)) + " " + line + "\n";
    std::lock_guard lock(writing);
    std::fputs(stamped.c_str(), stderr);
  };
  std::unique_ptr<Store> store = db ? Store::Open(*db, settings, &error) : nullptr;
  if (!store) Complain(error);
  *path = db ? ShownStoreName(*db) : std::string();
  return store;
}

int RunServe(const Options& options) {
  // SIGINT and SIGTERM are blocked in every thread, the HTTP workers included,
  // and taken by one waiting thread that stops the server outside any handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A reader of the output or the log that goes away must not end the server.
  signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();

  std::string error;
  // Checked before anything else: a starter that passed no such descriptor
  // hears of it at once.
  if (options.ready_fd >= 0 && !HoldReadyDescriptor(options.ready_fd, &error)) {
    Complain(error);
    return kFailed;
  }
  const std::string notify_socket = TakeNotifySocket();
  // A first start on a new account converts the sample at once; a store the
  // user named is theirs alone.
  if (options.db.empty()) {
    if (const std::optional<std::string> default_path = DefaultDatabasePath(&error)) {
      MakeDemoStoreIfMissing(*default_path);
    }
  }
  std::string path;
  std::unique_ptr<Store> store = OpenStore(options, &path);
  if (!store) return kFailed;
  Server server(*store, options.limits);
  server.StopWhenIdleFor(std::chrono::seconds(options.idle_exit));
  if (!options.quiet) server.LogRequestsTo(stderr);
  UnixSocketFile socket_file;
  std::string address;
  if (!Listen(options, server, socket_file, &address)) return kFailed;
  // Scripts read the first line of standard output for the address; the store
  // goes with the request log.
  std::cout << "listening on " << address << std::endl;
  std::cerr << "serving the store " << path << "\n";
  // The starter waits for this rather than reading the line above; whoever
  // started it, the server keeps serving when nobody listens any more.
  if (options.ready_fd >= 0 && !WriteReady(options.ready_fd, address, &error)) Complain(error);
  if (!notify_socket.empty() &&
      !Notify(notify_socket, "READY=1\nSTATUS=listening on " + address + "\n", &error)) {
    Complain(error);
  }

  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    std::string ignored;
    if (!notify_socket.empty()) Notify(notify_socket, "STOPPING=1\n", &ignored);
    // Lookups waiting on a database that hangs would hold the stop up to
    // the store's time-out.
    Store::StopWaiting();
    server.Stop();
  });
  std::string failure;
  bool served = server.Run(&failure);
  // Wakes the waiter when the server ended without a signal; a signal it has
  // already taken leaves this one pending and unseen.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!served) Complain("the server failed: " + failure);
  if (server.StoppedIdle()) {
    std::cerr << "no request for " << options.idle_exit << " s; stopped\n";
  }
  return served ? 0 : kFailed;
}

int RunExport(const Options& options) {
  std::string path;
  std::unique_ptr<Store> store = OpenStore(options, &path);
  if (!store) return kFailed;
  // Whole blocks of lines per write; the default buffer is a few KiB.
  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  MappingWriter writer;
  bool bad_link = false;
  bool write_failed = false;
  std::string error;
  const bool exported = store->Export(
      [&](MappingKind kind, std::string_view key, std::string_view value) {
        std::optional<std::string> line = writer.Line(kind, key, value);
        if (!line) {
          bad_link = true;
          return false;
        }
        write_failed = std::fwrite(line->data(), 1, line->size(), stdout) != line->size();
        return !write_failed;
      },
      &error);
  write_failed = std::fflush(stdout) != 0 || write_failed;
  if (bad_link) {
    Complain("the store holds a link that is not valid GBK; the export is incomplete");
  } else if (write_failed) {
    Complain("cannot write the mappings");
  } else if (!exported) {
    Complain(error);
  }
  return exported && !write_failed ? 0 : kFailed;
}

}  // namespace linkmill::services
