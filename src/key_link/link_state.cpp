/*
 * Keeps the one pending device command and guards it by claim number. A caller claims the purpose,
 * opens the frame whose reply it awaits, and ends the claim once a reply or a failure settles it.
 * These functions take the mutex themselves, so calling one with the lock held would deadlock.
 * Work that resumes after a wait passes its number back, and a number that no longer holds the
 * purpose changes nothing.
 */
#include "key_link/link_state.hpp"

namespace vx::bluetooth {

// Never destroyed: tasks of the link may still run while the process ends.
LinkState& link_state() {
  static LinkState* s = new LinkState;
  return *s;
}

void reset_link_state_for_tests() {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  s.purpose = kNone;
  s.claim = 0;
  s.finger_to_delete.reset();
  s.finger_to_enroll.reset();
  s.enroll_slot.reset();
  s.open_frame.reset();
  s.delete_check_claim = 0;
  s.attempt.reset();
  s.continue_to_connection = false;
  s.connected_peripheral.reset();
  s.connected_device.reset();
  s.blefirstmsg = false;
  s.connect_task_running = false;
  s.adapter.reset();
  // Counts on rather than returning to zero, so a watchdog of an earlier scan cannot match the
  // next one.
  ++s.scan_number;
  s.scan_timed_out = false;
  s.passed_over.clear();
  s.manager_set = false;
  s.manager.reset();
}

Claim claim_command(const std::string& purpose, std::optional<SingleFingerPrint> finger_to_delete,
                    std::optional<std::string> finger_to_enroll) {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  Claim c;
  if (s.purpose != kNone) {
    c.pending = s.purpose;
    return c;
  }
  s.purpose = purpose;
  // Numbers are not reused: after claim 7 ends the next is 8, so late work still holding 7 fails
  // the comparison.
  s.claim = ++s.last_claim;
  if (finger_to_delete) s.finger_to_delete = std::move(finger_to_delete);
  if (finger_to_enroll) s.finger_to_enroll = std::move(finger_to_enroll);
  s.open_frame.reset();
  c.number = s.claim;
  return c;
}

namespace {
void end_locked(LinkState& s, EndWhat what) {
  s.purpose = kNone;
  s.claim = 0;
  s.open_frame.reset();
  s.delete_check_claim = 0;
  if (what.finger_to_delete) s.finger_to_delete.reset();
  if (what.enroll_state) {
    s.finger_to_enroll.reset();
    s.enroll_slot.reset();
  }
  if (what.finger_to_enroll) s.finger_to_enroll.reset();
}
}  // namespace

bool end_claim(std::uint64_t claim, EndWhat what) {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  // An idle link also stores 0, so without the zero test a caller with no claim would match it.
  if (claim == 0 || s.claim != claim) return false;
  end_locked(s, what);
  return true;
}

void end_pending_command(EndWhat what) {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  end_locked(s, what);
}

std::pair<std::string, std::uint64_t> pending_command() {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  return {s.purpose, s.claim};
}

bool claim_is_pending(std::uint64_t claim) {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  return claim != 0 && s.claim == claim;
}

bool open_frame_for(std::uint64_t claim, const std::string& reply_code) {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  if (claim == 0 || s.claim != claim) return false;
  s.open_frame = OpenFrame{reply_code, claim};
  return true;
}

void close_frame_of(std::uint64_t claim) {
  auto& s = link_state();
  std::lock_guard lock(s.mutex);
  if (s.open_frame && s.open_frame->claim == claim) s.open_frame.reset();
}

}  // namespace vx::bluetooth
