// torvane-devserver: the maker's web service and download mirror, locally.
//
// On start it prints its addresses as "key=value" lines and then "ready" (stdout is flushed),
// so scripts and tests can read them; see README.md.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "client_release.h"
#include "faults.h"
#include "seed.h"
#include "server.h"
#include "store.h"
#include "tls.h"

namespace {

// Every start-up failure exits with status 2, which sets it apart from the 0 of a normal end.
int Fail(const std::string& message) {
  std::cerr << "torvane-devserver: " << message << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The application object must exist before parser.process, which reads its arguments and itself
  // ends the process for --help or an unknown option.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("torvane-devserver");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Local stand-in for the Torvane web service and download mirror.");
  parser.addHelpOption();
  const QCommandLineOption dataOption("data", "Data folder (created and seeded when new).", "DIR",
                                      "devserver-data");
  const QCommandLineOption hostOption("host", "Address to listen on.", "ADDRESS", "127.0.0.1");
  const QCommandLineOption portOption("port", "Port to listen on; 0 picks a free one.", "PORT",
                                      "8001");
  const QCommandLineOption resetOption(
      "reset", "Delete the database, mirror, download folder and outbox first, then seed anew.");
  const QCommandLineOption seedOnlyOption("seed-only", "Create and seed the data folder, then exit.");
  const QCommandLineOption faultOption(
      "fault",
      "Fault rule, repeatable: path=/mirror/,refuse=N,status=CODE,status_times=N,rate=BYTES,"
      "cut=BYTES,cut_times=N,ignore_range=1,gzip=1,soap_fault=1.1|1.2,omit_result=1,reply=TEXT,"
      "operation=NAME",
      "RULE");
  const QCommandLineOption tlsOption(
      "tls", "Serve every address over TLS with a self-signed certificate for loopback, made "
             "once in DIR/tls/ and printed as ca= (the CA file a client names).");
  const QCommandLineOption clientOption(
      "client-release",
      "Offer the client in DIR (a version folder such as build/release/next/V8.73) as the "
      "client's own update: archive, installer and AutoUpdate reply.",
      "DIR");
  parser.addOptions({dataOption, hostOption, portOption, resetOption, seedOnlyOption, faultOption,
                     tlsOption, clientOption});
  parser.process(app);

  bool portOk = false;
  // toInt fails on text that is not a number. Port 0 passes this check and lets the system choose;
  // the chosen port is printed later as port=.
  const int port = parser.value(portOption).toInt(&portOk);
  if (!portOk || port < 0 || port > 65535) return Fail("bad port " + parser.value(portOption).toStdString());

  devserver::Faults faults;
  // Rules are parsed before the data folder is touched, so a bad --fault exits with 2 without
  // seeding anything. A later rule for the same path replaces an earlier one.
  try {
    for (const auto& item : parser.values(faultOption)) {
      faults.Set(devserver::ParseFaultRule(item.toStdString()));
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }

  // The server's threads inherit this mask; the main thread waits for the stopSignals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&stopSignals, s);
  // The signals are blocked, not handled, so they stay pending until sigwait takes them. Blocking
  // happens here, before any thread starts. With SIGPIPE ignored, a write to a closed connection
  // returns an error instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  const devserver::DataFolder data(parser.value(dataOption).toStdString());
  try {
    // Reset runs before the folder is created and before Store opens the database, so the seed
    // always starts from an empty folder.
    if (parser.isSet(resetOption)) devserver::ResetData(data);
    std::filesystem::create_directories(data.root);
    devserver::Store store(data.database);
    devserver::SeedData(data, store);
    // The release goes into the same store after seeding, and client= is printed even with
    // --seed-only.
    if (parser.isSet(clientOption)) {
      const std::string version =
          devserver::OfferClientRelease(data, store, parser.value(clientOption).toStdString());
      std::cout << "client=" << version << "\n";
    }
    if (parser.isSet(seedOnlyOption)) {
      std::cout << "data=" << data.root.string() << "\n" << std::flush;
      return 0;
    }

    std::optional<devserver::TlsFiles> tls;
    // The certificate is made only with --tls; otherwise the server is given a null pointer.
    if (parser.isSet(tlsOption)) tls = devserver::EnsureLoopbackCertificate(data.root);
    devserver::DevServer server(data, store, faults, tls ? &*tls : nullptr);
    if (!server.Bind(parser.value(hostOption).toStdString(), port)) {
      return Fail("cannot listen on " + parser.value(hostOption).toStdString() + ":" +
                  std::to_string(port));
    }
    const auto& a = server.addresses();
    // Written after Bind, because only then are the addresses known, including a port the system
    // chose.
    devserver::WriteLinkFile(data, a.mirror);

    std::atomic<bool> ended{false};
    // If Run returns before any stop signal, the SIGUSR1 it sends is one of the blocked
    // stopSignals, so it wakes the sigwait below instead of killing the process.
    std::thread serving([&server, &ended] {
      server.Run();
      ended = true;
      kill(getpid(), SIGUSR1);  // the server ended on its own: let main finish
    });
    // The address lines are printed only after this wait, and "ready" ends them with std::endl,
    // which flushes stdout for the reading script.
    server.WaitUntilRunning(ended);
    std::cout << "endpoint=" << a.endpoint << "\n"
              << "mirror=" << a.mirror << "\n"
              << "download=" << a.download << "\n"
              << "admin=" << a.admin << "\n"
              << "port=" << a.port << "\n"
              << "data=" << data.root.string() << "\n"
              << "outbox=" << data.outbox.string() << "\n";
    if (tls) std::cout << "ca=" << tls->certificate.string() << "\n";
    std::cout << "ready" << std::endl;

    int received = 0;
    // Returns on any of the four signals, whether they come from outside or from the serving
    // thread. Stop comes before join, so the thread has returned before server and store leave
    // scope.
    sigwait(&stopSignals, &received);
    server.Stop();
    serving.join();
  } catch (const std::exception& e) {
    // Errors from reset, opening the store, seeding, the client release or the certificate all end
    // up here, also with status 2.
    return Fail(e.what());
  }
  return 0;
}
