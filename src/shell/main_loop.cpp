#include "shell/main_loop.hpp"

#include <future>
#include <memory>

#include <glib.h>

#include "shell/c_edge.hpp"

namespace velunda {
namespace {

gboolean run_once_cb(gpointer data) noexcept {
  at_c_edge("run_once_cb", [data] { (*static_cast<std::function<void()>*>(data))(); });
  return G_SOURCE_REMOVE;
}

void delete_work_cb(gpointer data) noexcept { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_ui(std::function<void()> work) {
  // Always a new source, never a direct call: g_main_context_invoke would run the
  // work on the calling thread whenever it could acquire the context.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once_cb, new std::function<void()>(std::move(work)), delete_work_cb);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

Result<void> run_on_ui_and_wait(std::function<Result<void>()> work) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  auto done = std::make_shared<std::promise<Result<void>>>();
  auto answer = done->get_future();
  post_to_ui([work = std::move(work), done] { done->set_value(work()); });
  return answer.get();
}

}  // namespace velunda
