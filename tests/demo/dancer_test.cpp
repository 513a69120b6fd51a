/*
 * Tests the dancer on a 640x480 stage. Each beat flips between the table's two poses: the first
 * beat creates the nine 20x20 boxes and later ones only move them. Move drifts each box with a
 * speed that shrinks every tick. The fixture resets every global before each test, and the trace
 * shows the exact window calls. A disabled dancer makes no calls, and boxes whose creation failed
 * are made again on the next beat.
 */
#include "effects/dancer.h"

#include <string>
#include <vector>

#include "shell/shell.h"
#include "tests/demo/demo_fixture.h"

namespace demotest {
namespace {

class DancerTest : public DemoDesktop {
 protected:
  void SetUp() override {
    DemoDesktop::SetUp();
    stage = MakeStage(640, 480);
  }
  static std::vector<std::vector<int>> Corners() {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < 9; ++i) {
      // Only the top-left corner is compared; the size is checked on its own.
      const RECT r = WindowRect(g_dancer.boxes[i]);
      out.push_back({r.left, r.top});
    }
    return out;
  }
  HWND stage = nullptr;
};

TEST_F(DancerTest, PosesPlaceTheBoxesAt640By480) {
  g_dancer.enabled = true;
  g_dancer.Beat();
  // A fresh dancer stands in pose 0, so the first beat shows pose 1.
  EXPECT_EQ(g_dancer.poseIndex, 1);
  EXPECT_EQ(g_dancer.pose, &PoseTable.poses[1]);
  const std::vector<std::vector<int>> pose1 = {{346, 80},  {333, 146}, {320, 226},
                                               {240, 146}, {400, 146}, {253, 280},
                                               {386, 280}, {200, 400}, {440, 400}};
  EXPECT_EQ(Corners(), pose1);
  const std::vector<Args> created = Calls("CreateWindowExA");
  ASSERT_EQ(created.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    // Each box is a 20x20 child of the stage at its pose corner; the style is compared as the
    // traced decimal token.
    EXPECT_EQ(created[i],
              (Args{"0", "\"button\"", "\"\"", "1342177282", std::to_string(pose1[i][0]),
                    std::to_string(pose1[i][1]), "20", "20", HandleToken(stage), "0"}));
    EXPECT_EQ(Box(WindowRect(g_dancer.boxes[i])).at(2), 20);
  }
  EXPECT_DOUBLE_EQ(g_dancer.vx[0], -10.0);
  EXPECT_DOUBLE_EQ(g_dancer.vy[4], 4.0);

  ClearTrace();
  const HWND head = g_dancer.boxes[0];
  g_dancer.Beat();
  EXPECT_EQ(g_dancer.poseIndex, 0);
  EXPECT_TRUE(Calls("CreateWindowExA").empty());
  EXPECT_EQ(Calls("SetWindowPos").size(), 9u);
  // The second beat only repositions: the head goes to pose 0's corner and keeps its size.
  EXPECT_EQ(Calls("SetWindowPos")[0], MoveArgs(head, 293, 80, 20, 20));
  std::vector<std::vector<int>> pose0 = pose1;
  // Pose 0 differs from pose 1 only in its first two boxes.
  pose0[0] = {293, 80};
  pose0[1] = {306, 146};
  EXPECT_EQ(Corners(), pose0);
}

// Only the values handed to the window system are truncated.
TEST_F(DancerTest, HeadDriftsWithDampedSpeed) {
  g_dancer.enabled = true;
  g_dancer.Beat();
  std::vector<int> placed;
  for (int tick = 0; tick < 6; ++tick) {
    ClearTrace();
    g_dancer.Move();
    const std::vector<Args> moves = Calls("SetWindowPos");
    ASSERT_EQ(moves.size(), 9u);
    // Index 2 of the traced SetWindowPos arguments is x; index 6 is the flags.
    placed.push_back(std::stoi(moves[0][2]));
    EXPECT_EQ(moves[0][6], "8196");
  }
  // The first Move still places the head at pose 1's 346; after that the steps shrink: 10, 8, 6,
  // 5, 4 pixels.
  EXPECT_EQ(placed, (std::vector<int>{346, 336, 328, 322, 317, 313}));
  EXPECT_EQ(WindowRect(g_dancer.boxes[0]).left, 313);
}

TEST_F(DancerTest, DisabledOrPoselessDancerDoesNothing) {
  g_dancer.Beat();
  g_dancer.Move();
  EXPECT_TRUE(TraceLines().empty());
  EXPECT_EQ(g_dancer.poseIndex, 0);
  EXPECT_EQ(g_dancer.pose, nullptr);
}

TEST_F(DancerTest, AFailedBoxIsCreatedAgainOnTheNextBeat) {
  g_dancer.enabled = true;
  g_mainWindow = nullptr;  // a child without a parent cannot be made
  g_dancer.Beat();
  for (HWND box : g_dancer.boxes) EXPECT_EQ(box, nullptr);
  g_dancer.Move();  // moves on null handles fail quietly
  g_mainWindow = stage;
  g_dancer.Beat();
  EXPECT_EQ(Corners()[0], (std::vector<int>{293, 80}));
  // Nine failed creations on the first beat and nine on the second.
  EXPECT_EQ(Calls("CreateWindowExA").size(), 18u);
}

TEST(PoseTableData, NoJointSpawnsARing) {
  ASSERT_EQ(PoseTable.count, 2);
  for (const Pose& pose : PoseTable.poses) {
    ASSERT_EQ(pose.count, 9);
    // Both poses have nine joints, and none has its ring flag set.
    for (int j = 0; j < pose.count; ++j) EXPECT_EQ(pose.joints[j].spawnsRing, 0);
  }
}

}  // namespace
}  // namespace demotest
