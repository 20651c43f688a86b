/*
 * Prints report files off the GUI thread: Run renders them to one text, posting progress to a
 * target, prints it through CDiagSystemPrinter and posts a done message. The print dialog goes
 * through CPrintDialogBridge. The worker blocks in Choose while the dialog runs as a queued call
 * on the context object's thread, and Answer or Cancel wakes it.
 */
#include "ui/print/print_job.h"

#include "card/diag_report.h"
#include "service/user_details.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/messages.h"
#include "ui/print/print_detail_dlg.h"

CPrintDialogBridge::CPrintDialogBridge(QObject* context, CDiagSystemPrinter::Chooser show)
    : context_(context), show_(std::move(show)) {}

bool CPrintDialogBridge::Choose(QPrinter* printer) {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    waiting_ = true;
    done_ = false;
  }
  // The queued call holds its own shared pointer, so the bridge stays alive until the call has
  // run.
  auto self = shared_from_this();
  const bool queued = QMetaObject::invokeMethod(
      context_.data(),
      [self, printer] {
        bool cancelled;
        {
          std::lock_guard lock(self->mutex_);
          cancelled = self->cancelled_;
        }
        // Cancel runs on this thread too, so the worker is still waiting while the dialog shows.
        self->Answer(!cancelled && self->show_ && self->show_(printer));
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  // When the call cannot be queued, marking the bridge cancelled makes the wait below return at
  // once instead of blocking.
  if (!queued) cancelled_ = true;
  answered_.wait(lock, [this] { return done_ || cancelled_; });
  waiting_ = false;
  return done_ && answer_ && !cancelled_;
}

// Cancellation stays set: later Choose calls return false before queuing anything.
void CPrintDialogBridge::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  answered_.notify_all();
}

void CPrintDialogBridge::Answer(bool print) {
  std::lock_guard lock(mutex_);
  answer_ = print;
  done_ = true;
  answered_.notify_all();
}

QString PrintUserBlock() {
  const auto lines = ReadPrintFile();
  if (!lines) return QString();
  static const char* const kLabels[kPrintFileLines] = {
      text_keys::kUserFirstName, text_keys::kUserMiddleName, text_keys::kUserLastName,
      text_keys::kUserAddress,   text_keys::kUserEmail,      text_keys::kUserCity,
      text_keys::kUserZip,       text_keys::kUserTelephone};
  QString block;
  // Lines are labelled by position; blank ones are skipped, and an all-blank file gives no block
  // at all.
  for (int i = 0; i < lines->size() && i < kPrintFileLines; ++i) {
    if (lines->at(i).trimmed().isEmpty()) continue;
    block += LabelledValue(Tx(kLabels[i]), lines->at(i)) + u'\n';
  }
  if (block.isEmpty()) return QString();
  return Tx(text_keys::kPrintCustomer) + u'\n' + block + u'\n';
}

QString RenderJobText(const QStringList& paths, const std::function<void(int)>& progress) {
  QString job;
  for (int i = 0; i < paths.size(); ++i) {
    if (progress) progress(i);
    const QString text = CPrintDetailDlg::RenderToText(paths[i]);
    if (text.isEmpty()) continue;
    // The separator goes only between two rendered reports; unreadable files add nothing.
    if (!job.isEmpty()) job += QLatin1String(report::kReportSeparator);
    job += text;
  }
  return job;
}

CPrintJob::~CPrintJob() { Wait(); }

bool CPrintJob::Start(const QStringList& paths, QObject* target,
                      std::shared_ptr<CPrintDialogBridge> bridge) {
  if (running_.exchange(true)) return false;
  // The earlier thread must be joined before thread_ is assigned, since assigning over a joinable
  // std::thread terminates the program.
  Wait();
  thread_ = std::thread(&CPrintJob::Run, paths, target, std::move(bridge), &running_);
  return true;
}

void CPrintJob::Wait() {
  if (thread_.joinable()) thread_.join();
}

void CPrintJob::Run(QStringList paths, QObject* target, std::shared_ptr<CPrintDialogBridge> bridge,
                    std::atomic<bool>* running) {
  const QString job = RenderJobText(paths, [target](int i) {
    PostWindowMessage(target, msg::kPrintProgress, i + 1, i + 1);
  });
  if (!job.isEmpty()) {
    CDiagSystemPrinter printer(
        [bridge](QPrinter* p) { return bridge && bridge->Choose(p); });
    printer.SetDocName(QStringLiteral("Torvane"));
    if (printer.SetUp()) printer.PrintText(PrintUserBlock() + job);
  }
  // Cleared before kPrintDone is posted, so a handler of that message can start a new job.
  running->store(false);
  PostWindowMessage(target, msg::kPrintDone, 0, 0);
}
