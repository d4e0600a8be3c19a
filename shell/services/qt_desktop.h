#pragma once
// The desktop's own parts for the dialog and opener services: Qt's save dialog and the
// system's default handlers.
#include "shell/services/dialog_service.h"
#include "shell/services/opener_service.h"

namespace quorvane::shell::services {

// A window-modal save dialog (the desktop's own where the platform offers one). Main thread,
// with a QApplication.
SavePicker qt_save_picker();

// QDesktopServices: URLs and files go to the handlers the user's desktop has chosen.
Launcher desktop_launcher();

}  // namespace quorvane::shell::services
