#pragma once
// The parsed host of each Pass row's url, kept in memory so that a lookup by
// host parses only the address it is given and the rows it has not seen yet.
// An entry is used only while its row id and its url text are both those of
// the row read, so an edited row is parsed again; each lookup keeps exactly
// the rows it read, so deleted rows drop out and the cache never outgrows
// the table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/url/url_host.hpp"

namespace vx::db_crud {

class PassHostCache {
  struct Entry {
    std::int32_t id = 0;
    std::string url;
    std::optional<url::UrlHost> host;  // none when the url does not parse
  };

 public:
  // One scan of the table. Rows are offered in the order the scan reads
  // them (ascending id is the fast path; any order gives the right host).
  // Holds the cache for reading until it ends; concurrent scans share it.
  class Scan {
   public:
    explicit Scan(PassHostCache& cache);
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    // The host of the row's url; null when the url does not parse.
    const url::UrlHost* host_of(std::int32_t id, std::string_view url);

    // The scan read the whole table: keep what it read, drop the rest.
    void finish() &&;

   private:
    PassHostCache& cache_;
    std::shared_lock<std::shared_mutex> lock_;
    std::uint64_t generation_;
    std::size_t next_ = 0;
    // Per row read, in scan order: an index into the cache, or the index
    // into fresh_ with kFresh set.
    std::vector<std::size_t> rows_;
    std::vector<Entry> fresh_;
    bool sorted_ = true;
    std::int32_t last_id_ = 0;
  };

  void clear();
  std::size_t size() const;

 private:
  static constexpr std::size_t kFresh = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

  mutable std::shared_mutex mutex_;
  std::vector<Entry> entries_;  // ascending id
  std::uint64_t generation_ = 0;
};

// The one cache for the Pass table of the main database.
PassHostCache& pass_host_cache();

}  // namespace vx::db_crud
