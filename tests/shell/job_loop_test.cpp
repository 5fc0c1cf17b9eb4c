// The loop: messages first, one per turn; then one scan step, then a composition step, or a
// 10 ms sleep when neither ran.
#include "shell_fixture.h"

namespace {

// The job lambdas capture nothing and reach these globals directly. They outlive a test, so the
// fixture resets them.
std::vector<std::string> trace;
bool scanning = false;
int compositionStepsLeft = 0;

// The composition counts itself down and ends alone, while the scan lasts until a test clears its
// flag.
void installRecordingJobs() {
  JobSteps steps;
  steps.scanActive = [] { return scanning; };
  steps.scanStep = [] { trace.push_back("scan"); };
  steps.composing = [] { return compositionStepsLeft > 0; };
  steps.compositionStep = [] {
    trace.push_back("compose");
    --compositionStepsLeft;
  };
  desktop().jobs = steps;
}

class JobLoopTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    trace.clear();
    scanning = false;
    compositionStepsLeft = 0;
    installRecordingJobs();
    start();
  }
  // A failed ASSERT_TRUE leaves this helper but not the test that called it.
  void turns(int n) {
    int exitCode = 0;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(loopTurn(exitCode));
  }
};

TEST_F(JobLoopTest, IdleTurnsSleepOnce) {
  turns(3);
  EXPECT_EQ(headless::sleepCount(), 3);
  EXPECT_TRUE(trace.empty());
}

// Three waiting messages use up three turns although a composition is ready throughout. The fourth
// turn finds the queue empty and runs its first step.
TEST_F(JobLoopTest, WaitingMessagesComeBeforeAnyStep) {
  compositionStepsLeft = 10;
  for (int i = 0; i < 3; ++i) headless::postTyping(kRepeatCount, "1");
  turns(3);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(headless::waitingMessages(), 0);
  turns(1);
  EXPECT_EQ(trace, std::vector<std::string>{"compose"});
  EXPECT_EQ(headless::sleepCount(), 0);
}

TEST_F(JobLoopTest, ScanStepsFollowEachOtherWithoutSleep) {
  scanning = true;
  turns(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"scan", "scan"}));
  EXPECT_EQ(headless::sleepCount(), 0);
  scanning = false;
  turns(1);
  EXPECT_EQ(headless::sleepCount(), 1) << "an idle turn still sleeps";
}

// One turn runs a step of both jobs, so two turns leave four entries.
TEST_F(JobLoopTest, BothJobsSetRunScanThenCompositionWithoutSleep) {
  scanning = true;
  compositionStepsLeft = 5;
  turns(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"scan", "compose", "scan", "compose"}));
  EXPECT_EQ(headless::sleepCount(), 0);
}

TEST_F(JobLoopTest, CloseDuringCompositionEndsWithZeroAtTheNextTurn) {
  compositionStepsLeft = 100;
  turns(2);
  headless::postClose();
  // Starting at -1 shows that the 0 at the end was written by the loop.
  int exitCode = -1;
  EXPECT_TRUE(loopTurn(exitCode));   // the close itself
  EXPECT_FALSE(loopTurn(exitCode));  // the quit message, before any further step
  EXPECT_EQ(exitCode, 0);
  // The two entries come from the turns before the close, so neither the close nor the quit let a
  // step run.
  EXPECT_EQ(trace.size(), 2u);
}

TEST_F(JobLoopTest, ScrollingWorksWhileComposing) {
  compositionStepsLeft = 100;
  showOwnedPicture(OwnedPicture(gradientPicture(1000, 600)));
  showCurrentPictureFromTop();
  // The message takes the whole turn, yet the picture moves by one line of 16 pixels without
  // waiting for the composition to end.
  headless::postScroll(kHorizontalBar, ScrollRequest::LineDown);
  turns(1);
  EXPECT_EQ(desktop().preview.scrollX, 16);
}

}  // namespace
