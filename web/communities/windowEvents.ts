// The communities subsystem's window events: requests to the community navigation, from the
// channel menu and through the subsystem's entries.
export const SERVER_MENU_EVENT = 'quorvane-server-menu';
export const WORKSPACE_CREATE_EVENT = 'quorvane-workspace-create';

declare module '../core/windowEvents' {
  interface WindowEventDetails {
    /** Open the menu of community `id` at the point, or its settings at `tab` instead. */
    [SERVER_MENU_EVENT]: { id: string; x: number; y: number; tab?: string };
    /** Open the create-or-join dialog. */
    [WORKSPACE_CREATE_EVENT]: null;
  }
}
