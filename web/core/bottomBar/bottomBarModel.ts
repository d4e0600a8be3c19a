// What a button of the bar shows: the owners of its places compute it for their buttons.

export interface ControlLook {
  enabled: boolean;
  title: string;
  label: string;
}
