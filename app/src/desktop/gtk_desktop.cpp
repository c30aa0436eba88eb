#include "desktop/gtk_desktop.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "build_settings/version.hpp"
#include "desktop/file_dialog.hpp"
#include "desktop/gpu.hpp"
#include "desktop/load_failed_page.hpp"
#include "desktop/main_loop.hpp"
#include "desktop/permissions.hpp"
#include "log/log.hpp"
#include "purge/purge.hpp"

namespace tess::desktop {

namespace {

constexpr std::string_view kAppOrigin = "app://localhost";
constexpr std::string_view kTarget = "tess_launcher_lib::desktop";

// Installed at document start in the top frame of application pages. It wraps every message that this
// frame posts with the per-process token; a frame of another origin inside the page (the video player)
// has its own, unwrapped handler, so its messages carry no token and are refused.
constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.location.protocol !== 'app:' || window.location.host !== 'localhost') return;
  const handler = window.webkit?.messageHandlers?.tess;
  if (!handler) return;
  const proto = Object.getPrototypeOf(handler);
  const post = proto.postMessage;
  const token = @TOKEN@;
  Object.defineProperty(proto, 'postMessage', {
    value: function (message) { return post.call(this, { token, message }); },
    writable: false, configurable: false,
  });
})();)JS";

// Installed beside it: the network's addresses, read-only, for the page's links.
constexpr std::string_view kNetworkScript = R"JS((() => {
  if (window.location.protocol !== 'app:' || window.location.host !== 'localhost') return;
  Object.defineProperty(window, '__tess_network', { value: Object.freeze(@NETWORK@), writable: false, configurable: false });
})();)JS";

// Installed when the views draw without compositing (no GPU), before the page's first paint: the engine
// then draws no backdrop filter, and each frame costs a whole new picture in both processes however little
// changed, so the page gives its glass an opaque tint and draws its idle motion in few frames.
constexpr std::string_view kNoCompositingScript = "document.documentElement.dataset.compositing = 'off';";

// The page defines window.__tess_event(name, payload) for the events it listens to.
constexpr const char* kDispatch = "window.__tess_event && window.__tess_event(event, JSON.parse(payload));";

std::string random_token() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// Scheme, host and port of a URI, "" when it does not parse.
std::string origin_of(const char* uri) {
  if (uri == nullptr) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  std::string out = g_uri_get_scheme(parsed);
  out += "://";
  if (const char* host = g_uri_get_host(parsed)) out += host;
  if (g_uri_get_port(parsed) > 0) out += ":" + std::to_string(g_uri_get_port(parsed));
  g_uri_unref(parsed);
  return out;
}

std::string scheme_of(std::string_view origin) { return std::string(origin.substr(0, origin.find("://"))); }

std::string host_of_origin(std::string_view origin) {
  auto rest = origin.substr(std::min(origin.size(), origin.find("://") + 3));
  if (!rest.empty() && rest.front() == '[') return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

void finish_request(WebKitURISchemeRequest* request, SchemeResponse r, const std::string* csp) {
  auto* body = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* in = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(in, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(res, static_cast<guint>(r.status), nullptr);
  if (!r.content_type.empty()) webkit_uri_scheme_response_set_content_type(res, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : scheme_response_headers(r, csp)) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(res, headers);
  webkit_uri_scheme_request_finish_with_response(request, res);
  g_object_unref(res);
  g_object_unref(in);
  g_bytes_unref(bytes);
}

std::string json_bool(bool b) { return b ? "true" : "false"; }

std::string size_json(int w, int h) { return R"({"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) + "}"; }

std::string string_property(JSCValue* object, const char* key) {
  if (object == nullptr || !jsc_value_is_object(object)) return {};
  JSCValue* v = jsc_value_object_get_property(object, key);
  std::string out;
  if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  g_object_unref(v);
  return out;
}

// Without a GPU the views draw the page in software (see `composited`), so WebKit's DMA-BUF renderer,
// which hands GPU buffers from the web process to the window, is never used; left on, it starts the
// software GL driver in the launcher to learn which buffers it could take, and keeps that driver's
// threads and memory for the program's life. WebKit reads the setting when it starts a web process.
void no_gpu_buffer_sharing() { g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE); }

// The page's script heap is a few megabytes, but each of its objects that stands for something of the
// engine (an element a closed dialog removed, a style declaration) holds that thing's own memory, which
// the collector does not count. Its young-generation collections never reclaim what has survived one,
// and the old generation grows too slowly for a full collection to come, so every mode switch and dialog
// left its elements and styles behind. With every collection a full one, what the page drops
// goes at the next collection, a few milliseconds for a heap this size. WebKit's script engine reads the
// setting in each process it starts.
void collect_whole_heap() { g_setenv("JSC_useGenerationalGC", "0", FALSE); }

// Returns the heap's free pages to the system: the launcher's own work comes in bursts (start-up, a
// shown window) and then rests for hours in the tray.
void give_back_free_heap() { malloc_trim(0); }

}  // namespace

struct Window {
  GtkDesktop::Impl* owner = nullptr;
  std::string label;
  bool app = false;  // an application page with the bridge, or a remote page
  std::string home;  // the page it was made with
  bool page_loaded = false;
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  gulong message_handler = 0;
  GdkEventButton press{};
  bool pressed = false;
  bool minimized = false;
};

struct GtkDesktop::Impl {
  GtkDesktop* self = nullptr;
  DesktopOptions options;
  std::string token = random_token();
  WebKitWebContext* app_context = nullptr;
  WebKitWebContext* web_context = nullptr;  // made on first use
  std::vector<std::unique_ptr<Window>> windows;
  CommandHandler* handler = nullptr;
  SchemeHandler art;
  std::function<bool(std::string_view)> close_hook;
  std::function<void()> restart_hook;
  UpdaterOperations* updater = nullptr;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int exit_code = 0;
  bool automation_view_handed = false;
  // Without a GPU the engine's compositor draws every layer in software and keeps a picture of each, for
  // several times the memory and CPU of drawing the page straight into the window, which looks the same.
  const bool composited = gpu_present();

  Window* find(std::string_view label) const {
    for (const auto& w : windows) {
      if (w->label == label) return w.get();
    }
    return nullptr;
  }

  // ---- schemes -------------------------------------------------------------------------------

  static void serve_app(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const std::string origin = origin_of(webkit_uri_scheme_request_get_uri(request));
    const char* path = webkit_uri_scheme_request_get_path(request);
    const EmbeddedAsset* asset = origin == kAppOrigin && path ? impl->options.assets.find(path) : nullptr;
    if (asset == nullptr) return finish_request(request, {.status = 404, .content_type = "text/plain", .body = {}, .cache_control = {}}, nullptr);
    auto body = decompress(*asset);
    if (!body) {
      log::error(kTarget, body.error());
      return finish_request(request, {.status = 500, .content_type = "text/plain", .body = {}, .cache_control = {}}, nullptr);
    }
    const std::string_view type = content_type_of(asset->path);
    finish_request(request, {.status = 200, .content_type = std::string(type), .body = std::move(*body), .cache_control = {}},
                   type == "text/html" ? &impl->options.content_security_policy : nullptr);
  }

  static void serve_art(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (!impl->art) return finish_request(request, {.status = 404, .content_type = "text/plain", .body = {}, .cache_control = {}}, nullptr);
    g_object_ref(request);
    impl->art(webkit_uri_scheme_request_get_uri(request), SchemeReply([request](SchemeResponse r) {
                finish_request(request, std::move(r), nullptr);
                g_object_unref(request);
              }));
  }

  // ---- contexts ------------------------------------------------------------------------------

  void make_app_context() {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", options.data_dir.c_str(), "base-cache-directory", options.cache_dir.c_str(), nullptr);
    app_context = new_context(data);
    g_object_unref(data);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(app_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    webkit_security_manager_register_uri_scheme_as_secure(security, "tess-art");
    webkit_web_context_register_uri_scheme(app_context, "app", serve_app, this, nullptr);
    webkit_web_context_register_uri_scheme(app_context, "tess-art", serve_art, this, nullptr);
    if (options.automation) {
      webkit_web_context_set_automation_allowed(app_context, TRUE);
      g_signal_connect(app_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }

  // Remote pages share one context apart from the application's: its own storage, no custom scheme.
  WebKitWebContext* remote_context() {
    if (web_context == nullptr) {
      const auto data = options.data_dir / "web-pages";
      const auto cache = options.cache_dir / "web-pages";
      WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
          "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
      web_context = new_context(manager);
      g_object_unref(manager);
    }
    return web_context;
  }

  // Each session drives the main window's view: the first view it asks for.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tess-launcher");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                       auto* impl = static_cast<Impl*>(d);
                       Window* main = impl->find("main");
                       if (main == nullptr || impl->automation_view_handed) return nullptr;
                       impl->automation_view_handed = true;
                       return main->view;
                     }),
                     data);
  }

  // ---- windows -------------------------------------------------------------------------------

  std::expected<void, std::string> open(const WindowSpec& spec, bool app) {
    if (find(spec.label) != nullptr) return std::unexpected("a window labelled " + spec.label + " already exists");
    auto w = std::make_unique<Window>();
    w->owner = this;
    w->label = spec.label;
    w->app = app;
    w->content = webkit_user_content_manager_new();
    if (app) {
      webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "tess", nullptr);
      w->message_handler = g_signal_connect(w->content, "script-message-with-reply-received::tess",
                                            G_CALLBACK(on_message), w.get());
      std::vector<std::string> scripts{replace_all(std::string(kBridgeScript), "@TOKEN@", json_string(token)),
                                       replace_all(std::string(kNetworkScript), "@NETWORK@", options.page_network)};
      if (!composited) scripts.emplace_back(kNoCompositingScript);
      for (const std::string& script : scripts) {
        WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(w->content, us);
        webkit_user_script_unref(us);
      }
    }
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app ? app_context : remote_context(),
                                           "user-content-manager", w->content, "is-controlled-by-automation",
                                           app && options.automation, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(w->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    if (!composited) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    w->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(w->widget);
    gtk_window_set_title(win, spec.title.c_str());
    gtk_window_set_default_size(win, spec.width, spec.height);
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(win, spec.decorated);
    if (spec.centred) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    if (spec.maximized) gtk_window_maximize(win);
    if (spec.background) {
      const std::uint32_t c = *spec.background;
      GdkRGBA rgba{((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, 1.0};
      webkit_web_view_set_background_color(w->view, &rgba);
      GtkCssProvider* css = gtk_css_provider_new();
      const std::string rule = fmt_background(c);
      gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(w->widget), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(css);
    }
    gtk_container_add(GTK_CONTAINER(w->widget), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));

    Window* raw = w.get();
    g_signal_connect(w->widget, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(w->widget, "destroy", G_CALLBACK(on_destroy), raw);
    g_signal_connect(w->widget, "window-state-event", G_CALLBACK(on_state), raw);
    g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_press), raw);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_policy), raw);
    if (app) g_signal_connect(w->view, "load-changed", G_CALLBACK(on_app_commit), raw);
    if (app) g_signal_connect(w->view, "load-changed", G_CALLBACK(on_app_loaded), raw);
    g_signal_connect(w->view, "create", G_CALLBACK(on_create), raw);
    if (!app) g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), raw);
    windows.push_back(std::move(w));

    raw->home = app ? std::string(kAppOrigin) + spec.page : spec.page;
    if (spec.load_page) load(*raw);
    if (spec.visible) gtk_widget_show(raw->widget);
    return {};
  }

  static void load(Window& w) {
    w.page_loaded = true;
    webkit_web_view_load_uri(w.view, w.home.c_str());
  }

  static std::string fmt_background(std::uint32_t c) {
    char buf[64];
    g_snprintf(buf, sizeof buf, "window { background-color: #%06X; }", c & 0xFFFFFF);
    return buf;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    const bool may_close = !w->owner->close_hook || w->owner->close_hook(w->label);
    return may_close ? FALSE : TRUE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    Impl* impl = w->owner;
    if (w->message_handler != 0) g_signal_handler_disconnect(w->content, w->message_handler);
    g_object_unref(w->content);
    std::erase_if(impl->windows, [w](const auto& p) { return p.get() == w; });
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    static_cast<Window*>(data)->minimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
  }

  static gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (e->type == GDK_BUTTON_PRESS) {
      w->press = *e;
      w->pressed = true;
    }
    return FALSE;
  }

  // Application windows keep their top frame on the application's pages, remote windows on the web allow
  // list; the frames inside a page are the content security policy's. Of WebKit's policy decisions only
  // the response's tells the top frame from the others, so a top frame's new page is refused there,
  // before any of it is shown or run, however the page was sent there (its script, a link, a refresh, a
  // frame or a server's redirect).
  bool may_show(const Window& w, const std::string& origin) const {
    return w.app ? origin == kAppOrigin : web_origin_allowed(origin);
  }

  static void log_refused(const Window& w, const std::string& origin) {
    log::warn(kTarget, log::formatted("navigation of window {} to {} refused", w.label, origin));
  }

  // A document without a response to decide on (a blank page, the engine's own error page) is seen only
  // once committed: an application window then gets its own page back, bridge and all.
  static void on_app_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* w = static_cast<Window*>(data);
    const std::string origin = origin_of(webkit_web_view_get_uri(view));
    if (origin == kAppOrigin) return;
    log_refused(*w, origin);
    webkit_web_view_load_uri(view, w->home.c_str());
  }

  // Once the application page has loaded, the start-up's largest allocations (the page's files, unpacked
  // for the engine) are freed.
  static void on_app_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) give_back_free_heap();
  }

  // A remote page that cannot load shows the launcher's own French page instead of the engine's error;
  // an address off the list shows nothing, as one that answers would. A load that was stopped (a refused
  // navigation, a newer load) is no failure to show.
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      return FALSE;
    }
    auto* w = static_cast<Window*>(data);
    const std::string origin = origin_of(failing_uri);
    if (!w->owner->may_show(*w, origin)) {
      log_refused(*w, origin);
      return TRUE;
    }
    log::warn(kTarget, log::formatted("window {} could not load a page of {}: {}", w->label, origin, error->message));
    webkit_web_view_load_alternate_html(view, load_failed_page(failing_uri).c_str(), failing_uri, nullptr);
    return TRUE;
  }

  // Pages never open windows of their own, and no frame of theirs is sent a file to save: a response that
  // would become a download (an attachment, or a type the view cannot show) is dropped.
  static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      const auto* w = static_cast<const Window*>(data);
      if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
          !w->owner->may_show(*w, origin_of(uri))) {
        log_refused(*w, origin_of(uri));
      } else if (would_download(response)) {
        log::warn(kTarget, log::formatted("download of {} refused", uri));
      } else {
        return FALSE;
      }
    } else if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static bool would_download(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(decision));
    char* disposition = nullptr;
    const bool attachment = headers != nullptr &&
                            soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                            g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
  }

  // Whatever starts a download anyway (a link with a "download" attribute) is cancelled before a byte is
  // written: the launcher saves nothing a page sends.
  static void on_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    log::warn(kTarget,
              log::formatted("download of {} refused", request ? webkit_uri_request_get_uri(request) : "?"));
    webkit_download_cancel(download);
  }

  // Every context: downloads refused, its web processes in WebKit's sandbox where it can run, and their
  // memory given back as they free it. WebKit's own thresholds (a third and a half of up to 3 GB) are made
  // for a browser's tabs and never come into play for one small page: here a web process holding more
  // than 30 MB drops what it can rebuild (caches, the free pages of its allocators) at each check, every
  // 10 s; only past 110 MB does it also throw away its compiled code and the decoded pictures it still
  // shows, and collect at once. The shown window holds 65 to 90 MB once a few modes were looked at, and up
  // to 115 MB for the seconds after a switch: at a lower level many checks made it decode its backdrop
  // again and recompile its scripts, a point or two of a core while nothing happens.
  WebKitWebContext* new_context(WebKitWebsiteDataManager* manager) const {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, 122);
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.25);
    webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.9);
    webkit_memory_pressure_settings_set_poll_interval(pressure, 10);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                    "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    webkit_web_context_set_sandbox_enabled(context, options.web_sandbox ? TRUE : FALSE);
    g_signal_connect(context, "download-started", G_CALLBACK(on_download), nullptr);
    return context;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  bool web_origin_allowed(const std::string& origin) const {
    if (std::find(options.extra_web_origins.begin(), options.extra_web_origins.end(), origin) !=
        options.extra_web_origins.end()) {
      return true;
    }
    return is_allowed_host(options.hosts, LinkKind::Web, scheme_of(origin), host_of_origin(origin));
  }

  // ---- the bridge ----------------------------------------------------------------------------

  // A message is {token, message: {cmd, args, call}}, `call` being the page's optional name for the call,
  // or {token, message: {cancel}} to cancel the call it names. Names with a dot are framework operations,
  // checked against the permission table; every other name is a launcher command for the shell.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* envelope, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* w = static_cast<Window*>(data);
    Impl* impl = w->owner;
    JSCValue* message = jsc_value_is_object(envelope) ? jsc_value_object_get_property(envelope, "message") : nullptr;
    const std::string name = string_property(message, "cmd");
    JSCContext* context = jsc_value_get_context(envelope);
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    Reply answer(name, [reply, context](const std::string& text) {
      JSCValue* value = jsc_value_new_from_json(context, text.c_str());
      if (value != nullptr && jsc_context_get_exception(context) == nullptr) {
        webkit_script_message_reply_return_value(reply, value);
      } else {
        jsc_context_clear_exception(context);
        webkit_script_message_reply_return_error_message(reply, "the answer is not valid JSON");
      }
      if (value != nullptr) g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });

    const std::string origin = origin_of(webkit_web_view_get_uri(w->view));
    JSCValue* args = message != nullptr && jsc_value_is_object(message) ? jsc_value_object_get_property(message, "args")
                                                                        : nullptr;
    const std::string cancelled = string_property(message, "cancel");
    if (string_property(envelope, "token") != impl->token || origin != kAppOrigin) {
      answer.text("calls are accepted only from the application's own pages");
    } else if (!cancelled.empty()) {
      if (impl->handler != nullptr) impl->handler->cancel(w->label, cancelled);
      answer.value("null");
    } else if (name.find('.') == std::string::npos) {
      char* json = args != nullptr && jsc_value_is_object(args) ? jsc_value_to_json(args, 0) : nullptr;
      CommandCall call{name, json != nullptr ? json : "{}", w->label, origin,
                       string_property(message, "call")};
      g_free(json);
      if (impl->handler != nullptr) impl->handler->handle(std::move(call), answer);
      else answer.text("Command " + name + " not found");
    } else if (!operation_allowed(name, w->label, true)) {
      answer.text(name + " not allowed on window " + w->label);
    } else {
      impl->run_operation(*w, name, args, answer);
    }
    if (args != nullptr) g_object_unref(args);
    if (message != nullptr) g_object_unref(message);
    return TRUE;
  }

  void run_operation(Window& w, const std::string& name, JSCValue* args, const Reply& reply) {
    GtkWindow* win = GTK_WINDOW(w.widget);
    if (name == "window.close") {
      reply.value("null");
      const std::string label = w.label;
      if (!close_hook || close_hook(label)) gtk_widget_destroy(w.widget);
    } else if (name == "window.minimize") {
      gtk_window_iconify(win);
      reply.value("null");
    } else if (name == "window.maximize" || name == "window.unmaximize" || name == "window.toggle_maximize") {
      const bool to_max = name == "window.maximize" || (name == "window.toggle_maximize" && !gtk_window_is_maximized(win));
      to_max ? gtk_window_maximize(win) : gtk_window_unmaximize(win);
      reply.value("null");
    } else if (name == "window.start_dragging") {
      if (!w.pressed) return reply.text("no button press to drag with");
      gtk_window_begin_move_drag(win, static_cast<int>(w.press.button), static_cast<int>(w.press.x_root),
                                 static_cast<int>(w.press.y_root), w.press.time);
      reply.value("null");
    } else if (name == "window.is_maximized") {
      reply.value(json_bool(gtk_window_is_maximized(win)));
    } else if (name == "window.is_minimized") {
      reply.value(json_bool(w.minimized));
    } else if (name == "window.is_visible") {
      reply.value(json_bool(gtk_widget_get_visible(w.widget)));
    } else if (name == "window.is_focused") {
      reply.value(json_bool(gtk_window_is_active(win)));
    } else if (name == "window.is_decorated") {
      reply.value(json_bool(gtk_window_get_decorated(win)));
    } else if (name == "window.is_resizable") {
      reply.value(json_bool(gtk_window_get_resizable(win)));
    } else if (name == "window.title") {
      const char* title = gtk_window_get_title(win);
      reply.value(json_string(title != nullptr ? title : ""));
    } else if (name == "window.inner_size") {
      int width = 0;
      int height = 0;
      gtk_window_get_size(win, &width, &height);
      reply.value(size_json(width, height));
    } else if (name == "window.scale_factor") {
      reply.value(std::to_string(gtk_widget_get_scale_factor(w.widget)));
    } else if (name == "dialog.open") {
      open_file_dialog(win, args, reply);
    } else if (name == "log.write") {
      log::info(kTarget, log::formatted("page {}: {}", w.label, string_property(args, "message")));
      reply.value("null");
    } else if (name == "process.exit") {
      reply.value("null");
      JSCValue* code = args != nullptr && jsc_value_is_object(args) ? jsc_value_object_get_property(args, "code") : nullptr;
      const int requested = code != nullptr && jsc_value_is_number(code) ? jsc_value_to_int32(code) : 0;
      if (code != nullptr) g_object_unref(code);
      self->quit(requested);
    } else if (name == "updater.check" && updater != nullptr) {
      updater->check(reply);
    } else if (name == "updater.download_and_install" && updater != nullptr) {
      updater->download_and_install(w.label, reply);
    } else if (name == "process.restart" && restart_hook) {
      reply.value("null");
      run_on_main_loop([this]() { restart_hook(); });
    } else if (name == "app.name") {
      reply.value(json_string("Tessaly"));
    } else if (name == "app.version") {
      reply.value(json_string(build_settings::launcher_version()));
    } else if (name == "app.identifier") {
      reply.value(json_string("com.tessaly.launcher"));
    } else {
      reply.text(name + " is not available in this build");
    }
  }

  // ---- quitting after a purge -----------------------------------------------------------------

  // The web engine keeps the pages' storage in its network process as well as on disk, and that process,
  // which may outlive the launcher by a moment, wrote a storage origin's folder (its "origin" file) again
  // after the folders were removed. So the pages go first, so that none asks for its storage again; the
  // engine then forgets all it keeps, in memory too; only then do its folders go. An engine that does not
  // answer within a few seconds (its network process hangs) is not waited for any longer: a launcher left
  // without a window would keep the single-instance channel, and a new start would show nothing.
  static constexpr guint kForgetLimitMs = 3000;

  // Held by each context's answer and by the time limit; the first of the last answer and the limit ends
  // the program.
  struct Forgetting {
    Impl* impl;
    int exit_code;
    int contexts_left = 0;
    int holders = 1;  // the time limit
    bool ended = false;

    void end() {
      if (std::exchange(ended, true)) return;
      for (const auto& folder : {impl->options.data_dir, impl->options.cache_dir}) {
        (void)purge::remove_dir_with_retries(folder);
      }
      impl->exit_code = exit_code;
      g_main_loop_quit(impl->loop);
    }
    void let_go() {
      if (--holders == 0) delete this;
    }
  };

  void forget_web_data_and_quit(int code) {
    while (!windows.empty()) gtk_widget_destroy(windows.back()->widget);
    auto* job = new Forgetting{this, code};
    for (WebKitWebContext* context : {app_context, web_context}) {
      if (context == nullptr) continue;
      ++job->contexts_left;
      ++job->holders;
      webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(context),
                                        WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_web_data_forgotten, job);
    }
    g_timeout_add(kForgetLimitMs, on_forget_limit, job);
  }

  static void on_web_data_forgotten(GObject* manager, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<Forgetting*>(data);
    GError* error = nullptr;
    if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error)) {
      log::warn(kTarget, log::formatted("the web engine kept some of its data: {}", error->message));
      g_error_free(error);
    }
    if (--job->contexts_left == 0) job->end();
    job->let_go();
  }

  static gboolean on_forget_limit(gpointer data) {
    auto* job = static_cast<Forgetting*>(data);
    if (!job->ended) {
      log::warn(kTarget, "the web engine did not confirm that it forgot the pages' data; its folders go all the same");
    }
    job->end();
    job->let_go();
    return G_SOURCE_REMOVE;
  }

  // ---- events --------------------------------------------------------------------------------

  // One event on its way to the pages: the first failure of any, told to whoever asked once the last page
  // has answered and this goes.
  struct Delivering {
    Delivery delivered;
    std::optional<std::string> failure;
    explicit Delivering(Delivery to) : delivered(std::move(to)) {}
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;
    ~Delivering() {
      if (failure) delivered(std::unexpected(std::move(*failure)));
      else delivered({});
    }
    void fail(std::string why) {
      if (!failure) failure = std::move(why);
    }
  };

  static void on_dispatched(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Delivering>> delivering(static_cast<std::shared_ptr<Delivering>*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) {
      (*delivering)->fail(error->message);
      g_error_free(error);
    }
  }

  void emit_now(std::string_view event, const std::string& payload, const std::optional<std::string>& target,
                Delivery delivered) {
    auto delivering = delivered ? std::make_shared<Delivering>(std::move(delivered)) : nullptr;
    for (const auto& w : windows) {
      if (target && w->label != *target) continue;
      if (!w->app || !w->page_loaded) {
        if (target && delivering) delivering->fail("window " + w->label + " shows no page of the launcher");
        continue;
      }
      GVariantDict dict;
      g_variant_dict_init(&dict, nullptr);
      g_variant_dict_insert_value(&dict, "event", g_variant_new_take_string(g_strndup(event.data(), event.size())));
      g_variant_dict_insert_value(&dict, "payload", g_variant_new_string(payload.c_str()));
      webkit_web_view_call_async_javascript_function(
          w->view, kDispatch, -1, g_variant_dict_end(&dict), nullptr, nullptr, nullptr,
          delivering ? on_dispatched : nullptr, delivering ? new std::shared_ptr<Delivering>(delivering) : nullptr);
    }
  }
};

GtkDesktop::GtkDesktop(DesktopOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->options = std::move(options);
  if (!impl_->options.web_sandbox) log::warn(kTarget, "bwrap cannot run here; web pages run without WebKit's sandbox");
  if (!impl_->composited) no_gpu_buffer_sharing();
  collect_whole_heap();
  impl_->make_app_context();
}

GtkDesktop::~GtkDesktop() {
  while (!impl_->windows.empty()) gtk_widget_destroy(impl_->windows.back()->widget);
  if (impl_->web_context != nullptr) g_object_unref(impl_->web_context);
  g_object_unref(impl_->app_context);
  g_main_loop_unref(impl_->loop);
}

void GtkDesktop::set_command_handler(CommandHandler* handler) { impl_->handler = handler; }
void GtkDesktop::set_art_handler(SchemeHandler handler) { impl_->art = std::move(handler); }
void GtkDesktop::set_close_hook(std::function<bool(std::string_view)> hook) { impl_->close_hook = std::move(hook); }
void GtkDesktop::set_updater(UpdaterOperations* updater) { impl_->updater = updater; }
void GtkDesktop::set_restart_hook(std::function<void()> hook) { impl_->restart_hook = std::move(hook); }

int GtkDesktop::run() {
  g_main_loop_run(impl_->loop);
  return impl_->exit_code;
}

std::vector<std::string> GtkDesktop::window_labels() const {
  std::vector<std::string> out;
  for (const auto& w : impl_->windows) out.push_back(w->label);
  return out;
}

bool GtkDesktop::exists(std::string_view label) const { return impl_->find(label) != nullptr; }

bool GtkDesktop::is_visible(std::string_view label) const {
  const Window* w = impl_->find(label);
  return w != nullptr && gtk_widget_get_visible(w->widget);
}

void GtkDesktop::show(std::string_view label) {
  if (Window* w = impl_->find(label)) gtk_widget_show(w->widget);
}

void GtkDesktop::hide(std::string_view label) {
  if (Window* w = impl_->find(label)) gtk_widget_hide(w->widget);
  give_back_free_heap();
}

void GtkDesktop::unminimize(std::string_view label) {
  if (Window* w = impl_->find(label)) gtk_window_deiconify(GTK_WINDOW(w->widget));
}

void GtkDesktop::focus(std::string_view label) {
  if (Window* w = impl_->find(label)) gtk_window_present(GTK_WINDOW(w->widget));
}

bool GtkDesktop::page_loaded(std::string_view label) const {
  const Window* w = impl_->find(label);
  return w != nullptr && w->page_loaded;
}

void GtkDesktop::load_page(std::string_view label) {
  if (Window* w = impl_->find(label); w != nullptr && !w->page_loaded) Impl::load(*w);
}

std::expected<void, std::string> GtkDesktop::open_app_window(const WindowSpec& spec) { return impl_->open(spec, true); }

std::expected<void, std::string> GtkDesktop::open_web_window(const WindowSpec& spec) {
  if (!impl_->web_origin_allowed(origin_of(spec.page.c_str()))) return std::unexpected(spec.page + " is not an allowed page");
  return impl_->open(spec, false);
}

void GtkDesktop::emit(std::string_view event, std::string payload_json, std::optional<std::string> target,
                      Delivery delivered) {
  run_on_main_loop([impl = impl_.get(), e = std::string(event), p = std::move(payload_json), t = std::move(target),
                    d = std::move(delivered)]() mutable { impl->emit_now(e, p, t, std::move(d)); });
}

void GtkDesktop::quit(int exit_code) {
  run_on_main_loop([impl = impl_.get(), exit_code]() {
    impl->exit_code = exit_code;
    g_main_loop_quit(impl->loop);
  });
}

void GtkDesktop::quit_forgetting_web_data(std::chrono::milliseconds delay, int exit_code) {
  run_after(delay, [impl = impl_.get(), exit_code]() { impl->forget_web_data_and_quit(exit_code); });
}

void GtkDesktop::run_after(std::chrono::milliseconds delay, std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tess::desktop
