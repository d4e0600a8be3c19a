#pragma once
// The desktop's own parts for the dialog and opener services: Qt's save dialog and the
// system's default handlers.
#include <string>

#include "shell/services/dialog_service.h"
#include "shell/services/opener_service.h"

namespace quorvane::shell::services {

// A window-modal save dialog (the desktop's own where the platform offers one). Main thread,
// with a QApplication. A default path without a folder opens in the user's download folder.
SavePicker qt_save_picker();

// Where the save dialog starts for the page's default path: an absolute path as it is, a bare
// name (or nothing) in the download folder, or the home folder while there is none.
std::string save_start_path(const std::string& default_path);

// QDesktopServices: URLs and files go to the handlers the user's desktop has chosen.
Launcher desktop_launcher();

}  // namespace quorvane::shell::services
