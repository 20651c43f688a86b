#pragma once
// The print worker: renders the selected reports one after the other, joins them with the
// separator line, and prints the job (with the user block in front) through CDiagSystemPrinter.
// It talks to the page only by posting msg::kPrintProgress (the 1-based report number as both
// parameters) and, at the end, msg::kPrintDone; it never touches a widget.
//
// The print dialog is the one step that needs the GUI thread: CPrintDialogBridge carries it
// there and the worker waits for the answer.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ui/print/diag_system_printer.h"

class QPrinter;

// Made and cancelled on the GUI thread; Choose is called by the worker.
class CPrintDialogBridge : public std::enable_shared_from_this<CPrintDialogBridge> {
 public:
  // `show` runs on the thread of `context` (the page) with the worker's printer.
  CPrintDialogBridge(QObject* context, CDiagSystemPrinter::Chooser show);

  // Worker thread: asks the GUI thread and waits. False when the user cancelled or the bridge
  // was cancelled.
  bool Choose(QPrinter* printer);
  // GUI thread: a waiting or later Choose answers false (the page is going away).
  void Cancel();

 private:
  void Answer(bool print);

  QPointer<QObject> context_;
  CDiagSystemPrinter::Chooser show_;
  std::mutex mutex_;
  std::condition_variable answered_;
  bool waiting_ = false;
  bool answer_ = false;
  bool done_ = false;
  bool cancelled_ = false;
};

// The text printed above the reports: the labelled lines of "info4print.tmp" (empty values
// left out) under a heading; empty when there is no such file.
QString PrintUserBlock();

// The reports' texts joined with the separator; progress(i) is called before report i (0-based)
// is rendered. Files that are not reports are left out.
QString RenderJobText(const QStringList& paths, const std::function<void(int)>& progress = {});

class CPrintJob {
 public:
  CPrintJob() = default;
  ~CPrintJob();  // waits for a running job
  CPrintJob(const CPrintJob&) = delete;
  CPrintJob& operator=(const CPrintJob&) = delete;

  // Starts the worker on `paths` (Windows form). False while a job still runs. The target
  // (the page) must outlive the job: its owner destroys the job first.
  bool Start(const QStringList& paths, QObject* target, std::shared_ptr<CPrintDialogBridge> bridge);
  void Wait();

 private:
  static void Run(QStringList paths, QObject* target, std::shared_ptr<CPrintDialogBridge> bridge,
                  std::atomic<bool>* running);

  std::thread thread_;
  std::atomic<bool> running_{false};
};
