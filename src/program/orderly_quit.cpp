#include "program/orderly_quit.hpp"

#include "storage/lib/db_pool.hpp"
#include "session/app_log.hpp"
#include "logger/log_buffer.hpp"
#include "logger/log_db_pool.hpp"
#include "logger/log_writer.hpp"

namespace vx {

void finish_run(std::chrono::milliseconds max_wait) {
  log_record("Program ends: logs flushed, databases closed", LogLevel::Info, kSrcLib);
  // The writer first: it is what puts the pages' last records in the buffer.
  (void)logger::wait_for_writer(max_wait);
  (void)flush_log_buffer_now(max_wait);
  db::close_db_pool(max_wait);
  close_log_db_pool();
}

}  // namespace vx
