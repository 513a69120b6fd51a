#include <thread>

#include "effects/dancer.h"
#include "shell/shell.h"
#include "tests/demo/demo_fixture.h"
#include "tests/demo/fake_player.h"
#include "timeline/timeline.h"

namespace demotest {
namespace {

using RowThread = DemoDesktop;

// The player's own thread counts steps while the window thread ticks: no step
// is lost and the timeline reaches its last stage.
TEST_F(RowThread, StepsFromAnotherThreadAllArrive) {
  FakePlayer fake;
  constexpr int kSteps = 5000;
  std::thread player;
  host.at(5, [] {
    RECT r{};
    GetWindowRect(g_startButton, &r);
    winsys::mouseButton((r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
    winsys::mouseButton((r.left + r.right) / 2, (r.top + r.bottom) / 2, false);
  });
  host.at(6, [&] { player = std::thread([&] { fake.Fire(kSteps); }); });
  host.at(400, [&] { player.join(); });
  host.at(1000, [] { winsys::requestClose(); });
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
  EXPECT_EQ(g_stepCount.load(), kSteps);
  EXPECT_EQ(g_sceneIndex, SceneCount - 1);
  EXPECT_TRUE(g_dancer.enabled);
}

}  // namespace
}  // namespace demotest
