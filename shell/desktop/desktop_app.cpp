#include "shell/desktop/desktop_app.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/dispatch/command_dispatcher.h"
#include "host/dispatch/host.h"
#include "host/dispatch/payload.h"
#include "shell/common/app_identity.h"
#include "shell/common/crash_reporting.h"
#include "shell/common/settings.h"
#include "shell/common/updater.h"
#include "shell/desktop/desktop_keep_awake.h"
#include "shell/desktop/window_geometry.h"

namespace Kestrune::Shell {
namespace {

constexpr const char* kStartUri = "app://kestrune/index.html";
// The closing slash matters to the prefix tests: without it a longer host name beginning with the
// same letters would match as well.
constexpr std::string_view kOrigin = "app://kestrune/";
// 8 shifted left by 20 is 8388608 bytes, the 8 MiB named in runDesktop's error message.
constexpr std::size_t kContextStackBytes = 8u << 20;
// Exit status for start-up problems: bad settings, a missing index.html or no display to open.
constexpr int kExitContextFailed = 101;

// What the application needs before any window exists, built on a thread of its own.
struct AppContext {
    ShellSettings settings;
    // Stays empty unless a feed URL is configured; runDesktop creates an Updater only when it
    // holds a key.
    std::optional<UpdatePublicKey> updateKey;
    std::span<const Asset> assets;
    // Any entry here stops the start; runDesktop prints them all before it exits.
    std::vector<std::string> errors;
};

// Has the signature pthread_create asks for. raw points to runDesktop's AppContext, which that
// function leaves alone until it has joined this thread.
void* buildContext(void* raw) {
    auto& context = *static_cast<AppContext*>(raw);
    context.settings = readSettingsFromEnvironment(context.errors);
    if (!context.settings.updateFeedUrl.empty() && context.errors.empty()) {
        std::string why;
        context.updateKey = parsePublicKey(context.settings.updatePublicKey, why);
    }
    // Checked before any window exists, because kStartUri loads this page and the window would
    // have nothing to show without it.
    if (findAsset(context.assets, "index.html") == nullptr) {
        context.errors.emplace_back("the embedded interface has no index.html");
    }
    return nullptr;
}

// One reply owed to the page: a Promise waiting in the web view.
class PendingReply {
public:
    // Takes its own references, since the answer often comes long after the signal handler that
    // received these pointers has returned.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        // A request that nobody answered is rejected here; otherwise the page's Promise would stay
        // pending.
        if (m_reply != nullptr) webkit_script_message_reply_return_error_message(m_reply, "the host dropped the request");
        release();
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Main thread only. Resolves the Promise with the result's JSON text, or rejects it.
    void finish(const Host::CommandResult& result) {
        // Only the first result counts: release clears m_reply, so a later call does nothing.
        if (m_reply == nullptr) return;
        if (result.ok) {
            // The page gets the JSON as a string and has to parse it; a null result arrives as the
            // text "null".
            JSCValue* value = jsc_value_new_string(m_context, result.value.dump().c_str());
            webkit_script_message_reply_return_value(m_reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(m_reply, result.error.c_str());
        }
        release();
    }

private:
    // Clears both pointers after giving up the references, so the destructor can call it again
    // after finish without releasing twice.
    void release() {
        if (m_reply != nullptr) webkit_script_message_reply_unref(m_reply);
        if (m_context != nullptr) g_object_unref(m_context);
        m_reply = nullptr;
        m_context = nullptr;
    }
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};
using Reply = std::shared_ptr<PendingReply>;

// Runs f on the GTK main thread: at once when called there, else from the main loop.
template <class F>
void onMainThread(F f) {
    // Moved to the heap because f may run after this function has returned. The destroy callback
    // deletes it once the source is done.
    auto* job = new F(std::move(f));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<F*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<F*>(data); });
}

// Can be called from any thread. The lambda's copy of reply keeps the PendingReply alive until the
// main loop has run it.
void answer(const Reply& reply, Host::CommandResult result) {
    onMainThread([reply, result = std::move(result)] { reply->finish(result); });
}

// The host's events, delivered into the page on the main thread whatever thread raised them, in
// the order they were raised.
class WindowEventSink final : public Host::EventSink {
public:
    // Main thread only.
    void attach(WebKitWebView* view) { m_view = view; }

    bool emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        std::string script = "window.dispatchEvent(new CustomEvent(\"kestrune-event\", {detail: {event: ";
        // dump writes the name as a quoted and escaped literal, so quotes or backslashes in it do
        // not break the script. The payload's JSON stands as a JavaScript expression in the same
        // way.
        script += nlohmann::json(event).dump();
        script += ", payload: ";
        script += payload.dump();
        script += "}}));";
        // Holds a bare pointer to the sink, so the sink must still exist when the main loop gets
        // to the job.
        auto* job = new std::pair<WindowEventSink*, std::string>(this, std::move(script));
        // Queues even when called on the main thread, unlike onMainThread. Running at once there
        // would let an event overtake earlier ones still waiting; sources of equal priority run in
        // the order they were added.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto& [sink, text] = *static_cast<std::pair<WindowEventSink*, std::string>*>(data);
                // Tested when the job runs, not when the event is raised, because the window may
                // close in between. The event is then dropped.
                if (sink->m_view != nullptr) {
                    webkit_web_view_evaluate_javascript(sink->m_view, text.c_str(), static_cast<gssize>(text.size()),
                                                        nullptr, nullptr, nullptr, nullptr, nullptr);
                }
                return G_SOURCE_REMOVE;
            },
            job, [](gpointer data) { delete static_cast<std::pair<WindowEventSink*, std::string>*>(data); });
        // Means the event was queued; whether the page receives it is not known here.
        return true;
    }

private:
    WebKitWebView* m_view = nullptr;  // main thread only
};

// x and y are screen coordinates, taken from x_root and y_root, as gtk_window_begin_move_drag
// expects.
struct ButtonPress {
    guint button = 0;
    gint x = 0;
    gint y = 0;
    guint32 time = 0;
};

// State shared by the GTK callbacks, which receive its address as their data pointer, so it must
// not move or go away while the main loop runs. window, view, keepAwake, host and dispatcher are
// filled in by onActivate.
struct Desktop {
    std::span<const Asset> assets;
    Host::CrashReporter* reporter = nullptr;
    WindowEventSink events;
    GtkApplication* app = nullptr;
    // Null before activation and again once the window is destroyed; so is view.
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::unique_ptr<DesktopKeepAwake> keepAwake;
    // Empty when no updates are configured; update checks then answer null.
    std::optional<Updater> updater;
    // Result of the latest check, written on the main thread; updateInstall refuses to run without
    // one.
    std::optional<UpdateOffer> offer;
    std::unique_ptr<Host::Host> host;
    std::unique_ptr<Host::CommandDispatcher> dispatcher;
    std::vector<std::thread> background;  // updater network jobs, joined at the end
    std::optional<ButtonPress> lastPress;
    // Set by platform_restart and read by runDesktop after the main loop has ended.
    bool restart = false;
};

// A missing member and one of the wrong type both read as "". Callers that need to tell them apart
// test args themselves.
std::string text(const nlohmann::json& args, const char* key) {
    if (!args.contains(key) || !args[key].is_string()) return {};
    return args[key].get<std::string>();
}

// --- Platform services ---------------------------------------------------------------------

void showDialog(Desktop& d, const nlohmann::json& args, const Reply& reply) {
    if (!args.contains("message") || !args["message"].is_string()) {
        answer(reply, Host::CommandResult::failure("platform_dialog: 'message' must be a string"));
        return;
    }
    // Absent means "ok", while a member that is not a string reads as "" and is refused below.
    const std::string buttons = args.contains("buttons") ? text(args, "buttons") : "ok";
    GtkButtonsType type;
    if (buttons == "ok") {
        type = GTK_BUTTONS_OK;
    } else if (buttons == "okCancel") {
        type = GTK_BUTTONS_OK_CANCEL;
    } else if (buttons == "yesNo") {
        type = GTK_BUTTONS_YES_NO;
    } else {
        answer(reply, Host::CommandResult::failure("platform_dialog: 'buttons' must be \"ok\", \"okCancel\" or \"yesNo\""));
        return;
    }
    if (d.window == nullptr) {
        answer(reply, Host::CommandResult::failure("platform_dialog: there is no window"));
        return;
    }
    std::string title = text(args, "title");
    if (title.empty()) title = std::string(kProductName);
    // The "%s" keeps percent signs in the message from being read as format directives. The flags
    // make the dialog go away together with the window.
    GtkWidget* dialog = gtk_message_dialog_new(d.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_INFO, type, "%s", text(args, "message").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    struct State {
        Reply reply;
        std::string buttons;
    };
    // Belongs to the signal connection, whose destroy callback deletes it. If the dialog goes away
    // without a response, that drops the reply and so rejects the Promise.
    auto* state = new State{reply, buttons};
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            auto* s = static_cast<State*>(data);
            // An "ok" dialog answers true however it is closed. For the other two kinds, closing
            // it without choosing a button counts as Cancel or "No".
            nlohmann::ordered_json value = true;
            if (s->buttons == "okCancel") value = response == GTK_RESPONSE_OK;
            if (s->buttons == "yesNo") value = response == GTK_RESPONSE_YES ? "Yes" : "No";
            s->reply->finish(Host::CommandResult::success(value));
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, static_cast<GConnectFlags>(0));
    // Returns at once; the answer comes from the response handler, so the main loop keeps running
    // while the dialog is open.
    gtk_widget_show(dialog);
}

void saveFile(Desktop& d, const nlohmann::json& args, const Reply& reply) {
    if (!args.contains("contents") || !args["contents"].is_string()) {
        answer(reply, Host::CommandResult::failure("platform_save_file: 'contents' must be a string"));
        return;
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Save", d.window, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                                "_Save", "_Cancel");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    const std::string suggested = text(args, "suggestedName");
    if (!suggested.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested.c_str());
    struct State {
        Reply reply;
        std::string contents;
    };
    // The contents are copied, because args belongs to the message being handled and is gone by
    // the time the user picks a name.
    auto* state = new State{reply, args["contents"].get<std::string>()};
    g_signal_connect_data(
        chooser, "response",
        G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
            auto* s = static_cast<State*>(data);
            if (response != GTK_RESPONSE_ACCEPT) {
                // Cancelling is not an error: the page gets null instead of a rejection.
                s->reply->finish(Host::CommandResult::success(nullptr));
            } else {
                gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self));
                GError* error = nullptr;
                if (path != nullptr &&
                    g_file_set_contents(path, s->contents.data(), static_cast<gssize>(s->contents.size()), &error)) {
                    s->reply->finish(Host::CommandResult::success(std::string(path)));
                } else {
                    // error stays null when the chooser gave no local path, because the write is
                    // then not attempted; hence the "no path" text.
                    s->reply->finish(Host::CommandResult::failure(
                        std::string("the file could not be written: ") + (error != nullptr ? error->message : "no path")));
                }
                g_clear_error(&error);
                g_free(path);
            }
            // A native chooser is not owned by its parent window, so the reference from its
            // creation is released here. This comes last, as it can also free s.
            g_object_unref(self);
        }),
        state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, static_cast<GConnectFlags>(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// A native chooser for one file, filtered to filterName / pattern ("*.kestrune"): an existing
// file to open, or a path to save to (asking before an existing file is overwritten). Answers the
// path, or null when cancelled. Nothing is read or written here: the host's own commands do that,
// so a large file never passes through the page.
void chooseFile(Desktop& d, const std::string& name, const nlohmann::json& args, const Reply& reply, bool save) {
    for (const char* key : {"filterName", "pattern"}) {
        // text gives "" for a missing or non-string member too, so this one test covers all three
        // cases.
        if (text(args, key).empty()) {
            answer(reply, Host::CommandResult::failure(name + ": '" + key + "' must be a non-empty string"));
            return;
        }
    }
    for (const char* key : {"title", "suggestedName"}) {
        // Optional members may be absent but not of the wrong type, which text would quietly read
        // as absent.
        if (args.contains(key) && !args[key].is_string()) {
            answer(reply, Host::CommandResult::failure(name + ": '" + key + "' must be a string"));
            return;
        }
    }
    if (d.window == nullptr) {
        answer(reply, Host::CommandResult::failure(name + ": there is no window"));
        return;
    }
    std::string title = text(args, "title");
    if (title.empty()) title = save ? "Save" : "Open";
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.c_str(), d.window, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        save ? "_Save" : "_Open", "_Cancel");
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text(args, "filterName").c_str());
    gtk_file_filter_add_pattern(filter, text(args, "pattern").c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // the chooser takes the filter
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        const std::string suggested = text(args, "suggestedName");
        if (!suggested.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested.c_str());
    }
    // A heap copy of the shared pointer keeps the reply alive while the chooser is open; the
    // connection's destroy callback deletes it.
    auto* state = new Reply(reply);
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
            const Reply& r = *static_cast<Reply*>(data);
            // Stays null on cancel and also when the choice has no local path; the page gets null
            // for both.
            gchar* path =
                response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self)) : nullptr;
            r->finish(path != nullptr ? Host::CommandResult::success(std::string(path))
                                      : Host::CommandResult::success(nullptr));
            g_free(path);
            // Must stay last: releasing the chooser can delete the state that r refers to.
            g_object_unref(self);
        }),
        state, [](gpointer data, GClosure*) { delete static_cast<Reply*>(data); }, static_cast<GConnectFlags>(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void openUrl(Desktop& d, const nlohmann::json& args, const Reply& reply) {
    const std::string url = text(args, "url");
    // Gives null for text that is not an absolute URI, the empty string of a missing "url"
    // included, and the request is then refused.
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    const bool web = parsed != nullptr && g_uri_get_host(parsed) != nullptr && *g_uri_get_host(parsed) != '\0' &&
                     (g_strcmp0(g_uri_get_scheme(parsed), "http") == 0 || g_strcmp0(g_uri_get_scheme(parsed), "https") == 0);
    if (parsed != nullptr) g_uri_unref(parsed);
    if (!web) {
        answer(reply, Host::CommandResult::failure("platform_open_url: only http and https URLs can be opened, not '" +
                                                   url + "'"));
        return;
    }
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(d.window, url.c_str(), GDK_CURRENT_TIME, &error)) {
        answer(reply, Host::CommandResult::failure(std::string("the browser could not be opened: ") + error->message));
        g_clear_error(&error);
        return;
    }
    answer(reply, Host::CommandResult::success(nullptr));
}

void updateCheck(Desktop& d, const Reply& reply) {
    // Without a configured updater the page gets null, the same answer as for "nothing newer".
    if (!d.updater) {
        answer(reply, Host::CommandResult::success(nullptr));
        return;
    }
    // check blocks on the network, so it runs off the main thread. Capturing d by reference relies
    // on runDesktop joining background before d goes away.
    d.background.emplace_back([&d, reply] {
        Host::CommandResult result = Host::CommandResult::success(nullptr);
        std::optional<UpdateOffer> offer;
        try {
            offer = d.updater->check();
            if (offer) result = Host::CommandResult::success({{"version", offer->version}, {"notes", offer->notes}});
        } catch (const std::exception& e) {
            result = Host::CommandResult::failure(e.what());
        }
        // The offer is stored before the reply is finished, so a page that asks to install as soon
        // as the check resolves finds it. A check that fails or finds nothing clears an earlier
        // offer.
        onMainThread([&d, reply, result, offer] {
            d.offer = offer;
            reply->finish(result);
        });
    });
}

void updateInstall(Desktop& d, const Reply& reply) {
    if (!d.updater || !d.offer) {
        answer(reply, Host::CommandResult::failure("no update is on offer"));
        return;
    }
    // The job works on a copy, because another check can replace d.offer on the main thread while
    // the download runs.
    const UpdateOffer offer = *d.offer;
    d.background.emplace_back([&d, reply, offer] {
        UpdateProgress progress;
        progress.started = [&d](std::uint64_t length) {
            // Called on the worker thread; emit only queues the event, and the main loop delivers
            // it to the page.
            d.events.emit("update_download", {{"event", "Started"}, {"contentLength", length}});
        };
        progress.progress = [&d](std::uint64_t chunk) {
            d.events.emit("update_download", {{"event", "Progress"}, {"chunkLength", chunk}});
        };
        progress.finished = [&d] { d.events.emit("update_download", {{"event", "Finished"}}); };
        try {
            d.updater->install(offer, progress);
            // Success means the file on disk was replaced. This process still runs the old
            // program.
            answer(reply, Host::CommandResult::success(nullptr));
        } catch (const std::exception& e) {
            answer(reply, Host::CommandResult::failure(e.what()));
        }
    });
}

void startDragging(Desktop& d, const Reply& reply) {
    // lastPress exists only between a button press and its release. GTK needs that press's button,
    // position and time to hand the drag to the window manager.
    if (!d.lastPress) {
        answer(reply, Host::CommandResult::failure("no mouse button is held on the window"));
        return;
    }
    gtk_window_begin_move_drag(d.window, static_cast<gint>(d.lastPress->button), d.lastPress->x, d.lastPress->y,
                               d.lastPress->time);
    answer(reply, Host::CommandResult::success(nullptr));
}

// Platform commands; false when name is not one.
bool platformCommand(Desktop& d, const std::string& name, const nlohmann::json& args, const Reply& reply) {
    using Host::CommandResult;
    if (name == "platform_dialog") {
        showDialog(d, args, reply);
    } else if (name == "platform_save_file") {
        saveFile(d, args, reply);
    } else if (name == "platform_choose_open_file") {
        chooseFile(d, name, args, reply, /*save=*/false);
    } else if (name == "platform_choose_save_path") {
        chooseFile(d, name, args, reply, /*save=*/true);
    } else if (name == "platform_open_url") {
        openUrl(d, args, reply);
    } else if (name == "platform_window_minimize") {
        gtk_window_iconify(d.window);
        answer(reply, CommandResult::success(nullptr));
    } else if (name == "platform_window_toggle_maximize") {
        if (gtk_window_is_maximized(d.window)) {
            gtk_window_unmaximize(d.window);
        } else {
            gtk_window_maximize(d.window);
        }
        answer(reply, CommandResult::success(nullptr));
    } else if (name == "platform_window_is_maximized") {
        answer(reply, CommandResult::success(static_cast<bool>(gtk_window_is_maximized(d.window))));
    } else if (name == "platform_window_close") {
        // Answers first and leaves the closing to the main loop, because closing at once would
        // destroy the web view while its own message is still being handled.
        answer(reply, CommandResult::success(nullptr));
        GtkWindow* window = d.window;
        g_idle_add([](gpointer w) -> gboolean { gtk_window_close(GTK_WINDOW(w)); return G_SOURCE_REMOVE; }, window);
    } else if (name == "platform_window_start_dragging") {
        startDragging(d, reply);
    } else if (name == "platform_keep_awake_start") {
        answer(reply, CommandResult::success(d.keepAwake->start()));
    } else if (name == "platform_keep_awake_stop") {
        answer(reply, CommandResult::success(d.keepAwake->stop()));
    } else if (name == "platform_os") {
        answer(reply, CommandResult::success(platformName()));
    } else if (name == "platform_app_version") {
        answer(reply, CommandResult::success(kVersion));
    } else if (name == "platform_restart") {
        answer(reply, CommandResult::success(nullptr));
        // Only marks the wish. The idle job quits the main loop after this message has been
        // handled, and runDesktop looks at the flag once everything is shut down.
        d.restart = true;
        g_idle_add([](gpointer app) -> gboolean { g_application_quit(G_APPLICATION(app)); return G_SOURCE_REMOVE; },
                   d.app);
    } else if (name == "platform_update_check") {
        updateCheck(d, reply);
    } else if (name == "platform_update_install") {
        updateInstall(d, reply);
    } else {
        // Nothing has been answered at this point, so the caller still has to finish the reply.
        return false;
    }
    return true;
}

// --- The web view ----------------------------------------------------------------------------

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* rawReply, gpointer data) {
    auto& d = *static_cast<Desktop*>(data);
    // Shared, because dialogs, worker threads and dispatcher callbacks hold on to it after this
    // function has returned.
    auto reply = std::make_shared<PendingReply>(rawReply, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        reply->finish(Host::CommandResult::failure("a message must be a JSON string {command, args}"));
        return TRUE;
    }
    gchar* raw = jsc_value_to_string(value);
    nlohmann::json message;
    std::string problem;
    const bool read = Host::readJsonText(raw, message, problem);
    g_free(raw);
    if (!read) {
        reply->finish(Host::CommandResult::failure("the message is " + problem));
        return TRUE;
    }
    if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
        reply->finish(Host::CommandResult::failure("a message must be JSON {\"command\": name, \"args\": {...}}"));
        return TRUE;
    }
    const std::string name = message["command"].get<std::string>();
    // Missing arguments become an empty object, so commands without parameters can leave them out.
    const nlohmann::json args = message.contains("args") ? message["args"] : nlohmann::json::object();
    // The prefix alone decides the route: an unknown "platform_" name is rejected here and does
    // not reach the dispatcher.
    if (name.rfind("platform_", 0) == 0) {
        if (!args.is_object() && !args.is_null()) {
            reply->finish(Host::CommandResult::failure(name + ": the arguments must be an object"));
        } else if (!platformCommand(d, name, args.is_null() ? nlohmann::json::object() : args, reply)) {
            reply->finish(Host::CommandResult::failure("unknown command '" + name + "'"));
        }
        return TRUE;
    }
    // The callback goes through answer, so the reply is finished on the main thread whichever
    // thread it is called on.
    d.dispatcher->invoke(name, args, [reply](Host::CommandResult result) { answer(reply, std::move(result)); });
    return TRUE;
}

void serveAsset(WebKitURISchemeRequest* request, gpointer data) {
    const auto& d = *static_cast<Desktop*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    // The scheme handler sees any host under "app", so the origin is compared as well; everything
    // outside it gets the not-found error.
    const Asset* asset = uri.rfind(kOrigin, 0) == 0 ? findAsset(d.assets, webkit_uri_scheme_request_get_path(request))
                                                    : nullptr;
    if (asset == nullptr) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the interface", uri.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string_view mime = mimeTypeFor(asset->path);
    // Keeps only the type itself: "text/html; charset=utf-8" becomes "text/html". Without a
    // semicolon find gives npos and the whole text stays.
    const std::string type(mime.substr(0, mime.find(';')));
    // The stream reads the asset's bytes in place, with no copy and no free function, so they have
    // to stay valid until WebKit has read them.
    GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(), static_cast<gssize>(asset->bytes.size()),
                                                               nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // WebKit holds its own references by now, so the ones from creation are given up.
    g_object_unref(response);
    g_object_unref(stream);
}

// The page stays on the embedded interface: web links open in the system browser instead.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    // Other decisions, such as those about a response, are left to WebKit's default handling by
    // returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only navigation in the view itself may go to the embedded page; a request for a new window
    // is refused even for that origin.
    if (uri.rfind(kOrigin, 0) == 0 && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    webkit_policy_decision_ignore(decision);
    // Links with other schemes were ignored above and go nowhere.
    if (uri.rfind("https://", 0) == 0 || uri.rfind("http://", 0) == 0) {
        auto& d = *static_cast<Desktop*>(data);
        gtk_show_uri_on_window(d.window, uri.c_str(), GDK_CURRENT_TIME, nullptr);
    }
    return TRUE;
}

// The press a title-bar drag starts from: the page asks to drag from its mousedown handler,
// after this has seen the press.
gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    static_cast<Desktop*>(data)->lastPress =
        ButtonPress{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time};
    // FALSE lets the event travel on to the web view; otherwise the page would not get the
    // mousedown that starts a drag.
    return FALSE;
}

gboolean onButtonRelease(GtkWidget*, GdkEventButton*, gpointer data) {
    // Forgetting the press makes a drag request that comes after the release fail instead of
    // starting from an old position.
    static_cast<Desktop*>(data)->lastPress.reset();
    return FALSE;
}

// --- Window and start-up --------------------------------------------------------------------

void createWindow(Desktop& d) {
    GtkWidget* widget = gtk_application_window_new(d.app);
    d.window = GTK_WINDOW(widget);
    gtk_widget_set_name(widget, "main");
    gtk_window_set_role(d.window, "main");
    gtk_window_set_title(d.window, std::string(kProductName).c_str());
    // An empty title bar of our own: no native title bar or frame, but the client-side frame
    // keeps the window's shadow and resize edges.
    GtkWidget* titlebar = gtk_event_box_new();
    gtk_window_set_titlebar(d.window, titlebar);
    gtk_widget_hide(titlebar);

    // The background before the page paints; and without a compositor (no shadow possible) no
    // solid frame either, so the window is exactly its size.
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "kestrune-main");
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css,
        "window.kestrune-main { background-color: #555580; }\n"
        "window.kestrune-main.solid-csd { margin: 0; padding: 0; border: none; }\n"
        "window.kestrune-main.solid-csd decoration { margin: 0; padding: 0; border: none; "
        "box-shadow: none; }\n"
        // A drop-down's list is a window of the toolkit's, drawn in its (light) theme: in the
        // page's colours instead, as browsers draw it.
        "window > scrolledwindow { border: 1px solid #7575A4; }\n"
        "window > scrolledwindow treeview.view { background-color: #555580; color: #ffffff; }\n"
        "window > scrolledwindow treeview.view:selected { background-color: #7575A4; "
        "color: #ffffff; }\n",
        -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    GdkGeometry hints{};
    hints.min_width = WindowSizing{}.minWidth;
    hints.min_height = WindowSizing{}.minHeight;
    gtk_window_set_geometry_hints(d.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    Rect area{0, 0, WindowSizing{}.width, WindowSizing{}.height};
    if (monitor != nullptr) {
        GdkRectangle work;
        gdk_monitor_get_workarea(monitor, &work);
        area = {work.x, work.y, work.width, work.height};
    }
    const Rect frame = placeWindow(area);
    gtk_window_set_default_size(d.window, frame.width, frame.height);
    gtk_window_move(d.window, frame.x, frame.y);

    WebKitWebContext* web = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(web, "app", serveAsset, &d, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::kestrune", G_CALLBACK(onScriptMessage), &d);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "kestrune", nullptr);
    d.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
    g_object_unref(content);
    const GdkRGBA background{85.0 / 255.0, 85.0 / 255.0, 128.0 / 255.0, 1.0};
    webkit_web_view_set_background_color(d.view, &background);
    g_signal_connect(d.view, "decide-policy", G_CALLBACK(onDecidePolicy), &d);
    g_signal_connect(d.view, "button-press-event", G_CALLBACK(onButtonPress), &d);
    g_signal_connect(d.view, "button-release-event", G_CALLBACK(onButtonRelease), &d);
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(d.view));
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto& desk = *static_cast<Desktop*>(data);
                         desk.events.attach(nullptr);
                         desk.view = nullptr;
                         desk.window = nullptr;
                     }),
                     &d);
    d.events.attach(d.view);
}

void onActivate(GtkApplication*, gpointer data) {
    auto& d = *static_cast<Desktop*>(data);
    if (d.window != nullptr) {
        // A second launch handed over: bring the one window back.
        gtk_window_deiconify(d.window);
        gtk_widget_show(GTK_WIDGET(d.window));
        gtk_window_present(d.window);
        return;
    }
    if (d.host) return;  // the window was closed; the application is ending
    d.keepAwake = std::make_unique<DesktopKeepAwake>(d.app);
    // Comes before the host is built, so the event sink already has its view when the host's
    // constructor runs.
    createWindow(d);
    // The set-up hook: the application handle, random generator, hand evaluator, solver
    // registry and first solver, in that order (the host's constructor), before the event loop
    // serves the page.
    d.host = std::make_unique<Host::Host>(Host::HostServices{.events = &d.events, .reporter = d.reporter});
    // The dispatcher refers to the host, so it is created after it and reset before it in
    // runDesktop.
    d.dispatcher = std::make_unique<Host::CommandDispatcher>(*d.host);
    gtk_widget_show_all(GTK_WIDGET(d.window));
    // Last on purpose: once loaded, the page can send messages, and onScriptMessage uses
    // d.dispatcher without testing it.
    webkit_web_view_load_uri(d.view, kStartUri);
}

std::string executablePath() {
    std::string path(4096, '\0');
    // readlink adds no terminating zero and returns the length, to which the string is then cut.
    // On failure the result is an empty string.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

}  // namespace

int runDesktop(std::span<const Asset> assets, char** argv) {
    // The crash reporter first of all; a malformed endpoint is reported with the other settings.
    const char* endpoint = std::getenv("KESTRUNE_CRASH_ENDPOINT");
    const std::unique_ptr<Host::CrashReporter> reporter =
        makeCrashReporter(endpoint != nullptr && acceptableServiceUrl(endpoint) ? endpoint : "");

    AppContext context;
    context.assets = assets;
    // Plain pthreads, because std::thread offers no way to choose the stack size.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackBytes);
    pthread_t builder;
    if (pthread_create(&builder, &attributes, buildContext, &context) != 0) {
        std::cerr << "unable to create thread with 8MiB stack\n";
        std::abort();
    }
    // After the join only this thread uses context, so it can be read without a lock.
    pthread_join(builder, nullptr);
    pthread_attr_destroy(&attributes);
    if (!context.errors.empty()) {
        for (const auto& e : context.errors) std::cerr << "kestrune: " << e << '\n';
        return kExitContextFailed;
    }
    // The _check form returns FALSE when no display can be opened, where gtk_init would end the
    // program, so a hint can be printed.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "kestrune: cannot open a display (DISPLAY / WAYLAND_DISPLAY); on a machine without one run "
                     "`kestrune --serve` and open the printed URL in a browser\n";
        return kExitContextFailed;
    }

    // The platform services, then (on activation) the window and the host.
    Desktop d;
    d.assets = assets;
    d.reporter = reporter.get();
    if (context.updateKey) {
        // The path is read at start-up and becomes the file that an installed update replaces.
        d.updater.emplace(context.settings.updateFeedUrl, *context.updateKey, std::string(kVersion), executablePath());
    }
    d.app = gtk_application_new(kApplicationId, static_cast<GApplicationFlags>(0));
    g_signal_connect(d.app, "activate", G_CALLBACK(onActivate), &d);
    // GTK gets only the program name, so it does not try to interpret the other arguments; argv is
    // kept whole for the restart.
    char* programName[] = {argv[0], nullptr};
    // Runs until the window is closed or the application quits. In a second launch it returns soon
    // after handing the activation to the first one; onActivate did not run here, so the resets
    // below find nothing to release.
    const int status = g_application_run(G_APPLICATION(d.app), 1, programName);

    // First of all, because the jobs use d.updater and d.events through a reference to d. A
    // download still running delays the exit until it ends.
    for (auto& t : d.background) t.join();
    d.dispatcher.reset();
    d.host.reset();
    d.keepAwake.reset();
    g_object_unref(d.app);
    if (status != 0) return 1;
    if (d.restart) {
        const std::string self = executablePath();
        // execv returns only when it fails, so the lines after it are the error path.
        execv(self.c_str(), argv);
        std::cerr << "kestrune: the restart failed\n";
        return 1;
    }
    return 0;
}

}  // namespace Kestrune::Shell
