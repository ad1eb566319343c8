/*
 * Checks which embedded files a page path can reach and which content type goes with them. Lookups
 * yield GLib byte buffers, which text_of turns into strings so the tests can search for a known
 * marker.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/page_resources.hpp"

namespace velunda {
namespace {

std::string text_of(const GBytesPtr& bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // The explicit size means the data needs no terminating zero.
  return std::string(data, size);
}

TEST(PageResources, IndexIsServedForTheRootAndByName) {
  for (const char* path : {"/", "", "/index.html"}) {
    auto file = find_page_file(path);
    // A fatal assert, because text_of below needs a non-null buffer.
    ASSERT_TRUE(file.bytes) << path;
    EXPECT_EQ(file.content_type, "text/html; charset=utf-8");
    EXPECT_NE(text_of(file.bytes).find("<title>Velunda</title>"), std::string::npos) << path;
  }
}

TEST(PageResources, NothingOutsideThePageIsReachable) {
  // Paths must match exactly: dot segments, doubled slashes and different case all miss, and
  // "index.html" fails without its slash although "" succeeds.
  for (const char* path :
       {"/missing.js", "/index.html/", "/assets/", "/../shell/bridge.js", "/./index.html", "//index.html", "/assets/..",
        "index.html", "/INDEX.HTML", "/com/pevrin/velunda/page/index.html"}) {
    EXPECT_FALSE(find_page_file(path).bytes) << path;
  }
}

TEST(PageResources, ShellFilesAreKeptApartFromThePage) {
  EXPECT_NE(text_of(shell_file("bridge.js")).find("window.velunda"), std::string::npos);
  EXPECT_TRUE(shell_file("velunda.png"));
  EXPECT_FALSE(find_page_file("/bridge.js").bytes);
  EXPECT_FALSE(find_page_file("/velunda.png").bytes);
}

TEST(PageResources, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // Extension case is ignored, so ".SVG" maps like ".svg"; a missing or unlisted extension such as
  // ".gz" gets the octet-stream fallback.
  const Case cases[] = {
      {"/assets/index-1a2b.js", "text/javascript; charset=utf-8"},
      {"/assets/index-1a2b.css", "text/css; charset=utf-8"},
      {"/icon.SVG", "image/svg+xml"},
      {"/a.woff2", "font/woff2"},
      {"/README", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace velunda
