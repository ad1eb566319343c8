/*
 * Answers WebKit's requests for the page's own scheme from the bundled files. register_page_scheme
 * ties serve_page_cb to a web context, and each request then passes through serve_page, which
 * finishes it with the file or hands it to finish_not_found. is_page_url stands apart from that
 * path and only compares a URL's beginning.
 */
#include "shell/webkit_scheme.hpp"

#include <cstring>
#include <string>

#include <gio/gio.h>

#include "shell/c_edge.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/page_resources.hpp"

namespace velunda {
namespace {

// The stream reads body in place and gets no free function, so the array is static and outlives
// this call. sizeof body - 1 leaves out the terminating NUL, giving 9 bytes.
void finish_not_found(WebKitURISchemeRequest* request) {
  static constexpr char body[] = "Not found";
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(body, sizeof body - 1, nullptr));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), sizeof body - 1));
  webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page(WebKitURISchemeRequest* request) {
  GErrorPtr parse_error;
  GError* raw_error = nullptr;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, &raw_error);
  parse_error.reset(raw_error);
  if (!uri) {
    finish_not_found(request);
    return;
  }
  const char* host = g_uri_get_host(uri);
  // Copied because host and path belong to uri; the host is likewise compared before the unref.
  std::string path = g_uri_get_path(uri);
  bool ours = host && std::strcmp(host, "app") == 0;
  g_uri_unref(uri);

  PageFile file;
  if (ours) {
    // Paths arrive percent-encoded; the bundle's names are plain.
    GCharPtr plain(g_uri_unescape_string(path.c_str(), nullptr));
    if (plain) file = find_page_file(plain.get());
  }
  // Another host and an unknown path both end here, since file stays without bytes.
  if (!file.bytes) {
    finish_not_found(request);
    return;
  }
  auto size = static_cast<gint64>(g_bytes_get_size(file.bytes.get()));
  // The stream holds its own reference to the bytes, so it may outlast file.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(file.bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), file.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page_cb(WebKitURISchemeRequest* request, gpointer) noexcept {
  // A request that failed half-way still gets an answer, or the page would wait for it.
  if (!at_c_edge("serve_page_cb", false, [&] {
        serve_page(request);
        return true;
      }))
    finish_not_found(request);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, page_scheme, serve_page_cb, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure origin of its own, allowed to load its module scripts and fetch its files.
  webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
}

bool is_page_url(const char* url) {
  static constexpr char prefix[] = "velunda://app/";
  return url && std::strncmp(url, prefix, sizeof prefix - 1) == 0;
}

}  // namespace velunda
