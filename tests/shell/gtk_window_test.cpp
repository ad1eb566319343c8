// The window's handle for commands, on a real display: requests from a worker wait
// for the UI thread, requests on the UI thread run at once, and a closed window
// answers errors and drops events. Run by tests/e2e/test_window_requests.py under Xvfb.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/compositing.hpp"
#include "shell/gl_renderer.hpp"
#include "shell/gtk_window.hpp"
#include "shell/main_loop.hpp"
#include "shell/webkit_scheme.hpp"

namespace velunda {
namespace {

using namespace std::chrono_literals;

void iterate_until(const std::atomic<bool>& done, std::chrono::seconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
}

class WindowRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = webkit_web_context_new();
    manager_ = webkit_user_content_manager_new();
    main_ = create_main_window(context_, manager_, false);
    gtk_widget_show_all(GTK_WIDGET(main_.window));
    window_ = std::make_shared<GtkShellWindow>(main_);
  }
  void TearDown() override {
    if (!closed_) gtk_widget_destroy(GTK_WIDGET(main_.window));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_object_unref(manager_);
    g_object_unref(context_);
  }
  void close() {
    gtk_widget_destroy(GTK_WIDGET(main_.window));
    closed_ = true;
  }

  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* manager_ = nullptr;
  MainWindow main_;
  std::shared_ptr<GtkShellWindow> window_;
  bool closed_ = false;
};

TEST_F(WindowRequests, AWorkersRequestWaitsForTheUiThread) {
  std::atomic<bool> done{false};
  Result<void> minimized, restored, focused;
  std::thread worker([&] {
    minimized = window_->minimize();
    restored = window_->restore();
    focused = window_->focus();
    done = true;
  });
  std::this_thread::sleep_for(300ms);  // the UI thread is not iterating
  EXPECT_FALSE(done) << "the request did not wait for the UI thread";
  iterate_until(done);
  worker.join();
  EXPECT_TRUE(minimized.ok()) << minimized.error();
  EXPECT_TRUE(restored.ok()) << restored.error();
  EXPECT_TRUE(focused.ok()) << focused.error();
}

TEST_F(WindowRequests, OnTheUiThreadARequestRunsAtOnce) {
  EXPECT_TRUE(window_->focus().ok());
  EXPECT_TRUE(window_->minimize().ok());
  EXPECT_TRUE(window_->restore().ok());
}

TEST_F(WindowRequests, AClosedWindowAnswersErrorsAndDropsEvents) {
  // An event already on its way when the window closes goes nowhere, quietly.
  std::thread([&] { EXPECT_TRUE(window_->emit("action-recorded", Json::object()).ok()); }).join();
  close();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(window_->emit("action-recorded", Json::object()).error(), "The window is closed");
  Result<void> from_worker;
  std::thread([&] { from_worker = window_->minimize(); }).join();  // no hang: answered without the UI thread
  EXPECT_EQ(from_worker.error(), "The window is closed");
  EXPECT_EQ(window_->restore().error(), "The window is closed");
  EXPECT_EQ(window_->focus().error(), "The window is closed");
}

// The policy the web view is made with, under a given VELUNDA_COMPOSITING.
WebKitHardwareAccelerationPolicy policy_with(const char* setting) {
  if (setting != nullptr)
    setenv(compositing_variable, setting, 1);
  else
    unsetenv(compositing_variable);
  WebKitWebContext* context = webkit_web_context_new();
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  MainWindow main = create_main_window(context, manager, false);
  WebKitHardwareAccelerationPolicy policy =
      webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(main.view));
  gtk_widget_destroy(GTK_WIDGET(main.window));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_object_unref(manager);
  g_object_unref(context);
  unsetenv(compositing_variable);
  return policy;
}

TEST(Compositing, TheVariableForcesTheWebViewsPolicy) {
  EXPECT_EQ(policy_with("on"), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_EQ(policy_with("off"), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

TEST(Compositing, LeftToItselfTheWindowFollowsTheRenderer) {
  // The display's machine has some GL renderer, if only a software one.
  std::string renderer = gl_renderer();
  ASSERT_FALSE(renderer.empty());
  WebKitHardwareAccelerationPolicy expected = is_software_renderer(renderer)
                                                  ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                  : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  EXPECT_EQ(policy_with(nullptr), expected) << renderer;
  EXPECT_EQ(policy_with("auto"), expected) << renderer;
}

}  // namespace
}  // namespace velunda

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 2;
  }
  // This thread is the UI thread, as gtk_main's thread is in the application.
  g_main_context_acquire(nullptr);
  return RUN_ALL_TESTS();
}
