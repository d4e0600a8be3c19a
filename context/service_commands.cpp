/*
 * Declares the commands of the page services, group by group, as constant tables that are handed
 * out through one span. Each group has a granted list and, where needed, a list of others; both
 * lead to a pair of allow and deny rules in the permission catalogue. Where a group gets the plain
 * manifest, its granted list also becomes the default set, in the order written here. The
 * catalogue's tests compare these lists with the grant table, so a changed name or a moved entry
 * has effects beyond this table.
 */
#include "context/service_commands.h"

#include <array>

namespace quorvane {

namespace {

// With no others, the three names give six rules and a default set of three. The name is_enabled
// also occurs under menu and window; the group in the key keeps them apart, as in
// plugin:autostart|is_enabled.
constexpr std::string_view kAutostartGranted[] = {"enable", "disable", "is_enabled"};
// `shell_version` is this shell's name for the group's query of its own version.
constexpr std::string_view kAppGranted[] = {"bundle_type",       "identifier",      "name",
                                            "register_listener", "remove_listener", "supports_multiple_windows",
                                            "version",           "shell_version"};
// These get their rule pairs but stay out of the default set: core:app has 16 commands and so 32
// rules, of which the default set names 8. Moving a name up to the granted list leaves the rule
// count as it is and lengthens the default set.
constexpr std::string_view kAppOthers[] = {
    "app_hide",          "app_show",      "default_window_icon", "exit", "fetch_data_store_identifiers",
    "remove_data_store", "set_app_theme", "set_dock_visibility"};
// Underscores turn into dashes in rule names only: emit_to is allowed by allow-emit-to, and its
// key is plugin:event|emit_to.
constexpr std::string_view kEventGranted[] = {"listen", "unlisten", "emit", "emit_to"};
// Lists are read per group, so size is granted here while the size of the fs group is not.
constexpr std::string_view kImageGranted[] = {"new", "from_bytes", "from_path", "rgba", "size"};
// The whole group is granted, so its 22 names give 44 rules and a default set of 22 members.
constexpr std::string_view kMenuGranted[] = {"append",
                                             "create_default",
                                             "get",
                                             "insert",
                                             "is_checked",
                                             "is_enabled",
                                             "items",
                                             "new",
                                             "popup",
                                             "prepend",
                                             "remove",
                                             "remove_at",
                                             "set_accelerator",
                                             "set_as_app_menu",
                                             "set_as_help_menu_for_nsapp",
                                             "set_as_window_menu",
                                             "set_as_windows_menu_for_nsapp",
                                             "set_checked",
                                             "set_enabled",
                                             "set_icon",
                                             "set_text",
                                             "text"};
// A new name here adds two rules and one default member to core:path, and reaches the page through
// the core default set, which names core:path:default.
constexpr std::string_view kPathGranted[] = {"basename", "dirname",   "extname", "is_absolute",
                                             "join",     "normalize", "resolve", "resolve_directory"};
// Gives allow-close and deny-close in core:resources. The window group has a close of its own,
// which is not granted; granting one says nothing about the other.
constexpr std::string_view kResourcesGranted[] = {"close"};
// Twelve names, 24 rules. Names that begin alike are still separate commands: allow-set-icon does
// not cover set_icon_as_template.
constexpr std::string_view kTrayGranted[] = {"get_by_id",
                                             "new",
                                             "remove_by_id",
                                             "set_icon",
                                             "set_icon_as_template",
                                             "set_icon_with_as_template",
                                             "set_menu",
                                             "set_show_menu_on_left_click",
                                             "set_temp_dir_path",
                                             "set_title",
                                             "set_tooltip",
                                             "set_visible"};
// Names are used as they stand, with the group put in front, which gives keys such as
// plugin:webview|webview_size. These four are the default set of core:webview.
constexpr std::string_view kWebviewGranted[] = {"get_all_webviews", "webview_position", "webview_size",
                                                "internal_toggle_devtools"};
// With these 14 the group has 18 commands and 36 rules, while its default set stays at the four
// above.
constexpr std::string_view kWebviewOthers[] = {"clear_all_browsing_data",
                                               "create_webview",
                                               "create_webview_window",
                                               "print",
                                               "reparent",
                                               "set_webview_auto_resize",
                                               "set_webview_background_color",
                                               "set_webview_focus",
                                               "set_webview_position",
                                               "set_webview_size",
                                               "set_webview_zoom",
                                               "webview_close",
                                               "webview_hide",
                                               "webview_show"};
// The name internal_toggle_maximize is granted here, while toggle_maximize stands among the
// others; they are two commands with a rule pair each. The 28 names form the default set of
// core:window, the longest among the manifests.
constexpr std::string_view kWindowGranted[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title"};
// The 51 names here and the 28 above make 79 commands and 158 rules. Several of them, such as
// set_enabled, set_icon and set_title, are granted in the menu or tray group, which has no bearing
// on their standing here.
constexpr std::string_view kWindowOthers[] = {"center",
                                              "close",
                                              "create",
                                              "destroy",
                                              "hide",
                                              "maximize",
                                              "minimize",
                                              "request_user_attention",
                                              "set_always_on_bottom",
                                              "set_always_on_top",
                                              "set_background_color",
                                              "set_badge_count",
                                              "set_badge_label",
                                              "set_closable",
                                              "set_content_protected",
                                              "set_cursor_grab",
                                              "set_cursor_icon",
                                              "set_cursor_position",
                                              "set_cursor_visible",
                                              "set_decorations",
                                              "set_effects",
                                              "set_enabled",
                                              "set_focus",
                                              "set_focusable",
                                              "set_fullscreen",
                                              "set_icon",
                                              "set_ignore_cursor_events",
                                              "set_max_size",
                                              "set_maximizable",
                                              "set_min_size",
                                              "set_minimizable",
                                              "set_overlay_icon",
                                              "set_position",
                                              "set_progress_bar",
                                              "set_resizable",
                                              "set_shadow",
                                              "set_simple_fullscreen",
                                              "set_size",
                                              "set_size_constraints",
                                              "set_skip_taskbar",
                                              "set_theme",
                                              "set_title",
                                              "set_title_bar_color",
                                              "set_title_bar_style",
                                              "set_visible_on_all_workspaces",
                                              "show",
                                              "start_dragging",
                                              "start_resize_dragging",
                                              "toggle_maximize",
                                              "unmaximize",
                                              "unminimize"};
// Does not shape the default set: the dialog manifest writes its own, with message, save and open.
// What this list settles is that save counts as granted.
constexpr std::string_view kDialogGranted[] = {"save"};
// The message command has a rule pair for each kind of box: ask, confirm and message.
constexpr std::string_view kDialogOthers[] = {"message", "open"};
// The fs manifest looks up allow-write-file and allow-read-text-file-lines in order to widen them,
// so write_file and read_text_file_lines must stay declared in this group. Its sets also name
// rules such as allow-mkdir and allow-rename by text, which would point at nothing if the command
// were removed. The default set is written by hand there and does not follow this list.
constexpr std::string_view kFsGranted[] = {"copy_file",
                                           "create",
                                           "exists",
                                           "fstat",
                                           "ftruncate",
                                           "lstat",
                                           "mkdir",
                                           "open",
                                           "read",
                                           "read_dir",
                                           "read_file",
                                           "read_text_file",
                                           "read_text_file_lines",
                                           "read_text_file_lines_next",
                                           "remove",
                                           "rename",
                                           "seek",
                                           "stat",
                                           "truncate",
                                           "unwatch",
                                           "watch",
                                           "write",
                                           "write_file",
                                           "write_text_file"};
// The command size must stay declared although it is not granted, because the rule read-meta names
// it and the tests accept only declared commands in rules. With the 24 above, the group has 27
// commands and 54 command rules.
constexpr std::string_view kFsOthers[] = {"chmod", "read_link", "size"};
// Granting these two does not put them in a default set; the global-shortcut manifest leaves that
// empty on purpose, so each has to be chosen by its rule.
constexpr std::string_view kGlobalShortcutGranted[] = {"register", "unregister"};
// Separate commands from the granted pair: allow-register does not cover register_all. The five
// names together give ten rules.
constexpr std::string_view kGlobalShortcutOthers[] = {"is_registered", "register_all", "unregister_all"};
// The command open_path is granted here but missing from the opener's default set, so its grant
// comes from naming allow-open-path directly.
constexpr std::string_view kOpenerGranted[] = {"open_path", "open_url"};
// The opposite case: not granted, yet its allow rule is a member of the opener's default set, so
// removing the name would leave that member without a rule.
constexpr std::string_view kOpenerOthers[] = {"reveal_item_in_dir"};
// The fourth command has its own rule pair, so allowing download and install separately does not
// allow download_and_install.
constexpr std::string_view kUpdaterGranted[] = {"check", "download", "install", "download_and_install"};

// Each entry gives the group name used in command keys, the manifest key, the granted list and the
// others; {} is an empty list. Core groups have "core:" in the manifest key only. The catalogue
// picks special manifests by group name, so renaming fs here would give it the plain manifest. The
// granted lists add up to 128 names, a number the tests hold as a literal.
constexpr std::array kGroups{
    ServiceCommands{"autostart", "autostart", kAutostartGranted, {}},
    ServiceCommands{"app", "core:app", kAppGranted, kAppOthers},
    ServiceCommands{"event", "core:event", kEventGranted, {}},
    ServiceCommands{"image", "core:image", kImageGranted, {}},
    ServiceCommands{"menu", "core:menu", kMenuGranted, {}},
    ServiceCommands{"path", "core:path", kPathGranted, {}},
    ServiceCommands{"resources", "core:resources", kResourcesGranted, {}},
    ServiceCommands{"tray", "core:tray", kTrayGranted, {}},
    ServiceCommands{"webview", "core:webview", kWebviewGranted, kWebviewOthers},
    ServiceCommands{"window", "core:window", kWindowGranted, kWindowOthers},
    ServiceCommands{"dialog", "dialog", kDialogGranted, kDialogOthers},
    ServiceCommands{"fs", "fs", kFsGranted, kFsOthers},
    ServiceCommands{"global-shortcut", "global-shortcut", kGlobalShortcutGranted, kGlobalShortcutOthers},
    ServiceCommands{"opener", "opener", kOpenerGranted, kOpenerOthers},
    ServiceCommands{"updater", "updater", kUpdaterGranted, {}},
};

}  // namespace

// The span refers to static storage, so pointers and references to the entries stay valid for the
// whole run; the tests keep such pointers in a map.
std::span<const ServiceCommands> service_commands() { return kGroups; }

}  // namespace quorvane
