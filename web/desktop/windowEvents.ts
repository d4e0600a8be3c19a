// The desktop subsystem's window events, between its bindings and its settings sections.
export const HOTKEY_ERROR_EVENT = 'quorvane-hotkey-error';
export const UPDATE_SCHEDULE_EVENT = 'quorvane-update-schedule';

declare module '../core/windowEvents' {
  interface WindowEventDetails {
    /** A global shortcut was refused: "<accelerator>: <the host's text>". */
    [HOTKEY_ERROR_EVENT]: string;
    /** The update schedule changed: the due test runs again. */
    [UPDATE_SCHEDULE_EVENT]: null;
  }
}
