// Remote control's state on the controlled side: the request the dialog shows and the grant.
import type { ControlLink } from '../../core/state';
import type { SliceSpec } from '../../core/store';

export interface ControlSlice {
  /** The peer whose request the dialog shows; a newer request replaces it. */
  controlRequest: string | null;
  /** The link this client granted; the banner shows while it is set. */
  grantedControl: ControlLink | null;
}

declare module '../../core/store' {
  interface SubsystemSlices {
    control: ControlSlice;
  }
}

export const controlSlice: SliceSpec<'control'> = {
  key: 'control',
  initial: () => ({ controlRequest: null, grantedControl: null }),
};
