/*
 * Runs small coroutines through the VX_CO_TRY macros and checks that a success goes on to the next
 * statement while an error ends the coroutine with that error, mapped first where a map is given.
 * Step coroutines succeed or fail by their ok flag, and the coroutines that try them bump counters
 * through pointers to show how far control got. The fixture's run() drives each one to its end
 * with block_on, so counters local to a test outlive the coroutine that writes them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/errors/co_try.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {
namespace {

using Text = Result<std::string, std::string>;
using Owned = Result<std::unique_ptr<int>, std::string>;
using Done = Result<Unit, std::string>;

// The text is taken by value, so the coroutine frame owns its copy and does not depend on the
// caller's temporary.
Task<Text> text_step(bool ok, std::string text) {
  if (!ok) co_return err("step failed: " + text);
  co_return text;
}
Task<Owned> owned_step(bool ok) {
  if (!ok) co_return err(std::string("no box"));
  co_return std::make_unique<int>(7);
}
Task<Done> done_step(bool ok, int* runs) {
  // Counted before the flag is looked at, so failed runs count too and a macro that evaluated its
  // expression twice would show up.
  ++*runs;
  if (!ok) co_return err(std::string("not done"));
  co_return Unit{};
}

// Each test counts how far the coroutine got past the try.
Task<Text> bound(bool ok, int* after) {
  VX_CO_TRY(auto text, co_await text_step(ok, "a"));
  ++*after;
  co_return text + "!";
}
Task<Result<int, std::string>> owned(bool ok, int* after) {
  // A unique_ptr cannot be copied, so this compiles only if the macro moves the value out of the
  // Result.
  VX_CO_TRY(std::unique_ptr<int> box, co_await owned_step(ok));
  ++*after;
  co_return *box + 1;
}
Task<Result<int, std::string>> unit_step(bool ok, int* runs, int* after) {
  VX_CO_TRYV(co_await done_step(ok, runs));
  ++*after;
  co_return 1;
}
// The error changes type on the way out.
Task<Result<std::string, int>> mapped(bool ok, int* after) {
  // The coroutine's error type is int, so the string error must be converted before it can be
  // returned: "step failed: abc" becomes 16.
  auto size_of = [](std::string e) { return static_cast<int>(e.size()); };
  VX_CO_TRY_MAP(auto text, co_await text_step(ok, "abc"), size_of);
  ++*after;
  co_return text;
}
Task<Result<int, std::string>> mapped_unit(bool ok, int* runs, int* after) {
  std::string prefix = "wrapped, ";
  // Brackets and braces do not shield commas from the preprocessor, so the comma in the capture
  // list splits this lambda into two macro arguments that the macro has to join again.
  VX_CO_TRYV_MAP(co_await done_step(ok, runs), [&prefix, after](std::string e) {
    ++*after;  // the map runs once, only on an error
    return prefix + e;
  });
  co_return 2;
}
// A step that is no coroutine is tried the same way.
Task<Result<int, std::string>> plain(Result<int, std::string> step) {
  VX_CO_TRY(int n, std::move(step));
  // A second try in the same scope compiles only if the macro's helper names do not clash. With a
  // step of 3, n is 3 and m is 6, which gives 9.
  VX_CO_TRY(int m, Result<int, std::string>(n * 2));
  co_return n + m;
}

// block_on wants a default-constructible value; a Result has none.
template <class R>
Task<std::optional<R>> held(Task<R> task) {
  co_return co_await std::move(task);
}

class CoTryTest : public ::testing::Test {
 protected:
  template <class R>
  R run(Task<R> task) {
    // The optional can be dereferenced unchecked because held() fills it whenever it returns.
    return *rt_.block_on(held(std::move(task)));
  }

 private:
  Runtime rt_{1, 1};
};

TEST_F(CoTryTest, BindsTheValueAndGoesOn) {
  int after = 0;
  auto r = run(bound(true, &after));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "a!");
  EXPECT_EQ(after, 1);
}

TEST_F(CoTryTest, ForwardsTheErrorAndStops) {
  int after = 0;
  auto r = run(bound(false, &after));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "step failed: a");
  EXPECT_EQ(after, 0);
}

TEST_F(CoTryTest, MovesAMoveOnlyValueOut) {
  int after = 0;
  auto r = run(owned(true, &after));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 8);
  auto failed = run(owned(false, &after));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no box");
  // The counter is not reset between the two runs: the success raised it to 1 and the failure must
  // leave it there.
  EXPECT_EQ(after, 1);
}

TEST_F(CoTryTest, UnitStepRunsOnceAndForwardsItsError) {
  int runs = 0;
  int after = 0;
  auto r = run(unit_step(true, &runs, &after));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 1);
  auto failed = run(unit_step(false, &runs, &after));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "not done");
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(after, 1);
}

TEST_F(CoTryTest, MapsTheErrorOnTheWayOut) {
  int after = 0;
  auto r = run(mapped(true, &after));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "abc");
  auto failed = run(mapped(false, &after));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), static_cast<int>(std::string("step failed: abc").size()));
  EXPECT_EQ(after, 1);
}

TEST_F(CoTryTest, MapsAUnitStepErrorWithALambdaHoldingCommas) {
  int runs = 0;
  int mapped_errors = 0;
  auto r = run(mapped_unit(true, &runs, &mapped_errors));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 2);
  EXPECT_EQ(mapped_errors, 0);
  auto failed = run(mapped_unit(false, &runs, &mapped_errors));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "wrapped, not done");
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(mapped_errors, 1);
}

TEST_F(CoTryTest, TriesAPlainResultAndTwoTriesInOneScope) {
  auto r = run(plain(Result<int, std::string>(3)));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 9);
  // The first try already fails, so the doubling in the second is not reached.
  auto failed = run(plain(Result<int, std::string>(err(std::string("bad")))));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "bad");
}

}  // namespace
}  // namespace vx
