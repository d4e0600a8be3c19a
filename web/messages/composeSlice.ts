// The channel compose field's text, kept in the store so it outlives the view.
import type { SliceSpec } from '../core/store';

export interface ComposeSlice {
  draft: string;
}

declare module '../core/store' {
  interface SubsystemSlices {
    compose: ComposeSlice;
  }
}

export const composeSlice: SliceSpec<'compose'> = { key: 'compose', initial: () => ({ draft: '' }) };
