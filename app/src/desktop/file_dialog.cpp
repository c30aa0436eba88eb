#include "desktop/file_dialog.hpp"

#include <string>
#include <vector>

#include "imports/game_folders.hpp"
#include "system/known_folders.hpp"

namespace tess::desktop {

namespace {

JSCValue* property(JSCValue* object, const char* key) {
  return object != nullptr && jsc_value_is_object(object) ? jsc_value_object_get_property(object, key) : nullptr;
}

bool bool_option(JSCValue* options, const char* key) {
  JSCValue* v = property(options, key);
  const bool out = v != nullptr && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
  if (v != nullptr) g_object_unref(v);
  return out;
}

std::string text_option(JSCValue* options, const char* key) {
  JSCValue* v = property(options, key);
  std::string out;
  if (v != nullptr && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  if (v != nullptr) g_object_unref(v);
  return out;
}

std::vector<JSCValue*> array_items(JSCValue* array) {
  std::vector<JSCValue*> out;
  if (array == nullptr || !jsc_value_is_array(array)) return out;
  JSCValue* length = jsc_value_object_get_property(array, "length");
  const int n = jsc_value_to_int32(length);
  g_object_unref(length);
  for (int i = 0; i < n; ++i) out.push_back(jsc_value_object_get_property_at_index(array, static_cast<guint>(i)));
  return out;
}

// Filters as {name, extensions: ["zip", "jar"]}, each extension becoming a "*.ext" pattern.
void add_filters(GtkFileChooser* chooser, JSCValue* options) {
  JSCValue* filters = property(options, "filters");
  for (JSCValue* f : array_items(filters)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_option(f, "name").c_str());
    JSCValue* extensions = property(f, "extensions");
    for (JSCValue* e : array_items(extensions)) {
      char* ext = jsc_value_to_string(e);
      const std::string pattern = std::string("*.") + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      g_free(ext);
      g_object_unref(e);
    }
    if (extensions != nullptr) g_object_unref(extensions);
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(f);
  }
  if (filters != nullptr) g_object_unref(filters);
}

// Where the chooser opens when the page names no folder: where the player's game files most likely are,
// the first game folder of another launcher (the vanilla launcher's before the others), else the home
// folder. Never the system's "recent files", which know nothing of game folders.
std::string start_folder(JSCValue* options) {
  if (std::string asked = text_option(options, "defaultPath"); !asked.empty()) return asked;
  const system::KnownFolders folders = system::known_folders();
  if (const auto others = imports::find_other_launchers(folders); !others.empty()) return others.front().path.string();
  return folders.profile ? folders.profile->string() : std::string();
}

// GTK's chooser lists what it opens among the desktop's recent files, where the player's game files would
// stay named as opened by the launcher long after it (and its data) is gone; the launcher keeps no list
// there at all.
void keep_out_of_recent_files() { g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr); }

}  // namespace

void open_file_dialog(GtkWindow* parent, JSCValue* options, const Reply& reply) {
  keep_out_of_recent_files();
  const bool directory = bool_option(options, "directory");
  const bool multiple = bool_option(options, "multiple");
  const std::string title = text_option(options, "title");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // Game folders are hidden ones (~/.minecraft, ~/.lunarclient): a chooser that hides them hides the very
  // files a player looks for.
  gtk_file_chooser_set_show_hidden(chooser, TRUE);
  if (const std::string start = start_folder(options); !start.empty()) {
    gtk_file_chooser_set_current_folder(chooser, start.c_str());
  }
  if (!directory) add_filters(chooser, options);

  struct Pending {
    Reply reply;
    bool multiple;
  };
  g_object_set_data_full(G_OBJECT(dialog), "pending", new Pending{reply, multiple},
                         [](gpointer p) { delete static_cast<Pending*>(p); });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer) {
                     auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(d), "pending"));
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       for (GSList* f = files; f != nullptr; f = f->next) {
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     if (paths.empty()) {
                       pending->reply.value("null");
                     } else if (!pending->multiple) {
                       pending->reply.value(json_string(paths.front()));
                     } else {
                       std::string list = "[";
                       for (const auto& p : paths) list += (list.size() > 1 ? "," : "") + json_string(p);
                       pending->reply.value(list + "]");
                     }
                     g_object_unref(d);
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tess::desktop
