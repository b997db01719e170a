// The service behind the script methods with the stand-in device library: the device, the
// picture and compare methods with their page reports, runs started and stopped by the page,
// the page callback's own rules, and several instances sharing the service.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "fake_dravex.h"
#include "fvcommon/base64.h"
#include "fvplatform/clock.h"
#include "fvplatform/messages.h"
#include "fvplatform/module.h"
#include "fvplatform/window.h"
#include "np_fixture.h"

namespace {

using namespace std::chrono_literals;
using simbrowser::PageCall;
using simbrowser::PageCallback;
using V = std::vector<simbrowser::NpValue>;

class Service : public nptest::LoadedPlugin {
 protected:
  void SetUp() override {
    ::setenv(fvplat::kModuleDirEnv, FAKE_DIR, 1);
    fakedrx::reset();
    LoadedPlugin::SetUp();
  }
  void TearDown() override {
    // The host goes first, so nothing the plug-in still runs can call handlers that capture a
    // finished test's locals after they are reset.
    host_.reset();
    fakedrx::reset();
  }
  // Makes a page, opens the device on it and then clears the recorded device calls, so a test sees
  // only the calls its own methods cause. The callback kind decides what the page's callback
  // property holds.
  int OpenPage(PageCallback callback = PageCallback::kFunction) {
    const int page = host_->NewPage(callback);
    EXPECT_GE(page, 0);
    EXPECT_EQ(host_->CallInt(page, "ORVEK_OpenVeinDev"), 0);
    fakedrx::clearCalls();
    return page;
  }
  // Looks for an exact entry such as "open(0)" among the device calls recorded since the last
  // clear.
  static bool Called(const std::string& call) {
    const auto calls = fakedrx::calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

std::string Encode(const std::vector<std::uint8_t>& bytes) {
  return fvcommon::Base64Encode(bytes.data(), bytes.size());
}

TEST_F(Service, OpenTakesTheLastDeviceAndCloseLetsItGo) {
  struct Case {
    int devices;
    int answer;
    const char* open;
  };
  // With n devices the plug-in opens index n-1, so {2, 0, "open(1)"} expects answer 0 and open(1).
  // With none it answers 1 and opens nothing.
  const Case cases[] = {{0, 1, nullptr}, {1, 0, "open(0)"}, {2, 0, "open(1)"}, {3, 0, "open(2)"}};
  const int page = host_->NewPage();
  for (const Case& c : cases) {
    fakedrx::Handlers h;
    // The handler keeps its own copy of the case's count, so it does not depend on the loop
    // variable.
    h.count = [n = c.devices] { return n; };
    fakedrx::install(h);
    EXPECT_EQ(host_->CallInt(page, "ORVEK_OpenVeinDev"), c.answer) << c.devices;
    const auto calls = fakedrx::calls();
    if (c.open == nullptr) {
      EXPECT_FALSE(Called("open(0)"));
      // With nothing open, close answers 1.
      EXPECT_EQ(host_->CallInt(page, "ORVEK_CloseVeinDev"), 1);
      continue;
    }
    ASSERT_TRUE(Called(c.open)) << c.devices;
    // Every successful open ends with the lights set by led(1,0).
    EXPECT_EQ(calls.back(), "led(1,0)");
    fakedrx::clearCalls();
    EXPECT_EQ(host_->CallInt(page, "ORVEK_CloseVeinDev"), 0);
    // Close sets the lights, turns the backlight off and then closes, in that order.
    EXPECT_EQ(fakedrx::calls(), (std::vector<std::string>{"led(1,0)", "backlight_off", "close"}));
    // A second close finds the device gone and answers 1.
    EXPECT_EQ(host_->CallInt(page, "ORVEK_CloseVeinDev"), 1);
  }
  // Only the zero-device case should have written this line to the log.
  EXPECT_NE(folders_.LogText().find("]DevCnt <= 0\n"), std::string::npos);
}

TEST_F(Service, TakePictureSendsTheCaptureOrSaysThereIsNoFinger) {
  // The clock is replaced, so the frame wait further down is measured on it and not in real time.
  fvplat::ScopedFakeClock clock;
  const int page = OpenPage();
  // Both are changed between calls to switch what the installed handlers answer without installing
  // them again.
  std::atomic<int> state{0};
  std::atomic<bool> frames{true};
  fakedrx::Handlers h;
  h.fingerState = [&] { return state.load(); };
  h.grab = [&](fakedrx::Bytes& frame) {
    if (!frames.load()) return false;
    frame = {1, 2, 3, 4, 5};
    return true;
  };
  h.quality = [](const fakedrx::Bytes&, int& quality) {
    quality = 2003;
    return 1;
  };
  fakedrx::install(h);

  // Finger state 0 counts as no finger: the answer is -2, and a single report with code 11 and
  // RETURNID -1 reaches the page.
  EXPECT_EQ(host_->CallInt(page, "ORVEK_TakeVeinPicture"), -2);
  auto calls = host_->PageCalls(page);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 11);
  EXPECT_EQ(calls[0].text,
            "{\"RETURNDESC\":\"There are no fingers now, please put down your fingers and take "
            "photos\",\"RETURNID\":-1,\"RETURNVALUE\":\"\"}\n");

  host_->ClearPageCalls();
  // State 3 counts as a finger being present, so the picture is taken.
  state = 3;
  fakedrx::clearCalls();
  EXPECT_EQ(host_->CallInt(page, "ORVEK_TakeVeinPicture"), 0);
  calls = host_->PageCalls(page);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 11);
  // IMAGE is the base64 of the grabbed bytes {1,2,3,4,5}, and QUALITY is the handler's 2003 passed
  // through unchanged.
  EXPECT_EQ(calls[0].text,
            "{\"IMAGE\":\"AQIDBAU=\",\"QUALITY\":2003,\"RETURNDESC\":\"Photo finish\","
            "\"RETURNID\":0,\"RETURNVALUE\":\"\"}\n");
  auto device = fakedrx::calls();
  // The finger state is queried before any light changes, the lights go to led(0,1) for the
  // capture, and led(1,0) comes back at the end.
  EXPECT_EQ(device.front(), "state");
  EXPECT_EQ(device[1], "led(0,1)");
  EXPECT_EQ(device.back(), "led(1,0)");

  // A quality check that fails gives no verdict: the report keeps 1.
  host_->ClearPageCalls();
  // A quality check that returns 0 is installed again here.
  h.quality = [](const fakedrx::Bytes&, int&) { return 0; };
  fakedrx::install(h);
  EXPECT_EQ(host_->CallInt(page, "ORVEK_TakeVeinPicture"), 0);
  calls = host_->PageCalls(page);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(nptest::Parse(calls[0].text)["QUALITY"].asInt(), 1);

  // No frame within the limit: no report, and the light goes back.
  host_->ClearPageCalls();
  frames = false;
  fakedrx::clearCalls();
  // Read on the replaced clock, so the frame wait counts only the time the plug-in slept.
  const std::uint64_t start = fvplat::ClockMs();
  EXPECT_EQ(host_->CallInt(page, "ORVEK_TakeVeinPicture"), -2);
  // The frame wait ends at 2000 ms and within 100 ms of it.
  EXPECT_GE(fvplat::ClockMs() - start, 2000u);
  EXPECT_LT(fvplat::ClockMs() - start, 2100u);
  EXPECT_TRUE(host_->PageCalls(page).empty());
  EXPECT_EQ(fakedrx::calls().back(), "led(1,0)");
}

TEST_F(Service, FeatureCompareMatchesAboveSixTenthsAndAlwaysReports) {
  const int page = OpenPage();
  struct Case {
    float score;
    int result;
    int answer;
    const char* text;
  };
  // A match needs a score above 0.6: 0.6 gives -1 and 0.6001 gives 0. A result of 0 from the
  // search gives -1 even at 0.95, yet the report still shows the score.
  const Case cases[] = {
      {0.6f, 1, -1, "Mark:1,Matching score:0.6000 "},
      {0.6001f, 1, 0, "Mark:1,Matching score:0.6001 "},
      {0.95f, 0, -1, "Mark:1,Matching score:0.9500 "},  // the call itself failed
  };
  // 2 * 3352 + 100 = 6804 bytes; index(2) below shows that only the two whole 3352-byte templates
  // are searched and the 100-byte tail is dropped.
  const std::vector<std::uint8_t> templates(2 * 3352 + 100, 7);
  for (const Case& c : cases) {
    fakedrx::Handlers h;
    // The handler copies the case, sets position 1 as the reported Mark and the case's score, and
    // returns the case's result.
    h.index = [c](const std::vector<fakedrx::Bytes>&, const fakedrx::Bytes&, int& position,
                  float& score) {
      position = 1;
      score = c.score;
      return c.result;
    };
    fakedrx::install(h);
    host_->ClearPageCalls();
    EXPECT_EQ(host_->CallInt(page, "ORVEK_VeinFeatureCompare",
                             {Encode({9, 9, 9}), Encode(templates)}),
              c.answer);
    const auto calls = host_->PageCalls(page);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 11);
    // This report puts RETURNID first, unlike the picture report. It gives the score to four
    // decimals and ends the text with a space.
    EXPECT_EQ(calls[0].text,
              std::string("{\"RETURNID\":37,\"RETURNVALUE\":\"\",\"RETURNDESC\":\"") + c.text + "\"}");
    const auto device = fakedrx::calls();
    // The comparison sets the lights to led(0,0) first and back to led(1,0) last.
    EXPECT_EQ(device.front(), "led(0,0)");
    EXPECT_TRUE(Called("index(2)"));  // whole templates only
    EXPECT_EQ(device.back(), "led(1,0)");
  }
  // Texts that are no base64 reach no comparison, and the page still hears of it.
  host_->ClearPageCalls();
  fakedrx::clearCalls();
  // "**" does not decode, so the answer is -1 and the report shows Mark -1 with a score of 0.0000.
  EXPECT_EQ(host_->CallInt(page, "ORVEK_VeinFeatureCompare", {std::string("**"), Encode(templates)}),
            -1);
  EXPECT_FALSE(Called("index(2)"));
  const auto calls = host_->PageCalls(page);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text,
            "{\"RETURNID\":37,\"RETURNVALUE\":\"\",\"RETURNDESC\":\"Mark:-1,Matching score:0.0000 \"}");
}

TEST_F(Service, ImageCompareBuildsATemplateFromTheSecondImageAndUsesTheThreshold) {
  const int page = OpenPage();
  struct Case {
    const char* settings;
    float score;
    int answer;
  };
  // With "{}" the score must exceed 0.51, since 0.51 is refused and 0.5101 accepted. Thresh 0.7
  // moves the limit: 0.69 is refused and 0.71 accepted.
  const Case cases[] = {{"{}", 0.51f, -1},
                        {"{}", 0.5101f, 0},
                        {R"({"Thresh":0.7})", 0.69f, -1},
                        {R"({"Thresh":0.7})", 0.71f, 0}};
  for (const Case& c : cases) {
    // The settings are set again before each case, on the page opened once above.
    ASSERT_EQ(host_->CallInt(page, "ORVEK_Init_Vein", {std::string(c.settings)}), 0);
    fakedrx::Handlers h;
    std::vector<std::uint8_t> firstOfModel;
    // Records the first byte of the blob and of the model, so the check below shows which image
    // was matched against which.
    h.match = [&, c](const fakedrx::Bytes& blob, const fakedrx::Bytes& model, float& score) {
      firstOfModel = {blob.front(), model.front()};
      score = c.score;
      return 1;
    };
    fakedrx::install(h);
    host_->ClearPageCalls();
    EXPECT_EQ(host_->CallInt(page, "ORVEK_VeinImageCompare", {Encode({1, 1}), Encode({2, 2, 2})}),
              c.answer)
        << c.score;
    // The template is extracted from the second image, the one with three bytes.
    EXPECT_TRUE(Called("extract(3,0,0)"));
    EXPECT_EQ(firstOfModel, (std::vector<std::uint8_t>{1, 2}));  // image 1 against image 2's template
    const auto calls = host_->PageCalls(page);
    ASSERT_EQ(calls.size(), 1u);
    char score[16];
    // Formats the score with four decimals, as the report does, to build the expected text.
    std::snprintf(score, sizeof score, "%.4f", static_cast<double>(c.score));
    EXPECT_EQ(calls[0].text, std::string("{\"RETURNID\":37,\"RETURNVALUE\":\"\",\"RETURNDESC\":"
                                         "\"Matching score:") + score + " \"}");
  }
}

TEST_F(Service, StartsNeedAnOpenDeviceAndARunThatEnded) {
  const int page = host_->NewPage();
  // Before the device is open, both starts answer -1.
  EXPECT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), -1);
  EXPECT_EQ(host_->CallInt(page, "ORVEK_StartRecog_Vein", {std::string("")}), -1);
  ASSERT_EQ(host_->CallInt(page, "ORVEK_OpenVeinDev"), 0);
  // The first run waits for the page to answer its prompt; a second start meanwhile is refused.
  ASSERT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), 0);
  // Code 40 is the prompt that the first run waits on.
  ASSERT_TRUE(host_->WaitForPageCall(page, [](const PageCall& c) { return c.code == 40; }, 10s));
  fakedrx::clearCalls();
  // The refused start answers 1, still sets the lights with led(1,0) and writes the failure line
  // to the log.
  EXPECT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), 1);
  EXPECT_TRUE(Called("led(1,0)"));
  EXPECT_NE(folders_.LogText().find("]SendVeinModelRequest fail!\n"), std::string::npos);
  // The test goes on only once the first run reports code -3.
  ASSERT_TRUE(host_->WaitForPageCall(page, [](const PageCall& c) { return c.code == -3; }, 10s));
}

TEST_F(Service, RunRequestsCarryThePageSettingsAndItsTemplates) {
  const int page = OpenPage();
  // Timeouts of 44 for enrolment and 33 for recognition, checked in the log at the end.
  ASSERT_EQ(host_->CallInt(page, "ORVEK_Init_Vein",
                           {std::string(R"({"ModelTimeout":44,"RecogTimeout":33,"PlaySound":0})")}),
            0);
  fakedrx::Handlers h;
  h.grab = [](fakedrx::Bytes& frame) {
    frame = {5, 6, 7};
    return true;
  };
  std::atomic<int> searched{-1};
  h.index = [&](const std::vector<fakedrx::Bytes>& models, const fakedrx::Bytes&, int& position,
                float& score) {
    searched = static_cast<int>(models.size());
    position = 1;
    score = 0.9f;
    return 1;
  };
  fakedrx::install(h);
  // Answers every prompt with ContinueDo 0, so the run goes on to grab and search.
  host_->OnPageCall([&](int p, const PageCall& call) {
    if (call.code == 40) host_->CallInt(p, "ORVEK_ContinueDo", {0});
  });
  // Two 3352-byte features under the keys "0" and "1", with num 2.
  Json::Value list;
  list["feature"]["0"] = Encode(std::vector<std::uint8_t>(3352, 1));
  list["feature"]["1"] = Encode(std::vector<std::uint8_t>(3352, 2));
  list["num"] = 2;
  list["type"]["1"]["fingertype"] = 5;
  const auto hostEnds = EndHostBeforeLocals();  // the run ends before the locals it uses
  ASSERT_EQ(host_->CallInt(page, "ORVEK_StartRecog_Vein", {Json::FastWriter().write(list)}), 0);
  // A result report is recognised by its FEATURE key, which the prompts and other reports lack.
  auto isResult = [](const PageCall& c) { return c.text.find("\"FEATURE\"") != std::string::npos; };
  ASSERT_TRUE(host_->WaitForPageCall(page, isResult, 10s));
  EXPECT_EQ(searched.load(), 2);  // both templates of the page reached the search
  for (const PageCall& call : host_->PageCalls(page)) {
    if (!isResult(call)) continue;
    const Json::Value result = nptest::Parse(call.text);
    EXPECT_EQ(result["RETURNID"].asInt(), 0) << call.text;
    // The 0.9 comes from the search handler's score.
    EXPECT_EQ(result["RETURNDESC"].asString(), "Authentication success!Matching score:0.9000");
  }
  // With the callback cleared, the enrolment started next gets no answer to its prompt.
  host_->OnPageCall({});
  ASSERT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), 0);
  const std::string log = folders_.LogText();
  // The recognition request carries maxTime 33 and the enrolment request carries 44. The enrolment
  // line has a space after its comma, and the texts are matched exactly.
  EXPECT_NE(log.find("]{\"maxTime\":33,\"userId\":\"1\"}\n"), std::string::npos);
  EXPECT_NE(log.find("]{\"maxTime\":44, \"userId\":\"1\"}\n"), std::string::npos);
}

TEST_F(Service, ADeviceThatGoesDuringARunEndsItAsLost) {
  const int page = OpenPage();
  std::atomic<int> devices{1};
  fakedrx::Handlers h;
  // The count is read at each call, so setting it to 0 inside the callback takes effect for the
  // run's next check.
  h.count = [&] { return devices.load(); };
  fakedrx::install(h);
  host_->OnPageCall([&](int p, const PageCall& call) {
    if (call.code != 40) return;
    devices = 0;  // unplugged while the page answers
    host_->CallInt(p, "ORVEK_ContinueDo", {0});
  });
  const auto hostEnds = EndHostBeforeLocals();  // the run ends before the locals it uses
  ASSERT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), 0);
  // Code -13 is the report that ends a run whose device went away.
  ASSERT_TRUE(host_->WaitForPageCall(page, [](const PageCall& c) { return c.code == -13; }, 10s));
  host_->OnPageCall({});
  // No report with code -100 may reach the page during this run.
  for (const PageCall& call : host_->PageCalls(page)) EXPECT_NE(call.code, -100) << call.text;
  const auto calls = fakedrx::calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "grab"), 0);  // no grab without a device
}

TEST_F(Service, AFailedGrabInARunIsTriedAgainAfter150Ms) {
  // The grab times come from the replaced clock, so the spacing can be checked exactly.
  fvplat::ScopedFakeClock clock;
  const int page = OpenPage();
  // The handler appends from the run's thread while the test polls the vector.
  std::mutex lock;
  std::vector<std::uint64_t> grabs;  // clock of each grab
  fakedrx::Handlers h;
  // Every grab fails and records the clock at that moment.
  h.grab = [&](fakedrx::Bytes&) {
    std::lock_guard<std::mutex> guard(lock);
    grabs.push_back(fvplat::ClockMs());
    return false;
  };
  fakedrx::install(h);
  host_->OnPageCall([&](int p, const PageCall& call) {
    if (call.code == 40) host_->CallInt(p, "ORVEK_ContinueDo", {0});
  });
  const auto hostEnds = EndHostBeforeLocals();  // the run ends before the locals it uses
  ASSERT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), 0);
  // The deadline uses the steady clock, so the test still ends in real time when the run stalls.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (grabs.size() >= 4) break;
    }
    std::this_thread::sleep_for(2ms);
  }
  // Stopping the run that is still retrying answers 0.
  EXPECT_EQ(host_->CallInt(page, "ORVEK_StopModel_Vein"), 0);
  host_->OnPageCall({});
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_GE(grabs.size(), 4u);
  // 100 ms after the device's failed grab, then 50 ms before the worker asks again.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(grabs[i] - grabs[i - 1], 150u) << i;
}

TEST_F(Service, AStopFromInsideTheCallbackEndsTheRun) {
  const int page = OpenPage();
  std::atomic<int> stopAnswer{-99};
  host_->OnPageCall([&](int p, const PageCall& call) {
    // The stop is called from within the callback, while the run waits for the answer to its
    // prompt.
    if (call.code == 40) stopAnswer = host_->CallInt(p, "ORVEK_StopModel_Vein");
  });
  const auto hostEnds = EndHostBeforeLocals();  // the run ends before the locals it uses
  ASSERT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), 0);
  // The stopped run still sends its final -3 report.
  ASSERT_TRUE(host_->WaitForPageCall(page, [](const PageCall& c) { return c.code == -3; }, 10s));
  EXPECT_EQ(stopAnswer.load(), 0);
  const auto calls = host_->PageCalls(page);
  EXPECT_EQ(calls.front().code, 0);  // the plug-in's start report
  EXPECT_EQ(nptest::Parse(calls.back().text)["RETURNDESC"].asString(), "Termination modeling");
  for (const PageCall& call : calls) {
    // Every report arrives on the UI thread with two arguments.
    EXPECT_TRUE(call.onUiThread);
    EXPECT_EQ(call.argCount, 2);
  }
  EXPECT_EQ(host_->CallsOffUiThread(), 0);
}

// A run of either kind, or none.
enum class RunKind { kNone, kEnrolment, kRecognition };

// Any kind but enrolment maps to the recognition method; kNone is never passed in the cases below.
const char* StartMethod(RunKind run) {
  return run == RunKind::kEnrolment ? "ORVEK_StartModel_Vein" : "ORVEK_StartRecog_Vein";
}
// A recognition start takes one argument, here an empty template list; an enrolment start takes
// none.
V StartArguments(RunKind run) { return run == RunKind::kRecognition ? V{std::string("")} : V{}; }

TEST_F(Service, AStartPauses600MsAfterStoppingARunOfTheOtherKindOnly) {
  struct Case {
    const char* what;
    RunKind running;  // waiting in its first prompt when the page starts a run
    RunKind started;
    int answer;
    std::uint64_t pausedMs;  // slept on the clock by the thread that runs the start
  };
  const Case cases[] = {
      {"enrolment, nothing running", RunKind::kNone, RunKind::kEnrolment, 0, 0},
      {"recognition, nothing running", RunKind::kNone, RunKind::kRecognition, 0, 0},
      {"enrolment inside a recognition", RunKind::kRecognition, RunKind::kEnrolment, 0, 600},
      {"recognition inside an enrolment", RunKind::kEnrolment, RunKind::kRecognition, 0, 600},
      {"enrolment inside an enrolment", RunKind::kEnrolment, RunKind::kEnrolment, 1, 0},
      {"recognition inside a recognition", RunKind::kRecognition, RunKind::kRecognition, 1, 0},
  };
  // The workers sleep on the same clock meanwhile, so the pause is what the starting thread
  // itself slept, not how far the clock moved.
  fvplat::ScopedFakeClock clock;
  // Written by whichever thread runs start, either the UI thread or the callback, and read
  // afterwards by the test.
  std::atomic<int> answer{-99};
  std::atomic<std::uint64_t> paused{0};
  std::atomic<int> stoppedStatus{-99};
  // Measures only what this thread slept, then reads the status of the running kind before
  // stopping both kinds, so no run outlives the page.
  const auto start = [&](int page, const Case& c) {
    const std::uint64_t before = clock.clock().SleptByThisThreadMs();
    answer = host_->CallInt(page, StartMethod(c.started), StartArguments(c.started));
    paused = clock.clock().SleptByThisThreadMs() - before;
    stoppedStatus = host_->CallInt(page, c.running == RunKind::kEnrolment ? "ORVEK_GetVeinModelStatus"
                                                                      : "ORVEK_GetVeinRecogStatus");
    host_->CallInt(page, "ORVEK_StopModel_Vein");
    host_->CallInt(page, "ORVEK_StopRecog_Vein");
  };
  const auto hostEnds = EndHostBeforeLocals();  // the runs end before the locals they use
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer = -99;
    // A start that never ran keeps 99999 and fails the pause check.
    paused = 99999;
    const int page = OpenPage();
    if (c.running == RunKind::kNone) {
      // With nothing running, the start is made directly on the UI thread.
      host_->RunOnUi([&] { start(page, c); });
    } else {
      host_->OnPageCall([&](int p, const PageCall& call) {
        // The answer == -99 check makes the start happen only once, at the first prompt.
        if (call.code == 40 && answer == -99) start(p, c);
      });
      ASSERT_EQ(host_->CallInt(page, StartMethod(c.running), StartArguments(c.running)), 0);
      ASSERT_TRUE(host_->WaitForPageCall(page, [](const PageCall& call) { return call.code == -3; }, 10s));
      // A status of -1 means the run that had been waiting was stopped.
      EXPECT_EQ(stoppedStatus.load(), -1) << "the run that ran was stopped";
      host_->OnPageCall({});
    }
    EXPECT_EQ(answer.load(), c.answer);
    EXPECT_EQ(paused.load(), c.pausedMs);
    ASSERT_EQ(host_->DestroyPage(page), NPERR_NO_ERROR);  // the last page: its runs are joined
  }
}

TEST_F(Service, ThePageCallbackIsCalledOnlyWhenItIsAFunctionAndNothingIsKept) {
  // Only kFunction should receive reports; the missing and text callbacks must be skipped quietly.
  for (PageCallback kind : {PageCallback::kMissing, PageCallback::kText, PageCallback::kFunction}) {
    const int page = OpenPage(kind);
    // Counted before the calls, so any object kept after the reports shows up as a difference.
    const int objects = host_->LiveObjects();
    // Each call answers -2 here, and each one reports once when the callback is a function.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(host_->CallInt(page, "ORVEK_TakeVeinPicture"), -2);
    EXPECT_EQ(host_->PageCalls(page).size(), kind == PageCallback::kFunction ? 3u : 0u);
    EXPECT_EQ(host_->OutstandingMemory(), 0);  // the property and the answer given back
    EXPECT_EQ(host_->LiveObjects(), objects);
    ASSERT_EQ(host_->DestroyPage(page), NPERR_NO_ERROR);
    EXPECT_EQ(host_->LiveObjects(), 0);  // no reference to the page's objects left
  }
}

TEST_F(Service, SuspendIsRefusedAndClosesTheDeviceUntilResume) {
  const int page = host_->NewPage();
  // The wParam values are the Win32 power events: 0x0000 asks whether suspend is allowed, 0x0004
  // announces the suspend, and 0x0007 announces the resume.
  HWND window = host_->PluginWindow(page);
  LRESULT query = 0;
  host_->RunOnUi([&] { query = SendMessageA(window, WM_POWERBROADCAST, 0x0000, 0); });
  EXPECT_EQ(query, 0x424D5144);  // also with no device open
  // A device that was not open stays closed across resume.
  host_->RunOnUi([&] {
    SendMessageA(window, WM_POWERBROADCAST, 0x0004, 0);
    SendMessageA(window, WM_POWERBROADCAST, 0x0007, 0);
  });
  EXPECT_FALSE(Called("open(0)"));
  ASSERT_EQ(host_->CallInt(page, "ORVEK_OpenVeinDev"), 0);
  fakedrx::clearCalls();
  host_->RunOnUi([&] { SendMessageA(window, WM_POWERBROADCAST, 0x0004, 0); });
  EXPECT_TRUE(Called("close"));
  // While suspended, the device is closed, so a start answers -1 as it does when no device is
  // open.
  EXPECT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), -1);
  fakedrx::clearCalls();
  host_->RunOnUi([&] { SendMessageA(window, WM_POWERBROADCAST, 0x0007, 0); });
  // Resume reopens the device that was open, at index 0, and a close then answers 0.
  EXPECT_TRUE(Called("open(0)"));
  EXPECT_EQ(host_->CallInt(page, "ORVEK_CloseVeinDev"), 0);
  const auto seen = host_->WindowMessages(page);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_POWERBROADCAST), 4);  // all but the query
}

// Result messages that reached a window of the test's own.
std::atomic<int> g_resultsToBareWindow{0};
// Counts messages numbered 0x41E and hands every message on to the default procedure.
LRESULT BareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 0x41E) ++g_resultsToBareWindow;
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Service, AWindowSetForAnInstanceWithoutItsPluginObjectTakesTheResults) {
  const int page = OpenPage();
  fakedrx::Handlers h;
  h.fingerState = [] { return 0; };
  fakedrx::install(h);
  g_resultsToBareWindow = 0;
  HWND bare = nullptr;
  // The window is created on the UI thread, and setwindow is given a zeroed instance, so the
  // window is tied to no plug-in object.
  host_->RunOnUi([&] {
    fvplat::WindowSpec spec;
    spec.width = 10;
    spec.height = 10;
    spec.proc = &BareWindowProc;
    bare = fvplat::CreatePlatformWindow(spec);
    NPP_t instance{};  // NPP_New never ran for it
    NPWindow window{};
    window.window = bare;
    EXPECT_EQ(host_->PluginTable().setwindow(&instance, &window), NPERR_NO_ERROR);
  });
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(host_->CallInt(page, "ORVEK_TakeVeinPicture"), -2);
  // The single result goes to that window as one message, and the page hears nothing.
  EXPECT_EQ(g_resultsToBareWindow.load(), 1);
  EXPECT_TRUE(host_->PageCalls(page).empty());
  // Destroyed on the UI thread, because a Win32 window can be destroyed only by the thread that
  // created it.
  host_->RunOnUi([&] { DestroyWindow(bare); });
}

TEST_F(Service, TwoInstancesShareTheServiceAndTheLastOneEndsIt) {
  const int first = OpenPage();
  const int second = host_->NewPage();
  // The second page has a plug-in object of its own before it takes the results.
  ASSERT_NE(host_->Scriptable(second), nullptr);
  fakedrx::Handlers h;
  h.fingerState = [] { return 0; };
  fakedrx::install(h);
  // The newer page's window and object take the results.
  EXPECT_EQ(host_->CallInt(first, "ORVEK_TakeVeinPicture"), -2);
  EXPECT_TRUE(host_->PageCalls(first).empty());
  EXPECT_EQ(host_->PageCalls(second).size(), 1u);

  // With the newer page gone, the results go back to the first page's object and window.
  ASSERT_EQ(host_->DestroyPage(second), NPERR_NO_ERROR);
  EXPECT_FALSE(Called("close"));  // the first page still uses the device
  EXPECT_EQ(host_->CallInt(first, "ORVEK_TakeVeinPicture"), -2);
  EXPECT_EQ(host_->PageCalls(first).size(), 1u);
  // One plug-in object is left, the first page's.
  EXPECT_EQ(host_->LivePluginObjects(), 1);

  ASSERT_EQ(host_->DestroyPage(first), NPERR_NO_ERROR);
  EXPECT_TRUE(Called("close"));
  EXPECT_EQ(host_->LiveObjects(), 0);
  EXPECT_EQ(host_->OutstandingMemory(), 0);
  // Shutdown after the last page leaves no objects behind.
  EXPECT_EQ(host_->Shutdown(), NPERR_NO_ERROR);
  EXPECT_EQ(host_->LiveObjects(), 0);
}

// Runs `work` on another thread and fails the test (instead of hanging it) when it does not
// come back within `limit`.
template <typename Work>
bool ReturnsWithin(std::chrono::seconds limit, Work work) {
  // The future from std::async waits in its destructor until the work ends, so a timed-out call
  // cannot simply be left behind.
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(limit) == std::future_status::ready) return true;
  ADD_FAILURE() << "no return within " << limit.count() << " s";
  // Because of that wait, returning false would hang as well; this function never returns false.
  std::abort();  // a deadlock: nothing else can end this process
}

TEST_F(Service, DestroyReturnsWhileAWorkerWaitsInASendOrForThePage) {
  // A worker waiting for the page's answer.
  int page = OpenPage();
  // Destroying the page must return while the run is still waiting for an answer to its prompt.
  ASSERT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), 0);
  ASSERT_TRUE(host_->WaitForPageCall(page, [](const PageCall& c) { return c.code == 40; }, 10s));
  EXPECT_TRUE(ReturnsWithin(10s, [&] { return host_->DestroyPage(page); }));

  // A worker blocked sending to the browser's thread while that thread destroys the page.
  page = OpenPage();
  std::size_t callsBefore = 0;
  EXPECT_TRUE(ReturnsWithin(10s, [&] {
    // Holding the UI thread makes the run's start report wait to be sent to it; the sleep gives
    // the run time to reach that send.
    host_->RunOnUi([&] {
      ASSERT_EQ(host_->CallInt(page, "ORVEK_StartModel_Vein"), 0);
      std::this_thread::sleep_for(200ms);  // its start report now waits for this thread
      callsBefore = host_->PageCalls(page).size();
      host_->DestroyPage(page);
    });
  }));
  // Pumps anything still queued, so a report that was held back would arrive now and show up
  // below.
  host_->RunOnUi([] { fvplat::PumpPending(); });
  EXPECT_EQ(host_->PageCalls(page).size(), callsBefore);  // nothing reached the page that went
  EXPECT_EQ(callsBefore, 0u);
  EXPECT_EQ(host_->LiveObjects(), 0);
}

}  // namespace
