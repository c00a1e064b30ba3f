#include "storage/db_crud/pass_host_cache.hpp"

#include <algorithm>
#include <mutex>

namespace vx::db_crud {

PassHostCache::Scan::Scan(PassHostCache& cache)
    : cache_(cache), lock_(cache.mutex_), generation_(cache.generation_) {
  rows_.reserve(cache.entries_.size());
}

const url::UrlHost* PassHostCache::Scan::host_of(std::int32_t id, std::string_view url) {
  if (!rows_.empty() && id <= last_id_) sorted_ = false;
  last_id_ = id;
  const auto& entries = cache_.entries_;
  // Rows come in ascending id, as the entries are kept: the next entry is
  // usually the row's; rows deleted since the last scan are stepped over.
  if (next_ >= entries.size() || entries[next_].id != id) {
    auto from = next_ < entries.size() && entries[next_].id < id ? entries.begin() + next_
                                                                 : entries.begin();
    auto it = std::lower_bound(from, entries.end(), id,
                               [](const Entry& e, std::int32_t v) { return e.id < v; });
    next_ = static_cast<std::size_t>(it - entries.begin());
  }
  if (next_ < entries.size() && entries[next_].id == id && entries[next_].url == url) {
    rows_.push_back(next_);
    const auto& host = entries[next_++].host;
    return host ? &*host : nullptr;
  }
  rows_.push_back(fresh_.size() | kFresh);
  fresh_.push_back(Entry{id, std::string(url), url::parse_url_host(url)});
  const auto& host = fresh_.back().host;
  return host ? &*host : nullptr;
}

void PassHostCache::Scan::finish() && {
  // Nothing new and nothing gone: the cache already is this table.
  if (fresh_.empty() && rows_.size() == cache_.entries_.size()) return;
  lock_.unlock();
  std::unique_lock write(cache_.mutex_);
  // Another scan or a clear came first; the next scan fills in what this
  // one would have added.
  if (cache_.generation_ != generation_) return;
  std::vector<Entry> kept;
  kept.reserve(rows_.size());
  for (std::size_t row : rows_) {
    if (row & kFresh) {
      kept.push_back(std::move(fresh_[row & ~kFresh]));
    } else {
      kept.push_back(std::move(cache_.entries_[row]));
    }
  }
  if (!sorted_) {
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  }
  cache_.entries_ = std::move(kept);
  ++cache_.generation_;
}

void PassHostCache::clear() {
  std::unique_lock write(mutex_);
  std::vector<Entry>().swap(entries_);
  ++generation_;
}

std::size_t PassHostCache::size() const {
  std::shared_lock read(mutex_);
  return entries_.size();
}

PassHostCache& pass_host_cache() {
  static PassHostCache cache;
  return cache;
}

}  // namespace vx::db_crud
