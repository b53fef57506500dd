/*
 * Guards a shared file with a file lock per file name. One reference-counted instance per name
 * lives in a registry, and tickets let several holders in the program share that one lock. Reserve
 * reuses a lock already held, else joins a line kept in a companion queue file: each waiter draws
 * a number, holds a byte mark and tries the lock once no earlier mark is held. Without the queue
 * file it falls back to repeated attempts. Release unlocks once the last ticket is back, and every
 * wait goes through the registry's replaceable sleeper.
 */
#include "data/AccessProtection.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <utility>

#include "basic/UserInteraction.h"
#include "platform/PlatformFiles.h"

// Keeps the program's events running while it waits. Each round processes pending events, then
// sleeps at most 25 ms until the deadline, so even a 0 ms wait processes events once.
void DefaultSleeper(int milliseconds) {
  using namespace std::chrono;
  const auto until = steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    UI().ProcessPendingEvents();
    const auto now = steady_clock::now();
    if (now >= until) break;
    std::this_thread::sleep_for(std::min<steady_clock::duration>(until - now, 25ms));
  }
}

// ---- TAccessProtection ----

TAccessProtection::TAccessProtection(TAccessProtectionRegistry& registry, std::string fileName)
    : registry_(&registry), fileName_(std::move(fileName)) {}

TAccessProtection::~TAccessProtection() = default;

// Tickets come from a counter shared by every instance of the registry, so Release finds only
// tickets this instance handed out.
int TAccessProtection::HandOutTicket() {
  const int ticket = registry_->NextTicket();
  tickets_.push_back(ticket);
  return ticket;
}

namespace {

// Queue marks lie at 1 + number modulo the span; byte 0 guards the counter.
constexpr std::int64_t kQueueSpan = std::int64_t{1} << 24;
// How far back a number still counts as earlier: far more stations than ever wait at once.
constexpr std::uint32_t kQueueWindow = 1u << 16;

// Offsets run from 1 to kQueueSpan: number 5 gives 6, number 2^24 gives 1.
std::int64_t MarkOffset(std::uint32_t number) { return 1 + number % kQueueSpan; }

// "data.wpf" gives "data.wpq", while "data.db" gives "data.db.wpq".
std::string QueueFileName(const std::string& lockFileName) {
  const size_t n = lockFileName.size();
  if (n >= 4 && (lockFileName.compare(n - 4, 4, ".wpf") == 0 ||
                 lockFileName.compare(n - 4, 4, ".WPF") == 0))
    return lockFileName.substr(0, n - 4) + ".wpq";
  return lockFileName + ".wpq";
}

}  // namespace

bool TAccessProtection::TryOnce() {
  if (lock_.Locked()) return true;
  const TFileLockResult result = lock_.TryLock(fileName_);
  // A busy lock is contention, not a system failure, so Reserve then reports no error code.
  lastBusy_ = result == TFileLockResult::Busy;
  return result == TFileLockResult::Locked;
}

bool TAccessProtection::Reserve(int& ticket) {
  ticket = 0;
  if (lock_.Locked()) {
    // Already held here: only another ticket.
    ticket = HandOutTicket();
    return true;
  }
  // Without a file name nothing is locked and no ticket is handed out.
  if (fileName_.empty()) return resultWithoutFile_;
  const bool queued = queue_.Open(QueueFileName(fileName_));
  bool got;
  if (!queued) {
    got = ReserveByAttempts();
  } else {
    // Free and nobody in line: at once. Otherwise behind those already waiting.
    got = (!queue_.HeldByOther(1, kQueueSpan, true) && TryOnce()) || ReserveInLine();
  }
  if (got) {
    lastBusy_ = false;
    refusal_ = TRefusal{};
    ticket = HandOutTicket();
  } else {
    // The path names the file, or its directory when the file is missing.
    NoteRefusal(lastBusy_ ? 0 : LastError(), RefusedPathOf(fileName_));
  }
  return got;
}

bool TAccessProtection::ReserveByAttempts() {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // The wait may have let the program's own events run, and one of them may have
    // taken this reservation meanwhile; TryOnce then uses that hold.
    if (attempt > 1) registry_->Wait(kWaitMs);
    if (TryOnce()) return true;
  }
  return false;
}

bool TAccessProtection::EarlierInLine(std::uint32_t number) const {
  // Unsigned arithmetic wraps. For number 10 the window starts at offset 16711691, so marks
  // 16711691 to 2^24 and 1 to 10 are checked: 65536 marks in all.
  const std::uint32_t first = number - kQueueWindow;
  const std::int64_t from = MarkOffset(first);
  const std::int64_t to = MarkOffset(number);  // exclusive
  if (from < to) return queue_.HeldByOther(from, to - from, true);
  // The window wraps around the end of the span.
  return queue_.HeldByOther(from, 1 + kQueueSpan - from, true) ||
         (to > 1 && queue_.HeldByOther(1, to - 1, true));
}

bool TAccessProtection::ReserveInLine() {
  std::uint32_t number = 0;
  // No number or no mark to hold: the line cannot be used, so plain attempts decide.
  if (!queue_.DrawNumber(number) || !queue_.TryHold(MarkOffset(number), 1, true))
    return ReserveByAttempts();
  bool got = false;
  for (int waited = 0; waited < kTotalWaitMs && !got;) {
    // After half the total wait the line counts no more, so a mark left behind cannot block for
    // good. The first in line polls at the faster rate.
    const bool first = waited >= kTotalWaitMs / 2 || !EarlierInLine(number);
    const int step = std::min(first ? kFirstPollMs : kQueuePollMs, kTotalWaitMs - waited);
    registry_->Wait(step);
    waited += step;
    if (lock_.Locked()) break;  // the program's own events took it meanwhile
    if (waited < kTotalWaitMs / 2 && EarlierInLine(number)) continue;
    got = TryOnce();
  }
  // The mark is dropped whether or not the lock was got, so later numbers stop waiting on it.
  queue_.Drop(MarkOffset(number), 1);
  return got || lock_.Locked();
}

void TAccessProtection::Release(int ticket) {
  // Unknown or non-positive tickets are ignored, and a repeated Release of one ticket does
  // nothing.
  if (ticket <= 0) return;
  auto it = std::find(tickets_.begin(), tickets_.end(), ticket);
  if (it == tickets_.end()) return;
  tickets_.erase(it);
  if (tickets_.empty()) lock_.Unlock();
}

std::string RefusedPathOf(const std::string& file) {
  TPfInfo info;
  // Any existing entry, even one that is not a plain file, is named itself. A missing "a/b/c"
  // gives "a/b/", and a name without a slash stays as it is.
  if (PfLstat(file, info) == 0 && info.kind != TPfKind::Missing) return file;
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? file : file.substr(0, slash + 1);
}

// ---- TAccessProtectionRegistry ----

TAccessProtectionRegistry::TAccessProtectionRegistry() : sleeper_(DefaultSleeper) {
  list_.push_back(std::unique_ptr<TAccessProtection>(new TAccessProtection(*this, "")));
  // The unnamed instance is the default until a named one is acquired.
  unnamed_ = default_ = list_.back().get();
  unnamed_->refCount_ = 1;
}

TAccessProtectionRegistry::~TAccessProtectionRegistry() = default;

TAccessProtection* TAccessProtectionRegistry::Acquire(const std::string& fileName) {
  for (const auto& p : list_) {
    if (p->fileName_ == fileName) {
      ++p->refCount_;
      return p.get();
    }
  }
  list_.push_back(std::unique_ptr<TAccessProtection>(new TAccessProtection(*this, fileName)));
  TAccessProtection* made = list_.back().get();
  made->refCount_ = 1;
  // Only the first named instance becomes the default, and its extra reference keeps it listed.
  if (default_ == unnamed_ && !fileName.empty()) {
    default_ = made;
    ++made->refCount_;  // the registry's own reference: the default stays for good
  }
  return made;
}

void TAccessProtectionRegistry::Release(TAccessProtection*& instance) {
  TAccessProtection* p = std::exchange(instance, nullptr);
  if (!p) return;
  if (p->refCount_ > 0) --p->refCount_;
  // The default and the unnamed instance stay even when no reference is left.
  if (p->refCount_ > 0 || p == default_ || p == unnamed_) return;
  list_.erase(std::remove_if(list_.begin(), list_.end(),
                             [p](const std::unique_ptr<TAccessProtection>& q) {
                               return q.get() == p;
                             }),
              list_.end());
}

int TAccessProtectionRegistry::NextTicket() {
  // Past INT_MAX, or from a negative value, the counter starts again at 1, so tickets are always
  // positive.
  ticketCounter_ = ticketCounter_ >= INT_MAX || ticketCounter_ < 0 ? 1 : ticketCounter_ + 1;
  return ticketCounter_;
}

void TAccessProtectionRegistry::SetSleeper(TSleeper sleeper) {
  // An empty sleeper brings back the default one.
  sleeper_ = sleeper ? std::move(sleeper) : TSleeper(DefaultSleeper);
}

void TAccessProtectionRegistry::Wait(int milliseconds) { sleeper_(milliseconds); }

TAccessProtectionRegistry& AccessProtections() {
  // Never destroyed: stores that live until the program ends still return their
  // references at exit, and the system lets go of the lock files with the process.
  static TAccessProtectionRegistry* registry = new TAccessProtectionRegistry;
  return *registry;
}

void GetAccessProtection(const std::string& fileName, TAccessProtection*& instance,
                         TAccessProtectionRegistry& registry) {
  // Same registry and same name: the instance is kept, and no reference is added.
  if (instance && &instance->Registry() == &registry && instance->FileName() == fileName) return;
  if (instance) instance->Registry().Release(instance);
  instance = registry.Acquire(fileName);
}

void ReleaseAccessProtection(TAccessProtection*& instance) {
  if (instance) instance->Registry().Release(instance);
}
